// The security centre program: loads the alert plug-in and calls its exports (commands.h). Built
// with the display layer, `--gui` before the command shows the wizard and message boxes as
// windows.
#include <iostream>
#include <string>
#include <vector>

#include "hosts/centre/commands.h"

#ifdef CENTRE_WITH_QT
#include <QApplication>

#include "platform/qt/mfc_responder.h"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef CENTRE_WITH_QT
  // Only the global options before the command can ask for windows; the terminal runs need no
  // display at all.
  bool gui = false;
  for (const std::string& arg : args) {
    if (arg.rfind("-", 0) != 0) break;
    gui = gui || arg == "--gui";
  }
  if (gui) {
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    qtui::MfcResponder windows;
    return centre::RunCentre(args, std::cin, std::cout, std::cerr, &windows);
  }
#endif
  return centre::RunCentre(args, std::cin, std::cout, std::cerr);
}
