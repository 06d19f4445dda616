// Editing and painting whole elevation grids: the closed forms of edge
// repair, nearest-cell resampling, trimming (bounds on the kept cells'
// edges), joined tiles, the decimated copy and spline smoothing, and the
// cell painters, rasteriser and profile on a bitmap.
#include <gtest/gtest.h>
#include <omp.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/Palette.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/ImageKit.h"

namespace {

// cols x rows over the box, each cell value(r, c).
template <class F>
void DemEditGrid(QZ_Dem& d, int cols, int rows, double w, double e, double s, double n, F value) {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20, h.magic2 = 37, h.version = 3, h.valueBytes = 4, h.scale = 1, h.bands = 1;
  h.frameCount = 1;
  h.nx = std::int16_t(cols), h.ny = std::int16_t(rows);
  h.x0 = float(w), h.x1 = float(e), h.y0 = float(s), h.y1 = float(n);
  QZ_Dem::SetUtmExtent(&h);
  ASSERT_EQ(d.Create(h), 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) d.GetGrid()[r][c] = float(value(r, c));
}

float DemEditIndex(int r, int c) { return float(r * 1000 + c); }

TEST(DemEdit, SmallGridsAreRefusedUnchanged) {
  QZ_Dem d;
  DemEditGrid(d, 9, 9, 0, 1, 0, 1, [](int r, int c) { return (r + c) % 2 ? 500 : 0; });
  EXPECT_EQ(d.RepairEdges(), 0);
  EXPECT_EQ(d.SmoothMovingAverage(), 0);
  EXPECT_EQ(d.GetGrid()[0][1], 500.0f);
  QZ_Dem empty;
  EXPECT_EQ(empty.Trim(0, 1, 0, 1), 0);
  EXPECT_EQ(empty.Resample(2, 2), 0);
  EXPECT_EQ(empty.SmoothSpline(20, 4), 0);
}

TEST(DemEdit, RepairEdgesCopiesInnerNeighbourOnJumps) {
  QZ_Dem d;
  // Inner cells 10, edges 10 + 101 on the west and east, 10 + 50 on south.
  DemEditGrid(d, 12, 12, 0, 1, 0, 1, [](int r, int c) {
    if (c == 0 || c == 11) return 111.0;
    if (r == 0) return 60.0;
    return 10.0;
  });
  ASSERT_EQ(d.RepairEdges(), 1);
  for (int r = 1; r < 12; ++r) {
    EXPECT_EQ(d.GetGrid()[r][0], 10.0f) << r;
    EXPECT_EQ(d.GetGrid()[r][11], 10.0f) << r;
  }
  EXPECT_EQ(d.GetGrid()[0][5], 60.0f);  // a jump of 50 stays
  // Corner: the row pass keeps 111 (a jump of 51), the column pass then
  // copies the repaired 10 above it.
  EXPECT_EQ(d.GetGrid()[0][0], 10.0f);
}

TEST(DemEdit, ResamplePicksFloorOfFactorTimesIndex) {
  struct Case {
    int nx, ny, newNx, newNy;
  } cases[] = {{100, 100, 50, 50}, {10, 7, 3, 5}, {6, 6, 12, 9}};
  for (const Case& k : cases) {
    QZ_Dem d;
    DemEditGrid(d, k.nx, k.ny, 130, 131, 30, 31, DemEditIndex);
    d.header.step = 100;
    ASSERT_EQ(d.Resample(k.newNx, k.newNy), 1);
    ASSERT_EQ(d.GetColumnCount(), k.newNx);
    ASSERT_EQ(d.GetRowCount(), k.newNy);
    const double fx = double(k.nx) / k.newNx, fy = double(k.ny) / k.newNy;
    for (int j = 0; j < k.newNy; ++j)
      for (int i = 0; i < k.newNx; ++i)
        ASSERT_EQ(d.GetGrid()[j][i],
                  DemEditIndex(int(std::floor(fy * j)), int(std::floor(fx * i))));
    EXPECT_EQ(d.header.step, int(100 * fy));
    EXPECT_EQ(d.header.x0, 130.0f);
    EXPECT_EQ(d.header.y1, 31.0f);
  }
}

TEST(DemEdit, TrimKeepsWholeCellsAndTheirEdges) {
  // 0.1-degree cells over 130..131 x 30..31.
  struct Case {
    float w, e, s, n;
    int c0, c1, r0, r1;
  } cases[] = {
      {130.2f, 130.5f, 30.1f, 30.7f, 2, 5, 1, 7},      // on cell edges
      {130.25f, 130.57f, 30.14f, 30.72f, 2, 5, 1, 7},  // inside cells
      {130.0f, 131.0f, 30.0f, 31.0f, 0, 10, 0, 10},    // the grid's own box
  };
  for (const Case& k : cases) {
    QZ_Dem d;
    DemEditGrid(d, 10, 10, 130, 131, 30, 31, DemEditIndex);
    ASSERT_EQ(d.Trim(k.w, k.e, k.s, k.n), 1);
    ASSERT_EQ(d.GetColumnCount(), k.c1 - k.c0);
    ASSERT_EQ(d.GetRowCount(), k.r1 - k.r0);
    for (int r = 0; r < k.r1 - k.r0; ++r)
      for (int c = 0; c < k.c1 - k.c0; ++c)
        ASSERT_EQ(d.GetGrid()[r][c], DemEditIndex(r + k.r0, c + k.c0));
    EXPECT_NEAR(d.header.x0, 130 + 0.1 * k.c0, 1e-5);
    EXPECT_NEAR(d.header.x1, 130 + 0.1 * k.c1, 1e-5);
    EXPECT_NEAR(d.header.y0, 30 + 0.1 * k.r0, 1e-5);
    EXPECT_NEAR(d.header.y1, 30 + 0.1 * k.r1, 1e-5);
    EXPECT_GT(d.header.bounds[2], d.header.bounds[0]);
  }
  QZ_Dem d;
  DemEditGrid(d, 10, 10, 130, 131, 30, 31, DemEditIndex);
  EXPECT_EQ(d.Trim(130.2f, 131.3f, 30.1f, 30.5f), 0);  // east beyond the grid
  EXPECT_EQ(d.Trim(129.9f, 130.3f, 30.1f, 30.5f), 0);  // west beyond the grid
  EXPECT_EQ(d.Trim(130.5f, 130.5f, 30.1f, 30.5f), 0);  // no column
  EXPECT_EQ(d.GetColumnCount(), 10);
  EXPECT_EQ(d.header.x1, 131.0f);
}

TEST(DemEdit, AppendNorthAndEastJoinTiles) {
  QTemporaryDir dir;
  const std::string north = dir.path().toStdString() + "/n.lem";
  const std::string east = dir.path().toStdString() + "/e.lem";
  const std::string narrow = dir.path().toStdString() + "/x.lem";
  {
    QZ_Dem t;
    DemEditGrid(t, 6, 4, 130, 131, 31, 32, [](int r, int c) { return 5000 + r * 10 + c; });
    ASSERT_EQ(t.WriteLem(north, false), 1);
    QZ_Dem u;
    DemEditGrid(u, 3, 5, 131, 131.5, 30, 31, [](int r, int c) { return 7000 + r * 10 + c; });
    ASSERT_EQ(u.WriteLem(east, false), 1);
    QZ_Dem v;
    DemEditGrid(v, 5, 4, 130, 131, 31, 32, DemEditIndex);
    ASSERT_EQ(v.WriteLem(narrow, false), 1);
  }
  QZ_Dem d;
  DemEditGrid(d, 6, 5, 130, 131, 30, 31, DemEditIndex);
  EXPECT_EQ(d.AppendNorth(narrow), 0);
  EXPECT_EQ(d.AppendNorth(dir.path().toStdString() + "/missing.lem"), 0);
  EXPECT_EQ(d.GetRowCount(), 5);
  EXPECT_EQ(d.AppendEast(north), 0);  // 4 rows against 5
  ASSERT_EQ(d.AppendEast(east), 1) << d.LastError();
  ASSERT_EQ(d.GetColumnCount(), 9);
  EXPECT_EQ(d.header.x1, 131.5f);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 9; ++c)
      ASSERT_EQ(d.GetGrid()[r][c], c < 6 ? DemEditIndex(r, c) : float(7000 + r * 10 + c - 6));
  QZ_Dem e;
  DemEditGrid(e, 6, 5, 130, 131, 30, 31, DemEditIndex);
  ASSERT_EQ(e.AppendNorth(north), 1) << e.LastError();
  ASSERT_EQ(e.GetRowCount(), 9);
  EXPECT_EQ(e.header.y1, 32.0f);
  EXPECT_EQ(e.header.y0, 30.0f);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 6; ++c)
      ASSERT_EQ(e.GetGrid()[r][c], r < 5 ? DemEditIndex(r, c) : float(5000 + (r - 5) * 10 + c));
}

