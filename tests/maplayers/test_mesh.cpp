// The layer and model container: lists, keep counts and ownership, loading by
// file type with stand-in layers for kinds other folders build, picking, the
// map and mesh blocks of a model file, default meshes, domain files, node
// expressions, page size and drawings checked on a picture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "core/DataVar.h"
#include "core/Palette.h"
#include "core/TextReader.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/LayerKinds.h"
#include "maplayers/Mesh.h"
#include "platform/DC.h"
#include "platform/Log.h"

using namespace platform;

namespace {

std::set<const QZ_Gmap*>& Alive() {
  static std::set<const QZ_Gmap*> alive;
  return alive;
}

// A stand-in layer: remembers that it lives, answers picks with its objects
// and paints a red square where it is drawn.
class StandIn : public QZ_Gmap {
public:
  StandIn(const std::string& path, const std::string& kind) : QZ_Gmap(path), kindName(kind) {
    Alive().insert(this);
  }
  ~StandIn() override { Alive().erase(this); }
  QZ_GeoObj* FindObjectsNear(int, int, int) override {
    QZ_GeoObj* head = nullptr;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
      (*it)->SetNext(head);
      head = it->get();
    }
    return head;
  }
  int Draw(DC& dc, int ox, int oy, QZ_GeoProj*, float) override {
    dc.FillSolidRect(ox + 1000, oy - 2000, 1000, 1000, RGB(255, 0, 0));
    ++draws;
    return 1;
  }
  std::string kindName;
  int draws = 0;
};

bool IsAlive(const QZ_Gmap* g) { return Alive().count(g) != 0; }

template <int Tag>
std::unique_ptr<QZ_Gmap> MakeStandIn(const QZ_LayerRequest& r, std::string* why) {
  static const char* const names[] = {"gps", "quakes", "mechanisms", "point set", "structure"};
  if (r.path.find("unreadable") != std::string::npos && Tag != 0) {
    *why = "stand-in refuses";
    return nullptr;
  }
  return std::make_unique<StandIn>(r.path, names[Tag]);
}

// Kinds other folders build, registered here as stand-ins.
const QZ_LayerKindRegistration kGps(QZ_LayerKinds::kGps, MakeStandIn<0>);
const QZ_LayerKindRegistration kQuakes(QZ_LayerKinds::kQuakes, MakeStandIn<1>);
const QZ_LayerKindRegistration kMech(QZ_LayerKinds::kMechanisms, MakeStandIn<2>);
const QZ_LayerKindRegistration kPs(QZ_LayerKinds::kPointSet, MakeStandIn<3>);
const QZ_LayerKindRegistration kStr(QZ_LayerKinds::kStructureLines, MakeStandIn<4>);

std::string KindOfLayer(QZ_Gmap* g) {
  auto* s = dynamic_cast<StandIn*>(g);
  return s ? s->kindName : "plain";
}

class MeshTestDir {
public:
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string p = Path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

private:
  QTemporaryDir dir_;
};

void MeshStartGui() {
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

int MeshReadText(QZ_Mesh& m, const MeshTestDir& d, const std::string& text, float factor = 1.0f) {
  const std::string p = d.Write("model.xml", text);
  m.modelPath = p;
  QZ_TextReader r;
  return m.ReadMapSection(r.Open(p), factor);
}

}  // namespace

TEST(Mesh, FreshContainerHoldsUtilityAndTideLayers) {
  QZ_Mesh m;
  ASSERT_EQ(m.GetExtraLayers().size(), 2u);
  EXPECT_EQ(m.GetExtraLayerAt(0)->GetTitle(), "Lunavex+");
  EXPECT_EQ(m.GetExtraLayerAt(0)->keepCount, 1);
  EXPECT_EQ(m.GetExtraLayerAt(1)->keepCount, 1);
  EXPECT_EQ(m.currentLayer, m.GetExtraLayerAt(1));
  EXPECT_TRUE(m.GetLayers().empty());
  EXPECT_TRUE(m.GetDemLayers().empty());
  EXPECT_EQ(m.GetLayerAt(0), nullptr);
  EXPECT_EQ(m.GetExtraLayerAt(2), nullptr);
  EXPECT_EQ(m.GetExtraLayerAt(-1), nullptr);
  EXPECT_EQ(m.GetEntryObjectAt(0), nullptr);
  ASSERT_NE(m.GetView()->projection, nullptr);
  EXPECT_EQ(m.GetView()->scale, 0);
  EXPECT_EQ(m.dimension, 1);
}

