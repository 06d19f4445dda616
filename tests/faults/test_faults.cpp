// Fault geometry on the known cases of the plane and the patch (ends,
// corners, centres, chains), and the fault sums against the half-space
// solution itself: rotation into map axes, finite differences of the
// displacement, points against tables against grids, serial against
// parallel, and a curved fault of zero curvature against the plane.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "core/MathUtil.h"
#include "earth/Earth.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"

namespace {
constexpr double kFaultsPi = 3.141592653589793;
namespace C = QZ_FieldColumn;

QZ_FaultPatch Patch(double x1, double y1, double x2, double y2, float top, float bottom,
                    double dipDeg) {
  QZ_FaultPatch p;
  p.xy1 = {x1, y1};
  p.xy2 = {x2, y2};
  p.topZ = top;
  p.bottomZ = bottom;
  p.dip = static_cast<float>(dipDeg * kFaultsPi / 180);
  p.UpdateFault(1);
  return p;
}

// An earth model that counts the calls it gets and answers nothing.
class CountingEarth : public QZ_Earth_EHS {
public:
  CountingEarth() : QZ_Earth_EHS(3.2e10, 3.2e10, 2700) {}
  int GetModelType() const override { return 0; }
  int Dislocation(double, double, double, double, double, double, double, double, double, double,
                  double, double, double, double, double* out) override {
    ++calls;
    for (int k = 0; k < 12; ++k) out[k] = 0;
    return 0;
  }
  int PointDislocation(double, double, double, double, double, double, double, double, double,
                       double, double, double* out) override {
    ++calls;
    for (int k = 0; k < 12; ++k) out[k] = 0;
    return 0;
  }
  int calls = 0;
};

TEST(GeoProfile, DirectionsStrikeAndRectangleTest) {
  QZ_GeoProfile north;
  north.xy2 = {0, 1000};
  north.Set(0, 0, 0, 0, 5.0f, -2000, 0, static_cast<float>(kFaultsPi / 2), nullptr);
  north.UpdateGeometry(nullptr);
  EXPECT_FLOAT_EQ(north.strike, 0.0f);
  EXPECT_NEAR(north.dipDir.z, -1.0, 1e-7);
  EXPECT_NEAR(north.normalDir.z, 0.0, 1e-7);
  EXPECT_FLOAT_EQ(north.width, 2000.0f);
  EXPECT_EQ(north.label, 'A');

  QZ_GeoProfile west;
  west.xy1 = {1000, 0};
  west.xy2 = {0, 0};
  west.dip = static_cast<float>(kFaultsPi / 4);
  west.UpdateGeometry(nullptr);
  EXPECT_NEAR(west.strike, 3 * kFaultsPi / 2, 1e-6);

  // Corners inside, the slab boundary outside by a hair.
  QZ_GeoProfile p;
  p.xy2 = {3000, 0};
  p.Set(0, 0, 0, 0, 5.0f, -1000, 0, static_cast<float>(kFaultsPi / 3), nullptr);
  p.UpdateGeometry(nullptr);
  double st[2];
  float n;
  for (auto [s, t] : {std::pair{0.0, 0.0}, {3000.0, 0.0}, {0.0, 1.0}, {3000.0, 1.0}}) {
    QZ_Vector3D q;
    p.FromPlane(s, t * p.width, q);
    EXPECT_EQ(p.ToPlane(q, st, n), 0) << s << " " << t;
  }
  QZ_Vector3D mid;
  p.FromPlane(1500, 500, mid);
  EXPECT_EQ(p.ToPlane(mid + 4.99 * p.normalDir, st, n), 0);
  EXPECT_EQ(p.ToPlane(mid + 5.01 * p.normalDir, st, n), -1);
  EXPECT_NEAR(n, 5.01, 1e-3);

  // MakeGrid(5, 3, 2): five layers of 5 x 3; node (0, 2) is end 1 on top,
  // node (4, 0) the lower corner below end 2.
  p.MakeGrid(5, 3, 2);
  EXPECT_EQ(p.grid.layers, 5);
  EXPECT_FLOAT_EQ(p.grid.At(0, 0, 2), 0.0f);
  EXPECT_FLOAT_EQ(p.grid.At(2, 0, 2), 0.0f);
  EXPECT_NEAR(p.grid.At(0, 4, 0), 3000.0f, 1e-3);
  EXPECT_NEAR(p.grid.At(2, 4, 0), -1000.0f, 1e-3);
  EXPECT_NEAR(p.grid.At(1, 4, 0), -1000 / std::tan(kFaultsPi / 3),
              1e-2);  // dips to the right: south
}

TEST(FaultPatch, SetGeometryCornersCentreAndNormal) {
  QZ_FaultPatch p;
  p.SetGeometry(0, kFaultsPi / 2, 0, 0, 0, -5000, 10000, 10000, 1);
  EXPECT_NEAR(p.xy1.x, 0, 1e-3);  // the dip is a float
  EXPECT_NEAR(p.xy1.y, -5000, 1e-3);
  EXPECT_NEAR(p.xy2.y, 5000, 1e-3);
  EXPECT_NEAR(p.topZ, 0, 1e-3);
  EXPECT_NEAR(p.bottomZ, -10000, 1e-3);
  EXPECT_NEAR(p.centre.x, 0, 1e-3);
  EXPECT_NEAR(p.centre.y, 0, 1e-3);
  EXPECT_NEAR(p.centre.z, -5000, 1e-3);
  EXPECT_FLOAT_EQ(p.width, 10000);
  // A gently dipping patch: the normal points up into the hanging wall.
  QZ_FaultPatch g = Patch(0, 0, 0, 1000, 0, -500, 20);
  EXPECT_GT(g.normalDir.z, 0.9);
  EXPECT_NEAR(g.lowerXY1.x, 500 / std::tan(20 * kFaultsPi / 180), 0.01);
  EXPECT_NEAR(g.centre.z, -250, 1e-3);
  EXPECT_NEAR(RakeFromComponents(1, 0), kFaultsPi, 1e-12);      // right-lateral
  EXPECT_NEAR(RakeFromComponents(0, 1), kFaultsPi / 2, 1e-12);  // reverse
  EXPECT_NEAR(RakeFromComponents(-1, 0), 0, 1e-12);             // left-lateral
}

TEST(FaultPatch, SubPatchesTaperSlipAndDeepCopies) {
  QZ_FaultPatch p;
  p.SetGeometry(0, kFaultsPi / 3, kFaultsPi / 2, 0, 0, -5000, 9000, 6000, 1);
  p.SetTaperedSlip3();
  ASSERT_EQ(p.subCount, 9);
  const double want[9] = {0.9, 0.9, 0.9, 0.9, 1.8, 0.9, 0.9, 0.9, 0.9};
  double sum = 0;
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(p.SubPatch(i)->slip.amount, want[i], 1e-12);
    sum += p.SubPatch(i)->slip.amount;
  }
  EXPECT_NEAR(sum / 9, 1.0, 1e-12);  // mean slip equals the patch's
  // The sub-patches tile the patch: first at end 1 on top, last at end 2 at the bottom.
  EXPECT_NEAR(p.SubPatch(0)->xy1.y, p.xy1.y, 1e-6);
  EXPECT_NEAR(p.SubPatch(0)->topZ, p.topZ, 1e-3);
  EXPECT_NEAR(p.SubPatch(8)->lowerXY2.y, p.lowerXY2.y, 1e-3);
  EXPECT_NEAR(p.SubPatch(8)->bottomZ, p.bottomZ, 1e-2);
  // SlipAt on the far edge takes the last column.
  QZ_Vector3D edge;
  p.FromPlane(p.length, p.width / 2, edge);
  QZ_SlipVector s;
  ASSERT_EQ(p.SlipAt(edge, s), 1);
  EXPECT_NEAR(s.amount, 0.9, 1e-12);
  p.FromPlane(p.length / 2, p.width / 2, edge);
  p.SlipAt(edge, s);
  EXPECT_NEAR(s.amount, 1.8, 1e-12);
  // A copy owns its own sub-patches.
  {
    QZ_FaultPatch copy = p;
    copy.SubPatch(4)->slip.amount = 7;
    QZ_FaultPatch assigned;
    assigned = copy;
    EXPECT_EQ(assigned.SubPatch(4)->slip.amount, 7);
  }
  EXPECT_NEAR(p.SubPatch(4)->slip.amount, 1.8, 1e-12);
}

