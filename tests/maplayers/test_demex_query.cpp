// Height queries, window statistics, profiles, drawing on a bitmap, and the
// native writers and KML overlay read back through the readers.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"

namespace {

// cols x rows cells over 139..140 E, 35..36 N with value 100 + 10 col + 1000 row.
void Ramp(QZ_Dem& dem, int cols, int rows) {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = std::int16_t(cols);
  h.ny = std::int16_t(rows);
  h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  h.scale = 1;
  QZ_Dem::SetUtmExtent(&h);
  ASSERT_EQ(dem.Create(h), 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) dem.GetGrid()[r][c] = float(100 + 10 * c + 1000 * r);
  dem.header.vmin = 100;
  dem.header.vmax = float(100 + 10 * (cols - 1) + 1000 * (rows - 1));
}

TEST(DemQuery, HeightAtCellsEdgesAndNoData) {
  QZ_Dem dem;
  Ramp(dem, 10, 5);
  float h = -1;
  EXPECT_EQ(dem.HeightAt(139.05, 35.1, &h), 1);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(dem.HeightAt(140.0, 35.5, &h), 1);  // the east edge is inside
  EXPECT_EQ(h, 100 + 90 + 2000);
  EXPECT_EQ(dem.HeightAt(139.5, 36.0, &h), 0);  // the north edge is not
  EXPECT_EQ(h, 0);
  EXPECT_EQ(dem.HeightAt(138.9, 35.5, &h), 0);
  dem.GetGrid()[0][0] = QZ_Dem::kNoData;
  EXPECT_EQ(dem.HeightAt(139.05, 35.1, &h), 0);  // no data is no height
  EXPECT_EQ(h, 0);
  QZ_Dem nine;
  Ramp(nine, 9, 5);
  EXPECT_EQ(nine.HeightAt(139.5, 35.5, &h), 0);  // fewer than 10 columns
}

TEST(DemQuery, BilinearHeightsAndLineProfile) {
  QZ_Dem dem;
  Ramp(dem, 20, 10);
  // The ramp is linear in the cell-centre indices, so bilinear heights are
  // exact: column index (lon - 139) x 20 - 0.5, row (lat - 35) x 10 - 0.5.
  const double pts[][2] = {{139.3, 35.42}, {139.025, 35.05}, {139.611, 35.777}, {139.9, 35.9}};
  for (const auto& p : pts) {
    const double fi = (p[0] - 139) * 20 - 0.5, fj = (p[1] - 35) * 10 - 0.5;
    float h;
    ASSERT_EQ(dem.InterpolatedHeightAt(p[0], p[1], &h), 1);
    EXPECT_NEAR(h, 100 + 10 * fi + 1000 * fj, 1e-2) << p[0] << " " << p[1];
  }
  float h;
  EXPECT_EQ(dem.InterpolatedHeightAt(141, 35.5, &h), 0);
  dem.GetGrid()[4][6] = QZ_Dem::kNoData;
  EXPECT_EQ(dem.InterpolatedHeightAt(139.3, 35.42, &h), 0);  // a no-data corner
  std::vector<float> line;
  EXPECT_EQ(dem.LineProfile(139.1, 35.1, 139.9, 35.9, 9, line), 9);
  float a, b;
  dem.InterpolatedHeightAt(139.1, 35.1, &a);
  dem.InterpolatedHeightAt(139.9, 35.9, &b);
  EXPECT_FLOAT_EQ(line.front(), a);
  EXPECT_FLOAT_EQ(line.back(), b);
  EXPECT_NEAR(line[4], (a + b) / 2, 1e-2);
}

// The lattice lookup the terrain raster is filled with gives, node for
// node, what the two single-point lookups give: inside, on the edges (the
// north edge counts for the bilinear lookup only), beside no-data cells
// (the cell's own value) and outside (the node keeps its value).
TEST(DemQuery, LatticeHeightsAreThePointLookups) {
  QZ_Dem dem;
  Ramp(dem, 20, 10);
  dem.GetGrid()[4][6] = QZ_Dem::kNoData;
  dem.GetGrid()[7][13] = QZ_Dem::kNoData;
  std::vector<double> lon, lat;
  for (int j = 0; j < 57; ++j) lon.push_back(138.9 + j * 0.0221);
  for (double v : {139.0, 140.0, 139.025, 139.975}) lon.push_back(v);
  for (int i = 0; i < 31; ++i) lat.push_back(34.95 + i * 0.0371);
  for (double v : {35.0, 36.0, 35.05, 35.95}) lat.push_back(v);
  const float keep = -12345.0f;
  std::vector<float> cells(lon.size() * lat.size(), keep);
  std::vector<float*> rows;
  for (std::size_t i = 0; i < lat.size(); ++i) rows.push_back(cells.data() + i * lon.size());
  dem.LatticeHeights(lon.data(), int(lon.size()), lat.data(), int(lat.size()), rows.data());
  int bilinear = 0, cell = 0, none = 0;
  for (std::size_t i = 0; i < lat.size(); ++i)
    for (std::size_t j = 0; j < lon.size(); ++j) {
      float z = keep;
      if (dem.InterpolatedHeightAt(lon[j], lat[i], &z))
        ++bilinear;
      else if (dem.HeightAt(lon[j], lat[i], &z))
        ++cell;
      else
        z = keep, ++none;
      ASSERT_EQ(rows[i][j], z) << lon[j] << " " << lat[i];
    }
  EXPECT_GT(bilinear, 100);
  EXPECT_GT(cell, 10);
  EXPECT_GT(none, 100);
}

TEST(DemQuery, WindowStatisticsAndProfileTable) {
  QZ_Dem dem;
  Ramp(dem, 20, 10);
  QZ_GeoProj proj(139.5, 35.5);
  double m[2];
  proj.ToMapXY(139.525, 35.55, m);  // inside cell (10, 5)
  float out[3];
  ASSERT_EQ(dem.WindowStatistics(&proj, m[0], m[1], 1.0f, 1.0f, out), 1);
  EXPECT_EQ(out[0], 100 + 100 + 5000);
  EXPECT_EQ(out[1], out[0]);
  // A window of 3 x 3 cells around it, scale 2: the mean is scaled too.
  dem.header.scale = 2;
  ASSERT_EQ(dem.WindowStatistics(&proj, m[0], m[1], 5000.0f, 10000.0f, out), 1);
  EXPECT_FLOAT_EQ(out[0], 2 * (100 + 90 + 4000));
  EXPECT_FLOAT_EQ(out[1], 2 * (100 + 110 + 6000));
  EXPECT_FLOAT_EQ(out[2], 2 * (100 + 100 + 5000));
  dem.header.scale = 1;
  // Only no-data cells: 1 with the starting bounds.
  for (int r = 4; r <= 6; ++r)
    for (int c = 9; c <= 11; ++c) dem.GetGrid()[r][c] = QZ_Dem::kNoData;
  ASSERT_EQ(dem.WindowStatistics(&proj, m[0], m[1], 5000.0f, 10000.0f, out), 1);
  EXPECT_EQ(out[0], 1e10f);
  EXPECT_EQ(out[1], -1e10f);
  // Outside the grid.
  EXPECT_EQ(dem.WindowStatistics(&proj, m[0], m[1], 1e6f, 1.0f, out), 0);
  // The profile table over a rectangle wider than the table.
  Ramp(dem, 20, 10);
  QZ_MultiVarObj table;
  table.Allocate(5, 100);
  double nw[2], se[2];
  proj.ToMapXY(139.125, 35.85, nw);
  proj.ToMapXY(139.875, 35.25, se);
  ASSERT_EQ(dem.MakeProfile(&proj, nw[0], se[0], se[1], nw[1], &table), 1);
  const int cap = table.GetColumnCapacity();
  EXPECT_EQ(table.columnCount, cap);
  EXPECT_EQ(table.header[0], "DEM profile(S-N)");
  double** col = table.GetColumns();
  EXPECT_EQ(col[0][0], 3);                // row 2 counted from 1
  EXPECT_EQ(col[1][0], 100 + 20 + 2000);  // column 2, row 2
  EXPECT_EQ(col[2][1], 100 + 30 + 3000);
  EXPECT_EQ(table.GetVariables()[1].name, "I=2");
  EXPECT_EQ(table.GetVariables()[0].name, "J");
}

// The profile's rectangle is given in map metres: its columns and rows are
// those of the corners at the closed-form distances from the map's centre
// (the quick projection's 100 km a degree, and a UTM map whose degree of
// longitude at 35.5 N is 90.73 km, of latitude 110.95 km, scale 0.99983).
TEST(DemQuery, ProfileCornersAreMetresFromTheMapCentre) {
  QZ_Dem dem;
  Ramp(dem, 20, 10);  // 0.05 degree columns, 0.1 degree rows
  QZ_GeoProj quick(139.5, 35.5);
  struct Case {
    double halfWidth, halfHeight;  // metres
  } cases[] = {{1000, 1000}, {7600, 12000}, {20600, 31000}, {42400, 44000}};
  for (const Case& c : cases) {
    QZ_MultiVarObj table;
    table.Allocate(30, 100);
    ASSERT_EQ(
        dem.MakeProfile(&quick, -c.halfWidth, c.halfWidth, -c.halfHeight, c.halfHeight, &table), 1)
        << c.halfWidth;
    const double dLon = c.halfWidth / 100000, dLat = c.halfHeight / 100000;
    const int i0 = int((0.5 - dLon) / 0.05), i1 = int((0.5 + dLon) / 0.05);
    const int j0 = int((0.5 - dLat) / 0.1), j1 = int((0.5 + dLat) / 0.1);
    EXPECT_EQ(table.columnCount, i1 - i0 + 1) << c.halfWidth;
    EXPECT_EQ(table.GetVariables()[1].name, "I=" + std::to_string(i0)) << c.halfWidth;
    EXPECT_EQ(table.GetColumns()[0][0], j0 + 1) << c.halfHeight;
    EXPECT_EQ(table.GetVariables()[0].count, j1 - j0) << c.halfHeight;
  }
  QZ_GeoProj_UTM utm(139.5f, 35.5f, -2, "WGS 84");
  QZ_MultiVarObj table;
  table.Allocate(30, 100);
  ASSERT_EQ(dem.MakeProfile(&utm, -15000, 15000, -20000, 20000, &table), 1);
  const double dLon = 15000 / (90730 * 0.99983), dLat = 20000 / (110950 * 0.99983);
  const int i0 = int((0.5 - dLon) / 0.05), i1 = int((0.5 + dLon) / 0.05);
  const int j0 = int((0.5 - dLat) / 0.1);
  EXPECT_EQ(i0, 6);
  EXPECT_EQ(table.columnCount, i1 - i0 + 1);
  EXPECT_EQ(table.GetVariables()[1].name, "I=6");
  EXPECT_EQ(table.GetColumns()[0][0], j0 + 1);
}

TEST(DemQuery, DrawsLitCellsAndAGraticuleOnABitmap) {
  QZ_Dem dem;
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = 5, h.ny = 5;
  h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  h.scale = 1;
  ASSERT_EQ(dem.Create(h), 1);
  for (int i = 0; i < 25; ++i) dem.GetHeights()[i] = 700;
  QZ_GeoProj proj(139.5, 35.5);
  QZ_Pal1C pal;
  pal.Set(0, 1000, 0, 240, 0);
  const platform::COLORREF want = pal.ValueToColor(700, 1.0);
  for (float graticule : {0.0f, 0.5f}) {
    auto dc = platform::DC::CreateBitmap(300, 300);
    EXPECT_EQ(dem.Draw(*dc, 150, 150, &proj, 0.002f, &pal, QZ_Vector3D(0.0, 0.0, 1.0), graticule),
              1);
    const QImage* im = dc->Image();
    ASSERT_NE(im, nullptr);
    // A flat grid lit from the zenith has the palette's own colour.
    const QRgb p = im->pixel(160, 160);
    EXPECT_EQ(qRed(p), int(want & 0xff));
    EXPECT_EQ(qGreen(p), int((want >> 8) & 0xff));
    EXPECT_EQ(qBlue(p), int((want >> 16) & 0xff));
    int grey = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x)
        if (im->pixel(x, y) == qRgb(128, 128, 128)) ++grey;
    if (graticule > 0)
      EXPECT_GT(grey, 1000);
    else
      EXPECT_EQ(grey, 0);
  }
}

