// The " INJection " page: a well added from its file, its tables, the rate
// tables with the well's volumes, the pressure tables and the distance-time
// plot with the triggering front.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include <QString>
#include <QTemporaryDir>
#include <fstream>

#include "app/SpaceTimeView.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "seismicity/PSdata.h"
#include "seismicity/Well.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"
#include "seismicity_ui_test_util.h"

using namespace platform;

namespace {

constexpr double kInjOrigin = 2455000.5;

std::shared_ptr<QZ_PSdata> InjSeries(int n) {
  std::vector<QZ_PsEvent> ev(n);
  for (int i = 0; i < n; ++i) {
    ev[i].time = float(i) + 0.25f;
    ev[i].x = i % 10, ev[i].y = i % 7, ev[i].z = -5;
    ev[i].magnitude = float(2 + (i % 30) * 0.1);
  }
  auto s = std::make_shared<QZ_PSdata>();
  s->LoadEvents(ev, kInjOrigin, 0, "inj", "km", "day");
  return s;
}

// 60 days of 2 m3/h from day 10 of the series.
std::string InjWriteWell(const QString& dir) {
  const std::string p = dir.toStdString() + "/w.inj";
  std::ofstream f(p);
  f << "well=Test lo=139.5 la=35.5 h=100 inj_dep1=2000,2100\n"
    << "START_TIME:2009/06/18 00:00:00 zone=0\n"
    << "num_data=60 daily-rate\n";
  for (int k = 0; k < 60; ++k) {
    int y, m, d, h, mi;
    float s;
    JulianDayToDate(kInjOrigin + 10 + k, y, m, d, h, mi, s, 0);
    f << y << " " << m << " " << d << " 2\n";
  }
  std::ofstream(dir.toStdString() + "/w_Pres.txt") << "num_data=1\n2009062008 1.5 2.0 3.0\n";
  return p;
}

int InjColumn(QZ_MultiVarObj* t, const char* name) {
  for (int c = 0; c < t->columnCount; ++c)
    if (t->GetColumnVar(c)->GetName() == name) return c;
  return -1;
}

}  // namespace