TEST(DemEdit, WriteDecimatedTakesOddCellsOfFactorTwo) {
  QTemporaryDir dir;
  const std::string p = dir.path().toStdString() + "/half.lem";
  QZ_Dem d;
  DemEditGrid(d, 101, 101, 130, 131, 30, 31, [](int r, int c) { return r * 200 + c; });
  d.header.step = 30;
  EXPECT_EQ(d.WriteDecimated(2, ""), 1);
  ASSERT_EQ(d.WriteDecimated(2, p), 1);
  QZ_Dem h;
  ASSERT_EQ(h.ReadFile(p), 1) << h.LastError();
  ASSERT_EQ(h.GetColumnCount(), 50);
  ASSERT_EQ(h.GetRowCount(), 50);
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 50; ++c) ASSERT_EQ(h.GetGrid()[r][c], float((1 + 2 * r) * 200 + 1 + 2 * c));
  EXPECT_EQ(h.header.x1, 131.0f);
  EXPECT_EQ(d.GetColumnCount(), 101);  // the source stays
}

TEST(DemEdit, SmoothSplineReproducesBicubicPolynomial) {
  QZ_Dem d;
  // Unit-free polynomial of the projected coordinates (km scaled).
  DemEditGrid(d, 60, 45, 139, 140, 35, 36, [](int, int) { return 0.0; });
  const double w = d.header.bounds[0], s = d.header.bounds[1];
  const double e = d.header.bounds[2], n = d.header.bounds[3];
  auto poly = [&](int r, int c) {
    const double x = (w + c * (e - w) / 59 - w) / (e - w);
    const double y = (s + r * (n - s) / 44 - s) / (n - s);
    return 100 + 40 * x - 30 * y + 25 * x * x * y - 60 * x * y * y * y + 80 * x * x * x * y * y;
  };
  for (int r = 0; r < 45; ++r)
    for (int c = 0; c < 60; ++c) d.GetGrid()[r][c] = float(poly(r, c));
  ASSERT_EQ(d.SmoothSpline(8, 4), 1);
  double worst = 0;
  for (int r = 0; r < 45; ++r)
    for (int c = 0; c < 60; ++c) worst = std::max(worst, std::fabs(d.GetGrid()[r][c] - poly(r, c)));
  EXPECT_LT(worst, 1e-3);
  // A bump is flattened by few coefficients; a grid too small for the
  // coefficients is left alone.
  QZ_Dem b;
  DemEditGrid(b, 40, 40, 139, 140, 35, 36,
              [](int r, int c) { return r == 20 && c == 20 ? 100 : 0; });
  ASSERT_EQ(b.SmoothSpline(6, 4), 1);
  EXPECT_LT(b.GetGrid()[20][20], 50.0f);
  QZ_Dem small;
  DemEditGrid(small, 5, 5, 139, 140, 35, 36, DemEditIndex);
  ASSERT_EQ(small.SmoothSpline(20, 4), 1);
  EXPECT_EQ(small.GetGrid()[3][4], DemEditIndex(3, 4));
}

