// The geological model's 3-D page under a real OpenGL context: the box of
// the sample formation model seen from above lands where the camera's
// perspective puts it, on the background the settings ask for, and a
// terrain fills it. Without a context the tests skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/GeoModel3DView.h"
#include "app/GeoModelFrame.h"
#include "app/QZ_Doc.h"
#include "core/Palette.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/Mesh.h"

namespace {

void EnsureQtApp() {
  static int argc = 1;
  static char name[] = "test_gl";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  if (std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  new QApplication(argc, argv);
}

// A layer that notes how the scene asks it to draw itself.
struct DrawCall {
  std::string name;
  float scale, dx, dy, dz;
};
std::vector<DrawCall> g_calls;
class NotingLayer : public QZ_Gmap {
public:
  explicit NotingLayer(const std::string& name) : QZ_Gmap(name), name_(name) {}
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override {
    if (proj) g_calls.push_back({name_, scale, dx, dy, dz});
    return 1;
  }

private:
  std::string name_;
};

class ModelDoc : public QZ_Doc {
public:
  QZ_Mesh* GetModel() override { return &mesh; }
  QZ_Mesh mesh;
};

// The region and depth lines of the sample formation text.
bool ReadSampleBox(QZ_MeshBox& box) {
  // LV_TEST_DATA is tests/data of the source tree.
  std::ifstream f(std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string() +
                  "/samples/formation_model.txt");
  std::string line;
  int found = 0;
  while (std::getline(f, line)) {
    if (std::sscanf(line.c_str(), "region= %f, %f, %f, %f", &box.xMin, &box.xMax, &box.yMin,
                    &box.yMax) == 4)
      ++found;
    if (std::sscanf(line.c_str(), "depth= %f, %f", &box.zMin, &box.zMax) == 2) ++found;
  }
  return found == 2;
}

bool Dark(QRgb c) { return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100; }
bool Light(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

class GeoModel3D : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    if (!QZ_glView::CanCreateContext()) GTEST_SKIP() << "no OpenGL context on this display";
    QZ_MeshBox box{};
    ASSERT_TRUE(ReadSampleBox(box));
    QZ_MeshView v;
    v.viewBox = box;
    ASSERT_EQ(doc.mesh.SetDefaultCube(v, 100.0f, 30.0f), 1);
    doc.mesh.GetView()->optionBits = 0;
    doc.mesh.GetView()->gridLine = 0;
    view = std::make_unique<QZ_GeoModel3Dview>(nullptr, &doc);
    view->resize(200, 200);
    view->show();
    ASSERT_EQ(view->InitGL(), 1);
    // Straight down from 40 units.
    view->m_rotX = 0;
    view->m_eyeDistance = 40;
  }
  // One frame of the scene.
  QImage Picture() {
    const QImage img = view->grabFramebuffer();
    EXPECT_FALSE(img.isNull());
    return img;
  }
  // The pixel column of scene x at a depth below the eye (45 degrees).
  static double Column(double x, double depth) {
    return 100 + 100 * (x / depth) / std::tan(22.5 * M_PI / 180);
  }
  ModelDoc doc;
  std::unique_ptr<QZ_GeoModel3Dview> view;
};

TEST_F(GeoModel3D, TheSampleBoxSeenFromAbove) {
  // 5000 m across on 15 units, 1000 m of depth on 3: top at 38.5, bottom
  // at 41.5 below the eye.
  EXPECT_FLOAT_EQ(view->SceneScale(), 15.0f / 5000);
  const QImage img = Picture();
  ASSERT_EQ(img.width(), 200);
  const int row = img.height() / 2;
  const double edges[] = {Column(7.5, 38.5), Column(7.5, 41.5), Column(-7.5, 38.5),
                          Column(-7.5, 41.5)};
  for (double e : edges) {
    bool dark = false;
    for (int x = int(std::floor(e - 1.5)); x <= int(std::ceil(e + 1.5)); ++x)
      dark |= Dark(img.pixel(x, row));
    EXPECT_TRUE(dark) << "no box edge near column " << e;
  }
  // White between the faces' edges and the centre; white outside the box.
  for (int x = int(Column(-7.5, 41.5)) + 3; x < int(Column(7.5, 41.5)) - 2; ++x)
    ASSERT_TRUE(Light(img.pixel(x, row))) << x;
  EXPECT_TRUE(Light(img.pixel(2, row)));
  EXPECT_TRUE(Light(img.pixel(197, row)));

  // A dark background turns the lines white.
  doc.mesh.GetView()->darkBackground = 1;
  const QImage dark = Picture();
  EXPECT_TRUE(Dark(dark.pixel(100, row)));
  bool white = false;
  for (int x = int(Column(7.5, 38.5)) - 1; x <= int(Column(7.5, 38.5)) + 2; ++x)
    white |= Light(dark.pixel(x, row));
  EXPECT_TRUE(white);

  // Without the frame flag there is no box.
  doc.mesh.GetView()->darkBackground = 0;
  doc.mesh.GetView()->showFrame = 0;
  const QImage plain = Picture();
  for (int x = 20; x < 180; ++x) ASSERT_TRUE(Light(plain.pixel(x, row))) << x;
}

TEST_F(GeoModel3D, ATerrainFillsTheBox) {
  const float* r = doc.mesh.GetView()->projection->GetRegionF();
  auto dem = std::make_shared<QZ_Dem>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = 20;
  h.ny = 20;
  h.x0 = r[QZ_GeoProj::kWest];
  h.x1 = r[QZ_GeoProj::kEast];
  h.y0 = r[QZ_GeoProj::kSouth];
  h.y1 = r[QZ_GeoProj::kNorth];
  ASSERT_EQ(dem->Create(h), 1);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) dem->GetGrid()[j][i] = float(10 * i);
  dem->header.vmin = 0;
  dem->header.vmax = 190;
  doc.mesh.AddDemLayer(dem, false);
  view->OnUpdate(nullptr, 8, nullptr);
  ASSERT_EQ(view->Terrains().size(), 1u);
  const QImage img = Picture();
  const QRgb c = img.pixel(100, 100);
  EXPECT_FALSE(Light(c));
  EXPECT_FALSE(qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0);
  // The terrain palette: low heights (west) brown-orange, high ones (east)
  // violet.
  const QRgb west = img.pixel(60, 100), east = img.pixel(140, 100);
  EXPECT_GT(qRed(west), qBlue(west));
  EXPECT_GT(qBlue(east), qGreen(east));
}

