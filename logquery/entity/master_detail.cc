/*
 * Links entities into a master-detail tree: each detail points to its master, and a master keeps a
 * list of named details that it does not own. Key texts are ';'-separated lists. A detail opens by
 * turning its master's current key values into a condition on its own columns. It copies those
 * values into its link columns when an inserted row is posted, and it expands references to
 * ancestor fields inside condition texts. DoSave walks the tree below the entity it is called on,
 * posts pending edits, and sends every changed descriptor and delta in one SaveClasses call.
 * Change logs are merged only after the server accepts the save.
 */
#include "logquery/entity/master_detail.h"

#include <exception>

#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_state.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"

namespace logquery {

namespace {

std::string Trimmed(std::string_view text) { return std::string(core::Trim(text)); }

}  // namespace

// An empty item ends the list: "A;;B" gives only A, a leading ';' gives nothing, and a trailing
// ';' adds nothing. After each separator at most 250 characters of the remainder are kept. For
// example, "ID;CODE" gives ID and CODE.
std::vector<std::string> SplitKeyList(std::string_view text) {
  std::vector<std::string> items;
  std::string rest(text);
  for (;;) {
    const std::size_t at = rest.find(';');
    if (at == std::string::npos) {
      if (!rest.empty()) items.push_back(rest);
      break;
    }
    if (at == 0) break;
    items.push_back(rest.substr(0, at));
    rest = rest.substr(at + 1, 250);
  }
  return items;
}

TSysMasterDetail::TSysMasterDetail(std::int32_t classNumber) : TSysClassEntity(classNumber) {
  AutoSave = false;
}

// Returns the first detail added under a name matching without regard to case, or nullptr.
TSysMasterDetail* TSysMasterDetail::Detail(std::string_view name) const {
  for (const auto& [detailName, detail] : details_) {
    if (core::EqualsIgnoreCase(detailName, name)) return detail;
  }
  return nullptr;
}

// Stores a raw pointer without taking ownership and makes this the detail's master. Adding the
// same name twice keeps both entries, and Detail returns the first.
void TSysMasterDetail::AddDetail(std::string_view name, TSysMasterDetail* detail) {
  details_.emplace_back(std::string(name), detail);
  detail->SetMaster(this);
}

// A DetailKey made only of spaces counts as unset, so the entity's own key fields are used.
std::string TSysMasterDetail::LinkFieldNames() const {
  return core::Trim(DetailKey).empty() ? KeyFieldNames() : DetailKey;
}

std::string TSysMasterDetail::MasterFieldNames() const {
  if (!core::Trim(MasterKey).empty()) return MasterKey;
  return master_ != nullptr ? master_->KeyFieldNames() : std::string();
}

// Without a master the result is empty. Without MasterKey it is the master's own KeyText. With
// MasterKey it joins the trimmed values of the listed master columns from the current row, skips
// columns the master lacks, and cuts the result to 255 characters. An inactive or empty master
// yields "".
std::string TSysMasterDetail::MasterKeyText() const {
  if (master_ == nullptr) return "";
  if (core::Trim(MasterKey).empty()) return master_->KeyText();
  if (!master_->Active() || master_->IsEmpty()) return "";
  std::string out;
  bool first = true;
  for (const std::string& column : SplitKeyList(MasterKey)) {
    const dataset::Field* field = master_->FindField(Trimmed(column));
    if (field == nullptr) continue;
    if (!first) out += ';';
    out += Trimmed(field->AsString());
    first = false;
  }
  return out.substr(0, 255);
}

// Pairs DetailKey columns with key values by position and stops at the shorter list or at the
// first blank item. Columns without a property are skipped. For example, "ORDERID;LINE" with
// "17;2" gives ORDERID=v1 AND LINE=v2, each value quoted by QuoteValue for its column's DataType.
std::string TSysMasterDetail::DetailCondition(std::string_view keyText) const {
  const std::vector<std::string> columns = SplitKeyList(DetailKey);
  const std::vector<std::string> values = SplitKeyList(keyText);
  std::string out;
  for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
    if (core::Trim(columns[i]).empty() || core::Trim(values[i]).empty()) break;
    const TSysPropDesc* prop = ClassDesc().PropByColumn(Trimmed(columns[i]));
    if (prop == nullptr) continue;
    if (!out.empty()) out += " AND ";
    out += Trimmed(columns[i]) + "=" + QuoteValue(prop->DataType, values[i]);
  }
  return out;
}

// A blank master key opens with "1=2", which matches no row. With a DetailKey, a condition is
// built from it; otherwise the key text is passed to Read. The call results are ignored.
void TSysMasterDetail::OpenFromMaster() {
  if (master_ == nullptr) return;
  const std::string key = MasterKeyText();
  if (core::Trim(key).empty()) {
    (void)SearchWhere("1=2", "", 0, 1);
  } else if (!core::Trim(DetailKey).empty()) {
    (void)SearchWhere(DetailCondition(key), "", 0, 1);
  } else {
    (void)Read(key, 1);
  }
}

// Only an inserted row with a master gets its link columns filled from the master's key, by
// position, stopping at the first blank. Columns that are not found are skipped.
void TSysMasterDetail::Post() {
  if (State() == dataset::DataSetState::kInsert && master_ != nullptr) {
    const std::vector<std::string> columns = SplitKeyList(LinkFieldNames());
    const std::vector<std::string> values = SplitKeyList(MasterKeyText());
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
      if (core::Trim(columns[i]).empty() || core::Trim(values[i]).empty()) break;
      if (dataset::Field* field = FindField(Trimmed(columns[i]))) field->SetText(values[i]);
    }
  }
  TSysClassEntity::Post();
}

