// The geological model's 3-D scene without OpenGL (terrain arrays, the line
// work and labels of the scene), its overview picture, and the coupled-run
// dialog: the run folder derived from the base folder, the all-or-nothing
// copy, and the batch file started from an argument list in its folder,
// also as the program's Utilities > TF-runner command runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/CoupledRunDialog.h"
#include "app/GeoModel3DView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/OverviewMapView.h"
#include "app/QZ_DemLayer.h"
#include "app/QZ_Doc.h"
#include "core/Palette.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Mesh.h"
#include "tests/app/app_test_util.h"

namespace {

// A document that only has a model.
class ModelDoc : public QZ_Doc {
public:
  QZ_Mesh* GetModel() override { return &mesh; }
  QZ_Mesh mesh;
};

// A cols x rows model over [0, cols] x [0, rows] with heights h(i, j).
template <class F>
std::shared_ptr<QZ_Dem> MakeDem(int cols, int rows, F h, const char* title = "") {
  auto dem = std::make_shared<QZ_Dem>();
  QZ_LemHeader hd = QZ_ZeroLemHeader();
  hd.nx = std::int16_t(cols);
  hd.ny = std::int16_t(rows);
  hd.x0 = 0;
  hd.x1 = float(cols);
  hd.y0 = 0;
  hd.y1 = float(rows);
  hd.SetTitle1(title);
  EXPECT_EQ(dem->Create(hd), 1);
  float lo = 1e30f, hi = -1e30f;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      dem->GetGrid()[j][i] = h(i, j);
      lo = std::min(lo, h(i, j));
      hi = std::max(hi, h(i, j));
    }
  dem->header.vmin = lo;
  dem->header.vmax = hi;
  return dem;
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

// ------------------------------------------------------------ terrain arrays

TEST(TerrainRecords, VerticesNormalsAndColoursOfATiltedPlane) {
  EnsureQtApp();
  // h = 10 i on a 4 x 3 grid: in scene units (scale 2) the surface rises 10
  // per unit of x, so every normal is (-10, 0, 1) / sqrt(101).
  std::vector<QZ_DemLayer> list;
  list.emplace_back(MakeDem(
      4, 3, [](int i, int) { return 10.0f * i; }, "Relief"));
  list.emplace_back(MakeDem(
      4, 3, [](int i, int) { return 10.0f * i; }, "Geometry Terrain 1"));
  QZ_glView view;
  view.m_scale = 2;
  view.m_light = QZ_Vector3D(0.0, 0.0, 1.0);
  QZ_MeshView settings;
  settings.terrainHue1 = 240;
  settings.terrainHue2 = 40;
  settings.terrainPaletteType = 3;
  ASSERT_EQ(view.PrepareTerrains(list, settings, 1), 1);
  EXPECT_FLOAT_EQ(view.m_zScale, 2);  // no projection: exaggeration 1
  EXPECT_EQ(view.m_pal.name, "Geometry Terrain 1");

  const double n0 = -10 / std::sqrt(101.0), n2 = 1 / std::sqrt(101.0);
  const float shade = float(0.4 + 0.6 * n2);
  QZ_Pal1C pal;
  pal.Set(0, 30, 240, 40, 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) {
      const std::size_t k = 3 * std::size_t(j * 4 + i);
      const QZ_DemLayer& t = list[0];
      ASSERT_EQ(t.nx, 4);
      ASSERT_EQ(t.ny, 3);
      // Cell centres: (i + 0.5, j + 0.5) times the scale, heights times zs.
      EXPECT_FLOAT_EQ(t.vertices[k], 2 * (i + 0.5f));
      EXPECT_FLOAT_EQ(t.vertices[k + 1], 2 * (j + 0.5f));
      EXPECT_FLOAT_EQ(t.vertices[k + 2], 2 * 10.0f * i);
      EXPECT_NEAR(t.normals[k], n0, 1e-6);
      EXPECT_NEAR(t.normals[k + 1], 0, 1e-6);
      EXPECT_NEAR(t.normals[k + 2], n2, 1e-6);
      float rgb[3];
      pal.ValueToGLColor(10.0f * i, rgb, shade);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(t.colours[k + c], rgb[c], 1e-6) << i << "," << j;
      // The "Geometry Terrain" is grey: equal channels, the same shade.
      const QZ_DemLayer& g = list[1];
      EXPECT_FLOAT_EQ(g.colours[k], g.colours[k + 1]);
      EXPECT_FLOAT_EQ(g.colours[k], g.colours[k + 2]);
      EXPECT_NEAR(g.colours[k], 0.8f * shade, 1e-6);
    }
  // Palette type 3 is the terrain palette: hue 20 at the lowest point,
  // 290 at the highest, full saturation, the shade as brightness.
  const float* low = &list[0].colours[0];
  const float* high = &list[0].colours[9];
  EXPECT_NEAR(low[0], shade, 1e-5);
  EXPECT_NEAR(low[1], shade * 20 / 60, 1e-5);
  EXPECT_NEAR(low[2], 0, 1e-5);
  EXPECT_NEAR(high[0], shade * 50 / 60, 1e-5);
  EXPECT_NEAR(high[1], 0, 1e-5);
  EXPECT_NEAR(high[2], shade, 1e-5);

  // Colour option 0 greys every terrain.
  ASSERT_EQ(view.PrepareTerrains(list, settings, 0), 1);
  EXPECT_FLOAT_EQ(list[0].colours[9], list[0].colours[10]);
}

TEST(TerrainRecords, ProjectionExaggerationMissingHeightsAndEmptyModels) {
  EnsureQtApp();
  // Positions go through the projection (map units from the map origin)
  // and heights get the projection's depth zoom.
  QZ_Mesh mesh;
  QZ_MeshView box;
  box.viewBox = {-2500, 2500, -2500, 2500, -500, 500};
  ASSERT_EQ(mesh.SetDefaultCube(box, 100.0f, 30.0f), 1);
  QZ_GeoProj* proj = mesh.GetView()->projection;
  ASSERT_TRUE(proj);
  proj->zScale = 3;
  auto dem = MakeDem(3, 3, [](int i, int j) { return i == 1 && j == 1 ? -30000.0f : 5.0f * j; });
  dem->header.x0 = 99.9f;
  dem->header.x1 = 100.1f;
  dem->header.y0 = 29.9f;
  dem->header.y1 = 30.1f;
  dem->header.vmin = 0;
  std::vector<QZ_DemLayer> list;
  list.emplace_back(dem, proj);
  list.emplace_back(std::make_shared<QZ_Dem>(), proj);  // no samples
  QZ_glView view;
  view.m_scale = 0.5f;
  ASSERT_EQ(view.PrepareTerrains(list, *mesh.GetView(), 1), 1);
  EXPECT_FLOAT_EQ(view.m_zScale, 1.5f);
  const QZ_DemLayer& t = list[0];
  ASSERT_TRUE(t.HasArrays());
  double xy[2];
  proj->ToMapXY(99.9 + 2.5 * 0.2 / 3, 29.9 + 0.5 * 0.2 / 3, xy);
  EXPECT_NEAR(t.vertices[3 * 2], xy[0] * 0.5, 1e-3);
  EXPECT_NEAR(t.vertices[3 * 2 + 1], xy[1] * 0.5, 1e-3);
  // The centre node has no height: it takes the lowest one.
  EXPECT_FLOAT_EQ(t.vertices[3 * 4 + 2], 0.0f);
  EXPECT_FLOAT_EQ(t.vertices[3 * 7 + 2], 5.0f * 2 * 1.5f);
  // A model without samples has no arrays and prepares to 0.
  EXPECT_FALSE(list[1].HasArrays());
  const double zero[3] = {0, 0, 0};
  EXPECT_EQ(list[1].Prepare(1, 1, zero, QZ_Vector3D(), 1, nullptr), 0);
}

TEST(TerrainRecords, LargeModelsAreThinnedNotDropped) {
  auto dem = MakeDem(3000, 20, [](int i, int) { return float(i); });
  QZ_DemLayer t(dem);
  const double zero[3] = {0, 0, 0};
  ASSERT_EQ(t.Prepare(1, 1, zero, QZ_Vector3D(0.0, 0.0, 1.0), 1, nullptr), 1);
  EXPECT_EQ(t.nx, 1000);  // every third column
  EXPECT_EQ(t.ny, 7);
  EXPECT_FLOAT_EQ(t.vertices[3 * 1], 3.5f);
}

// ------------------------------------------------------------ the 3-D scene

class Scene3D : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    QZ_MeshView box;
    box.viewBox = {-2500, 2500, -2500, 2500, -500, 500};
    ASSERT_EQ(doc.mesh.SetDefaultCube(box, 100.0f, 30.0f), 1);
    view = std::make_unique<QZ_GeoModel3Dview>(nullptr, &doc);
    ASSERT_TRUE(view->SetupFromModel());
  }
  QZ_GeoProj* Proj() { return doc.mesh.GetView()->projection; }
  ModelDoc doc;
  std::unique_ptr<QZ_GeoModel3Dview> view;
};

