/*
 * Keeps a client dataset in step with a class description fetched from the application server, so
 * that rows can be searched, shown, edited, checked and saved by property. Init and ApplyClassDesc
 * load the description and build one EntityProp per property, plus a name index. Search and Read
 * send a descriptor and the condition rebuilt by BuildServerCondition; SetClassData then loads the
 * packet, and Bind links each field to its property through the field's tag. Cell text passes
 * through FieldGetText and DisplayText. Typed text passes through FieldSetText and SetPropText,
 * which run hooks, validation and reference lookups. Post fills auto keys and defaults, the
 * beforePost handler runs PrePostChecks, and Save sends the change log in one call.
 */
#include "logquery/entity/sys_class_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "logquery/entity/sys_stream.h"
#include "logquery/expr/entity_scripts.h"
#include "logquery/host/app_server_interface.h"
#include "logquery/host/module_state.h"
#include "logquery/host/session.h"
#include "logquery/host/system_variables.h"
#include "logquery/host/util.h"
#include "platform/core/code_page.h"
#include "platform/core/number_format.h"
#include "platform/core/text.h"

namespace logquery {

namespace {

using core::Variant;

// Converts a UTF-8 literal into the host code page; every message shown to the user or written to
// the log goes through it.
std::string Host(std::string_view utf8) { return core::Utf8ToHost(utf8); }
std::string Trimmed(std::string_view text) { return std::string(core::Trim(text)); }

// `text` without its leading and trailing blanks, kept in its own buffer (no copy when it has
// none, as most field texts).
std::string TrimmedInPlace(std::string text) {
  const std::string_view kept = core::Trim(text);
  if (kept.size() == text.size()) return text;
  // kept is a view into text, so its offset comes from the pointer difference. Example: "  ab "
  // gives a kept size of 2 and from 2, and the result is "ab".
  const auto from = static_cast<std::size_t>(kept.data() - text.data());
  return text.substr(from, kept.size());
}

// Init and Search show kLogQueryErrorText for this class number instead of logging the exception
// and showing the general data error.
constexpr std::int32_t kLogClass = 1017;

// Bind attaches no text handlers to fields of these types, and Post never fills defaults or auto
// keys into them.
bool IsBlobType(dataset::FieldType type) {
  using dataset::FieldType;
  return type == FieldType::kBlob || type == FieldType::kGraphic || type == FieldType::kOleObject ||
         type == FieldType::kDbaseOle || type == FieldType::kTypedBinary ||
         type == FieldType::kBytes || type == FieldType::kVarBytes;
}

// DisplayText and SetValueText use this to tell a type-22 value kept in a character column from
// one kept in a numeric or boolean column.
bool IsTextType(dataset::FieldType type) {
  return type == dataset::FieldType::kString || type == dataset::FieldType::kWideString ||
         type == dataset::FieldType::kFixedChar;
}

bool IsDateType(dataset::FieldType type) {
  return type == dataset::FieldType::kDate || type == dataset::FieldType::kTime ||
         type == dataset::FieldType::kDateTime;
}

// A kind-1 reference to enum class 1. DisplayText shows one of two host words for it, and
// SetValueText stores "1" or "0".
bool IsYesNo(const TSysPropDesc& prop) { return prop.RefKind == 1 && prop.RefClass == 1; }
// Kinds 1 to 4 all count as references. ConvertConditionValue and OpenReference look kind 1 up in
// tSysEnumValue and the other kinds in the property's RefTable.
bool IsReference(const TSysPropDesc& prop) { return prop.RefKind >= 1 && prop.RefKind <= 4; }

// Optional sign, digits, optional point with digits, optional exponent; blanks around ignored.
bool IsPlainNumber(std::string_view text) {
  text = core::Trim(text);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    std::size_t decimals = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++decimals;
    // A point must be followed by digits, so "3." is refused even though "3" alone passes.
    if (decimals == 0) return false;
    digits += decimals;
  }
  // Text that is only a sign, or only a point, has no digits and is refused.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Any text left after the exponent, for example a thousands separator as in "1,000", makes the
  // whole text fail.
  return i == text.size();
}

// QuoteValue always writes values of these data type codes as quoted literals, and it does so even
// when the value is empty.
bool QuotedCode(int dataType) {
  return (dataType >= 1 && dataType <= 10) || (dataType >= 21 && dataType <= 24) || dataType == 26;
}

// For these codes QuoteValue writes either a plain number or "0", and SetValueText cuts the value
// to the property's Decimals.
bool NumberCode(int dataType) { return dataType >= 11 && dataType <= 20; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// One printf-style directive applied to one value: "%[-][width][.precision]type" with the types
// s, d, u, x, f, e, g, n and m; "%%" is a percent sign. Text around the directive is copied.
std::string FormatOne(std::string_view format, const Variant& value) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::string directive = "%";
    while (j < format.size() &&
           (format[j] == '-' || (format[j] >= '0' && format[j] <= '9') || format[j] == '.')) {
      directive += format[j++];
    }
    // Only '-', digits and '.' are collected as flags. When the format ends inside a directive,
    // the loop breaks, so that directive and anything after it are dropped.
    if (j >= format.size()) break;
    // OR-ing with 0x20 lowercases ASCII letters, so "%D" and "%d" select the same case.
    const char type = static_cast<char>(format[j] | 0x20);
    char buffer[512];
    switch (type) {
      case 's':
        // Each case adds the C conversion its argument needs, with ll for 64-bit integers; for
        // example "%5d" becomes "%5lld". Any result longer than the 512-byte buffer is cut off by
        // snprintf.
        std::snprintf(buffer, sizeof buffer, (directive + "s").c_str(),
                      value.ToByteString().c_str());
        break;
      case 'd':
        std::snprintf(buffer, sizeof buffer, (directive + "lld").c_str(),
                      static_cast<long long>(value.ToInt64()));
        break;
      case 'u':
        std::snprintf(buffer, sizeof buffer, (directive + "llu").c_str(),
                      static_cast<unsigned long long>(value.ToInt64()));
        break;
      case 'x':
        std::snprintf(buffer, sizeof buffer, (directive + "llX").c_str(),
                      static_cast<unsigned long long>(value.ToInt64()));
        break;
      case 'e':
      case 'g':
      case 'f':
        std::snprintf(buffer, sizeof buffer, (directive + type).c_str(), value.ToDouble());
        break;
      case 'n':
      case 'm': {
        // Number with thousands separators and (by default) two decimals.
        const std::size_t point = directive.find('.');
        int decimals = 2;
        // Width is ignored and only the precision counts. Example: "%.3n" gives picture
        // "#,##0.000", "%n" gives "#,##0.00", and "%.0m" gives "#,##0".
        if (point != std::string::npos) decimals = std::atoi(directive.c_str() + point + 1);
        std::string picture = "#,##0";
        if (decimals > 0) picture += "." + std::string(static_cast<std::size_t>(decimals), '0');
        std::snprintf(buffer, sizeof buffer, "%s",
                      core::FormatFloat(picture, value.ToDouble()).c_str());
        break;
      }
      default:
        // Any other type letter throws. DisplayText catches the exception and shows the cell as
        // empty.
        throw core::VariantError("bad format");
    }
    out += buffer;
    // Moves i onto the type letter; the loop's own ++i then steps past it.
    i = j;
  }
  return out;
}

#pragma GCC diagnostic pop

// Rounds to four decimals: 1.23456 becomes 12345.6, which rounds to 12346 and gives 1.2346. Text
// that is not a number throws, and DisplayText turns that into an empty cell.
double MoneyValue(std::string_view source) {
  double value = 0;
  if (!core::TryStrToFloat(source, &value)) throw core::VariantError("not a number");
  return std::round(value * 10000.0) / 10000.0;
}

// The value a field had before the edit, as text; empty for null and for binary values.
std::string OldText(const dataset::Field& field) {
  // SetPropText and PrePostChecks pass this text as the old value to the validation and before-set
  // hooks.
  const Variant old = field.OldValue();
  std::string text;
  if (old.IsNull() || old.IsEmpty() || old.IsByteArray() || !old.TryToByteString(&text)) return "";
  return text;
}

// The picture of a real number column shown with `decimals` decimals (at most 10).
std::string_view DecimalsPicture(int decimals) {
  // Example: 2 decimals takes the first 5 characters, "#0.00". Zero or fewer decimals gives "#0",
  // and 12 is clamped to 10, which takes the whole picture.
  constexpr std::string_view kDecimals = "#0.0000000000";
  decimals = std::min(decimals, 10);
  return decimals > 0 ? kDecimals.substr(0, static_cast<std::size_t>(decimals) + 3) : "#0";
}

// True when the text is exactly "0" or parses to a value below 1e-6 in magnitude. Text that does
// not parse is never blanked.
bool BlankZero(std::string_view source) {
  double value = 0;
  if (!core::TryStrToFloat(source, &value)) return false;
  return core::Trim(source) == "0" || std::fabs(value) < 1e-06;
}

}  // namespace

// Only single-byte a–z are changed. The index steps by the code page's character length, so the
// trail bytes of a double-byte character are never altered; the minimum of 1 keeps the loop
// moving.
std::string HostUpper(std::string_view text) {
  std::string out(text);
  const int codePage = core::HostCodePage();
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t length = std::max<std::size_t>(1, core::CharLength(out, i, codePage));
    if (length == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
    i += length;
  }
  return out;
}

