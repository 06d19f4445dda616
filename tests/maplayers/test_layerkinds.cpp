// The registry of layer kinds: which kind takes a file, registrations from
// other folders, and the messages for kinds not built yet or unknown types.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "maplayers/Gmap.h"
#include "maplayers/LayerKinds.h"

namespace {

// Counts the calls of MakeProbe, refused ones included. It is shared by the whole program, so a
// test that checks it sets it to zero first.
int g_made = 0;

// A factory returns the layer, or null with its reason in why. Create puts that reason at the end
// of its own message.
std::unique_ptr<QZ_Gmap> MakeProbe(const QZ_LayerRequest& r, std::string* why) {
  ++g_made;
  if (r.path.find("bad") != std::string::npos) {
    *why = "probe refused";
    return nullptr;
  }
  auto g = std::make_unique<QZ_Gmap>(r.path);
  g->SetTitle("probe " + r.name);
  return g;
}

// A folder of its own registering a new kind, as another module would.
const QZ_LayerKindRegistration kProbeKind("probe layer", {"PRB"}, MakeProbe, {"probe_"});

}  // namespace

// The probe kind is registered by a constant at namespace scope, so it is in the table before the
// tests run. Its "PRB" also takes ".prb", but the file name must hold "probe_" as well. A
// backslash ends a folder name just as a slash does.
TEST(LayerKinds, FileTypeTableOrder) {
  using namespace QZ_LayerKinds;
  const struct {
    const char* path;
    const char* kind;
  } cases[] = {
      {"/d/a_tri_mesh.txt", kTriangleMesh},
      // The name tests look at the file name, never at the folders.
      {"/d/tri_mesh/a.txt", kTextMap},
      {"/d/Stress_2020/map.txt", kTextMap},
      {"/d/Stress_2020\\map.txt", kTextMap},
      {"C:\\gps_data\\map.txt", kTextMap},
      {"/d/Stress_2020/Stress_2.txt", kStress},
      {"/d/kanto_uncert_STRINV.txt", kStress},  // what the stress inversion writes
      {"/d/kanto_strinv.TXT", kStress},
      {"/d/_STRINV/map.txt", kTextMap},
      {"/d/gps_sites.TXT", kGps},
      {"/d/GPS_x.txt", kGps},
      {"/d/SAR_1.txt", kSar},
      {"/d/sar_1.txt", kSar},
      {"/d/Stress_1.txt", kStress},  // "tress_" matches
      {"/d/map.txt", kTextMap},
      {"/d/a.MIF", kMif},
      {"/d/a.str", kStructureLines},
      {"/d/a.lem", kGriddedMesh},
      {"/d/a.xyz", kGriddedMesh},
      {"/d/a.jpg", kImage},
      {"/d/a.TIF", kImage},
      {"/d/a.CMT", kMechanisms},
      {"/d/a.ndk", kMechanisms},
      {"/d/probe_1.prb", "probe layer"},
      {"/d/other.prb", ""},  // path test not met
      {"/d/a.doc", ""},
      {"ab", ""},
  };
  // An empty kind means that no entry takes the file; "ab", too short for an extension, must give
  // that too.
  for (const auto& c : cases) EXPECT_EQ(KindOf(c.path), c.kind) << c.path;
}

TEST(LayerKinds, MessagesNameTheKind) {
  const QZ_LayerMade tri = QZ_LayerKinds::Create("/d/a_tri_mesh.txt");
  // These checks hold only while the kind has no factory. Once one is registered the block is
  // skipped, and the test needs no change.
  if (!QZ_LayerKinds::IsBuilt(QZ_LayerKinds::kTriangleMesh)) {
    EXPECT_EQ(tri.status, QZ_LayerMade::kNotBuilt);
    EXPECT_EQ(tri.message, "triangle mesh layers are not built yet: /d/a_tri_mesh.txt");
    EXPECT_FALSE(tri.layer);
  }
  const QZ_LayerMade unknown = QZ_LayerKinds::Create("/d/a.doc");
  EXPECT_EQ(unknown.status, QZ_LayerMade::kUnknown);
  EXPECT_NE(unknown.message.find("/d/a.doc"), std::string::npos);
  EXPECT_TRUE(unknown.kind.empty());

  g_made = 0;
  const QZ_LayerMade ok = QZ_LayerKinds::Create("/d/probe_ok.prb");
  // This stops the test on failure because the next line uses the layer.
  ASSERT_EQ(ok.status, QZ_LayerMade::kCreated);
  EXPECT_EQ(ok.layer->GetTitle(), "probe probe_ok.prb");
  const QZ_LayerMade bad = QZ_LayerKinds::Create("/d/probe_bad.prb");
  EXPECT_EQ(bad.status, QZ_LayerMade::kReadFailed);
  // The word "layer" appears twice because the message adds its own after the registered name
  // "probe layer".
  EXPECT_EQ(bad.message, "Cannot read /d/probe_bad.prb as a probe layer layer: probe refused");
  EXPECT_EQ(g_made, 2);

  const QZ_LayerMade named = QZ_LayerKinds::CreateKind("no such kind", {});
  EXPECT_EQ(named.status, QZ_LayerMade::kUnknown);
}

TEST(LayerKinds, TextMapIsBuiltHere) {
  QTemporaryDir dir;
  const std::string good = dir.path().toStdString() + "/m.txt";
  std::ofstream(good) << "[GEO_OBJ_FILE_VER1.0]\nL\nTAGS=2\n00 P. Pos\n01 N. V\n[DATA]\nlon lat v\n"
                         "135 0 0 30 0 0 2.5\n";
  const std::string bad = dir.path().toStdString() + "/n.txt";
  std::ofstream(bad) << "not a map\n";
  QZ_LayerMade a = QZ_LayerKinds::Create(good);
  ASSERT_EQ(a.status, QZ_LayerMade::kCreated) << a.message;
  EXPECT_EQ(a.layer->GetObjectCount(), 1);
  QZ_LayerMade b = QZ_LayerKinds::Create(bad);
  EXPECT_EQ(b.status, QZ_LayerMade::kReadFailed);
  // A failed read still names the kind that was tried, whereas an unknown type leaves it empty.
  EXPECT_EQ(b.kind, QZ_LayerKinds::kTextMap);

  // The same map in a folder whose name holds a stress-layer test.
  ASSERT_TRUE(QDir(dir.path()).mkdir("Stress_2020"));
  const std::string inFolder = dir.path().toStdString() + "/Stress_2020/m.txt";
  // The copy keeps the name m.txt, so only the folder differs from the first case. Were the whole
  // path tested, "Stress_2020" would make this a stress layer.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(good), QString::fromStdString(inFolder)));
  QZ_LayerMade c = QZ_LayerKinds::Create(inFolder);
  ASSERT_EQ(c.status, QZ_LayerMade::kCreated) << c.message;
  EXPECT_EQ(c.kind, QZ_LayerKinds::kTextMap);
  EXPECT_EQ(c.layer->GetObjectCount(), 1);
}
