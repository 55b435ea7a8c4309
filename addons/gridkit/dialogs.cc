// Locate, filter and column dialogs.
#include "addons/gridkit/dialogs.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/application.h"
#include "platform/vcl/db_grid.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/std_controls.h"

namespace gridkit {

namespace {

// Captions here are written in UTF-8 and converted to the host code page before any control sees
// them.
std::string H(std::string_view utf8) { return core::Utf8ToHost(utf8); }

// The form belongs to the application, so that its modal run reaches that application's
// responder; it is destroyed when the dialog ends.
std::unique_ptr<vcl::Form> NewDialog(vcl::Application* app, std::string_view name,
                                     std::string_view utf8Caption) {
  auto form = std::make_unique<vcl::Form>(app);
  form->SetName(name);
  form->SetText(H(utf8Caption));
  form->SetBorderStyle(vcl::BorderStyle::kDialog);
  form->SetPosition(vcl::Position::kScreenCenter);
  return form;
}

// The control is given the form at construction and as its parent; nothing here deletes it, and
// callers keep only the raw pointer for reading after the modal run.
template <typename T>
T* Add(vcl::Form& form, std::string_view name, std::string_view utf8Caption = {}) {
  T* control = new T(&form);
  control->SetName(name);
  control->SetParent(&form);
  if (!utf8Caption.empty()) control->SetText(H(utf8Caption));
  return control;
}

// Each button ends the modal run with its own result: OK answers kOk and is the default, the
// optional clear button answers kIgnore, and cancel answers kCancel.
void AddButtons(vcl::Form& form, bool withClear) {
  auto* ok = Add<vcl::Button>(form, "btnOK", "确定");
  ok->SetModalResult(vcl::ModalResult::kOk);
  ok->SetDefault(true);
  if (withClear) {
    auto* clear = Add<vcl::Button>(form, "btnClear", "清除过滤");
    clear->SetModalResult(vcl::ModalResult::kIgnore);
  }
  auto* cancel = Add<vcl::Button>(form, "btnCancel", "取消");
  cancel->SetModalResult(vcl::ModalResult::kCancel);
  cancel->SetCancel(true);
}

// The visible columns with a field, the grid's selected one chosen.
vcl::ComboBox* AddFieldCombo(vcl::Form& form, vcl::DBGrid& grid) {
  auto* combo = Add<vcl::ComboBox>(form, "cboField");
  // chosen stays -1 when the selected column is hidden or has no field, and then the first entry
  // is chosen instead.
  int chosen = -1;
  for (vcl::Column* column : grid.VisibleColumns()) {
    if (column->GetField() == nullptr) continue;
    if (column == grid.SelectedColumn()) chosen = static_cast<int>(combo->Items().size());
    // Items and KeyItems grow together, so entry i of the shown titles maps to field name i. A
    // column without a title shows its field name.
    combo->Items().push_back(column->Title().empty() ? column->FieldName() : column->Title());
    combo->KeyItems().push_back(column->FieldName());
  }
  if (!combo->Items().empty()) combo->SetItemIndex(chosen >= 0 ? chosen : 0);
  return combo;
}

std::string ChosenField(const vcl::ComboBox& combo) {
  const int index = combo.ItemIndex();
  // An index outside the key list, such as -1 for no choice, answers an empty name, which every
  // caller treats as no field chosen.
  if (index < 0 || index >= static_cast<int>(combo.KeyItems().size())) return {};
  return combo.KeyItems()[static_cast<std::size_t>(index)];
}

bool ReadsAsNumber(std::string_view text) {
  if (text.empty()) return false;
  // strtod needs a zero-terminated string, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  // The whole text must be used up: "12" and "1e5" pass, while "12a" stops at "a" and fails. Texts
  // holding x, p or n are refused, so hexadecimal forms and NaN or infinity words stay quoted.
  return end != nullptr && *end == '\0' && copy.find_first_of("xXpPnN") == std::string::npos;
}

std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Each single quote is doubled: O'Neil becomes 'O''Neil'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

void ShowMessage(vcl::Application* app, std::string_view utf8Text, vcl::MsgIcon icon) {
  const std::string text = H(utf8Text);
  // With an application the box goes through it and carries its title; without one, a request goes
  // straight to the current responder with a fixed caption.
  if (app != nullptr) {
    (void)app->MessageBox(text, app->Title(), vcl::MsgButtons::kOk, icon);
    return;
  }
  vcl::MessageBoxRequest request;
  request.caption = "Gridkit";
  request.text = text;
  request.icon = icon;
  (void)vcl::CurrentResponder().AnswerMessageBox(request);
}

std::string BuildFilterText(std::string_view fieldName, std::string_view op, std::string_view value,
                            bool numeric) {
  // Brackets take any name but one holding "]"; such a name stays bare.
  const std::string field = fieldName.find(']') == std::string_view::npos
                                ? "[" + std::string(fieldName) + "]"
                                : std::string(fieldName);
  // The null tests ignore the value. contains and starts add % before quoting, so field Name with
  // value ab under contains gives [Name] LIKE '%ab%'.
  if (op == "null") return field + " IS NULL";
  if (op == "notnull") return field + " IS NOT NULL";
  if (op == "contains") return field + " LIKE " + Quoted("%" + std::string(value) + "%");
  if (op == "starts") return field + " LIKE " + Quoted(std::string(value) + "%");
  // Any other key is written as the operator itself. On a numeric field, 42 stays bare in [Qty] >
  // 42, while 4x2 becomes [Qty] > '4x2'. Non-numeric fields always quote.
  const std::string operand = numeric && ReadsAsNumber(value) ? std::string(value) : Quoted(value);
  return field + " " + std::string(op) + " " + operand;
}

std::string RunLocateDialog(vcl::Application* app, vcl::DBGrid& grid) {
  // Without a dataset no form is built and the answer is empty.
  if (grid.DataSet() == nullptr) return {};
  std::unique_ptr<vcl::Form> form = NewDialog(app, "frmGkLocate", "查找");
  vcl::ComboBox* field = AddFieldCombo(*form, grid);
  auto* value = Add<vcl::Edit>(*form, "edtValue");
  auto* caseSensitive = Add<vcl::CheckBox>(*form, "chkCaseSensitive", "区分大小写");
  auto* partial = Add<vcl::CheckBox>(*form, "chkPartialKey", "部分匹配");
  partial->SetChecked(true);
  AddButtons(*form, false);
  // Every result other than OK, including closing the form, answers empty.
  if (form->ShowModal() != vcl::ModalResult::kOk) return {};
  const std::string fieldName = ChosenField(*field);
  if (fieldName.empty()) return {};
  const std::string text = value->Text();
  // The answer uses "|" as its separator, so a value holding one could not be split back; such a
  // value is refused rather than escaped.
  if (text.find('|') != std::string::npos) {
    ShowMessage(app, "查找内容不能包含“|”。", vcl::MsgIcon::kInformation);
    return {};
  }
  // For field Name, value ab, case off and partial on, the answer is "L|Name|ab|0|1".
  return "L|" + fieldName + "|" + text + "|" + (caseSensitive->Checked() ? "1" : "0") + "|" +
         (partial->Checked() ? "1" : "0");
}

std::string RunFilterDialog(vcl::Application* app, vcl::DBGrid& grid) {
  dataset::ClientDataSet* data = grid.DataSet();
  if (data == nullptr) return {};
  std::unique_ptr<vcl::Form> form = NewDialog(app, "frmGkFilter", "过滤");
  vcl::ComboBox* field = AddFieldCombo(*form, grid);
  auto* op = Add<vcl::ComboBox>(*form, "cboOperator");
  static constexpr const char* kOperators[][2] = {
      {"=", "="},       {"<>", "<>"},         {">", ">"},           {">=", ">="},
      {"<", "<"},       {"<=", "<="},         {"包含", "contains"}, {"开头是", "starts"},
      {"为空", "null"}, {"不为空", "notnull"}};
  for (const auto& [caption, key] : kOperators) {
    op->Items().push_back(H(caption));
    op->KeyItems().push_back(key);
  }
  op->SetItemIndex(0);
  auto* value = Add<vcl::Edit>(*form, "edtValue");
  auto* condition = Add<vcl::Memo>(*form, "memCondition");
  AddButtons(*form, true);
  const vcl::ModalResult result = form->ShowModal();
  // The clear button answers "F|" before any control is read.
  if (result == vcl::ModalResult::kIgnore) return "F|";
  if (result != vcl::ModalResult::kOk) return {};
  std::string typed = condition->Text();
  // A condition holding anything besides spaces, tabs and line breaks is passed on unchanged, and
  // the field, operator and value are then ignored.
  if (typed.find_first_not_of(" \t\r\n") != std::string::npos) return "F|" + typed;
  const std::string fieldName = ChosenField(*field);
  const int opIndex = op->ItemIndex();
  if (fieldName.empty() || opIndex < 0) return {};
  // A field the dataset cannot find counts as non-numeric, so its value is quoted.
  const dataset::Field* f = data->FindField(fieldName);
  bool numeric = false;
  if (f != nullptr) {
    const dataset::StorageClass s = dataset::StorageOf(f->DataType());
    numeric = s == dataset::StorageClass::kWhole || s == dataset::StorageClass::kFloat ||
              s == dataset::StorageClass::kCurrency;
  }
  return "F|" + BuildFilterText(fieldName, op->KeyItems()[static_cast<std::size_t>(opIndex)],
                                value->Text(), numeric);
}

bool RunColumnChooser(vcl::Application* app, vcl::DBGrid& grid) {
  std::unique_ptr<vcl::Form> form = NewDialog(app, "frmGkColumns", "选择显示列");
  std::vector<std::pair<vcl::Column*, vcl::CheckBox*>> boxes;
  // Columns without a field name get no box and keep their visibility. Box names use the column
  // index, so the numbering can have gaps.
  for (int i = 0; i < grid.ColumnCount(); ++i) {
    vcl::Column& column = grid.Columns(i);
    if (column.FieldName().empty()) continue;
    auto* box = Add<vcl::CheckBox>(*form, "chkColumn" + std::to_string(i));
    box->SetText(column.Title().empty() ? column.FieldName() : column.Title());
    box->SetChecked(column.Visible());
    boxes.emplace_back(&column, box);
  }
  AddButtons(*form, false);
  if (form->ShowModal() != vcl::ModalResult::kOk) return false;
  // Visibility changes only on OK, for all boxes at once, between BeginLayout and EndLayout.
  grid.BeginLayout();
  for (auto& [column, box] : boxes) column->SetVisible(box->Checked());
  grid.EndLayout();
  return true;
}

}  // namespace gridkit
