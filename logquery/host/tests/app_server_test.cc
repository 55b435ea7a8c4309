// The module's server interface through the real HostShare and Linkpool against the scripted
// server: the exact calls each slot sends (operation, login form, compressed and enciphered
// arguments), the reconnect after a failed probe, the error conventions, the search diagnostics
// and the general query with its row lookup.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "logquery/crypt/des_crypt.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/convert.h"
#include "logquery/host/module_state.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/packet_compression.h"
#include "testing/fake_app_server.h"
#include "testing/scoped_env.h"

namespace {

using core::Variant;
using hostclient::ServerRef;
using logquery::AppServer;
using logquery::EServerError;
using sltest::FakeAppServer;

// The two server object ids the module talks to; TearDown frees the pooled connection of each, so
// no connection to this test's server outlives it.
const std::string kIcomm = net::kIcommObjectId;
const std::string kIGeneral = net::kIGeneralObjectId;
constexpr const char* kLogin = "L-0042";

// Converts a UTF-8 literal to host code page bytes, the form the module takes its texts in and
// raises its errors in, so expected error texts are built with it.
std::string Host(const char* utf8) { return core::Utf8ToHost(utf8); }

// Scripted answers carry compressed packets as the server would; on failure the expectation
// reports the error text and the test goes on with an empty Variant.
Variant Compressed(const Variant& packet) {
  Variant out;
  std::string error;
  EXPECT_TRUE(dataset::CompressPacket(packet, &out, &error)) << error;
  return out;
}

// Used to check what a slot sent in compressed form against the uncompressed value the test passed
// in.
Variant Decompressed(const Variant& compressed) {
  Variant out;
  std::string error;
  EXPECT_TRUE(dataset::DecompressPacket(compressed, &out, &error)) << error;
  return out;
}

// A data packet of two rows: (7, "张三", "A") and (8, "李四", "B").
Variant SamplePacket() {
  // Built afresh on each call; tests compare a decompressed result with a new SamplePacket(), so
  // equal content must give equal Variants.
  dataset::ClientDataSet rows;
  rows.CreateDataSet({{"UserID", dataset::FieldType::kInteger},
                      {"UserName", dataset::FieldType::kString, 20},
                      {"LogType", dataset::FieldType::kString, 1}});
  const struct {
    int id;
    const char* name;
    const char* type;
  } values[] = {{7, "张三", "A"}, {8, "李四", "B"}};
  for (const auto& v : values) {
    rows.Append();
    rows.Fields(0).SetAsInteger(v.id);
    rows.Fields(1).SetAsString(Host(v.name));
    rows.Fields(2).SetAsString(v.type);
    rows.Post();
  }
  return rows.Data();
}

// 300 bytes counting up from `seed` and wrapping at 256: seed 10 gives 10, 11, ... 255, 0, 1, ....
// Different seeds give different descriptors, so a test can tell which argument went where.
Variant Descriptor(std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
  return Variant::FromBytes(std::move(bytes));
}

class AppServerTest : public ::testing::Test {
 protected:
  // The server must be started before the port setting is written, because the port is only known
  // after Start; every setting is in place before any test calls the module.
  void SetUp() override {
    core::SetHostCodePage(936);
    ResetHostShare();
    ASSERT_TRUE(server_.Start());
    SetStringByName("AppServerIp", "127.0.0.1");
    SetStringByName("AppServerPort", std::to_string(server_.Port()).c_str());
    SetStringByName("LoginId", kLogin);
    logquery::ModuleLoad();
  }
  // Teardown runs the setup in reverse; both object ids are freed so the next test's pool cannot
  // hand back a connection to this stopped server.
  void TearDown() override {
    logquery::ModuleUnload();
    ResetHostShare();
    FreeConnection("127.0.0.1", server_.Port(), kIcomm.c_str());
    FreeConnection("127.0.0.1", server_.Port(), kIGeneral.c_str());
    server_.Stop();
    core::SetHostCodePage(0);
  }

  // The one recorded call of `operation` (fails the test when there is not exactly one).
  sltest::RecordedCall OnlyCall(std::int32_t operation) {
    std::vector<sltest::RecordedCall> found;
    for (auto& call : server_.Calls()) {
      if (call.operation == operation) found.push_back(call);
    }
    EXPECT_EQ(found.size(), 1u) << "calls of " << operation;
    return found.empty() ? sltest::RecordedCall{} : found[0];
  }

