// The security centre program's commands.
#include "hosts/centre/commands.h"

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <istream>
#include <mutex>
#include <new>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "hosts/centre/events.h"
#include "hosts/centre/options.h"
#include "hosts/centre/plugin_host.h"
#include "hosts/centre/settings.h"
#include "network/alrtplgin/syslog/config/plugin_config.h"
#include "network/alrtplgin/syslog/config/pub_func_tool.h"
#include "platform/core/code_page.h"
#include "platform/mfc/responder.h"
#include "platform/mfc/text_driver.h"

namespace centre {
namespace {

// What every command runner gets. RunCentre builds it from its streams and the global options.
struct Context {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  std::string plugInDir;               // from --plugin-dir; empty: the setting or the installation
  mfc::Responder* windowed = nullptr;  // with --gui: the display's responder
};

using Runner = int (*)(Context&, const ParsedArgs&);

// One row of the command table. RunCentre checks the positional count exactly; help alone may take
// 0 or 1. The options are handed to ParseArgs for the words after the command name. Details is the
// longer text of per-command help.
struct Command {
  const char* name;
  const char* arguments;  // positional arguments for the usage line
  std::size_t positional;
  const char* summary;
  std::span<const OptionDef> options;
  Runner run;
  const char* details;
};

// Parsed by RunCentre itself before the command name, not by ParseArgs.
constexpr OptionDef kGlobalOptions[] = {
    {"plugin-dir", "DIR",
     "folder of SysLog.so (default: setting SL_CENTRE_PLUGIN_DIR, else "
     "PlugIn in the registered installation)"},
    {"gui", nullptr, "the wizard and the message boxes as windows instead of the terminal"},
    {"no-gui", nullptr,
     "stay in the terminal even on a desktop (insert and modify otherwise open windows when a "
     "display is present)"},
};
// Shared by insert and modify and read in WithWizard.
constexpr OptionDef kWizardOptions[] = {
    {"answers", "FILE",
     "read the wizard's commands from FILE (\"-\": standard input) instead "
     "of a person"},
    {"echo", nullptr, "repeat each command read from FILE, so the output reads as a session"},
};
constexpr OptionDef kListOptions[] = {
    {"keys", nullptr, "show every key of every definition"},
};
// Ranges and defaults are applied in ReadReplaySettings.
constexpr OptionDef kReplayOptions[] = {
    {"alert", "ID", "alert of the lines that name none (default 1)"},
    {"repeat", "N", "hand the file's events over N times (default 1)"},
    {"threads", "N", "threads that hand events over at once, 1-64 (default 1)"},
    {"progress", "N", "print a progress line every N events (default: every tenth; 0: none)"},
};

// Plain words for the alert types a definition can have.
const char* AlertTypeName(int type) {
  // Types 0 to 5 have names; any other number prints "unknown type".
  switch (type) {
    case 0:
      return "virus events";
    case 1:
      return "event log events";
    case 2:
      return "attack events";
    case 3:
      return "leak events";
    case 4:
      return "firewall events";
    case 5:
      return "directory log events";
    default:
      return "unknown type";
  }
}

// Converts text from the plug-in's language code page, as CPubFuncTool reports it, to UTF-8 for
// the terminal.
std::string ToScreen(const std::string& text) {
  return core::ToUtf8(text, CPubFuncTool::GetLanguageCodePage());
}

// The folder of the plug-in; false with a message when none can be found.
bool PlugInFolder(Context& context, std::string* folder) {
  // The first non-empty source wins: --plugin-dir, then the kPlugInDir setting, then the
  // registered installation path with "/PlugIn" appended.
  if (!context.plugInDir.empty()) {
    *folder = context.plugInDir;
    return true;
  }
  *folder = core::SettingValue(kPlugInDir);
  if (!folder->empty()) return true;
  std::string install;
  if (CPubFuncTool::GetInstallPath(install)) {
    *folder = install + "/PlugIn";
    return true;
  }
  context.err << "centre: no plug-in folder: give --plugin-dir DIR, set SL_CENTRE_PLUGIN_DIR, or "
                 "register an installation (scripts/install_layout.sh)\n";
  return false;
}

// Resolves the folder and loads the plug-in. Either failure is printed to err, and the caller
// exits with failure.
bool LoadPlugIn(Context& context, PlugInHost* host) {
  std::string folder;
  if (!PlugInFolder(context, &folder)) return false;
  std::string error;
  if (!host->Load(folder, &error)) {
    context.err << "centre: refusing the plug-in: " << error << "\n";
    return false;
  }
  return true;
}

bool ParseAlertId(Context& context, const std::string& text, int* alertId) {
  // Accepts any 32-bit signed number. Whether a definition with that identifier exists is left to
  // the plug-in's answer.
  const std::optional<int64_t> value = ParseInteger(text, INT32_MIN, INT32_MAX);
  if (!value) {
    context.err << "centre: the alert identifier must be a number, not \"" << text << "\"\n";
    return false;
  }
  *alertId = static_cast<int>(*value);
  return true;
}

// Runs `call` with the wizard answered from --answers or by the person at `in`/`out`.
template <class Call>
int WithWizard(Context& context, const ParsedArgs& args, Call call, bool* opened) {
  // Declared before answers so that a file opened here stays open while call reads from it.
  std::ifstream file;
  std::istream* answers = &context.in;
  const std::string path = args.Value("answers", "-");
  // Without --answers, or with "-", the answers come from the context's input.
  if (args.Has("answers") && path != "-") {
    file.open(path);
    // An unreadable file skips the call: opened is false, and the caller reports it as a usage
    // error.
    if (!file) {
      *opened = false;
      return 0;
    }
    answers = &file;
  }
  *opened = true;
  // When RunCentre installed a display responder, the call runs as is and the answers stream is
  // not read.
  if (context.windowed != nullptr) return call();  // the display answers (RunCentre)
  mfc::TextResponder driver(*answers, context.out, args.Has("echo"));
  // The text responder is in place only for this call; the previous responder is put back
  // afterwards.
  mfc::Responder* previous = mfc::SetResponder(&driver);
  const int result = call();
  mfc::SetResponder(previous);
  return result;
}

// The meaning of result depends on the low 16 bits of kind. For 1, a positive result is bytes
// sent, a negative one is a socket failure, and 0 means not sent. For 0, 1 means sent. For 2 to 4,
// 1 means accepted. Any other kind is rejected; for example, 0x10001 reads as kind 1.
std::string RealTimeResult(unsigned int kind, int result) {
  const uint16_t low = static_cast<uint16_t>(kind);
  if (low == 1) {
    if (result > 0) return "sent " + std::to_string(result) + " bytes";
    if (result < 0) return "the socket could not be opened or the send failed";
    return "not sent (no such syslog alert, or the catalogue lacks the event's type or text)";
  }
  if (low == 0) return result == 1 ? "sent" : "not sent (no such syslog alert, or send failed)";
  if (low <= 4) {
    return result == 1 ? "accepted; nothing is sent for this kind" : "no such syslog alert";
  }
  return "rejected: the plug-in does not know this kind";
}

int RunInfo(Context& context, const ParsedArgs&) {
  PlugInHost host;
  if (!LoadPlugIn(context, &host)) return kExitFailed;
  context.out << "plug-in: " << host.Path() << "\n" << ToScreen(host.Description()) << "\n";
  return kExitOk;
}

int RunInsert(Context& context, const ParsedArgs& args) {
  PlugInHost host;
  if (!LoadPlugIn(context, &host)) return kExitFailed;
  bool opened = false;
  const int result = WithWizard(
      context, args, [&] { return host.InsertAlert(); }, &opened);
  if (!opened) {
    context.err << "centre: cannot read the answers file " << args.Value("answers") << "\n";
    return kExitUsage;
  }
  // A result of 1 or more is the new alert's identifier. Values -1, -2 and -3 have their own
  // meanings, and 0 or anything below -3 means no definition was made.
  const char* meaning = result >= 1    ? "created alert"
                        : result == -1 ? "cancelled"
                        : result == -2 ? "the configuration could not be loaded"
                        : result == -3 ? "saving failed"
                                       : "no new alert definition could be made";
  context.out << "InsertAlert answered " << result << ": " << meaning;
  // The identifier is repeated after the meaning, for example "InsertAlert answered 4: created
  // alert 4".
  if (result >= 1) context.out << " " << result;
  context.out << "\n";
  return result >= 1 ? kExitOk : kExitFailed;
}

int RunModify(Context& context, const ParsedArgs& args) {
  int alertId = 0;
  if (!ParseAlertId(context, args.positional[0], &alertId)) return kExitUsage;
  PlugInHost host;
  if (!LoadPlugIn(context, &host)) return kExitFailed;
  bool opened = false;
  const int result = WithWizard(
      context, args, [&] { return host.ModifyAlert(alertId); }, &opened);
  if (!opened) {
    context.err << "centre: cannot read the answers file " << args.Value("answers") << "\n";
    return kExitUsage;
  }
  // Only 1 counts as saved; every other answer exits with failure.
  context.out << "ModifyAlert answered " << result << ": "
              << (result == 1 ? "saved"
                              : "not saved (no such alert, cancelled, or the file not written)")
              << "\n";
  return result == 1 ? kExitOk : kExitFailed;
}

int RunDelete(Context& context, const ParsedArgs& args) {
  int alertId = 0;
  if (!ParseAlertId(context, args.positional[0], &alertId)) return kExitUsage;
  PlugInHost host;
  if (!LoadPlugIn(context, &host)) return kExitFailed;
  const int result = host.DeleteAlert(alertId);
  // 1 also covers an identifier that matched no definition.
  context.out << "DeleteAlert answered " << result << ": "
              << (result == 1 ? "deleted (or there was no such alert)"
                              : "the configuration could not be loaded or written")
              << "\n";
  return result == 1 ? kExitOk : kExitFailed;
}

int RunList(Context& context, const ParsedArgs& args) {
  std::string folder;
  if (!PlugInFolder(context, &folder)) return kExitFailed;
  // Reads SysLog.ini directly with the configuration classes and does not load the plug-in.
  CPlugInConfig config(CSharedPtr<CAlertConfig>(new (std::nothrow) CSysLogAlertConfig));
  config.SetFilePath(folder + "/SysLog.ini");
  config.SetPlugInSectionName("SysLog");
  if (!config.Load()) {
    context.err << "centre: cannot read " << config.GetFilePath() << "\n";
    return kExitFailed;
  }
  context.out << config.GetAlertCount() << " alert definition(s) in " << config.GetFilePath()
              << "\n";
  for (const CSharedPtr<CAlertConfig>& alert : config.GetAlerts()) {
    const CProperties& properties = alert->Properties();
    std::string description;
    std::string server;
    std::string port;
    int type = 0;
    properties.GetString("Describe", description);
    properties.GetString("SysLogServer", server);
    properties.GetString("UDPPort", port);
    properties.GetInt("AlertContent", type);
    // The identifier is right-aligned in 3 columns, and the type and server:port are padded to 22
    // columns each. snprintf cuts anything past 159 characters.
    char line[160];
    std::snprintf(line, sizeof(line), "%3d  %-22s %-22s ", alert->GetAlertId(), AlertTypeName(type),
                  (server + ":" + port).c_str());
    context.out << line << ToScreen(description) << "\n";
    if (args.Has("keys")) {
      // With --keys, every property of the definition follows on its own indented line.
      for (const auto& [key, value] : properties) {
        context.out << "       " << key << "=" << ToScreen(value) << "\n";
      }
    }
  }
  return kExitOk;
}

// Loads a fresh host for the single event; only a positive answer exits with success.
int SendEvent(Context& context, const Event& event) {
  PlugInHost host;
  if (!LoadPlugIn(context, &host)) return kExitFailed;
  const int result = host.RealTimeAlert(event.kind, event.record.data(), event.alertId);
  context.out << "RealTimeAlert(kind " << event.kind << ", alert " << event.alertId << ") answered "
              << result << ": " << RealTimeResult(event.kind, result) << "\n";
  return result > 0 ? kExitOk : kExitFailed;
}

int RunSendVirus(Context& context, const ParsedArgs& args) {
  Event event;
  std::string error;
  // Options that cannot make an event are a usage error, and the plug-in is not loaded.
  if (!MakeVirusEvent(args, &event, &error)) {
    context.err << "centre send-virus: " << error << "\n";
    return kExitUsage;
  }
  return SendEvent(context, event);
}

int RunSendLog(Context& context, const ParsedArgs& args) {
  Event event;
  std::string error;
  // Same handling as send-virus, for event-log records.
  if (!MakeLogEvent(args, &event, &error)) {
    context.err << "centre send-log: " << error << "\n";
    return kExitUsage;
  }
  return SendEvent(context, event);
}

// The options of a replay, checked.
struct ReplaySettings {
  int alert = 1;
  int64_t repeat = 1;
  int64_t threads = 1;
  // -1 stands for an absent --progress, never for a given value, because a given value must be 0
  // or more.
  int64_t progress = -1;  // a progress line every this many events; 0 none; -1 every tenth
};

bool ReadReplaySettings(Context& context, const ParsedArgs& args, ReplaySettings* settings) {
  // --alert may be any 32-bit number, --repeat 1 to 100000000 and --threads 1 to 64. --progress,
  // when given, may be 0 to INT32_MAX.
  const std::optional<int64_t> alert = ParseInteger(args.Value("alert", "1"), INT32_MIN, INT32_MAX);
  const std::optional<int64_t> repeat = ParseInteger(args.Value("repeat", "1"), 1, 100000000);
  const std::optional<int64_t> threads = ParseInteger(args.Value("threads", "1"), 1, 64);
  // An absent --progress yields an engaged optional holding -1, so the check below does not refuse
  // it.
  const std::optional<int64_t> progress =
      args.Has("progress") ? ParseInteger(args.Value("progress"), 0, INT32_MAX) : int64_t{-1};
  if (!alert || !repeat || !threads || !progress) {
    context.err << "centre replay: --alert, --repeat (1 or more), --threads (1-64) and "
                   "--progress (0 or more) take numbers\n";
    return false;
  }
  *settings = ReplaySettings{static_cast<int>(*alert), *repeat, *threads, *progress};
  return true;
}

// The events of a replay file; false with a message when it cannot be read or holds none.
bool LoadReplayEvents(Context& context, const std::string& path, int alert,
                      std::vector<Event>* events) {
  // The whole file is read into memory, then parsed with --alert as the identifier for lines that
  // name none.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    context.err << "centre replay: cannot read " << path << "\n";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  if (!ParseReplay(text.str(), alert, events, &error)) {
    context.err << "centre replay: " << path << ": " << error << "\n";
    return false;
  }
  // A file that parses but yields no event, such as one of only comments, is refused as a usage
  // error.
  if (events->empty()) {
    context.err << "centre replay: " << path << " holds no events\n";
    return false;
  }
  return true;
}

// What the workers of one replay share. The events are handed out by index, so that any number
// of threads takes each of them exactly once per repetition.
struct ReplayRun {
  // ReplayRun gathers what the workers share. host, events and out are references that must
  // outlive the workers, and ReplayOnThreads joins every thread before returning.
  PlugInHost& host;
  const std::vector<Event>& events;
  std::ostream& out;
  const long total;  // events times repetitions
  const long step;   // a progress line every this many answers; 0 none
  // The next index to hand out; the post-increment gives each index to exactly one worker.
  std::atomic<long> next{0};
  std::atomic<long> positive{0};
  std::atomic<long> zero{0};
  std::atomic<long> negative{0};
  std::mutex outputLock;  // progress lines are whole lines
};

void ReplayWorker(ReplayRun& run) {
  // Indices past total end the loop. Index modulo the event count picks the event: 3 events
  // repeated twice give total 6, and indices 0 to 5 map to events 0, 1, 2, 0, 1, 2.
  for (long index = run.next++; index < run.total; index = run.next++) {
    const Event& event = run.events[static_cast<std::size_t>(index) % run.events.size()];
    const int result = run.host.RealTimeAlert(event.kind, event.record.data(), event.alertId);
    (result > 0 ? run.positive : result == 0 ? run.zero : run.negative)++;
    // done is the sum of the counters at this moment, which can already include answers from other
    // workers.
    const long done = run.positive.load() + run.zero.load() + run.negative.load();
    // A step of 0 prints no progress.
    if (run.step > 0 && done % run.step == 0) {
      std::lock_guard<std::mutex> guard(run.outputLock);
      run.out << "progress: " << done << "/" << run.total << " events\n" << std::flush;
    }
  }
}

// Runs the workers, the calling thread among them; answers the seconds it took.
double ReplayOnThreads(ReplayRun& run, int64_t threads) {
  // The time covers thread start-up and joining as well as the calls.
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  // threads-1 extra threads are started, and the calling thread works as the last one. With
  // --threads 1, no thread is created.
  for (int64_t i = 1; i < threads; ++i) workers.emplace_back(ReplayWorker, std::ref(run));
  ReplayWorker(run);
  for (std::thread& worker : workers) worker.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void PrintReplaySummary(const ReplayRun& run, double seconds, int64_t threads) {
  char summary[256];
  std::snprintf(summary, sizeof(summary),
                "replayed %ld events in %.3f s (%.0f events per second) on %lld thread(s): "
                "%ld sent or accepted, %ld not sent (0), %ld failed (-1)\n",
                run.total, seconds, seconds > 0 ? static_cast<double>(run.total) / seconds : 0.0,
                static_cast<long long>(threads), run.positive.load(), run.zero.load(),
                run.negative.load());
  run.out << summary;
}

int RunReplay(Context& context, const ParsedArgs& args) {
  ReplaySettings settings;
  if (!ReadReplaySettings(context, args, &settings)) return kExitUsage;
  std::vector<Event> events;
  if (!LoadReplayEvents(context, args.positional[0], settings.alert, &events)) return kExitUsage;
  PlugInHost host;
  if (!LoadPlugIn(context, &host)) return kExitFailed;

  // Example: 40 events with --repeat 3 give total 120, and the default step is 120/10 = 12. With 5
  // events, total/10 is 0, and max makes the step 1.
  const long total = static_cast<long>(events.size()) * static_cast<long>(settings.repeat);
  const long step =
      settings.progress >= 0 ? static_cast<long>(settings.progress) : std::max(1L, total / 10);
  // The counters start at zero and the mutex is default-constructed; only the first five members
  // are given.
  ReplayRun run{host, events, context.out, total, step};
  const double seconds = ReplayOnThreads(run, settings.threads);
  PrintReplaySummary(run, seconds, settings.threads);
  // Success only when every answer was positive.
  return run.zero.load() == 0 && run.negative.load() == 0 ? kExitOk : kExitFailed;
}

// Declared ahead because the table names RunHelp, and RunHelp reads the table.
int RunHelp(Context& context, const ParsedArgs& args);

// The table's order is the order of the help listing, and FindCommand searches it in that order.
const Command kCommands[] = {
    {"info",
     "",
     0,
     "describe the plug-in",
     {},
     RunInfo,
     "Loads the plug-in and prints its description. A plug-in that cannot start (no language\n"
     "library) is refused.\n"},
    {"insert", "", 0, "create an alert definition through the wizard", kWizardOptions, RunInsert,
     "Runs the plug-in's five-page wizard in the terminal: each page is printed with its\n"
     "controls, then you type commands (set ID VALUE, click ID, next, back, finish, cancel,\n"
     "show, help). With --answers the commands come from a file, one a line.\n"
     "Prints the new alert's identifier.\n"},
    {"modify", "ID", 1, "edit alert definition ID through the wizard", kWizardOptions, RunModify,
     "Runs the wizard over a copy of definition ID; Finish stores it. Commands as for insert.\n"},
    {"delete",
     "ID",
     1,
     "delete alert definition ID",
     {},
     RunDelete,
     "Removes the definition and rewrites SysLog.ini; the definitions behind it move down by\n"
     "one (identifiers are positions).\n"},
    {"list", "", 0, "list the alert definitions of SysLog.ini", kListOptions, RunList,
     "Reads SysLog.ini in the plug-in folder and prints one line per definition: identifier,\n"
     "alert type, syslog server and port, description.\n"},
    {"send-virus", "", 0, "hand a virus event to the plug-in", VirusEventOptions(), RunSendVirus,
     "Builds a virus event record from the options and calls RealTimeAlert; prints its answer\n"
     "(1 sent, 0 not sent).\n"},
    {"send-log", "", 0, "hand an event-log event to the plug-in", LogEventOptions(), RunSendLog,
     "Builds an event-log event record from the options and calls RealTimeAlert; prints its\n"
     "answer (bytes sent, -1 send failed, 0 not sent).\n"},
    {"replay", "FILE", 1, "hand over every event of FILE (load tests)", kReplayOptions, RunReplay,
     "FILE holds one event a line: \"virus OPTIONS\" or \"log OPTIONS\" with the options of\n"
     "send-virus and send-log (quote texts with blanks); \"#\" starts a comment line. Prints a\n"
     "progress line now and then and a summary of the answers.\n"},
    {"help", "[COMMAND]", 0, "the usage of the program or of a command", {}, RunHelp, ""},
};

// Exact, case-sensitive match on the name; nullptr when none matches.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

void PrintUsage(std::ostream& out) {
  out << "usage: centre [--gui | --no-gui] [--plugin-dir DIR] COMMAND [ARGS] [--help]\n\n"
         "The security centre: loads the alert plug-in SysLog.so and calls its exports.\n\n"
         "commands:\n";
  for (const Command& command : kCommands) {
    // Name and arguments are padded to 26 columns so that the summaries line up.
    std::string left = std::string("  ") + command.name + " " + command.arguments;
    if (left.size() < 26) left.resize(26, ' ');
    out << left << command.summary << "\n";
  }
  out << "\noptions:\n"
      << OptionsHelp(kGlobalOptions)
      << "\nsettings (environment variables; unset or empty means the default):\n";
  // Each settings section gets a heading and its table.
  for (const SettingsSection& section : kHelpSettings) {
    out << " of " << section.heading << ":\n" << core::SettingsHelp(section.table);
  }
  out << "\nexit status: 0 success, 1 the plug-in answered failure or was refused, 2 wrong "
         "usage.\n";
}

void PrintCommandUsage(const Command& command, std::ostream& out) {
  out << "usage: centre [--plugin-dir DIR] " << command.name;
  if (*command.arguments != '\0') out << " " << command.arguments;
  if (!command.options.empty()) out << " [options]";
  std::string summary = command.summary;
  // The summary gets a capital letter and a full stop, so "describe the plug-in" prints as
  // "Describe the plug-in.".
  if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(summary[0]));
  out << "\n\n" << summary << ".\n" << command.details;
  if (!command.options.empty()) out << "\noptions:\n" << OptionsHelp(command.options);
}

// With no argument, the program's usage is printed. An unknown command name is a usage error.
int RunHelp(Context& context, const ParsedArgs& args) {
  if (args.positional.empty()) {
    PrintUsage(context.out);
    return kExitOk;
  }
  // Runs only after RunCentre's count check, which lets help through with at most one positional.
  const Command* command = FindCommand(args.positional[0]);
  if (command == nullptr) {
    context.err << "centre: no command \"" << args.positional[0] << "\" (see centre help)\n";
    return kExitUsage;
  }
  PrintCommandUsage(*command, context.out);
  return kExitOk;
}

}  // namespace

