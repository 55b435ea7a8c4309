// Message composition of virus and event-log events.
#include "network/alrtplgin/syslog/plugin/event_format.h"

#include <windows.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "network/alrtplgin/syslog/plugin/virus_name.h"
#include "network/alrtplgin/syslog/resources/insertions.h"
#include "network/alrtplgin/syslog/resources/string_table.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/text.h"
#include "platform/mfc/module_state.h"

namespace {

struct CodeName {
  int code;
  UINT stringId;
};

constexpr CodeName kDetectionTable[] = {
    {17, 187}, {18, 82},  {19, 83},  {20, 188}, {33, 84},  {49, 85},  {65, 86}, {66, 87}, {67, 88},
    {68, 189}, {69, 190}, {70, 191}, {71, 192}, {72, 193}, {73, 194}, {81, 89}, {82, 90},
};
constexpr CodeName kActionTable[] = {
    {0, 92},  {1, 93},  {2, 94},   {3, 95},   {4, 96},   {5, 97},   {6, 98},   {7, 99},
    {8, 100}, {9, 101}, {10, 102}, {11, 103}, {21, 104}, {22, 105}, {23, 106}, {-1, 91},
};
constexpr CodeName kVirusTypeTable[] = {
    {0, 107}, {1, 108}, {2, 109},  {3, 110},  {4, 111},  {5, 112},  {6, 113},  {7, 114},
    {8, 115}, {9, 116}, {10, 117}, {11, 118}, {12, 119}, {13, 185}, {14, 186},
};
// A code table is searched through its first fifty entries only; these are all shorter, so the
// whole table is searched.
constexpr std::size_t kMaxCodeTableEntries = 50;
static_assert(std::size(kDetectionTable) <= kMaxCodeTableEntries &&
              std::size(kActionTable) <= kMaxCodeTableEntries &&
              std::size(kVirusTypeTable) <= kMaxCodeTableEntries);

constexpr UINT kVirusTag = 14;
constexpr UINT kEventLogTag = 15;
constexpr std::size_t kHostLimit = 49;
constexpr std::size_t kTagLimit = 32;
constexpr std::size_t kContentLimit = 1023;

// The texts of the current resource library during one message.
class MessageTexts {
 public:
  MessageTexts() : table_(StringTable::Of(AfxGetResourceHandle())) {}

  std::string_view Text(UINT id) const { return table_.Text(id, scratch_); }
  std::string_view CodeName(std::span<const ::CodeName> table, uint16_t code) const {
    for (const ::CodeName& entry : table) {
      if (static_cast<uint16_t>(entry.code) == code) return Text(entry.stringId);
    }
    return std::string_view();
  }
  std::string_view LevelName(int level) const {
    return level >= 1 && level <= 3 ? Text(static_cast<UINT>(10 + level)) : std::string_view();
  }
  const LineFormat* Line(UINT id) const { return table_.Line(id); }
  int CodePage() const { return table_.CodePage(); }
  bool SingleByte() const { return table_.SingleByte(); }

