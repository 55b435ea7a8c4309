// Whether the security centre starts with windows or in the terminal.
//
// `--gui` before the command asks for windows and `--no-gui` for the terminal. Without either,
// the wizard commands (insert, modify) start with windows when a display is present: DISPLAY or
// WAYLAND_DISPLAY is set, the command reads no answers file (--answers, the script driver), its
// standard input is not a pipe or a file (a script feeding the text-mode driver), and no --help is
// asked for. The other commands show nothing modal of their own and stay in the terminal. The
// caller then checks that the display's platform plug-in really loads before it opens a window,
// and falls back to the terminal when it does not.
//
// Thread safety: pure functions over values.
#pragma once

#include <span>
#include <string>

namespace centre {

struct StartEnvironment {
  bool displayNamed = false;   // DISPLAY or WAYLAND_DISPLAY is set and not empty
  bool inputScripted = false;  // standard input is a pipe or a regular file
};

enum class StartMode {
  kTerminal,      // no window
  kWindows,       // --gui: windows, and an error when there is no display layer
  kWindowsIfAble  // a display seems present: windows when the platform plug-in loads
};

StartMode ChooseStartMode(std::span<const std::string> args, const StartEnvironment& environment);

// The environment of this process (the variables and standard input).
StartEnvironment CurrentStartEnvironment();

}  // namespace centre
