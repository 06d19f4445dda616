// The stress-inversion commands of the mechanism layer: the data file, the
// inversion, trade-off, bootstrap, box results and uncertainty map run from
// the command row on mechanisms of a known stress; the pore-pressure table
// against the closed form of slip tendency on vertical planes; the fit-angle
// map.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapTriMesh.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "seismicity/StressInversion.h"

namespace {
constexpr double kSD = 0.017453292519943295;

// Answers the layer's file dialogs from a queue and keeps their titles.
struct StressDialogs : platform::FileDialogHandler {
  std::deque<std::string> answers;
  std::vector<std::string> titles, filters;
  platform::FileDialogResult Ask(const platform::FileDialogRequest& r) override {
    titles.push_back(r.title);
    filters.push_back(r.filter);
    platform::FileDialogResult out;
    if (answers.empty()) return out;
    out.ok = !answers.front().empty();
    if (out.ok) out.paths.push_back(answers.front());
    answers.pop_front();
    return out;
  }
  StressDialogs() { platform::FileDialog::SetHandler(this); }
  ~StressDialogs() override { platform::FileDialog::SetHandler(nullptr); }
};

std::vector<QZ_Gmap*>& Results() {
  static std::vector<QZ_Gmap*> r;
  return r;
}

// Tension-positive tensor: s1 east (-1), s3 north (+1), s2 vertical (0),
// turned about the vertical by `turn` degrees.
void Tensor(double turn, double t[3][3]) {
  const double c = std::cos(turn * kSD), s = std::sin(turn * kSD);
  const double a1[3] = {c, -s, 0}, a3[3] = {s, c, 0};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = -a1[i] * a1[j] + a3[i] * a3[j];
}

// A mechanism on the plane of upward normal n slipping along the tensor's
// shear traction.
std::unique_ptr<QZ_EQMT> Slipping(const double t[3][3], double n[3], double lon, double lat) {
  if (n[2] < 0)
    for (int i = 0; i < 3; ++i) n[i] = -n[i];
  double sn[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sn[i] += t[i][j] * n[j];
  const double nn = sn[0] * n[0] + sn[1] * n[1] + sn[2] * n[2];
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = sn[i] - nn * n[i];
  const double dip = std::acos(std::min(1.0, n[2]));
  const double f = std::atan2(-n[1], n[0]);
  const double sd[3] = {std::sin(f), std::cos(f), 0};
  const double up[3] = {-std::cos(dip) * std::cos(f), std::cos(dip) * std::sin(f), std::sin(dip)};
  const double rake =
      std::atan2(d[0] * up[0] + d[1] * up[1] + d[2] * up[2], d[0] * sd[0] + d[1] * sd[1]);
  auto m = std::make_unique<QZ_EQMT>();
  // Plane 1 is the slipping plane as it stands (SetStrikeDipRake would put
  // the plane of the smaller rake first).
  m->plane1 = QZ_NodalPlane{f < 0 ? f + 2 * M_PI : f, dip, rake, 1};
  m->plane2 = QZ_EQMT::AuxiliaryPlane(m->plane1);
  m->ComputeAxes();
  m->eventLongitude = m->centroidLongitude = lon;
  m->eventLatitude = m->centroidLatitude = lat;
  m->eventDepthKm = m->centroidDepthKm = 8;
  m->eventYear = 2020, m->eventMonth = 1, m->eventDay = 1;
  m->eventMagnitude = 4;
  return m;
}

std::string Slurp(const std::string& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

// The whole command row on 60 mechanisms of one stress in two boxes.
TEST(MechanismStressInversion, CommandRowFromDataFileToFitAngleMap) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  double t[3][3];
  Tensor(30, t);
  QZ_GmapPs_EQMT layer("", "synthetic");
  std::mt19937 rng(5);
  std::normal_distribution<double> g(0, 1);
  for (int i = 0; i < 60; ++i) {
    double n[3] = {g(rng), g(rng), g(rng)};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n) c /= len;
    layer.mechanisms.push_back(Slipping(t, n, 130.2 + 1.5 * (i % 2), 31.0 + 0.01 * i));
  }
  std::unique_ptr<QZ_GeoProj> owned(
      QZ_GeoProj::CreateFromText("proj=lambert pC_lo=131.0 pC_la=31.0"));
  QZ_GeoProj& proj = *owned;
  proj.SetRegion(130, 132, 30, 32, -20000, 0);
  layer.context.frame = &layer;
  layer.context.addResult = [](void*, QZ_Gmap* made, int) { Results().push_back(made); };
  StressDialogs dialogs;
  QZ_MultiVarObj table;
  auto run = [&](int item, const std::string& answer) {
    layer.GetOptionRow(24)->value = item;
    layer.OnOptionChanged(24);
    dialogs.answers.push_back(answer);
    return layer.RunOption(&proj, 12, &table);
  };
  // Data file of plane 1 in 2 x 1 boxes.
  layer.GetOptionRow(24)->value = 0;
  layer.OnOptionChanged(24);
  layer.GetOptionRow(22)->value = 2, layer.GetOptionRow(22)->value2 = 1;
  dialogs.answers.push_back(folder + "d.txt");
  EXPECT_EQ(layer.RunOption(&proj, 12, &table), 0);
  ASSERT_NE(Slurp(folder + "d.txt").find("nX=2, nY=1"), std::string::npos);
  // An empty answer changes nothing.
  EXPECT_EQ(run(4, ""), 0);
  EXPECT_FALSE(QFile::exists(dir.path() + "/d_inversion.txt"));
  EXPECT_EQ(run(4, folder + "d.txt"), 0);
  EXPECT_EQ(dialogs.titles.back(), "Specify data file");
  QZ_StressInversion inv;
  int count = 0;
  std::unique_ptr<StressBoxRecord[]> boxes(
      inv.ReadBoxTable((folder + "d_inversion.txt").c_str(), &count));
  ASSERT_TRUE(boxes);
  ASSERT_EQ(count, 2);
  for (int k = 0; k < count; ++k) {
    const StressBoxRecord& b = boxes[k];
    const double m[3][3] = {{b.see, b.sen, b.seu}, {b.sen, b.snn, b.snu}, {b.seu, b.snu, b.suu}};
    double l[3], v[3][3];
    StressTensorPrincipalAxes(m, l, v);
    // The axes are columns in the order of the values.
    int o[3] = {0, 1, 2};
    std::sort(o, o + 3, [&](int x, int y) { return l[x] < l[y]; });
    const double along =
        std::fabs(v[0][o[0]] * std::cos(30 * kSD) - v[1][o[0]] * std::sin(30 * kSD));
    EXPECT_GT(along, std::cos(6 * kSD)) << "s1 of box " << k;
    EXPECT_NEAR((l[o[1]] - l[o[2]]) / (l[o[0]] - l[o[2]]), 0.5, 0.1);
  }
  // Trade-off in space: 27 damping values, the row's time damping in the header.
  layer.GetOptionRow(24)->value = 2;
  layer.OnOptionChanged(24);
  layer.GetOptionRow(23)->value = 1.4, layer.GetOptionRow(23)->value2 = 0.25;
  dialogs.answers.push_back(folder + "d.txt");
  EXPECT_EQ(layer.RunOption(&proj, 12, &table), 4);
  EXPECT_FLOAT_EQ(layer.e_t, 0.25f);
  EXPECT_EQ(table.dataRowCount, 27);
  EXPECT_EQ(table.GetVariables()[0].name, "cwt_s");
  EXPECT_EQ(table.GetColumns()[0][26], 50);
  EXPECT_EQ(table.header[0], "Data: " + folder + "d.txt dampping factor in time  domain is 0.25");
  // Data of one stress: the misfit stays at the rounding of the angles
  // while the boxes are drawn together.
  EXPECT_LT(table.GetColumns()[1][26], 0.5);
  EXPECT_GE(table.GetColumns()[1][26], table.GetColumns()[1][0]);
  EXPECT_GT(table.GetColumns()[2][0], 10 * table.GetColumns()[2][26]);
  // Bootstrap of 100, its box results and the uncertainty map.
  EXPECT_EQ(run(5, folder + "d.txt"), 0);
  ASSERT_TRUE(QFile::exists(dir.path() + "/d_bootstrape.txt"));
  layer.GetOptionRow(24)->value = 8;
  layer.OnOptionChanged(24);
  layer.GetOptionRow(23)->value = 1;  // box (1, 0)
  dialogs.answers.push_back(folder + "d_bootstrape.txt");
  EXPECT_EQ(layer.RunOption(&proj, 12, &table), 4);
  EXPECT_EQ(dialogs.filters.back(), "(*.txt)|*bootstrape.txt||");
  EXPECT_EQ(table.dataRowCount, 1 + 100);
  EXPECT_NE(table.header[1].find("Box (1, 0): 30 events"), std::string::npos) << table.header[1];
  Results().clear();
  EXPECT_EQ(run(9, folder + "d_bootstrape.txt"), 2);
  EXPECT_TRUE(QFile::exists(dir.path() + "/d_bootstrape_uncert_STRINV.txt"));
  ASSERT_EQ(Results().size(), 1u);
  delete Results()[0];
  // Pore pressure from the inversion, then the map of fit angle and Pp.
  EXPECT_EQ(run(10, folder + "d_inversion.txt"), 4);
  EXPECT_EQ(table.dataRowCount, 60);
  EXPECT_EQ(table.columnCount, 22);
  // The given plane slips along the traction of its box (planes near a
  // principal plane, of little shear traction, turn the traction most).
  int fitting = 0, close = 0;
  for (int r = 0; r < 60; ++r) {
    close += table.GetColumns()[11][r] < 5 && table.GetColumns()[12][r] > 0.98;
    fitting += layer.mechanisms[r]->fitAngle <= 15;
  }
  EXPECT_GE(close, 54);
  Results().clear();
  layer.GetOptionRow(24)->value = 11;
  layer.OnOptionChanged(24);
  EXPECT_EQ(layer.RunOption(&proj, 12, &table), 2);
  ASSERT_EQ(Results().size(), 1u);
  auto* mesh = dynamic_cast<QZ_GmapTriMesh*>(Results()[0]);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(int(mesh->GetPointList().size()), fitting);
  EXPECT_EQ(mesh->GetTitle().rfind("Pp(", 0), 0u);
  delete mesh;
  // The bootstrap repeats from its seed, written with the results, and a
  // numEQs= limit of the data's first line is told to the user.
  platform::MessageRecorder messages;
  const std::string first = Slurp(folder + "d_bootstrape.txt");
  EXPECT_NE(first.find(", seed=1\n"), std::string::npos);
  EXPECT_EQ(run(5, folder + "d.txt"), 0);
  EXPECT_EQ(Slurp(folder + "d_bootstrape.txt"), first);
  EXPECT_TRUE(messages.texts.empty());
  std::string data = Slurp(folder + "d.txt");
  data.insert(data.find('\n'), ", numEQs=20, seed=9");
  std::ofstream(folder + "d.txt") << data;
  EXPECT_EQ(run(5, folder + "d.txt"), 0);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("Only the first 20 events"), std::string::npos)
      << messages.texts[0];
  const std::string limited = Slurp(folder + "d_bootstrape.txt");
  EXPECT_NE(limited.find("numEQs=20, seed=9\n"), std::string::npos);
}