TEST(DemQuery, GraticuleMeridiansStartAtTheFirstQuarterInsideTheBox) {
  // Candidates start at trunc(west - 0.5) toward zero and step by 0.25:
  // west 35.3 draws 35.5 first; west -10.3 starts at -10 (not -11), so
  // -10.25 is never drawn although it lies inside the box.
  struct Case {
    float west;
    std::vector<double> drawn, notDrawn;
  } cases[] = {{35.3f, {35.5, 35.75, 36.0, 36.25}, {35.625}},
               {-10.3f, {-10.0, -9.75, -9.5}, {-10.25, -9.625}}};
  for (const Case& k : cases) {
    QZ_Dem dem;
    QZ_LemHeader h = QZ_ZeroLemHeader();
    h.nx = 2, h.ny = 2;  // no interior cells: only the graticule is drawn
    h.x0 = k.west, h.x1 = k.west + 1, h.y0 = 35.3f, h.y1 = 36.3f;
    ASSERT_EQ(dem.Create(h), 1);
    const double lon0 = k.west + 0.5, lat0 = 35.8;
    QZ_GeoProj proj(lon0, lat0);
    double c[2], e[2];
    proj.Forward(lon0, lat0, c);
    proj.Forward(lon0 + 1, lat0, e);
    const float scale = float(400.0 / (e[0] - c[0]));  // 400 pixels per degree
    auto dc = platform::DC::CreateBitmap(400, 400);
    QZ_Pal1C pal;
    dem.Draw(*dc, 200, 200, &proj, scale, &pal, QZ_Vector3D(0.0, 0.0, 1.0), 0.5f);
    const QImage* im = dc->Image();
    auto X = [&](double lon) {
      double p[2];
      proj.Forward(lon, lat0, p);
      return int(200 + scale * (p[0] - c[0]));
    };
    // A row between two parallels (35.5 and 35.75).
    double p0[2], p1[2];
    proj.Forward(lon0, 35.5, p0);
    proj.Forward(lon0, 35.75, p1);
    const int y = int(200 + scale * ((p0[1] + p1[1]) / 2 - c[1]));
    const QRgb grey = qRgb(128, 128, 128);
    for (double lon : k.drawn) EXPECT_EQ(im->pixel(X(lon), y), grey) << k.west << " " << lon;
    for (double lon : k.notDrawn) EXPECT_NE(im->pixel(X(lon), y), grey) << k.west << " " << lon;
  }
}

