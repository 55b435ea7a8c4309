// The reference chooser `TFrmEditButProp`: a modal list of the rows of a referenced class, which
// the user narrows with one condition and from which one row is picked; the value of one
// property of that row goes back to the caller (ellipsis buttons of search edits, grid columns
// and the print-format grid).
//
// Columns. Only properties carrying the chooser flag (`EditorFlag`) are shown, in display order,
// and, when the caller gives a column list, only those whose field name occurs in it. The same
// properties are the items of the condition.
//
// Conditions. The typed value goes between quotes with its inner quotes doubled, so that it
// cannot end its literal; the bracketed caption is resolved by the entity's condition parsing.
//
// Contract: user-interface thread only; the module must be loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logquery/forms/frm_base.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/std_controls.h"

namespace logquery {

class TFrmEditButProp : public TfrmBase {
 public:
  // Makes the entity of the referenced class (initialised, or null when that failed). Tests and
  // screens with their own entity classes replace it before the chooser is shown.
  using EntityFactory = std::function<std::unique_ptr<TSysClassEntity>(std::int32_t classId)>;
  static EntityFactory& DefaultEntityFactory();

  TFrmEditButProp(vcl::Component* owner, std::int32_t refClass, std::int32_t returnPropNo,
                  std::string_view fixedWhere, std::string_view columnList, int kind);
  ~TFrmEditButProp() override;

  // ---- designed components
  vcl::GroupBox* GroupBox1 = nullptr;
  vcl::ComboBox* Cmbxm = nullptr;
  vcl::ComboBox* Cmbfh = nullptr;
  vcl::Edit* EdtValue = nullptr;
  vcl::DBGrid* dgrdsearch = nullptr;
  vcl::DataSource* DSTmp = nullptr;
  vcl::Button* BtbnAll = nullptr;
  vcl::Button* Btbnsearch = nullptr;
  vcl::Button* BtbnOk = nullptr;
  vcl::Button* BtbnCancel = nullptr;

  TSysClassEntity* Entity() const { return entity_.get(); }
  // The call kind (the calling property's RefKind).
  int Kind() const { return kind_; }
  const std::string& Result() const { return result_; }
  // The condition "查询" searches with (fixed condition and the term of the current choices).
  std::string SearchCondition() const;

  // ---- handlers
  void BtbnAllClick();
  void BtbnsearchClick();
  void BtbnOkClick();
  void BtbnCancelClick();

 protected:
  void FormShow() override;

 private:
  std::int32_t refClass_;
  std::int32_t returnPropNo_;
  std::string fixedWhere_;
  std::string columnList_;
  int kind_;
  std::unique_ptr<TSysClassEntity> entity_;
  std::string result_;
};

// The class the chooser lists for a property of kind `kind`: the property's RefClass, or for
// kind 4 the RefClass of the property numbered RefClass in the property's own class.
std::int32_t ChooserClassOf(const TSysPropDesc& prop, int kind);
// Shows the chooser for a property (returned property = its RefStyle); `*value` gets the chosen
// value or empty; an exception while the chooser runs leaves `*value` untouched.
void ChooseForProp(const TSysPropDesc& prop, std::string* value, std::string_view fixedWhere,
                   std::string_view columnList, int kind);
void ChooseForClass(std::int32_t classId, std::int32_t propNo, std::string_view fixedWhere,
                    std::string_view columnList, int kind, std::string* value);

}  // namespace logquery
