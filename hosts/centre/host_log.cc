// The centre's module log utility, exported so that the plug-ins it loads write into the
// centre's log instead of keeping a utility of their own (see diag/module_log.h). The object is
// the centre's own: asking _NCQlLogUtility::GetInstance here would find this very export and
// call itself.
#include "network/alrtplgin/syslog/diag/module_log.h"

namespace {

__attribute__((noinline)) _NCQlLogUtility* OwnUtility() {
  static _NCQlLogUtility utility;
  return &utility;
}

}  // namespace

// The export name is an assembler alias of this function (SL_EXPORT_HOST_LOG_UTILITY): giving
// the function itself the quoted name breaks the build as soon as the compiler emits a part of
// it under a suffixed name, which the optimiser does with rarely taken paths and
// ThreadSanitizer's instrumentation does in every build.
extern "C" __attribute__((used)) _NCQlLogUtility* CentreLogUtility() { return OwnUtility(); }
SL_EXPORT_HOST_LOG_UTILITY(CentreLogUtility);
