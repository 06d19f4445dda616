// The " PS-t " and " H-V " pages of the statistics sheet and the H-V plots
// they choose: band fits of the scatter, the weighted H-distribution and the
// H-V density; the question before long ETAS fits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <fstream>
#include <algorithm>
#include <numeric>

#include "platform/CLocale.h"
#include "platform/MessageRecorder.h"
#include "tests/comma_locale.h"
#include "tests/typed_numbers.h"
#include "seismicity_ui_test_util.h"
#include "app/CGraphView.h"
#include "app/QZ_Frame.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "seismicity/Etas.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "app/SpaceTimeView.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

using namespace platform;

namespace {
using seismicity_ui_test::EnsureQt;

// n events one day apart; X = i mod 10, Y = i mod 7, magnitudes 2.0 .. 4.9.
std::shared_ptr<QZ_PSdata> Series(int n, float timeStep = 1) {
  std::vector<QZ_PsEvent> ev(n);
  for (int i = 0; i < n; ++i) {
    ev[i].time = float(i) * timeStep;
    ev[i].x = i % 10;
    ev[i].y = i % 7;
    ev[i].magnitude = float(2 + (i % 30) * 0.1);
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, 2455000.5, 0, "pages", "km", "day");
  return s;
}

void Click(QZ_GridEQ* sh, int page, int row, int col) {
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, page, row, col))
      << page << ":" << row << "," << col;
}

// Least-squares line of points (plain sums, for comparison).
void Line(const std::vector<double>& x, const std::vector<double>& y, double& a, double& b) {
  const double n = double(x.size());
  const double sx = std::accumulate(x.begin(), x.end(), 0.0);
  const double sy = std::accumulate(y.begin(), y.end(), 0.0);
  double sxx = 0, sxy = 0;
  for (size_t i = 0; i < x.size(); ++i) sxx += x[i] * x[i], sxy += x[i] * y[i];
  b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  a = (sy - b * sx) / n;
}
}  // namespace

// Band fits: runs of rows in order whose H value lies in a band; a run of
// 4 rows is fitted on all 4 (the last row is not dropped); a run of fewer
// ends its band; the first empty band ends the list.
TEST(HvPlots, BandFitsFollowTheRunsOfEachBand) {
  auto s = Series(100);
  s->hColumn = 1;  // X = 0..9 repeating: each band [2, 5] run holds 4 rows
  s->vColumn = 4;
  s->GetColumn(4)[15] += 1.0;  // off the line, the last row of a run
  struct Case {
    float lo[4], hi[4];
    size_t fits;
  } cases[] = {
      {{2, 0, 0, 0}, {5, 0, 0, 0}, 10},  // ten runs of 4 rows
      {{2, 7, 0, 0}, {5, 8, 0, 0}, 10},  // second band: runs of 2 rows end it
      {{0, 0, 2, 0}, {0, 0, 5, 0}, 0},   // an empty first band ends the list
      {{2, 0, 7, 0}, {5, 0, 9, 0}, 10},  // bands after an empty one are not used
      {{0, 0, 0, 0}, {9, 0, 0, 0}, 1},   // every row in the band: one run
  };
  for (const Case& c : cases) {
    std::copy(c.lo, c.lo + 4, s->options.bandMin);
    std::copy(c.hi, c.hi + 4, s->options.bandMax);
    const auto fits = QZ_BandFits(*s);
    EXPECT_EQ(fits.size(), c.fits) << c.lo[0] << "," << c.hi[0];
  }
  std::copy(cases[0].lo, cases[0].lo + 4, s->options.bandMin);
  std::copy(cases[0].hi, cases[0].hi + 4, s->options.bandMax);
  const auto fits = QZ_BandFits(*s);
  ASSERT_EQ(fits.size(), 10u);
  EXPECT_EQ(fits[1].first, 12);
  EXPECT_EQ(fits[1].last, 15);
  std::vector<double> x, y;
  for (int r = 12; r <= 15; ++r) x.push_back(s->GetColumn(1)[r]), y.push_back(s->GetColumn(4)[r]);
  double a, b;
  Line(x, y, a, b);
  EXPECT_NEAR(fits[1].a, a, 1e-5);
  EXPECT_NEAR(fits[1].b, b, 1e-5);
  // Run 0 (rows 2..5, on the line m = 2 + 0.1 r = 2 + 0.1 x) fits exactly.
  EXPECT_NEAR(fits[0].b, 0.1, 1e-5);
  EXPECT_NEAR(fits[0].sigmaB, 0.0, 1e-4);
}

