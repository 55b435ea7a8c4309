// The business client program's commands.
#include "hosts/client/client_commands.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "hosts/client/client_session.h"
#include "hosts/client/host_share.h"
#include "hosts/client/login.h"
#include "hosts/client/screen_host.h"
#include "hosts/client/settings.h"
#include "platform/core/code_page.h"
#include "platform/core/settings.h"
#include "platform/core/text.h"
#include "platform/vcl/application.h"
#include "platform/vcl/text_driver.h"

namespace hostclient {
namespace {

// One command-line option: its long name without the dashes, the placeholder shown in help, and
// the help text. A null placeholder makes Parse refuse an inline value and take no following
// argument.
struct OptionDef {
  const char* name;
  const char* placeholder;  // nullptr: a flag
  const char* meaning;
};

// Options both commands accept, because FindOption always searches this table.
constexpr OptionDef kSessionOptions[] = {
    {"address", "A", "application server address (default: setting SL_CLIENT_ADDRESS)"},
    {"port", "N", "application server port (default: setting SL_CLIENT_PORT)"},
    {"user", "CODE", "user code (default: setting SL_CLIENT_USER)"},
    {"password-file", "FILE",
     "the password is the first line of FILE (\"-\": standard input, whose further lines may "
     "then be the script); without it the SL_CLIENT_PASSWORD variable, else a prompt without "
     "echo"},
    {"computer", "NAME", "computer name sent with the login (default: the host name)"},
    {"hide-column", "CLASS:PROP",
     "hide property PROP of class CLASS through the \"ColRight\" dataset (repeatable)"},
};
// Options only run accepts: FindOption searches them only when withRun is true, and RunClient
// refuses any of them given to login.
constexpr OptionDef kRunOptions[] = {
    {"module", "PATH",
     "the log-query module (default: setting SL_CLIENT_MODULE, else sysLog.so "
     "beside the program, else the build's)"},
    {"script", "FILE",
     "read the driver's commands from FILE (\"-\": standard input) and stop at the first "
     "refused one"},
    {"echo", nullptr, "repeat each command of the script, so the output reads as a session"},
    {"open", "SCREEN", "open a screen (log or netlog) before the first command"},
    {"gui", nullptr, "show the screens in windows (a build with the display layer)"},
    {"no-gui", nullptr, "stay in the terminal even when a display is present"},
};

// Result of Parse: values may hold a name more than once (only hide-column is let through twice),
// and positional keeps the arguments not starting with "--", in order.
struct Parsed {
  bool help = false;
  std::multimap<std::string, std::string> values;
  std::vector<std::string> positional;
  // Answers the first value stored under name, or fallback when the option was not given at all;
  // "--name=" stores an empty string, which is answered instead of the fallback.
  std::string Value(const std::string& name, const std::string& fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  bool Has(const std::string& name) const { return values.count(name) > 0; }
};

const OptionDef* FindOption(const std::string& name, bool withRun) {
  for (const OptionDef& o : kSessionOptions) {
    if (name == o.name) return &o;
  }
  if (withRun) {
    for (const OptionDef& o : kRunOptions) {
      if (name == o.name) return &o;
    }
  }
  return nullptr;
}

// Walks args once, left to right, and stops at the first error with its message in error.
// "--name=value" carries its value inline, while "--name value" consumes the next argument
// whatever it is, so "--user --port" takes "--port" as the user code. Example: {"--port", "8080",
// "login"} stores port=8080 and positional {"login"}.
bool Parse(std::span<const std::string> args, bool withRun, Parsed* out, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // -h is the only short form; any other single-dash argument falls through to positional.
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      continue;
    }
    // rfind from position 0 only tests whether arg starts with "--".
    if (arg.rfind("--", 0) != 0) {
      out->positional.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool inlineValue = false;
    if (const std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    // Checked before the lookup, so --password gets this explanation rather than "unknown option".
    if (name == "password") {
      *error =
          "--password is not taken: a password on the command line is seen by every user "
          "of the machine (use --password-file or SL_CLIENT_PASSWORD)";
      return false;
    }
    const OptionDef* option = FindOption(name, withRun);
    if (option == nullptr) {
      *error = "unknown option --" + name;
      return false;
    }
    // Flags store an empty value, so callers test them with Has, not Value.
    if (option->placeholder == nullptr) {
      if (inlineValue) {
        *error = "--" + name + " takes no value";
        return false;
      }
    } else if (!inlineValue) {
      if (i + 1 >= args.size()) {
        *error = "--" + name + " needs a value (" + option->placeholder + ")";
        return false;
      }
      value = args[++i];
    }
    // Checked after the value is consumed, so "--port 1 --port 2" fails at the second one.
    if (out->Has(name) && name != "hide-column") {
      *error = "--" + name + " is given twice";
      return false;
    }
    out->values.emplace(name, value);
  }
  return true;
}

// Pads each "  --name PLACEHOLDER" head to 26 columns so the meanings line up. For example, "
// --password-file FILE" is 22 characters and gets 4 spaces; a head longer than 26 is kept whole,
// with just the one separating space.
std::string OptionsHelp(std::span<const OptionDef> options) {
  std::string text;
  for (const OptionDef& o : options) {
    std::string head = std::string("  --") + o.name;
    if (o.placeholder != nullptr) head += std::string(" ") + o.placeholder;
    if (head.size() < 26) head.resize(26, ' ');
    text += head + " " + o.meaning + "\n";
  }
  return text;
}

constexpr const char* kProgramUsage =
    "usage: sl_client [OPTIONS] [run]     log in, load sysLog.so and drive its screens\n"
    "       sl_client [OPTIONS] login     log in, print the session values, log out\n"
    "       sl_client help [COMMAND]      the usage of the program or of a command\n";

void PrintRunHelp(std::ostream& out) {
  out << "usage: sl_client [OPTIONS] [run]\n"
         "Logs in to the application server, loads the log-query module and drives its screens\n"
         "from the terminal or from a script. Type help at the prompt for the driver's "
         "commands.\n\noptions:\n"
      << OptionsHelp(kSessionOptions) << OptionsHelp(kRunOptions) << "\nsettings:\n"
      << core::SettingsHelp(kSettings)
      << "\nExit status: 0 success; 1 no server, refused login, no module or a refused script\n"
         "command; 2 wrong usage.\n";
}

void PrintLoginHelp(std::ostream& out) {
  out << "usage: sl_client [OPTIONS] login\n"
         "Logs in, prints the session values the modules read from HostShare and logs out.\n\n"
         "options:\n"
      << OptionsHelp(kSessionOptions)
      << "\nExit status: 0 logged in and out; 1 no server or refused login; 2 wrong usage.\n";
}

// With "-" the first line comes from in and any further lines stay there for the script. The
// password is the whole line, spaces included. An unopenable or empty file answers false, while an
// empty first line answers true with an empty password.
bool ReadPasswordFile(const std::string& file, std::istream& in, std::string* password) {
  if (file == "-") return static_cast<bool>(std::getline(in, *password));
  std::ifstream stream(file);
  return stream && std::getline(stream, *password);
}

bool PromptPassword(std::istream& in, std::ostream& err, std::string* password) {
  // Without a terminal there is no echo to switch off, so no prompt is shown and the caller
  // reports the missing password.
  if (!isatty(STDIN_FILENO)) return false;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  err << "password: " << std::flush;
  // TCSAFLUSH drops input typed ahead before the prompt. The saved settings are restored even when
  // getline fails, so echo always comes back. The newline on err stands in for the Enter that was
  // not echoed.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  const bool read = static_cast<bool>(std::getline(in, *password));
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  err << "\n";
  return read;
}

// Builds the session options; answers kExitOk or the status to exit with (message on `err`).
int SessionOptions(const Parsed& parsed, std::istream& in, std::ostream& err,
                   ClientSessionOptions* options, WindowFrontEnd* windows = nullptr) {
  // A command-line value wins over the setting, which is only the fallback.
  options->address = parsed.Value("address", core::SettingValue(kClientAddress));
  std::int32_t port = 0;
  const std::string portText = parsed.Value("port", core::SettingValue(kClientPort));
  // Out-of-range ports such as "0" or "65536" are refused with kExitUsage, as is any text
  // ParseDecimal does not accept.
  if (!core::ParseDecimal(portText, &port) || port <= 0 || port > 65535) {
    err << "sl_client: the port must be a number from 1 to 65535, not \"" << portText << "\"\n";
    return kExitUsage;
  }
  options->port = port;
  options->userCode = parsed.Value("user", core::SettingValue(kClientUser));
  if (options->userCode.empty()) {
    err << "sl_client: no user code (--user CODE)\n";
    return kExitUsage;
  }
  // The buffer is zeroed and gethostname gets one byte less than its size, so a truncated name
  // stays terminated. On failure the default computer name is empty.
  char hostName[256] = {};
  if (gethostname(hostName, sizeof hostName - 1) != 0) hostName[0] = '\0';
  options->computerName = parsed.Value("computer", hostName);

  // Each entry names the setting that fills count consecutive integers in options, so
  // kClientFaceStyle must hold five comma-separated integers for faceStyle.
  struct IntSetting {
    const core::Setting& setting;
    std::int32_t* values;
    std::size_t count;
  };
  const IntSetting ints[] = {{kClientLanguage, &options->language, 1},
                             {kClientButtonType, options->buttonType, 2},
                             {kClientFaceStyle, options->faceStyle, 5},
                             {kClientPrintSetRight, &options->printSetRight, 1},
                             {kClientDatabaseType, &options->databaseType, 1}};
  for (const IntSetting& s : ints) {
    const std::string text = core::SettingValue(s.setting);
    if (!ParseIntegerList(text, s.values, s.count)) {
      err << "sl_client: setting " << s.setting.name << " must be " << s.count
          << " integer(s) separated by commas, not \"" << text << "\"\n";
      return kExitUsage;
    }
  }
  // Each --hide-column gives one pair. Only the first colon becomes a comma, so "12:3" is read by
  // ParseIntegerList as "12,3" and gives the pair (12, 3).
  for (auto [it, end] = parsed.values.equal_range("hide-column"); it != end; ++it) {
    std::int32_t pair[2] = {};
    std::string text = it->second;
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) text[colon] = ',';
    if (colon == std::string::npos || !ParseIntegerList(text, pair, 2)) {
      err << "sl_client: --hide-column takes CLASS:PROP, not \"" << it->second << "\"\n";
      return kExitUsage;
    }
    options->hiddenColumns.emplace_back(pair[0], pair[1]);
  }
  options->mainHandle = std::to_string(kMainWindowNumber);