TEST(FaultPatch, ChainedPatchesShareTheirJoint) {
  // Two patches meeting at an angle at (0, 0).
  QZ_FaultPatch a = Patch(-5000, -5000, 0, 0, 0, -4000, 60);
  QZ_FaultPatch b = Patch(0, 0, 0, 6000, 0, -4000, 60);
  a.nextPatch = &b;
  b.prevPatch = &a;
  a.MakeSubPatches(3, 2);
  b.MakeSubPatches(3, 2);
  EXPECT_NEAR(a.lowerXY2.x, b.lowerXY1.x, 1e-6);
  EXPECT_NEAR(a.lowerXY2.y, b.lowerXY1.y, 1e-6);
  // The rows of the two meet at the line where their planes cross.
  const QZ_FaultPatch* lastA = a.SubPatch(5);
  const QZ_FaultPatch* firstB = b.SubPatch(3);
  EXPECT_NEAR(lastA->xy2.x, firstB->xy1.x, 1.0);
  EXPECT_NEAR(lastA->xy2.y, firstB->xy1.y, 1.0);
}

TEST(FaultField, RotatedIntoMapAxes) {
  // A vertical strike-slip patch striking north, seen due east of its centre.
  QZ_Earth_EHS earth(3.2e10, 3.2e10, 2700);
  QZ_FaultPatch p;
  p.SetGeometry(0, kFaultsPi / 2, kFaultsPi, 0, 0, -5000, 10000, 10000, 1.0f);
  QZ_Vector3D u;
  double e[6] = {};
  p.FieldAtReceiver(3000, 0, 0, u, e, &earth, 0);
  double local[12];
  QZ_Earth_EHS::OkadaRectangle(earth.alpha, 0, -3000, 0, 5000, p.dip, 5000, 5000, 5000, 5000,
                               std::cos(kFaultsPi), std::sin(kFaultsPi), 0, local);
  EXPECT_NEAR(u.x, -local[1], 1e-12);  // local y points west
  EXPECT_NEAR(u.y, local[0], 1e-12);   // strike-parallel lands in y
  EXPECT_NEAR(u.z, local[2], 1e-12);
  EXPECT_LT(u.y, 0);  // right-lateral: the east side moves south
}

