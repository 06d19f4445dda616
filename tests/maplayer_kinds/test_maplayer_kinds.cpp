// The layer kinds built in maplayers, as the programs link them: the registry
// makes the right layer class for small files of each kind, the container
// loads them into the right list, and a plan view draws a loaded catalogue
// (the layer filters its events with the view's projection itself).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Tokens.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/LayerKinds.h"
#include "maplayers/Mesh.h"
#include "platform/DC.h"

namespace {

class Files {
public:
  std::string Path(const std::string& n) const { return dir_.path().toStdString() + "/" + n; }
  std::string Write(const std::string& n, const std::string& text) const {
    std::ofstream(Path(n), std::ios::binary) << text;
    return Path(n);
  }

private:
  QTemporaryDir dir_;
};

QZ_EqEvent Quake(int day, double lat, double lon, float depth, float mag) {
  QZ_EqEvent e;
  e.year = 2000, e.month = 1, e.day = std::uint8_t(day);
  e.latitude = lat, e.longitude = lon, e.depth = depth, e.magnitude = mag;
  return e;
}

const std::vector<QZ_EqEvent> kEvents = {Quake(2, 35.0, 135.0, 10, 6), Quake(3, 35.1, 135.1, 12, 3),
                                         Quake(4, 35.2, 135.2, 8, 4)};

// One small file of every kind the registry now builds; returns kind -> path.
struct Made {
  std::string path;
  const char* kind;
  const std::type_info& type;
  bool extraList;  // the container puts it into the extra layers
};

std::vector<Made> MakeFiles(const Files& f) {
  std::vector<Made> out;
  // Gridded mesh: a "Gmap formatted" text and a LEM volume.
  QZ_GmapMesh m("unit");
  EXPECT_EQ(m.CreateGrid(0, 2, 3, 0, 1, 2, 0, 0, 1, 1), 1);
  m.zEdges = {0, 1};
  m.SetVariableInfo(0, "V0", "m", 0, 10);
  for (std::size_t c = 0; c < m.reliability.size(); ++c) {
    m.Var(0)[c] = float(c);
    m.reliability[c] = 0.5f;
  }
  m.InitOptions();
  EXPECT_EQ(m.WriteGmapFile(f.Path("grid.xyz"), 1), 1);
  out.push_back({f.Path("grid.xyz"), QZ_LayerKinds::kGriddedMesh, typeid(QZ_GmapMesh), true});
  QZ_DemEx v;
  QZ_LemHeader h;
  h.nx = 3, h.ny = 2, h.frameCount = 2;
  h.x0 = 135, h.x1 = 136, h.y0 = 35, h.y1 = 36, h.vmin = 0, h.vmax = 50;
  h.SetTitle1("Pressure, MPa");
  EXPECT_EQ(v.Create(h), 1);
  for (int fr = 0; fr < 2; ++fr)
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 2; ++r) v.Frame(fr)[c][r] = float(fr + c + r);
  EXPECT_TRUE(v.WriteTerrainMesh(f.Path("VOL.LEM"), 4, 0, 0));
  out.push_back({f.Path("VOL.LEM"), QZ_LayerKinds::kGriddedMesh, typeid(QZ_GmapMesh), true});

  // Catalogues: EQT (also in capitals), the binary catalogue, a location output.
  QZ_EqtWriteOptions o;
  EXPECT_TRUE(QZ_EqCatalogue::WriteEqt(f.Path("cat.eqt"), kEvents, o));
  EXPECT_TRUE(QZ_EqCatalogue::WriteEqt(f.Path("CAT2.EQT"), kEvents, o));
  EXPECT_TRUE(QZ_EqCatalogue::WriteBinary(f.Path("cat.equ"), kEvents));
  f.Write("hypo.loc",
          " 1 35.1 135.1 23.5 0 0 0 12.5 15.0 30.0 2011 3 11 5 46 23.12 5.0\n"
          " 2 35.2 135.2 20.5 0 0 0 12.5 15.0 30.0 2011 3 11 6 46 23.12 4.0\n");
  for (const char* n : {"cat.eqt", "CAT2.EQT", "cat.equ", "hypo.loc"})
    out.push_back({f.Path(n), QZ_LayerKinds::kQuakes, typeid(QZ_GmapPs_EQ), false});