TEST_F(Scene3D, BoxScalesAndTheScaleBarSwitchToKmAt5000) {
  // The longer side goes on 15 scene units; the depth scale follows the
  // projection's depth zoom.
  EXPECT_FLOAT_EQ(view->SceneScale(), 15.0f / 5000);
  Proj()->zScale = 2;
  QZ_SceneOverlay o = view->BuildOverlay();
  EXPECT_FLOAT_EQ(view->DepthScale(), 2 * 15.0f / 5000);
  EXPECT_DOUBLE_EQ(view->Centre()[2], 0);

  struct Case {
    float width;
    bool km;
    int segments;
    float step;
    const char* second;  // label of the second tick
    const char* unit;
  } cases[] = {
      {4999, false, 9, 500, "500", "m"},
      {5000, true, 10, 500, "0.5", "km"},
      {80, false, 10, 8, "8", "m"},
      {23000, true, 7, 3000, "3", "km"},
  };
  for (const Case& c : cases) {
    Proj()->GetRegionF()[QZ_GeoProj::kWidth] = c.width;
    o = view->BuildOverlay();
    EXPECT_EQ(o.kilometres, c.km) << c.width;
    EXPECT_EQ(o.barSegments, c.segments) << c.width;
    EXPECT_FLOAT_EQ(o.barStep, c.step) << c.width;
    // The bar: a tick and a segment per step and the closing tick.
    ASSERT_FALSE(o.strips.empty());
    EXPECT_EQ(o.strips[0].points.size(), std::size_t(3 * (4 * c.segments + 2))) << c.width;
    const float s = view->SceneScale();
    EXPECT_NEAR(o.strips[0].points[3 * 3], -7.5f + c.step * s, 1e-4) << c.width;
    EXPECT_FLOAT_EQ(o.strips[0].points[1], -7.5f - 0.2f);
    ASSERT_GE(o.labels.size(), std::size_t(c.segments + 1));
    EXPECT_EQ(o.labels[0].text, c.step * (c.km ? 0.001f : 1) < 1 ? "0.0" : "0");
    EXPECT_EQ(o.labels[1].text, c.second) << c.width;
    EXPECT_EQ(o.labels[std::size_t(c.segments)].text, c.unit) << c.width;
  }
  // North arrow at (x0 - 0.5, y1 - 2) on the top, its letter and the credit.
  const QZ_SceneStrip& arrow = o.strips[1];
  EXPECT_FLOAT_EQ(arrow.width, 2);
  EXPECT_FLOAT_EQ(arrow.points[0], -8.0f);
  EXPECT_FLOAT_EQ(arrow.points[1], 5.5f);
  EXPECT_FLOAT_EQ(arrow.points[2], 1.5f * 2);
  bool letter = false, credit = false;
  for (const QZ_SceneLabel& l : o.labels) {
    letter |= l.text == "N" && l.align == 6;
    credit |= l.text == QZ_GeoModel3Dview::CreditText() && l.align == 24;
  }
  EXPECT_TRUE(letter);
  EXPECT_TRUE(credit);
}

