// The map program's statistics command: the real program opens the sample
// map with a catalogue, the user selects the catalogue layer and chooses
// "Earthquake statistics..." from the Map menu, and the statistics dialog
// opens on that layer's events with the b-value on its " PS-t " page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QTableWidget>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/DataVar.h"
#include "map_test_util.h"
#include "core/Vector.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/GmapMesh.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"
#include "app/SpaceTimeView.h"
#include "faults/GmapProfile.h"
#include "mapapp/ui/MapOptSheet.h"
#include "app/TPSView.h"
#include "core/MultiVar.h"
#include "app/CGraphView.h"
#include "platform/ui/Grid.h"
#include "platform/ui/BackgroundJob.h"
#include <QImage>
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

// The sample map with its catalogue of 11 events inside the map, copied
// into a temporary folder; the events are put at 10 km depth, in the slab
// that the per-point statistics look at (10 +- 5 km).
std::string CopySample(const QTemporaryDir& dir) {
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  for (const char* f : {"/kanto_quakes.gmp", "/map/kanto_sites.txt"})
    WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
  std::istringstream in(ReadAll(std::string(LV_SAMPLES) + "/map/kanto_quakes.eqt"));
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '2') {
      // Fields: year month day hour minute second latitude longitude depth M.
      std::size_t at = 0;
      for (int k = 0; k < 8; ++k) at = line.find('\t', at) + 1;
      const std::size_t end = line.find('\t', at);
      line.replace(at, end - at, "010.00");
    }
    out += line + "\n";
  }
  WriteAll(folder + "/map/kanto_quakes.eqt", out);
  return folder;
}

}  // namespace