  // A PSDATA01 point series.
  f.Write("series.ps0",
          "PSDATA01 EQ data from x\n2001:02:03 04:05:06\nSAMPLES 2\n"
          "Time(day)  X(E,km)  Y(N,km)  H(km) Mag\n0 1.5 10 20 -5 3.2\n1 3 -10 -20 -15 4.1\n");
  out.push_back({f.Path("series.ps0"), QZ_LayerKinds::kPointSet, typeid(QZ_GmapPs_), false});
  return out;
}

void StartGui() {
  static int argc = 1;
  static char name[] = "test_maplayer_kinds";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

}  // namespace

TEST(MapLayerKinds, RegistryMakesTheLayerClassOfEachFile) {
  using namespace QZ_LayerKinds;
  for (const char* k : {kGriddedMesh, kQuakes, kQuakesMs, kPointSet}) EXPECT_TRUE(IsBuilt(k)) << k;
  Files f;
  for (const Made& c : MakeFiles(f)) {
    SCOPED_TRACE(c.path);
    QZ_LayerMade made;
    if (c.kind == std::string(kGriddedMesh)) {
      EXPECT_EQ(KindOf(c.path), kGriddedMesh);
      made = Create(c.path);
    } else {
      QZ_LayerRequest r;
      r.path = c.path;
      r.name = GetFileNamePart(c.path, false);
      made = CreateKind(c.kind, r);
    }
    ASSERT_EQ(made.status, QZ_LayerMade::kCreated) << made.message;
    EXPECT_EQ(made.kind, c.kind);
    EXPECT_EQ(typeid(*made.layer), c.type);
    if (auto* q = dynamic_cast<QZ_GmapPs_EQ*>(made.layer.get())) {
      EXPECT_EQ(q->quakes.size(), c.path.find("loc") != std::string::npos ? 2u : 3u);
    }
    if (auto* mesh = dynamic_cast<QZ_GmapMesh*>(made.layer.get())) {
      EXPECT_EQ(mesh->nx, 3);
    }
  }
  // The short-filter catalogue, and a simulation layer made by name.
  QZ_LayerRequest r;
  r.path = f.Path("cat.eqt");
  QZ_LayerMade ms = CreateKind(kQuakesMs, r);
  ASSERT_TRUE(ms.layer) << ms.message;
  EXPECT_EQ(typeid(*ms.layer), typeid(QZ_GmapPs_EQ_Ms));
  QZ_LayerRequest sim;
  sim.name = "Random PS -1";
  sim.mode = -1;
  QZ_LayerMade s = CreateKind(kPointSet, sim);
  ASSERT_TRUE(s.layer) << s.message;
  EXPECT_EQ(static_cast<QZ_GmapPs_*>(s.layer.get())->mode, -1);

  // The map program's point-set text maps.
  const std::string psm = f.Write("points.PSM",
                                  " PS_MAP\nS\nTAGS=2\n00 P. Pos\n01 N. V\n[DATA-SHORT]\nh\n"
                                  "135 35 2\n135.5 35.5 7\n");
  QZ_LayerMade pm = Create(psm);
  ASSERT_EQ(pm.status, QZ_LayerMade::kCreated) << pm.message;
  EXPECT_EQ(typeid(*pm.layer), typeid(QZ_GmapPs));
  EXPECT_EQ(static_cast<QZ_GmapPs*>(pm.layer.get())->ItemCount(), 2);

  // Files the readers refuse name the kind and the reason; nothing is made.
  const std::string bad = f.Write("bad.xyz", "no mesh here\n");
  QZ_LayerMade b = Create(bad);
  EXPECT_EQ(b.status, QZ_LayerMade::kReadFailed);
  EXPECT_NE(b.message.find("gridded mesh"), std::string::npos) << b.message;
  r.path = f.Write("empty.eqt", "");
  EXPECT_EQ(CreateKind(kQuakes, r).status, QZ_LayerMade::kReadFailed);
  r.path = f.Path("missing.ps0");
  EXPECT_EQ(CreateKind(kPointSet, r).status, QZ_LayerMade::kReadFailed);
  // A scattered-point map without points is refused, not added as an empty layer.
  r.path = f.Write("nopoints_tri.txt", "[GEO_OBJ_FILE_VER1.0]\nL\nTAGS=1\n00 P. Pos\n[DATA]\n");
  const QZ_LayerMade tri = CreateKind(kTriangleMesh, r);
  EXPECT_EQ(tri.status, QZ_LayerMade::kReadFailed);
  EXPECT_FALSE(tri.layer);
}