TEST_F(Scene3D, CylindersTextsAndTheGraticule) {
  QZ_MeshView& v = *doc.mesh.GetView();
  v.lonWest = 100;
  v.lonEast = 101;
  v.latSouth = 30;
  v.latNorth = 31;
  struct Case {
    const char* type;
    int bits;
    float grid;
    bool cylinder;
    std::size_t labelsAtLeast;
    int meridians, parallels;
  } cases[] = {
      {"XYZ", 4, 0.5f, false, 1, 3, 3},
      {"XYZ", 0, 0.5f, false, 0, 3, 3},    // no texts: lines only
      {"XYZ", 4, 0.001f, false, 1, 0, 0},  // no graticule at 0.001
      {"CYLINDER", 4, 0.0f, true, 0, 0, 0},
      {"XYZ", 4, 1e-6f, false, 1, 0, 0},  // too fine to draw
  };
  for (const Case& c : cases) {
    doc.mesh.type = c.type;
    v.optionBits = c.bits;
    v.gridLine = c.grid;
    const QZ_SceneOverlay o = view->BuildOverlay();
    EXPECT_EQ(o.cylinder, c.cylinder) << c.type;
    EXPECT_EQ(o.meridians, c.meridians) << c.grid;
    EXPECT_EQ(o.parallels, c.parallels) << c.grid;
    if (c.labelsAtLeast == 0)
      EXPECT_TRUE(o.labels.empty()) << c.type << c.bits;
    else
      EXPECT_GE(o.labels.size(), c.labelsAtLeast);
    // A cylinder has neither bar nor arrow: only graticule lines remain.
    const std::size_t lines = std::size_t(c.meridians + c.parallels);
    EXPECT_EQ(o.strips.size(), c.cylinder ? lines : lines + 2) << c.type;
  }
  // The meridian of 100.5 E runs from 30 N to 31 N at the projected points,
  // its label 0.3 above the last one.
  doc.mesh.type = "XYZ";
  v.optionBits = 4;
  v.gridLine = 0.5f;
  const QZ_SceneOverlay o = view->BuildOverlay();
  const QZ_SceneStrip& m = o.strips[2 + 1];
  ASSERT_EQ(m.points.size(), 9u);  // 30, 30.5 and the closing 31
  double xy[2];
  Proj()->ToMapXYF(100.5f, 31.0f, xy);
  EXPECT_NEAR(m.points[6], xy[0] * view->SceneScale(), 1e-4);
  EXPECT_NEAR(m.points[7], xy[1] * view->SceneScale(), 1e-4);
  bool found = false;
  for (const QZ_SceneLabel& l : o.labels)
    if (l.text == "100.50") {
      found = true;
      EXPECT_NEAR(l.y, m.points[7] + 0.3f, 1e-5);
    }
  EXPECT_TRUE(found);
}