int RunCentre(std::span<const std::string> args, std::istream& in, std::ostream& out,
              std::ostream& err, mfc::Responder* windowed) {
  // windowed stays null until --gui is accepted; the plug-in folder starts empty.
  Context context{in, out, err, std::string()};
  bool gui = false;
  bool noGui = false;
  // Global options come before the command.
  std::size_t first = 0;
  // Every argument that begins with "-" before the command is a global option. The first argument
  // without one is taken as the command name.
  while (first < args.size() && args[first].rfind("-", 0) == 0) {
    if (args[first] == "--help" || args[first] == "-h") {
      PrintUsage(out);
      return kExitOk;
    }
    // --no-gui is only recorded, so that combining it with --gui can be refused.
    if (args[first] == "--no-gui") {  // the program chose the terminal already (start_mode.h)
      if (gui) {
        err << "centre: --gui and --no-gui exclude each other\n";
        return kExitUsage;
      }
      noGui = true;
      ++first;
      continue;
    }
    if (args[first] == "--gui") {
      if (noGui) {
        err << "centre: --gui and --no-gui exclude each other\n";
        return kExitUsage;
      }
      // --gui needs the responder the caller passed in; without one, it is a usage error.
      if (windowed == nullptr) {
        err << "centre: --gui: this build has no display layer (Qt 6 Widgets was not found)\n";
        return kExitUsage;
      }
      gui = true;
      ++first;
      continue;
    }
    std::string value;
    // Accepts "--plugin-dir DIR" and "--plugin-dir=DIR". A bare --plugin-dir as the last argument
    // matches neither and is reported as unknown. A later value replaces an earlier one.
    if (args[first] == "--plugin-dir" && first + 1 < args.size()) {
      value = args[first + 1];
      first += 2;
    } else if (args[first].rfind("--plugin-dir=", 0) == 0) {
      // 13 is the length of "--plugin-dir=".
      value = args[first].substr(13);
      first += 1;
    } else {
      err << "centre: unknown option " << args[first] << " (see centre --help)\n";
      return kExitUsage;
    }
    if (value.empty()) {
      err << "centre: --plugin-dir needs a folder\n";
      return kExitUsage;
    }
    context.plugInDir = value;
  }
  // Options with no command after them print the program's usage to err and exit as wrong usage.
  if (first >= args.size()) {
    PrintUsage(err);
    return kExitUsage;
  }
  const Command* command = FindCommand(args[first]);
  if (command == nullptr) {
    err << "centre: no command \"" << args[first] << "\" (see centre --help)\n";
    return kExitUsage;
  }
  ParsedArgs parsed;
  std::string error;
  // Only the command's own options are known here, so a global option written after the command
  // name is refused.
  if (!ParseArgs(args.subspan(first + 1), command->options, &parsed, &error)) {
    err << "centre " << command->name << ": " << error << " (see centre " << command->name
        << " --help)\n";
    return kExitUsage;
  }
  // --help after the command is answered before the positional count is checked.
  if (parsed.help) {
    PrintCommandUsage(*command, out);
    return kExitOk;
  }
  if (gui && parsed.Has("answers")) {
    err << "centre " << command->name << ": --answers and --gui exclude each other\n";
    return kExitUsage;
  }
  // Help is recognised by its runner, and it is the only command whose argument is optional.
  const bool optionalArgument = command->run == RunHelp;
  if (parsed.positional.size() != command->positional &&
      !(optionalArgument && parsed.positional.size() <= 1)) {
    err << "centre " << command->name << ": expects " << command->positional << " argument(s) "
        << command->arguments << ", got " << parsed.positional.size() << " (see centre "
        << command->name << " --help)\n";
    return kExitUsage;
  }
  // Winsock 2.2 starts before any command runs, including help, and is cleaned up after it. A
  // failed start is a failure, not a usage error.
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    err << "centre: the socket library did not start\n";
    return kExitFailed;
  }
  // With --gui every modal thing of the run (the wizard, the plug-in's message boxes) is a window.
  mfc::Responder* previous = nullptr;
  // With --gui, the display responder is installed for the whole run and also stored in the
  // context, so WithWizard leaves the answers to it. The previous responder is restored once the
  // command returns.
  if (gui) {
    context.windowed = windowed;
    previous = mfc::SetResponder(windowed);
  }
  const int status = command->run(context, parsed);
  if (gui) mfc::SetResponder(previous);
  WSACleanup();
  return status;
}

}  // namespace centre
