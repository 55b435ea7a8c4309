// The property name index and the entity interface's scanning lookup it stands in for.
#include "logquery/expr/prop_name_index.h"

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
std::size_t PropNameIndex::FoldedHash::operator()(std::string_view name) const noexcept {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    hash ^= Folded(static_cast<unsigned char>(c));
    hash *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash);
}

bool PropNameIndex::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return core::EqualsIgnoreCase(a, b);
}

void PropNameIndex::Build(const ExpressionEntity& entity) {
  entries_.clear();
  const int count = entity.PropCount();
  entries_.reserve(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    const ExpressionProperty& prop = entity.Prop(i);
    // try_emplace keeps an existing entry: the first property with a name keeps it.
    Entry& byCaption = entries_.try_emplace(std::string(prop.Caption())).first->second;
    if (byCaption.caption < 0) byCaption.caption = i;
    Entry& byField = entries_.try_emplace(std::string(prop.FieldName())).first->second;
    if (byField.fieldName < 0) byField.fieldName = i;
  }
}

int PropNameIndex::Find(std::string_view name, bool orFieldName) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) return -1;
  if (found->second.caption >= 0) return found->second.caption;
  return orFieldName ? found->second.fieldName : -1;
}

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
