// The codec: every value kind survives a request and a reply unchanged (kind, bounds and bits),
// and every malformed body is refused with a message instead of a crash or a wrong value.
#include "platform/net/wire.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using core::Variant;

// Returns a view into frame, so frame must outlive the span, which is why the tests keep the frame
// in a named variable.
std::span<const std::uint8_t> Body(const std::vector<std::uint8_t>& frame) {
  return std::span<const std::uint8_t>(frame).subspan(net::kFrameHeaderBytes);
}

// Reads the first four header bytes least significant first, the same order Writer::Finish writes
// them in.
std::uint32_t PrefixOf(const std::vector<std::uint8_t>& frame) {
  return std::uint32_t{frame[0]} | std::uint32_t{frame[1]} << 8 | std::uint32_t{frame[2]} << 16 |
         std::uint32_t{frame[3]} << 24;
}

std::vector<std::uint8_t> Large(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // The pattern i * 131 + 7 (kept to 8 bits) varies from byte to byte, so a copy that drops,
  // repeats or shifts bytes compares unequal.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return bytes;
}

// Wraps an int32 in depth arrays, each paired with text and given low bound -i.
// Nested(kMaxNesting) is the deepest nesting the decoder accepts.
Variant Nested(int depth) {
  Variant v = Variant(std::int32_t{depth});
  for (int i = 0; i < depth; ++i) v = Variant::FromVariants({v, Variant(u"level")}, -i);
  return v;
}

// One named value for the round-trip suite. The name becomes the test name through the generator
// lambda passed to INSTANTIATE_TEST_SUITE_P.
struct ValueCase {
  const char* name;
  Variant value;
};
// Found by gtest so that failure output prints the case name rather than raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

// Covers each kind the writer handles, with extreme values such as denorm_min, a negative date,
// surrogate pairs, a 300000-byte array, and bounds at both int32 ends and below zero.
std::vector<ValueCase> ValueCases() {
  return {
      {"empty", Variant()},
      {"null", Variant::Null()},
      {"smallint", Variant(std::int16_t{-32768})},
      {"integer", Variant(std::int32_t{-123456789})},
      {"integer_max", Variant(std::numeric_limits<std::int32_t>::max())},
      {"int64", Variant(static_cast<long long>(-9007199254740993LL))},
      {"shortint", Variant(std::int8_t{-5})},
      {"byte", Variant(std::uint8_t{250})},
      {"word", Variant(std::uint16_t{65535})},
      {"longword", Variant(std::uint32_t{4000000000U})},
      {"single", Variant(1.5f)},
      {"double", Variant(-0.1)},
      {"double_tiny", Variant(std::numeric_limits<double>::denorm_min())},
      {"currency", Variant(core::Currency{-12345678})},
      {"date", Variant::FromDate(45000.75)},
      {"date_negative", Variant::FromDate(-1.25)},
      {"true", Variant(true)},
      {"false", Variant(false)},
      {"text", Variant(u"hello")},
      {"text_chinese", Variant(u"发生错误:函数")},
      {"text_empty", Variant(u"")},
      {"text_surrogates", Variant(u"a\U0001F600b")},
      {"bytes_empty", Variant::FromBytes({})},
      {"bytes_large", Variant::FromBytes(Large(300000))},
      {"bytes_low_bound", Variant::FromBytes({1, 2, 3}, 5)},
      {"array_empty", Variant::FromVariants({})},
      {"array_negative_low",
       Variant::FromVariants({Variant(1), Variant(u"x"), Variant::Null()}, -2)},
      {"array_max_high",
       Variant::FromVariants({Variant(true)}, std::numeric_limits<std::int32_t>::max())},
      {"array_nested",
       Variant::FromVariants({Variant::FromBytes({9, 8}, 1),
                              Variant::FromVariants({Variant(u"深")}, 3), Variant::FromDate(1.0)},
                             1)},
      {"nested_to_limit", Nested(net::kMaxNesting)},
  };
}

// Equality of Variant plus the exact kind at every level (Variant's == lets an int16 equal an
// int32, which would hide a codec that widens kinds) and the bits of floating values.
void ExpectSame(const Variant& want, const Variant& got, const std::string& where) {
  ASSERT_EQ(want.VarType(), got.VarType()) << where;
  if (want.IsVariantArray()) {
    ASSERT_EQ(want.LowBound(), got.LowBound()) << where;
    ASSERT_EQ(want.ArrayLength(), got.ArrayLength()) << where;
    // The bounds and length were already asserted equal, so each index in want's range is also
    // valid in got.
    for (std::int64_t i = want.LowBound(); i <= want.HighBound(); ++i) {
      const auto index = static_cast<std::int32_t>(i);
      ExpectSame(want.At(index), got.At(index), where + "[" + std::to_string(i) + "]");
    }
    return;
  }
  if (want.VarType() == core::kVarDouble || want.IsDate()) {
    const double a = want.IsDate() ? want.ToDate() : want.ToDouble();
    const double b = got.IsDate() ? got.ToDate() : got.ToDouble();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << where;
    return;
  }
  EXPECT_TRUE(want == got) << where;
}