// A plain map of the grid's box painted at 0.01 pixels per map unit (1000
// pixels per degree).
struct DemEditCanvas {
  QZ_GeoProj proj{130.5, 30.5};
  std::unique_ptr<platform::DC> dc = platform::DC::CreateBitmap(1200, 1200);
  DemEditCanvas() { proj.SetRegion(130, 131, 30, 31, 0, 0); }
  int Painted() const {
    int n = 0;
    for (int y = 0; y < 1200; y += 3)
      for (int x = 0; x < 1200; x += 3)
        if (dc->GetPixel(x, y) != platform::RGB(255, 255, 255)) ++n;
    return n;
  }
};

TEST(DemEdit, CellPaintersFillCellsAndSkipVoids) {
  QZ_Pal3C pal;
  pal.Set(0, 100, 0, 0, 300, 0, 1, 0, 0, 1, -1, 1, 0, 0, 1);
  QZ_DemDrawOptions opt;
  QZ_Dem empty;
  DemEditCanvas c0;
  EXPECT_EQ(empty.DrawCells(*c0.dc, 0, 0, &c0.proj, 0.01f, &pal, opt), 0);
  EXPECT_EQ(empty.DrawShadedCells(*c0.dc, 0, 0, &c0.proj, 0.01f, &pal, opt), 0);
  EXPECT_EQ(c0.Painted(), 0);

  QZ_Dem d;
  DemEditGrid(d, 10, 10, 130, 131, 30, 31, [](int r, int c) { return r < 5 ? -30000 : 10 * c; });
  DemEditCanvas c1;
  // y up from the map's north-west corner: start the picture at y = 1100.
  ASSERT_EQ(d.DrawCells(*c1.dc, 50, 1100, &c1.proj, 0.01f, &pal, opt), 1);
  const int half = c1.Painted();
  DemEditGrid(d, 10, 10, 130, 131, 30, 31, [](int, int c) { return 10 * c; });
  DemEditCanvas c2;
  ASSERT_EQ(d.DrawCells(*c2.dc, 50, 1100, &c2.proj, 0.01f, &pal, opt), 1);
  const int full = c2.Painted();
  EXPECT_GT(half, 0);
  EXPECT_NEAR(double(half) / full, 0.5, 0.12);  // the void half stays white
  DemEditCanvas c3;
  ASSERT_EQ(d.DrawShadedCells(*c3.dc, 50, 1100, &c3.proj, 0.01f, &pal, opt), 1);
  EXPECT_GT(c3.Painted(), 0);
  // Legend colours by the integer value; entries that do not exist stay white.
  DemEditGrid(d, 10, 10, 130, 131, 30, 31, [](int, int c) { return c < 5 ? 1.7 : 9.0; });
  DemEditCanvas c4;
  const std::vector<std::uint32_t> legend = {platform::RGB(0, 0, 0), platform::RGB(10, 200, 30)};
  ASSERT_EQ(d.DrawCellsLegend(*c4.dc, 50, 1100, &c4.proj, 0.01f, legend, opt), 1);
  int green = 0, other = 0;
  for (int y = 0; y < 1200; y += 3)
    for (int x = 0; x < 1200; x += 3) {
      const auto p = c4.dc->GetPixel(x, y);
      if (p == platform::RGB(10, 200, 30))
        ++green;
      else if (p != platform::RGB(255, 255, 255))
        ++other;
    }
  EXPECT_GT(green, 0);
  EXPECT_EQ(other, 0);
  // Outside the region nothing is drawn.
  DemEditCanvas c5;
  c5.proj.SetRegion(140, 141, 30, 31, 0, 0);
  EXPECT_EQ(d.DrawCells(*c5.dc, 0, 0, &c5.proj, 0.01f, &pal, opt), 0);
}

