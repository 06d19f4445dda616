// A data sheet of 100 000 rows x 20 columns: opening it, and scrolling through
// it page by page with every page painted. The yardstick is one pass over the
// same values in memory (what opening could cost at best).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <cstring>
#include <vector>

#include "app/GridData.h"
#include "core/MultiVar.h"

namespace {

// QApplication keeps references to argc and argv, so both are static and outlive it. The first
// call creates the one instance that widgets need before they are constructed; later calls return
// the same one.
QApplication* App() {
  static int argc = 1;
  static char name[] = "bench_sheets";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

constexpr int kRows = 100000, kCols = 20;

// Filled on the first call and then shared, so no benchmark pays for it inside its timed loop. The
// row part of a value stays below 1e6 (at most 49999.5), so no two cells hold the same number:
// column 3, row 10 is 3000005.
QZ_MultiVarObj* BigTable() {
  static QZ_MultiVarObj* t = [] {
    auto* table = new QZ_MultiVarObj;
    table->Allocate(kCols, kRows);
    std::vector<std::vector<double>> data(kCols, std::vector<double>(kRows));
    std::vector<double*> ptrs;
    for (int c = 0; c < kCols; ++c) {
      for (int i = 0; i < kRows; ++i) data[size_t(c)][size_t(i)] = c * 1e6 + i * 0.5;
      ptrs.push_back(data[size_t(c)].data());
    }
    table->SetColumns(ptrs.data(), kCols, kRows, nullptr, nullptr);
    return table;
  }();
  return t;
}

void BM_OpenSheet(benchmark::State& state) {
  App();
  QZ_MultiVarObj* t = BigTable();
  QZ_MultiVarObj head;
  head.Allocate(2, 2);
  for (auto _ : state) {
    // The sheet is built and destroyed within the iteration, so the time covers its whole life and
    // not just the two table calls.
    QZ_GridData sheet;
    sheet.CreateGrid();
    sheet.SetTable(t, nullptr);  // sheet 0: the first 1000 samples
    sheet.SetChildTable(t);      // sheet 1: all 100 000
    benchmark::DoNotOptimize(sheet.GetNumberRows());
  }
}
BENCHMARK(BM_OpenSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadTableOnce(benchmark::State& state) {
  QZ_MultiVarObj* t = BigTable();
  // Allocated ahead of the loop, so only the copying of 16 MB (2 000 000 doubles) is timed.
  std::vector<double> out(size_t(kRows) * kCols);
  for (auto _ : state) {
    for (int c = 0; c < kCols; ++c)
      std::memcpy(out.data() + size_t(c) * kRows, t->Column(c), sizeof(double) * kRows);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ReadTableOnce)->Unit(benchmark::kMillisecond);

void BM_ScrollWholeSheet(benchmark::State& state) {
  App();
  QZ_GridData sheet;
  sheet.CreateGrid();
  sheet.SetTable(BigTable(), nullptr);
  sheet.SetChildTable(BigTable());
  sheet.SetSheetNumber(1);
  sheet.resize(1200, 800);
  QTableView* view = sheet.findChild<QTableView*>();
  QImage img(1200, 800, QImage::Format_RGB32);
  int pages = 0;
  for (auto _ : state) {
    QScrollBar* bar = view->verticalScrollBar();
    // Reset in each iteration, so the counter holds the pages of one pass.
    pages = 0;
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep(), ++pages) {
      // Moving the bar and rendering the viewport into the image paints the page at once, without
      // a shown window or an event loop.
      bar->setValue(v);
      QPainter p(&img);
      view->viewport()->render(&p);
    }
  }
  state.counters["pages"] = pages;
  // kIsRate divides by the elapsed time and kInvert takes the reciprocal: 1000 pages in 2 s become
  // 500 per second, then 0.002 s per page.
  state.counters["seconds_per_page"] =
      benchmark::Counter(double(pages) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollWholeSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