class ValueRoundTrip : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueRoundTrip, AsArgumentResultAndByRefValue) {
  const Variant& value = GetParam().value;
  // The same value is sent once by reference and once by value, next to an unrelated first
  // argument, so a flag that leaked into the wrong slot would be caught.
  net::Request request{.callId = 77,
                       .objectId = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D301}",
                       .operation = 304,
                       .args = {{Variant(u"@login"), false}, {value, true}, {value, false}}};
  const auto requestFrame = net::EncodeRequest(request);
  // The header holds the body length only, excluding its own bytes.
  EXPECT_EQ(PrefixOf(requestFrame), requestFrame.size() - net::kFrameHeaderBytes);
  net::Request decoded;
  std::string error;
  ASSERT_TRUE(net::DecodeRequest(Body(requestFrame), &decoded, &error)) << error;
  EXPECT_EQ(decoded.callId, 77U);
  EXPECT_EQ(decoded.objectId, request.objectId);
  EXPECT_EQ(decoded.operation, 304);
  ASSERT_EQ(decoded.args.size(), 3U);
  EXPECT_FALSE(decoded.args[0].byRef);
  EXPECT_TRUE(decoded.args[1].byRef);
  EXPECT_FALSE(decoded.args[2].byRef);
  ExpectSame(Variant(u"@login"), decoded.args[0].value, "arg0");
  ExpectSame(value, decoded.args[1].value, "arg1");
  ExpectSame(value, decoded.args[2].value, "arg2");

  // The call id is all ones to show that all 32 bits survive. The by-reference list mixes the
  // tested value with a plain int.
  net::Reply reply{
      .callId = 0xFFFFFFFFU, .ok = true, .result = value, .byRef = {value, Variant(3)}};
  const auto replyFrame = net::EncodeReply(reply);
  net::Reply back;
  ASSERT_TRUE(net::DecodeReply(Body(replyFrame), &back, &error)) << error;
  EXPECT_EQ(back.callId, 0xFFFFFFFFU);
  EXPECT_TRUE(back.ok);
  ExpectSame(value, back.result, "result");
  ASSERT_EQ(back.byRef.size(), 2U);
  ExpectSame(value, back.byRef[0], "byRef0");
  ExpectSame(Variant(3), back.byRef[1], "byRef1");
  // The encoder wrote an empty error text, which decodes as an empty string.
  EXPECT_TRUE(back.error.empty());
}