TEST_F(Scene3D, TerrainsArePreparedAroundTheBoxCentre) {
  doc.mesh.AddDemLayer(MakeDem(3, 3, [](int, int j) { return 100.0f * j; }), false);
  view->PrepareTerrain();
  ASSERT_EQ(view->Terrains().size(), 1u);
  const QZ_DemLayer& t = view->Terrains()[0];
  ASSERT_TRUE(t.HasArrays());
  // A model of no real region lands where the projection puts it; heights
  // are around the box centre 0 with zs = s.
  EXPECT_FLOAT_EQ(t.vertices[3 * 8 + 2], 200.0f * view->DepthScale());
  // Hint 8 rebuilds the surfaces.
  doc.mesh.ClearDemLayers();
  view->OnUpdate(nullptr, 8, nullptr);
  EXPECT_TRUE(view->Terrains().empty());
}

TEST_F(Scene3D, TurningAndRecordingModes) {
  // Turning: 0 -> 1 -> 0 with timer 1; recording is refused while turning.
  view->ToggleTurn();
  EXPECT_EQ(view->m_timerMode, 1);
  EXPECT_TRUE(view->HasTimer(1));
  platform::CmdUI ui;
  ui.id = ID_GEOMODEL_TURN;
  ASSERT_TRUE(view->OnUpdateCmdUI(ui));
  EXPECT_EQ(ui.check, 1);
  view->ToggleAvi("/nonexistent/a.avi");
  EXPECT_EQ(view->m_timerMode, 1);
  view->ToggleTurn();
  EXPECT_EQ(view->m_timerMode, 0);
  EXPECT_FALSE(view->HasTimer(1));
  // A cancelled AVI file dialog leaves the mode as it was.
  platform::FileDialogRecorder dialogs;
  dialogs.Cancel();
  EXPECT_TRUE(view->OnCmdMsg(ID_GEOMODEL_AVI));
  EXPECT_EQ(view->m_timerMode, 0);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Save 3D snapshots to AVI file");
  EXPECT_EQ(dialogs.requests[0].filter, "AVI file (*.avi)|*.avi||");
}