TEST(DemEdit, PasteIntoCoversTheSameBox) {
  QZ_GeoProj proj(130.5, 30.5);
  proj.SetRegion(130, 131, 30, 31, 0, 0);
  QZ_Dem src, fine, coarse;
  DemEditGrid(src, 10, 10, 130, 131, 30, 31, DemEditIndex);
  src.header.scale = 2;
  DemEditGrid(coarse, 10, 10, 130, 131, 30, 31, [](int, int) { return -1; });
  ASSERT_EQ(src.PasteInto(coarse, &proj), 1);
  // One cell of the source is one of the target (the block of 2 cells spans
  // two target cells: values fill blocks).
  int hits = 0;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c)
      if (coarse.GetGrid()[r][c] >= 0) {
        ++hits;
        EXPECT_EQ(std::fmod(coarse.GetGrid()[r][c], 2.0f), 0.0f);
      }
  EXPECT_GT(hits, 50);
  DemEditGrid(fine, 3, 3, 130, 131, 30, 31, [](int, int) { return -1; });
  QZ_Dem big;
  DemEditGrid(big, 30, 30, 130, 131, 30, 31, [](int r, int c) { return (r / 10) * 10 + c / 10; });
  ASSERT_EQ(big.PasteInto(fine, &proj), 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(fine.GetGrid()[r][c], float(r * 10 + c)) << r << c;
  QZ_Dem empty;
  EXPECT_EQ(empty.PasteInto(fine, &proj), 0);
}