TEST(InjectionPage, WellRatesPressureAndFront) {
  seismicity_ui_test::EnsureQt();
  MessageRecorder messages;
  QTemporaryDir dir;
  const std::string well = InjWriteWell(dir.path());
  CDlgTPS dlg(InjSeries(200), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageInjection;
  // No well yet: the title and the two ways to get one.
  EXPECT_EQ(sh->CellText(P, 0, 0), "Injection wells");
  ASSERT_TRUE(seismicity_ui_test::HasButton(sh, P, 1, 0));
  EXPECT_EQ(sh->CellText(P, 1, 0), "Add well..");
  EXPECT_EQ(sh->CellText(P, 1, 2), "Virtual well..");

  // A cancelled dialog changes nothing; a damaged file is refused.
  FileDialogRecorder files;
  files.Cancel();
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, 1, 0));
  EXPECT_TRUE(dlg.Target()->GetWellList().empty());
  std::ofstream(dir.path().toStdString() + "/bad.inj")
      << "well=x\nSTART_TIME:2009/06/18\nnum_data=-3\n";
  files.Answer(dir.path().toStdString() + "/bad.inj");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, 1, 0));
  EXPECT_TRUE(dlg.Target()->GetWellList().empty());
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("num_data"), std::string::npos) << messages.texts.back();

  files.Answer(well);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, 1, 0));
  ASSERT_EQ(dlg.Target()->GetWellList().size(), 1u);
  const int n = 1;
  EXPECT_EQ(sh->CellText(P, 1, 0), "Test");
  EXPECT_EQ(sh->CellText(P, n + 1, 0), "Add well..");
  EXPECT_EQ(sh->CellText(P, n + 3, 0), "Analysis of injection-induced seismicity");
  EXPECT_EQ(sh->CellText(P, n + 4, 1), "dT=2.00 day");

  // "Draw(Inj.)..": the total volume 60 days x 48 m3.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, 1, 3));
  QZ_MultiVarObj* t = dlg.DocTable();
  ASSERT_EQ(t->columnCount, 6);
  EXPECT_NEAR(t->GetColumns()[5][t->dataRowCount - 1], 60 * 48, 0.5);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, 1, 2));
  EXPECT_EQ(t->columnCount, 4);
  EXPECT_EQ(t->dataRowCount, 1);

  // "Rate" with 1-day bins: the well's running volume reaches its total.
  sh->SetCellText(P, n + 4, 1, "dT=1 day");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 4, 3));
  t = dlg.DocTable();
  const int sumCol = InjColumn(t, "Inj Sum");
  ASSERT_GE(sumCol, 0);
  EXPECT_NEAR(t->GetColumns()[sumCol][t->dataRowCount - 1], 60 * 48, 1);
  EXPECT_NE(t->header[0].find("daily frequency"), std::string::npos);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 5, 3));
  EXPECT_EQ(InjColumn(dlg.DocTable(), "Evt Rate"), 3);

  // Unticked, the well leaves the rate table.
  sh->Grid(P)->QuickSetText(0, 1, "0");
  sh->OnGridCheck(P, 1, 0, false);
  EXPECT_EQ(dlg.Target()->CountActiveWells(), 0);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 4, 3));
  EXPECT_EQ(dlg.DocTable()->columnCount, 4);
  sh->OnGridCheck(P, 1, 0, true);

  // "P(t)|r..": nT 100 > nR 10, one row per time and a column per distance.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 14, 0));
  t = dlg.DocTable();
  EXPECT_EQ(t->columnCount, 1 + 11);
  EXPECT_GT(t->dataRowCount, 90);
  // The 3-D source at 1 MPa keeps every value finite and not negative.
  for (int c = 1; c < t->columnCount; ++c)
    for (int r = 0; r < t->dataRowCount; ++r)
      ASSERT_TRUE(t->GetColumns()[c][r] >= 0) << c << "," << r;
  // "P(t,r)..": one row per distance.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 15, 0));
  EXPECT_GE(dlg.DocTable()->dataRowCount, 50);
  // The table takes the rows and columns asked for: 10000 times at 2
  // distances are some 10 000 x 6 cells, not 10 000 squared (0.8 GB).
  struct Long {
    int row;
    int rows, columns;  // as shown
  } longs[] = {{n + 14, 10001, 1 + 3}, {n + 15, 3, 1 + 10001}};
  for (const Long& c : longs) {
    SCOPED_TRACE(c.row);
    sh->SetCellText(P, c.row, 1, "nT=10000");
    sh->SetCellText(P, c.row, 2, "nR=2");
    ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, c.row, 0));
    t = dlg.DocTable();
    EXPECT_NEAR(t->dataRowCount, c.rows, 1);
    EXPECT_NEAR(t->columnCount, c.columns, 1);
    EXPECT_LT(double(t->GetRowCapacity()) * t->GetColumnCapacity(), 1e6);
    for (int col = 1; col < t->columnCount; ++col)
      for (int r = 0; r < t->dataRowCount; ++r)
        ASSERT_TRUE(t->GetColumns()[col][r] >= 0) << col << "," << r;
  }
  // 2000 times at 100 distances run on the worker: the table equals the
  // one made directly on the window's thread, and a stopped run leaves the
  // table as it was.
  {
    auto snapshot = [&] {
      QZ_MultiVarObj* tab = dlg.DocTable();
      std::vector<double> v;
      for (int col = 0; col < tab->columnCount; ++col)
        v.insert(v.end(), tab->GetColumns()[col], tab->GetColumns()[col] + tab->dataRowCount);
      return std::make_pair(std::make_pair(tab->columnCount, tab->dataRowCount), v);
    };
    sh->SetCellText(P, n + 14, 1, "nT=2000");
    sh->SetCellText(P, n + 14, 2, "nR=100");
    sh->Grid(P)->ClickCell(0, n + 14);
    EXPECT_TRUE(platform::BackgroundJob::Running()) << "200 000 values go to the worker";
    ASSERT_TRUE(platform::BackgroundJob::Wait(600000));
    QCoreApplication::processEvents();
    const auto byJob = snapshot();
    EXPECT_EQ(byJob.first.first, 1 + 101);
    EXPECT_NEAR(byJob.first.second, 2001, 1);
    const long long was = QZ_GridEQ::kInjectionOnWindow;
    QZ_GridEQ::kInjectionOnWindow = 1LL << 40;
    ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 14, 0));
    QZ_GridEQ::kInjectionOnWindow = was;
    const auto direct = snapshot();
    EXPECT_EQ(byJob.first, direct.first);
    ASSERT_EQ(byJob.second.size(), direct.second.size());
    EXPECT_EQ(std::memcmp(byJob.second.data(), direct.second.data(), direct.second.size() * 8), 0);
    sh->SetCellText(P, n + 15, 1, "nT=2000");
    sh->SetCellText(P, n + 15, 2, "nR=100");
    sh->Grid(P)->ClickCell(0, n + 15);  // "P(t,r)..": 101 rows of 2001 times
    ASSERT_TRUE(platform::BackgroundJob::Running());
    platform::BackgroundJob::Stop();
    ASSERT_TRUE(platform::BackgroundJob::Wait(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(snapshot(), direct) << "a stopped run leaves the table as it was";
  }

  // "Trg. front": the injection point and period into the series, kind 32108.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 17, 3));
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), int(kPlotInjectionDistance));
  // Days after the series' time-axis minimum.
  QZ_PSdata* ts = dlg.Target();
  const double t0 =
      ts->timeOrigin + ts->axisMin[ts->timeColumn] * ts->timeScale / 86400 - kInjOrigin;
  EXPECT_NEAR(dlg.Target()->injectionStart, 10 - t0, 1e-3);
  EXPECT_NEAR(dlg.Target()->injectionEnd, 70 - t0, 1e-3);
  EXPECT_FLOAT_EQ(dlg.Target()->diffusivity, 0.4f);
  EXPECT_NEAR(dlg.Target()->injectionPoints[0][2], 100 - 2050, 1e-6);

  // "Find..": the magnitude-frequency pane.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 22, 3));
  EXPECT_EQ(dlg.TpsPane()->PlotKind(), int(kPlotMagnitudeFrequency));

  // "Virtual well..": a second well.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, n + 1, 2));
  ASSERT_EQ(dlg.Target()->GetWellList().size(), 2u);
  EXPECT_EQ(sh->CellText(P, 2, 0), "Virtual Well");
}

