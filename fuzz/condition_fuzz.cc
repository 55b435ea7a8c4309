// Fuzz target of the condition texts users type: an entity of a fixed class (every data-type
// group, an enumeration and a table lookup) is set up without a server, one row is loaded, and
// the input is fed to BuildServerCondition, TranslateCondition, ExpandFieldRefs and the
// reference condition as OpenReference builds it.
//
// Input: the condition text, optionally followed by "\n" and the text every text field of the
// row holds (default "O'B"). The DEL byte is removed from both, because it marks the inserted
// values: every row value and every lookup answer is wrapped in DEL bytes, so a DEL outside a
// SQL literal of the output means a value ended its literal early and leaked into the statement.
// Checked: no crash or exception; QuoteValue gives a plain number or exactly one literal whose
// content is the trimmed text; and whenever the condition closes all its own quotes (an even
// number of them), the output closes all of its literals, holds no marker outside one, and
// keeps each value whole in one literal.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "logquery/entity/class_desc.h"
#include "logquery/entity/sys_class_entity.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/core/variant.h"
#include "platform/dataset/client_dataset.h"

namespace {

constexpr char kMark = '\x7f';

struct Lexed {
  bool open = false;         // the text ends inside a literal
  bool markOutside = false;  // a marker byte stands outside every literal
  bool markSplit = false;    // a literal holds a value's marker other than at both ends
  int literals = 0;
  std::string lastContent;  // decoded content of the last literal
};

// Scans `sql` as SQL does: a quote opens a literal, a doubled quote inside it stands for one
// quote, a single quote closes it.
Lexed Lex(std::string_view sql) {
  Lexed out;
  bool in = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (!in) {
      if (c == '\'') {
        in = true;
        ++out.literals;
        out.lastContent.clear();
      } else if (c == kMark) {
        out.markOutside = true;
      }
    } else if (c == '\'') {
      if (i + 1 < sql.size() && sql[i + 1] == '\'') {
        out.lastContent += '\'';
        ++i;
      } else {
        in = false;
        // A value's markers stand at both ends of one literal, never split over two.
        const std::size_t marks = std::count(out.lastContent.begin(), out.lastContent.end(), kMark);
        if (marks != 0 &&
            (marks != 2 || out.lastContent.front() != kMark || out.lastContent.back() != kMark)) {
          out.markSplit = true;
        }
      }
    } else {
      out.lastContent += c;
    }
  }
  out.open = in;
  return out;
}

void CheckClosed(std::string_view sql) {
  const Lexed lexed = Lex(sql);
  if (lexed.open || lexed.markOutside || lexed.markSplit) std::abort();
}

bool EvenQuotes(std::string_view text) {
  std::size_t quotes = 0;
  for (char c : text) quotes += c == '\'' ? 1 : 0;
  return quotes % 2 == 0;
}

bool PlainNumberText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
          static_cast<unsigned char>(c) <= 0x20)) {
      return false;
    }
  }
  return true;
}

void CheckQuoteValue(int code, std::string_view text) {
  const std::string quoted = logquery::TSysClassEntity::QuoteValue(code, text);
  const Lexed lexed = Lex(quoted);
  if (lexed.literals == 0) {
    if (!PlainNumberText(quoted)) std::abort();
    return;
  }
  if (lexed.open || lexed.literals != 1 || quoted.front() != '\'' || quoted.back() != '\'' ||
      lexed.lastContent != core::Trim(text)) {
    std::abort();
  }
}

struct PropDef {
  const char* field;
  const char* caption;  // UTF-8
  int dataType;
  int refKind;
};

const PropDef kProps[] = {
    {"BillNo", "单号", 1, 0}, {"Qty", "数量", 11, 0},  {"Price", "单价", 13, 0},
    {"Status", "状态", 1, 1}, {"Dept", "部门", 1, 3},  {"Memo", "备注", 1, 0},
    {"Flag", "标志", 22, 0},  {"Made", "日期", 23, 0}, {"Other", "其它", 25, 0},
};