TEST(DemEdit, ProfileLineFollowsHeights) {
  QZ_Dem d;
  // Heights rise eastward by 10 a column.
  DemEditGrid(d, 100, 100, 130, 131, 30, 31, [](int, int c) { return 10 * c; });
  DemEditCanvas c;
  ASSERT_EQ(d.DrawProfileLine(*c.dc, 10, 10, &c.proj, 0.01f, 130.0, 30.5, 131.0, 30.5), 1);
  // The line ends near x = 10 + 1000 and y = 10 + 990 * 0.01 ~ 20.
  int last = -1;
  for (int x = 0; x < 1200; ++x)
    for (int y = 0; y < 40; ++y)
      if (c.dc->GetPixel(x, y) != platform::RGB(255, 255, 255)) last = x;
  EXPECT_NEAR(last, 1000, 15);
  QZ_Dem empty;
  EXPECT_EQ(empty.DrawProfileLine(*c.dc, 0, 0, &c.proj, 1, 130, 30, 131, 31), 0);
}

// ---- cross-checks against GDAL's own tools on an ESRI ASCII grid.

bool DemEditHaveGdal() {
  return !QStandardPaths::findExecutable("gdal_translate").isEmpty() &&
         !QStandardPaths::findExecutable("gdalbuildvrt").isEmpty();
}