// Generated names come from ValueCase::name, so each name must be unique and usable as a gtest
// identifier.
INSTANTIATE_TEST_SUITE_P(AllKinds, ValueRoundTrip, testing::ValuesIn(ValueCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WireTest, ErrorReplyKeepsTextAndStatus) {
  // The empty text checks that a zero-length Wide string still decodes and is not mistaken for a
  // missing field.
  const std::vector<std::u16string> texts = {u"unknown login", u"会话已过期", u""};
  for (const auto& text : texts) {
    net::Reply reply{.callId = 5, .ok = false, .error = text};
    const auto frame = net::EncodeReply(reply);
    net::Reply back;
    std::string error;
    ASSERT_TRUE(net::DecodeReply(Body(frame), &back, &error)) << error;
    EXPECT_FALSE(back.ok);
    EXPECT_EQ(back.error, text);
    // No result or by-reference values were set, so an Empty result and an empty list must come
    // back.
    EXPECT_TRUE(back.result.IsEmpty());
    EXPECT_TRUE(back.byRef.empty());
  }
}

TEST(WireTest, ByteStringTravelsAsWideText) {
  // Variant("abc") is a byte string. The writer sends it as wide text, so the receiver gets
  // kVarWideString, not the sender's kind.
  net::Request request{.objectId = "x", .operation = 1, .args = {{Variant("abc"), false}}};
  net::Request back;
  std::string error;
  ASSERT_TRUE(net::DecodeRequest(Body(net::EncodeRequest(request)), &back, &error)) << error;
  ASSERT_EQ(back.args.size(), 1U);
  EXPECT_EQ(back.args[0].value.VarType(), core::kVarWideString);
  EXPECT_EQ(back.args[0].value.ToWideString(), u"abc");
}

TEST(WireTest, RequestAndReplyAreNotMistakenForEachOther) {
  // Both frames are otherwise valid, so the only reason for refusal is the leading tag byte.
  const auto requestFrame = net::EncodeRequest({.objectId = "a", .operation = 307});
  const auto replyFrame = net::EncodeReply({.result = Variant(1)});
  net::Request request;
  net::Reply reply;
  std::string error;
  EXPECT_FALSE(net::DecodeReply(Body(requestFrame), &reply, &error));
  EXPECT_NE(error.find("not a reply"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(net::DecodeRequest(Body(replyFrame), &request, &error));
  EXPECT_NE(error.find("not a request"), std::string::npos) << error;
}

// Every proper prefix of a valid body is refused (the decoder never reads past the end and never
// accepts half a message), and so is the body with one byte too many.
TEST(WireTest, EveryTruncationIsRefused) {
  net::Request request{
      .callId = 9,
      .objectId = "{3C7E2B10-5A41-4D8F-B6E2-0F19A7C5D302}",
      .operation = 349,
      .args = {{Variant(u"错误"), true},
               {Variant::FromVariants({Variant::FromBytes({1, 2, 3}), Variant(2.5)}, 1), true},
               {Variant(static_cast<long long>(5)), false}}};
  const auto frame = net::EncodeRequest(request);
  const auto body = Body(frame);
  // Sizes 0 through size - 1 cover every proper prefix, including the empty body. Each must fail
  // with a non-empty message.
  for (std::size_t size = 0; size < body.size(); ++size) {
    net::Request out;
    std::string error;
    EXPECT_FALSE(net::DecodeRequest(body.first(size), &out, &error)) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
  // A copy with one extra zero byte, which must be refused by Finish's leftover-bytes check.
  std::vector<std::uint8_t> longer(body.begin(), body.end());
  longer.push_back(0);
  net::Request out;
  std::string error;
  EXPECT_FALSE(net::DecodeRequest(longer, &out, &error));
  EXPECT_NE(error.find("unexpected bytes"), std::string::npos) << error;

  // A failed reply that carries a result, a by-reference value and error text, so truncation is
  // tried inside each field.
  net::Reply reply{.ok = false, .result = Variant(u"x"), .byRef = {Variant(1)}, .error = u"no"};
  const auto replyFrame = net::EncodeReply(reply);
  const auto replyBody = Body(replyFrame);
  for (std::size_t size = 0; size < replyBody.size(); ++size) {
    net::Reply back;
    std::string replyError;
    EXPECT_FALSE(net::DecodeReply(replyBody.first(size), &back, &replyError)) << size;
    EXPECT_FALSE(replyError.empty()) << size;
  }
}

// Hand-made bodies that break one rule each. Little-endian helpers keep the table readable.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
// Least significant byte first, matching the codec.
std::vector<std::uint8_t> U16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
std::vector<std::uint8_t> U32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
// A request to object "A", operation 1, with the given argument count and argument bytes.
std::vector<std::uint8_t> RequestWith(std::uint32_t count, std::vector<std::uint8_t> args) {
  // Layout: tag 1, call id 0, identifier length 1, 'A', operation 1, argument count, then the
  // argument bytes as given.
  return Bytes({{1}, U32(0), U16(1), {'A'}, U32(1), U32(count), args});
}

// message is matched as a substring of the decoder's error, so the " at byte N" suffix does not
// matter.
struct BadCase {
  const char* name;
  std::vector<std::uint8_t> body;
  const char* message;  // part of the expected error text
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::vector<BadCase> BadRequests() {
  // Cast to uint32 so that U32 writes the two's complement bits of the int32 extremes.
  const auto kMin = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
  const auto kMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  std::vector<std::uint8_t> tooDeep;
  // Appends kMaxNesting + 1 variant-array headers (low 0, count 1), each one the sole element of
  // the one before.
  for (int i = 0; i <= net::kMaxNesting; ++i) {
    tooDeep = Bytes({tooDeep, U16(core::kVarVariantArray), U32(0), U32(1)});
  }
  // The innermost element is Empty. The failure must come from the depth limit, not from a
  // truncated body.
  tooDeep = Bytes({tooDeep, U16(0)});
  // Every body except "empty" and "wrong_kind" is built with RequestWith.
  // HandMadeLayoutDecodesWhenValid shows that layout decodes when nothing is broken.
  return {
      {"empty", {}, "truncated"},
      {"wrong_kind", Bytes({{3}, U32(0)}), "not a request"},
      {"unknown_value_kind", RequestWith(1, Bytes({{0}, U16(99)})), "unknown value kind 99"},
      {"byte_string_kind", RequestWith(1, Bytes({{0}, U16(256)})), "unknown value kind 256"},
      {"bad_flags", RequestWith(1, Bytes({{2}, U16(0)})), "argument flags"},
      {"bad_boolean", RequestWith(1, Bytes({{0}, U16(core::kVarBoolean), {2}})), "boolean"},
      {"argument_count_forged", RequestWith(0xFFFFFFFFU, {}), "exceeds"},
      {"text_length_forged", RequestWith(1, Bytes({{0}, U16(core::kVarWideString), U32(1000000)})),
       "exceeds"},
      {"byte_array_length_forged",
       RequestWith(1, Bytes({{0}, U16(core::kVarByteArray), U32(0), U32(0x7FFFFFFFU)})), "exceeds"},
      {"array_count_forged",
       RequestWith(1, Bytes({{0}, U16(core::kVarVariantArray), U32(0), U32(0x40000000U)})),
       "exceeds"},
      {"bounds_overflow",
       RequestWith(1, Bytes({{0}, U16(core::kVarByteArray), U32(kMax), U32(2), {1, 2}})),
       "overflow"},
      {"empty_at_lowest_bound",
       RequestWith(1, Bytes({{0}, U16(core::kVarVariantArray), U32(kMin), U32(0)})), "overflow"},
      {"nesting_too_deep", RequestWith(1, Bytes({{0}, tooDeep})), "nested"},
      {"object_id_not_ascii", Bytes({{1}, U32(0), U16(1), {0x80}, U32(1), U32(0)}), "ASCII"},
      {"object_id_too_long", Bytes({{1}, U32(0), U16(300)}), "out of range"},
  };
}

class BadRequest : public testing::TestWithParam<BadCase> {};

// Only refusal and the message are checked. Whether out is left unchanged is not tested here.
TEST_P(BadRequest, IsRefusedWithAMessage) {
  net::Request out;
  std::string error;
  EXPECT_FALSE(net::DecodeRequest(GetParam().body, &out, &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadRequest, testing::ValuesIn(BadRequests()),
                         [](const auto& p) { return std::string(p.param.name); });

// The hand-made bodies above are valid apart from the one broken rule: the same layout with the
// rule kept decodes, so the table does not pass by accident of a wrong layout.
TEST(WireTest, HandMadeLayoutDecodesWhenValid) {
  // Two arguments: a by-reference true, and a byte array with low bound 7 and 2 bytes, which gives
  // high bound 7 + 2 - 1 = 8.
  const auto body = RequestWith(2, Bytes({{1},
                                          U16(core::kVarBoolean),
                                          {1},
                                          {0},
                                          U16(core::kVarByteArray),
                                          U32(7),
                                          U32(2),
                                          {4, 5}}));
  net::Request out;
  std::string error;
  ASSERT_TRUE(net::DecodeRequest(body, &out, &error)) << error;
  EXPECT_EQ(out.objectId, "A");
  ASSERT_EQ(out.args.size(), 2U);
  EXPECT_TRUE(out.args[0].byRef);
  EXPECT_TRUE(out.args[0].value == Variant(true));
  EXPECT_EQ(out.args[1].value.LowBound(), 7);
  EXPECT_EQ(out.args[1].value.HighBound(), 8);
}

TEST(WireTest, BadReplyStatusIsRefused) {
  // Layout: tag 2, call id 0, status 7, Empty result, 0 by-reference values, empty text. Only the
  // status byte is wrong.
  const auto body = Bytes({{2}, U32(0), {7}, U16(0), U32(0), U32(0)});
  net::Reply out;
  std::string error;
  EXPECT_FALSE(net::DecodeReply(body, &out, &error));
  EXPECT_NE(error.find("reply status"), std::string::npos) << error;
  // The same layout with status 0 and the two-unit error text "ok".
  const auto good = Bytes({{2}, U32(0), {0}, U16(0), U32(0), U32(2), U16(u'o'), U16(u'k')});
  ASSERT_TRUE(net::DecodeReply(good, &out, &error)) << error;
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, u"ok");
}

// Random garbage: never a crash, and a refusal always carries a message. Deterministic seed.
TEST(WireTest, RandomBodiesNeverCrash) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  // A xorshift generator. The fixed seed makes every run decode the same bodies.
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const auto valid = net::EncodeRequest(
      {.objectId = "obj", .operation = 3, .args = {{Variant::FromVariants({Variant(1)}), true}}});
  int refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint8_t> body(Body(valid).begin(), Body(valid).end());
    // Even rounds build random bodies of 0 to 63 bytes. Odd rounds change one byte of a valid
    // request body.
    if (round % 2 == 0) {
      body.resize(next() % 64);
      for (auto& b : body) b = static_cast<std::uint8_t>(next());
    } else {
      body[next() % body.size()] = static_cast<std::uint8_t>(next());
    }
    net::Request request;
    net::Reply reply;
    std::string error;
    // The same bytes go to both decoders, since either may be handed any body.
    if (!net::DecodeRequest(body, &request, &error)) {
      ++refused;
      EXPECT_FALSE(error.empty());
    }
    error.clear();
    if (!net::DecodeReply(body, &reply, &error)) {
      EXPECT_FALSE(error.empty());
    }
  }
  // Requires more than half of the 20000 rounds to be refused as requests.
  EXPECT_GT(refused, 10000);
}

}  // namespace
