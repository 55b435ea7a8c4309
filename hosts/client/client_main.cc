// sl_client: the business client program (client_commands.h). Built with the display layer it
// shows the screens as windows with --gui, and on its own when a display is present;
// --no-gui keeps it in the terminal (client_gui.h).
#include <iostream>
#include <string>
#include <vector>

#include "hosts/client/client_commands.h"
#ifdef SL_CLIENT_WITH_QT
#include "hosts/client/client_gui.h"
#endif

#ifndef SL_CLIENT_BUILD_MODULE
#define SL_CLIENT_BUILD_MODULE ""
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef SL_CLIENT_WITH_QT
  // The application object is made only for a windowed run: the terminal needs no display.
  hostclient::QtFrontEnd windows(argv[0]);
  return hostclient::RunClient(args, std::cin, std::cout, std::cerr, SL_CLIENT_BUILD_MODULE,
                               &windows);
#else
  return hostclient::RunClient(args, std::cin, std::cout, std::cerr, SL_CLIENT_BUILD_MODULE);
#endif
}