// The weighted H-distribution, split by V at vDivision1, per unit of H; and
// the H-V density, events per unit area, with events on the maximum in the
// last cell; empty ranges and empty series draw nothing.
TEST(HvPlots, HistogramAndDensityCountTheEvents) {
  EnsureQt();
  auto s = Series(700);
  s->hColumn = 1;  // X 0..9, axis 0..9
  s->vColumn = 2;  // Y 0..6, axis 0..6 (rounded out to one digit)
  ASSERT_DOUBLE_EQ(s->axisMax[1], 9);
  s->options.gridsH = 9;
  s->options.vDivision1 = 3;
  std::vector<double> below, above;
  // x = 9 lies on the axis end: the H-distribution leaves it out.
  EXPECT_EQ(QZ_WeightedHistogram(*s, below, above), 630);
  double lo = 0, hi = 0;
  for (int i = 0; i < 700; ++i) {
    if (i % 10 == 9) continue;
    (i % 7 < 3 ? lo : hi) += 1;
  }
  EXPECT_DOUBLE_EQ(std::accumulate(below.begin(), below.end(), 0.0), lo);
  EXPECT_DOUBLE_EQ(std::accumulate(above.begin(), above.end(), 0.0), hi);
  // Weighted by the magnitude: the bins hold magnitude sums.
  s->weightColumn = 4;
  QZ_WeightedHistogram(*s, below, above);
  double wsum = 0;
  for (int i = 0; i < 700; ++i)
    if (i % 10 == 0 && i % 7 < 3) wsum += s->GetColumn(4)[i];
  EXPECT_NEAR(below[0], wsum, 1e-9);
  s->weightColumn = -1;

  s->options.gridsH = 9;
  s->options.gridsV = 6;
  std::vector<double> g;
  EXPECT_EQ(QZ_DensityGrid(*s, g), 700);
  ASSERT_EQ(g.size(), 54u);
  // Cells of 1 x 1: the grid sums to the event count; (9, 6) is in the last cell.
  EXPECT_NEAR(std::accumulate(g.begin(), g.end(), 0.0), 700, 1e-9);
  int inLast = 0;
  for (int i = 0; i < 700; ++i) inLast += (i % 10 >= 8) && (i % 7 >= 5);
  EXPECT_NEAR(g.back(), inLast, 1e-9);
  // Smoothing keeps the grid's mass spread out but never negative.
  s->options.smoothing = 3;
  QZ_DensityGrid(*s, g);
  EXPECT_GT(*std::min_element(g.begin(), g.end()), 0.0);
  s->options.smoothing = 0;

  QImage img(600, 400, QImage::Format_RGB32);
  QPainter p(&img);
  const QRectF box(0, 0, 600, 400);
  // Both image options clear: only axes; the map still counts its events.
  s->options.imageOptions = 0;
  EXPECT_EQ(QZ_DrawPlot(p, *s, kPlotDensityMap, box), 700);
  EXPECT_EQ(QZ_DrawPlot(p, *s, kPlotDensityMap2, box), 700);
  EXPECT_EQ(QZ_DrawPlot(p, *s, kPlotWeightedHistogram, box), 630);
  EXPECT_EQ(QZ_DrawPlot(p, *s, kPlotBandFit, box), 700);
  EXPECT_EQ(QZ_DrawPlot(p, *s, 32222, box), 0);  // not a plot of this pane
  // An empty axis range: nothing counted by any of the three.
  s->axisMin[2] = s->axisMax[2] = 3;
  EXPECT_EQ(QZ_DensityGrid(*s, g), 0);
  EXPECT_EQ(QZ_DrawPlot(p, *s, kPlotBandFit, box), 0);
  s->axisMin[1] = s->axisMax[1] = 3;
  EXPECT_EQ(QZ_WeightedHistogram(*s, below, above), 0);
  QZ_PSdata empty;
  EXPECT_EQ(QZ_DrawPlot(p, empty, kPlotDensityMap, box), 0);
  EXPECT_EQ(QZ_DrawPlot(p, empty, kPlotWeightedHistogram, box), 0);
  EXPECT_EQ(QZ_DrawPlot(p, empty, kPlotBandFit, box), 0);
}