void TSysMasterDetail::DataChanged() {
  if (ControlsDisabled()) return;
  if (master_ != nullptr) master_->DataChanged();
}

// The own row's names and the ancestors' go into one ReplaceReferences pass, own first: a value
// spliced in is never scanned again, so a master's value cannot be expanded inside the literal of
// another value.
std::string TSysMasterDetail::TranslateCondition(std::string_view text, bool withValues) {
  if (core::Trim(text).empty()) return "";
  const std::string upper = HostUpper(text);
  std::vector<Reference> refs;
  // When values are wanted and ConditionReferences fails, the whole condition becomes empty.
  if (withValues && !ConditionReferences(upper, &refs)) return "";
  for (TSysMasterDetail* ancestor = master_; ancestor != nullptr; ancestor = ancestor->master_) {
    const TSysClassDesc& desc = ancestor->ClassDesc();
    for (int n = 1; n <= desc.PropCount(); ++n) {
      const TSysPropDesc& prop = *desc.PropByNo(n);
      const dataset::Field* field = ancestor->FieldOf(prop);
      if (field == nullptr) continue;
      std::string name = HostUpper(desc.TableName() + "." + prop.FieldName);
      // Only TABLE.FIELD names of ancestors that occur in the upper-cased text are collected, the
      // nearest master first.
      if (upper.find(name) == std::string::npos) continue;
      refs.push_back({std::move(name), QuoteValue(prop.DataType, Trimmed(field->AsString()))});
    }
  }
  return ReplaceReferences(upper, refs);
}

// Starts from the entity's own FieldReferences. For every ancestor field it adds two bracketed
// forms, [TABLE.FIELD] and [CLASSCAPTION.CAPTION], both mapped to the same quoted value, and
// applies them to the upper-cased LinkCondition.
std::string TSysMasterDetail::ExpandFieldRefs(const TSysPropDesc& prop) {
  std::vector<Reference> refs = FieldReferences();
  for (TSysMasterDetail* ancestor = master_; ancestor != nullptr; ancestor = ancestor->master_) {
    const TSysClassDesc& desc = ancestor->ClassDesc();
    for (int n = 1; n <= desc.PropCount(); ++n) {
      const TSysPropDesc& other = *desc.PropByNo(n);
      const dataset::Field* field = ancestor->FieldOf(other);
      if (field == nullptr) continue;
      const std::string value = QuoteValue(other.DataType, Trimmed(field->AsString()));
      refs.push_back({"[" + HostUpper(desc.TableName() + "." + other.FieldName) + "]", value});
      refs.push_back({"[" + HostUpper(desc.ClassCaption() + "." + other.Caption) + "]", value});
    }
  }
  return ReplaceReferences(HostUpper(prop.LinkCondition), refs);
}

// Goes beyond the base lookup only when it fails, searchRelated is set and the name contains a
// dot. The master is asked before the details, each with false, so the search reaches only direct
// neighbours.
TSysPropDesc* TSysMasterDetail::FindProp(std::string_view name, bool searchRelated) {
  TSysPropDesc* found = TSysClassEntity::FindProp(name, searchRelated);
  if (found != nullptr || !searchRelated || name.find('.') == std::string_view::npos) {
    return found;
  }
  if (master_ != nullptr) {
    found = master_->FindProp(name, false);
    if (found != nullptr) return found;
  }
  for (const auto& [detailName, detail] : details_) {
    found = detail->FindProp(name, false);
    if (found != nullptr) return found;
  }
  return nullptr;
}

// Pre-order: this entity first, then each detail's subtree, so every master precedes its details.
void TSysMasterDetail::Collect(std::vector<TSysMasterDetail*>* out) {
  out->push_back(this);
  for (const auto& [name, detail] : details_) detail->Collect(out);
}

bool TSysMasterDetail::DoSave(std::string_view text) {
  try {
    std::vector<TSysMasterDetail*> tree;
    Collect(&tree);
    std::vector<TSysMasterDetail*> changed;
    for (TSysMasterDetail* entity : tree) {
      if (entity->Active() && (entity->State() == dataset::DataSetState::kEdit ||
                               entity->State() == dataset::DataSetState::kInsert)) {
        // Controls are enabled again on both paths. The rethrow lets the outer handler log and
        // report the failure.
        entity->DisableControls();
        try {
          entity->Post();
        } catch (...) {
          entity->EnableControls();
          throw;
        }
        entity->EnableControls();
      }
      // Counts pending changes, including rows posted just above.
      if (entity->Active() && entity->ChangeCount() > 0) changed.push_back(entity);
    }
    if (changed.empty()) return true;
    std::vector<core::Variant> descriptors, packets;
    for (TSysMasterDetail* entity : changed) {
      descriptors.push_back(entity->SaveDescriptor());
      packets.push_back(entity->Delta());
    }
    // Descriptors and packets are parallel arrays in tree order. A false answer is raised as an
    // error.
    if (!AppServer().SaveClasses(core::Variant::FromVariants(std::move(descriptors)),
                                 core::Variant::FromVariants(std::move(packets)), text)) {
      throw EServerError(core::Utf8ToHost(kSaveErrorText));
    }
    // Change logs are merged only after the server accepts the save, so a failed save leaves every
    // delta in place.
    for (TSysMasterDetail* entity : tree) {
      if (entity->Active() && entity->ChangeCount() > 0) entity->MergeChangeLog();
    }
    TotalCount = 0;
    return true;
  } catch (const std::exception& e) {
    // Any std::exception from posting or saving is logged, shown and returned as false. Rows
    // already posted stay posted.
    LogError("TSysMasterDetail.DoSave", e.what());
    ShowSaveError(e.what());
    return false;
  }
}

}  // namespace logquery