// Example: O'Brien becomes O''Brien. No outer quotes are added; callers add them.
std::string DoubleQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// Makes one pass over the text. At each position outside a literal, the first ref whose name
// matches there wins, so the order of refs decides between names where one begins another. Text
// inside quotes is copied unchanged.
std::string ReplaceReferences(std::string_view text, const std::vector<Reference>& refs) {
  std::string out;
  out.reserve(text.size());
  const int codePage = core::HostCodePage();
  bool inLiteral = false;
  for (std::size_t i = 0; i < text.size();) {
    if (!inLiteral) {
      const Reference* match = nullptr;
      for (const Reference& ref : refs) {
        if (!ref.name.empty() && text.substr(i, ref.name.size()) == ref.name) {
          match = &ref;
          break;
        }
      }
      if (match != nullptr) {
        // A quote right before or after an inserted literal would pair with the literal's own
        // quote into an escaped one and merge both literals: keep them apart.
        const std::string& value = match->value;
        if (!value.empty() && value.front() == '\'' && !out.empty() && out.back() == '\'') {
          out += ' ';
        }
        out += value;
        i += match->name.size();
        // Example: the text "[A]'x'" with the value "'5'" would give "'5''x'", which reads as one
        // literal; the space makes it "'5' 'x'".
        if (!value.empty() && value.back() == '\'' && i < text.size() && text[i] == '\'') {
          out += ' ';
        }
        continue;
      }
    }
    // A doubled quote inside a literal toggles twice, so it keeps the literal open.
    if (text[i] == '\'') inLiteral = !inLiteral;
    // The whole multibyte character is copied at once, so a trail byte is never read as a quote or
    // as the start of a name.
    const std::size_t length = std::max<std::size_t>(1, core::CharLength(text, i, codePage));
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

// An empty from returns the text unchanged, because find would otherwise match at every position
// forever. Matches are taken left to right without overlap: "aaa" with from "aa" and to "b" gives
// "ba".
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) return std::string(text);
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// Returns null while the owning entity is closed, even if a field pointer is still stored.
dataset::Field* EntityProp::BoundField() const { return owner_->Active() ? field_ : nullptr; }
const ExpressionEntity& EntityProp::Owner() const { return *owner_; }

// PrePostChecks is hooked to beforePost, so it runs inside the base dataset's Post, after
// TSysClassEntity::Post has filled auto keys and defaults.
TSysClassEntity::TSysClassEntity(std::int32_t classNumber) : classDesc_(0, classNumber) {
  Events().beforePost = [this](dataset::ClientDataSet&) { PrePostChecks(); };
  Events().beforeDelete = [this](dataset::ClientDataSet&) { BeforeDeleteRecord(); };
}

TSysClassEntity::~TSysClassEntity() = default;

// The entity is itself the client dataset, so the const_cast only returns this object as a mutable
// dataset reference.
dataset::ClientDataSet& TSysClassEntity::DataSet() const {
  return const_cast<TSysClassEntity&>(*this);
}

const ExpressionProperty& TSysClassEntity::Prop(int index) const {
  // The index is not checked; it must lie in 0 to props_.size()-1, in the order ApplyClassDesc
  // created the bindings.
  return *props_[static_cast<std::size_t>(index)];
}

const ExpressionProperty* TSysClassEntity::PropByName(std::string_view name,
                                                      bool orFieldName) const {
  // nameIndex_ is rebuilt at the end of each ApplyClassDesc; a negative index means no property
  // has that name.
  const int index = nameIndex_.Find(name, orFieldName);
  return index < 0 ? nullptr : props_[static_cast<std::size_t>(index)].get();
}

EntityProp* TSysClassEntity::Binding(const TSysPropDesc& prop) const {
  const auto found = byDesc_.find(&prop);
  return found == byDesc_.end() ? nullptr : found->second;
}

dataset::Field* TSysClassEntity::FieldOf(const TSysPropDesc& prop) const {
  const EntityProp* binding = Binding(prop);
  // Returns null before Bind, after a failed load and while the dataset is closed. Every caller in
  // this file skips a property in that case.
  return binding != nullptr && binding->bound_ && Active() ? binding->field_ : nullptr;
}

dataset::Field* TSysClassEntity::NameFieldOf(const TSysPropDesc& prop) const {
  const EntityProp* binding = Binding(prop);
  return binding != nullptr && binding->bound_ && Active() ? binding->nameField_ : nullptr;
}

std::string TSysClassEntity::FieldText(const dataset::Field& field) const {
  return field.AsString();
}

// Any exception from the log call is swallowed, so a failure report never raises a second
// exception from inside a catch block.
void TSysClassEntity::LogError(std::string_view location, std::string_view message) {
  try {
    AppServer().WriteErrorLog(GetCurLoginId(), location, message);
  } catch (const std::exception&) {
    // The log entry is best effort: the caller reports the original fault itself.
  }
}

void TSysClassEntity::ShowText(std::string_view hostText) { UApp().ShowInfo(hostText); }

void TSysClassEntity::ShowSaveError(std::string_view message) {
  // A message that begins with '@' is shown to the user without the '@', up to 2048 characters;
  // for example "@Code exists" shows "Code exists". Every other message is replaced by the general
  // save-error text.
  if (!message.empty() && message[0] == '@') {
    ShowText(message.substr(1, 2048));
  } else {
    ShowText(Host(kSaveErrorBoxText));
  }
}

// ---------------------------------------------------------------- Init

bool TSysClassEntity::Init(int langType) {
  // A loaded class answers without a server call when langType is 0 or matches the loaded
  // language; any other language reloads the description.
  if (initialized_ && (langType == 0 || langType == classDesc_.LangType())) return true;
  try {
    const Variant answer = AppServer().GetClassDesc(classDesc_.ClassID(), langType);
    // When the answer is not a packet, the old description stays in place, and the result tells
    // whether an earlier load succeeded.
    if (!answer.IsByteArray()) return initialized_;
    ApplyClassDesc(answer);
    return true;
  } catch (const std::exception& e) {
    if (classDesc_.ClassID() == kLogClass) {
      ShowText(Host(kLogQueryErrorText));
    } else {
      // The stored error text joins the exception text to the class number, so the log entry names
      // the class that failed to load.
      errorText_ = std::string(e.what()) + "\r\n\r\n" + Host("数据类号为：") +
                   std::to_string(classDesc_.ClassID()) + Host("初始化失败!");
      LogError("TSysClassEntity.Init", errorText_);
      ShowText(Host(kDataErrorText));
    }
    return initialized_;
  }
}

// The old bindings and the name index are dropped before the description is reloaded; they are
// rebuilt for the new property objects at the end of this method.
void TSysClassEntity::ApplyClassDesc(const Variant& answer) {
  props_.clear();
  byDesc_.clear();
  nameIndex_.Clear();
  classDesc_.LoadFromVariant(answer, true);
  std::string codes;
  for (int n = 1; n <= classDesc_.PropCount(); ++n) {
    TSysPropDesc& prop = *classDesc_.PropByNo(n);
    prop.Placed = false;
    // Builds ",'CODE'" for each property with a text code, with quotes doubled; for example
    // ",'A1','B''2'". The leading comma is removed before the list is used.
    if (!prop.TextCode.empty()) codes += ",'" + DoubleQuotes(Trimmed(prop.TextCode)) + "'";
    if (!prop.Condition.empty()) {
      const std::string upper = HostUpper(prop.Condition);
      const std::string expanded = ExpandSystemVariables(upper);
      // A condition is stored back only when system variables changed it. Only then is
      // conditionsChanged_ set, which makes SearchDescriptor send the full description from then
      // on.
      if (expanded != upper) {
        prop.Condition = expanded;
        conditionsChanged_ = true;
      }
    }
    if (!prop.LinkCondition.empty()) {
      const std::string upper = HostUpper(prop.LinkCondition);
      const std::string expanded = ExpandSystemVariables(upper);
      // Link conditions are expanded the same way but never set conditionsChanged_;
      // ExpandFieldRefs reads them when a reference is looked up.
      if (expanded != upper) prop.LinkCondition = expanded;
    }
  }
  if (!codes.empty()) {
    try {
      dataset::ClientDataSet texts;
      // The code list sent to the server is limited to 4096 characters after the leading comma is
      // removed.
      const std::string list = codes.substr(1, 4096);
      if (OpenClientDataSet(texts,
                            "SELECT TextCode, ExpText FROM tSysText WHERE OrgCode='*' And "
                            "FileType=3 And TextCode in (" +
                                list + ")")) {
        dataset::Field* code = texts.FindField("TextCode");
        dataset::Field* exp = texts.FindField("ExpText");
        // If either column is missing from the answer, the loop ends at once and no expression
        // texts are set.
        for (texts.First(); code != nullptr && exp != nullptr && !texts.Eof(); texts.Next()) {
          const std::string rowCode = HostUpper(Trimmed(code->AsString()));
          for (int i = 0; i < classDesc_.PropCount(); ++i) {
            TSysPropDesc& prop = *classDesc_.PropAt(i);
            // Every property whose trimmed, upper-cased code equals the row's code receives the
            // text, so properties that share a code also share the text.
            if (HostUpper(Trimmed(prop.TextCode)) == rowCode) prop.ExpText = exp->AsString();
          }
        }
      }
    } catch (const std::exception&) {
      // Expression texts are optional: a class without them still works.
    }
  }
  classDesc_.AssignDisplayPositions();
  const std::string keys = Trimmed(classDesc_.KeyFields());
  // The description lists key columns separated by commas, while the index expects semicolons:
  // "A,B" becomes "A;B".
  if (!keys.empty()) SetIndexFieldNames(ReplaceAll(keys, ",", ";"));
  for (int i = 0; i < classDesc_.PropCount(); ++i) {
    props_.push_back(std::make_unique<EntityProp>(this, classDesc_.PropAt(i)));
    // props_ follows PropAt order, so the binding at index i is the one Bind tags with i+1 and
    // FieldGetText finds again at tag-1.
    byDesc_[classDesc_.PropAt(i)] = props_.back().get();
  }
  // The index is built from the finished props_, so PropByName can return these bindings.
  nameIndex_.Build(*this);
  initialized_ = true;
}

// ---------------------------------------------------------------- opening

bool TSysClassEntity::OpenClientDataSet(dataset::ClientDataSet& dataset, std::string_view sql) {
  // An answer that is not a packet returns false without a message. A failure while loading the
  // data is logged and shown.
  const Variant answer = AppServer().ExecSql(sql);
  if (!answer.IsByteArray()) return false;
  try {
    dataset.UpdateIndexDefs();
    dataset.SetData(answer);
    return true;
  } catch (const std::exception& e) {
    LogError("TSysClassEntity.OpenClientDataSet", e.what());
    ShowText(Host(kDataErrorText));
    return false;
  }
}

Variant TSysClassEntity::SearchDescriptor() {
  // Once any condition was rewritten, every later search sends the full description and clears the
  // cached server text, because the server must see the new conditions.
  if (conditionsChanged_) {
    classDesc_.Rec().FullDesc = true;
    classDesc_.SetServerText("");
  }
  if (classDesc_.Rec().FullDesc) return classDesc_.SaveToVariant(true);
  // Without the full description, only a header is sent, carrying the select, search and from
  // settings of the loaded class.
  TSysClassDesc header(classDesc_.LangType(), classDesc_.ClassID());
  const TSysClassDescRec& rec = classDesc_.Rec();
  header.Rec().FullDesc = rec.FullDesc;
  header.Rec().SelectMode = rec.SelectMode;
  header.Rec().SearchMode = rec.SearchMode;
  header.Rec().SearchOption = rec.SearchOption;
  header.Rec().FromText = rec.FromText;
  header.Rec().ServerText.clear();
  return header.SaveToVariant(false);
}

Variant TSysClassEntity::SaveDescriptor() const {
  // Save sends the full description or a header with SelectMode off and FromText empty; unlike
  // SearchDescriptor, it does not look at conditionsChanged_.
  if (classDesc_.Rec().FullDesc) return classDesc_.SaveToVariant(true);
  TSysClassDesc header(classDesc_.LangType(), classDesc_.ClassID());
  header.Rec().FullDesc = false;
  header.Rec().SelectMode = false;
  header.Rec().SearchMode = classDesc_.Rec().SearchMode;
  header.Rec().SearchOption = classDesc_.Rec().SearchOption;
  header.Rec().ServerText.clear();
  header.Rec().FromText.clear();
  return header.SaveToVariant(false);
}

// Each condition is backed up before it is translated. Search and Read always call
// RestorePropConditions afterwards, even when the server call throws, so the translated forms
// exist only for the length of that call.
void TSysClassEntity::TranslatePropConditions() {
  for (int i = 0; i < classDesc_.PropCount(); ++i) {
    TSysPropDesc& prop = *classDesc_.PropAt(i);
    if (prop.Condition.empty()) continue;
    prop.ConditionBackup = prop.Condition;
    const std::string translated = TranslateCondition(prop.Condition, false);
    // The base TranslateCondition without values only upper-cases the text, so nothing changes
    // here unless an override, such as the one TSysMasterDetail declares, returns something else.
    if (translated != HostUpper(prop.Condition)) {
      prop.Condition = translated;
      conditionsChanged_ = true;
      classDesc_.SetServerText("");
    }
  }
}

void TSysClassEntity::RestorePropConditions() {
  for (int i = 0; i < classDesc_.PropCount(); ++i) {
    TSysPropDesc& prop = *classDesc_.PropAt(i);
    // Only non-empty conditions are restored, which are exactly the ones that were backed up.
    if (!prop.Condition.empty()) prop.Condition = prop.ConditionBackup;
  }
}

bool TSysClassEntity::Search(std::string_view columns, std::string_view where, int option, int mode,
                             std::string_view order) {
  // Timings are recorded only when the column list is kSearchTimingColumns; SearchStart is set by
  // SearchColumns before it calls this method.
  const bool timing = columns == kSearchTimingColumns;
  (void)Init(0);
  bool result = false;
  try {
    classDesc_.SetSearchMode(static_cast<std::uint8_t>(mode));
    classDesc_.SetSearchOption(static_cast<std::uint8_t>(option));
    // The server condition must be built before the descriptor is made and the server is called,
    // because the call sends serverCondition_.
    BuildServerCondition(where);
    Variant packet;
    TranslatePropConditions();
    try {
      packet = AppServer().SearchClass(SearchDescriptor(), columns, serverCondition_, order);
    } catch (...) {
      RestorePropConditions();
      throw;
    }
    RestorePropConditions();
    const SearchDiagnostics& last = LastSearch();
    if (timing) {
      for (int i = 0; i < 5; ++i) {
        // Each time is the difference from SearchStart scaled by 100000; the first five come from
        // the server, the next two from the client's receive and unpack steps.
        SearchTimes[i] = (last.serverTimes[static_cast<std::size_t>(i)] - SearchStart) * 100000;
      }
      SearchTimes[5] = (last.callReturned - SearchStart) * 100000;
      SearchTimes[6] = (last.decompressed - SearchStart) * 100000;
      // The total is the packet's high bound, or -1 when the server sent no packet.
      TotalCount = packet.IsByteArray() ? packet.HighBound() : -1;
      PackedSize = last.lastSearchCount;
      CallElapsed = (core::Now() - SearchStart) * 100000;
    }
    result = SetClassData(packet);
    if (timing) {
      LoadElapsed = (core::Now() - SearchStart) * 100000;
    } else {
      // Without timing, TotalCount is the server's count for the last search.
      TotalCount = last.lastSearchCount;
    }
  } catch (const std::exception& e) {
    if (classDesc_.ClassID() == kLogClass) {
      ShowText(Host(kLogQueryErrorText));
    } else {
      LogError("TSysClassEntity.Search", e.what());
      ShowText(Host(kDataErrorText));
    }
    result = false;
  }
  return result;
}

bool TSysClassEntity::SearchWhere(std::string_view where, std::string_view order, int option,
                                  int mode) {
  // Going back from a column list to all columns clears the cached server text, so the next search
  // is built for the full row again.
  if (!columnList_.empty()) {
    classDesc_.SetServerText("");
    columnList_.clear();
  }
  const bool result = Search("", where, option, mode, order);
  if (Active() && !IsEmpty()) First();
  return result;
}

bool TSysClassEntity::SearchColumns(std::string_view columns, std::string_view where, int option,
                                    int mode, std::string_view order) {
  SearchStart = core::Now();
  // The cached server text is cleared only when the column list changes, so repeating the same
  // list reuses it.
  if (columns != columnList_) {
    classDesc_.SetServerText("");
    columnList_ = std::string(columns);
  }
  const bool result = Search(columns, where, option, mode, order);
  if (Active() && !IsEmpty()) First();
  return result;
}

// Returns true only when at least one row arrived; SetClassData's own result is not used.
bool TSysClassEntity::Read(std::string_view condition, int mode) {
  (void)Init(0);
  try {
    classDesc_.SetSearchMode(static_cast<std::uint8_t>(mode));
    Variant packet;
    TranslatePropConditions();
    try {
      packet = AppServer().ReadClass(SearchDescriptor(), condition);
    } catch (...) {
      RestorePropConditions();
      throw;
    }
    RestorePropConditions();
    (void)SetClassData(packet);
    return Active() && !IsEmpty();
  } catch (const std::exception& e) {
    LogError("TSysClassEntity.Read", e.what());
    ShowText(Host(kDataErrorText));
    return false;
  }
}

bool TSysClassEntity::SetClassData(const Variant& packet) {
  if (!packet.IsByteArray()) return false;
  bool result = false;
  const dataset::DataSetEvents::Handler afterScroll = Events().afterScroll;
  try {
    // A pending edit is cancelled through the base class, which skips this entity's Cancel with
    // its AutoSave and DataChanged steps.
    if (State() == dataset::DataSetState::kEdit || State() == dataset::DataSetState::kInsert) {
      dataset::ClientDataSet::Cancel();
    }
    UpdateIndexDefs();
    Close();
    DisableControls();
    // While the packet loads, controls are disabled and afterScroll is detached, so no scroll
    // handler runs against half-bound fields. The bindings are cleared so that no pointer to a
    // field of the old data remains.
    Events().afterScroll = nullptr;
    for (auto& binding : props_) {
      binding->bound_ = false;
      binding->field_ = binding->nameField_ = nullptr;
    }
    SetData(packet);
    Bind();
    DataChanged();
    result = true;
  } catch (const std::exception& e) {
    LogError("TSysClassEntity.SetClassData", e.what());
    ShowText(Host(kDataErrorText));
    result = false;
  }
  // The handler is restored and then called once, whether or not loading succeeded, so listeners
  // see the final position.
  Events().afterScroll = afterScroll;
  // Controls are enabled only if they are still disabled, because a failure before DisableControls
  // leaves them enabled.
  if (ControlsDisabled()) EnableControls();
  if (afterScroll) afterScroll(*this);
  return result;
}

void TSysClassEntity::Bind() {
  for (int i = 0; i < FieldCount(); ++i) {
    dataset::Field& field = Fields(i);
    // Fields with no matching property, or whose property has no binding, keep their tag and
    // default text handling.
    TSysPropDesc* prop = classDesc_.PropByColumn(field.FieldName());
    if (prop == nullptr) continue;
    EntityProp* binding = Binding(*prop);
    if (binding == nullptr) continue;
    binding->bound_ = true;
    binding->field_ = &field;
    // The tag is the binding's position in props_ plus one. For example, the third binding gives
    // tag 3, and FieldGetText and FieldSetText read it back as index 2. Tag 0 stays free to mean
    // that a field is unbound.
    field.SetTag(
        static_cast<std::intptr_t>(std::find_if(props_.begin(), props_.end(),
                                                [&](const auto& p) { return p.get() == binding; }) -
                                   props_.begin() + 1));
    binding->nameField_ = nullptr;
    const int n = -prop->NamePropNo;
    // A negative NamePropNo -n names property n, whose column holds the display name. Otherwise
    // the name column is the field name with "$" appended, so "Dept" uses "Dept$". When neither
    // exists, nameField_ stays null.
    if (prop->NamePropNo < 0 && n >= 1 && n <= classDesc_.PropCount()) {
      binding->nameField_ = FindField(classDesc_.PropByNo(n)->FieldName);
    } else {
      binding->nameField_ = FindField(prop->FieldName + "$");
    }
    // Blob fields keep the dataset's own text handling; every other field shows and takes text
    // through this entity.
    if (!IsBlobType(field.DataType())) {
      field.SetOnGetText(
          [this](const dataset::Field& f, bool display) { return FieldGetText(f, display); });
      field.SetOnSetText(
          [this](dataset::Field& f, std::string_view text) { FieldSetText(f, text); });
    }
  }
}

// ---------------------------------------------------------------- conditions

std::string TSysClassEntity::QuoteValue(int dataType, std::string_view text) {
  // Examples: code 5 with " O'B " gives 'O''B'. Code 12 with "" gives 0, with "1e3" gives 1e3, and
  // with "12a" gives 0. A code without a rule turns "x" into 'x'. A quoted code turns empty text
  // into '' because that test comes first.
  if (QuotedCode(dataType)) return "'" + DoubleQuotes(core::Trim(text)) + "'";
  if (text.empty()) return "0";
  if (NumberCode(dataType)) return IsPlainNumber(text) ? std::string(text) : "0";
  // Codes without a quoting rule: a number goes as it is; anything else becomes a literal so
  // that no value can change the statement around it.
  if (IsPlainNumber(text)) return std::string(text);
  return "'" + DoubleQuotes(core::Trim(text)) + "'";
}

TSysPropDesc* TSysClassEntity::FindProp(std::string_view name, bool /*searchRelated*/) {
  // "[Caption]" is looked up by its upper-cased caption, and a plain name by its column. A
  // "PREFIX.NAME" form is accepted only when the prefix equals the class caption or the table
  // name, so another table's column gives null.
  const bool bracketed = name.size() >= 2 && name.front() == '[' && name.back() == ']';
  std::string key = bracketed ? HostUpper(name.substr(1, name.size() - 2)) : std::string(name);
  const std::size_t dot = key.find('.');
  if (dot != std::string::npos) {
    const std::string prefix = HostUpper(key.substr(0, dot));
    if (prefix != HostUpper(classDesc_.ClassCaption()) &&
        prefix != HostUpper(classDesc_.TableName())) {
      return nullptr;
    }
    key = key.substr(dot + 1);
  }
  return bracketed ? classDesc_.PropByCaption(key) : classDesc_.PropByColumn(key);
}

std::string TSysClassEntity::ConvertConditionValue(std::string_view value,
                                                   std::string_view written) {
  // Without a column token before it, the value goes on exactly as it was written, only trimmed.
  if (lastConditionColumn_.empty()) return Trimmed(written);
  if (value.size() >= 2 && value.front() == '#' && value.back() == '#') {
    // Passed on unquoted; a quote the user doubled inside a quoted token stays doubled.
    return DoubleQuotes(value.substr(1, value.size() - 2));
  }
  const TSysPropDesc* prop = FindProp(lastConditionColumn_, true);
  if (prop == nullptr) return Trimmed(written);
  std::string converted(value);
  std::string sql;
  // For a kind-1 column, the value is taken as an enum value name and replaced by its id. For kind
  // 3 with a name column, it is taken as a name and replaced by its code. If no row is found, the
  // typed value is kept.
  if (prop->RefKind == 1) {
    sql = " SELECT EnumValueID  FROM tSysEnumValue  WHERE EnumTypeID=" +
          std::to_string(prop->RefClass) + "      AND EnumValueName='" + DoubleQuotes(value) + "'";
  } else if (prop->RefKind == 3 && !prop->RefNameColumn.empty()) {
    sql = " SELECT " + prop->RefCodeColumn + " FROM " + prop->RefTable + " WHERE " +
          prop->RefNameColumn + "=" + QuoteValue(prop->RefCodeType, value);
  }
  if (!sql.empty()) {
    dataset::ClientDataSet rows;
    if (OpenClientDataSet(rows, sql) && !rows.IsEmpty() && rows.FieldCount() > 0) {
      rows.First();
      converted = Trimmed(rows.Fields(0).AsString());
    }
  }
  // The result is always quoted according to the column's own data type, so a looked-up id is
  // written as that column expects.
  return QuoteValue(prop->DataType, converted);
}

// Works in two stages: the character loop cuts the text into tokens at blanks, quotes, brackets,
// parentheses and relational operators, and classify appends each token to serverCondition_ with
// one space between them. Example: [Name]='A''s' AND Qty>=5 gives the tokens [Name], =, 'A''s',
// AND, Qty, >=, 5. The bracketed name becomes its column, and both values pass through
// ConvertConditionValue.
void TSysClassEntity::BuildServerCondition(std::string_view text) {
  serverCondition_.clear();
  lastConditionColumn_.clear();
  if (core::Trim(text).empty()) return;

  enum class Kind { kNone, kOperator, kJoiner, kOpen, kClose, kColumn, kValue };
  // The kind of the previous token decides what a bare word is: after an operator it is a value,
  // and anywhere else it is a column.
  Kind previous = Kind::kNone;
  auto append = [&](const std::string& part) {
    if (!serverCondition_.empty()) serverCondition_ += ' ';
    serverCondition_ += part;
  };
  auto classify = [&](const std::string& raw) {
    const std::string token = Trimmed(raw);
    if (token.empty()) return;
    const std::string upper = HostUpper(token);
    if (token == "=" || token == ">" || token == ">=" || token == "<" || token == "<=" ||
        token == "<>" || upper == "LIKE") {
      append(token);
      previous = Kind::kOperator;
    } else if (upper == "AND" || upper == "OR") {
      append(token);
      previous = Kind::kJoiner;
    } else if (token.find_first_not_of('(') == std::string::npos) {
      append(token);
      previous = Kind::kOpen;
    } else if (token.find_first_not_of(')') == std::string::npos) {
      append(token);
      previous = Kind::kClose;
    } else if (token.size() >= 2 && token.front() == '[' && token.back() == ']') {
      const TSysPropDesc* prop = FindProp(token, true);
      append(prop != nullptr ? prop->FieldName : token);
      lastConditionColumn_ = token;
      previous = Kind::kColumn;
    } else if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'' &&
               previous != Kind::kOpen) {
      append(
          ConvertConditionValue(ReplaceAll(token.substr(1, token.size() - 2), "''", "'"), token));
      previous = Kind::kValue;
    } else if (previous != Kind::kOperator) {
      // A bare column name is passed on as written; only the last one is kept, so that the next
      // value can be converted for it.
      append(token);
      lastConditionColumn_ = token;
      previous = Kind::kColumn;
    } else {
      append(ConvertConditionValue(token, token));
      previous = Kind::kValue;
    }
  };

  bool inQuotes = false;
  bool inBrackets = false;
  bool pending = false;
  std::string token;
  char prev = 0;
  auto finish = [&]() {
    // Resets the quote and bracket state as well, so each new token starts in plain mode.
    if (pending) classify(token);
    token.clear();
    pending = false;
    inQuotes = false;
    inBrackets = false;
  };
  auto start = [&](char c) {
    finish();
    token = std::string(1, c);
    pending = true;
  };
  const int codePage = core::HostCodePage();
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = std::max<std::size_t>(1, core::CharLength(text, i, codePage));
    if (length > 1) {
      // A double-byte character is ordinary text wherever it stands.
      if (!inQuotes && !inBrackets && pending &&
          (prev == '(' || prev == ')' || token == ">=" || token == "<=" || token == "<>" ||
           prev == '=' || prev == '>' || prev == '<')) {
        finish();
      }
      token.append(text.substr(i, length));
      pending = true;
      // The marker 'x' records that the last character was ordinary text, so the next relational
      // operator starts a new token.
      prev = 'x';
      i += length;
      continue;
    }
    const char c = text[i++];
    if (inQuotes) {
      token += c;
      // A doubled quote stands for one quote inside the literal (QuoteValue writes values so,
      // and RefCondition texts come back here through OpenReference): it must not end it.
      if (c == '\'' && i < text.size() && text[i] == '\'') {
        token += text[i++];
      } else if (c == '\'') {
        finish();
      }
    } else if (inBrackets) {
      // Inside brackets, a quote or '[' starts a new token, and ']' is added before the token
      // ends.
      if (c == '\'') {
        start(c);
        inQuotes = true;
      } else if (c == '[') {
        start(c);
        inBrackets = true;
      } else if (c == ']') {
        token += c;
        finish();
      } else {
        token += c;
      }
    } else if (c == ' ') {
      finish();
    } else if (c == '\'') {
      start(c);
      inQuotes = true;
    } else if (c == '(' || c == ')') {
      // The same parenthesis repeated is merged into one token, so "((" stays whole while "()"
      // becomes two tokens.
      if (pending && prev == c) {
        token += c;
      } else {
        start(c);
      }
    } else if (c == '[') {
      start(c);
      inBrackets = true;
    } else if (c == ']') {
      // A ']' outside brackets starts a token of its own.
      start(c);
    } else {
      const bool relation = c == '=' || c == '>' || c == '<';
      // Example: "a<>b". The '<' always ends "a", and '>' after '<' does not end the token, which
      // gives "<>". Then "b" ends the "<>" token. So "a=<b" splits into "=" and "<", because '<'
      // always starts a new token.
      const bool ends = prev == '(' || prev == ')' || token == ">=" || token == "<=" ||
                        token == "<>" || (c == '=' && prev != '>' && prev != '<') ||
                        (c == '>' && prev != '<') || c == '<' ||
                        (!relation && (prev == '=' || prev == '>' || prev == '<'));
      if (pending && ends) finish();
      token += c;
      pending = true;
    }
    prev = c;
  }
  // Flushes the last token, which has no blank after it.
  finish();
}