// A "min, max" selection typed with a decimal comma: read as meant on a
// desktop that writes decimals with one, refused with how to write it on the
// others; a selection whose minimum lies above its maximum (the "5, 2" a
// comma read as a separator makes) is refused with a word, never taken as an
// empty selection.
TEST(PstPage, DecimalCommasInTheSelectionAreReadOrRefusedWithAWord) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(500), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  QZ_PSdata* s = dlg.Target();
  const int P = QZ_GridEQ::kPagePst, row = 4 + 4;  // M
  QZ_GridTPS* g = sh->Grid(P);
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->EditCellAsUser(2, row, "3, 4"));
  const char* before = std::getenv("LC_ALL");
  const std::string kept = before ? before : "";
  struct Case {
    const char* typed;
    bool comma;        // the desktop writes decimals with a comma
    double lo, hi;     // the selection after the edit
    const char* word;  // a part of the message, "" for none
  } cases[] = {
      {"5,2, 8", false, 3, 4, "\"5.2, 8\""},
      {"8, 5.2", false, 3, 4, "would select nothing"},
      {"5.2, 8, 9", false, 3, 4, "3 numbers where two are wanted"},
      {"5.2, 8", false, 5.2, 8, ""},
      {"5,2, 8", true, 5.2, 8, ""},
      {"5,2,8", true, 3, 4, "which comma is the decimal one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::unique_ptr<commalocale::CommaLocale> locale;
    if (c.comma) {
      locale = std::make_unique<commalocale::CommaLocale>();
      if (!locale->Active()) GTEST_SKIP() << "localedef cannot make a comma locale here";
      ::setenv("LC_ALL", "xx_COMMA", 1);
    } else {
      ::setenv("LC_ALL", "C", 1);
    }
    const size_t said = messages.texts.size();
    g->EditCellAsUser(2, row, c.typed);
    QCoreApplication::processEvents();  // a refusal is shown once the editor has closed
    EXPECT_DOUBLE_EQ(s->selectionMin[4], c.lo);
    EXPECT_DOUBLE_EQ(s->selectionMax[4], c.hi);
    if (*c.word) {
      ASSERT_EQ(messages.texts.size(), said + 1);
      EXPECT_NE(messages.texts.back().find(c.word), std::string::npos) << messages.texts.back();
      EXPECT_NE(messages.texts.back().find("5.2, 8"), std::string::npos) << messages.texts.back();
    } else {
      EXPECT_EQ(messages.texts.size(), said);
    }
    // The cell shows the selection in use.
    const std::string shown = sh->CellText(P, row, 2);
    double a = 0, b = 0;
    ASSERT_EQ(platform::ScanC(shown.c_str(), "%lf, %lf", &a, &b), 2) << shown;
    EXPECT_DOUBLE_EQ(a, c.lo);
    EXPECT_DOUBLE_EQ(b, c.hi);
    ASSERT_TRUE(g->EditCellAsUser(2, row, "3, 4"));  // back for the next case
  }
  if (before)
    ::setenv("LC_ALL", kept.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

// The " PS-t " page's rows for a 7-column series, its edits and check boxes.
TEST(PstPage, LayoutEditsAndSave) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(500), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  QZ_PSdata* s = dlg.Target();
  const int P = QZ_GridEQ::kPagePst;
  const std::string title = sh->CellText(P, 0, 0);
  EXPECT_EQ(title, "Target PS: pages. Cause PS: NONE");
  // 7 columns: H-Axis on row 11, the stacking T-Axis on 30, periodicity 38.
  EXPECT_EQ(sh->AxisRow(), 11);
  EXPECT_EQ(sh->CellText(P, 11, 0), "H-Axis");
  EXPECT_EQ(sh->CellText(P, 17, 0), "Create new series");
  EXPECT_EQ(sh->StackRow(), 30);
  EXPECT_EQ(sh->CellText(P, 30, 0), "T-Axis");
  EXPECT_EQ(sh->PeriodicRow(), 38);
  EXPECT_EQ(sh->CellText(P, 34, 0), "");  // no cause: no cross triggering
  EXPECT_EQ(sh->CellText(P, 1, 1), "W=15");
  EXPECT_EQ(sh->CellText(P, 36, 1), "dT=1.00 day");  // 500 days: bin 1
  // An edit "2, 5" of the selection of column 3 leaves its axis range.
  const double a0 = s->axisMin[3], a1 = s->axisMax[3];
  QZ_GridTPS* g = sh->Grid(P);
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->EditCellAsUser(2, 4 + 3, "2, 5"));
  EXPECT_DOUBLE_EQ(s->selectionMin[3], 2);
  EXPECT_DOUBLE_EQ(s->selectionMax[3], 5);
  EXPECT_DOUBLE_EQ(s->axisMin[3], a0);
  EXPECT_DOUBLE_EQ(s->axisMax[3], a1);
  ASSERT_TRUE(g->EditCellAsUser(1, 4 + 4, "1, 6"));
  EXPECT_DOUBLE_EQ(s->axisMin[4], 1);
  EXPECT_DOUBLE_EQ(s->axisMax[4], 6);
  ASSERT_TRUE(g->EditCellAsUser(1, 4 + 4, "nonsense"));  // unread: unchanged
  EXPECT_DOUBLE_EQ(s->axisMax[4], 6);
  // AND filter on M 3.0 .. 3.5 and the select box of X.
  ASSERT_TRUE(g->EditCellAsUser(2, 4 + 4, "3.0, 3.5"));
  ASSERT_FALSE(g->Checked(3, 4 + 4));
  g->ClickCell(3, 4 + 4);
  EXPECT_EQ(s->filterFlags[4], 1);
  ASSERT_FALSE(g->Checked(0, 4 + 1));
  g->ClickCell(0, 4 + 1);
  EXPECT_EQ(s->selectFlags[1], 1);
  EXPECT_EQ(sh->CellText(P, 4 + 1, 0), s->names[1]);  // the box's label is the name
  EXPECT_FALSE(g->EditCellAsUser(0, 4 + 1, "x"));     // and is not edited
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/f.ps0";
  ASSERT_TRUE(sh->SaveSelectedPS0(path));
  std::ifstream in(path);
  std::string l;
  std::getline(in, l);
  std::getline(in, l);
  int expect = 0;
  for (int i = 0; i < 500; ++i) {
    const float m = float(2 + (i % 30) * 0.1);
    expect += m >= 3.0 - 1e-6 && m <= 3.5 + 1e-6;
  }
  EXPECT_EQ(l, QString::asprintf("SAMPLES %06d ", expect).toStdString());
  std::getline(in, l);
  EXPECT_EQ(l, "Time, day\tX(E), km\tM\tCount");
  // A path that cannot be written is said, not passed over.
  EXPECT_FALSE(sh->SaveSelectedPS0(dir.path().toStdString() + "/no/such/dir/f.ps0"));
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back().rfind("Cannot write ", 0), 0u);
  // Choices: the symbol list and the "Redraw" button's point plot.
  ASSERT_TRUE(seismicity_ui_test::HasList(sh, P, sh->AxisRow() + 1, 1));
  EXPECT_EQ(g->ListCount(1, sh->AxisRow() + 1), 15);
  EXPECT_EQ(g->ListIndex(1, sh->AxisRow() + 1), 2);  // 500 events
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, sh->AxisRow() + 1, 1, 6));
  EXPECT_EQ(s->options.symbolType, 6);
  Click(sh, P, 2, 0);
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotPointPlot);
  // The context menu's surrogates of the magnitude row: evenly spaced
  // values over the magnitude axis (1 .. 6 after the edit above).
  sh->PstMenuCommand(4 + 4, 2000);
  EXPECT_EQ(s->names[4], ":Rnd(M)");
  EXPECT_EQ(sh->CellText(P, 8, 0), ":Rnd(M)");
  EXPECT_DOUBLE_EQ(s->GetColumn(4)[0], 1 + 0.5 * 5 / 500);
  EXPECT_DOUBLE_EQ(s->GetColumn(4)[499], 1 + 499.5 * 5 / 500);
  // The grid's context menu of a variable row offers both; other rows not.
  ASSERT_TRUE(g->PrepareMenu(1, 4 + 3, platform::kGridSectionCells));
  std::vector<std::pair<int, std::string>> items = g->MenuItems();
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[items.size() - 2],
            (std::pair<int, std::string>{2000, "Uni-interval " + s->names[3]}));
  EXPECT_EQ(items.back(), (std::pair<int, std::string>{2001, "Randomize(UNI) " + s->names[3]}));
  ASSERT_TRUE(g->PrepareMenu(1, 1, platform::kGridSectionCells));
  for (const auto& item : g->MenuItems()) EXPECT_LT(item.first, 2000) << item.second;
  g->RunMenuItem(1, 4 + 0, platform::kGridSectionCells, 2001);  // random times stay in order
  EXPECT_TRUE(std::is_sorted(s->GetColumn(0), s->GetColumn(0) + 500));
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotPointPlot);
  // "c*10^(q*M)..": a moment column of the target (magnitude) column is
  // appended and the page is built again with one more variable row.
  const int columns = s->GetColumnCount(), axisRow = sh->AxisRow();
  sh->SetCellText(P, axisRow + 8, 1, "c=9.1");
  sh->SetCellText(P, axisRow + 8, 2, "q=1.5");
  Click(sh, P, axisRow + 8, 0);
  ASSERT_EQ(s->GetColumnCount(), columns + 1);
  EXPECT_EQ(s->names[std::size_t(columns)], "Mo");
  EXPECT_NEAR(s->GetColumn(columns)[0], std::pow(10.0, 9.1 + 1.5 * s->GetColumn(4)[0]),
              1e-6 * s->GetColumn(columns)[0]);
  EXPECT_EQ(sh->AxisRow(), axisRow + 1);
  EXPECT_EQ(sh->CellText(P, 4 + columns, 0), "Mo");
  EXPECT_EQ(sh->Tabs()->tabText(P).toStdString(), " PS-t ");
  // The " TS " page's axis choices list the new column too.
  QZ_GridTPS* ts = sh->Grid(QZ_GridEQ::kPageTs);
  ASSERT_TRUE(seismicity_ui_test::HasList(sh, QZ_GridEQ::kPageTs, QZ_GridEQ::kTsTAxis, 1));
  EXPECT_EQ(ts->ListCount(1, QZ_GridEQ::kTsTAxis), columns + 1);
  EXPECT_EQ(ts->ListIndex(1, QZ_GridEQ::kTsTAxis), s->timeColumn);
}

