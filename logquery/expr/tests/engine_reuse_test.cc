// Engines built and dropped one after another, as the entity layer does per display cell: the
// item blocks and the item list an engine leaves behind are reused by the next engine of the
// thread, which must see nothing of its predecessor; and engines of several threads at once,
// or dropped on another thread than they were built on, keep to their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "logquery/expr/expression.h"
#include "logquery/expr/functions.h"
#include "platform/core/code_page.h"
#include "platform/core/variant.h"

namespace logquery {
namespace {

using core::Variant;

// A function of its own, larger than the built-ins, so that blocks of another size class go
// through the pool as well: TWICE(x) = x * 2.
class TFTwice : public TFunc {
 public:
  explicit TFTwice(TSysExpression* engine) : TFunc(engine, "TFTwice", 1, "Twice(x)") {}
  void Calculate(Variant* value) override {
    *value = Variant(Expression()->ParseSum().ToInt64() * 2);
  }

 private:
  std::string padding_ = std::string(100, 'p');  // beyond the small-string buffer
};

// One engine's life: two variables (one a text on the heap), a function of its own, a text
// that uses them and a built-in. Answers the value or the error message.
std::string OneEngine(int round) {
  TSysExpression engine;
  engine.AddVariable("n", Variant(static_cast<long long>(round)));
  engine.AddVariable("label", Variant(std::string(40, 'x') + std::to_string(round)));
  engine.RegisterFunction(std::make_unique<TFTwice>(&engine));
  Variant value;
  if (!engine.TryEvaluate("IIF(TWICE(N) > 10, RIGHT(LABEL, 3), \"small\")", &value, false)) {
    return "error: " + engine.LastError();
  }
  return value.ToByteString();
}

std::string Expected(int round) {
  if (round * 2 <= 10) return "small";
  const std::string label = std::string(40, 'x') + std::to_string(round);
  return label.substr(label.size() - 3);
}

TEST(EngineReuseTest, ANewEngineSeesNothingOfTheOneBefore) {
  {
    TSysExpression first;
    first.AddVariable("OLD", Variant("left behind"));
    first.RegisterFunction(std::make_unique<TFTwice>(&first));
    ASSERT_EQ(first.Evaluate("TWICE(4)"), Variant(8LL));
    ASSERT_EQ(first.Items().size(), kBuiltinFunctionCount + 2);
  }
  TSysExpression second;
  // Only the built-ins, created afresh for this engine.
  const auto& items = second.Items();
  ASSERT_EQ(items.size(), kBuiltinFunctionCount);
  for (std::size_t i = 0; i < items.size(); ++i) {
    ASSERT_NE(items[i], nullptr);
    EXPECT_EQ(items[i]->Expression(), &second);
    EXPECT_EQ(items[i]->ItemName(), BuiltinFunctionName(i));
  }
  Variant value("untouched");
  EXPECT_FALSE(second.TryEvaluate("OLD", &value, false));
  EXPECT_FALSE(second.TryEvaluate("TWICE(4)", &value, false));
  EXPECT_EQ(value, Variant("untouched"));
}

TEST(EngineReuseTest, EnginesInARowKeepTheirOwnItems) {
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(OneEngine(round), Expected(round)) << "round " << round;
  }
}

TEST(EngineReuseTest, TwoEnginesAliveAtOnceShareNothing) {
  for (int round = 0; round < 50; ++round) {
    auto a = std::make_unique<TSysExpression>();
    auto b = std::make_unique<TSysExpression>();
    a->AddVariable("V", Variant("a" + std::to_string(round)));
    b->AddVariable("V", Variant("b" + std::to_string(round)));
    // Dropped in either order, so that both the first and the second engine's list is the one
    // kept for the next.
    if (round % 2 == 0) a.reset();
    EXPECT_EQ(b->Evaluate("V"), Variant("b" + std::to_string(round)));
    if (a) {
      EXPECT_EQ(a->Evaluate("V"), Variant("a" + std::to_string(round)));
    }
  }
}

TEST(EngineReuseTest, ThreadsBuildTheirOwnEnginesAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        if (OneEngine(round + t) != Expected(round + t)) ++failures[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
}

TEST(EngineReuseTest, EnginesDroppedOnAnotherThread) {
  // Built here and dropped by a worker, whose pool then hands the blocks to its own engines.
  std::vector<std::unique_ptr<TSysExpression>> engines;
  for (int i = 0; i < 20; ++i) {
    auto engine = std::make_unique<TSysExpression>();
    engine->AddVariable("X", Variant(std::string(30, 'y')));
    engine->RegisterFunction(std::make_unique<TFTwice>(engine.get()));
    engines.push_back(std::move(engine));
  }
  int failures = 0;
  std::thread worker([&engines, &failures] {
    engines.clear();
    for (int round = 0; round < 50; ++round) {
      if (OneEngine(round) != Expected(round)) ++failures;
    }
  });
  worker.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(OneEngine(7), Expected(7));
}

// What one run of a text answers: the value, or the error and where it was found.
struct Outcome {
  bool ok = false;
  Variant value;
  std::string error;
  std::int32_t position = 0;
};

Outcome RunOnce(std::string_view text) {
  TSysExpression engine;
  engine.AddVariable("N", Variant(5LL));
  Outcome outcome;
  outcome.ok = engine.TryEvaluate(text, &outcome.value, false);
  if (!outcome.ok) {
    outcome.error = engine.LastError();
    outcome.position = engine.ErrorPosition();
  }
  return outcome;
}

TEST(EngineReuseTest, ATextRunAgainReadsAsTheFirstTime) {
  // Each text runs on three fresh engines: twice as it stands (the second run replays what the
  // first scanned) and once behind 600 blanks, too long to be kept, so scanned as it is read.
  // All three must agree, the blanks only moving the error position.
  const std::string longText = "\"" + std::string(300, 'x') + "\"";
  const std::vector<std::string> texts = {
      "IIF(1 >= 1, \"a\", \"b\")",
      "IIF(2 <> 1 AND NOT 1 > 2, \"x\nY\", \"z\")",
      "IIF(1 <= 0 OR (N > 4 AND N < 6), N * 2, N)",
      "1 + 2 ; a comment",
      "IIF(\"ab\" $ \"xaby\", LEFT(\"hello\", 2), \"no\")",
      "3 # 4",
      "(1 + 2) * 3 - 4 / 2",
      "1.25 * 4 + 0.1 + 3.",
      "99999999999999999999 + 1",
      "9223372036854775807 - 1",
      "IIF(1.0001 > 1, 12345678901234, 2)",
      "LEN(" + longText + ")",
      "MID(\"line\none\", 2, 3) + \"\n\"",
      "1 +",
      "IIF(1 > , 2, 3)",
      "UNKNOWN + 1",
      "IIF(N > 1, N",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Outcome first = RunOnce(text);
    const Outcome again = RunOnce(text);
    const Outcome scanned = RunOnce(std::string(600, ' ') + text);
    for (const Outcome* other : {&again, &scanned}) {
      EXPECT_EQ(other->ok, first.ok);
      EXPECT_EQ(other->value, first.value);
      EXPECT_EQ(other->error, first.error);
    }
    EXPECT_EQ(again.position, first.position);
    if (!first.ok) {
      EXPECT_EQ(scanned.position, first.position + 600);
    }
  }
  EXPECT_EQ(RunOnce("LEN(" + longText + ")").value,
            Variant(static_cast<long long>(kMaxTokenBytes)));
  EXPECT_EQ(RunOnce("IIF(2 <> 1 AND NOT 1 > 2, \"x\nY\", \"z\")").value, Variant("xY"));
}

// The built-ins an engine made are taken over by the next engine of the thread, bound to it;
// made under another code page, they are made afresh, with the help text of the code page now.
TEST(EngineReuseTest, BuiltinsTakenOverFollowTheCodePage) {
  const int before = core::HostCodePage();
  core::SetHostCodePage(936);
  std::string gbkHelp;
  {
    TSysExpression first;
    ASSERT_EQ(first.Evaluate("IIF(1 > 0, ABS(-2), 0)"), Variant(2LL));
    gbkHelp = std::string(static_cast<const TFunc*>(first.Items()[19].get())->HelpText());
  }
  core::SetHostCodePage(65001);
  TSysExpression second;
  // Made while `second` lives: no list to take over, every built-in made for this code page.
  TSysExpression fresh;
  for (std::size_t i = 0; i < kBuiltinFunctionCount; ++i) {
    const auto* taken = static_cast<const TFunc*>(second.Items()[i].get());
    const auto* made = static_cast<const TFunc*>(fresh.Items()[i].get());
    EXPECT_EQ(taken->Expression(), &second) << i;
    EXPECT_EQ(taken->HelpText(), made->HelpText()) << i;
  }
  EXPECT_NE(static_cast<const TFunc*>(second.Items()[19].get())->HelpText(), gbkHelp);
  EXPECT_EQ(second.Evaluate("IIF(1 > 0, ABS(-2), 0)"), Variant(2LL));
  core::SetHostCodePage(before);
}

// A built-in taken over answers for the engine that took it: its arguments are read from that
// engine's text and items.
TEST(EngineReuseTest, BuiltinsTakenOverReadTheirNewEngine) {
  for (int round = 0; round < 5; ++round) {
    TSysExpression engine;
    engine.AddVariable("R", Variant(static_cast<long long>(round)));
    EXPECT_EQ(engine.Evaluate("IIF(R > 2, ABS(R - 10), R)"),
              Variant(static_cast<long long>(round > 2 ? 10 - round : round)));
    EXPECT_EQ(engine.Items()[0]->Expression(), &engine);
  }
}

// NEST(x): x, after running more texts on fresh engines of this thread than the thread keeps.
class TFNest : public TFunc {
 public:
  explicit TFNest(TSysExpression* engine) : TFunc(engine, "TFNest", 1, "Nest(x)") {}
  void Calculate(Variant* value) override {
    *value = Expression()->ParseSum();
    for (int i = 0; i < 20; ++i) {
      TSysExpression inner;
      const std::string text = std::to_string(i) + " * 1000 + " + std::to_string(i);
      if (inner.Evaluate(text) != Variant(static_cast<long long>(i * 1001))) {
        Expression()->RaiseError("inner text went wrong");
      }
    }
  }
};

TEST(EngineReuseTest, ATextStaysWhileAFunctionRunsOtherTexts) {
  for (int round = 0; round < 3; ++round) {
    TSysExpression engine;
    engine.RegisterFunction(std::make_unique<TFNest>(&engine));
    Variant value;
    ASSERT_TRUE(
        engine.TryEvaluate("NEST(1) + NEST(20) * 2 + LEN(\"tail\") + NEST(300)", &value, false))
        << engine.LastError();
    EXPECT_EQ(value, Variant(345LL));
  }
}

}  // namespace
}  // namespace logquery
