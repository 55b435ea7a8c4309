// Events as the security centre hands them to a plug-in: the records of the virus and event-log
// kinds built from command-line options, every field settable, and event lines of a replay file.
//
// Texts given on the command line are UTF-8 and are stored in the system code page (GetACP), as
// the records carry them; a text that does not fit its field (the NUL included) is refused.
// Defaults make a plausible event of this computer at the current time.
//
// Replay files: one event a line, "virus OPTIONS" or "log OPTIONS" with the options of the
// send-virus and send-log commands (quoting as SplitWords reads it); blank lines and lines
// starting with "#" are skipped.
//
// Thread safety: an Event is a plain value; sending it only reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hosts/centre/options.h"

namespace centre {

// One event ready to hand over: the kind argument, the alert, and the record's bytes.
struct Event {
  unsigned int kind = 0;
  int alertId = 1;
  std::vector<unsigned char> record;
};

// The options of each event kind, for parsing and for --help.
std::span<const OptionDef> VirusEventOptions();
std::span<const OptionDef> LogEventOptions();

// Builds the event from parsed options (ParseArgs with the table above); false with `error` set
// when a value is not valid for its field.
[[nodiscard]] bool MakeVirusEvent(const ParsedArgs& args, Event* event, std::string* error);
[[nodiscard]] bool MakeLogEvent(const ParsedArgs& args, Event* event, std::string* error);

// Reads the events of a replay file's text; false with `error` naming the line when one does not
// parse. `defaultAlert` is the alert of lines without --alert.
[[nodiscard]] bool ParseReplay(const std::string& text, int defaultAlert,
                               std::vector<Event>* events, std::string* error);

}  // namespace centre
