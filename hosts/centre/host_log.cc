// The centre's module log utility, exported so that the plug-ins it loads write into the
// centre's log instead of keeping a utility of their own (see diag/module_log.h). The object is
// the centre's own: asking _NCQlLogUtility::GetInstance here would find this very export and
// call itself.
#include "network/alrtplgin/syslog/diag/module_log.h"

// The export in the spelling an ELF program can carry. It stays a plain forwarder: the assembler
// cannot take the quoted name with a ".cold" suffix, which the optimiser adds to functions with
// rarely taken paths.
extern "C" __attribute__((visibility("default"))) _NCQlLogUtility* CentreLogUtility()
    __asm__("\"?GetInstance$_NCQlLogUtility$$SGPAV1$XZ\"");

namespace {

__attribute__((noinline)) _NCQlLogUtility* OwnUtility() {
  static _NCQlLogUtility utility;
  return &utility;
}

}  // namespace

_NCQlLogUtility* CentreLogUtility() { return OwnUtility(); }
