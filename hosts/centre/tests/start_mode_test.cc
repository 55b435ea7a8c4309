// When the security centre starts with windows: the options, the commands and the environment.
#include "hosts/centre/start_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace centre {
namespace {

TEST(StartModeTest, Table) {
  const StartEnvironment desktop{true, false};
  const StartEnvironment noDisplay{false, false};
  const StartEnvironment piped{true, true};
  const struct {
    std::vector<std::string> args;
    StartEnvironment environment;
    StartMode expected;
  } cases[] = {
      {{"insert"}, desktop, StartMode::kWindowsIfAble},
      {{"modify", "3"}, desktop, StartMode::kWindowsIfAble},
      {{"--plugin-dir", "/opt/p", "insert"}, desktop, StartMode::kWindowsIfAble},
      {{"--plugin-dir=/opt/p", "insert"}, desktop, StartMode::kWindowsIfAble},
      // The value of --plugin-dir is no command, even when it reads like one.
      {{"--plugin-dir", "insert", "list"}, desktop, StartMode::kTerminal},
      {{"insert"}, noDisplay, StartMode::kTerminal},
      {{"insert"}, piped, StartMode::kTerminal},
      {{"insert", "--answers", "a.txt"}, desktop, StartMode::kTerminal},
      {{"insert", "--answers=-"}, desktop, StartMode::kTerminal},
      {{"insert", "--help"}, desktop, StartMode::kTerminal},
      {{"--no-gui", "insert"}, desktop, StartMode::kTerminal},
      {{"--help"}, desktop, StartMode::kTerminal},
      {{"list"}, desktop, StartMode::kTerminal},
      {{"delete", "2"}, desktop, StartMode::kTerminal},
      {{"send-virus"}, desktop, StartMode::kTerminal},
      {{}, desktop, StartMode::kTerminal},
      // --gui asks whatever the environment; --answers with it is refused later as usage.
      {{"--gui", "insert"}, noDisplay, StartMode::kWindows},
      {{"--gui", "list"}, piped, StartMode::kWindows},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(ChooseStartMode(c.args, c.environment), c.expected);
  }
}

}  // namespace
}  // namespace centre