TEST_F(GeoModel3D, ShownLayersDrawThemselvesExtraListFirst) {
  // A box off the origin: the offsets are minus the centre times the scales.
  QZ_MeshView& v = *doc.mesh.GetView();
  v.domain = {1000, 3000, -500, 500, -800, 200};
  ASSERT_TRUE(view->SetupFromModel());
  doc.mesh.GetView()->projection->zScale = 2;
  auto* hidden = new NotingLayer("hidden");
  hidden->SetVisible(0);
  doc.mesh.GetLayers().push_back(new NotingLayer("listed"));
  doc.mesh.GetLayers().push_back(hidden);
  doc.mesh.AddExtraLayer(new NotingLayer("extra"));
  for (QZ_Gmap* l : doc.mesh.GetExtraLayers()) l->SetVisible(1);
  doc.mesh.GetLayers()[0]->SetVisible(1);
  g_calls.clear();
  Picture();
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].name, "extra");
  EXPECT_EQ(g_calls[1].name, "listed");
  const float s = 15.0f / 2000;
  EXPECT_FLOAT_EQ(g_calls[1].scale, s);
  EXPECT_FLOAT_EQ(g_calls[1].dx, -2000 * s);
  EXPECT_FLOAT_EQ(g_calls[1].dy, 0);
  EXPECT_FLOAT_EQ(g_calls[1].dz, 300 * 2 * s);
  // Without a projection no layer is drawn and the scene is still shown.
  QZ_GeoProj* const proj = doc.mesh.GetView()->projection;
  doc.mesh.GetView()->projection = nullptr;
  g_calls.clear();
  const QImage img = Picture();
  doc.mesh.GetView()->projection = proj;
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(Light(img.pixel(100, 100)));
}