TEST(Mesh, LoadLayerFileByTypeAndList) {
  MeshTestDir d;
  QZ_Mesh m;
  QZ_Gmap* utility = m.GetExtraLayerAt(0);
  QZ_Gmap* tide = m.GetExtraLayerAt(1);

  // A GPS mesh replaces the extra layers; the kept ones leave the list alive.
  ASSERT_EQ(m.LoadLayerFile(d.Write("gps_sites.txt", "no rows\n"), false), 1) << m.LastMessage();
  ASSERT_EQ(m.GetExtraLayers().size(), 1u);
  EXPECT_EQ(KindOfLayer(m.GetExtraLayerAt(0)), "gps");
  EXPECT_EQ(m.currentLayer, m.GetExtraLayerAt(0));
  EXPECT_EQ(utility->GetTitle(), "Lunavex+");  // still alive, owned by the container
  EXPECT_EQ(tide->keepCount, 1);

  // Catalogues go to the layer list whatever the case of the type;
  // mechanism files through the table end among the extra layers.
  EXPECT_EQ(m.LoadLayerFile(d.Write("events.EQT", "x"), false), 1);
  EXPECT_EQ(m.LoadLayerFile(d.Write("more.ypo", "x"), true), 1);
  ASSERT_EQ(m.GetLayers().size(), 2u);
  EXPECT_EQ(KindOfLayer(m.GetLayerAt(0)), "quakes");
  EXPECT_EQ(m.LoadLayerFile(d.Write("mech.CMT", "x"), true), 1);
  EXPECT_EQ(KindOfLayer(m.GetExtraLayerAt(1)), "mechanisms");
  EXPECT_EQ(m.GetExtraLayers().size(), 2u);
  // A catalogue that cannot be read changes nothing.
  EXPECT_EQ(m.LoadLayerFile(d.Write("unreadable.eqt", "x"), false), 0);
  EXPECT_EQ(m.GetLayers().size(), 2u);
  EXPECT_NE(m.LastMessage().find("stand-in refuses"), std::string::npos);
  // Point sets.
  EXPECT_EQ(m.LoadLayerFile(d.Write("pts.ps0", "x"), false), 1);
  ASSERT_EQ(m.GetLayers().size(), 1u);
  EXPECT_EQ(KindOfLayer(m.GetLayerAt(0)), "point set");
  EXPECT_EQ(m.AddPointSetLayer(true, -1, "Random PS -1"), 1);
  EXPECT_EQ(m.GetLayers().size(), 2u);
  // A geo-object text map is built in this folder.
  EXPECT_EQ(m.LoadLayerFile(d.Write("map.txt",
                                    "[GEO_OBJ_FILE_VER1.0]\nL\nTAGS=1\n00 P. Pos\n"
                                    "[DATA]\nlon lat\n135 0 0 30 0 0\n"),
                            true),
            1)
      << m.LastMessage();
  EXPECT_EQ(KindOfLayer(m.GetExtraLayerAt(2)), "plain");
}

TEST(Mesh, FilesThatAddNothingChangeNothing) {
  MeshTestDir d;
  QZ_Mesh m;
  m.LoadLayerFile(d.Write("GPS_a.txt", ""), true);
  const std::vector<QZ_Gmap*> before = m.GetExtraLayers();
  QZ_Gmap* const current = m.currentLayer;
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      // Unknown type: nothing is emptied and the call says so.
      {d.Write("notes.doc", "x"), "No map layer reads files of this type"},
      // A kind listed in the table whose layer is not built yet.
      {d.Write("a_tri_mesh.txt", "x"), "triangle mesh layers are not built yet"},
      {d.Write("zones.mif", "x"), "MIF map layers are not built yet"},
      // A text map that cannot be read.
      {d.Write("junk.txt", "junk\n"), "as a geo-object text map layer"},
      // A file that does not exist.
      {d.Path("missing.str"), "Cannot open the layer file"},
  };
  for (const auto& c : cases) {
    LogRecorder log;
    EXPECT_EQ(m.LoadLayerFile(c.path, false), 0) << c.path;
    EXPECT_NE(m.LastMessage().find(c.message), std::string::npos) << m.LastMessage();
    EXPECT_TRUE(log.Contains(c.message)) << c.path;
    EXPECT_EQ(m.GetExtraLayers(), before) << c.path;
    EXPECT_EQ(m.currentLayer, current);
  }
}

TEST(Mesh, KeepCountsAndNoDanglingReferences) {
  MeshTestDir d;
  auto m = std::make_unique<QZ_Mesh>();
  for (const char* name : {"a.eqt", "b.eqt", "c.eqt"})
    ASSERT_EQ(m->LoadLayerFile(d.Write(name, "x"), true), 1);
  QZ_Gmap* a = m->GetLayerAt(0);
  QZ_Gmap* b = m->GetLayerAt(1);
  QZ_Gmap* c = m->GetLayerAt(2);
  b->keepCount = 2;
  m->selectedLayer1 = a;
  m->selectedLayer2 = c;
  m->pickedLayer = a;
  EXPECT_EQ(m->currentLayer, c);
  m->DeleteLayers(true);
  ASSERT_EQ(m->GetLayers().size(), 1u);
  EXPECT_EQ(m->GetLayerAt(0), b);
  EXPECT_FALSE(IsAlive(a));
  EXPECT_FALSE(IsAlive(c));
  EXPECT_EQ(m->selectedLayer1, nullptr);
  EXPECT_EQ(m->selectedLayer2, nullptr);
  EXPECT_EQ(m->pickedLayer, nullptr);
  EXPECT_EQ(m->currentLayer, nullptr);
  m->DeleteLayers(false);
  EXPECT_TRUE(m->GetLayers().empty());
  EXPECT_FALSE(IsAlive(b));

  // Chain links never point at a layer that left the list.
  ASSERT_EQ(m->LoadLayerFile(d.Write("gps_1.txt", ""), true), 1);
  ASSERT_EQ(m->LoadLayerFile(d.Write("gps_2.txt", ""), true), 1);
  QZ_Gmap* g1 = m->GetExtraLayerAt(2);
  QZ_Gmap* g2 = m->GetExtraLayerAt(3);
  m->GetExtraLayerAt(1)->SetVisible(0);
  QZ_Gmap* first = m->ChainVisibleExtraLayers();
  EXPECT_EQ(first, m->GetExtraLayerAt(0));
  EXPECT_EQ(first->nextLayer, g1);
  EXPECT_EQ(g1->nextLayer, g2);
  EXPECT_EQ(g2->nextLayer, nullptr);
  m->ReleaseObjects();
  EXPECT_FALSE(IsAlive(g1));
  EXPECT_EQ(first->nextLayer, nullptr);
  EXPECT_TRUE(m->GetExtraLayers().empty());

  // A layer kept by someone else leaves the list alive and stays theirs.
  auto outside = std::make_unique<StandIn>("", "outside");
  outside->keepCount = 1;
  m->AddExtraLayer(outside.get());
  m->Clear();
  EXPECT_TRUE(IsAlive(outside.get()));
  EXPECT_EQ(m->GetView()->projection, nullptr);
  m.reset();
  EXPECT_TRUE(IsAlive(outside.get()));
}

