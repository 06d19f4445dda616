// The statistics sheet's own state: the numbers a cell text holds (in any
// numeric locale), the six tabs its set-up builds, how far its pages are
// built, the dirty flag of the 4-D correlation settings, and the frame it
// is attached to, with the page in front kept.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_Frame.h"
#include "app/SpaceTimeView.h"
#include "app/TPSView.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"
#include "seismicity_ui_test_util.h"
#include "../comma_locale.h"

namespace {
std::shared_ptr<QZ_PSdata> SheetStateSeries(int n) {
  auto s = std::make_shared<QZ_PSdata>();
  std::vector<QZ_PsEvent> ev;
  for (int i = 0; i < n; ++i) {
    QZ_PsEvent e;
    e.time = float(i) * 0.5f;
    e.x = 5 * std::cos(0.3 * i);
    e.y = 5 * std::sin(0.9 * i);
    e.z = -8;
    e.magnitude = 2 + 0.1f * float(i % 20);
    ev.push_back(e);
  }
  s->LoadEvents(ev, 2455000, 0, "state", "km", "day");
  return s;
}

class SheetStateFrame : public QZ_Frame {
public:
  CTPSView* GetTpsPane(int) override { return &pane; }
  void SetTpsMode(int mode) override { pane.SetDrawMode(mode); }
  CTPSView pane;
};

void SheetStateParseCases() {
  struct Case {
    const char* text;
    int count;
    std::vector<float> v;
  };
  const Case cases[] = {
      {"=1, 2, 3", 3, {1, 2, 3, 0, 0, 0}},
      {"q1,q2=2,5", 2, {2, 5, 0, 0, 0, 0}},
      {"3.5", 1, {3.5f, 0, 0, 0, 0, 0}},
      {"Rmi,Rmx|nR=0.5, 1e3,-2.25", 3, {0.5f, 1000, -2.25f, 0, 0, 0}},
      {"=1,2,3,4,5,6,7", 6, {1, 2, 3, 4, 5, 6}},
      {"=a, 2", 0, {0, 0, 0, 0, 0, 0}},
      {"=4, x, 6", 1, {4, 0, 0, 0, 0, 0}},
      {"", 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    float v[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(QZ_GridTPS::ParseCellNumbers(c.text, v), c.count) << c.text;
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v[k], c.v[size_t(k)]) << c.text << " " << k;
  }
}
}  // namespace

// Up to six numbers after the first "=", missing ones 0; a comma-decimal
// locale does not change them.
TEST(SheetState, ParseCellNumbers) {
  SheetStateParseCases();
  LV_REQUIRE_COMMA_LOCALE(comma);
  SheetStateParseCases();
}

// The set-up builds the six pages once, in order; the main build leaves the
// state at 1 and the " TS " statistics rows raise it to 2.
TEST(SheetState, TabsAndBuildState) {
  seismicity_ui_test::EnsureQt();
  CDlgTPS dlg(SheetStateSeries(120), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const char* labels[] = {" PS-t ", " H-V ", " TS ", " TPS/Decluster ", " X-Y ", " INJection "};
  ASSERT_EQ(sh->Tabs()->count(), 6);
  for (int p = 0; p < 6; ++p) EXPECT_EQ(sh->Tabs()->tabText(p).toStdString(), labels[p]);
  EXPECT_EQ(sh->sheetExtra, -1);
  EXPECT_EQ(sh->topRow, 0);
  EXPECT_EQ(sh->buildState, 1);
  EXPECT_EQ(sh->TsBuildState(), 0);
  sh->CreateTabs();  // a second set-up adds nothing
  EXPECT_EQ(sh->Tabs()->count(), 6);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, QZ_GridEQ::kPageTs, QZ_GridEQ::kTsStep, 1));
  EXPECT_EQ(sh->buildState, 2);
  EXPECT_EQ(sh->TsBuildState(), 2);
  // The m-dimensional correlation rows come with the statistics rows.
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPageTs, QZ_GridEQ::kTsEmbedding, 1), "5");
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPageTs, QZ_GridEQ::kTsEmbedding, 2), "0.01");
  EXPECT_EQ(sh->CellText(QZ_GridEQ::kPageTs, QZ_GridEQ::kTsEmbedding, 3), "100");
  EXPECT_TRUE(seismicity_ui_test::HasButton(sh, QZ_GridEQ::kPageTs, QZ_GridEQ::kTsEmbeddingDo, 2));
}

// Edits of the main- and after-event rows of the " TPS/Decluster " page mark
// the 4-D correlation settings for recomputing; other rows do not.
TEST(SheetState, CorrelationSettingsMarkedDirty) {
  seismicity_ui_test::EnsureQt();
  CDlgTPS dlg(SheetStateSeries(80), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  const int P = QZ_GridEQ::kPageTps;
  struct Case {
    int row, col, dirty;
  };
  for (const Case c :
       {Case{2, 1, 1}, Case{3, 2, 1}, Case{2, 0, 0}, Case{QZ_GridEQ::kTpsGR, 1, 0}}) {
    sh->correlationDirty = 0;
    sh->SetCellText(P, c.row, c.col, "1");
    sh->OnGridEdit(P, c.row, c.col);
    EXPECT_EQ(sh->correlationDirty, c.dirty) << c.row << "," << c.col;
  }
}

// Attaching: the frame's pane gets the series as the point plot, and the
// page the user had in front stays in front.
TEST(SheetState, AttachFrameKeepsThePageInFront) {
  seismicity_ui_test::EnsureQt();
  SheetStateFrame frame;
  frame.pane.OnInitialUpdate();
  CDlgTPS dlg(SheetStateSeries(60), nullptr);
  QZ_GridEQ* sh = dlg.Sheet();
  sh->Tabs()->setCurrentIndex(QZ_GridEQ::kPageXy);
  sh->AttachFrame(&frame);
  EXPECT_EQ(sh->Tabs()->currentIndex(), int(QZ_GridEQ::kPageXy));
  EXPECT_EQ(sh->OwnerFrame(), &frame);
  EXPECT_EQ(frame.pane.Series().get(), dlg.Target());
  EXPECT_EQ(frame.pane.PlotKind(), kPlotPointPlot);
  sh->AttachFrame(nullptr);  // nothing to bind
  EXPECT_EQ(sh->OwnerFrame(), &frame);
}