// A section of the model cuts a gridded mesh layer: the layer's section
// surface holds its values along the plane (a field linear in longitude and
// depth is reproduced between the cell centres) and is drawn where the
// dipping plane lies under the eye; the block model is cut away by the
// palette's high cut so that only the surface shows.
TEST_F(GeoModel3D, SectionsShowTheMeshLayersSectionSurface) {
  auto* m = new QZ_GmapMesh("section_mesh");
  ASSERT_EQ(m->CreateGrid(99.98f, 100.02f, 8, 29.98f, 30.02f, 8, -1000.0f, 0.0f, 4, 1), 1);
  m->SetVariableInfo(0, "T", "C", 0, 200);  // interpolated linearly (no velocity)
  auto field = [](double lon, double z) { return 2000 * (lon - 99.98) + 0.08 * (z + 1000) - 10; };
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        const long c = m->CellIndex(i, j, k);
        m->Var(0)[c] = float(field(0.5 * (m->xEdges[i] + m->xEdges[i + 1]),
                                   0.5 * (m->zEdges[k] + m->zEdges[k + 1])));
        m->reliability[std::size_t(c)] = 0.5f;
      }
  m->InitOptions();
  m->currentVar = 0;
  m->GetPalette()->SetValueRange(0, 5);  // every cell above: the block model draws none
  m->GetPalette()->UpdateRange();
  doc.mesh.GetLayers().push_back(m);
  m->SetVisible(1);

  // 3 km along the parallel 30 N, down to 1 km at a dip of 0.5 rad to the south.
  std::vector<QZ_GeoSection> sections(1);
  QZ_GeoSection& s = sections[0];
  s.lon0 = 99.985, s.lat0 = 30, s.lon1 = 100.015, s.lat1 = 30;
  s.top = 0, s.bottom = -1, s.dip = 0.5;
  view->SetSections(&sections);
  view->PrepareSections();
  ASSERT_EQ(view->SectionSurfaces().size(), 1u);
  QZ_DemEx& t = *view->SectionSurfaces()[0].surface;
  EXPECT_EQ(view->SectionSurfaces()[0].layer, m);
  const double W = 1000 / std::sin(0.5);
  ASSERT_EQ(t.GetColumnCount(), 100);  // 3000 m by nodes every 30 m
  ASSERT_EQ(t.GetRowCount(), int(std::ceil(W / 30)));
  QZ_GeoProj* proj = doc.mesh.GetView()->projection;
  int checked = 0;
  for (int j = 0; j < t.GetColumnCount(); j += 7)
    for (int i = 0; i < t.GetRowCount(); i += 5) {
      const float z = t.Frame(2)[j][i];
      double ll[2];
      proj->ToLoLaF(t.Frame(0)[j][i], t.Frame(1)[j][i], ll);
      ASSERT_GT(t.Frame(4)[j][i], 0) << j << "," << i;
      // Between the outer cell centres only (constant beyond them).
      if (z < 0.5 * (m->zEdges[0] + m->zEdges[1]) || z > 0.5 * (m->zEdges[3] + m->zEdges[4]) ||
          ll[0] < 0.5 * (m->xEdges[0] + m->xEdges[1]) ||
          ll[0] > 0.5 * (m->xEdges[7] + m->xEdges[8]))
        continue;
      // Single-precision longitudes near 100 degrees: 1e-5 degree is 0.02 here.
      EXPECT_NEAR(t.Frame(3)[j][i], field(ll[0], z), 0.02) << j << "," << i;
      ++checked;
    }
  EXPECT_GT(checked, 20);
  // The plane goes south as it goes down: its bottom edge lies 1 km / tan(0.5) south.
  double bottom[2];
  proj->ToLoLaF(t.Frame(0)[50][0], t.Frame(1)[50][0], bottom);
  EXPECT_NEAR(bottom[1], 30 - 1000 / std::tan(0.5) * 1e-5, 1e-6);
  EXPECT_NEAR(t.Frame(2)[50][0], -1000, 1e-3);

  // Seen from above: the surface is coloured under the middle of the plane,
  // white north of the trace; without the section all is white there.
  const QImage img = Picture();
  const double sc = view->SceneScale();
  const double yMid = -500 / std::tan(0.5) * sc;  // map y of the plane's middle, scene units
  const int row = int(std::lround(100 - 100 * (yMid / 40) / std::tan(22.5 * M_PI / 180)));
  const QRgb on = img.pixel(100, row), north = img.pixel(100, 100 - (row - 100));
  EXPECT_FALSE(Light(on)) << row;
  EXPECT_FALSE(Dark(on)) << row;
  EXPECT_TRUE(Light(north));
  sections.clear();
  const QImage none = Picture();
  EXPECT_TRUE(Light(none.pixel(100, row)));
  EXPECT_TRUE(view->SectionSurfaces().empty());
  view->SetSections(nullptr);
}

}  // namespace