bool DemEditRun(const char* program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

// An index grid of cols x rows at 0.1-degree cells from (w, s), values
// 1000 r + c + base with r counted from the south.
std::string DemEditAsc(const std::string& path, int cols, int rows, double w, double s, int base) {
  std::ofstream f(path);
  f << "ncols " << cols << "\nnrows " << rows << "\nxllcorner " << w << "\nyllcorner " << s
    << "\ncellsize 0.1\nNODATA_value -9999\n";
  for (int r = rows - 1; r >= 0; --r) {
    for (int c = 0; c < cols; ++c) f << (base + 1000 * r + c) << (c + 1 < cols ? " " : "\n");
  }
  return path;
}

void DemEditExpectSame(QZ_Dem& a, QZ_Dem& b) {
  ASSERT_EQ(a.GetColumnCount(), b.GetColumnCount());
  ASSERT_EQ(a.GetRowCount(), b.GetRowCount());
  for (int r = 0; r < a.GetRowCount(); ++r)
    for (int c = 0; c < a.GetColumnCount(); ++c)
      ASSERT_EQ(a.GetGrid()[r][c], b.GetGrid()[r][c]) << r << " " << c;
  EXPECT_NEAR(a.header.x0, b.header.x0, 1e-4);
  EXPECT_NEAR(a.header.x1, b.header.x1, 1e-4);
  EXPECT_NEAR(a.header.y0, b.header.y0, 1e-4);
  EXPECT_NEAR(a.header.y1, b.header.y1, 1e-4);
}

TEST(DemEdit, TrimDecimateAndJoinsAgreeWithGdal) {
  if (!DemEditHaveGdal()) GTEST_SKIP() << "GDAL's tools are not installed";
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const std::string src = DemEditAsc(base + "a.asc", 30, 20, 130, 30, 0);
  // Trim on cell edges equals gdal_translate -projwin (ulx uly lrx lry).
  ASSERT_TRUE(DemEditRun("gdal_translate",
                         {"-q", "-of", "AAIGrid", "-projwin", "130.5", "31.7", "132.2", "30.4",
                          QString::fromStdString(src), QString::fromStdString(base + "t.asc")}));
  QZ_Dem ours, theirs;
  ASSERT_EQ(ours.ReadFile(src), 1) << ours.LastError();
  ASSERT_EQ(ours.Trim(130.5f, 132.2f, 30.4f, 31.7f), 1);
  ASSERT_EQ(theirs.ReadFile(base + "t.asc"), 1) << theirs.LastError();
  DemEditExpectSame(ours, theirs);
  // Decimation by 2 equals GDAL's nearest resampling to half the counts
  // (-outsize 50% 50% where the counts are even). GDAL counts rows from the
  // north and the grid from the south, so both take the same rows when the
  // row count is odd: 30 x 21 to 15 x 10.
  const std::string odd = DemEditAsc(base + "o.asc", 30, 21, 130, 30, 0);
  ASSERT_TRUE(
      DemEditRun("gdal_translate",
                 {"-q", "-of", "GTiff", "-ot", "Float32", "-outsize", "15", "10", "-r", "nearest",
                  QString::fromStdString(odd), QString::fromStdString(base + "h.tif")}));
  QZ_Dem full, half, gdalHalf;
  ASSERT_EQ(full.ReadFile(odd), 1);
  ASSERT_EQ(full.WriteDecimated(2, base + "h.lem"), 1);
  ASSERT_EQ(half.ReadFile(base + "h.lem"), 1) << half.LastError();
  ASSERT_EQ(gdalHalf.ReadFile(base + "h.tif"), 1) << gdalHalf.LastError();
  DemEditExpectSame(half, gdalHalf);
  // East and north joins equal a gdalbuildvrt mosaic.
  const std::string east = DemEditAsc(base + "e.asc", 10, 20, 133, 30, 50000);
  const std::string north = DemEditAsc(base + "n.asc", 40, 5, 130, 32, 90000);
  ASSERT_TRUE(DemEditRun("gdalbuildvrt",
                         {"-q", QString::fromStdString(base + "m.vrt"), QString::fromStdString(src),
                          QString::fromStdString(east), QString::fromStdString(north)}));
  ASSERT_TRUE(
      DemEditRun("gdal_translate", {"-q", "-of", "AAIGrid", QString::fromStdString(base + "m.vrt"),
                                    QString::fromStdString(base + "m.asc")}));
  QZ_Dem joined, mosaic;
  ASSERT_EQ(joined.ReadFile(src), 1);
  ASSERT_EQ(joined.AppendEast(east), 1) << joined.LastError();
  ASSERT_EQ(joined.AppendNorth(north), 1) << joined.LastError();
  ASSERT_EQ(mosaic.ReadFile(base + "m.asc"), 1) << mosaic.LastError();
  DemEditExpectSame(joined, mosaic);
}

// The sun-shaded picture (mode 1: the palette's colour with its brightness
// times the cosine of the light's incidence) against gdaldem hillshade with
// the same light: azimuth 135 degrees from east towards north (gdaldem's 315
// from north) and 30 degrees from the zenith (altitude 60). The brightness
// factor is the shaded picture's over the unshaded one; its correlation with
// gdaldem's shade over the interior cells is above 0.98.
TEST(DemEdit, SunShadeAgreesWithGdalHillshade) {
  if (QStandardPaths::findExecutable("gdaldem").isEmpty() || !DemEditHaveGdal())
    GTEST_SKIP() << "GDAL's tools are not installed";
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  QZ_Dem d;
  const int cols = 120, rows = 100;
  DemEditGrid(d, cols, rows, 130, 130.5, 30, 30.4, [](int r, int c) {
    return 800 + 400 * std::sin(c / 9.0) * std::cos(r / 13.0) + 3 * c;
  });
  // Square cells of the projected spacing the shading takes.
  const double cell = (double(d.header.bounds[2]) - d.header.bounds[0]) / cols;
  {
    std::ofstream f(base + "h.asc");
    f << "ncols " << cols << "\nnrows " << rows << "\nxllcorner 0\nyllcorner 0\ncellsize " << cell
      << "\n";
    f.precision(9);
    for (int r = rows - 1; r >= 0; --r)
      for (int c = 0; c < cols; ++c) f << d.GetGrid()[r][c] << (c + 1 < cols ? " " : "\n");
  }
  ASSERT_TRUE(DemEditRun(
      "gdaldem", {"hillshade", "-q", "-az", "315", "-alt", "60",
                  QString::fromStdString(base + "h.asc"), QString::fromStdString(base + "s.tif")}));
  ASSERT_TRUE(
      DemEditRun("gdal_translate", {"-q", "-of", "AAIGrid", QString::fromStdString(base + "s.tif"),
                                    QString::fromStdString(base + "s.asc")}));
  // The grid's header lines (five or six: a no-data line is optional), then
  // its values from the northern row.
  std::ifstream in(base + "s.asc");
  std::vector<double> theirs;
  for (std::string word; in >> word;) {
    if (std::isalpha(static_cast<unsigned char>(word[0]))) {
      in >> word;
      continue;
    }
    theirs.push_back(std::stod(word));
  }
  ASSERT_EQ(theirs.size(), std::size_t(cols) * rows);
  QZ_Pal1C pal;
  pal.Set(0, 2000, 240, 0, 3);
  const QZ_Vector3D light(135.0, 30.0);
  const platform::ImageDesc shaded = d.MakeLegendImage(&pal, 1, &light);
  const platform::ImageDesc flat = d.MakeLegendImage(&pal, 0, &light);
  ASSERT_FALSE(shaded.IsEmpty());
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  int n = 0;
  for (int r = 2; r < rows - 2; ++r)
    for (int c = 2; c < cols - 2; ++c) {
      // Picture rows run from the top (north); grid row r from the south.
      const std::uint8_t* a = shaded.dib.Row(rows - 1 - r) + 3 * c;
      const std::uint8_t* b = flat.dib.Row(rows - 1 - r) + 3 * c;
      const int top = std::max({b[0], b[1], b[2]});
      if (top < 40) continue;
      const double ours = double(std::max({a[0], a[1], a[2]})) / top;
      const double gdal = theirs[std::size_t(rows - 1 - r) * cols + c] / 255.0;
      sx += ours, sy += gdal, sxx += ours * ours, syy += gdal * gdal, sxy += ours * gdal, ++n;
    }
  ASSERT_GT(n, cols * rows / 2);
  const double cov = sxy / n - sx / n * sy / n;
  const double corr = cov / std::sqrt((sxx / n - sx / n * sx / n) * (syy / n - sy / n * sy / n));
  EXPECT_GT(corr, 0.98) << "cell " << cell << " m";
}

TEST(DemEdit, HeightsAtPointsMatchGdalLocationInfo) {
  if (!DemEditHaveGdal() || QStandardPaths::findExecutable("gdallocationinfo").isEmpty())
    GTEST_SKIP() << "GDAL's tools are not installed";
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const std::string src = DemEditAsc(base + "a.asc", 30, 20, 130, 30, 0);
  ASSERT_TRUE(DemEditRun("gdal_translate",
                         {"-q", "-of", "GTiff", "-ot", "Float32", QString::fromStdString(src),
                          QString::fromStdString(base + "a.tif")}));
  QZ_Dem d;
  ASSERT_EQ(d.ReadFile(base + "a.tif"), 1) << d.LastError();
  // Points off the cell edges (on an edge the two pick neighbouring cells).
  const double points[][2] = {{130.05, 30.05}, {131.234, 30.987}, {132.95, 31.95}, {130.57, 31.13}};
  for (const auto& pt : points) {
    QProcess p;
    p.start("gdallocationinfo", {"-valonly", "-geoloc", QString::fromStdString(base + "a.tif"),
                                 QString::number(pt[0], 'f', 6), QString::number(pt[1], 'f', 6)});
    ASSERT_TRUE(p.waitForFinished(30000));
    const double theirs = p.readAllStandardOutput().trimmed().toDouble();
    float ours = 0;
    ASSERT_EQ(d.HeightAt(pt[0], pt[1], &ours), 1) << pt[0] << " " << pt[1];
    EXPECT_EQ(double(ours), theirs) << pt[0] << " " << pt[1];
  }
}

}  // namespace

