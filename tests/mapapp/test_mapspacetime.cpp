// The space-time distribution files of the map program: the real program
// opens the sample map, the user runs "Earthquake statistics..." on its
// catalogue layer, presses "Do.." of the 4-D correlation on the
// " TPS/Decluster " page (the grid shows in the frame's "?-T" pane and in the
// dialog's pane), then chooses the two "Save space-time ..." commands of the
// Map menu: the pair table as a LEM grid and the rate table as PSDATA01
// text, both read back through the program's readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/SpaceTimeView.h"
#include "app/TPSView.h"
#include "core/LemFile.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapOptSheet.h"
#include "mapapp/ui/MapSpaceTimeFiles.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"
#include "seismicity/Fract4D.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/StatDialog.h"

namespace {
std::string MapSpaceTimeCopySample(const QTemporaryDir& dir) {
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  for (const char* f : {"/kanto_quakes.gmp", "/map/kanto_sites.txt", "/map/kanto_quakes.eqt"})
    map_test::WriteAll(folder + f, map_test::ReadAll(std::string(LV_SAMPLES) + f));
  return folder;
}
}  // namespace

TEST(MapSpaceTime, SectionCommandsWriteTheCorrelationFiles) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = MapSpaceTimeCopySample(dir);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_quakes.gmp"}, folder,
                                 "Lunavex_MapSpaceTime" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_TRUE(doc && frame);
    QApplication::processEvents();
    QAction* lem = app.MainFrame()->Action(ID_MAP_SAVE_SPACETIME_LEM);
    QAction* ps0 = app.MainFrame()->Action(ID_MAP_SAVE_SPACETIME_PS0);
    ASSERT_TRUE(lem && ps0) << "the Map menu offers both commands";
    EXPECT_EQ(lem->text().toStdString(), "Save space-time distribution (LEM)...");
    EXPECT_EQ(ps0->text().toStdString(), "Save space-time rate table (PS0)...");

    platform::FileDialogRecorder files;
    // Without a statistics series the commands do nothing.
    EXPECT_EQ(QZ_SaveSpaceTimeFile(*frame, 0), 0);
    EXPECT_TRUE(files.requests.empty());

    CLayerTreeView* tree = frame->LayerTree();
    QTreeWidgetItem* item =
        tree->GroupItem("Object Map")->child(int(doc->BuiltInLayers().size()) + 1);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    app.MainFrame()->Action(ID_MAP_EQ_STATISTICS)->trigger();
    QApplication::processEvents();
    auto* dlg = qobject_cast<CDlgTPS*>(frame->StatisticsDialog());
    ASSERT_NE(dlg, nullptr);
    QZ_PSdata* s = dlg->Target();
    ASSERT_EQ(s->GetRowCount(), 11);
    QZ_Fract_4D* f = s->GetFract4D();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->HasNGrid());
    // The frame's "?-T" pane shows the dialog's series.
    frame->RefreshToolDialogs();
    // Still no grid: the commands are off and do nothing.
    app.MainFrame()->UpdateCommandUI();
    EXPECT_FALSE(lem->isEnabled());
    EXPECT_FALSE(ps0->isEnabled());
    EXPECT_EQ(QZ_SaveSpaceTimeFile(*frame, 1), 0);
    EXPECT_TRUE(files.requests.empty());

    // " TPS/Decluster ": grids of 400 km in 10 bins and of the catalogue's
    // span in delays, then "Do..".
    QZ_GridEQ* sh = dlg->Sheet();
    const int P = QZ_GridEQ::kPageTps;
    sh->Tabs()->setCurrentIndex(P);
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsCorrR, 0), "Rmax | nR");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsCorrR, 1), "25");
    const double span = s->GetColumn(s->timeColumn)[10] - s->GetColumn(s->timeColumn)[0];
    ASSERT_GT(span, 0);
    sh->SetCellText(P, QZ_GridEQ::kTpsCorrR, 1, "400");
    sh->SetCellText(P, QZ_GridEQ::kTpsCorrR, 2, "10");
    sh->SetCellText(P, QZ_GridEQ::kTpsCorrT, 1, std::to_string(int(span) + 1));
    sh->SetCellText(P, QZ_GridEQ::kTpsCorrT, 2, "5");
    sh->OnGridButton(P, QZ_GridEQ::kTpsCorrDo, 0);
    QApplication::processEvents();
    ASSERT_TRUE(f->HasNGrid());
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsCorrDo, 3), "n=11");
    EXPECT_EQ(f->n, 11);
    EXPECT_EQ(f->nR, 10);
    EXPECT_EQ(f->nT, 5);
    EXPECT_FLOAT_EQ(f->rMax, 400);
    EXPECT_NE(sh->CellText(P, QZ_GridEQ::kTpsCorrFirstRange, 2), " ") << "N(r,t) range shown";
    // The grid in the frame's "?-T" pane and in the dialog's pane.
    CTPSView* pane = frame->GetTpsPane(0);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->PlotKind(), kPlotCorrelation4D);
    pane->resize(700, 500);
    pane->RebuildCache();
    EXPECT_EQ(pane->LastDrawn(), 11);
    EXPECT_EQ(dlg->TpsPane()->PlotKind(), kPlotCorrelation4D);
    const QImage pic = dlg->TpsPane()->Picture(QSize(500, 400));
    EXPECT_EQ(dlg->TpsPane()->LastDrawn(), 11);
    int ink = 0;
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x) ink += (pic.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 20000);

    // "Save space-time distribution (LEM)...": the section view comes to
    // the front and the 11 x 11 grid of the pairs is written.
    frame->PaneGroup(CGmapFrame::kRightLower)->setCurrentIndex(0);
    app.MainFrame()->UpdateCommandUI();
    EXPECT_TRUE(lem->isEnabled());
    EXPECT_TRUE(ps0->isEnabled());
    const std::string lemPath = dir.path().toStdString() + "/pairs.lem";
    files.Answer(lemPath);
    lem->trigger();
    QApplication::processEvents();
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].filter, "(*.lem)|*.lem||");
    EXPECT_EQ(files.requests[0].defaultExt, "LEM");
    EXPECT_EQ(frame->PaneGroup(CGmapFrame::kRightLower)->currentWidget(),
              static_cast<QWidget*>(frame->GetSectionPane(false)));
    QZ_LemHeader h;
    std::vector<double> v;
    std::string error;
    ASSERT_TRUE(QZ_LemRead(lemPath.c_str(), 0, h, v, nullptr, &error)) << error;
    ASSERT_EQ(h.nx, 11);
    ASSERT_EQ(h.ny, 11);
    int filled = 0;
    for (int i = 0; i < 11; ++i)
      for (int j = 0; j < 11; ++j) {
        const double k = i < j ? 1000.0 / f->tMax : 1000.0 / f->rMax;
        const double want = i == j ? 0 : std::min(f->Pair(i, j) * k, 5000.0);
        EXPECT_NEAR(v[std::size_t(i * 11 + j)], want, 0.5) << i << " " << j;
        filled += v[std::size_t(i * 11 + j)] > 0;
      }
    EXPECT_GT(filled, 100) << "every row is filled";

    // "Save space-time rate table (PS0)...": five delay rows.
    const std::string psPath = dir.path().toStdString() + "/rates.ps0";
    files.Answer(psPath);
    ps0->trigger();
    QApplication::processEvents();
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[1].filter, "(*.ps0)|*.ps0||");
    QZ_MultiVarObj table;
    ASSERT_EQ(table.ReadFile(psPath), 5) << table.LastReadError();
    EXPECT_EQ(table.GetColumnCount(), 13);
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(table.Column(0)[i], (i + 1) * f->tMax / 5, 1e-5);
      EXPECT_NEAR(table.Column(2)[i], f->GetNtSumValues()[i], 1e-6);
    }
    // A folder that does not exist: the message, no file.
    const std::size_t shown = rec.texts.size();
    files.Answer(dir.path().toStdString() + "/no/such/rates.ps0");
    ps0->trigger();
    QApplication::processEvents();
    ASSERT_EQ(rec.texts.size(), shown + 1);
    EXPECT_EQ(rec.texts.back().rfind("Can not write ", 0), 0u);
    // The correlation-length rows: "Init.." hands the window of row 1 to
    // the correlation, "Run.." puts the distance distribution into the
    // dialog's table.
    sh->OnGridButton(P, QZ_GridEQ::kTpsLenInit, 0);
    QApplication::processEvents();
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsLenInit, 3), "n=11");
    ASSERT_EQ(sh->CellText(P, QZ_GridEQ::kTpsLenRun, 0), "Run..");
    sh->SetCellText(P, QZ_GridEQ::kTpsLenTime, 1, std::to_string(int(span) + 1));
    sh->SetCellText(P, QZ_GridEQ::kTpsLenR, 2, "1, 300, *=2");
    sh->OnGridButton(P, QZ_GridEQ::kTpsLenRun, 0);
    QApplication::processEvents();
    QTableWidget* results = dlg->ResultTable();
    ASSERT_EQ(results->columnCount(), 5);
    ASSERT_TRUE(results->horizontalHeaderItem(0));
    EXPECT_EQ(results->horizontalHeaderItem(0)->text().toStdString().rfind("Distance", 0), 0u);
    EXPECT_EQ(results->rowCount(), QZ_Range("1, 300, *=2", 500).count - 1);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