  FakeAppServer server_;
};

// ---- connections

TEST_F(AppServerTest, FirstCallConnectsLaterCallsProbeFirst) {
  // Traces the connect rule: the first ExecSql makes one Linkpool call and sends only 301; the
  // second makes no Linkpool call and sends 307 before 301, over the one accepted connection.
  server_.Answer(kIcomm, 301, FakeAppServer::Result(Compressed(SamplePacket())));
  const std::uint64_t before = LinkpoolCallCount();
  AppServer().ExecSql("select 1");
  EXPECT_EQ(LinkpoolCallCount(), before + 1);  // one GetServerInterface, no probe
  EXPECT_EQ(server_.Operations(), (std::vector<std::int32_t>{301}));
  AppServer().ExecSql("select 2");
  EXPECT_EQ(LinkpoolCallCount(), before + 1);  // the shared interface is reused
  EXPECT_EQ(server_.Operations(), (std::vector<std::int32_t>{301, 307, 301}));
  EXPECT_EQ(server_.Accepted(), 1);
}

// The server restarts under a connected module: the probe fails on the dead connection, the
// module frees it and gets a fresh one (exactly those two Linkpool calls) and the operation
// then goes out once, on the new connection, without a second probe.
TEST_F(AppServerTest, FailedProbeFreesAndReconnectsOnce) {
  server_.Answer(kIcomm, 301, FakeAppServer::Result(Compressed(SamplePacket())));
  AppServer().ExecSql("select 1");
  // The connection in use before the restart, compared at the end with the one the module holds
  // after it.
  const ServerRef old = ServerRef::Adopt(GetIcomm());
  server_.Stop();
  ASSERT_TRUE(server_.Start());
  // Calls are cleared but Accepted is not, so 2 below counts the connection before the restart and
  // the one after it.
  server_.ClearCalls();
  const std::uint64_t before = LinkpoolCallCount();

  EXPECT_EQ(AppServer().ExecSql("select 2"), SamplePacket());

  // Two Linkpool calls: one frees the dead connection and one gets the new one. The failed probe
  // never reaches the restarted server, so only 301 is recorded.
  EXPECT_EQ(LinkpoolCallCount(), before + 2);
  EXPECT_EQ(server_.Operations(), (std::vector<std::int32_t>{301}));
  EXPECT_EQ(server_.Accepted(), 2);
  const ServerRef now = ServerRef::Adopt(GetIcomm());
  EXPECT_NE(now.get(), old.get());
  // The pool hands out the same object the module now holds, so the reconnect went through the
  // pool rather than around it.
  const ServerRef pooled =
      ServerRef::Adopt(GetServerInterface("127.0.0.1", server_.Port(), kIcomm.c_str()));
  EXPECT_EQ(pooled.get(), now.get());
}

// The server stays down: the probe fails, the one reconnect fails, and its error naming the
// address reaches the caller; the count of two shows no further retry.
TEST_F(AppServerTest, ServerGoneRaisesTheReconnectsError) {
  server_.Answer(kIcomm, 301, FakeAppServer::Result(Compressed(SamplePacket())));
  AppServer().ExecSql("select 1");
  server_.Stop();
  const std::uint64_t before = LinkpoolCallCount();
  try {
    AppServer().ExecSql("select 2");
    ADD_FAILURE() << "no error";
  } catch (const EServerError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot connect to 127.0.0.1"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(LinkpoolCallCount(), before + 2);  // one reconnect, no retry beyond it
}

// The first ConnectIGeneral sends nothing; the second probes, so 309 is the only operation,
// addressed to the IGeneral object; ConnectIcomm yields a different connection.
TEST_F(AppServerTest, IGeneralHasItsOwnConnectionAndProbe) {
  const ServerRef first = logquery::ConnectIGeneral();
  const ServerRef second = logquery::ConnectIGeneral();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(server_.Operations(), (std::vector<std::int32_t>{309}));
  const auto calls = server_.Calls();
  EXPECT_EQ(calls.at(0).objectId, kIGeneral);
  EXPECT_NE(logquery::ConnectIcomm().get(), first.get());
}

// ---- error conventions

struct TextErrorCase {
  // One operation whose answer is scripted as a bare text: the operation code to script and the
  // call that should raise it.
  const char* name;
  std::int32_t operation;
  std::function<void()> call;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const TextErrorCase& c, std::ostream* os) { *os << c.name; }

class TextAnswer : public AppServerTest, public ::testing::WithParamInterface<TextErrorCase> {};

// The text comes back as a Result, not a Refusal; each slot must still raise it as EServerError,
// converted to the host code page.
TEST_P(TextAnswer, RaisesExactlyThatText) {
  server_.Answer(kIcomm, GetParam().operation, FakeAppServer::Result(Variant(u"表不存在: Foo")));
  try {
    GetParam().call();
    ADD_FAILURE() << "no error";
  } catch (const EServerError& e) {
    EXPECT_EQ(std::string(e.what()), Host("表不存在: Foo"));
  }
}

// The name generator turns each case name into the test name's suffix, so the names must stay
// unique identifiers; both search modes share operation 304.
INSTANTIATE_TEST_SUITE_P(
    Operations, TextAnswer,
    ::testing::Values(
        TextErrorCase{"ExecSql", 301, [] { AppServer().ExecSql("select"); }},
        TextErrorCase{"GetClassDesc", 302, [] { AppServer().GetClassDesc(1017, 0); }},
        TextErrorCase{"ReadClass", 303, [] { AppServer().ReadClass(Descriptor(1), "1=1"); }},
        TextErrorCase{"SearchClass", 304,
                      [] { AppServer().SearchClass(Descriptor(1), "*", "", ""); }},
        TextErrorCase{"SearchClassTiming", 304,
                      [] { AppServer().SearchClass(Descriptor(1), "@TIME@", "", ""); }},
        TextErrorCase{"SaveClass", 305,
                      [] { AppServer().SaveClass(Descriptor(1), Descriptor(2), ""); }},
        TextErrorCase{"SaveClasses", 306,
                      [] {
                        AppServer().SaveClasses(Variant::FromVariants({Descriptor(1)}),
                                                Variant::FromVariants({Descriptor(2)}), "");
                      }}),
    [](const auto& p) { return std::string(p.param.name); });

// A refusal, unlike a text Result, is the server rejecting the call; its text is raised unchanged
// apart from the code page conversion.
TEST_F(AppServerTest, RefusedCallRaisesTheServersText) {
  server_.Answer(kIcomm, 301, FakeAppServer::Refusal(u"登录标识无效"));
  try {
    AppServer().ExecSql("select 1");
    ADD_FAILURE() << "no error";
  } catch (const EServerError& e) {
    EXPECT_EQ(std::string(e.what()), Host("登录标识无效"));
  }
}

// Only one outcome is checked per case: errorText when set, otherwise convertError, otherwise
// value.
struct KeyCase {
  const char* name;
  Variant answer;
  std::int64_t value;     // when no error
  const char* errorText;  // EServerError text (UTF-8), or null
  bool convertError;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class NewKeyValue : public AppServerTest, public ::testing::WithParamInterface<KeyCase> {};

// Whatever the outcome, the call sent must be a single 323 carrying the login, the first number
// typed as an integer (not just equal in value), and the second number.
TEST_P(NewKeyValue, AnswerIsANumberOrAFunctionError) {
  server_.Answer(kIcomm, 323, FakeAppServer::Result(GetParam().answer));
  if (GetParam().errorText != nullptr) {
    try {
      AppServer().GetNewKeyValue(1017, 1);
      ADD_FAILURE() << "no error";
    } catch (const EServerError& e) {
      EXPECT_EQ(std::string(e.what()), Host(GetParam().errorText));
    }
  } else if (GetParam().convertError) {
    EXPECT_THROW(AppServer().GetNewKeyValue(1017, 1), logquery::ConvertError);
  } else {
    EXPECT_EQ(AppServer().GetNewKeyValue(1017, 1), GetParam().value);
  }
  const auto call = OnlyCall(323);
  ASSERT_EQ(call.args.size(), 3u);
  EXPECT_EQ(call.args[0].value.ToWideString(), u"L-0042");
  EXPECT_EQ(call.args[1].value.VarType(), core::kVarInteger);
  EXPECT_EQ(call.args[1].value.ToInt32(), 1017);
  EXPECT_EQ(call.args[2].value.ToInt32(), 1);
}

// "9000000000" exceeds 32 bits, so the result must be 64-bit; a text starting with the function
// word becomes an EServerError carrying the whole text, and any other non-number becomes
// ConvertError.
INSTANTIATE_TEST_SUITE_P(
    Answers, NewKeyValue,
    ::testing::Values(
        KeyCase{"number", Variant(u"42"), 42, nullptr, false},
        KeyCase{"large", Variant(u"9000000000"), 9000000000LL, nullptr, false},
        KeyCase{"function_error", Variant(u"函数GetKey执行失败"), 0, "函数GetKey执行失败", false},
        KeyCase{"function_word_only", Variant(u"函数"), 0, "函数", false},
        // Only the prefix counts: the word elsewhere is just a text that is not a number.
        KeyCase{"word_not_at_start", Variant(u"x函数"), 0, nullptr, true},
        KeyCase{"not_a_number", Variant(u"abc"), 0, nullptr, true}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- what the slots send

TEST_F(AppServerTest, EmptyVariantTravelsUncompressed) {
  // An empty descriptor is sent as an empty Variant rather than compressed, while the non-empty
  // second SaveClass argument is still compressed; answer 1 makes SaveClass true.
  server_.Answer(kIcomm, 303, FakeAppServer::Result(Variant()));
  server_.Answer(kIcomm, 305, FakeAppServer::Result(Variant(1)));
  EXPECT_TRUE(AppServer().ReadClass(Variant(), "a=1").IsEmpty());
  EXPECT_TRUE(AppServer().SaveClass(Variant(), Descriptor(3), "t"));
  const auto read = OnlyCall(303);
  ASSERT_EQ(read.args.size(), 3u);
  EXPECT_TRUE(read.args[1].value.IsEmpty());
  EXPECT_EQ(read.args[2].value.ToWideString(), u"a=1");
  const auto save = OnlyCall(305);
  ASSERT_EQ(save.args.size(), 4u);
  EXPECT_TRUE(save.args[1].value.IsEmpty());
  EXPECT_EQ(Decompressed(save.args[2].value), Descriptor(3));
}

// ExecSql sends the bare login (no "@") and the host-text SQL, which arrives as the same wide
// text; the descriptor answer of 302 is decompressed before it is returned.
TEST_F(AppServerTest, ExecSqlAndGetClassDescSendLoginAndDecompress) {
  server_.Answer(kIcomm, 301, FakeAppServer::Result(Compressed(SamplePacket())));
  server_.Answer(kIcomm, 302, FakeAppServer::Result(Compressed(Descriptor(9))));
  EXPECT_EQ(AppServer().ExecSql(Host("select * from SysLogs where UserName='张三'")),
            SamplePacket());
  EXPECT_EQ(AppServer().GetClassDesc(2002, 1), Descriptor(9));
  const auto sql = OnlyCall(301);
  ASSERT_EQ(sql.args.size(), 2u);
  EXPECT_EQ(sql.args[0].value.ToWideString(), u"L-0042");
  EXPECT_EQ(sql.args[1].value.ToWideString(), u"select * from SysLogs where UserName='张三'");
  const auto desc = OnlyCall(302);
  ASSERT_EQ(desc.args.size(), 3u);
  EXPECT_EQ(desc.args[1].value.ToInt32(), 2002);
  EXPECT_EQ(desc.args[2].value.ToInt32(), 1);
}

struct SaveCase {
  const char* name;
  Variant answer;
  bool saved;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveResult : public AppServerTest, public ::testing::WithParamInterface<SaveCase> {};

// Both save slots treat only the answer 1 as saved; 0, 2, -1 and an empty answer all give false.
TEST_P(SaveResult, OnlyOneMeansSaved) {
  server_.Answer(kIcomm, 305, FakeAppServer::Result(GetParam().answer));
  server_.Answer(kIcomm, 306, FakeAppServer::Result(GetParam().answer));
  EXPECT_EQ(AppServer().SaveClass(Descriptor(1), Descriptor(2), ""), GetParam().saved);
  EXPECT_EQ(AppServer().SaveClasses(Variant::FromVariants({Descriptor(1)}),
                                    Variant::FromVariants({Descriptor(2)}), ""),
            GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveResult,
                         ::testing::Values(SaveCase{"one", Variant(1), true},
                                           SaveCase{"zero", Variant(0), false},
                                           SaveCase{"two", Variant(2), false},
                                           SaveCase{"minus_one", Variant(-1), false},
                                           SaveCase{"empty", Variant(), false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Each array keeps the caller's bounds: low 0 with count 1 gives 0..0, and low 2 with count 3
// gives 2..4. Each element is compressed on its own, and element low+i matches input i.
TEST_F(AppServerTest, SaveClassesSendsTwoArraysWithTheDescriptorsBounds) {
  server_.Answer(kIcomm, 306, FakeAppServer::Result(Variant(1)));
  const struct {
    std::int32_t low;
    int count;
  } shapes[] = {{0, 1}, {2, 3}};
  for (const auto& shape : shapes) {
    server_.ClearCalls();
    std::vector<Variant> descriptors;
    std::vector<Variant> changes;
    for (int i = 0; i < shape.count; ++i) {
      descriptors.push_back(Descriptor(static_cast<std::uint8_t>(10 + i)));
      changes.push_back(Descriptor(static_cast<std::uint8_t>(50 + i)));
    }
    ASSERT_TRUE(AppServer().SaveClasses(Variant::FromVariants(descriptors, shape.low),
                                        Variant::FromVariants(changes, shape.low), "memo"));
    const auto call = OnlyCall(306);
    ASSERT_EQ(call.args.size(), 4u);
    EXPECT_EQ(call.args[0].value.ToWideString(), u"L-0042");
    EXPECT_EQ(call.args[3].value.ToWideString(), u"memo");
    // Arguments 1 and 2 are the descriptor array and the change array, in that order.
    for (int which = 1; which <= 2; ++which) {
      const Variant& array = call.args[which].value;
      ASSERT_TRUE(array.IsVariantArray());
      EXPECT_EQ(array.LowBound(), shape.low);
      EXPECT_EQ(array.HighBound(), shape.low + shape.count - 1);
      for (int i = 0; i < shape.count; ++i) {
        const auto& expected = which == 1 ? descriptors : changes;
        EXPECT_EQ(Decompressed(array.At(shape.low + i)), expected[i]) << which << " " << i;
      }
    }
  }
}

// The login passed in is sent instead of the one in the settings, and a text answer is ignored; a
// refusal still raises.
TEST_F(AppServerTest, WriteErrorLogSendsItsOwnLoginAndIgnoresTheAnswer) {
  server_.Answer(kIcomm, 334, FakeAppServer::Result(Variant(u"whatever")));
  AppServer().WriteErrorLog("L-9", "TSysClassEntity.Search", Host("查询失败"));
  const auto call = OnlyCall(334);
  ASSERT_EQ(call.args.size(), 3u);
  EXPECT_EQ(call.args[0].value.ToWideString(), u"L-9");
  EXPECT_EQ(call.args[1].value.ToWideString(), u"TSysClassEntity.Search");
  EXPECT_EQ(call.args[2].value.ToWideString(), u"查询失败");
  server_.Answer(kIcomm, 334, FakeAppServer::Refusal(u"log full"));
  EXPECT_THROW(AppServer().WriteErrorLog("L-9", "x", "y"), EServerError);
}

// ---- SearchClass

TEST_F(AppServerTest, NormalSearchSendsAtLoginAndTakesTheCount) {
  // A normal search sends "@" before the login and is answered with an array of the compressed
  // packet and the row count, which goes to LastSearch; callReturned is stamped after the call
  // starts.
  server_.Answer(
      kIcomm, 304,
      FakeAppServer::Result(Variant::FromVariants({Compressed(SamplePacket()), Variant(1234)})));
  const core::DateTime before = core::Now();
  EXPECT_EQ(AppServer().SearchClass(Descriptor(4), "LogId,LogTime", "LogType='E'", "LogId desc"),
            SamplePacket());
  EXPECT_EQ(logquery::LastSearch().lastSearchCount, 1234);
  EXPECT_GE(logquery::LastSearch().callReturned, before);
  const auto call = OnlyCall(304);
  ASSERT_EQ(call.args.size(), 5u);
  EXPECT_EQ(call.args[0].value.ToWideString(), u"@L-0042");
  EXPECT_EQ(Decompressed(call.args[1].value), Descriptor(4));
  EXPECT_EQ(call.args[2].value.ToWideString(), u"LogId,LogTime");
  EXPECT_EQ(call.args[3].value.ToWideString(), u"LogType='E'");
  EXPECT_EQ(call.args[4].value.ToWideString(), u"LogId desc");
}

// A bare packet answer overwrites the previous count (5) with -1 rather than leaving it.
TEST_F(AppServerTest, NormalSearchWithABarePacketSetsCountMinusOne) {
  server_.Answer(
      kIcomm, 304,
      FakeAppServer::Result(Variant::FromVariants({Compressed(SamplePacket()), Variant(5)})));
  AppServer().SearchClass(Descriptor(4), "*", "", "");
  ASSERT_EQ(logquery::LastSearch().lastSearchCount, 5);
  server_.Answer(kIcomm, 304, FakeAppServer::Result(Compressed(SamplePacket())));
  EXPECT_EQ(AppServer().SearchClass(Descriptor(4), "*", "", ""), SamplePacket());
  EXPECT_EQ(logquery::LastSearch().lastSearchCount, -1);
}

// A column list of exactly "@TIME@" selects timing mode: the login is sent bare, and the answer
// holds the packet and then five server dates, which are kept in order in serverTimes.
TEST_F(AppServerTest, TimedSearchSendsBareLoginAndRecordsEveryStamp) {
  const Variant packed = Compressed(SamplePacket());
  const double stamps[5] = {46000.1, 46000.2, 46000.3, 46000.4, 46000.5};
  std::vector<Variant> answer = {packed};
  for (double stamp : stamps) answer.push_back(Variant::FromDate(stamp));
  server_.Answer(kIcomm, 304, FakeAppServer::Result(Variant::FromVariants(answer)));
  const core::DateTime before = core::Now();
  EXPECT_EQ(AppServer().SearchClass(Descriptor(4), "@TIME@", "", ""), SamplePacket());
  const auto& last = logquery::LastSearch();
  // In timing mode the count is the compressed packet's array length minus one.
  EXPECT_EQ(last.lastSearchCount, static_cast<std::int32_t>(packed.ArrayLength()) - 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(last.serverTimes[i], stamps[i]) << i;
  EXPECT_GE(last.callReturned, before);
  // The decompression stamp is taken after the return stamp.
  EXPECT_GE(last.decompressed, last.callReturned);
  const auto call = OnlyCall(304);
  ASSERT_EQ(call.args.size(), 5u);
  EXPECT_EQ(call.args[0].value.ToWideString(), u"L-0042");
  EXPECT_EQ(call.args[2].value.ToWideString(), u"@TIME@");
}

// Case, surrounding spaces or an empty list all fall back to normal mode: "@" before the login and
// a count of -1 from the bare packet answer.
TEST_F(AppServerTest, ColumnListMustBeExactlyTheTimingWordForTimingMode) {
  server_.Answer(kIcomm, 304, FakeAppServer::Result(Compressed(SamplePacket())));
  const char* lists[] = {"@time@", " @TIME@", "@TIME@ ", ""};
  for (const char* list : lists) {
    server_.ClearCalls();
    AppServer().SearchClass(Descriptor(4), list, "", "");
    EXPECT_EQ(OnlyCall(304).args.at(0).value.ToWideString(), u"@L-0042") << list;
    EXPECT_EQ(logquery::LastSearch().lastSearchCount, -1) << list;
  }
}

// The answer is a text, so the search raises, but the return time has already been stamped.
TEST_F(AppServerTest, FailedSearchStillRecordsTheReturnTime) {
  server_.Answer(kIcomm, 304, FakeAppServer::Result(Variant(u"bad condition")));
  const core::DateTime before = core::Now();
  EXPECT_THROW(AppServer().SearchClass(Descriptor(4), "*", "x", ""), EServerError);
  EXPECT_GE(logquery::LastSearch().callReturned, before);
}

// ---- QueryGeneral and LookupRow

constexpr const char* kTestKey = "k3y-text";

// The general query's arguments, enciphered under the key text of the setting.
std::u16string Enciphered(const std::string& hostText) {
  // Expected arguments: the host text enciphered under the test key, then converted to the UTF-16
  // form the recorded call holds.
  return core::HostToUtf16(logquery::TUDesCrypt().EncryptTextWithKey(hostText, kTestKey));
}

class QueryGeneralTest : public AppServerTest {
 protected:
  // Answers 349 on the IGeneral object with `code` as the result and two by-reference values, the
  // error text and then the data.
  void Script(std::int32_t code, std::u16string errorText, Variant data) {
    server_.Handle(kIGeneral, 349, [=](const net::Request&) {
      return FakeAppServer::Result(Variant(code), {Variant(errorText), data});
    });
  }
  // Arguments 0 and 5 are by reference, for the answers; 1 to 4 are sent by value and enciphered:
  // login, table, column list and condition.
  void ExpectEncipheredArguments() {
    const auto call = OnlyCall(349);
    ASSERT_EQ(call.args.size(), 6u);
    EXPECT_TRUE(call.args[0].byRef);
    EXPECT_TRUE(call.args[5].byRef);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(call.args[i].byRef) << i;
    EXPECT_EQ(call.args[1].value.ToWideString(), Enciphered(kLogin));
    EXPECT_EQ(call.args[2].value.ToWideString(), Enciphered("Users"));
    EXPECT_EQ(call.args[3].value.ToWideString(), Enciphered("UserID,UserName"));
    EXPECT_EQ(call.args[4].value.ToWideString(), Enciphered(Host("UserName like '张%'")));
  }

  // A member, so the key is set before SetUp loads the module and stays set until the fixture is
  // destroyed; Enciphered uses the same key text.
  const sltest::ScopedEnv key_{"SL_CIPHER_KEY_TEXT", std::string(kTestKey)};
};

// The error text starts as "stale" to show the out parameter is always overwritten, here with the
// empty text; the result code 2 is passed through.
TEST_F(QueryGeneralTest, ArgumentsAreEncipheredAndDataDecompressed) {
  Script(2, u"", Compressed(SamplePacket()));
  std::string errorText = "stale";
  Variant data;
  EXPECT_EQ(logquery::QueryGeneral("Users", "UserID,UserName", Host("UserName like '张%'"),
                                   &errorText, &data),
            2);
  EXPECT_EQ(errorText, "");
  EXPECT_EQ(data, SamplePacket());
  ExpectEncipheredArguments();
  EXPECT_EQ(server_.Calls().at(0).objectId, kIGeneral);
}

// The first row comes back as a 0-based array of host code page texts, one per field, the integer
// included as its text: 7 becomes "7".
TEST_F(QueryGeneralTest, LookupRowAnswersTheFirstRowsTexts) {
  Script(2, u"", Compressed(SamplePacket()));
  std::int32_t code = 0;
  const Variant row =
      logquery::LookupRow("Users", "UserID,UserName", Host("UserName like '张%'"), &code);
  EXPECT_EQ(code, 2);
  ASSERT_TRUE(row.IsVariantArray());
  EXPECT_EQ(row.LowBound(), 0);
  ASSERT_EQ(row.HighBound(), 2);
  EXPECT_EQ(row.At(0).ToByteString(), "7");
  EXPECT_EQ(row.At(1).ToByteString(), Host("张三"));
  EXPECT_EQ(row.At(2).ToByteString(), "A");
  ExpectEncipheredArguments();
}

// Code 0 with no data gives an empty row, and the code is still written, overwriting -5.
TEST_F(QueryGeneralTest, LookupRowWithNoRowsIsEmpty) {
  Script(0, u"", Variant());
  std::int32_t code = -5;
  EXPECT_TRUE(logquery::LookupRow("Users", "UserID,UserName", Host("UserName like '张%'"), &code)
                  .IsEmpty());
  EXPECT_EQ(code, 0);
}

// A negative code raises the server's error text behind a fixed prefix; the code is written before
// the raise, so the caller still sees -1.
TEST_F(QueryGeneralTest, LookupRowRaisesTheServersErrorBehindItsPrefix) {
  Script(-1, u"列名无效", Variant());
  std::int32_t code = 0;
  try {
    logquery::LookupRow("Users", "UserID,UserName", Host("UserName like '张%'"), &code);
    ADD_FAILURE() << "no error";
  } catch (const EServerError& e) {
    EXPECT_EQ(std::string(e.what()), Host("发生错误:列名无效"));
  }
  EXPECT_EQ(code, -1);
}

}  // namespace
