// Probes of the test plug-in library "Other": they stand in for the exports, so that a test can
// look at the library's start, its resources, its catalogue and its configuration from outside,
// as the host sees them.
#include <cstring>
#include <string>

#include "network/alrtplgin/syslog/plugin/module.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/resources.h"

#define PROBE extern "C" __attribute__((visibility("default")))

namespace {

int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return -1;
  const std::size_t length = text.size() < static_cast<std::size_t>(size) ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace

// 1 when the library started with its language library, else 0.
PROBE int ProbeIsUsable() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return theApp.IsUsable() ? 1 : 0;
}

// The string of the current resource library, as the exports load theirs.
PROBE int ProbeLoadString(unsigned id, char* buffer, int size) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxLoadString(id, buffer, static_cast<UINT>(size));
}

// Loads the configuration; the number of definitions (or -1), its file and its section.
PROBE int ProbeLoadConfig(char* path, int pathSize, char* section, int sectionSize) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (!theApp.LoadPlugInConfig()) return -1;
  CSharedPtr<CPlugInConfig> config = theApp.GetPlugInConfig();
  CopyOut(config->GetFilePath(), path, pathSize);
  CopyOut(config->GetPlugInSectionName(), section, sectionSize);
  return config->GetAlertCount();
}

// The event type name of the application's catalogue, or -1.
PROBE int ProbeEventTypeName(unsigned type, char* buffer, int size) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  std::string name;
  if (!theApp.GetResourceHolder().GetEventTypeName(type, name)) return -1;
  return CopyOut(name, buffer, size);
}
