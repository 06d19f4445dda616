// Strain rate and rotation from GPS velocities: per triangle, least squares
// on a grid and collocation on a grid, against affine velocity fields (which
// the estimates must reproduce exactly) and a closed-form kernel sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Palette.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapMesh.h"
#include "platform/JobControl.h"

namespace {

// An affine field in map metres about (x0, y0): ve = u0 + a dx + b dy,
// vn = v0 + c dx + d dy (mm/yr).
struct StrainField {
  double u0, v0, a, b, c, d;
  double x0 = 0, y0 = 0;
  void At(double x, double y, float* ve, float* vn) const {
    *ve = float(u0 + a * (x - x0) + b * (y - y0));
    *vn = float(v0 + c * (x - x0) + d * (y - y0));
  }
  // e_d, e_s, azimuth and rotation of the field (clockwise rotation
  // positive: ve = w dy, vn = -w dx).
  void Expected(double out[4]) const {
    const double exx = a, eyy = d, exy = (b + c) / 2, w = (b - c) / 2;
    out[0] = (exx + eyy) * 1e6;
    out[1] = std::sqrt((exx - eyy) * (exx - eyy) + 4 * exy * exy) * 1e6;
    out[2] = 0.5 * std::atan2(2 * exy, exx - eyy) * 180 / M_PI;
    out[3] = w * 1000;
  }
};

// Stations on a jittered lattice over (137.2..138.8, 35.2..36.8), n by n.
void StrainStations(QZ_GmapGPS& g, const QZ_GeoProj& p, const StrainField& f, int n) {
  std::vector<QZ_TriMeshPoint>& pts = g.GetPointList();
  pts.clear();
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      QZ_TriMeshPoint s;
      s.x = 137.2 + 1.6 * (i + 0.3 * std::sin(7.0 * j + i)) / (n - 1);
      s.y = 35.2 + 1.6 * (j + 0.3 * std::cos(3.0 * i + j)) / (n - 1);
      double m[2];
      p.ToMapXY(s.x, s.y, m);
      f.At(m[0], m[1], &s.values[2], &s.values[3]);
      s.values[0] = std::hypot(s.values[2], s.values[3]);
      s.values[1] = 0.1f;
      s.flag = 100;
      pts.push_back(s);
    }
  g.varCount = 6;
  g.SetDataBox(137, 139, 35, 37, 0, 0);
  g.InitOptions();
  g.Triangulate();
}

QZ_GeoProj_UTM StrainProjection() {
  QZ_GeoProj_UTM p(138, 36, -1);
  p.SetRegion(137, 139, 35, 37, 0, 0);
  return p;
}

}  // namespace

TEST(GpsStrain, TrianglesReproduceAffineFieldsExactly) {
  const QZ_GeoProj_UTM p = StrainProjection();
  double origin[2];
  p.ToMapXY(138, 36, origin);
  // A table of fields: uniform, east-west extension, pure shear, rotation,
  // and a mixture.
  // Strain rates of 10 to 60 per 1e-9 per year, as across plate
  // boundaries.
  const StrainField fields[] = {{3, -2, 0, 0, 0, 0},
                                {0, 0, 1e-5, 0, 0, 0},
                                {1, 1, 0, 2e-5, 2e-5, 0},
                                {0, 0, 0, 3e-5, -3e-5, 0},
                                {5, 4, -4e-5, 1e-5, 6e-5, 2.5e-5}};
  for (StrainField f : fields) {
    f.x0 = origin[0], f.y0 = origin[1];
    QZ_GmapGPS g("", "GPS");
    StrainStations(g, p, f, 8);
    ASSERT_TRUE(g.IsTriangulated());
    auto out = g.StrainFromTriangles(const_cast<QZ_GeoProj_UTM*>(&p));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetTitle(), "Strain");
    EXPECT_EQ(out->varCount, 6);
    EXPECT_EQ(out->currentVar, 1);
    EXPECT_TRUE(out->IsTriangulated());
    EXPECT_EQ(out->varNames[4], "Ax");
    EXPECT_EQ(out->varUnits[5], "mDeg");
    // Every triangle lies inside the region: one point each.
    EXPECT_EQ(out->GetPointList().size(), g.GetGeometry().triangles.size());
    EXPECT_GT(out->GetPointList().size(), 98u);
    double e[4];
    f.Expected(e);
    // The velocities are floats: a few 1e-7 mm/yr on slender hull triangles.
    const double tol = 1e-3 * std::max(1.0, e[1]);
    for (const QZ_TriMeshPoint& q : out->GetPointList()) {
      EXPECT_NEAR(q.values[2], e[0], tol);
      EXPECT_NEAR(q.values[3], e[1], tol);
      if (e[1] > 1e-3) {
        EXPECT_NEAR(q.values[4], e[2], 0.01);
      }
      EXPECT_NEAR(q.values[5], e[3], 1e-3 * tol);
      if (f.a == 0 && f.b == 0 && f.c == 0 && f.d == 0) {  // uniform
        EXPECT_NEAR(q.values[0], f.u0, 1e-5);
        EXPECT_NEAR(q.values[1], f.v0, 1e-5);
      }
    }
  }
  // A region that holds no triangle gives no layer.
  QZ_GmapGPS g("", "GPS");
  StrainStations(g, p, {1, 1, 0, 0, 0, 0}, 6);
  QZ_GeoProj_UTM far(150, 36, -1);
  far.SetRegion(149, 151, 35, 37, 0, 0);
  EXPECT_FALSE(g.StrainFromTriangles(&far));
}

