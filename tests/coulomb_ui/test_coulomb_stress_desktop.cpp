// The regional-stress road on a desktop: the sample opens in the real
// Lunavex shell, the user goes to the Coulomb page of CLB_Input and clicks
// "Mohr-circle..", then "Slip-Tend..", then chooses "6: P(3D)" and clicks
// "Opt.Faul..": the "X-Ys graph" pane comes to the front with the diagram's
// colours, the stereoplots add their nets, and the 3-D pane takes the
// radiation lobes while the receiver rows show the optimal plane.
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "app/QZ_glView.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "platform/DrawCheck.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/StrFormat.h"
#include "platform/ui/Document.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"
#include "tests/desk_input.h"
#include "tests/screenshot.h"

namespace {

int StressDeskColoured(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = QColor::fromRgb(img.pixel(x, y));
      n += c.hsvSaturation() > 60 && c.value() > 60;
    }
  return n;
}

// Clicks a cell of the input sheet as the user does.
void StressDeskClick(CLB_GridIn* sheet, int col, long row) {
  sheet->GotoCell(col, row);
  lv_test::Settle(100);
  QPoint at;
  QTableView* view = lv_test::ViewShowingCell(sheet, col, long(row), &at);
  ASSERT_TRUE(view) << "row " << row << " is out of sight";
  lv_test::UserClick(view->viewport(), at);
  lv_test::Settle(300);
}

// What the drawing check says of the view's page.
std::string StressDeskBreaches(CGraphView* view) {
  platform::SetDrawCheck(true);
  platform::LogRecorder log;
  view->RenderImage();
  platform::SetDrawCheck(false);
  std::string said;
  for (const platform::LogEntry& e : log.Entries())
    if (e.text.rfind("draw check:", 0) == 0) said += e.text + "\n";
  return said;
}

void StressDeskSave(const QImage& img, const char* name) {
  if (const char* d = std::getenv("LV_STRESS_DESK_DIR")) img.save(QString(d) + "/" + name);
}

}  // namespace

class CoulombStressDesktop : public CoulombShellTest {
protected:
  void TearDown() override { StopShell(); }
  platform::MessageRecorder messages;
};

TEST_F(CoulombStressDesktop, MohrStereoplotsAndOptimalFaultInTheirPanes) {
  ASSERT_TRUE(StartShell("LunavexClbStressDesk"));
  // The strike-slip sample with a mechanism catalogue of its area on its map.
  namespace fs = std::filesystem;
  const fs::path root = fs::path(LV_TEST_DATA).parent_path().parent_path();
  const fs::path work = dir.path().toStdString();
  for (const char* f : {"segments.csv", "finite_fault.txt"})
    fs::copy_file(root / "samples/coulomb" / f, work / f);
  fs::copy_file(root / "tests/coulomb_ui/data/area_mechanisms.ndk", work / "area.ndk");
  {
    std::ifstream src(root / "samples/coulomb/strike_slip.xml");
    std::ofstream out(work / "strike_slip_cmt.xml");
    std::string line;
    while (std::getline(src, line)) {
      out << line << "\n";
      if (line.find("<map>") != std::string::npos)
        out << "    <layer file=\"area.ndk\"></layer>\n";
    }
  }
  platform::Document* d = app->OpenDocumentFile((work / "strike_slip_cmt.xml").string());
  ASSERT_TRUE(d);
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  frame->showMaximized();
  lv_test::Settle(300);
  QZ_CoulombVyr* m = frame->GetModel();
  ASSERT_TRUE(m);
  ASSERT_EQ(m->CheckStressAxes(), 0) << "the sample's stress is not valid";
  ASSERT_EQ(m->PlotMechanisms().size(), 2u) << "the catalogue's mechanisms are not on the plots";

  // The Coulomb page of CLB_Input.
  CLB_GridInView* inPane = frame->GetInputPane(1);
  ASSERT_TRUE(inPane);
  CLB_GridIn* sheet = inPane->GetGrid();
  sheet->SelectTab(sheet->SheetOfPage(2));
  lv_test::Settle(200);
  ASSERT_EQ(sheet->QuickGetText(0, 22), "Mohr-circle..");

  // "Mohr-circle..": the graph pane in front, the orientation cloud's rake
  // colours filling a good part of it.
  StressDeskClick(sheet, 0, 22);
  CGraphView* graph = frame->findChild<CGraphView*>();
  ASSERT_TRUE(graph);
  ASSERT_TRUE(lv_test::WaitFor([&] { return graph->isVisible(); }, 2000));
  EXPECT_EQ(graph->GetDrawCallback(), &QZ_Coulomb::DrawMohrDiagram);
  lv_test::Settle(300);
  QImage seen = graph->viewport()->grab().toImage();
  StressDeskSave(seen, "mohr.png");
  lv_test::Screenshot("coulomb-mohr", frame);
  const int mohr = StressDeskColoured(seen);
  EXPECT_GT(mohr, seen.width() * seen.height() / 40);
  // The page drawn with the drawing check: every text on it whole, the
  // friction lines within the diagram's axes, the labels numbers.
  EXPECT_EQ(StressDeskBreaches(graph), "");

  // "Slip-Tend..": the stereoplots add the slip-tendency net and chart.
  StressDeskClick(sheet, 0, 24);
  EXPECT_EQ(graph->GetDrawCallback(), &QZ_Coulomb::DrawSlipTendencyStereoplots);
  lv_test::Settle(300);
  seen = graph->viewport()->grab().toImage();
  StressDeskSave(seen, "stereoplots.png");
  EXPECT_GT(StressDeskColoured(seen), mohr * 5 / 4);
  EXPECT_EQ(StressDeskBreaches(graph), "");
  // The catalogue's beach balls are on the page: without them it differs.
  const QImage with = graph->RenderImage();
  const std::vector<QZ_EQMT>* list = m->cmtList;
  m->cmtList = nullptr;
  const QImage without = graph->RenderImage();
  m->cmtList = list;
  ASSERT_EQ(with.size(), without.size());
  int changed = 0;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x) changed += with.pixel(x, y) != without.pixel(x, y);
  EXPECT_GT(changed, 100) << "no beach balls";
  StressDeskSave(with, "stereoplots_page.png");

  // Kind 6, then "Opt.Faul..": the receiver becomes the optimal plane, the
  // lobes go to the 3-D pane.
  sheet->ChooseFromList(1, 12, 6);
  lv_test::Settle(100);
  const QZ_NodalPlane p = m->OptimalRadiationPlane();
  StressDeskClick(sheet, 0, 12);
  EXPECT_NEAR(m->receiver.strike, p.strike, 1e-9);
  EXPECT_EQ(sheet->QuickGetText(2, 1), platform::StrFormat("%.2f", p.dip * 180 / M_PI));
  QZ_glView* gl = frame->findChild<QZ_glView*>();
  ASSERT_TRUE(gl);
  EXPECT_EQ(gl->GetRenderCallback(), &QZ_Coulomb::RenderRadiationPattern3D);
  EXPECT_EQ(m->radiationKind, 6);
  if (QZ_glView::CanShowInWindow()) {
    ASSERT_TRUE(lv_test::WaitFor([&] { return gl->isVisible(); }, 2000));
    lv_test::Settle(500);
    const QImage pic = gl->grabFramebuffer();
    StressDeskSave(pic, "radiation3d.png");
    EXPECT_GT(StressDeskColoured(pic), pic.width() * pic.height() / 50);
    lv_test::Screenshot("coulomb-radiation-3d", frame);
  }
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
}
