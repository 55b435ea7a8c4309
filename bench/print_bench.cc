// A stored print format rendered to PDF: a 1,000-row, 10-column report laid out and drawn by
// the report library's renderer (addons/rptkit/render.h), against a minimal cairo/pango program
// that draws the same texts at the same places (taken once from the layout, outside the timing)
// into a PDF. Target: at most 2 times the minimal program's time. Pages per second are reported.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "addons/rptkit/design.h"
#include "addons/rptkit/render.h"
#include "platform/core/code_page.h"
#include "platform/dataset/client_dataset.h"
#include "testing/temp_dir.h"

namespace {

// Times the report renderer against a hand-written cairo/pango program that draws the same page
// contents into a PDF. One Fixture, built on first use and so outside every timed loop, fills a
// 1,000-row, 10-column dataset, parses the design text and lays it out once. The renderer
// benchmark lays out and draws again in each iteration, while the minimal one only replays the
// texts and lines of that stored layout. Both report pages and pages per second, so their rates
// compare directly.
constexpr int kRows = 1000;
constexpr int kColumns = 10;

// Each "column" line names a field C0 to C9 as the fixture creates them, so these lines must keep
// matching kColumns.
const char* kDesign =
    "title 销售明细 Sales details\n"
    "page landscape\n"
    "header right {date}\n"
    "footer center 第 {page} 页，共 {pages} 页\n"
    "band 1\n"
    "column C0 18 right 序号\n"
    "column C1 28 left 单号 Bill\n"
    "column C2 30 left 商品名称\n"
    "column C3 24 left Customer\n"
    "column C4 20 left 地区\n"
    "column C5 22 left 日期\n"
    "column C6 18 right 数量\n"
    "column C7 22 right 单价 Price\n"
    "column C8 26 right 金额 Amount\n"
    "column C9 50 left 备注\n"
    "sum C8 2\n"
    "total 合计\n";

struct Fixture {
  Fixture() {
    core::SetHostCodePage(936);
    std::vector<dataset::FieldDesc> fields;
    for (int c = 0; c < kColumns; ++c) {
      // Fields C0, C6, C7 and C8 are floats; all others are strings of size 60.
      const bool number = c == 0 || c == 6 || c == 7 || c == 8;
      fields.push_back({"C" + std::to_string(c),
                        number ? dataset::FieldType::kFloat : dataset::FieldType::kString, 60});
    }
    table.CreateDataSet(fields);
    const char* goods[] = {"笔记本电脑", "Printer paper A4", "办公椅", "USB cable", "显示器"};
    const char* regions[] = {"华北", "华东", "South", "西南"};
    for (int r = 0; r < kRows; ++r) {
      table.Append();
      table.Fields(0).SetAsFloat(r + 1);
      table.Fields(1).SetAsString("SO" + std::to_string(200600 + r));
      table.Fields(2).SetAsString(core::Utf8ToHost(goods[r % 5]));
      table.Fields(3).SetAsString("Customer " + std::to_string(r % 37));
      table.Fields(4).SetAsString(core::Utf8ToHost(regions[r % 4]));
      // Days run from 10 + 0 to 10 + 19, so every date stays between the 10th and the 29th.
      table.Fields(5).SetAsString("2006-05-" + std::to_string(10 + r % 20));
      // C8 is always C6 times C7: for r = 14, C6 = 14 % 13 + 1 = 2, C7 = 9.5 + 14 % 7 = 9.5, C8 =
      // 19.
      table.Fields(6).SetAsFloat(r % 13 + 1);
      table.Fields(7).SetAsFloat(9.5 + r % 7);
      table.Fields(8).SetAsFloat((r % 13 + 1) * (9.5 + r % 7));
      table.Fields(9).SetAsString(core::Utf8ToHost("按合同发货，月底结算 ") + std::to_string(r));
      table.Post();
    }
    // Puts the cursor back on the first record after the appends, before the layout reads the
    // table.
    table.First();
    design = rptkit::ParseDesign(kDesign);
    layout = rptkit::LayOut(design, {&table}, "2006-05-01");
  }
  // The fixture is a function-local static, so this reset runs at process exit.
  ~Fixture() { core::SetHostCodePage(0); }

  dataset::ClientDataSet table;
  rptkit::Design design;
  rptkit::Layout layout;
  sltest::TempDir dir{"sl-print-bench"};
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_RendererToPdf(benchmark::State& state) {
  Fixture& f = Data();
  const std::string path = f.dir.Path("report.pdf");
  int pages = 0;
  for (auto _ : state) {
    // The layout is redone inside the loop so that laying out counts in the renderer's time, not
    // only drawing.
    const rptkit::Layout layout = rptkit::LayOut(f.design, {&f.table}, "2006-05-01");
    pages = rptkit::DrawPdf(f.design, layout, path);
  }
  state.counters["pages"] = pages;
  // A kIsRate counter is divided by the elapsed time: 20 pages over 50 iterations in 2 s gives 500
  // pages per second.
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  // Size of the PDF written by the last iteration.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

// The same texts and lines at the same places, drawn with one reused pango layout.
void BM_MinimalCairoPango(benchmark::State& state) {
  Fixture& f = Data();
  const std::string path = f.dir.Path("minimal.pdf");
  const rptkit::Design& d = f.design;
  // Points per millimetre (72 per inch over 25.4 mm per inch, about 2.835), since the PDF surface
  // is sized in points.
  const double mm = 72.0 / 25.4;
  double width = d.paperWidthMm * mm, height = d.paperHeightMm * mm;
  if (d.landscape) std::swap(width, height);
  // The page count comes from the stored layout, because this program does not paginate.
  const int pages = static_cast<int>(f.layout.pages.size());
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // One font description and one layout serve every text; only size, weight, text, width and
    // alignment change between texts.
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, d.fontName.c_str());
    for (const rptkit::LaidPage& page : f.layout.pages) {
      cairo_set_line_width(cr, 0.5);
      for (const rptkit::PlacedLine& l : page.lines) {
        cairo_move_to(cr, l.x1, l.y1);
        cairo_line_to(cr, l.x2, l.y2);
        cairo_stroke(cr);
      }
      for (const rptkit::PlacedText& t : page.texts) {
        // Rounded to whole points before scaling: fontSize 9 with scale 1.2 gives lround(10.8) =
        // 11, then 11 * PANGO_SCALE.
        pango_font_description_set_size(
            font, static_cast<int>(std::lround(d.fontSize * t.scale)) * PANGO_SCALE);
        pango_font_description_set_weight(font, t.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, t.text.c_str(), static_cast<int>(t.text.size()));
        if (t.width > 0) {
          pango_layout_set_width(layout, static_cast<int>(t.width * PANGO_SCALE));
          pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
          pango_layout_set_alignment(layout, t.align == rptkit::Align::kRight ? PANGO_ALIGN_RIGHT
                                             : t.align == rptkit::Align::kCenter
                                                 ? PANGO_ALIGN_CENTER
                                                 : PANGO_ALIGN_LEFT);
        } else {
          // Width -1 lifts the limit; because the layout is reused, a text without a width would
          // otherwise keep the previous cell's width and ellipsis.
          pango_layout_set_width(layout, -1);
          pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
          pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        }
        cairo_move_to(cr, t.x, t.y);
        pango_cairo_show_layout(cr, layout);
      }
      cairo_show_page(cr);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    // Finishing the surface writes out the PDF inside the timed loop, so file output counts on
    // this side too.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  state.counters["pages"] = pages;
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// Each benchmark runs for at least 2 seconds.
BENCHMARK(BM_RendererToPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MinimalCairoPango)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
