// Whether the security centre starts with windows or in the terminal.
#include "hosts/centre/start_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace centre {

// Leading dash arguments are read in order and the first of --gui, --no-gui or a help request
// decides. Only "--plugin-dir" skips a following value; "--plugin-dir=/opt/p" is one argument. For
// {"--plugin-dir", "insert", "list"} first becomes 2 and the command is "list", so the terminal.
StartMode ChooseStartMode(std::span<const std::string> args, const StartEnvironment& environment) {
  std::size_t first = 0;
  for (; first < args.size() && args[first].rfind("-", 0) == 0; ++first) {
    const std::string& arg = args[first];
    if (arg == "--gui") return StartMode::kWindows;
    if (arg == "--no-gui" || arg == "--help" || arg == "-h") return StartMode::kTerminal;
    if (arg == "--plugin-dir") ++first;  // its value follows
  }
  if (first >= args.size()) return StartMode::kTerminal;
  const std::string& command = args[first];
  if (command != "insert" && command != "modify") return StartMode::kTerminal;
  // Any answers file or help request after the command keeps the terminal, "--answers=-" included.
  for (std::size_t i = first + 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--answers" || arg.rfind("--answers=", 0) == 0 || arg == "--help" || arg == "-h") {
      return StartMode::kTerminal;
    }
  }
  if (!environment.displayNamed || environment.inputScripted) return StartMode::kTerminal;
  return StartMode::kWindowsIfAble;
}

StartEnvironment CurrentStartEnvironment() {
  StartEnvironment environment;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') environment.displayNamed = true;
  }
  struct stat input {};
  // A failing fstat leaves inputScripted false; a terminal or other device also counts as not
  // scripted.
  environment.inputScripted =
      fstat(STDIN_FILENO, &input) == 0 && (S_ISFIFO(input.st_mode) || S_ISREG(input.st_mode));
  return environment;
}

}  // namespace centre
