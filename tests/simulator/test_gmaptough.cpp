// Simulator result layer: the grid from "Mesh.txt" on the pseudo-geographic
// map, binary results of several snapshots read back exactly (a file one
// byte short offers one snapshot less), the text "SAVE" file, the mesh
// description, and dCFS with a signed pore-pressure change.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "simulator/GmapTough.h"

namespace {

void ToughWriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A MESH file of nx x ny x nz elements of 100 m x 50 m x 10 m (x fastest),
// rock "ROCK1" in the lower layer and "ROCK2" above.
std::string MeshText(int nx, int ny, int nz) {
  std::string t = "ELEME\n";
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "A%02d%02d%-10s%-5s%30s%10.1f%10.1f%10.1f\n", i, j, "",
                      k == 0 ? "ROCK1" : "ROCK2", "", 50.0 + 100 * i, 25.0 + 50 * j,
                      -5.0 - 10 * (nz - 1 - k));
        t += line;
      }
  return t + "\nCONNE\n";
}

// Binary results: header "names", then per snapshot the time and n cells of
// h values value(s, c, v).
std::string BinaryResults(const std::string& names, int n, int h, int snapshots,
                          double (*value)(int, int, int)) {
  std::string b(8, '\0');
  const std::int32_t L = std::int32_t(names.size());
  std::memcpy(&b[4], &L, 4);
  b += names;
  for (int s = 0; s < snapshots; ++s) {
    const double t = 86400.0 * (s + 1);
    b.append(reinterpret_cast<const char*>(&t), 8);
    for (int c = 0; c < n; ++c)
      for (int v = 0; v < h; ++v) {
        const double x = value(s, c, v);
        b.append(reinterpret_cast<const char*>(&x), 8);
      }
  }
  return b;
}

double Pattern(int s, int c, int v) { return 1000.0 * s + 10.0 * c + v + 0.25; }

TEST(GmapTough, SnapshotCountCountsWholeRecords) {
  // 3 variables on 10 x 10 x 5 cells, L = 20, 2 snapshots: 24044 bytes.
  EXPECT_EQ(QZ_GmapTough::SnapshotCount(24044, 20, 500, 3), 2);
  EXPECT_EQ(QZ_GmapTough::SnapshotCount(24043, 20, 500, 3), 1);
  EXPECT_EQ(QZ_GmapTough::SnapshotCount(28, 20, 500, 3), 0);
  EXPECT_EQ(QZ_GmapTough::SnapshotCount(10, 20, 500, 3), 0);  // header beyond the file
}

TEST(GmapTough, BinaryResultsReadBackExactlyAndAShortFileOffersOneLess) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  const int nx = 8, ny = 10, nz = 2, n = nx * ny * nz;
  ToughWriteText(f + "Mesh.txt", MeshText(nx, ny, nz));
  const std::string bin = BinaryResults("P;T;Sg;", n, 3, 3, Pattern);
  ToughWriteText(f + "run_bin.sav", bin);
  QZ_GmapTough g(f + "run_bin.sav");
  ASSERT_EQ(g.ReadFile(0), 1) << g.LastError();
  EXPECT_EQ(g.nx, nx);
  EXPECT_EQ(g.ny, ny);
  EXPECT_EQ(g.nz, nz);
  EXPECT_EQ(g.varCount, 6);
  EXPECT_EQ(g.varNames[0], "Mat. ID");
  EXPECT_EQ(g.varNames[1], "P");
  EXPECT_EQ(g.varNames[3], "Sg");
  EXPECT_EQ(g.varNames[4], "New-1");
  EXPECT_EQ(g.varNames[5], "New-2");
  ASSERT_EQ(g.snapshotCount, 3);
  EXPECT_DOUBLE_EQ(g.snapshotTimes[2], 3 * 86400.0);
  // 800 m by 500 m: scaled by 100, centred, 1 degree per 100000 units.
  EXPECT_FLOAT_EQ(g.coordinateScale, 100.0f);
  EXPECT_NEAR(g.xEdges.back() - g.xEdges.front(), 0.8, 1e-5);
  EXPECT_NEAR(0.5 * (g.xEdges.front() + g.xEdges.back()), 126.0, 1e-4);
  EXPECT_NEAR(0.5 * (g.yEdges.front() + g.yEdges.back()), 26.0, 1e-4);
  // Materials by layer.
  EXPECT_EQ(g.Var(0)[g.CellIndex(3, 4, 0)], 0.0f);
  EXPECT_EQ(g.Var(0)[g.CellIndex(3, 4, 1)], 1.0f);
  // Each snapshot reads back value for value (the elements run x fastest).
  for (int s : {2, 0, 1}) {
    ASSERT_EQ(g.LoadSnapshot(s), 1);
    EXPECT_NEAR(g.currentTime - g.startTime, s + 1, 1e-9);
    for (int c = 0; c < n; ++c)
      for (int v = 0; v < 3; ++v) ASSERT_EQ(g.Var(v + 1)[c], float(Pattern(s, c, v))) << s << c;
  }
  EXPECT_EQ(g.LoadSnapshot(3), 0);
  EXPECT_EQ(g.LoadSnapshot(-1), 0);
  EXPECT_EQ(g.currentSnapshot, 1);
  // With several snapshots the rows of derived variables follow.
  EXPECT_EQ(g.GetOptionRowCount(), 25);
  EXPECT_EQ(g.GetOptionRow(24)->label, "Make new..");

  ToughWriteText(f + "short_bin.sav", bin.substr(0, bin.size() - 1));
  QZ_GmapTough s(f + "short_bin.sav");
  ASSERT_EQ(s.ReadFile(0), 1);
  EXPECT_EQ(s.snapshotCount, 2);
  ASSERT_EQ(s.LoadSnapshot(1), 1);
  EXPECT_EQ(s.Var(2)[n - 1], float(Pattern(1, n - 1, 1)));
  // A header alone holds no snapshot: refused.
  ToughWriteText(f + "empty_bin.sav", bin.substr(0, 15));
  QZ_GmapTough e(f + "empty_bin.sav");
  EXPECT_EQ(e.ReadFile(0), 0);
  EXPECT_NE(e.LastError().find("no whole snapshot"), std::string::npos) << e.LastError();
  // A header length beyond the file: refused.
  std::string bad = bin;
  const std::int32_t huge = 1 << 30;
  std::memcpy(&bad[4], &huge, 4);
  ToughWriteText(f + "bad_bin.sav", bad);
  QZ_GmapTough b(f + "bad_bin.sav");
  EXPECT_EQ(b.ReadFile(0), 0);
}

