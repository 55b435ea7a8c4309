// The business client program sl_client:
//
//   sl_client [OPTIONS] [run]      log in, load sysLog.so and drive its screens
//   sl_client [OPTIONS] login      log in, print the session values, log out
//   sl_client help [COMMAND]       the usage of the program or of a command
//
// Options (defaults from the settings of settings.h):
//   --address A          application server address (SL_CLIENT_ADDRESS)
//   --port N             its port (SL_CLIENT_PORT)
//   --user CODE          user code (SL_CLIENT_USER)
//   --password-file F    the password is the first line of F ("-": standard input); without it
//                        SL_CLIENT_PASSWORD, else it is asked on the terminal without echo. The
//                        password is never taken from the command line.
//   --computer NAME      the computer name sent with the login (default: the host name)
//   --module PATH        sysLog.so (SL_CLIENT_MODULE; default beside the program)
//   --script F           read the driver's commands from F ("-": standard input), stop at the
//                        first refused one
//   --echo               repeat each command of the script, so the output reads as a session
//   --open SCREEN        open a screen (log or netlog) before the first command
//   --hide-column C:P    put class C, property P in the "ColRight" dataset (repeatable)
//   --gui / --no-gui     windows / the terminal (see ChooseClientStartMode)
//
// The driver's commands are those of platform/vcl/text_driver.h and: open SCREEN [CODE],
// screens, quit. Output is UTF-8.
//
// Exit status: 0 success; 1 the server could not be reached or refused the login, the module
// could not be loaded, or a command of a script was refused; 2 wrong usage.
//
// Thread safety: one run per process; the streams are borrowed.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace vcl {
class Application;
}

namespace hostclient {

class ScreenHost;
struct ScreenInfo;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Where `run` shows the screens. `--gui` asks for windows and `--no-gui` for the terminal.
// Without either, windows are used when a display seems present: DISPLAY or WAYLAND_DISPLAY is
// set, no --script is given, and standard input is not a pipe or a file (a script feeding the
// terminal driver). The caller still checks that the display really opens (WindowFrontEnd::Open)
// and falls back to the terminal when it does not.
enum class ClientStartMode { kTerminal, kWindows, kWindowsIfAble };
struct ClientStartEnvironment {
  bool displayNamed = false;   // DISPLAY or WAYLAND_DISPLAY is set and not empty
  bool inputScripted = false;  // standard input is a pipe or a regular file
};
struct ClientStartRequest {
  bool gui = false;     // --gui
  bool noGui = false;   // --no-gui
  bool script = false;  // --script
};
ClientStartMode ChooseClientStartMode(const ClientStartRequest& request,
                                      const ClientStartEnvironment& environment);
ClientStartEnvironment CurrentClientStartEnvironment();

// The windows of a program built with the display layer (client_gui.h). RunClient asks it for
// the password when none is given by file or variable, and hands it the loaded module after the
// login; the session is closed by RunClient when `Run` returns.
class WindowFrontEnd {
 public:
  virtual ~WindowFrontEnd() = default;
  // Makes the windowing application; false when the display cannot be opened.
  virtual bool Open() = 0;
  // The password of `userCode` asked in a dialog; false when the person cancels.
  virtual bool AskPassword(const std::string& userCode, std::string* password) = 0;
  // Shows the main window (and `first`, when given, already opened) until the person closes it;
  // every screen is closed when it returns. Answers the exit status.
  virtual int Run(vcl::Application& application, ScreenHost& host, const ScreenInfo* first) = 0;
};

// Runs the program on `args` (without the program name). `buildModulePath` is the module path to
// fall back on when none is given and none lies beside the program. `windows` (may be null: a
// build without the display layer, which then refuses --gui) serves the windowed runs.
int RunClient(std::span<const std::string> args, std::istream& in, std::ostream& out,
              std::ostream& err, const std::string& buildModulePath,
              WindowFrontEnd* windows = nullptr);

// The function code a screen is opened with (the settings of settings.h).
std::string FunctionCodeOf(const ScreenInfo& screen);

}  // namespace hostclient
