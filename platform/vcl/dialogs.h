// Common dialogs (font, print, save) and the printer slot.
//
// A dialog is a component with the properties a person changes; `Execute` hands it to the
// responder (message_box.h) of the application that owns it (application.h) and answers whether
// the person confirmed. A cancelled
// dialog keeps the properties it had before `Execute` (a responder may change them and then
// cancel; the dialog puts them back).
//
// The printer is a text device in a slot of each binary: empty while no printer is installed (the
// screens check `PrinterFor` of application.h and say so). A printer receives a document as lines,
// each in a font, split into pages by `NewPage`.
//
// Thread safety: none; user-interface thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/vcl/component.h"

namespace vcl {

class FontDialog : public Component {
 public:
  explicit FontDialog(Component* owner = nullptr);
  Font& GetFont() { return font_; }
  const Font& GetFont() const { return font_; }
  void SetFont(const Font& font) { font_ = font; }
  bool Execute();

 private:
  Font font_;
};

class PrintDialog : public Component {
 public:
  explicit PrintDialog(Component* owner = nullptr);
  int Copies() const { return copies_; }
  void SetCopies(int v) { copies_ = v; }
  bool Collate() const { return collate_; }
  void SetCollate(bool v) { collate_ = v; }
  bool Execute();

 private:
  int copies_ = 1;
  bool collate_ = false;
};

class SaveDialog : public Component {
 public:
  explicit SaveDialog(Component* owner = nullptr);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string_view v) { fileName_ = std::string(v); }
  const std::string& Title() const { return title_; }
  void SetTitle(std::string_view v) { title_ = std::string(v); }
  // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string_view v) { filter_ = std::string(v); }
  const std::string& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(std::string_view v) { defaultExt_ = std::string(v); }
  const std::string& InitialDir() const { return initialDir_; }
  void SetInitialDir(std::string_view v) { initialDir_ = std::string(v); }
  // Asking before replacing an existing file is the responder's part.
  bool OverwritePrompt() const { return overwritePrompt_; }
  void SetOverwritePrompt(bool v) { overwritePrompt_ = v; }
  bool Execute();

 private:
  std::string fileName_, title_, filter_, defaultExt_, initialDir_;
  bool overwritePrompt_ = true;
};

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  virtual ~Printer() = default;

  virtual std::string Name() const = 0;
  // A document: BeginDoc, lines and page breaks, EndDoc (which ends the print job). Device
  // errors are raised as std::runtime_error.
  virtual void BeginDoc(std::string_view title) = 0;
  virtual void WriteLine(std::string_view line, const Font& font) = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  // Aborts a document that was begun.
  virtual void Abort() = 0;
  // Prints a finished PDF document (a report rendered elsewhere) `copies` times. Answers false
  // when this device takes only text documents; device errors are raised as std::runtime_error.
  virtual bool PrintDocument(const std::string& pdfPath, std::string_view title, int copies) {
    (void)pdfPath, (void)title, (void)copies;
    return false;
  }
};

// The process's printer, or nullptr while none is installed.
Printer* CurrentPrinter();
// Installs a printer (nullptr: none); answers the one it replaces. The slot borrows it.
Printer* SetPrinter(Printer* printer);
inline bool PrinterInstalled() { return CurrentPrinter() != nullptr; }

}  // namespace vcl
