// The security centre program: loads the alert plug-in and calls its exports (commands.h). Built
// with the display layer it shows the wizard and message boxes as windows with `--gui`, and on
// its own when a display is present (start_mode.h); `--no-gui` keeps it in the terminal.
#include <iostream>
#include <string>
#include <vector>

#include "hosts/centre/commands.h"
#include "hosts/centre/start_mode.h"

#ifdef CENTRE_WITH_QT
#include <QApplication>

#include "platform/qt/display_probe.h"
#include "platform/qt/mfc_responder.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#ifdef CENTRE_WITH_QT
  // The terminal runs need no display at all: the application object is made only for windows.
  const centre::StartMode mode = centre::ChooseStartMode(args, centre::CurrentStartEnvironment());
  const bool windows = mode == centre::StartMode::kWindows ||
                       (mode == centre::StartMode::kWindowsIfAble && qtui::PlatformLoads(argv[0]));
  if (windows) {
    if (mode == centre::StartMode::kWindowsIfAble) args.insert(args.begin(), "--gui");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    qtui::MfcResponder responder;
    return centre::RunCentre(args, std::cin, std::cout, std::cerr, &responder);
  }
#endif
  return centre::RunCentre(args, std::cin, std::cout, std::cerr);
}
