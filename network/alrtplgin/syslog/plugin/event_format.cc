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
};

class TextCache {
 public:
  const TextTable& Table(HINSTANCE module) {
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
      if (mfc::FindStringResource(module, id, &text)) table->texts[id] = std::move(text);
    }
    std::unique_lock<std::shared_mutex> writing(lock_);
    return *tables_.emplace(module, std::move(table)).first->second;
  }

 private:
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
  int CodePage() const { return table_.codePage; }

 private:
  HINSTANCE module_;
  const TextTable& table_;
  mutable std::string uncached_;
};

// Content of one event, line by line.
class Content {
 public:
  explicit Content(const MessageTexts& texts) : texts_(texts) { text_.reserve(1200); }

  void Line(UINT formatId, std::string_view value) {
    event_format::AppendFormatted(text_, texts_.Text(formatId), value);
    text_ += '\n';
  }
  const std::string& Text() const { return text_; }

 private:
  const MessageTexts& texts_;
  std::string text_;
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

// Appends `value` in decimal with at least `width` digits.
void AppendNumber(std::string& out, unsigned value, int width) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = count; i < width; ++i) out += '0';
  while (count > 0) out += digits[--count];
}

}  // namespace

const std::span<const CodeName> kDetectionNames(kDetectionTable);
const std::span<const CodeName> kActionNames(kActionTable);
const std::span<const CodeName> kVirusTypeNames(kVirusTypeTable);

namespace event_format {

std::string ResourceText(UINT id) { return std::string(MessageTexts().Text(id)); }

void AppendFormatted(std::string& out, std::string_view format, std::string_view value) {
  bool filled = false;
  std::size_t start = 0;
  for (std::size_t percent = format.find('%'); percent != std::string_view::npos;
       percent = format.find('%', start)) {
    if (percent + 1 >= format.size()) break;
    const char next = format[percent + 1];
    if (next == '%') {
      out.append(format.substr(start, percent + 1 - start));
      start = percent + 2;
    } else if (next == 's' && !filled) {
      out.append(format.substr(start, percent - start));
      out.append(value);
      filled = true;
      start = percent + 2;
    } else {
      out.append(format.substr(start, percent + 1 - start));
      start = percent + 1;
    }
  }
  out.append(format.substr(start));
}

std::string FormatLine(std::string_view format, std::string_view value) {
  std::string line;
  AppendFormatted(line, format, value);
  return line;
}

std::string DottedAddress(uint32_t networkOrder) {
  unsigned char bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof(bytes));
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += '.';
    AppendNumber(text, bytes[i], 1);
  }
  return text;
}

std::string EventTimeText(uint32_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return std::string();
  std::string text;
  AppendNumber(text, static_cast<unsigned>(local.tm_year + 1900), 4);
  text += '-';
  AppendNumber(text, static_cast<unsigned>(local.tm_mon + 1), 2);
  text += '-';
  AppendNumber(text, static_cast<unsigned>(local.tm_mday), 2);
  text += ' ';
  AppendNumber(text, static_cast<unsigned>(local.tm_hour), 2);
  text += ':';
  AppendNumber(text, static_cast<unsigned>(local.tm_min), 2);
  text += ':';
  AppendNumber(text, static_cast<unsigned>(local.tm_sec), 2);
  return text;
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
  content.Line(134, VirusName(record.virusId));
  content.Line(208, texts.CodeName(kActionNames, record.actionCode));
  content.Line(135, texts.CodeName(kVirusTypeNames, record.virusTypeCode));
  content.Line(147, texts.CodeName(kDetectionNames, record.detectionCode));
  content.Line(204, Field(record.secondText));
  content.Line(203, Field(record.firstText));
  content.Line(137, event_format::EventTimeText(record.eventTime));
  content.Line(132, Field(record.computerName));
  content.Line(133, event_format::DottedAddress(record.ipAddress));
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
  Content content(texts);
  content.Line(181, typeName);
  content.Line(182, texts.LevelName(record.eventLevel));
  content.Line(180, description);
  content.Line(132, computer);
  content.Line(133, event_format::DottedAddress(record.ipAddress));
  content.Line(209, Field(record.furtherText));
  content.Line(137, event_format::EventTimeText(record.eventTime));
  CopyCut(out->content, content.Text(), kContentLimit, texts.CodePage());
  return true;
}