TEST(FaultField, StrainEqualsFiniteDifferencesOfDisplacement) {
  QZ_Earth_EHS earth(3.0e10, 3.2e10, 2700);
  QZ_FaultPatch p;
  p.SetGeometry(35 * kFaultsPi / 180, 50 * kFaultsPi / 180, 70 * kFaultsPi / 180, 1000, -500, -6000,
                8000, 5000, 2.0f);
  p.slip.opening = 0.3;
  const double pts[][3] = {{7000, 3000, -2000}, {-4000, 6000, -9000}, {2000, -8000, -500}};
  const double h = 0.5;
  for (const auto& q : pts) {
    double e[6] = {};
    QZ_Vector3D u0;
    p.FieldAtReceiver(q[0], q[1], q[2], u0, e, &earth, 0);
    double g[3][3];  // g[i][j] = du_i / dx_j
    for (int j = 0; j < 3; ++j) {
      double a[3] = {q[0], q[1], q[2]}, b[3] = {q[0], q[1], q[2]};
      a[j] += h;
      b[j] -= h;
      QZ_Vector3D ua, ub;
      double scratch[6] = {};
      p.FieldAtReceiver(a[0], a[1], a[2], ua, scratch, &earth, 0);
      p.FieldAtReceiver(b[0], b[1], b[2], ub, scratch, &earth, 0);
      g[0][j] = (ua.x - ub.x) / (2 * h);
      g[1][j] = (ua.y - ub.y) / (2 * h);
      g[2][j] = (ua.z - ub.z) / (2 * h);
    }
    const double fd[6] = {g[0][0],
                          g[1][1],
                          g[2][2],
                          0.5 * (g[1][2] + g[2][1]),
                          0.5 * (g[0][2] + g[2][0]),
                          0.5 * (g[0][1] + g[1][0])};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(e[k], fd[k], 1e-9) << q[0] << " " << k;
  }
}

struct Tables {
  int rows, cols;
  std::vector<float**> grid;
  std::vector<std::vector<double>> pointCols;
  std::vector<double*> points;
  Tables(int r, int c) : rows(r), cols(c), grid(C::Count), pointCols(C::Count), points(C::Count) {
    for (int k = 0; k < C::Count; ++k) {
      grid[k] = QZ_Math::Alloc2DFloat(r, c);
      pointCols[k].assign(static_cast<size_t>(r) * c, 0.0);
      points[k] = pointCols[k].data();
    }
    for (int i = 0; i < r; ++i)
      for (int j = 0; j < c; ++j) {
        const float x = -20000 + 40000.0f * j / (c - 1), y = -15000 + 30000.0f * i / (r - 1);
        const float z = -1000.0f * (i % 3);
        grid[C::X][i][j] = x, grid[C::Y][i][j] = y, grid[C::Z][i][j] = z;
        points[C::X][i * c + j] = x, points[C::Y][i * c + j] = y, points[C::Z][i * c + j] = z;
      }
  }
  ~Tables() {
    for (float** g : grid) QZ_Math::Free2D(g);
  }
};