// A stress field constant in time and a pore pressure that rises in one
// cell and drops in another: dCFS = mu dP, with its sign.
double StressPattern(int s, int c, int v) {
  if (v == 0) return c == 0 ? 0.1 * s : (c == 1 ? -0.2 * s : 0.0);  // P, MPa
  return 1.0 + v;                                                   // Txx .. Txy
}

TEST(GmapTough, DcfsUsesTheSignedPorePressureChange) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  ToughWriteText(f + "Mesh.txt", MeshText(2, 2, 1));
  std::string names = "P;";
  for (const char* t : {"Txx", "Tyy", "Tzz", "Tyz", "Txz", "Txy"}) names += std::string(t) + ";";
  for (int k = 0; k < 10; ++k) names += "X" + std::to_string(k) + ";";  // more than 17 variables
  ToughWriteText(f + "s_bin.sav", BinaryResults(names, 4, 17, 3, StressPattern));
  QZ_GmapTough g(f + "s_bin.sav");
  ASSERT_EQ(g.ReadFile(0), 1) << g.LastError();
  ASSERT_EQ(g.varCount, 20);
  ASSERT_EQ(g.GetOptionRowCount(), 27);
  EXPECT_EQ(g.GetOptionRow(24)->value, 4);  // dCFS offered first
  const double mu = g.GetOptionRow(26)->value2;
  ASSERT_EQ(g.LoadSnapshot(2), 1);
  g.GetOptionRow(23)->value = 1;
  EXPECT_EQ(g.RunOption(nullptr, 21, nullptr), 0);
  ASSERT_EQ(g.varNames[18], "dCFS");
  EXPECT_NEAR(g.Var(18)[0], mu * 0.2, 1e-6);   // rise: towards failure
  EXPECT_NEAR(g.Var(18)[1], -mu * 0.4, 1e-6);  // drop: away from failure
  EXPECT_NEAR(g.Var(18)[2], 0, 1e-6);
  // The derived variable follows the snapshot loaded.
  ASSERT_EQ(g.LoadSnapshot(1), 1);
  EXPECT_NEAR(g.Var(18)[0], mu * 0.1, 1e-6);
  EXPECT_NEAR(g.Var(18)[1], -mu * 0.2, 1e-6);
}