TEST(Mesh, PickAllChainsExtraLayersFirst) {
  QZ_Mesh m;
  m.ReleaseObjects();
  auto* extra = new StandIn("", "e");
  extra->AddObject(new QZ_GeoObj(std::string("e1")));
  auto* hidden = new StandIn("", "h");
  hidden->AddObject(new QZ_GeoObj(std::string("h1")));
  hidden->SetVisible(0);
  m.AddExtraLayer(hidden);
  m.AddExtraLayer(extra);
  MeshTestDir d;
  ASSERT_EQ(m.LoadLayerFile(d.Write("q.eqt", "x"), true), 1);
  QZ_Gmap* quake = m.GetLayerAt(0);
  quake->AddObject(new QZ_GeoObj(std::string("q1")));
  quake->AddObject(new QZ_GeoObj(std::string("q2")));
  QZ_GeoObj* head = m.PickAll(10, 10, 0);
  std::vector<std::string> labels;
  for (QZ_GeoObj* o = head; o; o = o->GetNext()) labels.push_back(o->GetText());
  EXPECT_EQ(labels, (std::vector<std::string>{"e1", "q1", "q2"}));
  EXPECT_EQ(m.pickedLayer, extra);
  // Nothing found: the picked layer keeps its value.
  extra->DeleteAllObjects();
  quake->DeleteAllObjects();
  EXPECT_EQ(m.PickAll(10, 10, 0), nullptr);
  EXPECT_EQ(m.pickedLayer, extra);
}

TEST(Mesh, PointSeriesAreReplacedAndFreed) {
  int freed = 0;
  auto series = [&freed](int tag) {
    return std::shared_ptr<QZ_PSdata>(reinterpret_cast<QZ_PSdata*>(new int(tag)),
                                      [&freed](QZ_PSdata* p) {
                                        delete reinterpret_cast<int*>(p);
                                        ++freed;
                                      });
  };
  {
    QZ_Mesh m;
    m.SetPSdata(series(1), series(2));
    m.SetPSdata(series(3), nullptr);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(*reinterpret_cast<int*>(m.GetPSdata1()), 3);
    EXPECT_EQ(m.GetPSdata2(), nullptr);
  }
  EXPECT_EQ(freed, 3);
}

// ---- model file blocks ----

TEST(MeshXml, RangesUnitsAreaAndScale) {
  MeshTestDir d;
  QZ_Mesh m;
  const struct {
    const char* text;
    float factor;
    float xMin, xMax, yMin, yMax;
    int scale;
  } cases[] = {
      {"<map>\n<x-range l=km min=-5 max=5/>\n<y-range l=mm min=0 max=2000/>\n</map>\n", 1.0f, -5000,
       5000, 0, 2, 0},
      {"<scalling>\n<unit l=km/>\n<map>\n<x-range min=0 max=10/>\n<y-range min=0 max=10/>\n"
       "<size w=200 h=200/>\n</map>\n",
       1.0f, 0, 10000, 0, 10000, 50000},
      {"<scalling>\n<unit/>\n<map>\n<x-range min=0 max=12345/>\n<y-range min=0 max=12345/>\n"
       "<size w=200 h=200/>\n</map>\n",
       1000.0f, 0, 12345, 0, 12345, 70000},
      {"<map>\n<x-range min=0 max=10/>\n<y-range min=0 max=10/>\n<scale scale=2500.7/>\n</map>\n",
       1000.0f, 0, 10000, 0, 10000, 2500},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(MeshReadText(m, d, c.text, c.factor), 1) << c.text;
    const QZ_MeshView& v = *m.GetView();
    EXPECT_FLOAT_EQ(v.domain.xMin, c.xMin) << c.text;
    EXPECT_FLOAT_EQ(v.domain.xMax, c.xMax) << c.text;
    EXPECT_FLOAT_EQ(v.domain.yMin, c.yMin) << c.text;
    EXPECT_FLOAT_EQ(v.domain.yMax, c.yMax) << c.text;
    if (c.scale) {
      EXPECT_EQ(v.scale, c.scale) << c.text;
    }
    EXPECT_GE(v.scale, 1);
    // Without an area, coordinate or centre line: a plain projection at the default centre.
    ASSERT_NE(v.projection, nullptr);
    EXPECT_EQ(v.projection->Kind(), 0);
    EXPECT_NEAR(v.centreLon, 104.026533, 1e-9);
    EXPECT_NEAR(v.centreLat, 30.18818, 1e-9);
    EXPECT_FLOAT_EQ(v.viewBox.xMax, v.domain.xMax);
  }
  ASSERT_EQ(
      MeshReadText(m, d,
                   "<mapping>\n<x-range l=km min=0 max=100/>\n<y-range l=km min=0 max=100/>\n"
                   "<z-range l=km min=-10 max=0 z-zoom=3/>\n"
                   "<area lo_w=139 lo_e=141 la_s=35 la_n=36 line=0.5 utm/>\n<size w=100 h=50/>\n"
                   "</map>\n"),
      1);
  const QZ_MeshView& v = *m.GetView();
  EXPECT_EQ(v.projection->Kind(), 1);
  EXPECT_DOUBLE_EQ(v.centreLon, 140.0);
  EXPECT_FLOAT_EQ(v.gridLine, 0.5f);
  EXPECT_FLOAT_EQ(v.projection->zScale, 3.0f);
  EXPECT_EQ(v.pageWidth, 100);
  EXPECT_EQ(v.pageDepth, 200);
  EXPECT_EQ(v.scale, 2000000);  // max(100 km * 1000 / 100, 100 km * 1000 / 50) = 2e6
}