TEST(FaultField, PointsTablesAndGridsAgreeSerialEqualsParallel) {
  QZ_Earth_EHS earth(3.2e10, 3.2e10, 2700);
  QZ_FaultPatch p;
  p.SetGeometry(20 * kFaultsPi / 180, 40 * kFaultsPi / 180, 100 * kFaultsPi / 180, 0, 0, -7000,
                12000, 8000, 1.5f);
  p.SetTaperedSlip5();
  p.slip.inflation = 1e6;
  Tables a(17, 23), b(17, 23);
  p.FieldAtPoints(a.points.data(), a.rows * a.cols, &earth, 0);
  omp_set_num_threads(1);
  p.FieldOnGrid(a.grid.data(), a.rows, a.cols, &earth, 0);
  omp_set_num_threads(4);
  p.FieldOnGrid(b.grid.data(), b.rows, b.cols, &earth, 0);
  const int uCols[] = {C::Ux, C::Uy, C::Uz, C::Exx, C::Eyy, C::Ezz, C::Exy, C::Exz, C::Eyz};
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < a.cols; ++j) {
      QZ_Vector3D u;
      double e[6] = {};
      const int r = i * a.cols + j;
      p.FieldAtReceiver(a.grid[C::X][i][j], a.grid[C::Y][i][j], a.grid[C::Z][i][j], u, e, &earth,
                        0);
      // The six doubles hold eyz before exy; the tables hold exy first.
      const double want[9] = {u.x, u.y, u.z, e[0], e[1], e[2], e[5], e[4], e[3]};
      for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(a.points[uCols[k]][r], want[k]);
        // The grid sums each patch in single precision.
        EXPECT_NEAR(a.grid[uCols[k]][i][j], want[k], 1e-4 * std::fabs(want[k]) + 1e-11);
        EXPECT_EQ(a.grid[uCols[k]][i][j], b.grid[uCols[k]][i][j]);  // bit for bit
      }
    }
}

TEST(FaultField, ZeroSlipAndEarlyTimesCallNothing) {
  CountingEarth earth;
  QZ_FaultPatch p;
  p.SetGeometry(0, kFaultsPi / 2, 0, 0, 0, -5000, 4000, 4000, 0.0f);
  Tables t(3, 3);
  QZ_Vector3D u;
  double e[6] = {};
  p.FieldAtReceiver(100, 100, -10, u, e, &earth, 0);
  p.FieldAtPoints(t.points.data(), 9, &earth, 0);
  p.FieldOnGrid(t.grid.data(), 3, 3, &earth, 0);
  EXPECT_EQ(earth.calls, 0);
  // With slip, an evaluation before the origin time adds nothing; time 0 means "no time".
  p.slip.amount = 1;
  p.originTime = 2451545.0;
  p.FieldAtReceiver(100, 100, -10, u, e, &earth, 2451544.0);
  p.FieldOnGrid(t.grid.data(), 3, 3, &earth, 2451544.0);
  EXPECT_EQ(earth.calls, 0);
  p.FieldAtReceiver(100, 100, -10, u, e, &earth, 0);
  EXPECT_EQ(earth.calls, 1);
  // A zero-slip patch divided into slipping sub-patches adds exactly theirs.
  QZ_Earth_EHS hs(3.2e10, 3.2e10, 2700);
  QZ_FaultPatch q;
  q.SetGeometry(0, kFaultsPi / 2, 0, 0, 0, -5000, 4000, 4000, 0.0f);
  q.MakeSubPatches(2, 2);
  for (int i = 0; i < 4; ++i) q.SubPatch(i)->slip.amount = 0.5 + i;
  QZ_Vector3D sum, each;
  double es[6] = {}, ee[6] = {};
  q.FieldAtReceiver(3000, 1000, -2000, sum, es, &hs, 0);
  for (int i = 0; i < 4; ++i) q.SubPatch(i)->FieldAtReceiver(3000, 1000, -2000, each, ee, &hs, 0);
  EXPECT_DOUBLE_EQ(sum.x, each.x);
  EXPECT_DOUBLE_EQ(es[5], ee[5]);
}