// A result file holding s1 east, s3 north and s2 vertical: vertical planes
// at angle q from s1 have slip tendency tau / sn of the critical stresses
// s1 = Sv (1 + sin f), s3 = Sv (1 - sin f) over the whole range of q; the
// tie at 45 degrees chooses plane 2 and exchanges the planes; a centroid
// depth of 0.2 km counts as 0.5 km.
TEST(MechanismStressInversion, PorePressureTableAgainstTheClosedForm) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/r_inversion.txt";
  std::ofstream(path) << "r.txt, nX=1, nY=1, nZ=1, nT=1, w=130.000, e=132.000, s=30.000, "
                         "n=32.000, zu=0, zd=0\nnX=1, nY=1, dampf=1.00, numEQs=9, nBox=1\n"
                         "Normalized stress tensor, (s2-s3)/(s1-s3), str1, pl1, str2, pl2, "
                         "str3, pl3\n0 0 -0.707107 0 0 0.707107 0 0 0.5  90.0    0.0    0.0  "
                         "-90.0    0.0    0.0\n";
  QZ_GmapPs_EQMT layer("", "planes");
  const double angles[] = {5, 15, 30, 40, 45, 50, 60, 75, 85};
  for (double q : angles) {
    auto m = std::make_unique<QZ_EQMT>();
    m->plane1 = QZ_NodalPlane{q * kSD, 90 * kSD, 0, 1};
    m->plane2 = QZ_EQMT::AuxiliaryPlane(m->plane1);
    m->eventLongitude = 131, m->eventLatitude = 31;
    m->centroidDepthKm = q == 45 ? 0.2 : 5;
    layer.mechanisms.push_back(std::move(m));
  }
  layer.GetOptionRow(22)->value = 2560, layer.GetOptionRow(22)->value2 = 1000;
  const double mu = 0.6;
  layer.GetOptionRow(23)->value = mu;
  QZ_MultiVarObj table;
  ASSERT_EQ(layer.PorePressureTable(path, &table), 9);
  EXPECT_EQ(table.header[1], "Density of rock and fluid: 2560 1000, assummed fiction: 0.60");
  const double sf = mu / std::sqrt(1 + mu * mu);
  for (int r = 0; r < 9; ++r) {
    const double q = angles[r] * kSD;
    const double Sv = 1560 * (angles[r] == 45 ? 0.5 : 5) * 0.00981;
    const double s1 = Sv * (1 + sf), s3 = Sv * (1 - sf);
    const double sn = s1 * std::cos(q) * std::cos(q) + s3 * std::sin(q) * std::sin(q);
    const double tau = (s1 - s3) * std::sin(q) * std::cos(q);
    double** c = table.GetColumns();
    EXPECT_NEAR(c[13][r], tau / sn, 1e-5) << angles[r];
    EXPECT_NEAR(c[14][r], (mu * sn - tau) / mu, 1e-4) << angles[r];
    // Plane 2 is at 90 - q from s1.
    const double q2 = M_PI / 2 - q;
    const double sn2 = s1 * std::cos(q2) * std::cos(q2) + s3 * std::sin(q2) * std::sin(q2);
    EXPECT_NEAR(c[20][r], (s1 - s3) * std::sin(q2) * std::cos(q2) / sn2, 1e-5) << angles[r];
    const int flt = c[13][r] > c[20][r] ? 1 : 2;
    if (angles[r] == 45) {
      EXPECT_NEAR(c[13][r], sf, 1e-5);
      EXPECT_NEAR(c[14][r], Sv * (1 - 1 / std::sqrt(1 + mu * mu)), 1e-4);
      EXPECT_NEAR(c[20][r], sf, 1e-5);
    }
    EXPECT_EQ(c[5][r], flt) << angles[r];
    EXPECT_DOUBLE_EQ(c[6][r], c[5][r] == 1 ? c[13][r] : c[20][r]);
    const QZ_EQMT& m = *layer.mechanisms[r];
    EXPECT_NEAR(m.plane1.strike / kSD, c[5][r] == 1 ? angles[r] : c[15][r], 1e-6) << angles[r];
    EXPECT_FLOAT_EQ(m.porePressure, float(c[7][r]));
  }
  // No box: an empty table and 0.
  EXPECT_EQ(layer.PorePressureTable(dir.path().toStdString() + "/none.txt", &table), 0);
  EXPECT_EQ(table.dataRowCount, 0);
}

