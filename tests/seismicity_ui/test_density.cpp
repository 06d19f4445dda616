// The catalogue frame's density map in the real Lunavex shell (offscreen):
// open a catalogue with one tight cluster, run "5: DelaunayTriangulation"
// from the "Utilities" menu and check the mesh and the "Density" picture.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include "seismicity_ui_test_util.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/Palette.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapTriMesh.h"
#include "seismicity/ui/CatalogueDoc.h"

using namespace platform;

namespace {
using seismicity_ui_test::EnsureQt;
}  // namespace

TEST(DensityMap, UtilityCommandDrawsTheKernelDensityOfTheEvents) {
  EnsureQt();
  {
    seismicity_ui_test::Shell shell("LunavexDensityTest");
    ASSERT_TRUE(shell.ok);
    const QTemporaryDir& dir = shell.home.dir;
    CLunaveApp& app = shell.app;
    CMainFrame& frame = *shell.frame;

    // 150 events within 0.02 degree of (142.2, 38.3), 60 spread over a degree.
    std::mt19937_64 rng(3);
    std::normal_distribution<double> near(0, 0.01);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<QZ_EqEvent> ev;
    for (int i = 0; i < 210; ++i) {
      QZ_EqEvent e;
      e.year = 2011, e.month = std::uint8_t(1 + i / 30), e.day = std::uint8_t(1 + i % 28);
      e.hour = std::uint8_t(i % 24), e.minute = 0, e.second = 0;
      const bool cluster = i % 7 != 0 && ev.size() < 500;
      e.longitude = cluster ? 142.2 + near(rng) : 141.5 + u(rng);
      e.latitude = cluster ? 38.3 + near(rng) : 37.8 + u(rng);
      e.depth = 10, e.magnitude = 3;
      ev.push_back(e);
    }
    const std::string path = dir.path().toStdString() + "/cluster.eqt";
    ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(path, ev, QZ_EqtWriteOptions()));
    ASSERT_TRUE(app.OpenDocumentFile(path));
    QAction* cmd = frame.Action(ID_EQ_DENSITY);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->text().toStdString(), "5: DelaunayTriangulation");
    cmd->trigger();
    QCoreApplication::processEvents();

    auto* child = dynamic_cast<CCatalogueFrame*>(frame.ActiveChild());
    ASSERT_TRUE(child);
    QZ_GmapTriMesh* mesh = child->DensityLayer();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetTitle(), "Seis. Dens.");
    EXPECT_EQ(mesh->varNames[0], "Dens(num)");
    EXPECT_TRUE(mesh->IsTriangulated());
    EXPECT_GT(mesh->GetPointList().size(), 300u);  // 20 across over a square region
    // The densest node lies at the cluster.
    const QZ_TriMeshPoint* best = &mesh->GetPointList()[0];
    for (const QZ_TriMeshPoint& n : mesh->GetPointList())
      if (n.values[0] > best->values[0]) best = &n;
    EXPECT_NEAR(best->x, 142.2, 0.06);
    EXPECT_NEAR(best->y, 38.3, 0.06);
    // "num" counts every event once over the inner and hull cells near them.
    int counted = 0;
    for (const QZ_TriMeshPoint& n : mesh->GetPointList()) counted += int(n.values[2]);
    EXPECT_GT(counted, 150);
    EXPECT_LE(counted, 210);

    // The pane shows the picture: coloured cells, the densest at the top of
    // the palette, the background at its low end.
    QLabel* pane = child->DensityPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(child->Tabs()->currentWidget(), pane);
    const QImage image = pane->pixmap().toImage();
    ASSERT_EQ(image.width(), 600);
    int coloured = 0;
    for (int y = 0; y < 600; y += 10)
      for (int x = 0; x < 600; x += 10) coloured += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(coloured, 1000);
    const COLORREF top = mesh->GetPalette()->ValueToColor(mesh->GetPalette()->vmax, 1);
    const COLORREF low = mesh->GetPalette()->ValueToColor(mesh->GetPalette()->vmin, 1);
    EXPECT_NE(top, low);
    app.CloseAllDocuments();
  }
}