// ------------------------------------------------------------ overview

TEST(Overview, FitsTheLongerSideTo100mmAndDrawsTheBoxOnce) {
  EnsureQtApp();
  struct Case {
    int w, h;
    int cx, cy;
  } cases[] = {{150000, 60000, 10000, 4000}, {60000, 150000, 4000, 10000}, {0, 0, 10000, 10000}};
  for (const Case& c : cases) {
    const platform::SIZE s = CMapOutView::FittedSize(c.w, c.h);
    EXPECT_EQ(s.cx, c.cx) << c.w;
    EXPECT_EQ(s.cy, c.cy) << c.w;
  }
  // A 150 x 60 km model at 1 : 100000 has a page of 150000 x 60000.
  ModelDoc doc;
  QZ_MeshView box;
  box.viewBox = {0, 150000, 0, 60000, -1000, 0};
  ASSERT_EQ(doc.mesh.SetDefaultCube(box, 140.0f, 35.0f), 1);
  doc.mesh.GetView()->scale = 100000;
  CMapOutView view(nullptr, &doc);
  view.OnInitialUpdate();
  EXPECT_EQ(view.m_scrollSize.cx, 10000);
  EXPECT_EQ(view.m_scrollSize.cy, 4000);
  ASSERT_TRUE(view.HasCache());
  const QImage img = view.CacheImage();
  // 100 mm by 40 mm at the screen's resolution.
  const double px = img.width() / 100.0;
  EXPECT_NEAR(img.height(), 40 * px, 1.5);
  // The box outline is a black pen of 0.2 mm along the picture's edges; the
  // inside is white.
  const QColor white(255, 255, 255);
  EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), white);
  EXPECT_EQ(img.pixelColor(0, img.height() / 2), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(img.width() / 2, 0), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() - 1), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(int(5 * px), img.height() / 2), white);

  // Updates with hint 0 or 1 repaint the cached picture; hint 4 does not.
  const qint64 key = view.CacheImage().cacheKey();
  const int before = view.Invalidations();
  view.OnUpdate(nullptr, 4, nullptr);
  EXPECT_EQ(view.Invalidations(), before);
  view.OnUpdate(nullptr, 1, nullptr);
  view.OnUpdate(nullptr, 0, nullptr);
  EXPECT_EQ(view.Invalidations(), before + 2);
  EXPECT_EQ(view.CacheImage().cacheKey(), key);

  // A drag ends like a click: the 2-D page is asked for once, the last
  // point is where the mouse was moved to (0.01 mm, y up).
  int shown = 0;
  view.SetShow2DPage([&] { ++shown; });
  view.resize(400, 300);
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), view.viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &e);
  };
  send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  send(QEvent::MouseMove, {50, 30}, Qt::LeftButton);
  EXPECT_EQ(shown, 0);
  send(QEvent::MouseButtonRelease, {50, 30}, Qt::NoButton);
  EXPECT_EQ(shown, 1);
  EXPECT_NEAR(view.LastPoint().x, 50 * 2540.0 / view.logicalDpiX(), 30);
  EXPECT_NEAR(view.LastPoint().y, -30 * 2540.0 / view.logicalDpiY(), 30);
}

// ------------------------------------------------------------ coupled run

