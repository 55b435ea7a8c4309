// Where sl_client shows its screens: the options against the environment.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "hosts/client/client_commands.h"

namespace hostclient {
namespace {

// Checks how sl_client picks where it shows its screens: ChooseClientStartMode maps a
// ClientStartRequest and a ClientStartEnvironment to a ClientStartMode. Going by the case names,
// the request braces set the gui, no-gui and script flags in that order, and the environment
// braces set the display and piped-input flags. Refused option sets go through RunClient with
// empty input; each must exit with kExitUsage and put its message on the error stream.
TEST(ClientStartModeTest, OptionsAndEnvironmentDecide) {
  using M = ClientStartMode;
  struct Case {
    const char* name;
    ClientStartRequest request;
    ClientStartEnvironment environment;
    M expected;
  };
  // An empty {} request leaves every request flag at its value-initialized default, which leaves
  // the choice to the environment alone.
  const Case cases[] = {
      {"--gui without a display still asks for windows",
       {true, false, false},
       {false, false},
       M::kWindows},
      {"--gui with a display", {true, false, false}, {true, false}, M::kWindows},
      {"--no-gui on a desktop", {false, true, false}, {true, false}, M::kTerminal},
      {"a script on a desktop", {false, false, true}, {true, false}, M::kTerminal},
      {"a desktop: windows when the display opens", {}, {true, false}, M::kWindowsIfAble},
      {"a desktop with commands piped in", {}, {true, true}, M::kTerminal},
      {"no display", {}, {false, false}, M::kTerminal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseClientStartMode(c.request, c.environment), c.expected) << c.name;
  }
}

// A build without the display layer refuses --gui instead of quietly staying in the terminal,
// and conflicting options are refused before anything connects.
TEST(ClientStartModeTest, RefusedCombinations) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--port", "1", "--gui"}, "this build has no display layer"},
      {{"--port", "1", "--gui", "--no-gui"}, "--gui takes neither"},
      {{"--port", "1", "--gui", "--script", "x"}, "--gui takes neither"},
      {{"--port", "1", "--gui", "login"}, "login takes no --gui"},
  };
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // Every refusal shares the same exit code, so the error text is what tells the cases apart.
    EXPECT_EQ(RunClient(c.args, in, out, err, ""), kExitUsage) << c.message;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace hostclient