// "Redraw" takes the graph size in cm (page as wide, 10/16 as high); the
// symbol spin steps by 0.25 up to 2, the bar and line spins up to 2.
TEST(PstPage, RedrawSizesAndSpins) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(100), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  QZ_PSdata* s = dlg.Target();
  const int P = QZ_GridEQ::kPagePst;
  struct Case {
    const char *w, *h;
    int plotW, plotH, pageH;
  } cases[] = {{"W=16", "H=10", 16000, 10000, 10000}, {"W=20", "H=4", 20000, 4000, 12500}};
  for (const Case& c : cases) {
    sh->SetCellText(P, 1, 1, c.w);
    sh->SetCellText(P, 1, 2, c.h);
    Click(sh, P, 2, 0);
    EXPECT_EQ(s->options.plotSize.cx, c.plotW);
    EXPECT_EQ(s->options.plotSize.cy, c.plotH);
    EXPECT_EQ(s->options.pageSize.cx, c.plotW);
    EXPECT_EQ(s->options.pageSize.cy, c.pageH);
  }
  QZ_GridTPS* g = sh->Grid(P);
  const int A = sh->AxisRow();
  for (int col : {1, 2})
    ASSERT_EQ(g->QuickGetCellType(col, A + 2), int(platform::kGridSpin)) << col;
  ASSERT_EQ(g->QuickGetCellType(3, A + 1), int(platform::kGridSpin));
  sh->SetCellText(P, A + 1, 3, "8");
  EXPECT_FLOAT_EQ(s->options.symbolSize, 2.0f);
  sh->SetCellText(P, A + 1, 3, "20");
  EXPECT_EQ(sh->CellText(P, A + 1, 3), "8");
  EXPECT_FLOAT_EQ(s->options.symbolSize, 2.0f);
  g->ClickCell(3, A + 1);  // up from the top wraps to 0
  EXPECT_FLOAT_EQ(s->options.symbolSize, 0.0f);
  g->ClickCell(3, A + 1);
  EXPECT_FLOAT_EQ(s->options.symbolSize, 0.25f);
  sh->SetCellText(P, A + 2, 1, "5");
  EXPECT_FLOAT_EQ(s->options.barSize, 2.0f);
  g->OnCellTypeNotify(0, 2, A + 2, platform::kGridSpinDown, 0);  // line size 1 -> 0
  EXPECT_FLOAT_EQ(s->options.lineSize, 0.0f);
}