struct StartCall {
  std::string program;
  std::vector<std::string> args;
  std::string folder;
};

class CoupledRun : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(dir.isValid());
    base = dir.filePath("case1").toStdString();
    QDir().mkpath(QString::fromStdString(base));
    platform::Shell::SetStartHookForTests(
        [this](const std::string& p, const std::vector<std::string>& a, const std::string& f) {
          starts.push_back({p, a, f});
          return true;
        });
  }
  void TearDown() override {
    platform::Shell::SetStartHookForTests(nullptr);
    platform::AtomicFile::FailWriteAfterForTesting(0);
  }
  void Base(const std::string& name, const std::string& bytes) {
    WriteAll(base + "/" + name, bytes);
  }
  std::vector<std::string> Listing(const std::string& folder) {
    QStringList l =
        QDir(QString::fromStdString(folder))
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<std::string> out;
    for (const QString& s : l) out.push_back(s.toStdString());
    return out;
  }
  QTemporaryDir dir;
  std::string base;
  std::vector<StartCall> starts;
  platform::MessageRecorder messages;
};

TEST_F(CoupledRun, RunFolderIsTheBaseFoldersSibling) {
  CDlgTFrunner dlg;
  struct Case {
    const char* base;
    const char* parent;
    const char* run;
  } cases[] = {{"/data/case1/", "/data/", "/data/case1_001/"},
               {"/data/sub/run.v2/", "/data/sub/", "/data/sub/run.v2_001/"},
               {"", "", "_001/"}};  // a cancelled choice
  for (const Case& c : cases) {
    dlg.SetBaseFolder(c.base);
    EXPECT_EQ(dlg.m_baseFolder, c.base);
    EXPECT_EQ(dlg.m_parentFolder, c.parent);
    EXPECT_EQ(dlg.m_runFolder, c.run);
  }
  EXPECT_EQ(CDlgTFrunner::RunFileNames(false).size(), 7u);
  EXPECT_EQ(CDlgTFrunner::RunFileNames(true).size(), 10u);
}

TEST_F(CoupledRun, CopiesAllOrNothing) {
  Base("mesh_grid_in.txt", "MESH 1\n");
  Base("tou_flac_in.txt", "TF\n");
  Base("INCON.txt", std::string(3 << 20, 'x'));  // more than one buffer
  Base("TF_main.dat", "main\n");
  Base("tf.bat", "echo run\n");
  const std::string run = dir.filePath("case1_001").toStdString() + "/";

  // Without the check box TF_main.dat stays behind; missing files are skipped.
  std::string error;
  std::vector<std::string> copied;
  ASSERT_TRUE(CDlgTFrunner::CopyRunFiles(base + "/", run, false, &error, &copied)) << error;
  EXPECT_EQ(copied, (std::vector<std::string>{"mesh_grid_in.txt", "tou_flac_in.txt", "INCON.txt",
                                              "tf.bat"}));
  EXPECT_EQ(Listing(run), (std::vector<std::string>{"INCON.txt", "mesh_grid_in.txt", "tf.bat",
                                                    "tou_flac_in.txt"}));
  EXPECT_EQ(ReadAll(run + "INCON.txt"), std::string(3 << 20, 'x'));
  // The new run folder has the permissions of any new folder of the user.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
  // No staging folder is left beside the run folder.
  EXPECT_EQ(Listing(dir.path().toStdString()), (std::vector<std::string>{"case1", "case1_001"}));

  // Again with the check box into the existing folder: files are replaced,
  // a file of the user's own stays.
  WriteAll(run + "notes.txt", "mine\n");
  Base("mesh_grid_in.txt", "MESH 2\n");
  ASSERT_TRUE(CDlgTFrunner::CopyRunFiles(base + "/", run, true, &error, &copied)) << error;
  EXPECT_EQ(ReadAll(run + "mesh_grid_in.txt"), "MESH 2\n");
  EXPECT_EQ(ReadAll(run + "TF_main.dat"), "main\n");
  EXPECT_EQ(ReadAll(run + "notes.txt"), "mine\n");

  // A write that fails half way changes nothing in the run folder.
  Base("mesh_grid_in.txt", "MESH 3\n");
  const std::vector<std::string> before = Listing(run);
  platform::AtomicFile::FailWriteAfterForTesting(3);
  EXPECT_FALSE(CDlgTFrunner::CopyRunFiles(base + "/", run, true, &error, &copied));
  platform::AtomicFile::FailWriteAfterForTesting(0);
  EXPECT_NE(error.find("the run folder was not changed"), std::string::npos) << error;
  EXPECT_EQ(Listing(run), before);
  EXPECT_EQ(ReadAll(run + "mesh_grid_in.txt"), "MESH 2\n");
  EXPECT_EQ(Listing(dir.path().toStdString()), (std::vector<std::string>{"case1", "case1_001"}));

  // A failed copy into a new run folder does not create it; the dialog says so.
  CDlgTFrunner dlg;
  dlg.SetBaseFolder(base + "/");
  dlg.m_runFolder = dir.filePath("fresh").toStdString() + "/";
  dlg.ToControls();
  platform::AtomicFile::FailWriteAfterForTesting(1);
  EXPECT_FALSE(dlg.OnRunFolderInit());
  platform::AtomicFile::FailWriteAfterForTesting(0);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("fresh")));
  EXPECT_TRUE(messages.Saw("The run folder was not initialised"));
  // A missing base folder is refused.
  EXPECT_FALSE(
      CDlgTFrunner::CopyRunFiles(dir.filePath("none").toStdString() + "/", run, false, &error));
}