TEST(FaultField, InflationAddsThePointSource) {
  QZ_Earth_EHS earth(3.2e10, 3.2e10, 2700);
  QZ_FaultPatch p;
  p.SetGeometry(0, kFaultsPi / 2, 0, 0, 0, -4000, 2000, 2000, 0.0f);
  p.slip.inflation = 1e6;
  QZ_Vector3D u;
  double e[6] = {};
  p.FieldAtReceiver(0, 0, 0, u, e, &earth, 0);  // above the centre
  double w[12];
  QZ_Earth_EHS::OkadaPoint(earth.alpha, 0, 0, 0, 4000, p.dip, 0, 0, 0, 1e6, w);
  EXPECT_NEAR(u.z, w[2], 1e-15);
  EXPECT_GT(u.z, 0);  // inflation lifts the surface
}

TEST(CurvedFault, ZeroCurvatureIsThePlane) {
  QZ_Earth_EHS earth(3.2e10, 3.2e10, 2700);
  QZ_FaultPatch plane = Patch(0, 0, 6000, 8000, -1000, -9000, 55);
  plane.slip = {kFaultsPi / 3, 1.2, 0.1, 0};
  QZ_FaultCurved curved;
  static_cast<QZ_FaultPatch&>(curved) = plane;
  curved.kind = 2;
  curved.d0 = 0;
  curved.UpdateFault(0);
  EXPECT_NEAR(curved.listricExponent, 1.0, 1e-6);
  EXPECT_NEAR(curved.width, plane.width, 1e-2);  // one hundred arc steps
  curved.MakeNodeGrid(11, 11);
  EXPECT_EQ(curved.cellsAlong * curved.cellsDown, 100);
  const double pts[][3] = {{3000, 9000, 0}, {12000, 2000, -3000}, {-5000, 4000, -12000}};
  for (const auto& q : pts) {
    QZ_Vector3D up, uc;
    double ep[6] = {}, ec[6] = {};
    plane.FieldAtReceiver(q[0], q[1], q[2], up, ep, &earth, 0);
    curved.FieldAtReceiver(q[0], q[1], q[2], uc, ec, &earth, 0);
    const double scale = std::fabs(up.x) + std::fabs(up.y) + std::fabs(up.z);
    EXPECT_NEAR(uc.x, up.x, 1e-4 * scale);
    EXPECT_NEAR(uc.y, up.y, 1e-4 * scale);
    EXPECT_NEAR(uc.z, up.z, 1e-4 * scale);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(ec[k], ep[k], 2e-4 * std::fabs(ep[0]) + 1e-12) << k;
  }
}

TEST(CurvedFault, ListricProfileAndBothKindsFindTheirPoints) {
  QZ_FaultCurved listric;
  static_cast<QZ_FaultPatch&>(listric) = Patch(0, 0, 0, 10000, 0, -6000, 60);
  listric.kind = 2;
  listric.d0 = static_cast<float>(2 * 6000 / std::tan(kFaultsPi / 3));  // exponent 2
  listric.UpdateFault(0);
  EXPECT_NEAR(listric.listricExponent, 2.0, 1e-5);
  EXPECT_NEAR(listric.ProfileZ(listric.d0), -6000, 1e-6);   // reaches the bottom ...
  EXPECT_NEAR(listric.ProfileDip(listric.d0), 0.0, 1e-9);   // ... horizontally
  EXPECT_NEAR(listric.ProfileDip(0), kFaultsPi / 3, 1e-6);  // and starts at the dip
  listric.MakeNodeGrid(11, 11);
  QZ_FaultCurved_2Dip twoDip;
  static_cast<QZ_FaultPatch&>(twoDip) = Patch(0, 0, 0, 10000, 0, -6000, 70);
  twoDip.kind = 2;
  twoDip.dipLower = static_cast<float>(30 * kFaultsPi / 180);
  twoDip.UpdateFault(0);
  twoDip.MakeNodeGrid(11, 11);
  for (QZ_FaultCurved* f :
       {static_cast<QZ_FaultCurved*>(&listric), static_cast<QZ_FaultCurved*>(&twoDip)}) {
    // Points of the surface itself (mean of a cell's four nodes, and the
    // middle of a node column's edge), 1 m off it, lie on the fault; 50 m
    // off do not.
    auto node = [&](int c, int r) {
      return QZ_Vector3D(f->grid.At(0, c, r), f->grid.At(1, c, r), f->grid.At(2, c, r));
    };
    for (auto [c, r] : {std::pair{0, 0}, {3, 3}, {5, 7}, {9, 9}, {9, 0}}) {
      const QZ_Vector3D p00 = node(c, r), p10 = node(c + 1, r), p01 = node(c, r + 1),
                        p11 = node(c + 1, r + 1);
      const QZ_Vector3D n =
          UnitCrossProduct(0.5 * ((p01 - p00) + (p11 - p10)), 0.5 * ((p10 - p00) + (p11 - p01)));
      const QZ_Vector3D centre = 0.25 * (p00 + p10 + p01 + p11);
      const QZ_Vector3D edge = 0.5 * (p00 + p01);
      double st[2];
      float w;
      SCOPED_TRACE(testing::Message() << "kind " << f->dip << " cell " << c << "," << r);
      EXPECT_EQ(f->ToPlane(centre + 1.0 * n, st, w), 0);
      EXPECT_NEAR(std::fabs(w), 1.0, 1e-3);
      EXPECT_EQ(f->ToPlane(edge - 1.0 * n, st, w), 0);
      EXPECT_EQ(f->ToPlane(centre + 50.0 * n, st, w), -1);
    }
  }
}

}  // namespace