TEST(MapStatistics, CatalogueLayerOpensTheStatisticsDialog) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = CopySample(dir);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_quakes.gmp"}, folder,
                                 "Lunavex_MapStat" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    QAction* cmd = app.MainFrame()->Action(ID_MAP_EQ_STATISTICS);
    ASSERT_NE(cmd, nullptr) << "the Map menu offers the command";
    EXPECT_EQ(cmd->text().toStdString(), "&Earthquake statistics...");

    // The sites layer is no point-set layer: refused with the message.
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(tree->FindItem("Kanto sites"));
    cmd->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(rec.texts.empty());
    EXPECT_EQ(rec.texts.back(), "Not MAP_PSDATA !!");
    EXPECT_EQ(frame->StatisticsDialog(), nullptr);

    // The catalogue layer: its 11 events become the dialog's series.
    QTreeWidgetItem* item =
        tree->GroupItem("Object Map")->child(int(doc->BuiltInLayers().size()) + 1);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    auto* quakes = dynamic_cast<QZ_GmapPs_EQ*>(doc->ActiveLayer());
    ASSERT_NE(quakes, nullptr);
    const std::size_t before = rec.texts.size();
    cmd->trigger();
    QApplication::processEvents();
    EXPECT_EQ(rec.texts.size(), before) << rec.texts.back();
    auto* dlg = qobject_cast<CDlgTPS*>(frame->StatisticsDialog());
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Time Point Processing");
    EXPECT_EQ(dlg->Target()->GetRowCount(), 11);
    QTabWidget* tabs = dlg->Sheet()->Tabs();
    ASSERT_GE(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0).toStdString(), " PS-t ");
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The " PS-t " page shows the maximum-likelihood b-value of the events.
    const std::string b =
        dlg->Sheet()->CellText(0, dlg->Sheet()->PstRow(QZ_GridEQ::kRowBResult), 1);
    ASSERT_EQ(b.rfind("b_ml=", 0), 0u) << b;
    const double bml = std::atof(b.c_str() + 5);
    EXPECT_GT(bml, 0.05) << b;
    EXPECT_LT(bml, 5.0) << b;
    EXPECT_NEAR(bml, dlg->Target()->GetMFdist()->bML, 0.01) << b;
    // The series lies about the map's centre: its x and y are the events'
    // map coordinates (about the map's origin) less the projected centre.
    const QZ_LonLat c = doc->GetProjection()->GetCentre();
    double centre[2];
    doc->GetProjection()->ToMapXY(c.lon, c.lat, centre);
    double sx = 0, sy = 0, px = 0, py = 0;
    for (const QZ_TimedPoint& t : *quakes->GetPointList())
      px += t.x - centre[0], py += t.y - centre[1];
    for (int r = 0; r < 11; ++r)
      sx += dlg->Target()->GetColumn(1)[r], sy += dlg->Target()->GetColumn(2)[r];
    // The map is in metres, the series in km.
    EXPECT_NEAR(sx * 1000, px, 1.0);
    EXPECT_NEAR(sy * 1000, py, 1.0);
    // " TS " "Save selected..": the map's catalogue layer writes its events
    // in the map's region (all 11) to the file the user names.
    {
      platform::FileDialogRecorder files;
      const std::string saved = dir.path().toStdString() + "/selected.eqt";
      files.Answer(saved);
      dlg->Sheet()->OnGridButton(QZ_GridEQ::kPageTs, QZ_GridEQ::kTsCount, QZ_GridEQ::kTsSaveColumn);
      QApplication::processEvents();
      ASSERT_EQ(files.requests.size(), 1u);
      EXPECT_EQ(files.requests[0].title, "Save selected hypocenter data");
      EXPECT_EQ(dlg->Sheet()->CellText(QZ_GridEQ::kPageTs, QZ_GridEQ::kTsCount, 3), "11 saved");
      std::string why;
      auto back = QZ_CreateQuakeLayer(saved, nullptr, &why);
      ASSERT_TRUE(back) << why;
      EXPECT_EQ(back->quakes.size(), 11u);
    }
    // Both panes draw.
    dlg->MagnitudePane()->Picture(QSize(400, 300));
    EXPECT_GT(dlg->MagnitudePane()->LastDrawn(), 0);
    dlg->TpsPane()->Picture(QSize(400, 300));
    EXPECT_GT(dlg->TpsPane()->LastDrawn(), 0);
    // A layer's refresh of the tool dialogs sets the dialog up again for
    // the frame: the frame's "?-T" page comes to the front.
    frame->PaneGroup(CGmapFrame::kRightLower)->setCurrentIndex(0);
    ASSERT_NE(frame->PaneGroup(CGmapFrame::kRightLower)->currentWidget(), frame->GetTpsPane(0));
    frame->RefreshToolDialogs();
    EXPECT_EQ(frame->PaneGroup(CGmapFrame::kRightLower)->currentWidget(), frame->GetTpsPane(0));
    EXPECT_EQ(dlg->Sheet()->OwnerFrame(), frame);
    // A periodicity test of the " PS-t " page ("3: Freq(M age, n=15)") fills
    // the map frame's table, shown in its sheet and graph panes.
    {
      QZ_GridEQ* sh = dlg->Sheet();
      const int pr = sh->PeriodicRow();
      QZ_GridTPS* pst = sh->Grid(QZ_GridEQ::kPagePst);
      ASSERT_TRUE(pst);
      ASSERT_EQ(pst->QuickGetCellType(1, pr + 1), int(platform::kGridDropList));
      pst->ChooseFromList(1, pr + 1, 3);
      ASSERT_TRUE(sh->RunPeriodicity(3));
      QZ_MultiVarObj* table = frame->GetDocTable();
      ASSERT_TRUE(table);
      EXPECT_EQ(table->dataRowCount, 15);
      EXPECT_EQ(table->GetVariables()[0].GetName(), "Normalized age of Moon");
      EXPECT_EQ(table->headerCount, 2);
      ASSERT_TRUE(frame->GetGraphPane(0));
      EXPECT_EQ(frame->GetGraphPane(0)->GetTable(), table);
    }

    // The map cursor: a click of the map in the information mode puts its
    // point into the " X-Y " page and, with that page in front, estimates
    // the statistics there. The M4.6 event near Hitachi stands alone: a
    // radius of 5 km about it holds that one event.
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    int cx = -1, cy = -1;
    double lon = 0, lat = 0;
    for (int y = 0; y < 500 && cx < 0; ++y)
      for (int x = 0; x < 600 && cx < 0; ++x)
        if (view->LonLatAt(x, y, &lon, &lat) && std::fabs(lon - 140.56) < 0.004 &&
            std::fabs(lat - 36.32) < 0.004)
          cx = x, cy = y;
    ASSERT_GE(cx, 0);
    QZ_GridEQ* sheet = dlg->Sheet();
    auto click = [&](int x, int y) {
      const QPointF at(x, y), global = view->mapToGlobal(QPointF(x, y));
      QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(view, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(view, &release);
      QApplication::processEvents();
    };
    click(cx, cy);
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyCheck, 1),
              QString::asprintf("Lo=%7.2f", lon).toStdString());
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyCheck, 2),
              QString::asprintf("La=%6.2f", lat).toStdString());
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyCheck, 3), "-")
        << "no estimate while the PS-t page is in front";
    EXPECT_EQ(tabs->currentIndex(), 0);
    tabs->setCurrentIndex(QZ_GridEQ::kPageXy);
    // Every event (M 4.1 and above) takes part.
    dlg->Target()->GetMFdist()->Mc = 4.0;
    sheet->SetCellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyRadius, 1, "5");
    sheet->spatialMethod = 1;  // "1:Fix Radius"
    click(cx, cy);
    EXPECT_EQ(tabs->currentIndex(), QZ_GridEQ::kPageXy) << "the page in front stays";
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyEvents, 2), "1");
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyCheck, 3),
              "No enough events within the distance!!, try to increase Rmax.");
    // A radius of 500 km holds all 11: the b-value of the cursor's form.
    sheet->SetCellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyRadius, 1, "500");
    sheet->SetCellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyEvents, 1, "10");
    click(cx, cy);
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyEvents, 2), "11");
    const std::string est = sheet->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyCheck, 3);
    EXPECT_EQ(est.rfind("b(ML)=", 0), 0u) << est;
    EXPECT_NE(est.find("(Moon age) at (140.5"), std::string::npos) << est;
    // Aki's maximum-likelihood b of all 11 magnitudes above Mc 4.0 with
    // 0.1 bins: log10(e) / (mean - (Mc - 0.05)).
    double mean = 0;
    for (const QZ_EqEvent& e : quakes->quakes) mean += e.magnitude;
    mean /= double(quakes->quakes.size());
    EXPECT_NEAR(std::atof(est.c_str() + 6), std::log10(std::exp(1.0)) / (mean - 3.95), 0.006)
        << est;
    // The "Check=." button now works on map points too.
    sheet->SetCellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyCheck, 3, "-");
    const std::size_t shown = rec.texts.size();
    sheet->RunXY(QZ_GridEQ::kXyCheck, 0);
    EXPECT_EQ(rec.texts.size(), shown) << rec.texts.back();
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, QZ_GridEQ::kXyCheck, 3).rfind("b(ML)=", 0), 0u);
    // The profile's end points.
    sheet->OnMapCursorLonLat(139.5, 35.25, 140.75, 36.5);
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, 16, 1), "lo=139.50");
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, 16, 2), "la=35.25");
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, 17, 1), "lo=140.75");
    EXPECT_EQ(sheet->CellText(QZ_GridEQ::kPageXy, 17, 2), "la=36.50");

    // A second run replaces the first dialog.
    QPointer<CDlgTPS> old = dlg;
    cmd->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(frame->StatisticsDialog(), nullptr);

    // A polygon around a part of the map keeps the events inside it only;
    // a polygon of two vertices is no polygon.
    std::vector<QZ_Vector2D>* poly = doc->GetPolygon();
    ASSERT_NE(poly, nullptr);
    *poly = {{139.0, 35.0}, {141.0, 35.0}};
    cmd->trigger();
    QApplication::processEvents();
    dlg = qobject_cast<CDlgTPS*>(frame->StatisticsDialog());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->Target()->GetRowCount(), 11);
    int north = 0;
    for (const QZ_EqEvent& e : quakes->quakes)
      north +=
          e.latitude > 36.0 && e.latitude < 36.95 && e.longitude > 139.05 && e.longitude < 140.95;
    ASSERT_EQ(north, 3);  // 36.09, 36.05 and 36.32 N
    // A vertex outside the map's region is dropped: the others still make
    // the box.
    *poly = {{139.05, 36.0}, {140.95, 36.0}, {142.5, 36.5}, {140.95, 36.95}, {139.05, 36.95}};
    cmd->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(rec.texts.empty());
    EXPECT_EQ(rec.texts.back(), "Number of events N<10, insufficient for statistic processing!");
    dlg = qobject_cast<CDlgTPS*>(frame->StatisticsDialog());
    ASSERT_NE(dlg, nullptr) << "2 to 9 events still open the dialog";
    EXPECT_EQ(dlg->Target()->GetRowCount(), north);
    // One event inside: the message and no dialog.
    *poly = {{140.4, 36.2}, {140.7, 36.2}, {140.7, 36.4}, {140.4, 36.4}};
    const std::size_t messages = rec.texts.size();
    cmd->trigger();
    QApplication::processEvents();
    EXPECT_EQ(rec.texts.size(), messages + 1);
    EXPECT_EQ(frame->StatisticsDialog(), nullptr);
    poly->clear();
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// " X-Y " "New..": the b-value map of the catalogue as a layer of the map's
// tree (with the base images, as grids are), drawn; "Add.." keeps the earlier one, "New.." replaces
// the last.
TEST(MapStatistics, XyNewPutsTheScanLayerIntoTheTree) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = CopySample(dir);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_quakes.gmp"}, folder,
                                 "Lunavex_MapScan" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_TRUE(doc && frame);
    QApplication::processEvents();
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(
        tree->GroupItem("Object Map")->child(int(doc->BuiltInLayers().size()) + 1));
    ASSERT_NE(dynamic_cast<QZ_GmapPs_EQ*>(doc->ActiveLayer()), nullptr);
    app.MainFrame()->Action(ID_MAP_EQ_STATISTICS)->trigger();
    QApplication::processEvents();
    auto* dlg = qobject_cast<CDlgTPS*>(frame->StatisticsDialog());
    ASSERT_NE(dlg, nullptr);
    QZ_GridEQ* sh = dlg->Sheet();
    const int P = QZ_GridEQ::kPageXy;
    dlg->Target()->GetMFdist()->Mc = 4.0;
    sh->SetCellText(P, QZ_GridEQ::kXyEvents, 1, "3");
    sh->SetCellText(P, QZ_GridEQ::kXyRadius, 1, "300");
    sh->SetCellText(P, QZ_GridEQ::kXyGrids, 1, "12");
    sh->SetCellText(P, QZ_GridEQ::kXyGrids, 2, "10");
    // The catalogue's events lie down to 100 km.
    sh->SetCellText(P, QZ_GridEQ::kXySN, 3, "Zb=-150");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyMapNew, 1), "New..");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyRange, 0), "Range");
    const std::size_t before = doc->GetBaseImages()->size();
    auto press = [&](int col) {
      sh->Grid(P)->ClickCell(col, QZ_GridEQ::kXyMapNew);
      ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
      QApplication::processEvents();
    };
    CTerrovaView* view = frame->MapView();
    view->resize(600, 500);
    view->ZoomFit();
    QApplication::processEvents();
    const QImage without = view->grab().toImage();
    press(1);
    ASSERT_EQ(doc->GetBaseImages()->size(), before + 1)
        << (rec.texts.empty() ? "" : rec.texts.back());
    QZ_Gmap* layer = doc->GetBaseImages()->back().layer.get();
    EXPECT_EQ(layer->GetTitle(), "Scan XY");
    EXPECT_NE(tree->FindItem("Scan XY"), nullptr) << "the layer is in the tree";
    press(2);
    EXPECT_EQ(doc->GetBaseImages()->size(), before + 2) << "Add.. keeps the earlier map";
    press(1);
    EXPECT_EQ(doc->GetBaseImages()->size(), before + 2) << "New.. replaces the last map";
    // The map draws the layer: its pixels differ from the map without it.
    view->update();
    QApplication::processEvents();
    const QImage with = view->grab().toImage();
    if (const char* out = std::getenv("LV_SCAN_SHOT")) with.save(out);
    int differ = 0;
    for (int y = 0; y < with.height(); y += 4)
      for (int x = 0; x < with.width(); x += 4) differ += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(differ, 200) << "the scan layer is drawn over the map";
    // Too few nodes are refused with a message and add nothing.
    sh->SetCellText(P, QZ_GridEQ::kXyGrids, 1, "1");
    const std::size_t n = doc->GetBaseImages()->size(), msgs = rec.texts.size();
    sh->Grid(P)->ClickCell(1, QZ_GridEQ::kXyMapNew);
    QApplication::processEvents();
    EXPECT_EQ(doc->GetBaseImages()->size(), n);
    EXPECT_GT(rec.texts.size(), msgs);
  }
  platform::Profile::SetFolderForTests({});
}