std::string TSysClassEntity::TranslateCondition(std::string_view text, bool withValues) {
  if (core::Trim(text).empty()) return "";
  const std::string result = HostUpper(text);
  if (!withValues) return result;
  // All names are replaced in one pass (ReplaceReferences), so a value that holds another
  // property's name is never expanded again inside its own literal.
  std::vector<Reference> refs;
  if (!ConditionReferences(result, &refs)) return "";
  return ReplaceReferences(result, refs);
}

bool TSysClassEntity::ConditionReferences(const std::string& upperText,
                                          std::vector<Reference>* refs) {
  // Only properties with a bound field, whose upper-cased TABLE.FIELD occurs in the text, add a
  // reference; a single blank value makes the whole translation fail.
  for (int n = 1; n <= classDesc_.PropCount(); ++n) {
    const TSysPropDesc& prop = *classDesc_.PropByNo(n);
    const dataset::Field* field = FieldOf(prop);
    if (field == nullptr) continue;
    std::string name = HostUpper(classDesc_.TableName() + "." + prop.FieldName);
    if (upperText.find(name) == std::string::npos) continue;
    std::string value = QuoteValue(prop.DataType, Trimmed(FieldText(*field)));
    if (core::Trim(value).empty()) return false;
    refs->push_back({std::move(name), std::move(value)});
  }
  return true;
}