 private:
  const StringTable& table_;
  mutable std::string scratch_;
};

// The number of bytes before the first one above 0x7F, 32 bytes a step. Message texts are
// mostly ASCII, in which a cut needs no look at characters.
std::size_t AsciiPrefix(std::string_view text) {
  std::size_t pos = 0;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (; pos + 32 <= text.size(); pos += 32) {
    uint64_t words[4];
    std::memcpy(words, text.data() + pos, sizeof(words));
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
  }
  for (; pos + 8 <= text.size(); pos += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof(word));
    if ((word & kHighBits) != 0)
      return pos + static_cast<std::size_t>(std::countr_zero(word & kHighBits)) / 8;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// The longest prefix of at most `limit` bytes that does not end inside a character of
// `codePage`; with `singleByte` (every character of the code page is one byte) the first `limit`
// bytes.
std::string_view CutText(std::string_view text, std::size_t limit, int codePage, bool singleByte) {
  if (text.size() <= limit) return text;
  if (singleByte) return text.substr(0, limit);
  // Every character of the code pages served is at most four bytes long, and an ASCII byte is a
  // character of its own, so characters are walked only from the last ASCII run on.
  std::size_t kept = AsciiPrefix(text.substr(0, limit));
  while (kept < limit) {
    const std::size_t step = core::CharLength(text, kept, codePage);
    if (step == 0 || kept + step > limit) break;
    kept += step;
  }
  return text.substr(0, kept);
}

// Text kept in a fixed array: what does not fit is dropped. Composing a message takes no memory
// from the heap this way, which matters because a message is composed for every event.
template <std::size_t N>
class FixedText {
 public:
  FixedText() : sink_(data_, N) {}
  FixedText(const FixedText&) = delete;
  FixedText& operator=(const FixedText&) = delete;
  TextSink& Sink() { return sink_; }
  std::string_view View() const { return sink_.View(); }

 private:
  char data_[N];
  TextSink sink_;
};

// The cut of a text looks at most three bytes past its limit to tell whether the last character
// fits, so keeping a few more bytes than the limit gives the same cut as the whole text would.
constexpr std::size_t kCutLookahead = 8;

// Content of one event, line by line, written into a sink: a fixed text that is then cut into
// the record's content, or the datagram itself behind its header.
class Content {
 public:
  Content(const MessageTexts& texts, TextSink& sink) : texts_(texts), sink_(sink) {}

  // Inline: the check for a full content is all that a line past the end costs.
  [[gnu::always_inline]] void Line(UINT formatId, std::string_view value) {
    if (!sink_.Full()) WriteLine(formatId, value);
  }
  // A line whose value is written by `value(sink)`.
  template <class Value>
  void LineWith(UINT formatId, Value value) {
    // Once the content is full, further lines cannot change what is kept.
    if (sink_.Full()) return;
    const LineFormat* line = texts_.Line(formatId);
    if (line != nullptr) {
      Write(*line, value);
    } else {
      // Numbers beyond the table are no message texts; a rare caller pays the split (and the
      // strings of a format, which the common path does not even construct).
      Write(SplitLineFormat(texts_.Text(formatId)), value);
    }
  }

 private:
  [[gnu::noinline]] void WriteLine(UINT formatId, std::string_view value) {
    const LineFormat* line = texts_.Line(formatId);
    if (line == nullptr) {
      LineWith(formatId, [&](TextSink& out) { out.Append(value); });
      return;
    }
    // The line's pieces go out through a cursor kept in a local: written through the sink, each
    // copy (char stores, which may alias anything) would make the compiler load the sink's
    // fields again. Once the room is full nothing more is kept, so the rest is skipped.
    char* at = sink_.Cursor();
    char* const stop = sink_.Stop();
    if (TextSink::Put(at, stop, line->head.data(), line->head.size()) &&
        (!line->takesValue || TextSink::Put(at, stop, value.data(), value.size())) &&
        TextSink::Put(at, stop, line->tail.data(), line->tail.size())) {
      *at++ = '\n';
    }
    sink_.MoveTo(at);
  }

  template <class Value>
  void Write(const LineFormat& line, Value& value) {
    sink_.Append(line.head);
    if (line.takesValue) value(sink_);
    sink_.Append(line.tail);
    sink_.Push('\n');
  }

  const MessageTexts& texts_;
  TextSink& sink_;
};

// The content of a record: composed into a fixed text, then cut to the content limit.
class RecordContent {
 public:
  explicit RecordContent(const MessageTexts& texts)
      : texts_(texts), content_(texts, text_.Sink()) {}
  RecordContent(const RecordContent&) = delete;
  RecordContent& operator=(const RecordContent&) = delete;
  Content& Lines() { return content_; }
  void CopyTo(char (&content)[kContentLimit + 1]) const {
    const std::string_view kept =
        CutText(text_.View(), kContentLimit, texts_.CodePage(), texts_.SingleByte());
    std::memcpy(content, kept.data(), kept.size());
    content[kept.size()] = '\0';
  }

 private:
  const MessageTexts& texts_;
  FixedText<kContentLimit + kCutLookahead> text_;
  Content content_;
};

// The content of a datagram, composed straight behind the header that BuildSyslogMessage printed
// of a record with an empty content. The datagram of the record with the content is the header
// and the content cut to the datagram's room: the content cut to its limit never matters, since
// the header (at least 22 bytes) leaves less room than the shortest cut keeps (1020 bytes: no
// character is longer than four); and the content ends at a NUL, as printing the record's
// content would.
class DatagramContent {
 public:
  // `headerLength`: without the header's NUL; `room`: of the whole datagram, without its NUL.
  DatagramContent(const MessageTexts& texts, char* datagram, int headerLength, int room)
      : datagram_(datagram),
        headerLength_(headerLength),
        sink_(datagram + headerLength, static_cast<std::size_t>(room - headerLength)),
        content_(texts, sink_) {}
  DatagramContent(const DatagramContent&) = delete;
  DatagramContent& operator=(const DatagramContent&) = delete;
  Content& Lines() { return content_; }
  // Ends the datagram; answers its length with the NUL.
  int Finish() {
    std::string_view text = sink_.View();
    const void* nul = std::memchr(text.data(), '\0', text.size());
    if (nul != nullptr)
      text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    datagram_[headerLength_ + static_cast<int>(text.size())] = '\0';
    return headerLength_ + static_cast<int>(text.size()) + 1;
  }

 private:
  char* datagram_;
  int headerLength_;
  TextSink sink_;
  Content content_;
};

template <std::size_t N>
void CopyCut(char (&field)[N], std::string_view text, std::size_t limit,
             const MessageTexts& texts) {
  static_assert(N > 0);
  const std::string_view kept =
      CutText(text, limit < N ? limit : N - 1, texts.CodePage(), texts.SingleByte());
  std::memcpy(field, kept.data(), kept.size());
  field[kept.size()] = '\0';
}

// A text field of a record, up to its NUL but never past the field.
template <std::size_t N>
std::string_view Field(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

void FillHeader(const MessageTexts& texts, WORD facility, WORD severity, std::string_view host,
                UINT tagId, SyslogRecord* out) {
  out->facility = facility;
  out->severity = severity;
  GetLocalTime(&out->time);
  CopyCut(out->host, host, kHostLimit, texts);
  CopyCut(out->tag, texts.Text(tagId), kTagLimit, texts);
}

WORD SeverityOfLevel(int level) {
  switch (level) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 3:
      return 6;
    default:
      return 1;
  }
}

// "00" to "99" one after the other: a part of a time is then one copy of two bytes, where
// working out its digits cost a dozen instructions each.
constexpr std::array<char, 200> MakeTwoDigits() {
  std::array<char, 200> digits{};
  for (unsigned value = 0; value < 100; ++value) {
    digits[2 * value] = static_cast<char>('0' + value / 10);
    digits[2 * value + 1] = static_cast<char>('0' + value % 10);
  }
  return digits;
}
constexpr std::array<char, 200> kTwoDigits = MakeTwoDigits();

// The last two decimal digits of a part of a time.
inline char* WriteTwoDigits(char* out, unsigned value) {
  std::memcpy(out, &kTwoDigits[2 * (value % 100)], 2);
  return out + 2;
}

// The decimal form of every byte value, followed by a ".", with its length: an address byte is
// then one copy of four bytes.
struct ByteText {
  char text[4];
  unsigned char length;
};
constexpr std::array<ByteText, 256> MakeByteTexts() {
  std::array<ByteText, 256> texts{};
  for (unsigned value = 0; value < 256; ++value) {
    ByteText& entry = texts[value];
    unsigned char length = 0;
    if (value >= 100) entry.text[length++] = static_cast<char>('0' + value / 100);
    if (value >= 10) entry.text[length++] = static_cast<char>('0' + value / 10 % 10);
    entry.text[length++] = static_cast<char>('0' + value % 10);
    entry.text[length] = '.';
    entry.length = length;
  }
  return texts;
}
constexpr std::array<ByteText, 256> kByteTexts = MakeByteTexts();

// The dotted form of an IPv4 address kept in network byte order, written into `buffer`.
constexpr std::size_t kDottedAddressSize = 16;
std::string_view WriteDottedAddress(uint32_t networkOrder, char (&buffer)[kDottedAddressSize]) {
  unsigned char bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof(bytes));
  // Each byte brings its "." along; the last one is dropped. Four bytes of four fit in 16.
  char* end = buffer;
  for (const unsigned char byte : bytes) {
    const ByteText& entry = kByteTexts[byte];
    std::memcpy(end, entry.text, sizeof(entry.text));
    end += entry.length + 1;
  }
  --end;
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

// Seconds since 1970 UTC as local time, "%Y-%m-%d %H:%M:%S", written into `buffer` (room for any
// year an int holds); empty when the time has no local form.
constexpr std::size_t kEventTimeSize = 32;
std::string_view WriteEventTime(uint32_t seconds, char (&buffer)[kEventTimeSize]) {
  // Events of one burst share their time: the conversion is done once per second and thread.
  thread_local core::LocalTimeCache converted;
  const std::tm* found = converted.Convert(static_cast<std::time_t>(seconds));
  if (found == nullptr) return std::string_view();
  const std::tm& local = *found;
  // Times of 32-bit seconds fall in the years 1970 to 2106.
  const unsigned year = static_cast<unsigned>(local.tm_year + 1900);
  char* end = year >= 1000 && year <= 9999
                  ? WriteTwoDigits(WriteTwoDigits(buffer, year / 100), year % 100)
                  : core::WriteDecimal(buffer, year, 4);
  *end++ = '-';
  end = WriteTwoDigits(end, static_cast<unsigned>(local.tm_mon + 1));
  *end++ = '-';
  end = WriteTwoDigits(end, static_cast<unsigned>(local.tm_mday));
  *end++ = ' ';
  end = WriteTwoDigits(end, static_cast<unsigned>(local.tm_hour));
  *end++ = ':';
  end = WriteTwoDigits(end, static_cast<unsigned>(local.tm_min));
  *end++ = ':';
  end = WriteTwoDigits(end, static_cast<unsigned>(local.tm_sec));
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

// The lines of a virus event.
void VirusLines(const VirusEventRecord& record, const MessageTexts& texts, Content& content) {
  char found[kVirusNameSize];
  std::string_view virusName = FindVirusName(record.virusId, found);
  if (virusName.empty()) virusName = texts.Text(kUnknownVirusText);
  char time[kEventTimeSize];
  char address[kDottedAddressSize];
  content.Line(134, virusName);
  content.Line(208, texts.CodeName(kActionTable, record.actionCode));
  content.Line(135, texts.CodeName(kVirusTypeTable, record.virusTypeCode));
  content.Line(147, texts.CodeName(kDetectionTable, record.detectionCode));
  content.Line(204, Field(record.secondText));
  content.Line(203, Field(record.firstText));
  content.Line(137, WriteEventTime(record.eventTime, time));
  content.Line(132, Field(record.computerName));
  content.Line(133, WriteDottedAddress(record.ipAddress, address));
}

// The computer name of a log event; names longer than the content can show are never needed in
// full.
std::string_view LogComputer(const LogEventRecord& record) {
  const char* name = LogEventComputerName(record);
  return std::string_view(name, strnlen(name, kContentLimit + 1));
}

// The lines of an event-log event; false, with some lines written, when the catalogue lacks the
// event's type or description.
bool LogLines(const LogEventRecord& record, CResourceHolder& catalogue, const MessageTexts& texts,
              Content& content) {
  // Negative event types are named in the catalogue by their 32-bit two's complement (-1 is
  // 0xFFFFFFFF), so the 16-bit value is widened with its sign.
  const uint32_t eventType = static_cast<uint32_t>(static_cast<int32_t>(record.eventType));
  // The description is asked for without insertions and filled here, straight into the content:
  // the catalogue's own filling builds a string per insertion and the whole text again. The
  // catalogue's texts are read in place, under its lock, for the three lines that need them.
  const std::string_view insertions = Field(record.insertions);
  const bool found = catalogue.UseEventTexts(
      eventType, record.eventId,
      [&](std::string_view typeName, std::string_view description,
          const PlaceholderTemplate& filling, int catalogueCodePage) {
        content.Line(181, typeName);
        content.Line(182, texts.LevelName(record.eventLevel));
        content.LineWith(180, [&](TextSink& sink) {
          filling.AppendExpanded(description, insertions, catalogueCodePage, sink);
        });
      });
  if (!found) return false;
  char time[kEventTimeSize];
  char address[kDottedAddressSize];
  content.Line(132, LogComputer(record));
  content.Line(133, WriteDottedAddress(record.ipAddress, address));
  content.Line(209, Field(record.furtherText));
  content.Line(137, WriteEventTime(record.eventTime, time));
  return true;
}

// Prints the header of `header` (its content emptied) into `out`, then the lines that `lines`
// writes behind it; answers the datagram length, or 0 when `out` has no room or `lines` fails.
template <class Lines>
int PrintDatagram(const MessageTexts& texts, SyslogRecord& header, char* out, int outSize,
                  Lines lines) {
  header.content[0] = '\0';
  const int printed = BuildSyslogMessage(header, out, outSize);
  if (printed < 1) return 0;
  const int room = (outSize < kSyslogDatagramLimit ? outSize : kSyslogDatagramLimit) - 1;
  DatagramContent content(texts, out, printed - 1, room);
  if (!lines(content.Lines())) return 0;
  return content.Finish();
}

}  // namespace

void FormatVirusEvent(const VirusEventRecord& record, SyslogRecord* out) {
  const MessageTexts texts;
  FillHeader(texts, 16, 1, Field(record.computerName), kVirusTag, out);
  RecordContent content(texts);
  VirusLines(record, texts, content.Lines());
  content.CopyTo(out->content);
}

bool FormatLogEvent(const LogEventRecord& record, CResourceHolder& catalogue, SyslogRecord* out) {
  const MessageTexts texts;
  FillHeader(texts, 17, SeverityOfLevel(record.eventLevel), LogComputer(record), kEventLogTag, out);
  RecordContent content(texts);
  if (!LogLines(record, catalogue, texts, content.Lines())) return false;
  content.CopyTo(out->content);
  return true;
}

int PrintVirusEvent(const VirusEventRecord& record, char* out, int outSize) {
  const MessageTexts texts;
  SyslogRecord header;
  FillHeader(texts, 16, 1, Field(record.computerName), kVirusTag, &header);
  return PrintDatagram(texts, header, out, outSize, [&](Content& content) {
    VirusLines(record, texts, content);
    return true;
  });
}

int PrintLogEvent(const LogEventRecord& record, CResourceHolder& catalogue, char* out,
                  int outSize) {
  const MessageTexts texts;
  SyslogRecord header;
  FillHeader(texts, 17, SeverityOfLevel(record.eventLevel), LogComputer(record), kEventLogTag,
             &header);
  return PrintDatagram(texts, header, out, outSize, [&](Content& content) {
    return LogLines(record, catalogue, texts, content);
  });
}
