// Message composition of virus and event-log events.
#include "network/alrtplgin/syslog/plugin/event_format.h"

#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "network/alrtplgin/syslog/plugin/virus_name.h"
#include "platform/core/code_page.h"
#include "platform/core/date_time.h"
#include "platform/core/text.h"
#include "platform/mfc/module_state.h"
#include "platform/mfc/resources.h"

namespace {

constexpr CodeName kDetectionTable[] = {
    {17, 187}, {18, 82},  {19, 83},  {20, 188}, {33, 84},  {49, 85},  {65, 86},  {66, 87}, {67, 88},
    {68, 189}, {69, 190}, {70, 191}, {71, 192}, {72, 193}, {73, 194}, {81, 89},  {82, 90},
};
constexpr CodeName kActionTable[] = {
    {0, 92},  {1, 93},  {2, 94},   {3, 95},   {4, 96},   {5, 97},   {6, 98},  {7, 99},
    {8, 100}, {9, 101}, {10, 102}, {11, 103}, {21, 104}, {22, 105}, {23, 106}, {-1, 91},
};
constexpr CodeName kVirusTypeTable[] = {
    {0, 107},  {1, 108},  {2, 109},  {3, 110},  {4, 111},  {5, 112},  {6, 113},  {7, 114},
    {8, 115},  {9, 116},  {10, 117}, {11, 118}, {12, 119}, {13, 185}, {14, 186},
};

constexpr UINT kVirusTag = 14;
constexpr UINT kEventLogTag = 15;
constexpr std::size_t kHostLimit = 49;
constexpr std::size_t kTagLimit = 32;
constexpr std::size_t kContentLimit = 1023;

// Texts of resource libraries, read once per library: a lookup asks the library for its lookup
// function by name, which would cost more than composing the rest of the message. The first
// message of a library reads all its strings below kTableSize (every number a message uses) into
// a table that never changes afterwards, so that a message takes one shared lock to find the
// table and then reads it freely. A library's texts never change while it is loaded, and the
// plug-in switches its resource library only when it starts and ends. Tables are never removed,
// so a table found stays valid for the life of the plug-in library.
constexpr UINT kTableSize = 256;

struct TextTable {
  int codePage = 0;
  std::array<std::optional<std::string>, kTableSize> texts;
  // Every text read as a line format, expanded once so that a line only copies pieces.
  std::array<event_format::LineFormat, kTableSize> lines;
};

class TextCache {
 public:
  const TextTable& Table(HINSTANCE module) {
    // The table of the last message of this thread, found without the lock (tables are never
    // removed; a plain pair has no destructor, so the library stays unloadable).
    thread_local std::pair<HINSTANCE, const TextTable*> last{nullptr, nullptr};
    if (last.second != nullptr && last.first == module) return *last.second;
    last = {module, &Find(module)};
    return *last.second;
  }

 private:
  const TextTable& Find(HINSTANCE module) {
    {
      std::shared_lock<std::shared_mutex> reading(lock_);
      const auto found = tables_.find(module);
      if (found != tables_.end()) return *found->second;
    }
    auto table = std::make_unique<TextTable>();
    table->codePage = mfc::ResourceCodePage(module);
    if (table->codePage == 0) table->codePage = static_cast<int>(GetACP());
    for (UINT id = 0; id < kTableSize; ++id) {
      std::string text;
      if (mfc::FindStringResource(module, id, &text)) {
        table->lines[id] = event_format::SplitFormat(text);
        table->texts[id] = std::move(text);
      }
    }
    std::unique_lock<std::shared_mutex> writing(lock_);
    return *tables_.emplace(module, std::move(table)).first->second;
  }

  std::shared_mutex lock_;
  std::unordered_map<HINSTANCE, std::unique_ptr<TextTable>> tables_;
};

TextCache& Texts() {
  static TextCache cache;
  return cache;
}

// The texts of the current resource library during one message.
class MessageTexts {
 public:
  MessageTexts() : module_(AfxGetResourceHandle()), table_(Texts().Table(module_)) {}

