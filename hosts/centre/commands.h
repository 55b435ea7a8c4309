// The security centre program's commands. `centre [--plugin-dir DIR] COMMAND [ARGS]`:
//
//   info                    describe the plug-in
//   insert                  create an alert definition through the wizard
//   modify ID               edit definition ID through the wizard
//   delete ID               delete definition ID (those behind it move down by one)
//   list                    list the definitions of SysLog.ini
//   send-virus              hand a virus event to the plug-in
//   send-log                hand an event-log event to the plug-in
//   replay FILE             hand over every event of a file, possibly many times, on threads
//   help [COMMAND]          the usage of the program or of a command
//
// Every command takes --help. The wizard runs in the terminal through the text-mode driver
// (platform/mfc/text_driver.h), or reads the driver's commands from a file (--answers) so that
// scripts can run it, or, with the global option --gui, in windows. Output is UTF-8.
//
// Exit status: 0 when the plug-in answered success, 1 when it answered failure (or could not be
// loaded), 2 for wrong usage (the message says what is wrong).
//
// Thread safety: one run at a time; the standard streams are borrowed.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "platform/mfc/responder.h"

namespace centre {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs the program on `args` (without the program name). The wizard reads `in` when no answers
// file is given. `windowed` is the display's responder (platform/qt), put in the responder slot
// for the run when --gui is given; a program without a display passes nullptr and --gui is then
// refused as wrong usage.
int RunCentre(std::span<const std::string> args, std::istream& in, std::ostream& out,
              std::ostream& err, mfc::Responder* windowed = nullptr);

}  // namespace centre