  // Password sources in order: the file, then a non-empty password variable (an empty one counts
  // as unset), then the window dialog when windows is given, else the terminal prompt. This runs
  // after the other checks, so a bad port is reported before any password is asked for.
  if (parsed.Has("password-file")) {
    if (!ReadPasswordFile(parsed.Value("password-file", ""), in, &options->password)) {
      err << "sl_client: cannot read a password from " << parsed.Value("password-file", "") << "\n";
      return kExitUsage;
    }
  } else if (const char* env = std::getenv(kClientPassword.name); env != nullptr && *env) {
    options->password = env;
  } else if (windows != nullptr) {
    if (!windows->AskPassword(options->userCode, &options->password)) {
      err << "sl_client: no password: the login was cancelled\n";
      return kExitUsage;
    }
  } else if (!PromptPassword(in, err, &options->password)) {
    err << "sl_client: no password: give --password-file FILE, set SL_CLIENT_PASSWORD, or run "
           "on a terminal\n";
    return kExitUsage;
  }
  return kExitOk;
}

int OpenSession(ClientSessionOptions& options, std::ostream& err, ClientSession* session) {
  std::string error;
  // The password is blanked whatever Open answers, so these options cannot log in a second time.
  const bool opened = session->Open(options, &error);
  // The password is not needed again; it does not stay readable in the process's memory.
  options.password.assign(options.password.size(), '\0');
  options.password.clear();
  if (!opened) {
    err << "sl_client: cannot log in to " << options.address << ":" << options.port << " as "
        << options.userCode << ": " << error << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

// Steps in order: build the options (which may prompt), log in, print each kLoginKeys value
// converted from host text to UTF-8, then log out. A failed logout answers kExitFailed even though
// the values were already printed.
int RunLogin(const Parsed& parsed, std::istream& in, std::ostream& out, std::ostream& err) {
  ClientSessionOptions options;
  if (int status = SessionOptions(parsed, in, err, &options); status != kExitOk) return status;
  ClientSession session;
  if (int status = OpenSession(options, err, &session); status != kExitOk) return status;
  out << "logged in to " << options.address << ":" << options.port << "\n";
  for (const char* key : kLoginKeys) {
    out << "  " << key << " = " << core::HostToUtf8(TakeHostText(GetStringByName(key))) << "\n";
  }
  std::string error;
  if (!session.Close(&error)) {
    err << "sl_client: logout: " << error << "\n";
    return kExitFailed;
  }
  out << "logged out\n";
  return kExitOk;
}

// Answers the first screen whose short name or export name matches; null for any other text.
const ScreenInfo* FindScreen(const std::string& name) {
  for (const ScreenInfo& screen : kScreens) {
    if (name == screen.name || name == screen.exportName) return &screen;
  }
  return nullptr;
}

// Cheap checks come first: the --open screen, then the script file, then the options, which may
// ask for the password. The module is loaded before the login, so a missing module fails without
// opening a session. After the login either the window front end or the text driver runs, and both
// paths close the session.
int RunDriver(const Parsed& parsed, std::istream& in, std::ostream& out, std::ostream& err,
              const std::string& buildModulePath, WindowFrontEnd* windows) {
  const ScreenInfo* first = nullptr;
  if (parsed.Has("open")) {
    first = FindScreen(parsed.Value("open", ""));
    if (first == nullptr) {
      err << "sl_client: --open takes log or netlog, not \"" << parsed.Value("open", "") << "\"\n";
      return kExitUsage;
    }
  }
  // scriptFile owns the stream so it lives until the driver ends; with "-" or no script, commands
  // read from in. With --password-file - too, the password line is read first, because
  // SessionOptions runs before the driver.
  std::unique_ptr<std::ifstream> scriptFile;
  std::istream* commands = &in;
  const std::string script = parsed.Value("script", "");
  if (!script.empty() && script != "-") {
    scriptFile = std::make_unique<std::ifstream>(script);
    if (!*scriptFile) {
      err << "sl_client: cannot read the script " << script << "\n";
      return kExitUsage;
    }
    commands = scriptFile.get();
  }
  ClientSessionOptions options;
  if (int status = SessionOptions(parsed, in, err, &options, windows); status != kExitOk) {
    return status;
  }

  vcl::Application application;
  ScreenHost host(application, out);
  std::string error;
  std::string modulePath = parsed.Value("module", core::SettingValue(kClientModule));
  if (modulePath.empty()) modulePath = ScreenHost::DefaultModulePath(buildModulePath);
  if (!host.Load(modulePath, &error)) {
    err << "sl_client: " << error << "\n";
    return kExitFailed;
  }
  ClientSession session;
  if (int status = OpenSession(options, err, &session); status != kExitOk) return status;
  out << "logged in to " << options.address << ":" << options.port << " as " << options.userCode
      << "\n";

  // The front end runs until its main window closes. Pending messages are then processed before
  // logout so screen callbacks still see the open session. A logout failure is only reported; the
  // status comes from Run.
  if (windows != nullptr) {
    const int status = windows->Run(application, host, first);
    application.ProcessMessages();
    if (!session.Close(&error)) err << "sl_client: logout: " << error << "\n";
    out << "logged out\n" << std::flush;
    return status;
  }

  // Script mode is used when a script is named or when standard input is not a terminal, so piped
  // commands also stop at the first refused one.
  const bool scripted = !script.empty() || !isatty(STDIN_FILENO);
  vcl::TextDriver driver(
      *commands, out, scripted ? vcl::TextDriver::Mode::kScript : vcl::TextDriver::Mode::kTerminal,
      &application, parsed.Has("echo"));
  using Status = vcl::TextDriver::Status;
  // Shared by the open command and --open: a refusal answers kRefused with the host's reason in
  // why, and a success makes the driver track the new form.
  auto open = [&](const ScreenInfo& screen, const std::string& code, std::string* why) {
    vcl::Form* form = host.Open(screen, code, why);
    if (form == nullptr) return Status::kRefused;
    driver.Track(form);
    return Status::kOk;
  };
  driver.AddCommand({"open", "SCREEN [FUNCTION-CODE]",
                     "open a screen: log (system and operation log query) or netlog (network "
                     "error log viewer)",
                     [&](const vcl::TextDriver::Args& args, std::string* why) {
                       if (args.empty() || args.size() > 2) {
                         *why = "usage: open SCREEN [FUNCTION-CODE] (screens lists them)";
                         return Status::kUsage;
                       }
                       const ScreenInfo* screen = FindScreen(args[0]);
                       if (screen == nullptr) {
                         *why = "open: no screen \"" + args[0] + "\" (log or netlog)";
                         return Status::kUsage;
                       }
                       // Without a second argument the screen's configured function code is used.
                       return open(*screen, args.size() > 1 ? args[1] : FunctionCodeOf(*screen),
                                   why);
                     }});
  driver.AddCommand({"screens", "", "list the module's screens and whether it has them",
                     [&](const vcl::TextDriver::Args& args, std::string* why) {
                       if (!args.empty()) {
                         *why = "usage: screens";
                         return Status::kUsage;
                       }
                       for (const ScreenInfo& screen : kScreens) {
                         // ", missing" marks a screen whose entry the loaded module lacks, that is
                         // one host.Find answers null for.
                         out << "  " << screen.name << "  " << screen.title << " ("
                             << screen.exportName
                             << (host.Find(screen) != nullptr ? "" : ", missing") << ")\n";
                       }
                       return Status::kOk;
                     }});
  driver.AddCommand({"quit", "", "close every screen, log out and end the program",
                     [&](const vcl::TextDriver::Args& args, std::string* why) {
                       if (!args.empty()) {
                         *why = "usage: quit";
                         return Status::kUsage;
                       }
                       return Status::kQuit;
                     }});

  int status = kExitOk;
  // A failed --open skips the driver and exits with kExitFailed, but still goes through the
  // closing and logout below.
  if (first != nullptr && open(*first, FunctionCodeOf(*first), &error) != Status::kOk) {
    err << "sl_client: " << error << "\n";
    status = kExitFailed;
  } else {
    status = driver.Run();
  }
  // Screens still open close as a person closing them would, so their callbacks run.
  while (vcl::Form* form = driver.Current()) {
    form->Close();
    application.ProcessMessages();
    if (driver.Current() == form) break;  // a screen that refuses to close stays to the end
  }
  // A last pass so messages from the final close run before the logout.
  application.ProcessMessages();
  if (!session.Close(&error)) err << "sl_client: logout: " << error << "\n";
  out << "logged out\n" << std::flush;
  return status;
}

}  // namespace

// Any screen whose name is not "log" gets the netlog function code.
std::string FunctionCodeOf(const ScreenInfo& screen) {
  return core::SettingValue(std::string(screen.name) == "log" ? kClientLogFunctionCode
                                                              : kClientNetLogFunctionCode);
}

// Precedence: --gui wins outright, since RunClient has already refused it together with --no-gui
// or --script. Next, --no-gui or --script force the terminal, and so do a missing display or piped
// input. Example: DISPLAY set, input from a terminal and no flags gives kWindowsIfAble.
ClientStartMode ChooseClientStartMode(const ClientStartRequest& request,
                                      const ClientStartEnvironment& environment) {
  if (request.gui) return ClientStartMode::kWindows;
  if (request.noGui || request.script) return ClientStartMode::kTerminal;
  if (!environment.displayNamed || environment.inputScripted) return ClientStartMode::kTerminal;
  return ClientStartMode::kWindowsIfAble;
}

ClientStartEnvironment CurrentClientStartEnvironment() {
  ClientStartEnvironment environment;
  // Either variable being non-empty is enough.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') environment.displayNamed = true;
  }
  struct stat input {};
  // A failed fstat, a terminal or a socket all count as not scripted; only a FIFO or regular file
  // does.
  environment.inputScripted =
      fstat(STDIN_FILENO, &input) == 0 && (S_ISFIFO(input.st_mode) || S_ISREG(input.st_mode));
  return environment;
}

int RunClient(std::span<const std::string> args, std::istream& in, std::ostream& out,
              std::ostream& err, const std::string& buildModulePath, WindowFrontEnd* windows) {
  core::SetHostCodePage(936);
  // help is recognised only as the first argument, before parsing. "--user x help" instead parses
  // "help" as a positional and is refused as an unknown command.
  if (!args.empty() && args[0] == "help") {
    if (args.size() == 1) {
      out << kProgramUsage;
      return kExitOk;
    }
    if (args[1] == "run") {
      PrintRunHelp(out);
      return kExitOk;
    }
    if (args[1] == "login") {
      PrintLoginHelp(out);
      return kExitOk;
    }
    err << "sl_client: no command \"" << args[1] << "\"\n" << kProgramUsage;
    return kExitUsage;
  }
  Parsed parsed;
  std::string error;
  if (!Parse(args, true, &parsed, &error)) {
    err << "sl_client: " << error << "\n" << kProgramUsage;
    return kExitUsage;
  }
  // Example: no positional gives run; "login" gives login; "login extra" is refused, naming
  // "extra".
  const std::string command = parsed.positional.empty() ? "run" : parsed.positional[0];
  if (parsed.positional.size() > 1 || (command != "run" && command != "login")) {
    err << "sl_client: unknown command \""
        << (parsed.positional.size() > 1 ? parsed.positional[1] : command) << "\"\n"
        << kProgramUsage;
    return kExitUsage;
  }
  if (command == "login") {
    if (parsed.help) {
      PrintLoginHelp(out);
      return kExitOk;
    }
    // Parse ran with withRun true, so run options are recognised here and refused with a message
    // naming them instead of "unknown option".
    for (const OptionDef& o : kRunOptions) {
      if (parsed.Has(o.name)) {
        err << "sl_client: login takes no --" << o.name << "\n";
        return kExitUsage;
      }
    }
    return RunLogin(parsed, in, out, err);
  }
  if (parsed.help) {
    PrintRunHelp(out);
    return kExitOk;
  }
  const ClientStartRequest request{parsed.Has("gui"), parsed.Has("no-gui"), parsed.Has("script")};
  if (request.gui && (request.noGui || request.script)) {
    err << "sl_client: --gui takes neither --no-gui nor --script\n" << kProgramUsage;
    return kExitUsage;
  }
  const ClientStartMode mode = ChooseClientStartMode(request, CurrentClientStartEnvironment());
  // Only an explicit --gui fails when the build has no front end; kWindowsIfAble falls back to the
  // terminal without a message.
  if (mode == ClientStartMode::kWindows && windows == nullptr) {
    err << "sl_client: --gui: this build has no display layer (Qt 6 Widgets)\n";
    return kExitUsage;
  }
  WindowFrontEnd* front = nullptr;
  if (mode != ClientStartMode::kTerminal && windows != nullptr) {
    // When Open fails under kWindowsIfAble, front stays null and the terminal driver runs.
    if (windows->Open()) {
      front = windows;
    } else if (mode == ClientStartMode::kWindows) {
      err << "sl_client: --gui: the display cannot be opened\n";
      return kExitFailed;
    }
  }
  return RunDriver(parsed, in, out, err, buildModulePath, front);
}

}  // namespace hostclient