TEST(MeshXml, TextWithoutBlocksKeepsProjectionAndScale) {
  MeshTestDir d;
  QZ_Mesh m;
  QZ_MeshView box;
  box.viewBox = {0, 10000, 0, 8000, -5000, 0};
  m.SetDefaultCube(box, 135.0f, 35.0f);
  QZ_GeoProj* const proj = m.GetView()->projection;
  const int scale = m.GetView()->scale;
  ASSERT_GE(scale, 1);
  // "file=" outside a map block is not read either.
  EXPECT_EQ(MeshReadText(m, d, "<other>\nfile=q.eqt\n<x-range l=km min=0 max=1/>\n"), 0);
  EXPECT_EQ(m.GetView()->projection, proj);
  EXPECT_EQ(m.GetView()->scale, scale);
  EXPECT_FLOAT_EQ(m.GetView()->domain.xMax, 10000);
  EXPECT_DOUBLE_EQ(m.GetView()->centreLon, 135.0);
  EXPECT_TRUE(m.GetLayers().empty());
  // Read on its own (factor 0), a range without its unit collapses, and the log says so.
  {
    LogRecorder log;
    const std::string p = d.Write("nounit.xml", "<map>\n<x-range min=0 max=10/>\n</map>\n");
    EXPECT_EQ(m.ReadModelFile(p.c_str()), 1);
    EXPECT_TRUE(log.Contains("without a unit"));
    m.SetDefaultCube(box, 135.0f, 35.0f);
  }
  QZ_GeoProj* const proj2 = m.GetView()->projection;
  // A file that cannot be opened keeps the state too.
  EXPECT_EQ(m.ReadModelFile(d.Path("absent.xml").c_str()), 0);
  EXPECT_EQ(m.GetView()->projection, proj2);
}

TEST(MeshXml, MapBlockLoadsLayersRelativeToTheModel) {
  MeshTestDir d;
  d.Write("q.eqt", "x");
  d.Write("s.eqt", "x");
  d.Write("gps_a.txt", "");
  d.Write("lines.str", "x");
  QZ_Mesh m;
  ASSERT_EQ(MeshReadText(m, d,
                         "<map>\n<x-range l=m min=0 max=1000/>\n<y-range l=m min=0 max=1000/>\n"
                         "<center lo=135 la=35/>\n file=q.eqt\n file=s.eqt M.SEIS\n"
                         " file=gps_a.txt\n file=lines.str X=1 Y=2 Z=3\n file=none.txt\n</map>\n"),
            1);
  EXPECT_EQ(m.GetLayers().size(), 1u);       // the M.SEIS kind is not built: dropped
  EXPECT_EQ(m.GetExtraLayers().size(), 4u);  // utility, tide, gps, structure lines
  EXPECT_DOUBLE_EQ(m.GetView()->centreLon, 135.0);

  // A structure-line file that cannot be read ends the map block there.
  d.Write("unreadable.str", "x");
  QZ_Mesh n;
  ASSERT_EQ(MeshReadText(n, d,
                         "<map>\n<x-range l=m min=0 max=1000/>\n file=unreadable.str\n"
                         " file=q.eqt\n</map>\n"),
            1);
  EXPECT_TRUE(n.GetLayers().empty());
}