// Each bound property gives two references with the same quoted value, "[FIELDNAME]" and
// "[CAPTION]", in property-number order.
std::vector<Reference> TSysClassEntity::FieldReferences() {
  std::vector<Reference> refs;
  for (int n = 1; n <= classDesc_.PropCount(); ++n) {
    const TSysPropDesc& other = *classDesc_.PropByNo(n);
    const dataset::Field* field = FieldOf(other);
    if (field == nullptr) continue;
    const std::string value = QuoteValue(other.DataType, Trimmed(FieldText(*field)));
    refs.push_back({"[" + HostUpper(other.FieldName) + "]", value});
    refs.push_back({"[" + HostUpper(other.Caption) + "]", value});
  }
  return refs;
}

std::string TSysClassEntity::ExpandFieldRefs(const TSysPropDesc& prop) {
  return ReplaceReferences(HostUpper(prop.LinkCondition), FieldReferences());
}

// The two parts are joined with AND when both are present; when both are blank the result is "".
std::string TSysClassEntity::RefCondition(const TSysPropDesc& prop) {
  const std::string a = TranslateCondition(prop.Condition, true);
  const std::string b = ExpandFieldRefs(prop);
  const bool hasA = !core::Trim(a).empty();
  const bool hasB = !core::Trim(b).empty();
  if (hasA && hasB) return a + " AND " + b;
  if (hasA) return a;
  if (hasB) return b;
  return "";
}