// The periodicity rows without a frame (the dialog's own table): each list
// choice gives its table; the scan row's list relabels the "Period: " row;
// cross triggering stacks around the cause series' main events and refuses
// main events given by time.
TEST(PstPage, PeriodicityScansAndCrossTriggering) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(400), Series(50));
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPagePst, R = sh->PeriodicRow(), K = sh->StackRow();
  QTableWidget* t = dlg.ResultTable();
  auto pick = [&](int row, int col, int k) {
    ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, row, col, k)) << row << "," << col;
  };
  struct Case {
    int choice, rows;
    const char* x;
  } cases[] = {{3, 15, "Normalized age of Moon"},
               {4, 30, "Normalized age of Moon"},
               {5, 12, "Time"},
               {6, 24, "Time"},
               {7, 24, "Hour of day"}};
  for (const Case& c : cases) {
    pick(R + 1, 1, c.choice);
    Click(sh, P, R + 1, 0);
    ASSERT_EQ(t->rowCount(), c.rows) << c.choice;
    EXPECT_EQ(t->horizontalHeaderItem(0)->text().toStdString(), c.x) << c.choice;
  }
  // No tidal phases in these series.
  pick(R + 1, 1, 1);
  Click(sh, P, R + 1, 0);
  EXPECT_TRUE(messages.Saw("No associated tidal phases for events in pages"));
  // KORRECT and the Schuster spectrum.
  pick(R + 2, 1, 1);
  EXPECT_EQ(sh->CellText(P, R + 3, 1), "T=0.5, Pulse=0.1, Shift=0.01");
  EXPECT_EQ(sh->CellText(P, R + 3, 4), "Paramers of KORRECT");
  Click(sh, P, R + 2, 0);  // the default text: T 0.5, pulse 0.1, shift 0.01
  ASSERT_EQ(t->rowCount(), 50);
  EXPECT_EQ(t->toolTip().toStdString(),
            "Density vs. phase by KORRECT at T=0.50 with pulse of 0.10 day");
  sh->SetCellText(P, R + 3, 1, "T=7, Pulse=1, Shift=0.5");
  Click(sh, P, R + 2, 0);
  ASSERT_EQ(t->rowCount(), 14);
  EXPECT_EQ(t->horizontalHeaderItem(1)->text().toStdString(), "Density");
  // Daily events: a one-day pulse of a seven-day period holds a seventh.
  EXPECT_NEAR(t->item(0, 1)->text().toDouble(), 400.0 / 7, 1.0);
  pick(R + 2, 1, 0);
  EXPECT_EQ(sh->CellText(P, R + 3, 1), "T=0.1, 2, +=0.001");
  sh->SetCellText(P, R + 3, 1, "T=2, 20, +=1");
  Click(sh, P, R + 2, 0);
  ASSERT_EQ(t->rowCount(), 19);
  EXPECT_EQ(t->toolTip().toStdString().rfind("p Spectrum of Schuster's test. N=", 0), 0u);
  // Cross triggering: the cause series' M >= 4.55 events (4.6 .. 4.9).
  sh->SetCellText(P, K + 2, 1, "Mc=4.55, 9.5");
  sh->SetCellText(P, K + 2, 2, "T=20 unit time");
  sh->SetCellText(P, K + 2, 3, "nT=20");
  sh->SetCellText(P, K + 3, 1, "D=0, 1000km");
  Click(sh, P, K + 4, 2);
  EXPECT_EQ(t->rowCount(), 40);
  pick(K + 2, 0, 1);
  const size_t before = messages.texts.size();
  Click(sh, P, K + 4, 2);
  ASSERT_EQ(messages.texts.size(), before + 1);
  EXPECT_TRUE(messages.Saw("Cross triggering needs main events given by their magnitude"));
}