TEST(MeshXml, MeshBlockAxes) {
  MeshTestDir d;
  QZ_Mesh m;
  ASSERT_EQ(MeshReadText(m, d,
                         "<mesh type=\"TOUGH\" order=\"YXZ\" structure=\"ZIGZAG\">\n"
                         "<x-axis n=4 delta=10/>\n<y-axis n=3>\n10 20 30\n</y-axis>\n"
                         "<z-axis n=10 ns=3 ne=4 delta=1/>\n</mesh>\n"),
            1);
  EXPECT_EQ(m.type, "TOUGH");
  EXPECT_EQ(m.order, "YXZ");
  EXPECT_EQ(m.structure, "ZIGZAG");
  EXPECT_EQ(m.nx, 4);
  EXPECT_DOUBLE_EQ(m.xAxis[0], 5);
  EXPECT_DOUBLE_EQ(m.xAxis[3], 35);
  EXPECT_DOUBLE_EQ(m.yTable[0], 5);
  EXPECT_DOUBLE_EQ(m.yTable[1], 25);
  EXPECT_DOUBLE_EQ(m.yTable[2], 55);
  EXPECT_EQ(m.zStart, 2);
  EXPECT_EQ(m.zEnd, 3);
  EXPECT_EQ(m.dimension, 2);  // x and y; z spans only two positions

  // Axes beyond their room are clipped, not written past.
  LogRecorder log;
  ASSERT_EQ(MeshReadText(m, d, "<mesh>\n<x-axis n=100000 delta=1/>\n</mesh>\n"), 1);
  EXPECT_EQ(m.nx, QZ_Mesh::kMaxX);
  EXPECT_TRUE(log.Contains("clipped"));
  EXPECT_EQ(m.type, "XYZ");
  EXPECT_EQ(m.structure, "REGULAR");
}

TEST(MeshXml, RoundTripOfTheBlocks) {
  MeshTestDir d;
  QZ_Mesh a;
  ASSERT_EQ(
      MeshReadText(a, d,
                   "<map>\n<x-range l=km min=-2 max=3 ngrid=7/>\n<y-range l=m min=10 max=900/>\n"
                   "<z-range l=m min=-300 max=5 z-zoom=2/>\n"
                   "<area lo_w=139.2 lo_e=140.8 la_s=35 la_n=36 line=0.5 lam/>\n"
                   "<scale scale=25000/>\n<size w=120 h=90 d=30/>\n</map>\n"
                   "<mesh type=\"XYZ\" order=\"XY-Z\" structure=\"IRREGULAR\">\n<x-axis n=3>\n"
                   "10 20 30\n</x-axis>\n<y-axis n=2 delta=50/>\n<z-axis n=5 ns=2 ne=5>\n"
                   "1 1 2 2 4\n</z-axis>\n</mesh>\n"),
      1);
  const std::string path = d.Path("copy.xml");
  ASSERT_EQ(a.SaveModelFile(path), 1);
  QZ_Mesh b;
  ASSERT_EQ(b.ReadModelFile(path.c_str()), 1);
  const QZ_MeshView &va = *a.GetView(), &vb = *b.GetView();
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ((&vb.domain.xMin)[k], (&va.domain.xMin)[k]) << k;
  EXPECT_EQ(vb.ngridX, 7);
  EXPECT_FLOAT_EQ(vb.lonWest, 139.2f);
  EXPECT_FLOAT_EQ(vb.gridLine, 0.5f);
  EXPECT_EQ(vb.projection->Kind(), 2);
  EXPECT_FLOAT_EQ(vb.projection->zScale, 2.0f);
  EXPECT_EQ(vb.scale, 25000);
  EXPECT_EQ(vb.pageHeight, 90);
  EXPECT_EQ(b.order, "XY-Z");
  EXPECT_EQ(b.structure, "IRREGULAR");
  EXPECT_EQ(b.dimension, a.dimension);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.xAxis[i], a.xAxis[i], 1e-4);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(b.yTable[i], a.yTable[i], 1e-4);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(b.zAxis[i], a.zAxis[i], 1e-4);
  EXPECT_EQ(b.zStart, 1);
  EXPECT_EQ(b.zEnd, 4);
}

TEST(MeshXml, DefaultMeshesAndDomainFiles) {
  MeshTestDir d;
  QZ_Mesh m;
  QZ_MeshView box;
  box.viewBox = {-500, 500, -200, 200, -100, 0};
  m.SetDefaultCube(box, 100.0f, 30.0f);
  EXPECT_EQ(m.type, "XYZ, CUBE");
  EXPECT_EQ(m.dimension, 3);
  EXPECT_EQ(m.GetView()->scale, 5000);
  EXPECT_FLOAT_EQ(m.GetView()->gridLine, 0.0f);  // the area is below one degree

  m.SetDefaultCylinder(25, -62.5f, 62.5f);
  EXPECT_EQ(m.type, "XYZ, CYLINDER");
  EXPECT_EQ(m.nx, 50);
  EXPECT_EQ(m.dimension, 2);
  EXPECT_NEAR(m.xAxis[0], -25 + 0.5 * 50 / 49.0, 1e-5);
  EXPECT_NEAR(m.GetView()->centreLon, 104.026533, 1e-9);

  // The domain file next to a point file (last three characters replaced).
  const std::string pts = d.Write("events.ps0", "x");
  d.Write("events.par", "# domain\nCYLINDER R=10 Zmin=-5 Zmax=5\n");
  ASSERT_EQ(m.OpenPointFileWithDomain(pts.c_str()), 1);
  EXPECT_FLOAT_EQ(m.GetView()->domain.xMax, 10);
  EXPECT_FLOAT_EQ(m.GetView()->domain.zMin, -5);
  EXPECT_EQ(m.modelPath, pts);
  ASSERT_EQ(m.GetLayers().size(), 1u);
  d.Write("events.par", "CYLINDER R=10\nCUBE Xmin=-3 Xmax=4\n");
  m.OpenPointFileWithDomain(pts.c_str());
  EXPECT_EQ(m.type, "XYZ, CUBE");  // later lines win
  EXPECT_FLOAT_EQ(m.GetView()->domain.xMin, -3);
  EXPECT_FLOAT_EQ(m.GetView()->domain.yMax, 25);
  EXPECT_DOUBLE_EQ(m.GetView()->centreLon, 100.0);
  const std::string other = d.Write("alone.ps0", "x");
  m.OpenPointFileWithDomain(other.c_str());
  EXPECT_FLOAT_EQ(m.GetView()->domain.xMin, -1000);
  EXPECT_FLOAT_EQ(m.GetView()->domain.zMax, 1000);
  EXPECT_EQ(m.GetLayers().size(), 1u);  // not appended
}

