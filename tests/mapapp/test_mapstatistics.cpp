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
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/Vector.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/SpaceTimeView.h"
#include "seismicity/ui/StatDialog.h"

namespace {

void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_mapapp";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// The sample map with its catalogue of 11 events inside the map, copied
// into a temporary folder.
std::string CopySample(const QTemporaryDir& dir) {
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  for (const char* f : {"/kanto_quakes.gmp", "/map/kanto_sites.txt", "/map/kanto_quakes.eqt"})
    WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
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
    QTreeWidgetItem* item = tree->GroupItem("Object Map")->child(1);
    ASSERT_NE(item, nullptr);
    tree->setCurrentItem(item);
    auto* quakes = dynamic_cast<QZ_GmapPs_EQ*>(doc->ActiveLayer());
    ASSERT_NE(quakes, nullptr);
    const std::size_t before = rec.texts.size();
    cmd->trigger();
    QApplication::processEvents();
    EXPECT_EQ(rec.texts.size(), before) << rec.texts.back();
    auto* dlg = qobject_cast<QZ_StatDialog*>(frame->StatisticsDialog());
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
        dlg->Sheet()->CellText(0, dlg->Sheet()->PstRow(QZ_StatSheet::kRowBResult), 1);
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
    // Both panes draw.
    dlg->MagnitudePane()->Picture(QSize(400, 300));
    EXPECT_GT(dlg->MagnitudePane()->LastDrawn(), 0);
    dlg->TpsPane()->Picture(QSize(400, 300));
    EXPECT_GT(dlg->TpsPane()->LastDrawn(), 0);

    // A second run replaces the first dialog.
    QPointer<QZ_StatDialog> old = dlg;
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
    dlg = qobject_cast<QZ_StatDialog*>(frame->StatisticsDialog());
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
    dlg = qobject_cast<QZ_StatDialog*>(frame->StatisticsDialog());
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