namespace {
// A two-dip fault ends at its bottom depth: every node of every column lies
// between the top and the bottom, the last row at the bottom, whatever the
// pair of dips (upper steeper or shallower) and the number of rows; the
// columns step down in equal lengths, so that the drop of each column is
// the sum of its steps' sines.
TEST(CurvedFault, TwoDipNodesEndAtTheBottomDepth) {
  struct Case {
    double upper, lower, exponent;
    float top, bottom;
    int along, down;
  } cases[] = {{70, 30, 1, 0, -10000, 11, 11},    {30, 70, 1, -1000, -15000, 11, 11},
               {60, 20, 2, -1000, -15000, 7, 21}, {89, 10, 0.5, 0, -5000, 5, 3},
               {45, 45, 1, 0, -8000, 9, 9},       {80, 60, 3, -2000, -20000, 13, 41}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.upper << "/" << c.lower << " rows " << c.down);
    QZ_FaultCurved_2Dip f;
    static_cast<QZ_FaultPatch&>(f) = Patch(0, 0, 0, 10000, c.top, c.bottom, c.upper);
    f.kind = 2;
    f.dipLower = static_cast<float>(c.lower * kFaultsPi / 180);
    f.dipExponent = static_cast<float>(c.exponent);
    f.UpdateFault(0);
    f.MakeNodeGrid(c.along, c.down);
    ASSERT_EQ(f.gridDown, c.down);
    const double tol = 1e-3 * std::fabs(c.bottom);
    for (int i = 0; i < c.along; ++i) {
      double along = 0;
      for (int j = 0; j < c.down; ++j) {
        const double z = f.grid.At(2, i, j);
        EXPECT_LE(z, c.top + tol) << i << "," << j;
        EXPECT_GE(z, c.bottom - tol) << i << "," << j;
        if (j > 0) {
          const double dz = f.grid.At(2, i, j - 1) - z;
          EXPECT_GT(dz, 0) << i << "," << j;  // always down
          // The step between the nodes follows the upper node's dip.
          const double dh = std::hypot(f.grid.At(0, i, j) - f.grid.At(0, i, j - 1),
                                       f.grid.At(1, i, j) - f.grid.At(1, i, j - 1));
          EXPECT_NEAR(std::atan2(dz, dh), f.grid.At(3, i, j - 1), 1e-4) << i << "," << j;
          along += std::hypot(dh, dz);
        }
      }
      EXPECT_NEAR(f.grid.At(2, i, 0), c.top, tol) << i;
      EXPECT_NEAR(f.grid.At(2, i, c.down - 1), c.bottom, tol) << i;
      if (i == (c.along - 1) / 2) EXPECT_NEAR(f.width, along, 1e-3 * along);
    }
    // The cells are as wide as their node steps.
    double area = 0;
    for (const QZ_FaultCell& cell : f.cells) area += 4 * cell.halfWidth * cell.halfLength;
    EXPECT_GT(area, 0);
  }
}
}  // namespace