std::string ReadAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(DemWrite, NativeWritersRoundTripAndChooseTheirScale) {
  QTemporaryDir dir;
  const std::string p = dir.path().toStdString() + "/g.lem";
  QZ_Dem dem;
  Ramp(dem, 12, 7);
  for (int i = 0; i < 84; ++i) dem.GetHeights()[i] = -400 + i * (4100.0f / 83);  // -400 .. 3700
  ASSERT_EQ(dem.Save(p, 0), 1);
  QZ_Dem back;
  ASSERT_EQ(back.ReadFile(p), 1);
  EXPECT_EQ(back.header.valueBytes, 2);
  EXPECT_FLOAT_EQ(back.header.x1, 140);
  for (int i = 0; i < 84; ++i) EXPECT_NEAR(back.GetHeights()[i], dem.GetHeights()[i], 0.5);
  {
    std::ifstream f(p, std::ios::binary);
    char raw[512];
    f.read(raw, 512);
    float scale;
    std::memcpy(&scale, raw + 16, 4);
    EXPECT_FLOAT_EQ(scale, 0.5f);
  }
  // Heights -10 .. 25: scale 0.001.
  for (int i = 0; i < 84; ++i) dem.GetHeights()[i] = -10 + i * (35.0f / 83);
  ASSERT_EQ(dem.Save(p, 0), 1);
  ASSERT_EQ(back.ReadFile(p), 1);
  for (int i = 0; i < 84; ++i) EXPECT_NEAR(back.GetHeights()[i], dem.GetHeights()[i], 0.001);
  // One no-data cell: floats, exactly.
  dem.GetHeights()[5] = QZ_Dem::kNoData;
  ASSERT_EQ(dem.Save(p, 0), 1);
  ASSERT_EQ(back.ReadFile(p), 1);
  EXPECT_EQ(back.header.valueBytes, 4);
  for (int i = 0; i < 84; ++i) EXPECT_EQ(back.GetHeights()[i], dem.GetHeights()[i]);
  // Range 0 .. 40000: scale 10; 98.7 is stored as 9 and reads back as 90.
  for (int i = 0; i < 84; ++i) dem.GetHeights()[i] = float(i * 480);
  dem.GetHeights()[1] = 98.7f;
  ASSERT_EQ(dem.WriteLemShorts(p, true), 1);
  ASSERT_EQ(back.ReadFile(p), 1);
  EXPECT_FLOAT_EQ(back.GetHeights()[1], 90);
  // Bytes: 300 becomes 0, 12.9 becomes 12.
  dem.GetHeights()[0] = 300;
  dem.GetHeights()[1] = 12.9f;
  ASSERT_EQ(dem.WriteLemBytes(p), 1);
  ASSERT_EQ(back.ReadFile(p), 1);
  EXPECT_EQ(back.GetHeights()[0], 0);
  EXPECT_EQ(back.GetHeights()[1], 12);
  // A failed write gives 0 and keeps the old file.
  const std::string before = ReadAll(p);
  platform::AtomicFile::FailWriteAfterForTesting(1);
  EXPECT_EQ(dem.Save(p, 4), 0);
  platform::AtomicFile::FailWriteAfterForTesting(0);
  EXPECT_EQ(ReadAll(p), before);
  EXPECT_EQ(dem.Save("", 4), 0);
}

TEST(DemWrite, KmlGroundOverlayNamesItsPictureAndEscapesText) {
  QTemporaryDir dir;
  const std::string p = dir.path().toStdString() + "/out.KML";
  QZ_Dem dem;
  Ramp(dem, 10, 5);
  ASSERT_EQ(dem.WriteKmlGroundOverlay(p, "Coulomb 100% & <more>"), 1);
  const std::string k = ReadAll(p);
  EXPECT_NE(k.find("<href>out.jpg</href>"), std::string::npos);
  EXPECT_NE(k.find("<description>Coulomb 100% &amp; &lt;more&gt;</description>"),
            std::string::npos);
  EXPECT_NE(k.find("\t    <north>36.000000</north>\n"), std::string::npos);
  EXPECT_NE(k.find("\t    <west>139.000000</west>\n"), std::string::npos);
  EXPECT_NE(k.find("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"), std::string::npos);
  EXPECT_EQ(k.rfind("</kml>\n"), k.size() - 7);
  EXPECT_EQ(dem.WriteKmlGroundOverlay(dir.path().toStdString() + "/no/such/a.kml", "x"), 0);
}

}  // namespace
