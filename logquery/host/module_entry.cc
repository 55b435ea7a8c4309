// Load and unload of sysLog.so.
//
// Every binary of the process allocates from the one C library heap, so texts handed across a
// library boundary can be freed on either side without the module taking over an allocator.
#include "logquery/host/module_state.h"

namespace {

// Runs from the module's initialisers, which may come before those of the libraries linked into
// it: everything the load touches is constant-initialised or created on first use.
struct ModuleLifetime {
  ModuleLifetime() { logquery::ModuleLoad(); }
  ~ModuleLifetime() { logquery::ModuleUnload(); }
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;
};

const ModuleLifetime gLifetime;

}  // namespace