// The " H-V " page: its buttons read the options rows and set plot kinds.
TEST(HvPage, ButtonsReadTheRowsAndChooseThePlot) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(3650), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  QZ_PSdata* s = dlg.Target();
  const int P = QZ_GridEQ::kPageHv;
  EXPECT_EQ(sh->CellText(P, 0, 0), "H(X or Time)-V(Y) statistic processing");
  EXPECT_EQ(sh->CellText(P, 7, 0), "Band-1");
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPagePst, sh->StackRow() + 6, 1), "dT=5.00 day");
  struct Case {
    bool hatch, contour;
    int options;
  } cases[] = {{true, true, 3}, {false, true, 2}, {true, false, 1}, {false, false, 0}};
  for (const Case& c : cases) {
    QZ_GridTPS* g = sh->Grid(P);
    ASSERT_TRUE(g);
    for (int col : {1, 2}) {
      ASSERT_EQ(g->QuickGetCellType(col, 15), int(platform::kGridCheckBox));
      if (g->Checked(col, 15) != (col == 1 ? c.hatch : c.contour)) g->ClickCell(col, 15);
    }
    Click(sh, P, 25, 1);
    EXPECT_EQ(s->options.imageOptions, c.options);
    EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotDensityMap2);
  }
  sh->SetCellText(P, 23, 1, "40");
  sh->SetCellText(P, 23, 2, "30");
  sh->SetCellText(P, 24, 1, "2");
  Click(sh, P, 25, 1);
  EXPECT_EQ(s->options.gridsH, 40);
  EXPECT_EQ(s->options.gridsV, 30);
  EXPECT_EQ(s->options.smoothing, 2);
  sh->SetCellText(P, 23, 1, "-4");  // out of range: kept
  Click(sh, P, 25, 1);
  EXPECT_EQ(s->options.gridsH, 40);
  // H-distribution: division and grid number.
  sh->SetCellText(P, 18, 1, "2.5");
  sh->SetCellText(P, 20, 1, "12");
  Click(sh, P, 20, 2);
  EXPECT_FLOAT_EQ(s->options.vDivision1, 2.5f);
  EXPECT_EQ(s->options.gridsH, 12);
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotWeightedHistogram);
  // Band rows: "Refresh" takes the three bands.
  sh->SetCellText(P, 7, 1, "0, 100");
  sh->SetCellText(P, 8, 1, "200, 300");
  Click(sh, P, 10, 1);
  EXPECT_FLOAT_EQ(s->options.bandMin[1], 200);
  EXPECT_FLOAT_EQ(s->options.bandMax[1], 300);
  EXPECT_FLOAT_EQ(s->options.bandMax[2], 0);
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotBandFit);
  // Axis choices set the pair the plots use; the function list rebuilds the
  // parameter rows.
  QZ_GridTPS* g = sh->Grid(P);
  ASSERT_EQ(g->QuickGetCellType(1, 1), int(platform::kGridDropList));
  g->ChooseFromList(1, 1, 4);
  EXPECT_EQ(s->hColumn, 4);
  ASSERT_EQ(g->QuickGetCellType(1, 6), int(platform::kGridDropList));
  g->ChooseFromList(1, 6, 4);
  EXPECT_EQ(sh->CellText(P, 7, 0), "n', n");
  EXPECT_EQ(sh->CellText(P, 10, 0), "Pc(MPa)");
  g->ChooseFromList(1, 6, 0);
  EXPECT_EQ(sh->CellText(P, 7, 0), "");
}

// The grid pages' cells as the user edits them: value cells take a typed
// text (an " X-Y " count goes to the sheet at once), names, titles, help
// texts and read-outs refuse it; lists and buttons are not text cells.
TEST(GridPages, UserEditsReachTheValueCellsOnly) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(400), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int Hv = QZ_GridEQ::kPageHv, Xy = QZ_GridEQ::kPageXy;
  struct Case {
    int page, row, col;
    bool editable;
  } cases[] = {
      {Hv, 0, 0, false},   // title
      {Hv, 4, 0, false},   // "Rot.Ang(deg)"
      {Hv, 4, 1, true},    // the angle
      {Hv, 4, 4, false},   // help text
      {Hv, 13, 3, false},  // "-"
      {Hv, 23, 2, true},   // V grids
      {Xy, QZ_GridEQ::kXyEvents, 1, true},
      {Xy, QZ_GridEQ::kXyEvents, 2, false},  // events used (read-out)
      {Xy, QZ_GridEQ::kXyCheck, 3, false},   // the estimate
      {QZ_GridEQ::kPageTps, QZ_GridEQ::kTpsWindow, 0, false},
      {QZ_GridEQ::kPageTps, QZ_GridEQ::kTpsWindow, 2, true},
  };
  for (const Case& c : cases) {
    QZ_GridTPS* g = sh->Grid(c.page);
    ASSERT_TRUE(g);
    const std::string before = sh->CellText(c.page, c.row, c.col);
    EXPECT_EQ(g->EditCellAsUser(c.col, c.row, "77"), c.editable) << c.page << ":" << c.row;
    EXPECT_EQ(sh->CellText(c.page, c.row, c.col), c.editable ? "77" : before)
        << c.page << ":" << c.row << "," << c.col;
  }
  EXPECT_EQ(sh->spatialEvents, 77);
  // A typed V-grid count is read by the density "Refresh".
  Click(sh, Hv, 25, 1);
  EXPECT_EQ(dlg.Target()->options.gridsV, 77);
  // A list cell keeps one of its lines; a button cell opens no editor.
  const std::string line = sh->CellText(Hv, 1, 1);
  sh->Grid(Hv)->EditCellAsUser(1, 1, "x");
  EXPECT_EQ(sh->CellText(Hv, 1, 1), line);
  EXPECT_FALSE(sh->Grid(Hv)->EditCellAsUser(2, 4, "x"));
  EXPECT_EQ(sh->CellText(Hv, 4, 2), "Rotate..");
}