TEST_F(CoupledRun, TheBatchFileStartsFromAnArgumentListInTheRunFolder) {
  const std::string run = dir.filePath("case1_001").toStdString();
  CDlgTFrunner dlg;
  // No run folder yet: the classic message and no start.
  dlg.m_runFolder = run + "/";
  EXPECT_FALSE(dlg.OnRun());
  EXPECT_TRUE(messages.Saw("Error in SetCurrentDirectory to the RunFolder"));
  QDir().mkpath(QString::fromStdString(run));
  // A folder without tf.bat: said, nothing started.
  EXPECT_FALSE(dlg.OnRun());
  EXPECT_TRUE(starts.empty());

  // A folder name that a command interpreter would read as two commands is
  // only ever one argument.
  const std::string odd = dir.filePath("a; touch x & 'b'").toStdString();
  QDir().mkpath(QString::fromStdString(odd));
  WriteAll(odd + "/tf.bat", "echo run\n");
  const QString cwd = QDir::currentPath();
  dlg.m_runFolder = odd + "/";
  ASSERT_TRUE(dlg.OnRun());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "/bin/sh");
  EXPECT_EQ(starts[0].args, std::vector<std::string>{odd + "/tf.bat"});
  EXPECT_EQ(starts[0].folder, odd);
  EXPECT_EQ(QDir::currentPath(), cwd);  // the program's folder is not changed

  // An executable batch file is the program itself, without arguments.
  QFile::setPermissions(QString::fromStdString(odd + "/tf.bat"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(dlg.OnRun());
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].program, odd + "/tf.bat");
  EXPECT_TRUE(starts[1].args.empty());
  EXPECT_EQ(starts[1].folder, odd);
}

TEST_F(CoupledRun, EditButtonsUseTheRunFolderLastExchanged) {
  std::vector<std::string> opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  const std::string first = dir.filePath("first").toStdString(),
                    second = dir.filePath("second").toStdString();
  for (const std::string& f : {first, second}) {
    QDir().mkpath(QString::fromStdString(f));
    for (const char* name : {"mesh_grid_in.txt", "tou_flac_in.txt", "TF_main.dat"})
      WriteAll(f + "/" + name, "x\n");
  }
  CDlgTFrunner dlg;
  dlg.RunEdit()->setText(QString::fromStdString(first + "/"));
  dlg.Button(IDC_TF_INIT)->click();  // exchanges: the run folder is "first"
  dlg.RunEdit()->setText(QString::fromStdString(second + "/"));
  dlg.Button(IDC_TF_EDIT_MESH)->click();
  dlg.Button(IDC_TF_EDIT_TOUFLAC)->click();
  dlg.Button(IDC_TF_EDIT_MAIN)->click();
  platform::Shell::SetOpenHookForTests(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{first + "/mesh_grid_in.txt",
                                              first + "/tou_flac_in.txt", first + "/TF_main.dat"}));
  // A file that is not there is said, not silently dropped.
  dlg.m_runFolder = dir.filePath("none").toStdString() + "/";
  EXPECT_FALSE(dlg.OnEditFile("mesh_grid_in.txt"));
  EXPECT_TRUE(messages.Saw("Cannot open"));
}

