// Message texts of the language resource libraries.
#include "network/alrtplgin/syslog/resources/string_table.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/core/code_page.h"
#include "platform/core/thread_annotations.h"
#include "platform/mfc/resources.h"

LineFormat SplitLineFormat(std::string_view format) {
  LineFormat line;
  std::string* out = &line.head;
  std::size_t start = 0;
  for (std::size_t percent = format.find('%'); percent != std::string_view::npos;
       percent = format.find('%', start)) {
    if (percent + 1 >= format.size()) break;
    const char next = format[percent + 1];
    if (next == '%') {
      out->append(format.substr(start, percent + 1 - start));
      start = percent + 2;
    } else if (next == 's' && !line.takesValue) {
      out->append(format.substr(start, percent - start));
      line.takesValue = true;
      out = &line.tail;
      start = percent + 2;
    } else {
      out->append(format.substr(start, percent + 1 - start));
      start = percent + 1;
    }
  }
  out->append(format.substr(start));
  return line;
}

StringTable::StringTable(HINSTANCE module) : module_(module) {
  codePage_ = mfc::ResourceCodePage(module);
  if (codePage_ == 0) codePage_ = static_cast<int>(GetACP());
  singleByte_ = true;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (core::IsLeadByte(static_cast<unsigned char>(byte), codePage_)) singleByte_ = false;
  }
  for (UINT id = 0; id < kStringTableSize; ++id) {
    std::string text;
    if (mfc::FindStringResource(module, id, &text)) {
      lines_[id] = SplitLineFormat(text);
      texts_[id] = std::move(text);
    }
  }
}

std::string_view StringTable::Text(UINT id, std::string& scratch) const {
  if (id < kStringTableSize) {
    const std::optional<std::string>& text = texts_[id];
    return text ? std::string_view(*text) : std::string_view();
  }
  scratch.clear();
  if (!mfc::FindStringResource(module_, id, &scratch)) scratch.clear();
  return scratch;
}

class StringTables {
 public:
  const StringTable& Find(HINSTANCE module) EXCLUDES(lock_) {
    {
      const core::ReaderLock reading(lock_);
      const auto found = tables_.find(module);
      if (found != tables_.end()) return *found->second;
    }
    // Read outside the lock; two threads that both miss build a table each and the first one
    // stored is kept.
    std::unique_ptr<StringTable> table(new StringTable(module));
    const core::WriterLock writing(lock_);
    return *tables_.emplace(module, std::move(table)).first->second;
  }

 private:
  core::SharedMutex lock_;
  std::unordered_map<HINSTANCE, std::unique_ptr<StringTable>> tables_ GUARDED_BY(lock_);
};

const StringTable& StringTable::Of(HINSTANCE module) {
  static StringTables tables;
  // The table of this thread's last lookup, found without the lock. A plain pair has no
  // destructor, so the thread-local copy does not keep the plug-in library from unloading.
  thread_local std::pair<HINSTANCE, const StringTable*> last{nullptr, nullptr};
  if (last.second != nullptr && last.first == module) return *last.second;
  last = {module, &tables.Find(module)};
  return *last.second;
}
