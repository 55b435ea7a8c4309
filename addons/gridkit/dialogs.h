// The library's dialogs, built as headless forms and run modally through the responder of the
// application given (its own binary's slot without one). A person, a display layer or a test
// script works their controls, found by name:
//
//   frmGkLocate   cboField (visible columns: titles, with the field names as keys; the grid's
//                 selected column first chosen), edtValue, chkCaseSensitive (off),
//                 chkPartialKey (on), btnOK, btnCancel
//   frmGkFilter   cboField, cboOperator (=, <>, >, >=, <, <=, contains, starts with, is empty,
//                 is not empty), edtValue, memCondition (a filter text typed as is; when not
//                 empty it wins over the three above), btnOK, btnClear (answers an empty
//                 filter), btnCancel
//   frmGkColumns  chkColumn<i> for each column i with a field (caption the title, checked when
//                 visible), btnOK, btnCancel
//
// Texts are in the host code page.
//
// Thread safety: none; user-interface thread.
#pragma once

#include <string>
#include <string_view>

namespace vcl {
class Application;
class DBGrid;
enum class MsgIcon;
}  // namespace vcl

namespace gridkit {

// "L|<fields>|<value>|<case 0/1>|<partial 0/1>", or "" (cancelled, no open dataset, no field
// chosen, or a value with "|", which is refused with a message).
std::string RunLocateDialog(vcl::Application* app, vcl::DBGrid& grid);
// "F|<filter text>" ("F|" to clear), or "" (cancelled, no open dataset, no field chosen).
std::string RunFilterDialog(vcl::Application* app, vcl::DBGrid& grid);
// Applies the chosen visibility on OK and answers whether the person confirmed.
bool RunColumnChooser(vcl::Application* app, vcl::DBGrid& grid);

// The filter text for one field comparison as the filter dialog builds it (operator keys as in
// cboOperator's key list: "=", "<>", ">", ">=", "<", "<=", "contains", "starts", "null",
// "notnull"). `numeric`: the field holds numbers, so a value that reads as a number is not quoted.
std::string BuildFilterText(std::string_view fieldName, std::string_view op, std::string_view value,
                            bool numeric);

// A message box through the application (host code page texts; `utf8Text` is converted).
void ShowMessage(vcl::Application* app, std::string_view utf8Text, vcl::MsgIcon icon);

}  // namespace gridkit
