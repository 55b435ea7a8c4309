// An entity of a small log-like class that needs no server: its descriptor is built here, and
// each search answers rows of a table kept by the test, recording the arguments it was given.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logquery/entity/class_desc.h"
#include "logquery/entity/master_detail.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"

namespace formtest {

// One row of a LogEntity answer, written by RowsPacket in this field order.
struct LogRow {
  int id;
  std::string code;  // host text
  std::string org;
  double qty;
  std::string note;  // kept in a memo field
};

// The arguments of one SearchColumns call; option and mode stay -1 unless a call sets them.
struct SearchCall {
  std::string columns, where, order;
  int option = -1, mode = -1;
};

// Properties: LogId (key, integer), Code (text, on the search panel), OrgCode, Qty (real, with
// a total), Note (memo).
// With `withStamp`, a last property Stamp of the time-stamp data type 27.
inline core::Variant LogDescriptor(std::int32_t classId, bool withStamp = false) {
  // PropIds are numbered from 1 in order. Stamp is skipped when withStamp is false, so the ids
  // stay consecutive. The first property is the key; only Code is searchable and on the panel;
  // only type 13 (Qty) shows a total. SaveToVariant packs the result for ApplyClassDesc.
  logquery::TSysClassDesc desc(0, classId);
  desc.Rec().FullDesc = true;
  desc.Rec().ClassCaption = core::Utf8ToHost("日志");
  desc.Rec().TableName = "TLog";
  struct P {
    const char* field;
    const char* caption;
    int type;
    bool panel;
  };
  const P props[] = {{"LogId", "编号", 11, false},  {"Code", "代码", 1, true},
                     {"OrgCode", "机构", 1, false}, {"Qty", "数量", 13, false},
                     {"Note", "备注", 1, false},    {"Stamp", "时间戳", 27, false}};
  int n = 0;
  for (const P& p : props) {
    if (p.type == 27 && !withStamp) continue;
    auto prop = std::make_unique<logquery::TSysPropDesc>();
    prop->PropId = ++n;
    prop->FieldName = p.field;
    prop->Caption = core::Utf8ToHost(p.caption);
    prop->DisplayLabel = prop->Caption;
    prop->DataType = static_cast<std::uint8_t>(p.type);
    prop->IsKey = n == 1;
    prop->Visible = true;
    prop->Browsable = true;
    prop->Searchable = p.panel;
    prop->SearchPanelFlag = p.panel;
    prop->ShowTotal = p.type == 13;
    prop->DisplayWidth = 10;
    prop->DisplayOrder = n;
    desc.AddProp(std::move(prop));
  }
  return desc.SaveToVariant(true);
}

// Builds the same columns the descriptor names. With withStamp, a Stamp column is added but no row
// sets it. MergeChangeLog leaves plain rows with no pending changes in the packet.
inline core::Variant RowsPacket(const std::vector<LogRow>& rows, bool withStamp = false) {
  dataset::ClientDataSet data;
  std::vector<dataset::FieldDesc> fields = {{"LogId", dataset::FieldType::kInteger},
                                            {"Code", dataset::FieldType::kString, 20},
                                            {"OrgCode", dataset::FieldType::kString, 20},
                                            {"Qty", dataset::FieldType::kFloat},
                                            {"Note", dataset::FieldType::kMemo}};
  if (withStamp) fields.push_back({"Stamp", dataset::FieldType::kDateTime});
  data.CreateDataSet(fields);
  for (const LogRow& r : rows) {
    data.Append();
    data.Fields(0).SetAsInteger(r.id);
    data.Fields(1).SetAsString(r.code);
    data.Fields(2).SetAsString(r.org);
    data.Fields(3).SetAsFloat(r.qty);
    data.Fields(4).SetAsString(r.note);
    data.Post();
  }
  data.MergeChangeLog();
  return data.Data();
}

class LogEntity : public logquery::TSysMasterDetail {
 public:
  explicit LogEntity(std::int32_t id, bool withStamp = false)
      : TSysMasterDetail(id), id_(id), stamp_(withStamp) {}
  // Ignores its argument and applies the descriptor built for this id.
  bool Init(int) override {
    ApplyClassDesc(LogDescriptor(id_, stamp_));
    return true;
  }
  // Every search answers the whole rows table whatever its where says. TotalCount takes total when
  // total is 0 or more, otherwise the number of rows.
  bool SearchColumns(std::string_view columns, std::string_view where, int option, int mode,
                     std::string_view order) override {
    calls.push_back({std::string(columns), std::string(where), std::string(order), option, mode});
    const bool ok = SetClassData(RowsPacket(rows, stamp_));
    TotalCount = total >= 0 ? total : static_cast<std::int32_t>(rows.size());
    return ok;
  }
  std::vector<LogRow> rows;
  std::int32_t total = -1;
  std::vector<SearchCall> calls;

 private:
  std::int32_t id_;
  bool stamp_;
};

// The saved conditions (class 7): names and texts kept by the test.
class SavedWhereEntity : public logquery::TSysMasterDetail {
 public:
  // Init loads nothing. SearchWhere records each where and answers all saved pairs as
  // swherename/Swheretxt rows.
  explicit SavedWhereEntity(std::int32_t id) : TSysMasterDetail(id) {}
  bool Init(int) override { return true; }
  bool SearchWhere(std::string_view where, std::string_view, int, int) override {
    wheres.emplace_back(where);
    dataset::ClientDataSet data;
    data.CreateDataSet({{"swherename", dataset::FieldType::kString, 40},
                        {"Swheretxt", dataset::FieldType::kString, 200}});
    for (const auto& [name, text] : saved) {
      data.Append();
      data.Fields(0).SetAsString(name);
      data.Fields(1).SetAsString(text);
      data.Post();
    }
    data.MergeChangeLog();
    return SetClassData(data.Data());
  }
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<std::string> wheres;
};

}  // namespace formtest
