// Load and unload of sysLog.so.
//
// Every binary of the process allocates from the one C library heap, so texts handed across a
// library boundary can be freed on either side without the module taking over an allocator.
//
// This file is compiled into the shared modules only (they link the form framework too): the load
// installs the sender of the notices to the host's main window, the unload takes it away again
// and lets go of the report library.
#include "logquery/forms/frm_base.h"
#include "logquery/forms/frm_prn_set.h"
#include "logquery/host/module_state.h"

namespace {

// Runs from the module's initialisers, which may come before those of the libraries linked into
// it: everything the load touches is constant-initialised or created on first use. The records
// created on first use here (the notice sender, the report library's) are complete before this
// object is, so they are destroyed after it and still there when it unloads.
struct ModuleLifetime {
  ModuleLifetime() {
    logquery::ModuleLoad();
    (void)logquery::SetHostNoticeSender(logquery::CopyDataNoticeSender());
    (void)logquery::RptkitLibraryPath();
  }
  ~ModuleLifetime() {
    (void)logquery::SetHostNoticeSender({});
    logquery::UnloadRptkit();
    logquery::ModuleUnload();
  }
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;
};

const ModuleLifetime gLifetime;

}  // namespace
