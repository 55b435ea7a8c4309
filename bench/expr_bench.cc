// The cost of a display format written as an expression: the entity layer builds a fresh engine
// for every such cell (construct, attach the entity, evaluate, destroy), measured against the
// display text of the same cell without a format, the path it stands in for (target: at most
// 5 times). Also the evaluation alone of a 23-token arithmetic expression on one engine.
// The entity is one row of the demo user class (2002) read from sl_appserver.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/entity_bench_server.h"
#include "logquery/entity/sys_class_entity.h"
#include "logquery/expr/entity_scripts.h"
#include "logquery/expr/expression.h"

namespace {

struct OneRow {
  OneRow() : server(500), users(2002) {
    if (!users.SearchWhere("UserID = 1", "", 0, 1) || users.RecordCount() != 1) std::abort();
    prop = users.ClassDesc().PropByColumn("UserCode");
    if (prop == nullptr) std::abort();
  }
  bench::EntityBenchServer server;
  logquery::TSysClassEntity users;
  logquery::TSysPropDesc* prop = nullptr;
};

OneRow& Row() {
  static OneRow row;
  return row;
}

constexpr const char* kFormat = "@IIF(USERID > 0, \"%s\", \"-\")@";

void FormatExpressionPerCell(benchmark::State& state) {
  OneRow& row = Row();
  for (auto _ : state) {
    auto picture = logquery::EvaluateFormatExpression(&row.users, kFormat);
    benchmark::DoNotOptimize(picture);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FormatExpressionPerCell);

void DisplayTextWithoutFormat(benchmark::State& state) {
  OneRow& row = Row();
  row.prop->DisplayFormat.clear();
  for (auto _ : state) {
    std::string text = row.users.DisplayText(*row.prop);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DisplayTextWithoutFormat);

void DisplayTextWithExpressionFormat(benchmark::State& state) {
  OneRow& row = Row();
  row.prop->DisplayFormat = kFormat;
  for (auto _ : state) {
    std::string text = row.users.DisplayText(*row.prop);
    benchmark::DoNotOptimize(text);
  }
  row.prop->DisplayFormat.clear();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DisplayTextWithExpressionFormat);

void ArithmeticEvaluation(benchmark::State& state) {
  logquery::TSysExpression engine;
  engine.RegisterBuiltins();
  // 23 tokens.
  const std::string text = "(1 + 2) * 3 - 4 / 2 + (5 * 6 - 7) * 8 - 9";
  for (auto _ : state) {
    core::Variant value = engine.Evaluate(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ArithmeticEvaluation);

}  // namespace