// " X-Y " rows 15-20: the b-value profile of the catalogue between the
// region's west and east edges becomes a section of the map (its profile
// layer in the tree's "Section" group), drawn in the section pane in the
// palette's colours; "Add.." keeps the earlier profile, "New.." replaces
// the last; the z-value has no profile.
TEST(MapStatistics, XyProfileNewPutsTheProfileLayerIntoTheTree) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = CopySample(dir);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_quakes.gmp"}, folder,
                                 "Lunavex_MapProfile" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_TRUE(doc && frame);
    QApplication::processEvents();
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(
        tree->GroupItem("Object Map")->child(int(doc->BuiltInLayers().size()) + 1));
    ASSERT_NE(dynamic_cast<QZ_GmapPs_EQ*>(doc->ActiveLayer()), nullptr);
    app.MainFrame()->Action(ID_MAP_EQ_STATISTICS)->trigger();
    QApplication::processEvents();
    auto* dlg = qobject_cast<CDlgTPS*>(frame->StatisticsDialog());
    ASSERT_NE(dlg, nullptr);
    QZ_GridEQ* sh = dlg->Sheet();
    const int P = QZ_GridEQ::kPageXy;
    // The rows as the page shows them, the ends at the region's edges.
    EXPECT_EQ(sh->CellText(P, 15, 0), "Vertical/dipping Profile.");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileLeft, 0), "L");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileLeft, 1).rfind("lo=", 0), 0u);
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileLeft, 3), "Zt=0");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileRight, 3), "Zb=-20");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileGrids, 1), "101");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileGrids, 3), "21");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileDip, 1), "90");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileNew, 1), "New..");
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kXyProfileNew, 2), "Add..");
    dlg->Target()->GetMFdist()->Mc = 4.0;
    sh->SetCellText(P, QZ_GridEQ::kXyEvents, 1, "3");
    sh->SetCellText(P, QZ_GridEQ::kXyRadius, 1, "300");
    sh->SetCellText(P, QZ_GridEQ::kXyProfileGrids, 1, "15");
    sh->SetCellText(P, QZ_GridEQ::kXyProfileGrids, 3, "3");
    const std::size_t before = doc->Sections().size();
    auto press = [&](int col) {
      sh->Grid(P)->ClickCell(col, QZ_GridEQ::kXyProfileNew);
      ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
      QApplication::processEvents();
    };
    press(1);
    ASSERT_EQ(doc->Sections().size(), before + 1) << (rec.texts.empty() ? "" : rec.texts.back());
    const QZ_MapSection& s = doc->Sections().back();
    ASSERT_TRUE(s.profile && s.profile->plane);
    EXPECT_EQ(s.profile->GetTitle(), "Scan profile");
    EXPECT_EQ(s.profile->GetPath(), "_new_");
    EXPECT_EQ(s.profile->varCount, 6);
    EXPECT_EQ(s.profile->varNames[0], "b_ML");
    EXPECT_EQ(s.profile->plane->gridAlong, 15);
    EXPECT_EQ(s.profile->plane->gridDown, 3);
    int valued = 0;
    for (int j = 0; j < 15; ++j)
      for (int i = 0; i < 3; ++i) {
        const float b = s.profile->Value(0, j, i);
        valued += b != -32500.0f && b > 0 && b < 5;
      }
    EXPECT_GT(valued, 20) << "b-values along the profile";
    // The profile layer is in the layer tree's "Section" group.
    tree->Rebuild();
    QTreeWidgetItem* group = tree->GroupItem("Section");
    ASSERT_NE(group, nullptr);
    bool listed = false;
    for (int k = 0; k < group->childCount(); ++k)
      listed |= group->child(k)->data(0, Qt::UserRole + 1).value<void*>() == s.profile.get() ||
                group->child(k)->text(0).toStdString().rfind(s.name + ":", 0) == 0;
    EXPECT_TRUE(listed) << "the profile is in the tree";
    // The section pane draws its values in the palette's colours.
    CMapSectView* panels = frame->GetSectionPane(false);
    ASSERT_NE(panels, nullptr);
    const QImage shown = panels->RenderImage();
    if (const char* out = std::getenv("LV_PROFILE_SHOT")) shown.save(out);
    EXPECT_EQ(panels->Drawn(), 1);
    int coloured = 0;
    for (int y = 0; y < shown.height(); y += 2)
      for (int x = 0; x < shown.width(); x += 2) {
        const QRgb c = shown.pixel(x, y);
        coloured += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
      }
    EXPECT_GT(coloured, 50) << "the profile's values in the palette's colours";
    press(2);
    EXPECT_EQ(doc->Sections().size(), before + 2) << "Add.. keeps the earlier profile";
    press(1);
    EXPECT_EQ(doc->Sections().size(), before + 2) << "New.. replaces the last profile";
    // The Beta profile.
    sh->Grid(P)->ChooseFromList(1, QZ_GridEQ::kXyFunction, 7);
    press(2);
    ASSERT_EQ(doc->Sections().size(), before + 3);
    EXPECT_EQ(doc->Sections().back().profile->GetTitle(), "Beta profile");
    EXPECT_EQ(doc->Sections().back().profile->varNames[1], "Beta_null");
    // The z-value has no profile: the message, nothing added.
    sh->Grid(P)->ChooseFromList(1, QZ_GridEQ::kXyFunction, 8);
    const std::size_t msgs = rec.texts.size();
    sh->Grid(P)->ClickCell(1, QZ_GridEQ::kXyProfileNew);
    QApplication::processEvents();
    EXPECT_EQ(doc->Sections().size(), before + 3);
    ASSERT_GT(rec.texts.size(), msgs);
    EXPECT_EQ(rec.texts.back(), "This function is unavailable!");
    // A profile of 100 000 cells runs off the window's thread; stopped, it
    // adds nothing and says nothing.
    sh->Grid(P)->ChooseFromList(1, QZ_GridEQ::kXyFunction, 1);
    sh->SetCellText(P, QZ_GridEQ::kXyProfileGrids, 1, "2000");
    sh->SetCellText(P, QZ_GridEQ::kXyProfileGrids, 3, "50");
    const std::size_t said = rec.texts.size();
    sh->Grid(P)->ClickCell(1, QZ_GridEQ::kXyProfileNew);
    EXPECT_TRUE(platform::BackgroundJob::Running());
    platform::BackgroundJob::Stop();
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    QApplication::processEvents();
    EXPECT_EQ(doc->Sections().size(), before + 3) << "a stopped profile adds no layer";
    EXPECT_EQ(rec.texts.size(), said);
    // Grids the scan cannot hold are refused before anything is made: the
    // message names the sizes, the program goes on, nothing is added.
    struct Big {
      const char *along, *down, *said;
    } bigs[] = {
        {"100000", "100000", "100000 x 100000 cells are more than a scan can hold (20000000)."},
        {"20001", "1000", "20001 x 1000 cells are more than a scan can hold (20000000)."},
    };
    for (const Big& b : bigs) {
      SCOPED_TRACE(b.along);
      sh->SetCellText(P, QZ_GridEQ::kXyProfileGrids, 1, b.along);
      sh->SetCellText(P, QZ_GridEQ::kXyProfileGrids, 3, b.down);
      const std::size_t n = rec.texts.size();
      sh->Grid(P)->ClickCell(1, QZ_GridEQ::kXyProfileNew);
      EXPECT_FALSE(platform::BackgroundJob::Running());
      ASSERT_EQ(rec.texts.size(), n + 1);
      EXPECT_EQ(rec.texts.back(), b.said);
      EXPECT_EQ(doc->Sections().size(), before + 3);
    }
  }
  platform::Profile::SetFolderForTests({});
}