// The spline smoothing against SciPy's least-squares tensor spline with the
// same n - m evenly spaced interior knots on a rough grid of another shape.
TEST(DemEdit, SmoothSplineMatchesScipyLsqBivariateSpline) {
  const int cols = 41, rows = 29, coef = 9, order = 4;
  QZ_Dem d;
  DemEditGrid(d, cols, rows, 139, 140.5, 35, 36, [](int r, int c) {
    return 300 + 80 * std::sin(0.37 * c) * std::cos(0.21 * r) + ((r * 7 + c * 13) % 11) * 9.0;
  });
  QTemporaryDir dir;
  const std::string in = dir.filePath("z.txt").toStdString();
  const std::string out = dir.filePath("fit.txt").toStdString();
  const std::string script = dir.filePath("fit.py").toStdString();
  {
    std::ofstream f(in);
    f.precision(9);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) f << d.GetGrid()[r][c] << (c + 1 < cols ? " " : "\n");
    std::ofstream s(script);
    s << R"(import sys
try:
    import numpy as np
    from scipy.interpolate import LSQBivariateSpline
except ImportError:
    sys.exit(77)
z = np.loadtxt(sys.argv[1])  # row 0 south
coef, order = int(sys.argv[3]), int(sys.argv[4])
ny, nx = z.shape
x = np.linspace(0.0, 1.0, nx)
y = np.linspace(0.0, 1.0, ny)
inner = coef - order
tx = np.arange(1, inner + 1) / (inner + 1)
X, Y = np.meshgrid(x, y)
spl = LSQBivariateSpline(X.ravel(), Y.ravel(), z.ravel(), tx, tx, kx=order - 1, ky=order - 1)
np.savetxt(sys.argv[2], spl(x, y, grid=True).T, fmt="%.12g")
)";
  }
  const QStringList args = {QString::fromStdString(script), QString::fromStdString(in),
                            QString::fromStdString(out), QString::number(coef),
                            QString::number(order)};
  QProcess p;
  p.start("/usr/bin/python3", args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() == 77)
    GTEST_SKIP() << "python3 with NumPy and SciPy is not installed";
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  ASSERT_EQ(d.SmoothSpline(coef, order), 1);
  std::ifstream f(out);
  double worst = 0, moved = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      double want = 0;
      ASSERT_TRUE(f >> want) << r << " " << c;
      worst = std::max(worst, std::fabs(d.GetGrid()[r][c] - want));
      moved = std::max(moved, std::fabs(want - 300));
    }
  EXPECT_LT(worst, 1e-3) << "float heights of a few hundred metres";
  EXPECT_GT(moved, 10) << "the fit is not flat";
}