bool TSysClassEntity::OpenReference(dataset::ClientDataSet& dataset, const TSysPropDesc& prop,
                                    bool exact, std::string_view text, std::string* code,
                                    std::string* matchColumn) {
  // This method only clears code and matchColumn and never fills them, so ReferenceExists decides
  // on whether rows came back.
  if (code != nullptr) code->clear();
  if (matchColumn != nullptr) matchColumn->clear();
  // `exact` only matters for the article lookup, which this system's classes never use.
  (void)exact;
  bool result = false;
  try {
    // BuildServerCondition overwrites serverCondition_ and lastConditionColumn_, so both are saved
    // and put back. A lookup made while editing then leaves the entity's own search condition as
    // it was.
    const std::string saved = serverCondition_;
    const std::string savedColumn = lastConditionColumn_;
    BuildServerCondition(RefCondition(prop));
    std::string cond = serverCondition_;
    serverCondition_ = saved;
    lastConditionColumn_ = savedColumn;
    // Example: a rebuilt condition "A = 1" becomes " AND (A = 1)", ready to follow the fixed WHERE
    // part.
    if (!core::Trim(cond).empty()) cond = " AND (" + cond + ")";
    const bool hasText = !core::Trim(text).empty();
    // Kind 1 with text fetches the one enum value whose id is the text. Without text, it lists
    // every value of that enum type in display order.
    if (prop.RefKind == 1) {
      if (hasText) {
        result = OpenClientDataSet(
            dataset, " SELECT EnumValueID, EnumValueName  FROM tSysEnumValue  WHERE EnumTypeID=" +
                         std::to_string(prop.RefClass) + "      AND EnumValueID='" +
                         DoubleQuotes(text) + "'" + cond);
      } else {
        result = OpenClientDataSet(
            dataset, " SELECT EnumValueID, EnumValueName  FROM tSysEnumValue  WHERE EnumTypeID=" +
                         std::to_string(prop.RefClass) + cond + " ORDER BY DispIndex, EnumValueID");
      }
    } else if (((prop.RefKind == 3 || prop.RefKind == 4) && !prop.RefCodeColumn.empty()) ||
               (prop.RefKind == 2 && hasText)) {
      if (hasText) {
        result = OpenClientDataSet(dataset, " SELECT * FROM " + prop.RefTable + " WHERE " +
                                                prop.RefCodeColumn + "=" +
                                                QuoteValue(prop.RefCodeType, text) + cond);
      } else {
        std::string sql = "SELECT " + prop.RefCodeColumn;
        if (!prop.RefNameColumn.empty()) sql += "," + prop.RefNameColumn;
        sql += " FROM " + prop.RefTable;
        // "WHERE 0=0" gives the " AND (...)" condition something to follow.
        if (!core::Trim(cond).empty()) sql += " WHERE 0=0" + cond;
        result = OpenClientDataSet(dataset, sql);
      }
    }
  } catch (const std::exception&) {
    // Lookups answer what they reached; the caller treats a miss as "not found".
  }
  return result;
}

void TSysClassEntity::FillPickList(const TSysPropDesc& prop, std::vector<std::string>* items,
                                   std::vector<std::string>* codes) {
  // Only kind 1, and kinds 3 and 4 with a code column, produce a list; for any other property both
  // outputs keep their contents.
  if (!(prop.RefKind == 1 ||
        ((prop.RefKind == 3 || prop.RefKind == 4) && !prop.RefCodeColumn.empty()))) {
    return;
  }
  dataset::ClientDataSet rows;
  std::vector<std::string> newItems, newCodes;
  if (OpenReference(rows, prop, false, "", nullptr, nullptr)) {
    for (rows.First(); !rows.Eof(); rows.Next()) {
      if (rows.FieldCount() == 0) break;
      const std::string first = Trimmed(rows.Fields(0).AsString());
      // With two or more columns, an item reads "code-name"; the codes list always holds the first
      // column, at the same positions as the items.
      newItems.push_back(rows.FieldCount() == 1 ? first
                                                : first + "-" + Trimmed(rows.Fields(1).AsString()));
      newCodes.push_back(first);
    }
  }
  // Once the property qualifies, both outputs are replaced, and a failed lookup leaves them empty.
  if (items != nullptr) *items = std::move(newItems);
  if (codes != nullptr) *codes = std::move(newCodes);
}

// ---------------------------------------------------------------- values as text

std::string TSysClassEntity::FieldGetText(const dataset::Field& field, bool displayText) {
  const std::intptr_t tag = field.Tag();
  // Tags outside 1 to props_.size() mean the field was never bound, so the dataset's own text is
  // used.
  if (tag < 1 || tag > static_cast<std::intptr_t>(props_.size())) return field.AsString();
  const EntityProp* binding = props_[static_cast<std::size_t>(tag - 1)].get();
  const TSysPropDesc& prop = binding->Desc();
  std::string text;
  // Type-22 values always use the display text, even for the edit text, so the editor shows the
  // same "0" or "1".
  if (displayText || prop.DataType == 22) {
    text = DisplayText(prop, binding);
  } else {
    text = TrimmedInPlace(FieldText(field));
  }
  // While inserting, a null field shows the property's default when it has one.
  if (State() == dataset::DataSetState::kInsert && field.IsNull()) {
    std::string fallback;
    if (GetDefaultValue(prop, &fallback)) text = fallback;
  }
  return text;
}

std::string TSysClassEntity::DisplayText(const TSysPropDesc& prop) {
  return DisplayText(prop, Binding(prop));
}

