// CResourceHolder: the event catalogue, which turns the numbers of an event-log event (its type
// and its identifier) into readable texts.
//
// Files. One catalogue file per language code page in the installation folder: "Kindlist.inf"
// (1252), "Kindlist936.inf" (936), "Kindlist950.inf" (950), in the code page they serve; texts
// come back as the file's bytes. Each is an INI file with three sections: "EventType" (names of
// event types), "EventID" (descriptions of events) and "MultiEventID" (descriptions of combined
// events). An entry is "<key>=<text>":
//   - the key is an event number written as "0x" and exactly eight hexadecimal digits
//     (0x0000001a, letters and prefix in either case) or in decimal exactly as "%d" prints the
//     number taken as signed 32-bit (26; no "+", no leading zeros; -1 stands for 0xFFFFFFFF, so
//     that the negative event types of the event records can be named); blanks around it are
//     allowed. Any other key (0x1A, 026), an empty key or a line without "=" is ignored;
//   - the text is everything after the first "="; in it "\r\n" (four bytes) stands for a line
//     break (CR LF) and "\t" for a TAB. A backslash that is the second byte of a double-byte
//     character of a 936 or 950 file is never taken for the start of an escape;
//   - descriptions may hold the placeholders "%1", "%2", ... (filled from the event's insertion
//     text, whose pieces are separated by "|") and "%%" for a percent sign;
//   - when a number occurs twice, the later entry (and the later file) wins.
// The catalogue reads its files with a reader of its own: the platform's INI section read would
// trim the texts, strip their quotes, hide a repeated key and lose whatever does not fit its
// buffer. Lines starting with "[" open a section, every other line is a candidate entry (so
// comment lines, whose keys are never valid, are skipped); CR LF and LF line ends are both read.
//
// Caching. The texts of the current code page (1252 unless constructed or set otherwise) are read
// on the first lookup and kept; a lookup that finds the descriptions empty (missing file) reads
// again. A lookup in another code page reads the files of that page each time and keeps nothing.
//
// Thread safety: the catalogue has its own lock, held during a lookup and a load (so that events
// delivered on several threads can share one catalogue); it takes no other lock of the plug-in.
// Construction and AddResourceFile/SetCodePage are meant for start-up but are locked as well.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "network/alrtplgin/syslog/resources/insertions.h"
#include "platform/core/thread_annotations.h"

struct ResourceFile {
  int codePage = 0;
  std::string path;
};

class CResourceHolder {
 public:
  // Registers the three catalogue files of the installation folder, when it is known.
  explicit CResourceHolder(int codePage = 1252);
  virtual ~CResourceHolder() = default;
  CResourceHolder(const CResourceHolder&) = delete;
  CResourceHolder& operator=(const CResourceHolder&) = delete;

  // Appends a catalogue file; false when the same path (ignoring case) is already registered for
  // that code page.
  bool AddResourceFile(const std::string& path, int codePage) EXCLUDES(lock_);
  // Changes the current code page without reading anything; answers the previous one.
  int SetCodePage(int codePage) EXCLUDES(lock_);
  int GetCodePage() const EXCLUDES(lock_);
  // True when the installation folder was found and the three files registered.
  bool IsRegistered() const EXCLUDES(lock_);

  // Reads the three sections of the files of `codePage` (0: the current one) into the cache and
  // makes it current; true when it holds at least one event description.
  bool LoadCodePage(int codePage) EXCLUDES(lock_);