TEST(GpsStrain, LeastSquaresGridRecoversExtensionAndMarksSparseNodes) {
  QZ_GeoProj_UTM p = StrainProjection();
  double origin[2];
  p.ToMapXY(137, 35, origin);
  // ve = 1e-3 dx mm/yr: east-west extension of 1e-3 per year per metre.
  StrainField f{0, 0, 1e-3, 0, 0, 0, origin[0], origin[1]};
  QZ_GmapGPS g("", "GPS");
  StrainStations(g, p, f, 12);
  g.GetOptionRow(19)->value = 20;  // reach 80 km
  auto grid = g.StrainLeastSquaresGrid(&p, 11, 11);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->nx, 11);
  EXPECT_EQ(grid->ny, 11);
  EXPECT_EQ(grid->varCount, 6);
  EXPECT_EQ(grid->varNames[4], "Az");
  EXPECT_EQ(grid->varUnits[4], "Deg");
  EXPECT_FLOAT_EQ(grid->varMin[2], -100);
  EXPECT_EQ(grid->GetTitle(), "Strain");
  EXPECT_EQ(grid->palette->type, 7);
  int estimated = 0;
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 11; ++i) {
      const int c = j * 11 + i;
      if (grid->reliability[std::size_t(c)] != 0.1f) continue;
      ++estimated;
      double node[2];
      p.ToMapXY(137 + 0.2 * i, 35 + 0.2 * j, node);
      EXPECT_NEAR(grid->Var(0)[c], 1e-3 * (node[0] - origin[0]), 1e-3);
      EXPECT_NEAR(grid->Var(1)[c], 0, 1e-3);
      EXPECT_NEAR(grid->Var(2)[c], 1000, 1e-2);
      EXPECT_NEAR(grid->Var(3)[c], 1000, 1e-2);
      EXPECT_NEAR(grid->Var(4)[c], 0, 1e-3);
      EXPECT_NEAR(grid->Var(5)[c], 0, 1e-4);
    }
  EXPECT_EQ(estimated, 121);  // stations about 15 km apart cover every node

  // One node in the middle: 5 stations within 4 R give an estimate, 4 do
  // not; a fifth just beyond 4 R is not used.
  QZ_GeoProj_UTM q = StrainProjection();
  q.SetRegion(137.9, 138.1, 35.9, 36.1, 0, 0);
  double centre[2];
  q.ToMapXY(138, 36, centre);
  auto place = [&](QZ_GmapGPS& layer, const std::vector<std::pair<double, double>>& offsets) {
    std::vector<QZ_TriMeshPoint>& pts = layer.GetPointList();
    pts.clear();
    for (auto [dx, dy] : offsets) {
      QZ_TriMeshPoint s;
      double ll[2];
      q.ToLoLa(centre[0] + dx, centre[1] + dy, ll);
      s.x = ll[0], s.y = ll[1];
      s.values[2] = float(1e-4 * dx), s.values[3] = 2;
      pts.push_back(s);
    }
    layer.varCount = 6;
    layer.InitOptions();
    layer.GetOptionRow(19)->value = 1;  // reach 4 km
  };
  const std::vector<std::pair<double, double>> four = {
      {1000, 0}, {-1000, 500}, {0, 1500}, {300, -2000}};
  QZ_GmapGPS sparse("", "GPS");
  auto five = four;
  five.push_back({4040, 0});
  place(sparse, five);
  auto g2 = sparse.StrainLeastSquaresGrid(&q, 3, 3);
  ASSERT_TRUE(g2);
  EXPECT_FLOAT_EQ(g2->Var(2)[4], -1.1e25f);
  EXPECT_FLOAT_EQ(g2->Var(5)[4], -1.1e25f);
  EXPECT_FLOAT_EQ(g2->reliability[4], 10.0f);
  five.back() = {3960, 0};
  place(sparse, five);
  g2 = sparse.StrainLeastSquaresGrid(&q, 3, 3);
  EXPECT_FLOAT_EQ(g2->reliability[4], 0.1f);
  EXPECT_NEAR(g2->Var(2)[4], 100, 0.1);
  EXPECT_NEAR(g2->Var(1)[4], 2, 1e-3);
  EXPECT_FALSE(sparse.StrainLeastSquaresGrid(&q, 1, 3));
}