TEST(MapLayerKinds, ContainerLoadsEachFileIntoItsList) {
  Files f;
  QZ_Mesh mesh;
  mesh.GetView()->projection->SetRegion(134, 136, 34, 36, -100000, 1000);
  for (const Made& c : MakeFiles(f)) {
    SCOPED_TRACE(c.path);
    auto& list = c.extraList ? mesh.GetExtraLayers() : mesh.GetLayers();
    const std::size_t before = list.size();
    ASSERT_EQ(mesh.LoadLayerFile(c.path, true), 1) << mesh.LastMessage();
    ASSERT_EQ(list.size(), before + 1);
    EXPECT_EQ(list.back(), mesh.currentLayer);
    EXPECT_EQ(typeid(*list.back()), c.type);
  }
  EXPECT_EQ(mesh.GetExtraLayers().size(), 4u);  // utility, tide and two meshes
  EXPECT_EQ(mesh.GetLayers().size(), 5u);
  // Catalogue files read with the map's region: events outside it are left.
  QZ_Mesh away;
  away.GetView()->projection->SetRegion(135.05, 136, 35.05, 36, -100000, 1000);
  ASSERT_EQ(away.LoadQuakeLayer(f.Path("cat.eqt"), false, true), 1) << away.LastMessage();
  auto* ms = dynamic_cast<QZ_GmapPs_EQ_Ms*>(away.GetLayerAt(0));
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(ms->quakes.size(), 2u);
  ASSERT_EQ(away.AddPointSetLayer(true, 1, "Random PS -1"), 1);
  EXPECT_EQ(typeid(*away.GetLayerAt(1)), typeid(QZ_GmapPs_));
  // A non-appending load of a mesh replaces the extra layers; an unreadable
  // one changes nothing.
  ASSERT_EQ(mesh.LoadLayerFile(f.Path("grid.xyz"), false), 1);
  EXPECT_EQ(mesh.GetExtraLayers().size(), 1u);
  EXPECT_EQ(mesh.LoadLayerFile(f.Write("bad.lem", "short"), false), 0);
  EXPECT_EQ(mesh.GetExtraLayers().size(), 1u);
  EXPECT_NE(mesh.LastMessage().find("gridded mesh"), std::string::npos);
}

TEST(MapLayerKinds, PlanViewDrawsALoadedCatalogue) {
  StartGui();
  Files f;
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(f.Path("cat.eqt"), kEvents, QZ_EqtWriteOptions()));
  QZ_Mesh mesh;
  QZ_MeshView& v = *mesh.GetView();
  v.projection->SetRegion(134, 136, 34, 36, -100000, 1000);
  v.domain = {-100000, 100000, -100000, 100000, -100000, 0};
  v.scale = 2000000;
  v.gridLine = 0;
  ASSERT_EQ(mesh.LoadLayerFile(f.Path("cat.eqt"), false), 1) << mesh.LastMessage();
  auto* layer = static_cast<QZ_GmapPs_EQ*>(mesh.GetLayerAt(0));
  layer->ClearDrawnPoints();
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::DC dc(&image);
  // The map's north-west corner at the top left, logical y upward: the
  // 200 km square at 1:2000000 is 10000 logical units wide.
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  dc.SetWindowExt(10000, 10000);
  dc.SetViewportExt(400, -400);
  dc.SetViewportOrg(0, 0);
  mesh.DrawPlanView(dc, 0, 0);
  dc.Close();
  // The layer filtered its events with the view's projection and drew them.
  EXPECT_EQ(layer->GetPointList()->size(), 3u);
  // The first event (135 E, 35 N) lies at the centre of the picture.
  int marked = 0;
  for (int y = 190; y < 210; ++y)
    for (int x = 190; x < 210; ++x) marked += image.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_GT(marked, 0);
}