  std::string_view Text(UINT id) const {
    if (id < kTableSize) {
      const std::optional<std::string>& text = table_.texts[id];
      return text ? std::string_view(*text) : std::string_view();
    }
    // Numbers beyond the table are no message texts; a rare caller pays the lookup.
    uncached_.clear();
    if (!mfc::FindStringResource(module_, id, &uncached_)) uncached_.clear();
    return uncached_;
  }
  std::string_view CodeName(std::span<const CodeName> table, uint16_t code) const {
    const std::size_t searched =
        table.size() < kMaxCodeTableEntries ? table.size() : kMaxCodeTableEntries;
    for (const ::CodeName& entry : table.first(searched)) {
      if (static_cast<uint16_t>(entry.code) == code) return Text(entry.stringId);
    }
    return std::string_view();
  }
  std::string_view LevelName(int level) const {
    return level >= 1 && level <= 3 ? Text(static_cast<UINT>(10 + level)) : std::string_view();
  }
  // The format of string resource `id` as a line, or null beyond the table.
  const event_format::LineFormat* Line(UINT id) const {
    return id < kTableSize ? &table_.lines[id] : nullptr;
  }
  int CodePage() const { return table_.codePage; }

 private:
  HINSTANCE module_;
  const TextTable& table_;
  mutable std::string uncached_;
};

// Text kept in a fixed array: what does not fit is dropped. Composing a message takes no memory
// from the heap this way, which matters because a message is composed for every event.
template <std::size_t N>
class FixedText {
 public:
  void append(std::string_view piece) {
    const std::size_t room = N - size_;
    const std::size_t kept = piece.size() < room ? piece.size() : room;
    if (kept == 0) return;  // an empty view may carry no address at all
    std::memcpy(data_ + size_, piece.data(), kept);
    size_ += kept;
  }
  void push_back(char c) {
    if (size_ < N) data_[size_++] = c;
  }
  std::string_view View() const { return std::string_view(data_, size_); }

 private:
  char data_[N];
  std::size_t size_ = 0;
};

// The cut of a text looks at most three bytes past its limit to tell whether the last character
// fits, so keeping a few more bytes than the limit gives the same cut as the whole text would.
constexpr std::size_t kCutLookahead = 8;

// Content of one event, line by line, cut to the content limit when it is copied out.
class Content {
 public:
  explicit Content(const MessageTexts& texts) : texts_(texts) {}

  void Line(UINT formatId, std::string_view value) {
    if (const event_format::LineFormat* line = texts_.Line(formatId)) {
      text_.append(line->head);
      if (line->takesValue) text_.append(value);
      text_.append(line->tail);
    } else {
      event_format::AppendFormattedTo(text_, texts_.Text(formatId), value);
    }
    text_.push_back('\n');
  }
  std::string_view Text() const { return text_.View(); }

