// The property name index and the entity interface's scanning lookup it stands in for.
#include "logquery/expr/prop_name_index.h"

#include <algorithm>
#include <atomic>

#include "logquery/expr/entity_access.h"
#include "platform/core/text.h"

namespace logquery {
namespace {

constexpr unsigned char Folded(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

}  // namespace

// FNV-1a over the folded bytes: names are short, and equal names under the folding must hash
// alike whichever case they are written in.
std::uint64_t PropNameIndex::Hash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    hash ^= Folded(static_cast<unsigned char>(c));
    hash *= 1099511628211ULL;
  }
  return hash;
}

// core::EqualsIgnoreCase against a key stored folded, in line: it runs on every hit.
bool PropNameIndex::SameName(std::string_view foldedKey, std::string_view name) {
  if (foldedKey.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (static_cast<unsigned char>(foldedKey[i]) != Folded(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// Probe relies on the table's shape from Build: the size is a power of two, so the mask wraps the
// index, and at least half the slots stay empty, so the loop always meets an empty slot and ends.
std::size_t PropNameIndex::Probe(std::uint64_t hash, std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    // An empty slot ends the search, which means the name is absent; Build's add then fills this
    // same slot.
    if (slot.caption < 0 && slot.fieldName < 0) return at;
    if (slot.hash == hash && SameName(slot.key, name)) return at;
  }
}

bool PropNameIndex::MayHold(std::string_view name) const {
  // lengths_ holds one bit per name length, with lengths of 63 bytes or more sharing bit 63; for
  // example "Caption" sets bit 7.
  if ((lengths_ >> std::min<std::size_t>(name.size(), 63) & 1U) == 0) return false;
  if (name.empty()) return true;
  // The four words of firstBytes_ cover all 256 byte values: first >> 6 picks the word and first &
  // 63 picks the bit, so 'c' folds to 0x43 and lands in word 1, bit 3.
  const unsigned char first = Folded(static_cast<unsigned char>(name[0]));
  return (firstBytes_[first >> 6] >> (first & 63U) & 1U) != 0;
}

void PropNameIndex::Build(const ExpressionEntity& entity) {
  static std::atomic<std::uint64_t> builds{0};
  Clear();
  // The counter is shared by every Build in the process, so entities never share a generation, and
  // the + 1 keeps 0 for a cleared index.
  generation_ = builds.fetch_add(1, std::memory_order_relaxed) + 1;
  const int count = entity.PropCount();
  std::size_t size = 8;
  while (size < static_cast<std::size_t>(count) * 4) size *= 2;  // two names a property
  slots_.resize(size);
  auto add = [this](std::string_view name, int position, bool caption) {
    const std::uint64_t hash = Hash(name);
    Slot& slot = slots_[Probe(hash, name)];
    // A name seen first here gets its filter bits and folded key. A caption equal to some field
    // name shares one slot, so count_ counts it once.
    if (slot.caption < 0 && slot.fieldName < 0) {
      lengths_ |= std::uint64_t{1} << std::min<std::size_t>(name.size(), 63);
      if (!name.empty()) {
        const unsigned char first = Folded(static_cast<unsigned char>(name[0]));
        firstBytes_[first >> 6] |= std::uint64_t{1} << (first & 63U);
      }
      slot.hash = hash;
      slot.key.resize(name.size());
      for (std::size_t i = 0; i < name.size(); ++i) {
        slot.key[i] = static_cast<char>(Folded(static_cast<unsigned char>(name[i])));
      }
      ++count_;
    }
    // The first property with a name keeps it.
    std::int32_t& entry = caption ? slot.caption : slot.fieldName;
    if (entry < 0) entry = position;
  };
  for (int i = 0; i < count; ++i) {
    const ExpressionProperty& prop = entity.Prop(i);
    add(prop.Caption(), i, true);
    add(prop.FieldName(), i, false);
  }
}

int PropNameIndex::Find(std::string_view name, bool orFieldName) const {
  if (slots_.empty() || !MayHold(name)) return -1;
  const Slot& slot = slots_[Probe(Hash(name), name)];
  // Within a slot the caption wins, so the index answers what PropByName's caption scan would
  // answer first.
  if (slot.caption >= 0) return slot.caption;
  return orFieldName ? slot.fieldName : -1;
}

// The scans try every caption before any field name, each loop returning its first
// case-insensitive match.
const ExpressionProperty* ExpressionEntity::PropByName(std::string_view name,
                                                       bool orFieldName) const {
  const int count = PropCount();
  for (int i = 0; i < count; ++i) {
    if (core::EqualsIgnoreCase(Prop(i).Caption(), name)) return &Prop(i);
  }
  if (!orFieldName) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (core::EqualsIgnoreCase(Prop(i).FieldName(), name)) return &Prop(i);
  }
  return nullptr;
}

}  // namespace logquery
