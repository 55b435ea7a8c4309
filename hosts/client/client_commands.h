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

namespace hostclient {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs the program on `args` (without the program name). `buildModulePath` is the module path to
// fall back on when none is given and none lies beside the program.
int RunClient(std::span<const std::string> args, std::istream& in, std::ostream& out,
              std::ostream& err, const std::string& buildModulePath);

}  // namespace hostclient