 private:
  const MessageTexts& texts_;
  FixedText<kContentLimit + kCutLookahead> text_;
};

template <std::size_t N>
void CopyCut(char (&field)[N], std::string_view text, std::size_t limit, int codePage) {
  static_assert(N > 0);
  const std::string_view kept = event_format::CutText(text, limit < N ? limit : N - 1, codePage);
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
  const int codePage = texts.CodePage();
  out->facility = facility;
  out->severity = severity;
  GetLocalTime(&out->time);
  CopyCut(out->host, host, kHostLimit, codePage);
  CopyCut(out->tag, texts.Text(tagId), kTagLimit, codePage);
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

// The parts of a time (below 100) in two digits, and address bytes in one to three: written
// inline, since a message has a dozen of them.
inline char* WriteTwoDigits(char* out, unsigned value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

inline char* WriteByte(char* out, unsigned char value) {
  if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
  if (value >= 10) *out++ = static_cast<char>('0' + value / 10 % 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

}  // namespace

const std::span<const CodeName> kDetectionNames(kDetectionTable);
const std::span<const CodeName> kActionNames(kActionTable);
const std::span<const CodeName> kVirusTypeNames(kVirusTypeTable);

namespace event_format {

std::string ResourceText(UINT id) { return std::string(MessageTexts().Text(id)); }

void AppendFormatted(std::string& out, std::string_view format, std::string_view value) {
  AppendFormattedTo(out, format, value);
}

LineFormat SplitFormat(std::string_view format) {
  LineFormat line;
  ExpandFormat(
      format,
      [&line](std::string_view piece) { (line.takesValue ? line.tail : line.head).append(piece); },
      [&line] { line.takesValue = true; });
  return line;
}

std::string FormatLine(std::string_view format, std::string_view value) {
  std::string line;
  AppendFormatted(line, format, value);
  return line;
}

std::string_view WriteDottedAddress(uint32_t networkOrder, char (&buffer)[kDottedAddressSize]) {
  unsigned char bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof(bytes));
  char* end = buffer;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) *end++ = '.';
    end = WriteByte(end, bytes[i]);
  }
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

std::string DottedAddress(uint32_t networkOrder) {
  char buffer[kDottedAddressSize];
  return std::string(WriteDottedAddress(networkOrder, buffer));
}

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

std::string EventTimeText(uint32_t seconds) {
  char buffer[kEventTimeSize];
  return std::string(WriteEventTime(seconds, buffer));
}

std::string_view CutText(std::string_view text, std::size_t limit, int codePage) {
  if (text.size() <= limit) return text;
  std::size_t kept = 0;
  while (kept < limit) {
    const std::size_t step = core::CharLength(text, kept, codePage);
    if (step == 0 || kept + step > limit) break;
    kept += step;
  }
  return text.substr(0, kept);
}

}  // namespace event_format

std::string LookupCodeName(std::span<const CodeName> table, uint16_t code) {
  return std::string(MessageTexts().CodeName(table, code));
}

std::string LevelName(int level) { return std::string(MessageTexts().LevelName(level)); }

void FormatVirusEvent(const VirusEventRecord& record, SyslogRecord* out) {
  const MessageTexts texts;
  FillHeader(texts, 16, 1, Field(record.computerName), kVirusTag, out);
  Content content(texts);
  char found[kVirusNameSize];
  std::string_view virusName = FindVirusName(record.virusId, found);
  if (virusName.empty()) virusName = texts.Text(kUnknownVirusText);
  char time[event_format::kEventTimeSize];
  char address[event_format::kDottedAddressSize];
  content.Line(134, virusName);
  content.Line(208, texts.CodeName(kActionNames, record.actionCode));
  content.Line(135, texts.CodeName(kVirusTypeNames, record.virusTypeCode));
  content.Line(147, texts.CodeName(kDetectionNames, record.detectionCode));
  content.Line(204, Field(record.secondText));
  content.Line(203, Field(record.firstText));
  content.Line(137, event_format::WriteEventTime(record.eventTime, time));
  content.Line(132, Field(record.computerName));
  content.Line(133, event_format::WriteDottedAddress(record.ipAddress, address));
  CopyCut(out->content, content.Text(), kContentLimit, texts.CodePage());
}

bool FormatLogEvent(const LogEventRecord& record, CResourceHolder& catalogue, SyslogRecord* out) {
  const MessageTexts texts;
  // Names longer than the content can show are never needed in full.
  const char* name = LogEventComputerName(record);
  const std::string_view computer(name, strnlen(name, kContentLimit + 1));
  FillHeader(texts, 17, SeverityOfLevel(record.eventLevel), computer, kEventLogTag, out);

  // Negative event types are named in the catalogue by their 32-bit two's complement (-1 is
  // 0xFFFFFFFF), so the 16-bit value is widened with its sign.
  const uint32_t eventType = static_cast<uint32_t>(static_cast<int32_t>(record.eventType));
  std::string typeName;
  if (!catalogue.GetEventTypeName(eventType, typeName)) return false;
  std::string description;
  if (!catalogue.GetEventDescription(record.eventId, description,
                                     std::string(Field(record.insertions)))) {
    return false;
  }
  char time[event_format::kEventTimeSize];
  char address[event_format::kDottedAddressSize];
  Content content(texts);
  content.Line(181, typeName);
  content.Line(182, texts.LevelName(record.eventLevel));
  content.Line(180, description);
  content.Line(132, computer);
  content.Line(133, event_format::WriteDottedAddress(record.ipAddress, address));
  content.Line(209, Field(record.furtherText));
  content.Line(137, event_format::WriteEventTime(record.eventTime, time));
  CopyCut(out->content, content.Text(), kContentLimit, texts.CodePage());
  return true;
}