// The fit-angle map: at least five mechanisms within the maximum; two at one
// place become two points; marks are the whole degrees below the maximum.
TEST(MechanismStressInversion, FitAngleMapNeedsFiveMechanisms) {
  std::unique_ptr<QZ_GeoProj> owned(
      QZ_GeoProj::CreateFromText("proj=lambert pC_lo=131.0 pC_la=31.0"));
  QZ_GeoProj& proj = *owned;
  proj.SetRegion(130, 132, 30, 32, -20000, 0);
  QZ_GmapPs_EQMT layer("", "fit");
  const float fits[] = {1, 2.5f, 14.9f, 3, 20};
  for (float f : fits) {
    auto m = std::make_unique<QZ_EQMT>();
    m->eventLongitude = 131, m->eventLatitude = 31, m->centroidDepthKm = 3;
    m->fitAngle = f, m->porePressure = 2 * f;
    layer.mechanisms.push_back(std::move(m));
  }
  EXPECT_EQ(layer.FitAnglePpLayer(&proj, 15), nullptr);
  layer.mechanisms[4]->fitAngle = 7.2f;
  std::unique_ptr<QZ_Gmap> made(layer.FitAnglePpLayer(&proj, 15));
  auto* mesh = dynamic_cast<QZ_GmapTriMesh*>(made.get());
  ASSERT_NE(mesh, nullptr);
  const auto& pts = mesh->GetPointList();
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_NE(pts[0].x, pts[1].x);
  EXPECT_LE(std::fabs(pts[0].x - 131), 0.002);
  EXPECT_EQ(pts[1].flag, 12);
  EXPECT_EQ(pts[2].flag, 0);
  EXPECT_FLOAT_EQ(pts[3].values[1], 6);
  EXPECT_EQ(pts[0].z, -3000);
  EXPECT_EQ(mesh->varNames[0], "FitAng");
  EXPECT_EQ(mesh->varUnits[1], "MPa");
}