core::Variant Descriptor() {
  logquery::TSysClassDesc desc(0, 501);
  desc.Rec().FullDesc = true;
  desc.Rec().ClassCaption = core::Utf8ToHost("单据");
  desc.Rec().TableName = "TBill";
  int n = 0;
  for (const PropDef& p : kProps) {
    auto prop = std::make_unique<logquery::TSysPropDesc>();
    prop->PropId = ++n;
    prop->FieldName = p.field;
    prop->Caption = core::Utf8ToHost(p.caption);
    prop->DataType = static_cast<std::uint8_t>(p.dataType);
    prop->RefKind = static_cast<std::uint8_t>(p.refKind);
    prop->RefClass = p.refKind == 1 ? 9 : 0;
    if (p.refKind == 3) {
      prop->RefTable = "TDept";
      prop->RefCodeColumn = "DeptCode";
      prop->RefNameColumn = "DeptName";
      prop->RefCodeType = 1;
    }
    prop->IsKey = n == 1;
    prop->DisplayOrder = n;
    desc.AddProp(std::move(prop));
  }
  return desc.SaveToVariant(true);
}

core::Variant Row(const std::string& text) {
  dataset::ClientDataSet data;
  data.CreateDataSet({{"BillNo", dataset::FieldType::kMemo},
                      {"Qty", dataset::FieldType::kInteger},
                      {"Price", dataset::FieldType::kFloat},
                      {"Status", dataset::FieldType::kMemo},
                      {"Dept", dataset::FieldType::kMemo},
                      {"Memo", dataset::FieldType::kMemo},
                      {"Flag", dataset::FieldType::kMemo},
                      {"Made", dataset::FieldType::kMemo},
                      {"Other", dataset::FieldType::kMemo}});
  data.Append();
  for (int i = 0; i < data.FieldCount(); ++i) {
    dataset::Field& field = data.Fields(i);
    if (field.FieldName() == "Qty") {
      field.SetAsInteger(7);
    } else if (field.FieldName() == "Price") {
      field.SetAsFloat(2.5);
    } else {
      field.SetAsString(text);
    }
  }
  data.Post();
  data.MergeChangeLog();
  return data.Data();
}

// The entity of the fixed class; lookups answer from here instead of a server, and every
// lookup statement is checked like the output.
class FuzzEntity final : public logquery::TSysClassEntity {
 public:
  FuzzEntity() : TSysClassEntity(501) {}
  using TSysClassEntity::ApplyClassDesc;

  bool OpenClientDataSet(dataset::ClientDataSet& rows, std::string_view sql) override {
    if (Lex(sql).open) std::abort();
    rows.CreateDataSet({{"Code", dataset::FieldType::kMemo}});
    rows.Append();
    rows.Fields(0).SetAsString(std::string(1, kMark) + "L'1" + kMark);
    rows.Post();
    return true;
  }
};

std::string WithoutMarks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != kMark) out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::SetHostCodePage(936);
  const std::string input = WithoutMarks({reinterpret_cast<const char*>(data), size});
  const std::size_t newline = input.find('\n');
  const std::string condition = input.substr(0, newline);
  const std::string value = newline == std::string::npos ? "O'B" : input.substr(newline + 1);

  for (int code : {0, 1, 11, 13, 20, 21, 22, 23, 25, 26}) {
    CheckQuoteValue(code, condition);
    CheckQuoteValue(code, value);
  }

  static const core::Variant descriptor = Descriptor();
  FuzzEntity entity;
  entity.ApplyClassDesc(descriptor);
  if (!entity.SetClassData(Row(kMark + value + kMark))) std::abort();

  const bool closed = EvenQuotes(condition);
  entity.BuildServerCondition(condition);
  if (closed) CheckClosed(entity.ServerCondition());

  const std::string translated = entity.TranslateCondition(condition, true);
  if (closed) CheckClosed(translated);
  if (entity.TranslateCondition(condition, false) != logquery::HostUpper(condition) &&
      !core::Trim(condition).empty()) {
    std::abort();
  }

  for (const char* field : {"Memo", "Status", "Dept"}) {
    logquery::TSysPropDesc& prop = *entity.ClassDesc().PropByColumn(field);
    prop.Condition = condition;
    prop.LinkCondition = condition;
    const std::string expanded = entity.ExpandFieldRefs(prop);
    if (closed) CheckClosed(expanded);
    // OpenReference tokenizes the reference condition again before it reaches the server.
    const std::string reference = entity.RefCondition(prop);
    if (closed) CheckClosed(reference);
    entity.BuildServerCondition(reference);
    if (closed) CheckClosed(entity.ServerCondition());
  }
  return 0;
}
