/*
 * Tests the descriptor stream primitives and how TSysClassDesc reads and writes descriptors.
 * Builder writes the expected bytes by hand, so a fault in TSysStream cannot hide itself in both
 * the expected and the actual streams. The stream tests cover fixed layouts, skipped terminators,
 * cut lengths and refused short reads. The descriptor tests load hand-built streams, check the
 * rule for the short and full forms, and check that narrow fields keep only their low byte. They
 * also cover byte-exact round trips, display positions, lookups and setters. Every truncated
 * stream must be refused with a stream error.
 */
#include "logquery/entity/class_desc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "logquery/entity/sys_stream.h"
#include "platform/core/code_page.h"

namespace logquery {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds expected streams by hand, independent of TSysStream.
struct Builder {
  // The bytes built so far; each helper appends in little-endian order and returns the builder so
  // calls can be chained.
  Bytes out;
  Builder& B(std::uint8_t v) {
    out.push_back(v);
    return *this;
  }
  Builder& W(std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Builder& I(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  // The terminator can be set so reader tests can prove that ReadString skips whatever byte
  // follows the text.
  Builder& S(std::string_view text, std::uint8_t terminator = 0) {
    W(static_cast<std::uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(terminator);
    return *this;
  }
};

// Runs one writer over a fresh memory stream and answers everything it wrote, so a case compares a
// whole layout at once.
Bytes Write(void (*fn)(TSysStream&)) {
  MemoryStream memory;
  TSysStream stream(memory);
  fn(stream);
  return memory.Bytes();
}

TEST(SysStreamTest, PrimitivesHaveTheirFixedLayout) {
  struct Case {
    const char* name;
    void (*write)(TSysStream&);
    Bytes expected;
  };
  // Values wider than the primitive check that only the low bits are written: 0x1AB becomes one
  // byte 0xAB, and 0x12345 becomes 0x45 0x23.
  const Case cases[] = {
      {"byte keeps low 8 bits", [](TSysStream& s) { s.WriteByte(0x1AB); }, {0xAB}},
      {"word keeps low 16 bits", [](TSysStream& s) { s.WriteWord(0x12345); }, {0x45, 0x23}},
      {"int little-endian", [](TSysStream& s) { s.WriteInt(0x01020304); }, {4, 3, 2, 1}},
      {"negative int", [](TSysStream& s) { s.WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"empty string is three bytes", [](TSysStream& s) { s.WriteString(""); }, {0, 0, 0}},
      {"string", [](TSysStream& s) { s.WriteString("ab"); }, {2, 0, 'a', 'b', 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(c.write), c.expected) << c.name;
}

TEST(SysStreamTest, ReadsPrimitivesAndSkipsAnyTerminator) {
  // The terminator 0x7F after "xyz" is not zero, so the read only passes if ReadString skips the
  // byte without checking it.
  const Bytes bytes = Builder().B(0xFE).W(0xBEEF).I(-123456).S("xyz", 0x7F).S("").out;
  MemoryStream memory(bytes);
  TSysStream s(memory);
  EXPECT_EQ(s.ReadByte(), 0xFE);
  EXPECT_EQ(s.ReadWord(), 0xBEEF);
  EXPECT_EQ(s.ReadInt(), -123456);
  EXPECT_EQ(s.ReadString(), "xyz");
  EXPECT_EQ(s.ReadString(), "");
  EXPECT_EQ(memory.Remaining(), 0u);
  // Every byte has been consumed, so one more byte must throw rather than answer a zero-filled
  // value.
  EXPECT_THROW(s.ReadByte(), StreamError);
}

// A 65539-byte text gets the length word 3 (65539 & 0xFFFF), and only its first 3 bytes and a zero
// are written.
TEST(SysStreamTest, OverlongTextIsCutToItsLengthWord) {
  MemoryStream memory;
  TSysStream s(memory);
  s.WriteString(std::string(65536 + 3, 'q'));
  s.WriteInt(7);
  memory.Seek(0);
  EXPECT_EQ(s.ReadString(), "qqq");
  EXPECT_EQ(s.ReadInt(), 7);  // the next field is still where a reader looks for it
}

TEST(SysStreamTest, ShortReadsAreRefused) {
  struct Case {
    Bytes bytes;
    int kind;  // 0 byte, 1 word, 2 int, 3 string
  };
  // Each case is one byte or more short: an empty stream for a byte, one byte for a word, three
  // for an int, a length of 5 with two characters, a length of 2 with no terminator, half a length
  // word, and a length of 0xFFFF with nothing after it.
  const Case cases[] = {
      {{}, 0},  {{1}, 1},          {{1, 2, 3}, 2}, {{5, 0, 'a', 'b'}, 3}, {{2, 0, 'a', 'b'}, 3},
      {{1}, 3}, {{0xFF, 0xFF}, 3},
  };
  for (const Case& c : cases) {
    MemoryStream memory(c.bytes);
    TSysStream s(memory);
    switch (c.kind) {
      case 0:
        EXPECT_THROW(s.ReadByte(), StreamError);
        break;
      case 1:
        EXPECT_THROW(s.ReadWord(), StreamError);
        break;
      case 2:
        EXPECT_THROW(s.ReadInt(), StreamError);
        break;
      default:
        EXPECT_THROW(s.ReadString(), StreamError) << c.bytes.size();
    }
  }
}

// A property record with every field set to a value of its own, in stream order.
Builder& AppendProp(Builder& b, std::uint16_t id, std::string_view field) {
  // Fields go in stream order, each with a value of its own, so a field read in the wrong place
  // shows up as a wrong value; the properties test checks them all.
  b.W(id)
      .S("Cap" + std::to_string(id))
      .W(21)
      .W(9)
      .S("r1")
      .S(field)
      .W(40)
      .W(12)
      .W(2)
      .W(1)
      .W(1)
      .I(2)
      .I(-3)
      .B(1)
      .S("COND")
      .W(1);
  for (int i = 0; i < 17; ++i) b.B(static_cast<std::uint8_t>(i % 2));  // the 17 flags
  b.S("r34")
      .S("DEF")
      .S("###")
      .S("r37")
      .S("r38")
      .S("Label")
      .S("TX")
      .W(5)
      .S("RT")
      .S("RC")
      .W(11)
      .S("RN")
      .S("[X]=1");
  return b;
}

// The header holds ClassID 1017, LangType 2, the FullDesc byte, SelectMode 1, SearchMode 3,
// SearchOption 4, ServerText and FromText. The second part ends with a property count of 2,
// followed by the two property records.
Builder FullStream(bool fullDesc) {
  Builder b;
  b.I(1017).I(2).B(fullDesc ? 1 : 0).B(1).B(3).B(4).S("srv").S("(select 1) T");
  b.W(0x77).S("Logs").S("SysLogs").B(0x21).S("LogId").B(0x42).S("h15").S("h16").W(2);
  AppendProp(b, 1, "LogId");
  AppendProp(b, 2, "LogTime");
  return b;
}

// Reading with readFull set goes past the header even though the stream's FullDesc byte is 0; the
// whole stream is consumed and written back unchanged.
TEST(ClassDescTest, ReadsTheFieldsOfAHandWrittenStream) {
  const Bytes bytes = FullStream(false).out;
  TSysClassDesc desc(0, 0);
  MemoryStream memory(bytes);
  TSysStream s(memory);
  desc.LoadFromStream(s, true);
  EXPECT_EQ(memory.Remaining(), 0u);
  const TSysClassDescRec& r = desc.Rec();
  EXPECT_EQ(r.ClassID, 1017);
  EXPECT_EQ(r.LangType, 2);
  EXPECT_FALSE(r.FullDesc);
  EXPECT_TRUE(r.SelectMode);
  EXPECT_EQ(r.SearchMode, 3);
  EXPECT_EQ(r.SearchOption, 4);
  EXPECT_EQ(r.ServerText, "srv");
  EXPECT_EQ(r.FromText, "(select 1) T");
  EXPECT_EQ(r.ReservedWord, 0x77);
  EXPECT_EQ(r.ClassCaption, "Logs");
  EXPECT_EQ(r.TableName, "SysLogs");
  EXPECT_EQ(r.ReservedByte1, 0x21);
  EXPECT_EQ(r.KeyFields, "LogId");
  EXPECT_EQ(r.ReservedByte2, 0x42);
  EXPECT_EQ(r.ReservedText1, "h15");
  EXPECT_EQ(r.ReservedText2, "h16");
  ASSERT_EQ(desc.PropCount(), 2);
  const TSysPropDesc& p = *desc.PropAt(1);
  // Each loaded property points back at the descriptor that holds it.
  EXPECT_EQ(p.Owner(), &desc);
  EXPECT_EQ(p.PropId, 2);
  EXPECT_EQ(p.Caption, "Cap2");
  EXPECT_EQ(p.DataType, 21);
  EXPECT_EQ(p.DisplayIndex, 9);
  EXPECT_EQ(p.ReservedText1, "r1");
  EXPECT_EQ(p.FieldName, "LogTime");
  EXPECT_EQ(p.MaxLength, 40);
  EXPECT_EQ(p.DisplayWidth, 12);
  EXPECT_EQ(p.Decimals, 2);
  EXPECT_EQ(p.RefKind, 1);
  EXPECT_EQ(p.RefClass, 1);
  EXPECT_EQ(p.RefStyle, 2);
  EXPECT_EQ(p.NamePropNo, -3);
  EXPECT_TRUE(p.CheckRef);
  EXPECT_EQ(p.Condition, "COND");
  EXPECT_EQ(p.AutoKey, 1);
  const bool flags[] = {p.IsKey,        p.Editable,        p.Browsable,  p.Visible,
                        p.Required,     p.AllowStar,       p.Searchable, p.ReservedFlag1,
                        p.ShowTotal,    p.ReservedFlag2,   p.BlankZero,  p.ReservedFlag3,
                        p.CopyCodeName, p.SearchPanelFlag, p.EditorFlag, p.ReservedFlag4,
                        p.ReservedFlag5};
  // AppendProp wrote i % 2 for flag i, so every odd flag is set and every even one is clear.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(flags[i], i % 2 == 1) << "flag " << i;
  EXPECT_EQ(p.ReservedText2, "r34");
  EXPECT_EQ(p.DefaultValue, "DEF");
  EXPECT_EQ(p.DisplayFormat, "###");
  EXPECT_EQ(p.ReservedText3, "r37");
  EXPECT_EQ(p.ReservedText4, "r38");
  EXPECT_EQ(p.DisplayLabel, "Label");
  EXPECT_EQ(p.TextCode, "TX");
  EXPECT_EQ(p.DisplayOrder, 5);
  EXPECT_EQ(p.RefTable, "RT");
  EXPECT_EQ(p.RefCodeColumn, "RC");
  EXPECT_EQ(p.RefCodeType, 11);
  EXPECT_EQ(p.RefNameColumn, "RN");
  EXPECT_EQ(p.LinkCondition, "[X]=1");
  EXPECT_EQ(desc.SaveToBytes(true), bytes);  // byte for byte back
}

// Properties are read when either the stream's FullDesc byte or the readFull argument is set; only
// when both are clear does loading stop after the header.
TEST(ClassDescTest, ShortFormStopsAfterTheHeaderUnlessFullDescIsSet) {
  struct Case {
    bool fullDesc;
    bool readFull;
    bool expectProps;
  };
  const Case cases[] = {
      {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  for (const Case& c : cases) {
    const Bytes bytes = FullStream(c.fullDesc).out;
    TSysClassDesc desc(0, 0);
    // A property added before loading shows whether a short read leaves the existing list alone.
    auto kept = std::make_unique<TSysPropDesc>();
    kept->FieldName = "Kept";
    desc.AddProp(std::move(kept));
    MemoryStream memory(bytes);
    TSysStream s(memory);
    desc.LoadFromStream(s, c.readFull);
    EXPECT_EQ(desc.Rec().FromText, "(select 1) T");
    if (c.expectProps) {
      EXPECT_EQ(desc.PropCount(), 2);
      EXPECT_EQ(memory.Remaining(), 0u);
    } else {
      ASSERT_EQ(desc.PropCount(), 1);
      EXPECT_EQ(desc.PropAt(0)->FieldName, "Kept");
      // TableName belongs to the second part, which a short read never reaches.
      EXPECT_EQ(desc.TableName(), "");
      // The header is 4 + 4 + 4 + 6 ("srv") + 15 ("(select 1) T") bytes.
      EXPECT_EQ(memory.Position(), 33u);
    }
  }
}

// With FullDesc clear, SaveToBytes(false) writes only the 33-byte header; once FullDesc is set,
// the same call writes the whole descriptor.
TEST(ClassDescTest, WriterFollowsTheSameFormRule) {
  TSysClassDesc desc(0, 0);
  MemoryStream memory(FullStream(false).out);
  TSysStream s(memory);
  desc.LoadFromStream(s, true);
  EXPECT_EQ(desc.SaveToBytes(false).size(), 33u);
  desc.Rec().FullDesc = true;
  EXPECT_EQ(desc.SaveToBytes(false), FullStream(true).out);
}

TEST(ClassDescTest, KeepsOnlyTheLowEightBitsOfNarrowFields) {
  struct Case {
    const char* name;
    std::size_t offsetInProp;  // offset of the word inside the first property record
    std::uint8_t TSysPropDesc::*field;
  };
  // Offsets in a record of property 1 with caption "Cap1" (7 bytes): PropId 0, Caption 2,
  // DataType 9; RefKind after DisplayIndex(11) r1(13..17) field(18..25 "LogId") MaxLength 26
  // DisplayWidth 28 Decimals 30 RefKind 32.
  const Case cases[] = {{"DataType", 9, &TSysPropDesc::DataType},
                        {"RefKind", 32, &TSysPropDesc::RefKind}};
  for (const Case& c : cases) {
    Builder b;
    // The header has LangType 0x1FF and the FullDesc byte set, so the properties are read even
    // though readFull is false.
    b.I(1).I(0x1FF).B(1).B(0).B(1).B(0).S("").S("");
    // ReservedWord is 300 (0x012C); keeping its low byte gives 0x2C = 44, the value expected
    // below, and the property count is 1.
    b.W(300).S("").S("T").B(0).S("").B(0).S("").S("").W(1);
    Builder prop;
    AppendProp(prop, 1, "LogId");
    // Overwrites the chosen field's word with 300 in little-endian order, leaving the rest of the
    // record as AppendProp wrote it.
    prop.out[c.offsetInProp] = 300 & 0xFF;
    prop.out[c.offsetInProp + 1] = 300 >> 8;
    b.out.insert(b.out.end(), prop.out.begin(), prop.out.end());
    TSysClassDesc desc(0, 0);
    std::string error;
    ASSERT_TRUE(desc.TryLoadFromBytes(b.out, false, &error)) << error;
    EXPECT_EQ(desc.LangType(), 0xFF);
    EXPECT_EQ(desc.Rec().ReservedWord, 44);
    EXPECT_EQ((*desc.PropAt(0)).*(c.field), 44) << c.name;
    // And written back as the kept value, still one word wide.
    const Bytes again = desc.SaveToBytes(false);
    ASSERT_EQ(again.size(), b.out.size());
    // The property record sits at the end of the stream, so the field's position is the stream
    // size less the record size plus its offset within the record.
    const std::size_t at = b.out.size() - prop.out.size() + c.offsetInProp;
    EXPECT_EQ(again[at], 44) << c.name;
    EXPECT_EQ(again[at + 1], 0) << c.name;
  }
}

// Setting AutoKey and RefCodeType to one-byte marker values changes exactly two bytes of the saved
// stream, which gives the offsets of their low bytes; setting the byte after each one makes the
// words 0x1A5 and 0x15A.
TEST(ClassDescTest, AutoKeyAndRefCodeTypeAreNarrowToo) {
  TSysClassDesc desc(0, 5);
  desc.Rec().FullDesc = true;
  auto prop = std::make_unique<TSysPropDesc>();
  prop->PropId = 1;
  desc.AddProp(std::move(prop));
  Bytes bytes = desc.SaveToBytes(true);
  // Find the AutoKey and RefCodeType words by writing marker values and locating them.
  desc.PropAt(0)->AutoKey = 0xA5;
  desc.PropAt(0)->RefCodeType = 0x5A;
  const Bytes marked = desc.SaveToBytes(true);
  std::vector<std::size_t> diffs;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != marked[i]) diffs.push_back(i);
  ASSERT_EQ(diffs.size(), 2u);
  Bytes wide = marked;
  wide[diffs[0] + 1] = 0x01;  // 0x1A5
  wide[diffs[1] + 1] = 0x01;  // 0x15A
  TSysClassDesc read(0, 0);
  std::string error;
  ASSERT_TRUE(read.TryLoadFromBytes(wide, true, &error)) << error;
  EXPECT_EQ(read.PropAt(0)->AutoKey, 0xA5);
  EXPECT_EQ(read.PropAt(0)->RefCodeType, 0x5A);
  // The high bytes are dropped on reading, so saving gives back the stream as it was before they
  // were set.
  EXPECT_EQ(read.SaveToBytes(true), marked);
}

// RefStyle -70000 does not fit in 16 bits and NamePropNo is negative, so the round trip shows both
// are carried as full signed ints.
TSysClassDesc SampleDesc() {
  TSysClassDesc desc(1, 7);
  desc.Rec().FullDesc = true;
  desc.Rec().ClassCaption = "Saved conditions";
  desc.Rec().TableName = "tSysWhere";
  desc.Rec().KeyFields = "tableid,swherename";
  desc.Rec().ReservedText2 = "kept";
  const char* names[] = {"tableid", "swherename", "swheretxt"};
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_unique<TSysPropDesc>();
    p->PropId = i + 1;
    p->FieldName = names[i];
    p->Caption = std::string("C") + names[i];
    p->DataType = static_cast<std::uint8_t>(i == 0 ? 11 : 1);
    p->DisplayIndex = 100 + i;
    p->DisplayOrder = 3 - i;
    p->RefStyle = -70000;
    p->NamePropNo = -(i + 1);
    p->ReservedFlag5 = true;
    p->ReservedText4 = "x" + std::to_string(i);
    desc.AddProp(std::move(p));
  }
  return desc;
}

TEST(ClassDescTest, FullRoundTripKeepsEveryField) {
  const TSysClassDesc desc = SampleDesc();
  const core::Variant packet = desc.SaveToVariant(true);
  // The saved packet is a byte array whose lower bound is 0.
  ASSERT_TRUE(packet.IsByteArray());
  EXPECT_EQ(packet.LowBound(), 0);
  TSysClassDesc back(0, 0);
  back.LoadFromVariant(packet, false);  // FullDesc is set, so the short read reads everything
  ASSERT_EQ(back.PropCount(), 3);
  EXPECT_EQ(back.Rec().KeyFields, "tableid,swherename");
  EXPECT_EQ(back.Rec().ReservedText2, "kept");
  EXPECT_EQ(back.LangType(), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.PropAt(i)->FieldName, desc.PropAt(i)->FieldName);
    EXPECT_EQ(back.PropAt(i)->RefStyle, -70000);
    EXPECT_EQ(back.PropAt(i)->NamePropNo, -(i + 1));
    EXPECT_TRUE(back.PropAt(i)->ReservedFlag5);
    EXPECT_EQ(back.PropAt(i)->ReservedText4, desc.PropAt(i)->ReservedText4);
  }
  EXPECT_EQ(back.SaveToBytes(true), desc.SaveToBytes(true));
}

// A DisplayIndex of 0 survives the round trip and is found by PropByDisplayIndex; a position that
// no property holds answers null.
TEST(ClassDescTest, DisplayIndexGoesBackAsTheClientsPosition) {
  TSysClassDesc desc = SampleDesc();
  desc.PropAt(2)->DisplayIndex = 0;
  TSysClassDesc back(0, 0);
  back.LoadFromVariant(desc.SaveToVariant(true), true);
  EXPECT_EQ(back.PropAt(2)->DisplayIndex, 0);
  EXPECT_EQ(back.PropByDisplayIndex(0), back.PropAt(2));
  EXPECT_EQ(back.PropByDisplayIndex(7), nullptr);
}

// In the first case, sorting by order gives id 2 (order 1) position 0, id 4 (order 2) position 1,
// then ids 1 and 3 (order 3) positions 2 and 3, which gives {2, 0, 3, 1}.
TEST(ClassDescTest, DisplayPositionsFollowDisplayOrder) {
  struct Case {
    std::vector<int> ids;
    std::vector<int> orders;
    std::vector<int> positions;  // per list entry
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, {3, 1, 3, 2}, {2, 0, 3, 1}},  // a tie goes to the lower number
      {{2, 1, 3}, {5, 5, 0}, {2, 1, 0}},           // by number, not by list order
      {{1, 1, 2}, {1, 2, 3}, {0, 77, 1}},          // the second 1 is never visited
  };
  for (const Case& c : cases) {
    TSysClassDesc desc(0, 1);
    desc.Rec().FullDesc = true;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      auto p = std::make_unique<TSysPropDesc>();
      p->PropId = c.ids[i];
      p->DisplayOrder = c.orders[i];
      // A property that AssignDisplayPositions does not visit keeps 77, and the round-trip check
      // skips it.
      p->DisplayIndex = 77;
      desc.AddProp(std::move(p));
    }
    desc.AssignDisplayPositions();
    TSysClassDesc back(0, 0);
    back.LoadFromVariant(desc.SaveToVariant(true), true);
    std::vector<int> positions;
    for (int i = 0; i < desc.PropCount(); ++i) {
      positions.push_back(desc.PropAt(i)->DisplayIndex);
      if (desc.PropAt(i)->DisplayIndex != 77) {
        EXPECT_EQ(back.PropByNo(desc.PropAt(i)->PropId)->DisplayIndex,
                  desc.PropAt(i)->DisplayIndex);
      }
    }
    EXPECT_EQ(positions, c.positions);
  }
}

// A byte array whose lower bound is 5 loads the same as one based at 0; a text variant is refused
// with StreamError.
TEST(ClassDescTest, LoadsFromAByteArrayWithAnyLowerBound) {
  const Bytes bytes = SampleDesc().SaveToBytes(true);
  TSysClassDesc back(0, 0);
  back.LoadFromVariant(core::Variant::FromBytes(bytes, 5), true);
  EXPECT_EQ(back.PropCount(), 3);
  EXPECT_THROW(back.LoadFromVariant(core::Variant(std::u16string(u"text")), true), StreamError);
}

// Adding the properties as 2, 0, 1 still saves the same bytes, so records go out by property
// number and not by list order.
TEST(ClassDescTest, SavesPropertiesByNumberWhateverTheListOrder) {
  TSysClassDesc ordered = SampleDesc();
  TSysClassDesc shuffled(1, 7);
  shuffled.Rec() = ordered.Rec();
  for (int i : {2, 0, 1}) shuffled.AddProp(std::make_unique<TSysPropDesc>(*ordered.PropAt(i)));
  EXPECT_EQ(shuffled.SaveToBytes(true), ordered.SaveToBytes(true));
}

// Every prefix shorter than the full stream, including the empty one, must make TryLoadFromBytes
// answer false with a stream read error message.
TEST(ClassDescTest, EveryTruncationIsRefusedCleanly) {
  const Bytes bytes = SampleDesc().SaveToBytes(true);
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    TSysClassDesc desc(0, 0);
    std::string error;
    EXPECT_FALSE(desc.TryLoadFromBytes(cut, true, &error)) << size;
    EXPECT_NE(error.find("Stream read error"), std::string::npos) << size;
  }
}

// The count 0xFFFF comes with no property records after it, so the load must fail.
TEST(ClassDescTest, AHugePropertyCountIsRefusedWithoutReadingOn) {
  Builder b;
  b.I(1).I(0).B(1).B(0).B(1).B(0).S("").S("").W(0).S("").S("T").B(0).S("").B(0).S("").S("").W(
      0xFFFF);
  TSysClassDesc desc(0, 0);
  std::string error;
  EXPECT_FALSE(desc.TryLoadFromBytes(b.out, true, &error));
}

// With properties numbered 1, 2 and 5, any number that is missing, whether 0, 3, 4 or -1, answers
// the property numbered 5, the last one added; an empty descriptor answers null.
TEST(ClassDescTest, PropByNoFallsBackAsDocumented) {
  TSysClassDesc desc(0, 1);
  for (int id : {1, 2, 5}) {
    auto p = std::make_unique<TSysPropDesc>();
    p->PropId = id;
    desc.AddProp(std::move(p));
  }
  struct Case {
    int n;
    int expectedId;
  };
  const Case cases[] = {{1, 1}, {2, 2}, {5, 5}, {3, 5}, {0, 5}, {4, 5}, {-1, 5}};
  for (const Case& c : cases) EXPECT_EQ(desc.PropByNo(c.n)->PropId, c.expectedId) << c.n;
  TSysClassDesc empty(0, 1);
  EXPECT_EQ(empty.PropByNo(1), nullptr);
}

TEST(ClassDescTest, LooksUpColumnsAndCaptionsWithoutRegardToCase) {
  // Sets the double-byte host code page so that trail bytes are handled by the lookups below; the
  // last line restores 0 so later tests are not affected.
  core::SetHostCodePage(936);
  TSysClassDesc desc(0, 1);
  const std::string status = core::FromUtf8("状态", 936);
  struct Prop {
    const char* field;
    std::string caption;
  };
  const Prop props[] = {{"LogTime", "Time"}, {"UserCode", status}};
  for (const Prop& p : props) {
    auto prop = std::make_unique<TSysPropDesc>();
    prop->FieldName = p.field;
    prop->Caption = p.caption;
    desc.AddProp(std::move(prop));
  }
  EXPECT_EQ(desc.PropByColumn("LOGTIME"), desc.PropAt(0));
  EXPECT_EQ(desc.PropByColumn("usercode"), desc.PropAt(1));
  EXPECT_EQ(desc.PropByColumn("LogTim"), nullptr);
  EXPECT_EQ(desc.PropByCaption("TIME"), desc.PropAt(0));
  EXPECT_EQ(desc.PropByCaption(status), desc.PropAt(1));
  // GBK trail bytes may be ASCII letters: "狢" (0xAA 0x61) and "狟" (0xAA 0x41) differ in case
  // only in their trail byte and must not match each other.
  const std::string lower("\xAA\x61", 2);
  const std::string upper("\xAA\x41", 2);
  EXPECT_FALSE(SameNameIgnoringCase(lower, upper));
  EXPECT_TRUE(SameNameIgnoringCase(lower + "ab", lower + "AB"));
  core::SetHostCodePage(0);
}

// Setting SearchMode to its current value 1 keeps ServerText, changing it to 2 clears it, and the
// option and select setters leave it alone.
TEST(ClassDescTest, SettersRecordChanges) {
  TSysClassDesc desc(0, 1);
  EXPECT_EQ(desc.Rec().SearchMode, 1);
  EXPECT_EQ(desc.Rec().SearchOption, 0);
  EXPECT_FALSE(desc.Rec().SelectMode);
  desc.SetServerText("kept");
  desc.SetSearchMode(1);
  EXPECT_EQ(desc.Rec().ServerText, "kept");
  desc.SetSearchMode(2);
  EXPECT_EQ(desc.Rec().ServerText, "");
  EXPECT_EQ(desc.Rec().SearchMode, 2);
  desc.SetServerText("again");
  desc.SetSearchOption(3);
  desc.SetSelectMode(true);
  EXPECT_EQ(desc.Rec().ServerText, "again");
  EXPECT_EQ(desc.Rec().SearchOption, 3);
  EXPECT_TRUE(desc.Rec().SelectMode);
}

// After move assignment, every property's owner must be the target and not the moved-from
// descriptor.
TEST(ClassDescTest, MoveKeepsOwnersPointingAtTheNewDescriptor) {
  TSysClassDesc moved = SampleDesc();
  TSysClassDesc target(0, 0);
  target = std::move(moved);
  for (int i = 0; i < target.PropCount(); ++i) EXPECT_EQ(target.PropAt(i)->Owner(), &target);
}

// Each group is checked at the edges of its range; 0 and 28 lie outside every range and answer
// kUnknown.
TEST(ClassDescTest, DataTypeGroups) {
  struct Case {
    int code;
    DataTypeGroup group;
  };
  const Case cases[] = {
      {1, DataTypeGroup::kText},      {10, DataTypeGroup::kText},     {11, DataTypeGroup::kInteger},
      {15, DataTypeGroup::kInteger},  {13, DataTypeGroup::kDecimal},  {20, DataTypeGroup::kDecimal},
      {16, DataTypeGroup::kMoney},    {21, DataTypeGroup::kDateTime}, {22, DataTypeGroup::kYesNo},
      {23, DataTypeGroup::kDate},     {24, DataTypeGroup::kTime},     {25, DataTypeGroup::kPlain},
      {26, DataTypeGroup::kLongText}, {27, DataTypeGroup::kStamp},    {0, DataTypeGroup::kUnknown},
      {28, DataTypeGroup::kUnknown}};
  for (const Case& c : cases) EXPECT_EQ(GroupOfDataType(c.code), c.group) << c.code;
}

}  // namespace
}  // namespace logquery