// The program's Utilities > TF-runner: choose the base folder, initialise
// the run folder, start the run, close.
TEST_F(CoupledRun, TheProgramsCommandCopiesAndStarts) {
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  Base("mesh_grid_in.txt", "MESH\n");
  Base("tf.bat", "echo run\n");
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  frame->SetHandOverTitle("LunavexTfTest" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(base);

  bool seen = false;
  std::string runShown;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<CDlgTFrunner*>(QApplication::activeModalWidget());
    if (!dlg) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CDlgTFrunner*>(w); d && d->isVisible()) dlg = d;
    }
    if (!dlg) return;
    seen = true;
    dlg->Button(IDC_TF_BASE_BUTTON)->click();
    runShown = dlg->RunEdit()->text().toStdString();
    dlg->Button(IDC_TF_INIT)->click();
    dlg->Button(IDC_TF_RUN)->click();
    dlg->Button(1)->click();
  });
  EXPECT_TRUE(frame->ExecuteCommand(ID_TF_RUNNER));
  ASSERT_TRUE(seen);
  const std::string run = dir.filePath("case1_001").toStdString();
  EXPECT_EQ(runShown, run + "/");
  EXPECT_EQ(ReadAll(run + "/mesh_grid_in.txt"), "MESH\n");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, std::vector<std::string>{run + "/tf.bat"});
  EXPECT_EQ(starts[0].folder, run);
  ASSERT_FALSE(dialogs.requests.empty());
  EXPECT_EQ(dialogs.requests[0].title,
            "Specify the base folder containing mesh_grid_in.txt and other files.");
  frame.reset();
  app.reset();
  platform::Profile::SetFolderForTests({});
}

}  // namespace

// "Create T-MESH and F-Grid files" meshes the base folder's description,
// found whatever the case of its name (the mesh tools write "Mesh_Grid_in.txt").
TEST_F(CoupledRun, MakeMeshMeshesTheBaseFoldersDescription) {
  CDlgTFrunner dlg;
  dlg.SetBaseFolder(base + "/");
  EXPECT_FALSE(dlg.OnMakeMesh());
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("no mesh_grid_in.txt"), std::string::npos);
  Base("Mesh_Grid_in.txt",
       "<FV_mesh_maker, TYPE=\"XYZ\">\n<x-grid>dip(deg)=90\n0 0\n1 0\n</x-grid>\n<y-grid>\n0\n1\n"
       "</y-grid>\n<z-grid>\n-1\n0\n</z-grid>\n</FV_mesh_maker>\n");
  EXPECT_TRUE(dlg.OnMakeMesh()) << messages.texts.back();
  EXPECT_NE(ReadAll(base + "/Mesh.txt").find("ELEME\nA00 0"), std::string::npos);
  EXPECT_NE(ReadAll(base + "/Flac3D.f3grid").find("* Zone"), std::string::npos);
  // The run folder gets the description under the name the run reads.
  const std::string run = dir.filePath("case1_001").toStdString() + "/";
  std::string error;
  std::vector<std::string> copied;
  ASSERT_TRUE(CDlgTFrunner::CopyRunFiles(base + "/", run, false, &error, &copied)) << error;
  EXPECT_EQ(copied, (std::vector<std::string>{"mesh_grid_in.txt", "Mesh.txt"}));
  EXPECT_EQ(ReadAll(run + "mesh_grid_in.txt"), ReadAll(base + "/Mesh_Grid_in.txt"));
}
