// The sender's local endpoint: parsing the two settings, and finding a variable in an environment
// that changes between look-ups.
#include "network/alrtplgin/syslog/delivery/local_endpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/scoped_env.h"

namespace {

// Each case parses into an output whose port is first set to 1, so a refused case can show that
// the output was left alone.
TEST(LocalEndpointTest, ParsesOrRefusesTheSettings) {
  struct Case {
    const char* address;
    const char* port;
    bool valid;
    const char* dotted;
    int portNumber;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, "127.0.0.1", 415},
      {"", "", true, "127.0.0.1", 415},
      {"127.0.0.2", "20415", true, "127.0.0.2", 20415},
      {nullptr, "0", true, "127.0.0.1", 0},
      {nullptr, "65535", true, "127.0.0.1", 65535},
      {nullptr, " 514", true, "127.0.0.1", 514},
      {nullptr, "514x", true, "127.0.0.1", 514},
      {nullptr, "no number", true, "127.0.0.1", 415},
      {nullptr, "65536", false, "", 0},
      {nullptr, "70000", false, "", 0},
      {nullptr, "-1", false, "", 0},
      {nullptr, "99999999999", false, "", 0},
      {"not-an-address", "514", false, "", 0},
      {"255.255.255.255", "514", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address ? c.address : "(null)") + " " +
                 (c.port ? c.port : "(null)"));
    SOCKADDR_IN out{};
    out.sin_port = htons(1);
    EXPECT_EQ(ParseLocalEndpoint(c.address, c.port, &out), c.valid);
    if (c.valid) {
      char dotted[INET_ADDRSTRLEN] = {};
      // The address is printed back to dotted text so the check compares text rather than bytes in
      // network order.
      inet_ntop(AF_INET, &out.sin_addr, dotted, sizeof(dotted));
      EXPECT_STREQ(dotted, c.dotted);
      EXPECT_EQ(ntohs(out.sin_port), c.portNumber);
      EXPECT_EQ(out.sin_family, AF_INET);
    } else {
      EXPECT_EQ(ntohs(out.sin_port), 1) << "a refused endpoint leaves the output alone";
    }
  }
}

// After every change of the environment the variable reads as getenv reads it.
TEST(LocalEndpointTest, AVariableIsFoundAgainAfterEveryKindOfChange) {
  const char* const kName = "SL_TEST_ENDPOINT_VARIABLE";
  const sltest::ScopedEnvSnapshot restoredEnv{kName, "SL_TEST_LATE"};
  // Starting unset makes the first Get take the unset path, where the kept index is the
  // terminating null.
  unsetenv(kName);
  EnvironmentVariable variable(kName);
  // The buffer is static because putenv puts the buffer itself into the environment. A later step
  // writes into it in place, which keeps the entry's pointer unchanged.
  static char buffer[] = "SL_TEST_ENDPOINT_VARIABLE=one";
  std::vector<std::string> others;
  // Two hundred added variables make the array grow, and a grown array can move, which leaves the
  // kept array pointer and index stale.
  for (int i = 0; i < 200; ++i) others.push_back("SL_TEST_OTHER_" + std::to_string(i));
  const struct Step {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"unset at first", [] {}},
      {"set", [&] { setenv(kName, "a", 1); }},
      {"set again", [&] { setenv(kName, "bb", 1); }},
      {"same value again", [&] { setenv(kName, "bb", 1); }},
      {"many added behind it",
       [&] {
         for (const auto& o : others) setenv(o.c_str(), "x", 1);
       }},
      {"one before it removed", [&] { unsetenv(others[0].c_str()); }},
      {"changed after the array moved", [&] { setenv(kName, "ccc", 1); }},
      {"removed", [&] { unsetenv(kName); }},
      {"another added while it is unset", [&] { setenv("SL_TEST_LATE", "y", 1); }},
      {"another removed while it is unset", [&] { unsetenv("SL_TEST_LATE"); }},
      {"put as a buffer", [&] { putenv(buffer); }},
      {"the buffer written in place", [&] { std::memcpy(std::strchr(buffer, '=') + 1, "two", 3); }},
      {"set to empty", [&] { setenv(kName, "", 1); }},
      {"others removed",
       [&] {
         for (const auto& o : others) unsetenv(o.c_str());
       }},
      {"removed again", [&] { unsetenv(kName); }},
      {"set last", [&] { setenv(kName, "last", 1); }},
  };
  // The steps run in order, and each one starts from the environment the step before it left.
  for (const Step& step : steps) {
    step.change();
    // getenv is the reference answer for every step.
    const char* expected = std::getenv(kName);
    const char* got = variable.Get();
    if (expected == nullptr) {
      EXPECT_EQ(got, nullptr) << step.name;
    } else {
      ASSERT_NE(got, nullptr) << step.name;
      EXPECT_STREQ(got, expected) << step.name;
    }
    // Asked again with nothing changed, the answer stays.
    const char* again = variable.Get();
    EXPECT_EQ(again == nullptr, expected == nullptr) << step.name;
    if (again != nullptr && expected != nullptr) {
      EXPECT_STREQ(again, expected) << step.name;
    }
  }
  // The variable is left unset before the snapshot puts the environment back.
  unsetenv(kName);
}

}  // namespace
