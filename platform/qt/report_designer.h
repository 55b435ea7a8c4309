// The report designer: a window over the design language of the report library
// (addons/rptkit/design.h) for the things a person changes most: the title, the orientation, the
// page header and footer texts, and for each detail band its columns (field, caption, width,
// alignment, summed or not and with how many decimals), its grouping and its total line.
//
// The report library asks for the designer through its modal form (rptkit::kDesignFormName, the
// design text in the memo rptkit::kDesignMemoName); the responder (vcl_form.h) opens this window
// instead of the plain form when the form's text reads as a design. What the window does not
// edit (paper size, margins, font) is kept as the text had it. OK writes the design text back
// into the memo and gives the form the OK result; a design the language refuses (for instance a
// summed field that is no column) is shown and the window stays open. Cancel leaves the memo as
// it was.
//
// Widgets (object names): "title", "landscape", "headerLeft", "headerCenter", "headerRight",
// "footerLeft", "footerCenter", "footerRight", "band" (combo box of the bands), "addBand",
// "removeBand", "bandTable" (spin box: the table the band prints), "columns" (table: field,
// caption, width, alignment, sum, decimals), "addColumn", "removeColumn", "columnUp",
// "columnDown", "groupField", "groupLabel", "total", "totalLabel", "ok", "cancel".
//
// Thread safety: the user-interface thread, with a QApplication alive.
#pragma once

#include <QDialog>
#include <memory>

#include "addons/rptkit/design.h"

namespace vcl {
class Form;
}

namespace qtui {

class ReportDesigner : public QDialog {
 public:
  explicit ReportDesigner(const rptkit::Design& design, QWidget* parent = nullptr);
  ~ReportDesigner() override;

  // The design as the widgets say now.
  rptkit::Design Current() const;
  // The design text of Current(); raises rptkit::DesignError when the language refuses it.
  std::string Text() const;

  void accept() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the designer for the report library's design form: answers false when the form is not
// that form or its text does not read as a design (the caller then shows the plain form).
bool RunReportDesigner(vcl::Form& form);

}  // namespace qtui
