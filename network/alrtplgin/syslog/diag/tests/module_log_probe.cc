// Writes each argument as one warning line to the module log of this program, for tests that
// need a fresh process (the refused-folder warning is told once per process).
#include "network/alrtplgin/syslog/diag/module_log.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) QlLogWarning(_NCQlLogUtility::GetInstance(), "%s", argv[i]);
  return 0;
}