// " TPS/Decluster " row 27 "Run/Go.." choice "0: Set EATAS 2 [SimEQs]": after
// a fit, the map's simulated-events layer "SimEqs_ETAS" is shown with the
// catalogue layer's events and the fitted model's parameters.
TEST(MapStatistics, TpsRunGoSendsTheModelToTheSimulatedEventsLayer) {
  EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = CopySample(dir);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "kanto_quakes.gmp"}, folder,
                                 "Lunavex_MapSimEqs" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_TRUE(doc && frame);
    QApplication::processEvents();
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(
        tree->GroupItem("Object Map")->child(int(doc->BuiltInLayers().size()) + 1));
    auto* catalogue = dynamic_cast<QZ_GmapPs_EQ*>(doc->ActiveLayer());
    ASSERT_NE(catalogue, nullptr);
    QZ_GmapPs_* sim = nullptr;
    for (const QZ_MapLayer& entry : doc->BuiltInLayers())
      if (entry.title == "SimEqs_ETAS") sim = dynamic_cast<QZ_GmapPs_*>(entry.layer.get());
    ASSERT_NE(sim, nullptr);
    EXPECT_FALSE(sim->IsVisible());
    app.MainFrame()->Action(ID_MAP_EQ_STATISTICS)->trigger();
    QApplication::processEvents();
    auto* dlg = qobject_cast<CDlgTPS*>(frame->StatisticsDialog());
    ASSERT_NE(dlg, nullptr);
    QZ_GridEQ* sh = dlg->Sheet();
    const int P = QZ_GridEQ::kPageTps;
    auto click = [&](int row, int col) {
      sh->Grid(P)->ClickCell(col, row);
      ASSERT_TRUE(platform::BackgroundJob::Wait(600000));
      QApplication::processEvents();
    };
    click(QZ_GridEQ::kTpsSet, 1);
    click(QZ_GridEQ::kTpsAIC, 0);
    ASSERT_EQ(sh->Grid(P)->QuickGetCellType(1, QZ_GridEQ::kTpsRun), int(platform::kGridDropList))
        << "the fit builds the Run/Go.. row";
    EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsRun, 1), "0: Set EATAS 2 [SimEQs]");
    QZ_ETASPar& fitted = dlg->Target()->GetEtas()->rec;
    fitted.K0 = 0.0123, fitted.alfa = 1.7, fitted.c = 0.02, fitted.p = 1.09;
    click(QZ_GridEQ::kTpsRun, 0);
    EXPECT_TRUE(sim->IsVisible()) << "the simulated events are shown";
    // The catalogue's drawn events (inside the map's region) fill the layer.
    EXPECT_GT(sim->events.size(), 0u);
    EXPECT_EQ(sim->events.size(), catalogue->GetPointList()->size());
    EXPECT_EQ(sim->etas.K0, 0.0123);
    EXPECT_EQ(sim->etas.alfa, 1.7);
    EXPECT_EQ(sim->etas.c, 0.02);
    EXPECT_EQ(sim->etas.p, 1.09);
    EXPECT_EQ(sim->etas.Mc, fitted.Mc);
    EXPECT_NE(sh->CellText(P, QZ_GridEQ::kTpsRun, 2), "Not available in this version");
  }
  platform::Profile::SetFolderForTests({});
}
