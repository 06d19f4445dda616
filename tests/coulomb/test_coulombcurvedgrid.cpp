// A grid of the thrust sample (a planar thrust with a listric and a two-dip
// neighbour, whose cells are laid out on their first evaluation) computed
// by four threads on a fresh engine equals the serial grid of another fresh
// engine: the lazy geometry is built before the threads start.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "core/MathUtil.h"
#include "coulomb/Coulomb.h"

namespace {
namespace R = QZ_ResultColumn;

struct Grid {
  int rows, cols;
  std::vector<float**> g;
  Grid(int r, int c, double x0, double x1, double y0, double y1) : rows(r), cols(c) {
    g.resize(R::Count);
    for (auto& t : g) {
      t = QZ_Math::Alloc2DFloat(rows, cols);
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) t[i][j] = 0;
    }
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) {
        g[R::X][i][j] = float(x0 + (x1 - x0) * i / (rows - 1));
        g[R::Y][i][j] = float(y0 + (y1 - y0) * j / (cols - 1));
        g[R::Z][i][j] = -3000;
      }
  }
  ~Grid() {
    for (auto& t : g) QZ_Math::Free2D(t);
  }
};

TEST(CoulombGrid, FreshCurvedFaultsGiveTheSameGridOnAnyThreadCount) {
  const std::string path =
      std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string() +
      "/samples/coulomb/thrust.xml";
  std::string error;
  auto parallel = QZ_Coulomb::OpenProject(path, &error);
  auto serial = QZ_Coulomb::OpenProject(path, &error);
  ASSERT_TRUE(parallel && serial) << error;
  ASSERT_GE(parallel->FaultCount(), 3);
  const auto& d = parallel->domain;
  Grid a(48, 37, d.xmin, d.xmax, d.ymin, d.ymax), b(48, 37, d.xmin, d.xmax, d.ymin, d.ymax);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(4);
  ASSERT_EQ(parallel->ComputeGrid(a.g.data(), 48, 37, &parallel->receiver, 0), 1);
  omp_set_num_threads(1);
  ASSERT_EQ(serial->ComputeGrid(b.g.data(), 48, 37, &serial->receiver, 0), 1);
  omp_set_num_threads(threads);
  int moving = 0;
  for (int k = 0; k < R::Count; ++k)
    for (int i = 0; i < 48; ++i)
      for (int j = 0; j < 37; ++j)
        ASSERT_NEAR(a.g[k][i][j], b.g[k][i][j], 1e-6 * std::fabs(b.g[k][i][j]) + 1e-12)
            << "column " << k << " node " << i << "," << j;
  for (int i = 0; i < 48; ++i)
    for (int j = 0; j < 37; ++j) moving += std::fabs(a.g[R::Uz][i][j]) > 1e-4;
  EXPECT_GT(moving, 100);
}
}  // namespace