// Pasting shares the work among threads and still lets the later source
// cell win where cells overlap: the same target on one thread and on many,
// for a finer, an equal and a coarser source over a projected map.
TEST(DemEdit, PasteIntoIsTheSameOnAnyThreadCount) {
  QZ_GeoProj_UTM proj(138.2, 35.4, -1, "WGS 84");
  proj.SetRegion(137.5, 139.0, 34.8, 36.0, 0, 0);
  for (int side : {700, 300, 90}) {
    QZ_Dem src;
    DemEditGrid(src, side, side - 17, 137.3, 138.9, 34.9, 36.2, [](int r, int c) {
      return (r * 31 + c * 17) % 1000 - ((r + c) % 13 == 0 ? 40000 : 0);
    });
    QZ_Dem one, many;
    DemEditGrid(one, 320, 260, 137.5, 139.0, 34.8, 36.0, [](int, int) { return -1; });
    DemEditGrid(many, 320, 260, 137.5, 139.0, 34.8, 36.0, [](int, int) { return -1; });
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    ASSERT_EQ(src.PasteInto(one, &proj), 1);
    omp_set_num_threads(std::max(threads, 4));
    ASSERT_EQ(src.PasteInto(many, &proj), 1);
    omp_set_num_threads(threads);
    int written = 0;
    for (int r = 0; r < 260; ++r)
      for (int c = 0; c < 320; ++c) {
        ASSERT_EQ(one.GetGrid()[r][c], many.GetGrid()[r][c]) << side << ": " << r << " " << c;
        written += one.GetGrid()[r][c] != -1;
      }
    EXPECT_GT(written, 320 * 200) << side;
  }
}