TEST(InjectionPage, PstEventAndMonthlyRates) {
  seismicity_ui_test::EnsureQt();
  MessageRecorder messages;
  CDlgTPS dlg(InjSeries(200), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPagePst, row = sh->StackRow() + 6;
  EXPECT_EQ(sh->CellText(P, row, 0), "Event rate..");
  EXPECT_EQ(sh->CellText(P, row, 2), "Monthly rate..");
  // One event a day in 5-day bins: 5 a bin, 200 in all; no wells.
  sh->SetCellText(P, row, 1, "dT=5 day");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, row, 0));
  QZ_MultiVarObj* t = dlg.DocTable();
  ASSERT_EQ(t->columnCount, 4);
  EXPECT_EQ(t->GetColumns()[1][3], 5);
  EXPECT_EQ(t->GetColumns()[3][t->dataRowCount - 1], 200);
  EXPECT_EQ(t->GetColumnVar(1)->unit, "1/5day");
  EXPECT_NE(t->header[0].find("5-daily frequency"), std::string::npos) << t->header[0];
  // Calendar months: the counts add up to the events.
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, row, 2));
  t = dlg.DocTable();
  double sum = 0;
  for (int r = 0; r < t->dataRowCount; ++r) sum += t->GetColumns()[3][r];
  EXPECT_EQ(sum, 200);
  EXPECT_EQ(t->GetColumns()[4][t->dataRowCount - 1], 200);
  // A typed bin that is no time is refused with a message.
  const size_t before = messages.texts.size();
  sh->SetCellText(P, row, 1, "dT=-1 day");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, row, 0));
  ASSERT_GT(messages.texts.size(), before);
  EXPECT_NE(messages.texts.back().find("dT="), std::string::npos);
}
