// CResMgr: the plug-in's language resource library.
#include "network/alrtplgin/syslog/resources/res_mgr.h"

#include <string>

#include "network/alrtplgin/syslog/config/pub_func_tool.h"

// Freeing first releases the library before the object goes away; FreeResourceLibrary does nothing
// when none is loaded.
CResMgr::~CResMgr() { FreeResourceLibrary(); }

const char* CResMgr::LibraryFileName(int codePage) {
  switch (codePage) {
    case 936:
      return "Uires936.dll";
    case 950:
      return "Uires950.dll";
    default:
      return "Uires.dll";
  }
}

bool CResMgr::LoadResourceLibrary() {
  // Freeing first means a failed load leaves nothing loaded, never the previous library, while
  // codePage_ already holds the newly read page.
  FreeResourceLibrary();
  codePage_ = CPubFuncTool::GetLanguageCodePage();
  std::string folder;
  if (!CPubFuncTool::GetInstallPath(folder)) return false;
  const std::string path = folder + "/PlugIn/" + LibraryFileName(codePage_);
  library_ = LoadLibraryA(path.c_str());
  loaded_ = library_ != nullptr;
  return loaded_;
}

void CResMgr::FreeResourceLibrary() {
  if (library_ != nullptr) FreeLibrary(library_);
  library_ = nullptr;
  loaded_ = false;
}