TEST(GpsStrain, CollocationFollowsTheKernelGradient) {
  QZ_GeoProj_UTM q = StrainProjection();
  q.SetRegion(137.5, 138.5, 35.5, 36.5, 0, 0);
  double centre[2];
  q.ToMapXY(138, 36, centre);
  // Two stations 5 km east and west of the middle node moving apart at
  // 2 mm/yr, four still ones 40 km off (out of the kernel's reach): the
  // gradient at the node is 2 o g (d e V + (-d) e (-V)), o = 1/D^2,
  // e = exp(-o d^2), g = C / (C + N).
  const double d = 5000, V = 2, D = 10000, C = 0.5, N = 0.1;
  const double o = 1 / (D * D), gain = C / (C + N), e = std::exp(-o * d * d);
  const double exx = 2 * o * gain * (d * e * V + d * e * V);
  struct S {
    double dx, dy, ve, vn;
  };
  const S stations[] = {{d, 0, V, 0},      {-d, 0, -V, 0},   {40000, 0, 0, 0},
                        {-40000, 0, 0, 0}, {0, 40000, 0, 0}, {0, -40000, 0, 0}};
  QZ_GmapGPS g("", "GPS");
  for (const S& s : stations) {
    QZ_TriMeshPoint t;
    double ll[2];
    q.ToLoLa(centre[0] + s.dx, centre[1] + s.dy, ll);
    t.x = ll[0], t.y = ll[1];
    t.values[2] = float(s.ve), t.values[3] = float(s.vn);
    g.GetPointList().push_back(t);
  }
  g.varCount = 6;
  g.InitOptions();
  g.GetOptionRow(21)->value = C, g.GetOptionRow(21)->value2 = C;
  g.GetOptionRow(22)->value = N, g.GetOptionRow(22)->value2 = N;
  g.GetOptionRow(23)->value = D / 1000, g.GetOptionRow(23)->value2 = D / 1000;
  auto grid = g.StrainCollocationGrid(&q, 3, 3);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->varCount, 5);
  EXPECT_EQ(grid->GetPath(), "Beta");
  const int mid = 4;
  EXPECT_FLOAT_EQ(grid->reliability[mid], 0.1f);
  EXPECT_NEAR(grid->Var(0)[mid], 0, 1e-3);  // the two cancel; the mean is 0
  // Extension is positive: e_d = exx 1e6, e_s the same, azimuth 0.
  EXPECT_NEAR(grid->Var(2)[mid], exx * 1e6, 1e-3 * exx * 1e6);
  EXPECT_NEAR(grid->Var(3)[mid], exx * 1e6, 1e-3 * exx * 1e6);
  EXPECT_NEAR(grid->Var(4)[mid], 0, 0.05);
  // The layer's velocities are unchanged.
  EXPECT_FLOAT_EQ(g.GetPointList()[0].values[2], float(V));
  // A uniform field has nothing left after the mean: all zero.
  for (QZ_TriMeshPoint& t : g.GetPointList()) t.values[2] = 3, t.values[3] = -1;
  grid = g.StrainCollocationGrid(&q, 3, 3);
  for (int c = 0; c < 9; ++c)
    for (int v = 0; v < 5; ++v) EXPECT_NEAR(grid->Var(v)[c], 0, 1e-9);
  // With 4 stations in the region every node carries the marker.
  g.GetPointList().resize(4);
  grid = g.StrainCollocationGrid(&q, 3, 3);
  for (int c = 0; c < 9; ++c) EXPECT_FLOAT_EQ(grid->Var(2)[c], -1.1e25f);
}