// Every cell of a grid and an export comes through here: the field's text is made once and
// trimmed in place, and nothing is looked up by name.
std::string TSysClassEntity::DisplayText(const TSysPropDesc& prop, const EntityProp* binding) {
  const dataset::Field* field =
      binding != nullptr && binding->bound_ && Active() ? binding->field_ : nullptr;
  if (field == nullptr) return "";
  try {
    const int type = prop.DataType;
    // Only codes 13, 14, 17, 18 and 19 count as real-number columns for the shortcut below.
    const bool realColumn = type == 13 || type == 14 || (type >= 17 && type <= 19);
    if (realColumn && field->DataType() == dataset::FieldType::kFloat &&
        prop.DisplayFormat.empty() && !IsReference(prop) &&
        State() != dataset::DataSetState::kInsert) {
      // A real number without a display format, the usual amount column, is formatted from the
      // stored double: its 15-digit text read back has the same 15 digits, which are all the
      // picture uses. Subnormal values, and values near the blank-zero limit (where the text's
      // rounding could decide), go the text's way below.
      if (field->IsNull()) return "";
      const double value = field->AsFloat();
      const double magnitude = std::fabs(value);
      const bool normal =
          value == 0 || (std::isfinite(value) && magnitude >= std::numeric_limits<double>::min());
      const bool nearBlankLimit = magnitude > 0.9e-6 && magnitude < 1.1e-6;
      if (normal && !(prop.BlankZero && nearBlankLimit)) {
        // The shortcut applies the same blank-zero rule as BlankZero: for example 5e-7 is shown as
        // empty.
        if (prop.BlankZero && magnitude < 1e-6) return "";
        // Example: Decimals 2 and the value 1234.5 use "#0.00" and give 1234.50.
        return core::FormatFloat(DecimalsPicture(prop.Decimals), value);
      }
    }
    std::string source = FieldText(*field);
    if (State() == dataset::DataSetState::kInsert && source.empty() && !prop.DefaultValue.empty()) {
      source = prop.DefaultValue;
    } else {
      source = TrimmedInPlace(std::move(source));
    }
    // An empty type-22 value shows as "0"; every other empty value shows as "".
    if (source.empty()) return type == 22 ? "0" : "";
    if (IsYesNo(prop)) {
      if (type == 22) return source;
      // "1" shows the first host word; any other text shows the second.
      return source == "1" ? Host("是") : Host("否");
    }
    if (IsReference(prop)) {
      const dataset::Field* nameField = binding->nameField_;
      // A reference with a name column shows "code-name", for example D01-Sales.
      if (nameField != nullptr) return source + "-" + Trimmed(nameField->AsString());
    }
    if (type == 22) {
      if (!IsTextType(field->DataType())) return source;
      // In a character column, a value found inside "yYtT1" shows as "1", and anything else shows
      // as "0"; for example "Y" gives 1 and "N" gives 0.
      return std::string_view("yYtT1").find(source) != std::string_view::npos ? "1" : "0";
    }
    std::string evaluated;
    const std::string* picked = &prop.DisplayFormat;
    // An expression format is evaluated first. If it gives no picture, the format is empty and the
    // branch without a format below is used.
    if (IsExpressionFormat(prop.DisplayFormat)) {
      std::optional<std::string> picture = EvaluateFormatExpression(this, prop.DisplayFormat);
      if (picture) evaluated = std::move(*picture);
      picked = &evaluated;
    }
    const std::string& format = *picked;
    auto dateValue = [&]() {
      if (IsDateType(field->DataType())) return field->AsDateTime();
      core::DateTime value = 0;
      if (!core::TryStrToDateTime(source, &value)) throw core::VariantError("not a date");
      return value;
    };
    auto number = [&]() {
      double value = 0;
      if (!core::TryStrToFloat(source, &value)) throw core::VariantError("not a number");
      return value;
    };
    if (!format.empty()) {
      // A '%' in the format selects FormatOne; otherwise the format is used as a FormatFloat or
      // FormatDateTime picture.
      const bool printf = format.find('%') != std::string::npos;
      if (type >= 1 && type <= 10) return FormatOne(format, Variant(source));
      if (type == 11 || type == 12 || type == 15) {
        // The parsed number is cut to a 32-bit integer before it is formatted.
        const auto value = static_cast<std::int32_t>(number());
        return printf ? FormatOne(format, Variant(value))
                      : core::FormatFloat(format, static_cast<double>(value));
      }
      if (type == 13 || type == 14 || (type >= 17 && type <= 20)) {
        const double value = MoneyValue(source);
        return printf ? FormatOne(format, Variant(value)) : core::FormatFloat(format, value);
      }
      if (type == 16) {
        if (printf) return FormatOne(format, Variant(static_cast<long long>(number())));
        return core::FormatFloat(format, MoneyValue(source));
      }
      if (type == 21 || type == 23 || type == 24 || type == 27) {
        return core::FormatDateTime(format, dateValue());
      }
      return source;
    }
    // Without a format, codes below 11 or above 24 show their text unchanged.
    if (type < 11 || type > 24) return source;
    if (type == 11 || type == 12 || type == 15 || type == 20) {
      return prop.BlankZero && BlankZero(source) ? "" : source;
    }
    // Type 16 without a format is shown with no decimals after it is rounded to four places.
    if (type == 16) return core::FormatFloat("###############", MoneyValue(source));
    if (type == 21) return core::FormatDateTime("yyyy-mm-dd hh:nn:ss", dateValue());
    if (type == 23) return core::FormatDateTime("yyyy-mm-dd", dateValue());
    if (type == 24) return core::FormatDateTime("hh:nn:ss", dateValue());
    // 13, 14, 17, 18, 19
    if (prop.BlankZero && BlankZero(source)) return "";
    return core::FormatFloat(DecimalsPicture(prop.Decimals), number());
  } catch (const std::exception&) {
    return "";
  }
}

// Joins the key values in property-number order with ";", for example "A01;7", cut to 255
// characters. A closed or empty dataset gives "".
std::string TSysClassEntity::KeyText() const {
  if (!Active() || IsEmpty()) return "";
  std::string out;
  bool first = true;
  for (int n = 1; n <= classDesc_.PropCount(); ++n) {
    const TSysPropDesc& prop = *classDesc_.PropByNo(n);
    const dataset::Field* field = FieldOf(prop);
    if (!prop.IsKey || field == nullptr) continue;
    if (!first) out += ';';
    out += Trimmed(FieldText(*field));
    first = false;
  }
  return out.substr(0, 255);
}

// Gives the field names of the key properties, in the same order and with the same 255-character
// limit as KeyText.
std::string TSysClassEntity::KeyFieldNames() const {
  std::string out;
  bool first = true;
  for (int n = 1; n <= classDesc_.PropCount(); ++n) {
    const TSysPropDesc& prop = *classDesc_.PropByNo(n);
    const dataset::Field* field = FieldOf(prop);
    if (!prop.IsKey || field == nullptr) continue;
    if (!first) out += ';';
    out += field->FieldName();
    first = false;
  }
  return out.substr(0, 255);
}

// ---------------------------------------------------------------- editing