// The " H-V " page's series commands: "Rotate.." turns the H-V pair about
// its means (both means kept), "Create.." appends their cross-correlation,
// and the H-distribution's "Do.." counts events along H into the dialog's
// own table and graph (the dialog has no frame).
TEST(HvPage, RotateCrossCorrelationAndAxisCounts) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(600), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  QZ_PSdata* s = dlg.Target();
  const int P = QZ_GridEQ::kPageHv;
  s->hColumn = 1, s->vColumn = 2;
  auto mean = [&](int c) {
    return std::accumulate(s->GetColumn(c), s->GetColumn(c) + s->GetRowCount(), 0.0) /
           s->GetRowCount();
  };
  const double x0 = s->GetColumn(1)[7] - mean(1), y0 = s->GetColumn(2)[7] - mean(2);
  sh->SetCellText(P, 4, 1, "45");
  Click(sh, P, 4, 2);
  const double c = std::sqrt(0.5);
  EXPECT_NEAR(s->GetColumn(1)[7], c * (x0 + y0), 1e-6);
  EXPECT_NEAR(s->GetColumn(2)[7], c * (y0 - x0), 1e-6);
  EXPECT_NEAR(mean(1), 0, 1e-6);
  EXPECT_NEAR(mean(2), 0, 1e-6);
  EXPECT_NE(s->names[1].find("Rot: 45"), std::string::npos) << s->names[1];
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotSpaceTime);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const int n = s->GetColumnCount();
  Click(sh, P, 5, 2);
  ASSERT_EQ(s->GetColumnCount(), n + 1);
  EXPECT_EQ(s->names[std::size_t(n)].rfind(":CrossCor(", 0), 0u);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The page lists the new column.
  QZ_GridTPS* g = sh->Grid(P);
  ASSERT_EQ(g->QuickGetCellType(1, 1), int(platform::kGridDropList));
  EXPECT_EQ(g->ListCount(1, 1), n + 1);
  // Counts along H: 10 bins of the H axis, every selected row counted once.
  s->hColumn = 0;
  sh->SetCellText(P, 20, 1, "10");
  Click(sh, P, 20, 2);
  QTableWidget* t = dlg.ResultTable();
  ASSERT_TRUE(t->isVisibleTo(&dlg));
  ASSERT_EQ(t->rowCount(), 10);
  double total = 0;
  for (int r = 0; r < 10; ++r) total += t->item(r, 1)->text().toDouble();
  EXPECT_EQ(total, 600);
  EXPECT_EQ(t->horizontalHeaderItem(1)->text().toStdString(), "AE#");
  EXPECT_TRUE(dlg.GraphPane()->isVisibleTo(&dlg));
}

// "minAIC.." over more events than the limit asks first; the default answer
// (no) leaves the model as it was and says why in the AIC row.
TEST(TsPage, LongFitAsksFirst) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(2500, 0.1f), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTs;
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=2500");
  Click(sh, P, QZ_GridEQ::kTsStep, 1);
  ASSERT_EQ(sh->TsBuildState(), 2);
  sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 1, "0");
  sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 2, "2499");
  sh->Etas()->SetTargetWindow(0, 2499);
  ASSERT_GT(sh->Etas()->WindowCount(), QZ_GridEQ::kAskFitEvents);
  const size_t before = messages.texts.size();
  Click(sh, P, QZ_GridEQ::kTsMinAIC, 0);
  ASSERT_EQ(messages.texts.size(), before + 1);
  EXPECT_NE(messages.texts.back().find("2500 events"), std::string::npos);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTsAIC, 3).rfind("Fit not run", 0), 0u);
  EXPECT_TRUE(sh->ConfirmLongFit(QZ_GridEQ::kAskFitEvents));
  messages.Answer(IDYES);
  EXPECT_TRUE(sh->ConfirmLongFit(QZ_GridEQ::kAskFitEvents + 1));
}

// The pane's picture commands: a BMP or PNG file of the drawing, written
// whole; an unwritable path is said.
TEST(SpaceTimePane, SavesTheGraphAsAPicture) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(300), nullptr);
  QZ_SpaceTimeView* pane = dlg.TpsPane();
  pane->resize(400, 300);
  QTemporaryDir dir;
  for (const char* name : {"/g.bmp", "/g.png", "/g.unknown"}) {
    const std::string path = dir.path().toStdString() + name;
    ASSERT_TRUE(pane->SaveGraph(path)) << name;
    QImage back;
    ASSERT_TRUE(back.load(QString::fromStdString(path), name[3] == 'p' ? "PNG" : "BMP")) << name;
    EXPECT_EQ(back.size(), QSize(400, 300));
  }
  FileDialogRecorder files;
  files.Cancel();
  EXPECT_FALSE(pane->SaveGraph());
  EXPECT_FALSE(pane->SaveGraph(dir.path().toStdString() + "/none/g.bmp"));
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back().rfind("Cannot write ", 0), 0u);
}

// Help cells: the text after "?=" names the document; pages get the row's
// anchor. The owner frame opens it (not in a pane), also on a double click.
namespace {
class HelpFrame : public QZ_Frame {
public:
  void OpenReference(const std::string& name, int inPane) override {
    opened.push_back(name);
    panes.push_back(inPane);
  }
  std::vector<std::string> opened;
  std::vector<int> panes;
};
}  // namespace