TEST(GmapTough, SaveTextAndMeshDescription) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  ToughWriteText(f + "mesh_grid_in.txt",
                 "<FV_mesh_maker>\n<title>Test grid</title>\n<loc lo_c=140.0 la_c=36.0 />\n"
                 "<x-grid>\n0\n100\n200\n300\n</x-grid>\n<y-grid>\n0\n100\n200\n</y-grid>\n"
                 "<z-grid>\n-200\n-100\n0\n</z-grid>\n<formation>\nrock=SAND XY: 0 150 0 200\n"
                 "rock=CLAY XYZ: 150 300 0 200 -200 -100\n</formation>\n</FV_mesh_maker>\n");
  std::string save = "INCON\n";
  for (int c = 0; c < 12; ++c)
    save += "A" + std::to_string(c) + "\n " + std::to_string(c) + " " + std::to_string(2 * c) +
            " 3 4\n";
  save += "extra\n 99 99 99 99\n";  // beyond the cells: not read
  ToughWriteText(f + "SAVE", save);
  QZ_GmapTough g(f + "SAVE");
  ASSERT_EQ(g.ReadFile(0), 1) << g.LastError();
  EXPECT_EQ(g.nx, 3);
  EXPECT_EQ(g.ny, 2);
  EXPECT_EQ(g.nz, 2);
  EXPECT_EQ(g.varCount, 5);
  EXPECT_EQ(g.varNames[2], "V2");
  EXPECT_EQ(g.Var(2)[11], 22.0f);
  EXPECT_NEAR(0.5 * (g.xEdges.front() + g.xEdges.back()), 140.0, 1e-4);
  // Rocks by their boxes: SAND west of 150 m, CLAY east of it below -100 m.
  EXPECT_EQ(g.Var(0)[g.CellIndex(0, 0, 0)], 0.0f);
  EXPECT_EQ(g.Var(0)[g.CellIndex(2, 1, 0)], 1.0f);
  EXPECT_EQ(g.Var(0)[g.CellIndex(2, 1, 1)], 0.0f);  // above -100 m: unclaimed
  EXPECT_EQ(g.snapshotCount, 1);
  EXPECT_EQ(g.GetOptionRowCount(), 23);  // no derived rows with one state
  // Without mesh files the layer is refused.
  QTemporaryDir other;
  QZ_GmapTough none(other.path().toStdString() + "/x.sav");
  EXPECT_EQ(none.ReadFile(0), 0);
}

}  // namespace

namespace {

// Rocks from an element file (nearest element, y listed first), from a
// polygon and from periodic layers.
TEST(GmapTough, RocksFromElementFilePolygonAndLayers) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  ToughWriteText(f + "mesh_grid_in.txt",
                 "<FV_mesh_maker>\n<x-grid>\n0\n100\n200\n300\n</x-grid>\n"
                 "<y-grid>\n0\n100\n200\n</y-grid>\n<z-grid>\n-200\n-100\n0\n</z-grid>\n"
                 "<formation>\nrock=SAND X: 0 300\nrock=CLAYS Z: 1000 2000\n"
                 "rock=SAND file:MatID.txt\n</formation>\n");
  ToughWriteText(f + "MatID.txt",
                 "elements=3\n50 250 -150 aCLAYS\n150 50 -50 aSANDY\n1e9 1e9 1e9\n");
  QZ_GmapTough g(f + "SAVE");
  ASSERT_EQ(g.ReadFile(0), 1) << g.LastError();
  EXPECT_EQ(g.Var(0)[g.CellIndex(2, 0, 0)], 1.0f);  // nearest element is CLAYS
  EXPECT_EQ(g.Var(0)[g.CellIndex(0, 1, 1)], 0.0f);  // "SANDY" names no rock
  EXPECT_EQ(g.varMax[0], 1.0f);

  // Every cell C, then layers B 100 m thick every 200 m down, then a
  // triangle A over the south-west corner.
  ToughWriteText(
      f + "mesh_grid_in.txt",
      "<FV_mesh_maker>\n<x-grid>\n0\n100\n200\n300\n</x-grid>\n"
      "<y-grid>\n0\n100\n200\n</y-grid>\n<z-grid>\n-400\n-300\n-200\n-100\n0\n</z-grid>\n"
      "<formation>\nrock=C X: 0 300\nrock=B ayer: AX=0 AZ=90 H=0.1 D=0.1\n"
      "rock=A P: 0 0 120 0 0 200 0 0\n"
      "</formation>\n");
  QZ_GmapTough h(f + "SAVE");
  ASSERT_EQ(h.ReadFile(0), 1) << h.LastError();
  // Layers of B: t = z + 100 over a period of 200 m, B where t mod 200 < 100.
  for (int k = 0; k < 4; ++k) {
    const double z = -350.0 + 100 * k, t = z + 100;
    const bool inB = std::fabs(t - std::floor(t / 200) * 200) < 100;
    EXPECT_EQ(h.Var(0)[h.CellIndex(2, 1, k)], inB ? 1.0f : 0.0f) << k;
    EXPECT_EQ(h.Var(0)[h.CellIndex(0, 0, k)], 2.0f) << k;  // inside the triangle
  }
}

}  // namespace