TEST(MapLayerKinds, PlanViewDrawsTheTerrain) {
  StartGui();
  // A 41 x 41 grid over the map: low in the west, high in the east, with a
  // missing height patch in the north-west quarter.
  auto dem = std::make_shared<QZ_Dem>();
  QZ_LemHeader h;
  h.nx = 41, h.ny = 41, h.x0 = 134, h.x1 = 136, h.y0 = 34, h.y1 = 36;
  ASSERT_EQ(dem->Create(h), 1);
  float** z = dem->GetGrid();
  for (int j = 0; j < 41; ++j)
    for (int i = 0; i < 41; ++i) z[j][i] = (i < 15 && j > 25) ? -30000.0f : float(i * 50);
  dem->header.vmin = 0, dem->header.vmax = 2000;
  QZ_Mesh mesh;
  QZ_MeshView& v = *mesh.GetView();
  v.projection->SetRegion(134, 136, 34, 36, -100000, 1000);
  v.domain = {-100000, 100000, -100000, 100000, -100000, 0};
  v.scale = 2000000;
  v.gridLine = 0;
  v.terrainHue1 = 240, v.terrainHue2 = 0;
  mesh.SetDem(dem);
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::DC dc(&image);
  dc.SetMapMode(platform::MM_ANISOTROPIC);
  dc.SetWindowExt(10000, 10000);
  dc.SetViewportExt(400, -400);
  dc.SetViewportOrg(0, 0);
  mesh.DrawPlanView(dc, 0, 0);
  dc.Close();
  const QRgb west = image.pixel(60, 300), east = image.pixel(340, 300);
  EXPECT_NE(west, qRgb(255, 255, 255));
  EXPECT_NE(east, qRgb(255, 255, 255));
  EXPECT_NE(west, east);                                // coloured by height
  EXPECT_EQ(image.pixel(60, 60), qRgb(255, 255, 255));  // missing heights stay empty
}

// A georeferenced picture opens as an image layer (kind code 4) in a model
// container as in a map; a damaged one is refused with the reader's reason.
TEST(MapLayerKinds, PicturesOpenAsImageLayers) {
  int argc = 1;
  char name[] = "test_maplayer_kinds";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QGuiApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
  using namespace QZ_LayerKinds;
  EXPECT_TRUE(IsBuilt(kImage));
  Files f;
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(qRgb(0, 128, 0));
  ASSERT_TRUE(picture.save(QString::fromStdString(f.Path("(E1343000N355000E1353000N345000).jpg")),
                           "JPG", 90));
  QZ_Mesh mesh;
  ASSERT_EQ(mesh.LoadLayerFile(f.Path("(E1343000N355000E1353000N345000).jpg"), true), 1)
      << mesh.LastMessage();
  auto* image = dynamic_cast<QZ_GmapImg*>(mesh.currentLayer);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, 4);
  ASSERT_EQ(image->PictureCount(), 1);
  EXPECT_NEAR(image->Picture(0)->west, 134.5, 1e-4);
  EXPECT_NEAR(image->Picture(0)->north, 35.8333, 1e-3);
  EXPECT_EQ(image->Picture(0)->sourceWidth[0], 40);
  const QZ_LayerMade bad = Create(f.Write("scan.tif", "II*\0 not a tiff"));
  EXPECT_EQ(bad.status, QZ_LayerMade::kReadFailed);
  EXPECT_FALSE(bad.layer);
  EXPECT_NE(bad.message.find("as an image layer: "), std::string::npos) << bad.message;
}