TEST(SheetHelp, HelpCellsNameTheirDocuments) {
  EnsureQt();
  CDlgTPS dlg(Series(50), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageHv;
  struct Case {
    int row, col;
    const char* text;
    const char* target;
  } cases[] = {
      {12, 1, "?=TPS.htm", "TPS.htm#_012"},
      {3, 2, "Set.. ?=guide/Stat.HTML", "guide/Stat.HTML#_003"},
      {5, 1, "?=Lunavex.pdf", "Lunavex.pdf"},
      {6, 1, "?=notes.Htm  ", "notes.Htm#_006"},
      {7, 1, "?=page.htmx", "page.htmx"},
      {8, 1, "no help here", ""},
      {9, 1, "?=", ""},
  };
  for (const Case& c : cases) {
    sh->SetCellText(P, c.row, c.col, c.text);
    EXPECT_EQ(sh->HelpTarget(P, c.row, c.col), c.target) << c.text;
  }
  // A column below 0 reads column 0.
  sh->SetCellText(P, 14, 0, "?=first.htm");
  EXPECT_EQ(sh->HelpTarget(P, 14, -1), "first.htm#_014");
  // Without a frame nothing opens; with one the frame opens the target.
  EXPECT_FALSE(sh->ShowHelp(P, 12, 1));
  HelpFrame frame;
  sh->SetOwnerFrame(&frame);
  EXPECT_TRUE(sh->ShowHelp(P, 12, 1));
  EXPECT_FALSE(sh->ShowHelp(P, 8, 1));
  sh->Grid(P)->OnDClicked(1, 5);
  ASSERT_EQ(frame.opened.size(), 2u);
  EXPECT_EQ(frame.opened[0], "TPS.htm#_012");
  EXPECT_EQ(frame.opened[1], "Lunavex.pdf");
  EXPECT_EQ(frame.panes, (std::vector<int>{0, 0}));
}

// The pane's page: the scroll width follows the plot width with a plot kind
// and the page width with an update; hints without bit 0x20 are ignored.
TEST(SpaceTimePane, ScrollSizesFollowThePageAndPlot) {
  EnsureQt();
  QZ_SpaceTimeView empty;
  const int kind = empty.PlotKind();
  const QSize before = empty.ScrollSize();
  empty.SetDrawMode(kPlotPointPlot);
  EXPECT_EQ(empty.PlotKind(), kind) << "without a series nothing changes";
  EXPECT_EQ(empty.ScrollSize(), before);
  EXPECT_FALSE(empty.OnUpdate(0));
  EXPECT_EQ(empty.MarginX(), 2000);
  EXPECT_EQ(empty.MarginY(), -1000);

  std::shared_ptr<QZ_PSdata> s = Series(100);
  s->options.plotSize.cx = 16000;
  s->options.pageSize.cx = 21000;
  s->options.pageSize.cy = 14000;
  QZ_SpaceTimeView v;
  v.SetSeries(s.get());
  v.SetDrawMode(kPlotPointPlot);
  EXPECT_EQ(v.PlotKind(), kPlotPointPlot);
  EXPECT_EQ(v.ScrollSize(), QSize(24000, 32000));
  EXPECT_EQ(v.PageSize(), QSize(21000, 14000));
  struct Case {
    long hint;
    bool taken;
    int width;
  } cases[] = {{12, false, 24000},
               {0x40, false, 24000},
               {0, true, 29000},
               {0x20, true, 29000},
               {0x21, true, 29000}};
  for (const Case& c : cases) {
    v.SetDrawMode(kPlotPointPlot);
    EXPECT_EQ(v.OnUpdate(c.hint), c.taken) << c.hint;
    EXPECT_EQ(v.ScrollSize(), QSize(c.width, 32000)) << c.hint;
    EXPECT_EQ(v.PlotKind(), kPlotPointPlot) << "the hint chooses no plot kind";
  }
  // The dialog's plot commands go through the draw mode.
  CDlgTPS dlg(Series(200), nullptr);
  dlg.Target()->options.plotSize.cx = 18000;
  dlg.SetTpsMode(kPlotBandFit);
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), kPlotBandFit);
  EXPECT_EQ(dlg.TpsPane()->ScrollSize().width(), 26000);
}

// Typed numbers on the statistics sheet: the magnitude threshold Mtr of the
// " TS " page takes "0,7" and "1e-3" as meant and refuses an empty text and a
// word with a message, its M-F object keeping the old value.
TEST(TsPage, TypedNumbersAreReadAsMeantOrRefused) {
  EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(Series(200), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  QZ_PSdata* s = dlg.Target();
  QZ_GridTPS* ts = sh->Grid(QZ_GridEQ::kPageTs);
  ASSERT_TRUE(ts);
  // The statistics rows, as their button builds them.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, QZ_GridEQ::kPageTs, QZ_GridEQ::kTsStep, 1));
  ASSERT_EQ(sh->CellText(QZ_GridEQ::kPageTs, QZ_GridEQ::kTsBValue, 0), "dM, Mc, Mtr");
  QZ_MFdist* mf = s->GetMFdist();
  ASSERT_TRUE(mf);
  lv_test::CheckTypedNumbers(
      *ts, 3, QZ_GridEQ::kTsBValue, "2.5", 2.5, [&] { return double(mf->Mtr); },
      "\"dM, Mc, Mtr\" (cell D9)", messages);
}
