// The space-time correlation's files read back through the program's own
// readers: the LEM grid of the pair table (every row filled, caps at 5000,
// the declared header) and the PSDATA01 rate table (its title, samples,
// times, R(t), N_sum(t) and N(r,t)); refusals leave no file; the picture of
// each grid paints.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "core/LemFile.h"
#include "core/MultiVar.h"
#include "maplayers/Dem.h"
#include "platform/DC.h"
#include "seismicity/Fract4D.h"

namespace {
struct Fract4DFilesEvents {
  std::vector<double> t, x, y, z;
};

Fract4DFilesEvents Fract4DFilesMake(int n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  Fract4DFilesEvents e;
  for (int i = 0; i < n; ++i) {
    e.t.push_back(i * 2.0 + u(rng));  // up to 6 x tMax apart
    e.x.push_back(40 * u(rng));
    e.y.push_back(40 * u(rng));
    e.z.push_back(-10 * u(rng));
  }
  return e;
}
}  // namespace

TEST(Fract4DFiles, LemGridOfThePairTable) {
  QTemporaryDir dir;
  const Fract4DFilesEvents e = Fract4DFilesMake(150);
  QZ_Fract_4D f(150, e.t.data(), nullptr, e.x.data(), e.y.data(), e.z.data());
  const std::string path = (dir.path() + "/st.lem").toStdString();
  ASSERT_EQ(f.SaveSpaceTimeDistributionLem(path), 1);
  QZ_LemHeader h;
  std::vector<double> v;
  std::string error;
  ASSERT_TRUE(QZ_LemRead(path.c_str(), 0, h, v, nullptr, &error)) << error;
  EXPECT_EQ(h.nx, 150);
  EXPECT_EQ(h.ny, 150);
  EXPECT_EQ(h.valueBytes, 2);
  EXPECT_EQ(h.bands, 1);
  EXPECT_FLOAT_EQ(h.x1, 90);
  EXPECT_FLOAT_EQ(h.y1, 90);
  EXPECT_FLOAT_EQ(h.vmin, 0);
  EXPECT_FLOAT_EQ(h.vmax, 5000);
  ASSERT_EQ(v.size(), std::size_t(150 * 150));
  // The 16-bit cells hold halves; every row is filled, the last ones too.
  int capped = 0, lastRows = 0;
  for (int i = 0; i < 150; ++i)
    for (int j = 0; j < 150; ++j) {
      const double k = i < j ? 1000.0 / 50 : 1000.0 / 25;
      const double want = i == j ? 0.0 : std::min(double(f.Pair(i, j)) * k, 5000.0);
      ASSERT_NEAR(v[std::size_t(i) * 150 + std::size_t(j)], want, 0.5) << i << " " << j;
      capped += want == 5000.0;
      lastRows += i >= 50 && want > 0;
    }
  EXPECT_GT(capped, 100);
  EXPECT_GT(lastRows, 10000);
  // A delay of 3 x tMax is 3000, one of 6 x tMax is capped at 5000.
  const double t3[] = {0, 150, 300}, x3[] = {0, 1, 2};
  QZ_Fract_4D g(3, t3, nullptr, x3, nullptr, nullptr);
  ASSERT_EQ(g.SaveSpaceTimeDistributionLem(path), 1);
  ASSERT_TRUE(QZ_LemRead(path.c_str(), 0, h, v, nullptr, &error)) << error;
  EXPECT_NEAR(v[1], 3000, 0.5);
  EXPECT_NEAR(v[2], 5000, 0.5);
  EXPECT_NEAR(v[3], 40, 0.5);  // 1 of rMax 25
  // Without a pair table, or into a folder that does not exist, nothing is
  // written.
  QZ_Fract_4D empty;
  EXPECT_EQ(empty.SaveSpaceTimeDistributionLem((dir.path() + "/none.lem").toStdString()), 0);
  EXPECT_FALSE(std::filesystem::exists((dir.path() + "/none.lem").toStdString()));
  EXPECT_EQ(f.SaveSpaceTimeDistributionLem((dir.path() + "/no/such/st.lem").toStdString()), 0);
}

TEST(Fract4DFiles, RateTableReadsBack) {
  QTemporaryDir dir;
  const Fract4DFilesEvents e = Fract4DFilesMake(300);
  QZ_Fract_4D f(300, e.t.data(), nullptr, e.x.data(), e.y.data(), nullptr);
  f.tMax = 200;  // delays of the first bins hold pairs
  ASSERT_EQ(f.Compute(), 1);
  const std::string path = (dir.path() + "/rate.ps0").toStdString();
  ASSERT_EQ(f.SaveRateSeriesPs0(path), 1);
  // The header: the distances 1.25 .. 25 of the default bins.
  std::ifstream in(path);
  std::string first, samples, header;
  std::getline(in, first);
  std::getline(in, samples);
  std::getline(in, header);
  EXPECT_EQ(first.rfind("PSDATA01 Nr:20 Nt:20 Ndata:300 T(", 0), 0u) << first;
  EXPECT_EQ(samples, "SAMPLES 20");
  EXPECT_EQ(header.rfind("Time\tR(t)\tN_sum(t)\tN_near(n)\t1.250000\t2.500000", 0), 0u);
  EXPECT_NE(header.find("\t25.000000"), std::string::npos);
  QZ_MultiVarObj table;
  ASSERT_EQ(table.ReadFile(path), 20) << table.LastReadError();
  ASSERT_GE(table.GetColumnCount(), 3);
  for (int i = 0; i < 20; ++i) {
    EXPECT_NEAR(table.Column(0)[i], (i + 1) * 10.0, 1e-6);
    EXPECT_NEAR(table.Column(1)[i], f.GetRValues()[i], 1e-6 * (1 + std::fabs(f.GetRValues()[i])));
    EXPECT_NEAR(table.Column(2)[i], f.GetNtSumValues()[i], 1e-6);
    // The rows hold N(r,t) from their fourth field on.
    ASSERT_EQ(table.GetColumnCount(), 23);
    for (int a = 0; a < 20; ++a) EXPECT_NEAR(table.Column(3 + a)[i], f.GetN()[i][a], 1e-6);
  }
  QZ_Fract_4D empty;
  EXPECT_EQ(empty.SaveRateSeriesPs0((dir.path() + "/none.ps0").toStdString()), 0);
  EXPECT_FALSE(std::filesystem::exists((dir.path() + "/none.ps0").toStdString()));
}

TEST(Fract4DFiles, EachGridPaints) {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  const Fract4DFilesEvents e = Fract4DFilesMake(200);
  QZ_Fract_4D f(200, e.t.data(), nullptr, e.x.data(), e.y.data(), nullptr);
  f.tMax = 200;
  ASSERT_EQ(f.Compute(), 1);
  for (int which = 0; which < 3; ++which) {
    auto dc = platform::DC::CreateBitmap(600, 600);
    dc->SetMapMode(platform::MM_ANISOTROPIC);
    dc->SetWindowExt(30, 30);
    dc->SetViewportExt(1, -1);
    dc->SetViewportOrg(0, 0);
    f.Draw(*dc, 2000, -1000, 10000, 8000, 0, which);
    int ink = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 600; ++x) ink += (dc->Image()->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 20000) << which;
  }
  // Nothing to draw without data.
  QZ_Fract_4D empty;
  auto dc = platform::DC::CreateBitmap(10, 10);
  empty.Draw(*dc, 0, 0, 100, 100, 0, 0);
}