TEST(MeshXml, NodeValueExpressions) {
  QZ_Mesh m;
  m.AllocNodes(4, 0);
  const QZ_Point3F at[4] = {{50, 0, -1}, {150, 5, -2}, {8, 2, -3}, {9.5f, 9, -4}};
  for (int i = 0; i < 4; ++i) m.nodes[std::size_t(i)] = at[i];
  std::vector<double> store(4);
  QZ_Var1D var;
  var.SetSeries("T", "C", store.data(), nullptr, 4, 0, 0, 0);
  const struct {
    const char* expr;
    double expected[4];
  } cases[] = {
      {"7", {7, 7, 7, 7}},
      {"X: 0 100 1 3", {2, -1, 1.16, 1.19}},
      {"X: 0 100 4", {4, -1, 4, 4}},
      {"X: 0 100", {-1, -1, -1, -1}},  // too few numbers
      {"Y: 4 10 6", {-1, 6, -1, 6}},
      {"Z: -2.5 -1.5 8", {-1, 8, -1, -1}},
      {"XY: 0 10 0 10 9", {-1, -1, 9, 9}},
      {"XY: 0 10 0 10", {-1, -1, -1, -1}},
      {"P: 0 0 10 0 10 10 5", {-1, -1, 5, 5}},
      {"P: 0 0 10 0 5", {-1, -1, -1, -1}},  // two vertices only
      {"none", {-1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    std::fill(store.begin(), store.end(), -1.0);
    m.SetNodeValues(c.expr, &var, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(store[std::size_t(i)], c.expected[i], 1e-9) << c.expr;
  }
  const short mask[4] = {1, 0, 0, 1};
  std::fill(store.begin(), store.end(), -1.0);
  m.SetNodeValues("3", &var, mask);
  EXPECT_EQ(store, (std::vector<double>{3, -1, -1, 3}));
}

TEST(MeshXml, RandomFieldOnAPlaneMesh) {
  QZ_Mesh m;
  m.SetDefaultCylinder(100, -10, 10);  // dimension 2
  m.AllocNodes(3, 0);
  m.nodes[0] = {-50, -50, 0};
  m.nodes[1] = {50, 50, 0};
  m.nodes[2] = {500, 0, 0};  // outside the view box
  std::vector<double> store(3, 1.0);
  QZ_Var1D var;
  var.SetSeries("K", "m2", store.data(), nullptr, 3, 0, 0, 0);
  const short mask[3] = {1, 0, 1};
  m.SetNodeValues("RAND: type=Gauss scl=0.5 log10", &var, mask);
  EXPECT_DOUBLE_EQ(store[1], 1.0);
  EXPECT_DOUBLE_EQ(store[2], 1.0);
  EXPECT_TRUE(std::isfinite(store[0]));
}

TEST(MeshXml, AxesAndNodesExchange) {
  QZ_Mesh m;
  m.order = "XYZ";
  m.nx = 3, m.ny = 2, m.nz = 1;
  m.xStart = 0, m.xEnd = 2, m.yStart = 0, m.yEnd = 1;
  m.xAxis[0] = 1, m.xAxis[1] = 2, m.xAxis[2] = 3;
  m.yTable[0] = 10, m.yTable[1] = 20;
  m.AllocNodes(6, 0);  // all at zero: not placed yet
  std::vector<double> v(6, 0.0);
  QZ_Var1D var;
  var.SetSeries("P", "Pa", v.data(), nullptr, 6, 0, 0, 0);
  m.SyncAxesWithNodes(&var, 1);
  EXPECT_EQ(m.activeNx, 3);
  EXPECT_FLOAT_EQ(m.nodes[2].x, 3);
  EXPECT_FLOAT_EQ(m.nodes[3].y, 20);
  EXPECT_EQ(var.rowTable.size(), 2u);
  // Placed nodes give the axes back, one y column per x position.
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i)
      m.nodes[std::size_t(j * 3 + i)] = {float(i * 100), float(j * 7 + i), 0};
  m.SyncAxesWithNodes(nullptr, 0);
  EXPECT_DOUBLE_EQ(m.xAxis[1], 100);
  EXPECT_DOUBLE_EQ(m.yTable[1 * 2 + 1], 8);  // column of x index 1, row 1
}

// ---- drawing ----

TEST(MeshDraw, PageSizeAndZeroScale) {
  QZ_Mesh m;
  m.GetView()->scale = 50000;
  m.GetView()->domain = {0, 10000, 0, 8000, -1, 0};
  SIZE s{};
  m.GetPageSize(&s);
  EXPECT_EQ(s.cx, 20000);
  EXPECT_EQ(s.cy, 16000);
  EXPECT_EQ(m.GetView()->pageWidth, 200);
  EXPECT_EQ(m.GetView()->pageHeight, 160);
  m.GetView()->scale = 0;  // before any model: drawn at 1:1, no division by zero
  m.GetPageSize(&s);
  EXPECT_EQ(s.cx, 1000000000);
}

namespace {

// A bitmap with ten logical units per pixel, y up, origin at the lower left.
std::unique_ptr<DC> Picture(int w, int h) {
  auto dc = DC::CreateBitmap(w, h);
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(10, 10);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(0, h);
  return dc;
}

QColor PixelAt(const DC& dc, int lx, int ly) {
  const QImage* img = dc.Image();
  return img->pixelColor(lx / 10, img->height() - 1 - ly / 10);
}

int CountColour(const DC& dc, QRgb rgb) {
  const QImage* img = dc.Image();
  int n = 0;
  for (int y = 0; y < img->height(); ++y)
    for (int x = 0; x < img->width(); ++x) n += (img->pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF);
  return n;
}

}  // namespace

TEST(MeshDraw, PlanViewDrawsLayersGraticuleAndOutline) {
  MeshStartGui();
  QZ_Mesh m;
  QZ_MeshView box;
  box.viewBox = {-80000, 80000, -60000, 60000, -1000, 0};
  m.SetDefaultCube(box, 140.0f, 35.5f);  // 1.6 x 1.1 degrees: the graticule stays
  m.GetView()->gridLine = 0.5f;
  auto* layer = new StandIn("", "drawn");
  auto* hidden = new StandIn("", "hidden");
  hidden->SetVisible(0);
  m.AddExtraLayer(layer);
  m.AddExtraLayer(hidden);
  const QZ_MeshView& v = *m.GetView();
  SIZE page{};
  m.GetPageSize(&page);
  auto dc = Picture(page.cx / 10 + 600, page.cy / 10 + 600);
  const int x0 = 2000, y0 = page.cy + 2000;
  m.DrawPlanView(*dc, x0, y0);
  EXPECT_EQ(layer->draws, 1);
  EXPECT_EQ(hidden->draws, 0);
  EXPECT_EQ(PixelAt(*dc, x0 + 1500, y0 - 1500), QColor(255, 0, 0));
  EXPECT_GT(CountColour(*dc, qRgb(128, 128, 128)), 100);  // graticule
  // The west edge of the area, drawn in black 40 units wide.
  const float f = 100000.0f / float(v.scale);
  double w[2];
  v.projection->ToMapXYOffset(v.lonWest, (v.latSouth + v.latNorth) / 2, w);
  EXPECT_EQ(PixelAt(*dc, int(x0 + f * w[0]), int(y0 + f * w[1])), QColor(0, 0, 0));
  // A region polygon of two vertices is removed from the projection.
  v.projection->GetPolygon() = {QZ_Vector2D(140, 35.5), QZ_Vector2D(140.1, 35.6)};
  m.DrawPlanView(*dc, x0, y0);
  EXPECT_TRUE(v.projection->GetPolygon().empty());
}

TEST(MeshDraw, ValueMapCellsTakeThePaletteColours) {
  MeshStartGui();
  QZ_Mesh m;
  QZ_MeshView& v = *m.GetView();
  v.viewBox = {0, 20, 0, 10, 0, 1};
  v.pageWidth = 40, v.pageHeight = 20;  // 4000 x 2000 units
  m.nx = 2, m.ny = 2;
  m.xAxis[0] = 5, m.xAxis[1] = 15;
  m.yTable[0] = 2.5, m.yTable[1] = 7.5;
  std::vector<double> values = {0, 1, 2, 3};
  QZ_Var1D var;
  var.SetSeries("T", "C", values.data(), nullptr, 4, 0, 0, 0);
  var.UpdateDisplay(true, false);
  var.SetGridShape(2, 2);  // rows by y
  QZ_Pal1C pal;
  pal.Set(0, 3, 240, 0, 2);
  auto dc = Picture(800, 500);
  m.DrawVariableMap(*dc, 100, 2100, &pal, &var, 1, nullptr);
  // Plain cells reach from each position to the midpoint with its neighbour.
  const QColor a = PixelAt(*dc, 100 + 1000, 100 + 300);   // x 5..10, y 2.5..5: value 0
  const QColor b = PixelAt(*dc, 100 + 2500, 100 + 1200);  // x 10..15, y 5..7.5: value 3
  auto colour = [&](double value) {
    const COLORREF c = pal.ValueToColor(value, 1.0);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
  };
  EXPECT_EQ(a, colour(0));
  EXPECT_EQ(b, colour(3));
  EXPECT_NE(a, b);
  // Outside the cells (left of the first position) stays white.
  EXPECT_EQ(PixelAt(*dc, 100 + 400, 100 + 1000), QColor(255, 255, 255));
  // Without a value grid nothing is drawn at all.
  QZ_Var1D empty;
  auto blank = Picture(800, 500);
  m.DrawVariableMap(*blank, 100, 2100, &pal, &empty, 1, nullptr);
  EXPECT_EQ(CountColour(*blank, qRgb(255, 255, 255)), 800 * 500);
  // Smoothed cells and the frame draw without faults.
  m.DrawVariableMap(*dc, 100, 2100, &pal, &var, 3, nullptr);
  m.DrawMeshFrame(*dc, 100, 2100, -2);
  EXPECT_GT(CountColour(*dc, qRgb(164, 164, 164)), 10);  // mesh lines
}

TEST(MeshDraw, GraticuleStartsBelowTheAreaAndSkipsWhatLiesWest) {
  MeshStartGui();
  QZ_Mesh m;
  QZ_MeshView box;
  box.viewBox = {-72000, 72000, -55000, 55000, -1000, 0};
  m.SetDefaultCube(box, 140.0f, 35.5f);
  QZ_MeshView& v = *m.GetView();
  v.lonWest = 139.2f, v.lonEast = 140.8f, v.latSouth = 35.0f, v.latNorth = 36.0f;
  v.gridLine = 0.5f;
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/plan.svg";
  SIZE page{};
  m.GetPageSize(&page);
  auto dc = DC::CreateSvgFile(path, page.cx + 6000, page.cy + 6000);
  ASSERT_TRUE(dc);
  dc->SetMapMode(MM_HIMETRIC);
  dc->SetViewportOrg(0, dc->GetDeviceCaps(VERTRES));
  m.DrawPlanView(*dc, 3000, page.cy + 3000);
  ASSERT_TRUE(dc->Close());
  std::ifstream in(path);
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* label : {"139.50", "140.00", "140.50", "35.00", "35.50", "36.00"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  for (const char* label : {"139.00", "141.00", "34.50"})
    EXPECT_EQ(svg.find(label), std::string::npos) << label;
}

TEST(MeshDraw, OverlayCirclesAboveTheSmallestRadius) {
  MeshStartGui();
  QZ_Mesh m;
  QZ_MeshView& v = *m.GetView();
  v.viewBox = {0, 40, 0, 20, 0, 1};
  v.pageWidth = 4, v.pageHeight = 2;  // 400 x 200 units: 10 units per model unit
  m.AllocNodes(3, 0);
  m.nodes[0] = {10, 10, 0};  // r = 500 * 0.8 / 2 = 200: drawn
  m.nodes[1] = {25, 10, 0};  // r = 9: too small
  m.nodes[2] = {35, 10, 0};  // below the scaled minimum
  std::vector<double> values = {0.8, 0.036, -1};
  QZ_Var1D overlay;
  overlay.SetSeries("q", "l/s", values.data(), nullptr, 3, 0, 0, 0);
  overlay.UpdateDisplay(false, false);
  overlay.displayMin = 0, overlay.displayMax = 1;
  // One logical unit per pixel, y up.
  auto dc = DC::CreateBitmap(1000, 800);
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(1, 1);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(0, 800);
  const int x0 = 250, y0 = 500;  // page lower-left at (250, 300)
  auto dark = [&](int lx, int ly) {
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        if (dc->Image()->pixelColor(lx + dx, 799 - ly + dy).lightness() < 240) return true;
    return false;
  };
  // A value map needs a grid: one cell, drawn as nothing (a single position).
  m.nx = m.ny = 1;
  m.xAxis[0] = 20, m.yTable[0] = 10;
  std::vector<double> cell = {0};
  QZ_Var1D var;
  var.SetSeries("c", "-", cell.data(), nullptr, 1, 0, 0, 0);
  var.UpdateDisplay(true, false);
  var.SetGridShape(1, 1);
  QZ_Pal1C pal;
  m.DrawVariableMap(*dc, x0, y0, &pal, &var, 1, &overlay);
  EXPECT_TRUE(dark(x0 + 100 + 200, 300 + 100));   // right edge of the first circle
  EXPECT_FALSE(dark(x0 + 250 + 9, 300 + 100));    // no circle of radius 9
  EXPECT_FALSE(dark(x0 + 350 + 250, 300 + 100));  // nor one for a value below the minimum
}

// A centre line before or after the ranges places the same box: 10 x 8 km
// around 104.03 E, 30.19 N, which the plain projection (100 km a degree
// both ways) spans as 0.1 by 0.08 degrees, not the default 2 km box.
TEST(MeshXml, CentreAndRangesInAnyOrder) {
  MeshTestDir d;
  const char* centre = "<center lo=104.03 la=30.19/>\n";
  const char* ranges =
      "<x-range l=km min=-5 max=5 ngrid=51/>\n<y-range l=km min=-4 max=4 ngrid=41/>\n"
      "<z-range l=km min=-3 max=0 ngrid=16/>\n";
  const std::string texts[] = {std::string("<map>\n") + centre + ranges + "</map>\n",
                               std::string("<map>\n") + ranges + centre + "</map>\n"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    QZ_Mesh m;
    ASSERT_EQ(MeshReadText(m, d, text), 1);
    const QZ_MeshView& v = *m.GetView();
    EXPECT_FLOAT_EQ(v.domain.xMax, 5000);
    EXPECT_FLOAT_EQ(v.domain.yMin, -4000);
    EXPECT_NEAR(v.lonWest, 103.98, 1e-4);
    EXPECT_NEAR(v.lonEast, 104.08, 1e-4);
    EXPECT_NEAR(v.latSouth, 30.15, 1e-4);
    EXPECT_NEAR(v.latNorth, 30.23, 1e-4);
  }
}