void TSysClassEntity::FieldSetText(dataset::Field& field, std::string_view text) {
  const std::intptr_t tag = field.Tag();
  // An unbound field stores the text directly, with no hooks or validation.
  if (tag < 1 || tag > static_cast<std::intptr_t>(props_.size())) {
    field.SetAsString(text);
    return;
  }
  TSysPropDesc& prop = props_[static_cast<std::size_t>(tag - 1)]->Desc();
  // Controls stay disabled while the value and any dependent fields change; they are enabled again
  // whether this ends normally or by an exception.
  DisableControls();
  try {
    const std::string trimmed = Trimmed(text);
    if (IsYesNo(prop)) {
      // A yes/no value keeps only its first character, or the whole first character when it is
      // multibyte.
      const std::size_t length =
          trimmed.empty()
              ? 0
              : std::max<std::size_t>(1, core::CharLength(trimmed, 0, core::HostCodePage()));
      SetPropText(prop, trimmed.substr(0, length));
    } else if (IsReference(prop) && !prop.RefNameColumn.empty() &&
               trimmed.find('-') != std::string::npos) {
      // A picked "code-name" text such as D01-Sales stores only the code part, D01.
      SetPropText(prop, Trimmed(trimmed.substr(0, trimmed.find('-'))));
    } else {
      SetPropText(prop, trimmed);
    }
    DataChanged();
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// Order matters: the default and old text are read first, then the before-set hook may rewrite the
// text, and then ValidateProp runs. On refusal, AbortError leaves the field unchanged. The hook's
// old value is the default when the field is empty or the row is new; the validation's old value
// is the default only for a new row.
void TSysClassEntity::SetPropText(TSysPropDesc& prop, std::string_view typed) {
  dataset::Field* field = FieldOf(prop);
  std::string defaultText;
  (void)GetDefaultValue(prop, &defaultText);
  const bool inserting = State() == dataset::DataSetState::kInsert;
  const std::string fieldOld = field != nullptr ? OldText(*field) : std::string();
  const bool fieldEmpty = field == nullptr || FieldText(*field).empty();
  std::string text(typed);
  BeforeSetPropText(prop, text, (fieldEmpty || inserting) ? defaultText : fieldOld);
  const std::string oldValue = inserting ? defaultText : fieldOld;
  if (!ValidateProp(prop, text, true, oldValue)) throw dataset::AbortError();
  if (core::Trim(text).empty()) {
    if (field != nullptr && field->DataType() == dataset::FieldType::kDateTime) {
      // A cleared date-time field is set to the value 1, not to null.
      field->SetAsDateTime(1);
    } else {
      SetValueText(prop, "");
    }
    // Clearing a reference also clears its name column and dependent fields, because
    // ApplyReference is given no rows.
    if (IsReference(prop)) {
      std::string ignored;
      ApplyReference(nullptr, prop, &ignored, "", "");
    }
  } else if (!IsReference(prop)) {
    SetValueText(prop, text);
  } else {
    // The typed text is stored first; ApplyReference then overwrites it with the code from the row
    // that was found.
    if (field != nullptr) field->SetAsString(text);
    // An allowed "*" is stored as typed with no lookup, and a class whose search mode is 0 never
    // looks references up here.
    if (!(prop.AllowStar && text == "*") && classDesc_.Rec().SearchMode != 0) {
      dataset::ClientDataSet rows;
      std::string code, matchColumn;
      (void)OpenReference(rows, prop, false, text, &code, &matchColumn);
      std::string applied;
      ApplyReference(&rows, prop, &applied, text, matchColumn);
      ReferenceChosen(rows, prop);
    }
  }
  PropChanged(prop);
}

void TSysClassEntity::SetValueText(const TSysPropDesc& prop, std::string_view text) {
  dataset::Field* field = FieldOf(prop);
  if (field == nullptr) return;
  // Built once, on first use.
  static const std::string kTrueWord = Host("是真TtYy1");
  const auto occursInTrue = [&](std::string_view t) {
    // This is a substring test: empty text is false, "Y" and "1" are true, and "N" is false.
    return !t.empty() && kTrueWord.find(t) != std::string::npos;
  };
  const int type = prop.DataType;
  if (IsYesNo(prop)) {
    field->SetAsString(occursInTrue(text) ? "1" : "0");
  } else if (type == 22) {
    if (IsTextType(field->DataType()) || field->DataType() == dataset::FieldType::kMemo) {
      field->SetAsInteger(occursInTrue(text) ? 1 : 0);
    } else {
      field->SetAsString(text);
    }
  } else if (type >= 1 && type <= 10) {
    if (prop.MaxLength > 0) {
      const int codePage = core::HostCodePage();
      std::size_t at = 0;
      // MaxLength counts characters, not bytes: "ab" followed by a double-byte character with
      // MaxLength 2 keeps "ab".
      for (int count = 0; at < text.size() && count < prop.MaxLength; ++count) {
        at += std::max<std::size_t>(1, core::CharLength(text, at, codePage));
      }
      field->SetAsString(text.substr(0, at));
    } else {
      field->SetAsString(text);
    }
  } else if (NumberCode(type)) {
    if (text.empty()) {
      field->SetAsString("0");
      return;
    }
    std::string_view cut = text;
    const std::size_t first = cut.find('.');
    if (first != std::string_view::npos) {
      const std::size_t second = cut.find('.', first + 1);
      // Anything from a second point on is dropped: "1.2.3" becomes "1.2".
      if (second != std::string_view::npos) cut = cut.substr(0, second);
    }
    double value = 0;
    if (!core::TryStrToFloat(cut, &value)) {
      field->SetAsString(cut);  // the field's own conversion reports the fault
      return;
    }
    const int decimals = std::clamp(prop.Decimals, 0, 15);
    const double scale = std::pow(10.0, decimals);
    // The scaled value is rounded to 9 significant places first so that 3.45 * 100 (which is
    // 344.99999...) is cut to 345 and not to 344.
    double scaled = value * scale;
    const double nearest = std::round(scaled);
    // Example with Decimals 2: "3.456" scales to 345.6 and is cut to 345, giving 3.45. The value
    // 2.50 gives "2.50", which loses its zeros to become "2.5".
    if (std::fabs(scaled - nearest) < 1e-9 * std::max(1.0, std::fabs(scaled))) scaled = nearest;
    const double truncated = std::trunc(scaled) / scale;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, truncated);
    std::string shortest(buffer);
    if (shortest.find('.') != std::string::npos) {
      while (shortest.back() == '0') shortest.pop_back();
      if (shortest.back() == '.') shortest.pop_back();
    }
    // Example: -0.004 with 2 decimals is cut to -0, printed "-0.00", stripped to "-0", and stored
    // as "0".
    if (shortest == "-0") shortest = "0";
    field->SetAsString(shortest);
  } else if (type == 23) {
    core::DateTime value = 0;
    // A date that parses is stored as yyyy-mm-dd. Text that does not parse leaves the field
    // unchanged, unless the property is required and still empty; then it gets "1900-01-01".
    if (core::TryStrToDate(text, &value)) {
      field->SetAsString(core::FormatDateTime("yyyy-mm-dd", value));
    } else if (prop.Required && FieldText(*field).empty()) {
      field->SetAsString("1900-01-01");
    }
  } else if (type == 24) {
    core::DateTime value = 0;
    if (core::TryStrToTime(text, &value)) {
      field->SetAsString(core::FormatDateTime("hh:nn:ss", value));
    } else if (prop.Required && FieldText(*field).empty()) {
      field->SetAsString("00:00:00");
    }
  } else {
    // Every other code is stored as typed.
    field->SetAsString(text);
  }
}

bool TSysClassEntity::ValidateProp(TSysPropDesc& prop, std::string_view text, bool interactive,
                                   const std::string& oldValue) {
  // A blank value fails only when the property is required and has no auto key. A blank optional
  // value is accepted without running the hook, and a blank auto-key value goes on to the checks
  // below.
  if (core::Trim(text).empty()) {
    if (prop.Required && prop.AutoKey == 0) {
      errorText_ = Host("属性") + "\"" + prop.Caption + "\"" + Host("的值不能为空！");
      if (interactive) ShowText(errorText_);
      return false;
    }
    if (!prop.Required) return true;
  }
  // Reference values are checked against their table only when interactive, so PrePostChecks never
  // makes lookups. The code that was found, if any, is what the validation hook sees.
  if (interactive && IsReference(prop)) {
    if (!(prop.AllowStar && text == "*") && prop.CheckRef) {
      std::string found(text);
      if (!ReferenceExists(prop, &found)) {
        errorText_ = Host("属性") + "\"" + prop.Caption + "\"" + Host("的参照值") + "\"" +
                     std::string(text) + "\"" + Host("不存在！");
        if (interactive) ShowText(errorText_);
        return false;
      }
      return ValidatePropValue(prop, found, oldValue);
    }
  }
  return ValidatePropValue(prop, text, oldValue);
}

bool TSysClassEntity::ReferenceExists(const TSysPropDesc& prop, std::string* text) {
  std::string lookup = *text;
  // For kind 4 with a style and a name property, "code-name" is cut at the first dash; a dash in
  // the first position is kept.
  if (prop.RefKind == 4 && prop.RefStyle != 0 && prop.NamePropNo != 0) {
    const std::size_t dash = lookup.find('-');
    if (dash != std::string::npos && dash > 0) lookup = lookup.substr(0, dash);
  }
  dataset::ClientDataSet rows;
  std::string code, matchColumn;
  if (!OpenReference(rows, prop, true, lookup, &code, &matchColumn)) return false;
  if (!code.empty()) {
    // A found code of "*" counts as missing.
    if (code == "*") return false;
    *text = code;
    return true;
  }
  return rows.Active() && !rows.IsEmpty();
}

void TSysClassEntity::ApplyReference(dataset::ClientDataSet* rows, const TSysPropDesc& prop,
                                     std::string* text, std::string_view typedText,
                                     std::string_view matchColumn) {
  const TSysPropDesc* working = &prop;
  const TSysPropDesc* parent = nullptr;
  // For kind 4, RefClass is the property number of the parent reference, and the work moves to
  // that parent; dependents are the kind-4 properties whose RefClass equals the working property's
  // PropId.
  if (prop.RefKind == 4 && prop.RefClass >= 1 && prop.RefClass <= classDesc_.PropCount()) {
    parent = classDesc_.PropByNo(prop.RefClass);
  }
  auto dollar = [&](const TSysPropDesc& p) { return FindField(p.FieldName + "$"); };
  const bool haveRows = rows != nullptr && rows->Active() && !rows->IsEmpty();
  text->clear();
  // With no rows, the parent code, the working property's "$" name column and every dependent
  // field are cleared; nothing else changes.
  if (!haveRows) {
    if (parent != nullptr) {
      if (dataset::Field* f = FieldOf(*parent)) f->Clear();
      working = parent;
    }
    if (dataset::Field* f = dollar(*working)) f->Clear();
    for (int i = 0; i < classDesc_.PropCount(); ++i) {
      const TSysPropDesc& dep = *classDesc_.PropAt(i);
      if (dep.RefKind == 4 && dep.RefClass == working->PropId) {
        if (dataset::Field* f = FieldOf(dep)) f->Clear();
      }
    }
    return;
  }
  if (parent != nullptr) {
    // The parent's code is copied from its own code column in the found row and returned through
    // text.
    const dataset::Field* source = rows->FindField(parent->RefCodeColumn);
    if (dataset::Field* target = FieldOf(*parent); target != nullptr && source != nullptr) {
      *text = source->AsString();
      target->SetAsString(*text);
    }
    working = parent;
  }
  const dataset::Field* code = rows->FindField(working->RefCodeColumn);
  if (dataset::Field* target = FieldOf(*working); target != nullptr && code != nullptr) {
    target->SetAsString(code->AsString());
  }
  const dataset::Field* name = rows->FindField(working->RefNameColumn);
  if (dataset::Field* target = dollar(*working); target != nullptr && name != nullptr) {
    target->SetAsString(name->AsString());
  }
  for (int i = 0; i < classDesc_.PropCount(); ++i) {
    const TSysPropDesc& dep = *classDesc_.PropAt(i);
    if (dep.RefKind != 4 || dep.RefClass != working->PropId) continue;
    const dataset::Field* depCode = rows->FindField(dep.RefCodeColumn);
    dataset::Field* target = FieldOf(dep);
    if (depCode == nullptr || target == nullptr) continue;
    const dataset::Field* depName =
        dep.RefNameColumn.empty() ? nullptr : rows->FindField(dep.RefNameColumn);
    // A dependent with a name column gets code and name separately when it has a "$" column. With
    // CopyCodeName, it gets "code-name" in its code field. Without a name column, it takes the
    // typed text when its code column was the matched one, and the row's code otherwise.
    if (depName != nullptr) {
      if (dataset::Field* nameTarget = dollar(dep)) {
        nameTarget->SetAsString(Trimmed(depName->AsString()));
        target->SetAsString(Trimmed(depCode->AsString()));
      } else if (dep.CopyCodeName) {
        target->SetAsString(Trimmed(depCode->AsString()) + "-" + Trimmed(depName->AsString()));
      }
    } else if (SameNameIgnoringCase(dep.RefCodeColumn, matchColumn) && !matchColumn.empty()) {
      target->SetAsString(typedText);
    } else {
      target->SetAsString(Trimmed(depCode->AsString()));
    }
  }
}

// A blank default gives false. One pair of outer quotes is removed, so 'abc' becomes abc, while a
// lone "'" is kept as it is.
bool TSysClassEntity::GetDefaultValue(const TSysPropDesc& prop, std::string* text) const {
  if (core::Trim(prop.DefaultValue).empty()) return false;
  *text = prop.DefaultValue;
  if (text->size() >= 2 && text->front() == '\'' && text->back() == '\'') {
    *text = text->substr(1, text->size() - 2);
  }
  return true;
}

bool TSysClassEntity::GetDefaultValue(const ExpressionProperty& prop, std::string* text) const {
  for (const auto& binding : props_) {
    // The binding is found by identity, so the property must belong to this entity; any other
    // property gives false.
    if (binding.get() == &prop) return GetDefaultValue(binding->Desc(), text);
  }
  return false;
}

void TSysClassEntity::PropChanged(TSysPropDesc& prop) {
  // The assignment script runs before the hook, so the hook sees the values the script set.
  if (!prop.ExpText.empty()) (void)RunAssignmentScript(this, prop.ExpText);
  DoPropChanged(prop);
}

void TSysClassEntity::DoPropChanged(TSysPropDesc& prop) {
  if (OnPropChanged) OnPropChanged(*this, prop);
}

bool TSysClassEntity::ValidatePropValue(TSysPropDesc& prop, std::string_view text,
                                        const std::string& oldValue) {
  bool accept = true;
  // The hook may set accept to false; without a hook every value is accepted.
  if (OnValidateProp) OnValidateProp(*this, prop, accept, oldValue, std::string(text));
  return accept;
}

void TSysClassEntity::BeforeSetPropText(TSysPropDesc& prop, std::string& text,
                                        const std::string& oldValue) {
  if (OnBeforeSetPropText) OnBeforeSetPropText(*this, prop, oldValue, text);
}

void TSysClassEntity::BeforeInsertPost() {
  if (OnBeforeInsertPost) OnBeforeInsertPost(*this);
}
void TSysClassEntity::BeforeEditPost() {
  if (OnBeforeEditPost) OnBeforeEditPost(*this);
}
void TSysClassEntity::BeforeDeleteRecord() {
  if (OnBeforeDeleteRecord) OnBeforeDeleteRecord(*this);
}
void TSysClassEntity::ReferenceChosen(dataset::ClientDataSet& refDataset, TSysPropDesc& prop) {
  if (OnReferenceChosen) OnReferenceChosen(*this, refDataset, prop);
}

void TSysClassEntity::PrePostChecks() {
  // The insert or edit hook runs even when checks are off; with CheckOnPost false, the error text
  // is simply cleared.
  const bool inserting = State() == dataset::DataSetState::kInsert;
  if (inserting) {
    BeforeInsertPost();
  } else {
    BeforeEditPost();
  }
  if (!CheckOnPost) {
    errorText_.clear();
    return;
  }
  errorText_.clear();
  std::string collected;
  // Every bound property is validated without messages, and all refusals are collected, separated
  // by line breaks; postFailed_ tells Post that the abort came from these checks.
  for (int n = 1; n <= classDesc_.PropCount(); ++n) {
    TSysPropDesc& prop = *classDesc_.PropByNo(n);
    const dataset::Field* field = FieldOf(prop);
    if (field == nullptr) continue;
    const std::string old = inserting ? std::string() : OldText(*field);
    if (!ValidateProp(prop, FieldText(*field), false, old)) {
      postFailed_ = true;
      if (!errorText_.empty()) collected += "\r\n" + errorText_;
    }
  }
  errorText_ = collected;
  // A refused row stays in its edit state with the values typed: the post stops here.
  if (postFailed_) throw dataset::AbortError();
}

void TSysClassEntity::Post() {
  // A Post called from inside a running Post does nothing. The Done guard runs DataChanged and
  // resets the depth on every exit, including a throw; any exception from DataChanged is
  // swallowed.
  if (postDepth_ != 0) return;
  postDepth_ = 1;
  struct Done {
    TSysClassEntity* self;
    ~Done() {
      try {
        self->DataChanged();
      } catch (...) {
      }
      self->postDepth_ = 0;
    }
  } done{this};
  // Outside edit or insert there is nothing to post, though DataChanged still runs.
  if (State() != dataset::DataSetState::kEdit && State() != dataset::DataSetState::kInsert) {
    return;
  }
  const bool inserting = State() == dataset::DataSetState::kInsert;
  for (int n = 1; n <= classDesc_.PropCount(); ++n) {
    TSysPropDesc& prop = *classDesc_.PropByNo(n);
    dataset::Field* field = FieldOf(prop);
    if (field == nullptr || IsBlobType(field->DataType()) ||
        field->DataType() == dataset::FieldType::kMemo) {
      continue;
    }
    using dataset::FieldType;
    const FieldType type = field->DataType();
    const bool numeric = type == FieldType::kSmallint || type == FieldType::kInteger ||
                         type == FieldType::kFloat || type == FieldType::kBcd ||
                         type == FieldType::kLargeint;
    // On insert, each numeric auto-key property gets a new key from the server, asked for by
    // property number n, and is stored in the field's own numeric form.
    if (inserting && prop.AutoKey == 1 && numeric) {
      const std::int64_t key = AppServer().GetNewKeyValue(classDesc_.ClassID(), n);
      if (type == FieldType::kLargeint) {
        field->SetAsLargeInt(key);
      } else if (type == FieldType::kFloat || type == FieldType::kBcd) {
        field->SetAsFloat(static_cast<double>(key));
      } else {
        field->SetAsInteger(static_cast<std::int32_t>(key));
      }
      continue;
    }
    std::string text;
    // Empty fields receive their default. A checked reference goes through SetText, the text path
    // Bind attaches FieldSetText to, so the default is looked up like typed text.
    if (FieldText(*field).empty() && GetDefaultValue(prop, &text)) {
      if (prop.CheckRef) {
        field->SetText(text);
      } else {
        field->SetAsString(text);
      }
    }
  }
  // Cleared just before the base Post, so only this post's checks can set it.
  postFailed_ = false;
  try {
    dataset::ClientDataSet::Post();
  } catch (const dataset::AbortError&) {
    // An abort not raised by the checks is passed on without a message; a refusal by the checks
    // first shows the collected text.
    if (!postFailed_) throw;
    if (!errorText_.empty()) ShowText(errorText_);
    throw;
  }
  // With AutoSave, a failed save puts the row back into edit and aborts, so the typed values stay
  // on screen.
  if (AutoSave && !Save("")) {
    Edit();
    throw dataset::AbortError();
  }
}

void TSysClassEntity::PostChecked(bool check) {
  // CheckOnPost is set back to true after the post, even on a throw, so later posts always check
  // regardless of its earlier value.
  CheckOnPost = check;
  try {
    Post();
  } catch (...) {
    CheckOnPost = true;
    throw;
  }
  CheckOnPost = true;
}

void TSysClassEntity::Cancel() {
  // A Cancel called from inside a running Cancel does nothing. With AutoSave, every pending change
  // in the change log is discarded as well as the current edit.
  if (cancelDepth_ != 0) return;
  ++cancelDepth_;
  try {
    dataset::ClientDataSet::Cancel();
    if (AutoSave && ChangeCount() > 0) CancelUpdates();
    DataChanged();
  } catch (...) {
    --cancelDepth_;
    throw;
  }
  --cancelDepth_;
}

void TSysClassEntity::Delete() {
  dataset::ClientDataSet::Delete();
  // The follow-up runs only when the base Delete returns without throwing.
  AfterDelete();
}

void TSysClassEntity::AfterDelete() {
  if (deleteDepth_ != 0) return;
  ++deleteDepth_;
  DisableControls();
  try {
    // With AutoSave, a failed save undoes every pending change, the delete included.
    if (AutoSave && ChangeCount() > 0 && !Save("")) CancelUpdates();
    DataChanged();
  } catch (...) {
    EnableControls();
    --deleteDepth_;
    throw;
  }
  EnableControls();
  --deleteDepth_;
}

bool TSysClassEntity::Save(std::string_view text) {
  (void)Init(0);
  bool result = true;
  try {
    // A save happens only in browse state with pending changes; otherwise the result is true and
    // no call is made.
    if (State() == dataset::DataSetState::kBrowse && ChangeCount() > 0) {
      result = false;
      const Variant descriptor = SaveDescriptor();
      if (!AppServer().SaveClass(descriptor, Delta(), text)) {
        // A server that refuses is reported with the host save-error text. Exception messages
        // beginning with '@' reach the user through ShowSaveError.
        throw EServerError(Host(kSaveErrorText));
      }
      // The change log is merged only after the server accepted it, so a failed save leaves the
      // delta to be sent again.
      MergeChangeLog();
      result = true;
    }
  } catch (const std::exception& e) {
    LogError("TSysClassEntity.Save", e.what());
    ShowSaveError(e.what());
    result = false;
  }
  return result;
}

}  // namespace logquery
