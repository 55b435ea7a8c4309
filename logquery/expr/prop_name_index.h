// PropNameIndex: a class entity's properties by caption and by field name, for the expression
// engine's name resolution. The entity layer builds a fresh engine for every display cell whose
// format is an expression, and every name such a text holds used to cost two scans of all the
// properties (captions, then field names) before the engine even looked at its functions; one
// hash probe answers the same question.
//
// Names compare exactly as ExpressionEntity::PropByName's scans compare them: byte by byte, the
// ASCII letters a-z and A-Z without regard to case (core::EqualsIgnoreCase). That folds the trail
// byte of a double-byte character too when it happens to be an ASCII letter, which is what the
// engine has always done; every byte from 0x80 up compares as it stands. Of properties sharing a
// caption (or a field name) the first in property order is kept, so a lookup answers what the
// scans answered: the first caption match, else, when asked, the first field-name match.
//
// Contract: built from the final property list (Build); whoever changes the list or a caption or
// field name afterwards builds it again. Find allocates nothing. Not thread-safe to build; const
// lookups from one thread at a time, as the entity itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace logquery {

class ExpressionEntity;

class PropNameIndex {
 public:
  // Replaces the index by one over `entity`'s properties, positions as in entity.Prop(i).
  void Build(const ExpressionEntity& entity);
  void Clear() {
    slots_.clear();
    count_ = 0;
    generation_ = 0;
    lengths_ = 0;
    firstBytes_[0] = firstBytes_[1] = firstBytes_[2] = firstBytes_[3] = 0;
  }

  // The position of the first property whose caption is `name`; failing that, when
  // `orFieldName`, of the first whose field name is; -1 when none is.
  int Find(std::string_view name, bool orFieldName) const;

  // Distinct names (captions and field names together, case folded).
  std::size_t NameCount() const { return count_; }

  // A number no other Build of the process gave (never 0); 0 after Clear. What an entity
  // answers as its ExpressionEntity::NameGeneration.
  std::uint64_t Generation() const { return generation_; }

 private:
  // Open addressing with linear probing in a power-of-two table at most half full: a probe is
  // a hash compare, and a name compare only when the hashes agree.
  struct Slot {
    std::uint64_t hash = 0;
    std::int32_t caption = -1;  // both -1: an empty slot
    std::int32_t fieldName = -1;
    std::string key;  // folded
  };
  static std::uint64_t Hash(std::string_view name);
  static bool SameName(std::string_view foldedKey, std::string_view name);
  // The slot holding `name`, or the empty slot where it would go.
  std::size_t Probe(std::uint64_t hash, std::string_view name) const;

  // Whether some name has this length (bit 63: 63 bytes or more) and this first byte (folded):
  // the engine asks about every name of a text, functions included, before the functions, and
  // most names that are no property fail here without being hashed.
  bool MayHold(std::string_view name) const;

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t lengths_ = 0;
  std::uint64_t firstBytes_[4] = {};
};

}  // namespace logquery
