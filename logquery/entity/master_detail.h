// TSysMasterDetail: a class entity linked to one master entity and to a named list of detail
// entities, so that a document (a head row and lists of detail rows) loads from the master's
// current key, refers to the master's values in its conditions as TABLE.COLUMN, and is saved in
// one server call (SaveClasses) for the whole tree, head first.
//
// Ownership: neither the master nor the details are owned; the screen keeps them alive for as
// long as the tree is used. AutoSave starts false: changes wait in the change logs for DoSave.
//
// Contract: user-interface thread only.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logquery/entity/sys_class_entity.h"

namespace logquery {

class TSysMasterDetail : public TSysClassEntity {
 public:
  explicit TSysMasterDetail(std::int32_t classNumber);

  TSysMasterDetail* MasterEntity() const { return master_; }
  const std::vector<std::pair<std::string, TSysMasterDetail*>>& Details() const { return details_; }
  // The detail named `name` (without regard to case); null when none.
  TSysMasterDetail* Detail(std::string_view name) const;
  std::string MasterKey;  // master columns linking this detail, ";"-separated
  std::string DetailKey;  // this entity's columns receiving them, ";"-separated

  virtual void SetMaster(TSysMasterDetail* master) { master_ = master; }
  virtual bool DoSave(std::string_view text);
  virtual void AddDetail(std::string_view name, TSysMasterDetail* detail);
  virtual void OpenFromMaster();

  std::string MasterKeyText() const;
  std::string DetailCondition(std::string_view keyText) const;
  std::string LinkFieldNames() const;
  std::string MasterFieldNames() const;

  void Post() override;
  void DataChanged() override;
  std::string TranslateCondition(std::string_view text, bool withValues) override;
  std::string ExpandFieldRefs(const TSysPropDesc& prop) override;
  TSysPropDesc* FindProp(std::string_view name, bool searchRelated) override;

  bool IsMasterDetail() const override { return true; }
  const ExpressionEntity* Master() const override { return master_; }

 private:
  // The tree in save order: this entity, then each detail's subtree in list order.
  void Collect(std::vector<TSysMasterDetail*>* out);

  TSysMasterDetail* master_ = nullptr;
  std::vector<std::pair<std::string, TSysMasterDetail*>> details_;
};

// The entity class of print formats; it behaves exactly as TSysMasterDetail.
class TSysMasterDetailOverlap : public TSysMasterDetail {
 public:
  using TSysMasterDetail::TSysMasterDetail;
};

// Items of a ";" list: each item runs to the next ";" and is taken only when that ";" stands
// after its first character, so an empty item ends the list; the rest is cut to 250 characters.
std::vector<std::string> SplitKeyList(std::string_view text);

}  // namespace logquery