// The method row and the grid and collocation rows are edited by hand: sizes
// out of range and collocation without a correlation distance are refused
// with the reason; a good choice names the layer "Strain".
TEST(GpsStrain, ChosenMethodChecksItsRows) {
  QZ_GeoProj_UTM p = StrainProjection();
  QZ_GmapGPS g("", "GPS");
  StrainStations(g, p, {1, 2, 1e-5, 0, 0, 0}, 6);
  const struct {
    int method;
    double nx, ny, d0;
    bool made;
  } kCases[] = {{0, 1, 1, 20, true},
                {1, 10, 10, 20, true},
                {2, 10, 10, 20, true},
                {1, 1, 10, 20, false},
                {2, 10, 0, 20, false},
                {1, 1e12, 10, 20, false},
                {1, 10, NAN, 20, false},
                {2, 10, 10, 0, false},
                {1, 10, 10, 0, true},
                // Whole node counts only, and grids within their node limit
                // (refused before a byte of them is allocated).
                {1, 10.5, 10, 20, false},
                {2, 10, 9.99, 20, false},
                {1, 10000, 10000, 20, false},
                {2, 2001, 2000, 20, false}};
  for (const auto& c : kCases) {
    g.GetOptionRow(24)->value = c.method;
    g.GetOptionRow(25)->value = c.nx, g.GetOptionRow(25)->value2 = c.ny;
    g.GetOptionRow(23)->value = c.d0, g.GetOptionRow(23)->value2 = c.d0;
    std::string why;
    std::unique_ptr<QZ_Gmap> made = g.StrainOfChosenMethod(&p, &why);
    EXPECT_EQ(bool(made), c.made) << c.method << " " << c.nx << " " << c.ny << " " << c.d0;
    if (made) {
      EXPECT_EQ(made->GetTitle(), "Strain");
      EXPECT_TRUE(why.empty());
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
  EXPECT_FALSE(g.StrainOfChosenMethod(nullptr, nullptr));
}

// The grids as the worker thread makes them: with a job watching, the same
// values as without, the rows counted of all; a Stop gives no grid and says
// so. The table runs over both grid methods.
TEST(GpsStrain, GridsUnderAJobMatchTheDirectOnesCountTheirRowsAndStop) {
  QZ_GeoProj_UTM p = StrainProjection();
  QZ_GmapGPS g("", "GPS");
  StrainStations(g, p, {1, 2, 1e-5, 2e-6, -3e-6, 1e-6}, 6);
  g.GetOptionRow(25)->value = 40, g.GetOptionRow(25)->value2 = 30;
  g.GetOptionRow(23)->value = 20, g.GetOptionRow(23)->value2 = 20;
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    g.GetOptionRow(24)->value = method;
    ASSERT_TRUE(g.StrainMakesGrid());
    std::string why;
    std::unique_ptr<QZ_Gmap> direct = g.StrainOfChosenMethod(&p, &why);
    ASSERT_TRUE(direct) << why;
    platform::JobControl job;
    std::unique_ptr<QZ_Gmap> watched = g.StrainOfChosenMethod(&p, &why, &job);
    ASSERT_TRUE(watched) << why;
    EXPECT_EQ(job.Done(), 30);
    EXPECT_EQ(job.Total(), 30);
    auto* a = dynamic_cast<QZ_GmapMesh*>(direct.get());
    auto* b = dynamic_cast<QZ_GmapMesh*>(watched.get());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->varCount, b->varCount);
    for (int v = 0; v < a->varCount; ++v)
      for (std::size_t c = 0; c < 40u * 30u; ++c) ASSERT_EQ(a->Var(v)[c], b->Var(v)[c]) << v;
    platform::JobControl stopped;
    stopped.RequestStop();
    EXPECT_FALSE(g.StrainOfChosenMethod(&p, &why, &stopped));
    EXPECT_NE(why.find("Stopped by the user"), std::string::npos) << why;
  }
  g.GetOptionRow(24)->value = 0;
  EXPECT_FALSE(g.StrainMakesGrid());  // the triangles stay on the window's thread
}