  // Lookups; `codePage` 0 means the current one. A false answer leaves `out` unchanged. The
  // descriptions get their placeholders filled when `insertions` is not empty.
  bool GetEventDescription(uint32_t eventId, std::string& out, const std::string& insertions,
                           int codePage = 0);
  bool GetMultiEventDescription(uint32_t eventId, std::string& out, const std::string& insertions,
                                int codePage = 0);
  bool GetEventTypeName(uint32_t eventType, std::string& out, int codePage = 0) EXCLUDES(lock_);
  // What a log event needs, in one lookup of the current code page: calls
  // `use(typeName, description, filling, codePage)` with the name of `eventType`, the
  // description of `eventId` with its placeholders left as they are, that description read for
  // its placeholders (filling.AppendExpanded(description, ...) fills it), and the code page
  // they are in. The texts are the catalogue's own, valid during the call only: `use` runs under
  // the catalogue's lock and must not call the catalogue. False, without calling `use`, when
  // either text is missing. Nothing is copied, and a description is read for its placeholders
  // once per load of the catalogue, so a log event takes no memory from the heap for its texts.
  template <class Use>
  bool UseEventTexts(uint32_t eventType, uint32_t eventId, Use use) EXCLUDES(lock_) {
    const core::MutexLock guard(lock_);
    const std::string* typeName = FindLocked(Section::kEventType, eventType);
    if (typeName == nullptr) return false;
    const unsigned long loads = loads_;
    const std::string* description = FindLocked(Section::kEventId, eventId);
    if (description == nullptr) return false;
    // Finding no descriptions at all reads the files again, which replaces the type names too:
    // the name found before is then looked up again in what was read.
    if (loads_ != loads) {
      typeName = FindLocked(Section::kEventType, eventType);
      if (typeName == nullptr || loads_ != loads + 1) return false;
    }
    use(std::string_view(*typeName), std::string_view(*description),
        TemplateLocked(eventId, *description), codePage_);
    return true;
  }

 private:
  using TextMap = std::map<uint32_t, std::string>;
  enum class Section { kEventId, kMultiEventId, kEventType };

  static const char* SectionName(Section section);
  bool LoadLocked(int codePage) REQUIRES(lock_);
  bool Lookup(Section section, uint32_t number, std::string& out, int codePage) REQUIRES(lock_);
  // The text of `number` in the current code page's cache (loaded when empty), or null.
  const std::string* FindLocked(Section section, uint32_t number) REQUIRES(lock_);
  // The template of the current page's description `eventId`, whose text is `description`;
  // made on first use.
  const PlaceholderTemplate& TemplateLocked(uint32_t eventId, const std::string& description)
      REQUIRES(lock_);
  TextMap& CacheOf(Section section) REQUIRES(lock_);
  bool Describe(Section section, uint32_t eventId, std::string& out, const std::string& insertions,
                int codePage) EXCLUDES(lock_);

  mutable core::Mutex lock_;
  int codePage_ GUARDED_BY(lock_);
  std::vector<ResourceFile> files_ GUARDED_BY(lock_);
  TextMap descriptions_ GUARDED_BY(lock_);
  TextMap multiDescriptions_ GUARDED_BY(lock_);
  TextMap typeNames_ GUARDED_BY(lock_);
  // Templates of the descriptions of the current page that events used; emptied whenever the
  // descriptions are read again.
  std::unordered_map<uint32_t, PlaceholderTemplate> templates_ GUARDED_BY(lock_);
  // Counts the reads of the files, each of which replaces all the texts.
  unsigned long loads_ GUARDED_BY(lock_) = 0;
  bool registered_ GUARDED_BY(lock_) = false;
};

// The pieces of the catalogue's text handling, for its own use and for tests.
namespace catalogue {

// The number a key stands for; false when the key is not in one of the two accepted forms.
bool ParseEventNumber(std::string_view key, uint32_t* number);

// The text with "\r\n" and "\t" replaced; double-byte characters of `codePage` are stepped over.
std::string ReplaceEscapes(std::string_view text, int codePage);

// Every entry with a valid key of the section `section` (name without regard to ASCII case) of
// the INI text `fileText`, into `out`; later entries, also of a repeated section, replace
// earlier ones.
void ParseSection(std::string_view fileText, std::string_view section, int codePage,
                  std::map<uint32_t, std::string>* out);

// The insertion text split at every "|" (empty pieces count); double-byte characters of
// `codePage` are stepped over.
std::vector<std::string> SplitInsertions(std::string_view insertions, int codePage);

// Placeholder expansion: "%%" gives "%", "%k" (k >= 1) the k-th insertion or nothing when there
// are fewer, a "%" before anything else that reads as a number below 1 is dropped, a "%" at the
// very end is kept. k is read after the "%" as core::LeadingInt reads (blanks, a sign, digits),
// and the "%" with as many characters as k's decimal form has is replaced: "% 1" and "%+1" are
// insertion 1 followed by "1", "%01" insertion 1 followed by "1". A text without "%", or whose
// expansion is empty, comes back unchanged.
std::string ExpandPlaceholders(std::string_view text, const std::vector<std::string>& insertions);

}  // namespace catalogue
