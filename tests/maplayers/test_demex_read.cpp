// Foreign elevation grids written by the tests themselves: ESRI ASCII and
// float grids, SRTM tiles, BIL grids, raw global grids, PDS images, the
// 30-second netCDF grid (a sparse file) and GeoTIFF, with values at known
// cells, no-data, windows and thinning, and refusal of files shorter than
// their headers. GeoTIFF is cross-checked against GDAL's gdal_translate and
// PROJ where they are installed.
#include <geo_normalize.h>
#include <geotiff.h>
#include <geovalues.h>
#include <gtest/gtest.h>
#include <proj.h>
#include <tiffio.h>
#include <unistd.h>
#include <xtiffio.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Dem.h"
#include "platform/MessageRecorder.h"

namespace {

class Dir {
public:
  std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = Path(name);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }

private:
  QTemporaryDir dir_;
};

void PutBe16(std::string& s, int v) {
  s += char((v >> 8) & 0xff);
  s += char(v & 0xff);
}
void PutLe16(std::string& s, int v) {
  s += char(v & 0xff);
  s += char((v >> 8) & 0xff);
}
void PutFloat(std::string& s, float f, bool bigEndian) {
  unsigned char b[4];
  std::memcpy(b, &f, 4);
  if (bigEndian) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
  s.append(reinterpret_cast<char*>(b), 4);
}

const char* kAsc =
    "ncols 4\nnrows 3\nxllcorner 138.0\nyllcorner 35.0\ncellsize 0.25\nNODATA_value -9999\n"
    "1 2 3 4\n5 -9999 7 8\n9 10 11 12\n";

TEST(DemRead, AsciiGridValuesNoDataAndBox) {
  Dir d;
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(d.Write("a.asc", kAsc)), 1);
  ASSERT_EQ(dem.GetColumnCount(), 4);
  ASSERT_EQ(dem.GetRowCount(), 3);
  float** g = dem.GetGrid();
  // The first text row is the northern row.
  EXPECT_EQ(g[0][0], 9);
  EXPECT_EQ(g[0][3], 12);
  EXPECT_EQ(g[2][0], 1);
  EXPECT_EQ(g[1][1], QZ_Dem::kNoData);
  EXPECT_EQ(dem.header.vmin, 1);
  EXPECT_EQ(dem.header.vmax, 12);
  EXPECT_FLOAT_EQ(dem.header.x0, 138);
  EXPECT_FLOAT_EQ(dem.header.x1, 139);
  EXPECT_FLOAT_EQ(dem.header.y1, 35.75f);
  EXPECT_EQ(dem.header.version, 3);
  EXPECT_EQ(dem.header.scale, 1.0f);
  EXPECT_GT(dem.header.bounds[2], dem.header.bounds[0]);
  // The header alone.
  QZ_LemHeader h;
  EXPECT_EQ(QZ_Dem::ReadGridHeader(d.Path("a.asc"), &h), 3);
  EXPECT_EQ(h.nx, 4);
  EXPECT_EQ(h.vmin, -14000);
  // All values no-data: the starting pair stays.
  EXPECT_EQ(
      dem.ReadFile(d.Write(
          "n.asc",
          "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n-1 -1\n")),
      1);
  EXPECT_EQ(dem.header.vmin, 30000);
  EXPECT_EQ(dem.header.vmax, -30000);
  // Counts beyond the file are refused before allocating.
  EXPECT_EQ(dem.ReadFile(d.Write("big.asc",
                                 "ncols 60000\nnrows 60000\nxllcorner 0\nyllcorner 0\ncellsize "
                                 "0.001\nNODATA_value -1\n1 2\n")),
            0);
  EXPECT_EQ(dem.GetHeights(), nullptr);
  EXPECT_EQ(dem.ReadFile(d.Write("junk.asc", "hello world\n")), 0);
  // Counts no integer type holds are refused, not converted.
  for (const char* huge : {"1e300", "-1e300", "66666666666666666666666"}) {
    const std::string text =
        std::string("ncols 4\nnrows ") + huge + "\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4\n";
    EXPECT_EQ(dem.ReadFile(d.Write("huge.asc", text)), 0) << huge;
  }
}

TEST(DemRead, ProjectedAsciiGridIsPlacedByItsPrjZone) {
  Dir d;
  std::string body =
      "ncols 2\nnrows 200\nxllcorner 500000\nyllcorner 3900000\ncellsize 1.0\n"
      "NODATA_value -9999\n";
  for (int r = 0; r < 200; ++r) body += "1 2\n";
  // 200 x 1.0 > 180: metres. With a .prj naming zone 54 the corner is
  // easting 500 km on the zone's central meridian, 141 E.
  d.Write("p.asc", body);
  d.Write("p.prj", "PROJCS[\"WGS_1984_UTM_Zone_54N\",GEOGCS[\"GCS_WGS_1984\"]]");
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(d.Path("p.asc")), 1);
  EXPECT_NEAR(dem.header.x0, 141.0, 1e-3);
  EXPECT_NEAR(dem.header.y0, 35.24, 0.01);
  EXPECT_EQ(dem.header.step, 1);
  // cellsize 0.5: 100 < 180, geographic.
  std::string geo =
      "ncols 2\nnrows 200\nxllcorner 10\nyllcorner 20\ncellsize 0.5\n"
      "NODATA_value -9999\n";
  for (int r = 0; r < 200; ++r) geo += "1 2\n";
  ASSERT_EQ(dem.ReadFile(d.Write("g.asc", geo)), 1);
  EXPECT_FLOAT_EQ(dem.header.y1, 120.0f);
}

TEST(DemRead, SrtmTilesByName) {
  Dir d;
  std::string s;
  for (int r = 0; r < 1201; ++r)
    for (int c = 0; c < 1201; ++c) PutBe16(s, r == 0 ? 1000 + c : -r);
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(d.Write("N35E138.hgt", s)), 1);
  EXPECT_EQ(dem.GetColumnCount(), 1201);
  EXPECT_FLOAT_EQ(dem.header.x0, 138);
  EXPECT_FLOAT_EQ(dem.header.x1, 139);
  EXPECT_FLOAT_EQ(dem.header.y0, 35);
  // File row 0 is the northern row; big-endian samples.
  EXPECT_EQ(dem.GetGrid()[1200][5], 1005);
  EXPECT_EQ(dem.GetGrid()[0][0], -1200);
  EXPECT_EQ(dem.header.vmax, 2200);
  ASSERT_EQ(dem.ReadFile(d.Write("S01W075.hgt", s)), 1);
  EXPECT_FLOAT_EQ(dem.header.x0, -75);
  EXPECT_FLOAT_EQ(dem.header.y0, -1);
  EXPECT_FLOAT_EQ(dem.header.y1, 0);
  // Too short for 1201 x 1201.
  EXPECT_EQ(dem.ReadFile(d.Write("N00E000.hgt", s.substr(0, 1000))), 0);
}

TEST(DemRead, BilGridsWithTheirHeaders) {
  Dir d;
  for (bool big : {true, false}) {
    std::string data;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) (big ? PutBe16 : PutLe16)(data, 100 * r + c);
    d.Write("b.dem", data);
    d.Write("b.hdr", std::string("BYTEORDER ") + (big ? "M" : "I") +
                         "\nLAYOUT BIL\nNROWS 3\nNCOLS 4\nNBANDS 1\nNBITS 16\nULXMAP 10.0\n"
                         "ULYMAP 50.0\nXDIM 0.5\nYDIM 0.25\nDESCALE 2.0\n");
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(d.Path("b.dem")), 1) << big;
    EXPECT_EQ(dem.GetGrid()[2][1], 1);    // first file row is the north
    EXPECT_EQ(dem.GetGrid()[0][3], 203);  // the scale is not applied
    EXPECT_FLOAT_EQ(dem.header.scale, 2.0f);
    EXPECT_FLOAT_EQ(dem.header.x1, 11.5f);
    EXPECT_FLOAT_EQ(dem.header.y0, 49.5f);
  }
  QZ_Dem dem;
  d.Write("b.hdr", "BYTEORDER M\nNROWS 3\nNCOLS 4\nNBITS 32\n");
  EXPECT_EQ(dem.ReadFile(d.Path("b.dem")), 0);
  EXPECT_NE(dem.LastError().find("16-bit"), std::string::npos);
  d.Write("b.hdr", "BYTEORDER M\nNROWS 3000\nNCOLS 4000\n");
  EXPECT_EQ(dem.ReadFile(d.Path("b.dem")), 0);
  d.Write("c.dem", "xx");
  EXPECT_EQ(dem.ReadFile(d.Path("c.dem")), 0);  // no c.hdr
}

TEST(DemRead, FloatGridByteOrder) {
  Dir d;
  for (bool lsb : {true, false}) {
    std::string data;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) PutFloat(data, 1.5f * (10 * r + c), !lsb);
    d.Write("f.flt", data);
    d.Write("f.hdr", std::string("ncols 3\nnrows 2\nxllcenter 5\nyllcenter 6\ncellsize 0.5\n"
                                 "NODATA_value -9999\nbyteorder ") +
                         (lsb ? "LSBFIRST" : "MSBFIRST") + "\nunused\nMIN_VALUE 0\nMAX_VALUE 18\n");
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(d.Path("f.flt")), 1);
    EXPECT_FLOAT_EQ(dem.GetGrid()[1][2], 3.0f);
    EXPECT_FLOAT_EQ(dem.GetGrid()[0][1], 16.5f);
    EXPECT_FLOAT_EQ(dem.header.vmax, 18);
    EXPECT_EQ(dem.header.magic1, 20);
    EXPECT_EQ(dem.header.valueBytes, 4);
  }
}

// A "short" global grid of nx x ny little-endian int16 with value 10 x row + col.
std::string ShortGrid(int nx, int ny, float w, float e, float s, float n) {
  std::string b;
  std::int32_t ix = nx, iy = ny;
  b.append(reinterpret_cast<char*>(&ix), 4);
  b.append(reinterpret_cast<char*>(&iy), 4);
  for (float v : {w, e, s, n}) PutFloat(b, v, false);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) PutLe16(b, 10 * r + c);
  return b;
}

TEST(DemRead, GlobalGridWindowAndThinning) {
  Dir d;
  const std::string p = d.Write("world_short.grd", ShortGrid(360, 180, -180, 180, -90, 90));
  QZ_Dem dem;
  QZ_GeoWindow win;
  win.west = 10, win.east = 20, win.south = 0, win.north = 10;
  ASSERT_EQ(dem.ReadFile(p, &win), 1);
  EXPECT_EQ(dem.GetColumnCount(), 10);
  EXPECT_EQ(dem.GetRowCount(), 10);
  // Row 0 is the southern row: file row 90, column 190.
  EXPECT_EQ(dem.GetGrid()[0][0], 10 * 90 + 190);
  EXPECT_EQ(dem.GetGrid()[9][9], 10 * 99 + 199);
  // Thinning keeps both counts within maxGridSize.
  QZ_Dem thin;
  thin.maxGridSize = 100;
  ASSERT_EQ(thin.ReadFile(p), 1);
  EXPECT_EQ(thin.ThinningStep(360, 180), 4);
  EXPECT_EQ(thin.GetColumnCount(), 90);
  EXPECT_EQ(thin.GetRowCount(), 45);
  EXPECT_EQ(thin.GetGrid()[1][2], 10 * 4 + 8);
  // A 10 degree window of the default layout.
  QZ_Dem def;
  EXPECT_EQ(def.ThinningStep(86401, 43201), 22);
  // The "short" layout is told by the file name, not by a folder.
  Dir d2;
  QDir().mkpath(QString::fromStdString(d2.Path("short")));
  EXPECT_EQ(dem.ReadFile(d2.Write("short/world.grd", ShortGrid(4, 4, 0, 1, 0, 1))), 0);
  // Outside the file, or a file shorter than its counts.
  win.west = 200, win.east = 210;
  EXPECT_EQ(dem.ReadFile(p, &win), 0);
  EXPECT_EQ(dem.ReadFile(d.Write("bad_short.grd", ShortGrid(4, 4, 0, 1, 0, 1).substr(0, 30))), 0);
}

TEST(DemRead, PdsImageWithItsLabel) {
  Dir d;
  std::string img;
  const int lines = 90, samples = 180;
  for (int l = 0; l < lines; ++l)
    for (int s = 0; s < samples; ++s) PutBe16(img, l * 100 + s);
  d.Write("m.img", img);
  d.Write("m.lbl",
          "/* a label */\nMINIMUM_LATITUDE = -90.0\nMAXIMUM_LATITUDE = 90.0\n"
          "WESTERNMOST_LONGITUDE = 180\nEASTERNMOST_LONGITUDE = 360\nLINE_LAST_PIXEL = 90\n"
          "SAMPLE_LAST_PIXEL = 180\n");
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(d.Path("m.img")), 1);
  EXPECT_FLOAT_EQ(dem.header.x0, -180);
  EXPECT_FLOAT_EQ(dem.header.x1, 0);
  // Lines run from north to south: grid row 0 is the last line.
  EXPECT_EQ(dem.GetGrid()[0][0], 89 * 100);
  EXPECT_EQ(dem.GetGrid()[89][179], 179);
  QZ_GeoWindow win;
  win.west = -90, win.east = -80, win.south = 0, win.north = 10;
  ASSERT_EQ(dem.ReadFile(d.Path("m.img"), &win), 1);
  EXPECT_EQ(dem.GetColumnCount(), 10);
  EXPECT_EQ(dem.GetRowCount(), 5);
  EXPECT_EQ(dem.GetGrid()[0][0], 44 * 100 + 90);
  // A box 0..360 keeps its longitudes (not -360..0).
  d.Write("m.lbl",
          "WESTERNMOST_LONGITUDE = 0\nEASTERNMOST_LONGITUDE = 360\n"
          "LINE_LAST_PIXEL = 90\nSAMPLE_LAST_PIXEL = 180\n");
  ASSERT_EQ(dem.ReadFile(d.Path("m.img")), 1);
  EXPECT_FLOAT_EQ(dem.header.x0, 0);
  EXPECT_FLOAT_EQ(dem.header.x1, 360);
  // A label promising more lines than the file holds.
  d.Write("m.lbl", "LINE_LAST_PIXEL = 9000\nSAMPLE_LAST_PIXEL = 180\n");
  EXPECT_EQ(dem.ReadFile(d.Path("m.img")), 0);
}

TEST(DemRead, NetCdfGlobalGridIsCheckedAndWindowed) {
  Dir d;
  const std::int64_t kHead = 612, kRowBytes = 86400, kRows = 21600;
  const std::string p = d.Path("etopo.nc");
  {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite("CDF\x01", 1, 4, f);
    std::fclose(f);
    ASSERT_EQ(truncate(p.c_str(), kHead + kRowBytes * kRows), 0);  // sparse
    f = std::fopen(p.c_str(), "r+b");
    // 10 N, 140 E: file row 21600 x 80 / 180, column 43200 x 320 / 360.
    const std::int64_t row = 9600, col = 38400;
    std::fseek(f, long(kHead + row * kRowBytes + col * 2), SEEK_SET);
    const unsigned char v[2] = {0x04, 0xD2};  // 1234 big-endian
    std::fwrite(v, 1, 2, f);
    std::fclose(f);
  }
  QZ_Dem dem;
  QZ_GeoWindow win;
  win.west = 140, win.east = 141, win.south = 9, win.north = 10;
  ASSERT_EQ(dem.ReadFile(p, &win), 1);
  EXPECT_EQ(dem.GetColumnCount(), 120);
  EXPECT_EQ(dem.GetRowCount(), 120);
  EXPECT_EQ(dem.GetGrid()[119][0], 1234);  // the northern row, western column
  EXPECT_EQ(dem.header.vmin, -14000);
  // Any other .nc file is refused.
  EXPECT_EQ(dem.ReadFile(d.Write("other.nc", "CDF\x01 short")), 0);
  EXPECT_EQ(dem.ReadFile(d.Write("text.nc", std::string(1000, 'x'))), 0);
}

// A GeoTIFF written with libtiff and libgeotiff: geographic, pixel-is-area or
// pixel-is-point, of the given sample width.
std::string WriteGeoTiff(const std::string& p, int cols, int rows, int bits, int format, bool point,
                         const char* noData) {
  QZ_RegisterGdalNoDataTag();
  TIFF* tif = XTIFFOpen(p.c_str(), "w");
  GTIF* gt = GTIFNew(tif);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, cols);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  if (noData) TIFFSetField(tif, TIFFTAG_GDAL_NODATA, noData);
  const double scale[3] = {0.5, 0.25, 0};
  // Pixel-is-point ties the centre of pixel (0, 0).
  const double tie[6] = {0, 0, 0, point ? 100.25 : 100.0, point ? 39.875 : 40.0, 0};
  TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
  TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
  GTIFKeySet(gt, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
  GTIFKeySet(gt, GTRasterTypeGeoKey, TYPE_SHORT, 1, point ? RasterPixelIsPoint : RasterPixelIsArea);
  GTIFKeySet(gt, GeographicTypeGeoKey, TYPE_SHORT, 1, GCS_WGS_84);
  std::vector<unsigned char> row(std::size_t(cols) * bits / 8);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int v = 10 * r + c;
      if (bits == 8) row[std::size_t(c)] = static_cast<unsigned char>(v);
      if (bits == 16) {
        const std::int16_t s = std::int16_t(r == 1 && c == 1 ? -9999 : v);
        std::memcpy(&row[std::size_t(2 * c)], &s, 2);
      }
      if (bits == 32) {
        const float f = float(v) + 0.5f;
        std::memcpy(&row[std::size_t(4 * c)], &f, 4);
      }
    }
    TIFFWriteScanline(tif, row.data(), std::uint32_t(r), 0);
  }
  GTIFWriteKeys(gt);
  GTIFFree(gt);
  XTIFFClose(tif);
  return p;
}

TEST(DemRead, GeoTiffSampleWidthsPointsAndNoData) {
  Dir d;
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(WriteGeoTiff(d.Path("a.tif"), 6, 4, 16, SAMPLEFORMAT_INT, false, "-9999")),
            1);
  EXPECT_EQ(dem.GetColumnCount(), 6);
  EXPECT_FLOAT_EQ(dem.header.x0, 100);
  EXPECT_FLOAT_EQ(dem.header.x1, 103);
  EXPECT_FLOAT_EQ(dem.header.y1, 40);
  EXPECT_FLOAT_EQ(dem.header.y0, 39);
  // Scanline 0 is the northern row.
  EXPECT_EQ(dem.GetGrid()[3][2], 2);
  EXPECT_EQ(dem.GetGrid()[0][5], 35);
  EXPECT_EQ(dem.GetGrid()[2][1], QZ_Dem::kNoData);
  EXPECT_EQ(dem.header.vmin, 0);
  EXPECT_EQ(dem.header.vmax, 35);
  // Pixel-is-point: the same cells, so the same box.
  ASSERT_EQ(dem.ReadFile(WriteGeoTiff(d.Path("p.tif"), 6, 4, 16, SAMPLEFORMAT_INT, true, nullptr)),
            1);
  EXPECT_NEAR(dem.header.x0, 100, 1e-5);
  EXPECT_NEAR(dem.header.y1, 40, 1e-5);
  EXPECT_NEAR(dem.header.x1, 103, 1e-5);
  // Floats, halved by "ZS0.5" in the file name (a folder's name is ignored).
  ASSERT_EQ(dem.ReadFile(
                WriteGeoTiff(d.Path("f_ZS0.5.tif"), 3, 2, 32, SAMPLEFORMAT_IEEEFP, false, nullptr)),
            1);
  EXPECT_FLOAT_EQ(dem.GetGrid()[1][2], 1.25f);
  QDir().mkpath(QString::fromStdString(d.Path("ZS0.5")));
  ASSERT_EQ(dem.ReadFile(
                WriteGeoTiff(d.Path("ZS0.5/f.tif"), 3, 2, 32, SAMPLEFORMAT_IEEEFP, false, nullptr)),
            1);
  EXPECT_FLOAT_EQ(dem.GetGrid()[1][2], 2.5f);
  // 8-bit: read, but refused by the header-only form.
  const std::string b8 = WriteGeoTiff(d.Path("b.tif"), 4, 3, 8, SAMPLEFORMAT_UINT, false, nullptr);
  ASSERT_EQ(dem.ReadFile(b8), 1);
  EXPECT_EQ(dem.GetGrid()[0][3], 23);
  platform::MessageRecorder rec;
  QZ_LemHeader h;
  EXPECT_EQ(QZ_Dem::ReadGridHeader(b8, &h), 0);
  EXPECT_TRUE(rec.Saw("Not a valid GeoTiff(>=16bit) file!"));
  EXPECT_EQ(QZ_Dem::ReadGridHeader(d.Path("a.tif"), &h), 3);
  EXPECT_EQ(h.nx, 6);
  EXPECT_EQ(h.vmin, 30000);
  EXPECT_FLOAT_EQ(h.x1, 103);
  // Not a TIFF at all.
  EXPECT_EQ(dem.ReadFile(d.Write("x.TIF", std::string(600, 'x'))), 0);
  EXPECT_TRUE(rec.Saw("Not a valid GeoTiff file!"));
  // A header promising far more than the file holds.
  std::string trunc;
  {
    std::FILE* f = std::fopen(d.Path("a.tif").c_str(), "rb");
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) trunc.append(buf, n);
    std::fclose(f);
  }
  // Half a file: refused or read in part, never a crash.
  dem.ReadFile(d.Write("t.tif", trunc.substr(0, trunc.size() / 2)));
}

// A geographic 16-bit GeoTIFF of the given samples (row by row, northern row
// first); format 0 writes no SampleFormat tag, as old writers did.
std::string WriteGeoTiff16(const std::string& p, int cols, int format,
                           const std::vector<int>& samples, const char* noData, bool tiled) {
  QZ_RegisterGdalNoDataTag();
  const int rows = int(samples.size()) / cols;
  TIFF* tif = XTIFFOpen(p.c_str(), "w");
  GTIF* gt = GTIFNew(tif);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, cols);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  if (format) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  }
  if (noData) TIFFSetField(tif, TIFFTAG_GDAL_NODATA, noData);
  const double scale[3] = {0.5, 0.25, 0};
  const double tie[6] = {0, 0, 0, 100.0, 40.0, 0};
  TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
  TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
  GTIFKeySet(gt, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
  GTIFKeySet(gt, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
  GTIFKeySet(gt, GeographicTypeGeoKey, TYPE_SHORT, 1, GCS_WGS_84);
  std::vector<std::uint16_t> v(samples.size());
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = std::uint16_t(samples[k] & 0xFFFF);
  if (tiled) {
    std::vector<std::uint16_t> tile(16 * 16);
    for (int ty = 0; ty < rows; ty += 16)
      for (int tx = 0; tx < cols; tx += 16) {
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = 0; y < 16 && ty + y < rows; ++y)
          for (int x = 0; x < 16 && tx + x < cols; ++x)
            tile[std::size_t(16 * y + x)] = v[std::size_t((ty + y) * cols + tx + x)];
        TIFFWriteTile(tif, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0);
      }
  } else {
    for (int r = 0; r < rows; ++r)
      TIFFWriteScanline(tif, &v[std::size_t(r * cols)], std::uint32_t(r), 0);
  }
  GTIFWriteKeys(gt);
  GTIFFree(gt);
  XTIFFClose(tif);
  return p;
}

TEST(DemRead, Untagged16BitGeoTiffIsSignedOrUnsignedByItsData) {
  Dir d;
  constexpr float kNo = QZ_Dem::kNoData;
  const struct Case {
    const char* name;  // a "ZS" in it scales the heights
    int format;        // 0: no SampleFormat tag
    std::vector<int> samples;
    const char* noData;
    std::vector<float> heights;  // as read, in file order
    float vmin, vmax;
  } cases[] = {
      // An old signed DEM: sea floor, a hollow below sea level, voids of -32768.
      {"signed", 0, {3776, -5, -32768, -1200}, nullptr, {3776, -5, -32768, -1200}, -1200, 3776},
      {"signed_ZS0.5", 0, {-10, 100, -1, 8000}, nullptr, {-5, 50, -0.5f, 4000}, -10, 8000},
      {"signedvoid", 0, {-32768, 10, -20, 7}, "-32768", {kNo, 10, -20, 7}, -20, 10},
      {"deep", 0, {-10900, -8000, -600, -3}, nullptr, {-10900, -8000, -600, -3}, -10900, -3},
      // Unsigned data over the whole range (decimetres): kept unsigned.
      {"decimetre_ZS0.1", 0, {0, 20000, 37760, 45000}, nullptr, {0, 2000, 3776, 4500}, 0, 45000},
      // An unsigned model's fill of 65535 without a no-data tag: no data, not
      // a height of -1 m, whether the rest lies low or over the whole range.
      {"unsignedfill", 0, {0, 1200, 65535, 3400}, nullptr, {0, 1200, kNo, 3400}, 0, 3400},
      {"fillonly", 0, {65535, 65535, 65535, 65535}, nullptr, {kNo, kNo, kNo, kNo}, 30000, -30000},
      {"decimetrefill_ZS0.1", 0, {0, 37760, 65535, 45000}, nullptr, {0, 3776, kNo, 4500}, 0, 45000},
      // An unsigned no-data value says unsigned.
      {"unsignedvoid", 0, {100, 65535, 200, 65534}, "65535", {100, kNo, 200, 65534}, 100, 65534},
      // Nothing above 32767: both readings agree.
      {"low", 0, {0, 1, 32767, 5}, nullptr, {0, 1, 32767, 5}, 0, 32767},
      // A SampleFormat tag is honoured.
      {"tagU", SAMPLEFORMAT_UINT, {65531, 10, 0, 1}, nullptr, {65531, 10, 0, 1}, 0, 65531},
      {"tagS", SAMPLEFORMAT_INT, {-5, 10, 0, 1}, nullptr, {-5, 10, 0, 1}, -5, 10},
  };
  for (const bool tiled : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (tiled ? " tiled" : " strips"));
      const int cols = 2, rows = int(c.samples.size()) / cols;
      QZ_Dem dem;
      const std::string p = d.Path(std::string(c.name) + (tiled ? "_t" : "_s") + ".tif");
      ASSERT_EQ(dem.ReadFile(WriteGeoTiff16(p, cols, c.format, c.samples, c.noData, tiled)), 1);
      ASSERT_EQ(dem.GetColumnCount(), cols);
      for (int k = 0; k < int(c.samples.size()); ++k)
        EXPECT_FLOAT_EQ(dem.GetGrid()[rows - 1 - k / cols][k % cols], c.heights[std::size_t(k)])
            << "sample " << k;
      EXPECT_FLOAT_EQ(dem.header.vmin, c.vmin);
      EXPECT_FLOAT_EQ(dem.header.vmax, c.vmax);
    }
}

// A little-endian TIFF of one directory whose tags say what the table
// gives, with 64 bytes of samples after it: the sizes it claims are not
// what it holds.
std::string LyingTiff(std::uint32_t cols, std::uint32_t rows, int compression, bool tiled,
                      std::uint32_t tileSide) {
  struct Tag {
    std::uint16_t id, type;
    std::uint32_t value;
  };
  std::vector<Tag> tags = {{256, 4, cols}, {257, 4, rows},
                           {258, 3, 16},   {259, 3, std::uint32_t(compression)},
                           {262, 3, 1},    {277, 3, 1}};
  const std::uint32_t dataAt = 8 + 2 + 12 * 10 + 4;
  if (tiled)
    tags.insert(tags.end(),
                {{322, 4, tileSide}, {323, 4, tileSide}, {324, 4, dataAt}, {325, 4, 64}});
  else
    tags.insert(tags.end(), {{273, 4, dataAt}, {278, 4, rows}, {279, 4, 64}});
  std::string b("II*\0\x08\0\0\0", 8);
  auto put = [&b](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b += char((v >> (8 * i)) & 0xff);
  };
  put(tags.size(), 2);
  for (const Tag& t : tags) {
    put(t.id, 2);
    put(t.type, 2);
    put(1, 4);
    put(t.value, 4);
  }
  put(0, 4);
  b.resize(dataAt, '\0');
  b.append(64, '\x01');
  return b;
}

TEST(DemRead, GeoTiffSizesAreCheckedAgainstTheFileBeforeAllocating) {
  Dir d;
  platform::MessageRecorder rec;
  struct Case {
    const char* name;
    std::uint32_t cols, rows;
    int compression;
    bool tiled;
    std::uint32_t tile;
    const char* why;  // in LastError
  } const cases[] = {
      {"10000 x 10000 samples in 64 bytes", 10000, 10000, 1, false, 0, "too short"},
      {"deflated 10000 x 10000 in 64 bytes", 10000, 10000, 8, false, 0, "too short"},
      {"beyond the sample limit", 60000, 60000, 1, false, 0, "beyond the limit"},
      {"no width (libtiff refuses it)", 0, 10, 1, false, 0, "not a TIFF"},
      {"tiles wider than any raster", 8, 4, 1, true, 70000, "bad tile sizes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p =
        d.Write("lie.tif", LyingTiff(c.cols, c.rows, c.compression, c.tiled, c.tile));
    QZ_Dem dem;
    EXPECT_EQ(dem.ReadFile(p), 0);
    EXPECT_EQ(dem.GetHeights(), nullptr);
    EXPECT_NE(dem.LastError().find(c.why), std::string::npos) << dem.LastError();
    QZ_LemHeader h;
    EXPECT_EQ(QZ_Dem::ReadGridHeader(p, &h), 0);
  }
  // Without geokeys the reader says so and goes on; a honest 8 x 4 raster
  // of the same form is read.
  EXPECT_TRUE(rec.Saw("Not a valid GeoTiff file!"));
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(d.Write("ok.tif", LyingTiff(8, 4, 1, false, 0))), 1) << dem.LastError();
  EXPECT_EQ(dem.GetGrid()[0][0], 257);  // bytes 01 01
}

bool HaveGdal() { return !QStandardPaths::findExecutable("gdal_translate").isEmpty(); }

bool RunGdal(const QStringList& args) {
  QProcess p;
  p.start("gdal_translate", args);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

TEST(DemRead, LargeGeoTiffStripsDecodedInParallelLandInTheirRows) {
  // 700 x 400 samples in 400 one-row strips: the strips are shared out
  // among threads, each row must still hold 10 r + c of its raster row r
  // (grid row 399 - r), the no-data sample stays out of the range.
  Dir d;
  QZ_Dem dem;
  ASSERT_EQ(
      dem.ReadFile(WriteGeoTiff(d.Path("big.tif"), 700, 400, 16, SAMPLEFORMAT_INT, false, "-9999")),
      1)
      << dem.LastError();
  ASSERT_EQ(dem.GetColumnCount(), 700);
  ASSERT_EQ(dem.GetRowCount(), 400);
  float** g = dem.GetGrid();
  int wrong = 0;
  for (int r = 0; r < 400; ++r)
    for (int c = 0; c < 700; ++c) {
      const float want = r == 1 && c == 1 ? QZ_Dem::kNoData : float(10 * r + c);
      if (g[399 - r][c] != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_FLOAT_EQ(dem.header.vmin, 0);
  EXPECT_FLOAT_EQ(dem.header.vmax, 10 * 399 + 699);
  // The same raster in deflated tiles of 64 (GDAL), shared out the same way.
  if (!HaveGdal()) return;
  const QString tiled = QString::fromStdString(d.Path("big_tiled.tif"));
  ASSERT_TRUE(
      RunGdal({"-q", "-co", "TILED=YES", "-co", "BLOCKXSIZE=64", "-co", "BLOCKYSIZE=64", "-co",
               "COMPRESS=DEFLATE", QString::fromStdString(d.Path("big.tif")), tiled}));
  const std::vector<float> strips(dem.GetHeights(), dem.GetHeights() + 700 * 400);
  QZ_Dem t;
  ASSERT_EQ(t.ReadFile(tiled.toStdString()), 1) << t.LastError();
  EXPECT_TRUE(std::equal(strips.begin(), strips.end(), t.GetHeights()));
  EXPECT_FLOAT_EQ(t.header.vmin, 0);
  EXPECT_FLOAT_EQ(t.header.vmax, 10 * 399 + 699);
}

TEST(DemRead, GeoTiffMadeByGdalMatchesItsSource) {
  if (!HaveGdal()) GTEST_SKIP() << "gdal_translate is not installed";
  Dir d;
  const QString asc = QString::fromStdString(d.Write("src.asc", kAsc));
  // 16-bit pixel-is-area and 32-bit float pixel-is-point rasters.
  for (const char* type : {"Int16", "Float32"}) {
    {
      const bool point = type[0] == 'F';
      const QString tif =
          QString::fromStdString(d.Path(std::string(type) + (point ? "p" : "a") + ".tif"));
      QStringList args{"-q", "-of", "GTiff", "-ot", type, "-a_srs", "EPSG:4326"};
      if (point)
        args << "-mo"
             << "AREA_OR_POINT=Point";
      ASSERT_TRUE(RunGdal(args << asc << tif));
      QZ_Dem dem;
      ASSERT_EQ(dem.ReadFile(tif.toStdString()), 1) << type << point;
      EXPECT_NEAR(dem.header.x0, 138, 1e-6);
      EXPECT_NEAR(dem.header.x1, 139, 1e-6);
      EXPECT_NEAR(dem.header.y0, 35, 1e-6);
      EXPECT_NEAR(dem.header.y1, 35.75, 1e-6);
      EXPECT_EQ(dem.GetGrid()[0][0], 9);
      EXPECT_EQ(dem.GetGrid()[2][3], 4);
      EXPECT_EQ(dem.GetGrid()[1][1], QZ_Dem::kNoData);  // GDAL's no-data tag
    }
  }
}

// The grid of a file, with its size, box and range, for comparisons.
struct GridCopy {
  int cols = 0, rows = 0;
  float box[4] = {0, 0, 0, 0}, vmin = 0, vmax = 0;
  std::vector<float> v;
};

GridCopy Copy(QZ_Dem& dem) {
  GridCopy g;
  g.cols = dem.GetColumnCount(), g.rows = dem.GetRowCount();
  g.box[0] = dem.header.x0, g.box[1] = dem.header.x1, g.box[2] = dem.header.y0,
  g.box[3] = dem.header.y1;
  g.vmin = dem.header.vmin, g.vmax = dem.header.vmax;
  if (dem.GetHeights())
    g.v.assign(dem.GetHeights(), dem.GetHeights() + std::size_t(g.cols) * g.rows);
  return g;
}

TEST(DemRead, GeoTiffLayoutsMadeByGdalAllGiveTheSourceGrid) {
  if (!HaveGdal()) GTEST_SKIP() << "gdal_translate is not installed";
  // 37 x 23 cells (tiles of 16 reach past both edges), heights 0..249, one
  // no-data cell (255, which every sample type holds).
  Dir d;
  std::string a =
      "ncols 37\nnrows 23\nxllcorner 138\nyllcorner 35\ncellsize 0.05\nNODATA_value 255\n";
  for (int r = 0; r < 23; ++r) {
    for (int c = 0; c < 37; ++c)
      a += std::to_string(r == 5 && c == 7 ? 255 : (r * 37 + c) % 250) + " ";
    a += "\n";
  }
  const QString asc = QString::fromStdString(d.Write("g.asc", a));
  QZ_Dem source;
  ASSERT_EQ(source.ReadFile(asc.toStdString()), 1);
  const GridCopy want = Copy(source);
  ASSERT_EQ(want.v[std::size_t(17 * 37 + 7)], QZ_Dem::kNoData);

  struct Layout {
    const char* name;
    QStringList args;
  };
  const QStringList tiled{"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"};
  const QStringList big{"-co", "ENDIANNESS=BIG"}, strips4{"-co", "BLOCKYSIZE=4"};
  const std::vector<Layout> layouts = {
      {"int16, strips of 4 rows", QStringList{"-ot", "Int16"} + strips4},
      {"int16 big-endian", QStringList{"-ot", "Int16"} + strips4 + big},
      {"uint16 tiled", QStringList{"-ot", "UInt16"} + tiled},
      {"int32 tiled big-endian", QStringList{"-ot", "Int32"} + tiled + big},
      {"float32, strips of 3", {"-ot", "Float32", "-co", "BLOCKYSIZE=3"}},
      {"float64 big-endian", QStringList{"-ot", "Float64"} + big},
      {"bytes tiled", QStringList{"-ot", "Byte"} + tiled},
      {"two samples per pixel", {"-ot", "Int16", "-b", "1", "-b", "1", "-co", "INTERLEAVE=PIXEL"}},
      {"two planes", {"-ot", "Int16", "-b", "1", "-b", "1", "-co", "INTERLEAVE=BAND"}},
      {"deflate with predictor",
       QStringList{"-ot", "Int16", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=2"} + strips4},
      {"lzw tiled float32", QStringList{"-ot", "Float32", "-co", "COMPRESS=LZW"} + tiled},
      {"int16 tiled", QStringList{"-ot", "Int16"} + tiled},
  };
  // The files are made by GDAL processes running side by side.
  std::vector<std::unique_ptr<QProcess>> runs;
  std::vector<QString> files;
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    files.push_back(QString::fromStdString(d.Path("l" + std::to_string(k) + ".tif")));
    runs.push_back(std::make_unique<QProcess>());
    runs.back()->start("gdal_translate",
                       QStringList{"-q", "-of", "GTiff", "-a_srs", "EPSG:4326"} + layouts[k].args
                           << asc << files.back());
  }
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    const Layout& l = layouts[k];
    SCOPED_TRACE(l.name);
    const QString& tif = files[k];
    ASSERT_TRUE(runs[k]->waitForFinished(30000) && runs[k]->exitCode() == 0);
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(tif.toStdString()), 1) << dem.LastError();
    const GridCopy got = Copy(dem);
    ASSERT_EQ(got.cols, 37);
    ASSERT_EQ(got.rows, 23);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.box[i], want.box[i], 1e-5);
    EXPECT_EQ(got.vmin, want.vmin);
    EXPECT_EQ(got.vmax, want.vmax);
    int wrong = 0;
    for (std::size_t i = 0; i < want.v.size(); ++i) wrong += got.v[i] != want.v[i];
    EXPECT_EQ(wrong, 0);
  }

  // Files cut short (GDAL writes the directory first, the data after it):
  // the last strip's rows, or the last tile's cells, stay zero and out of the
  // range; the rest is read.
  for (const bool isTiled : {false, true}) {
    SCOPED_TRACE(isTiled ? "tiled, cut" : "strips, cut");
    // Made above: int16 in strips of 4 rows, or in tiles.
    const std::string tif = files[isTiled ? layouts.size() - 1 : 0].toStdString();
    std::string bytes;
    {
      std::FILE* f = std::fopen(tif.c_str(), "rb");
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      std::fclose(f);
    }
    const std::string cut =
        d.Write(isTiled ? "cutT2.tif" : "cutS2.tif", bytes.substr(0, bytes.size() - 10));
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(cut), 1) << dem.LastError();
    const GridCopy got = Copy(dem);
    float hi = -30000;
    int wrong = 0;
    for (int r = 0; r < 23; ++r)      // grid row (south first)
      for (int c = 0; c < 37; ++c) {  // raster row 22 - r
        const bool lost = isTiled ? (22 - r >= 16 && c >= 32) : (22 - r >= 20);
        const float w = lost ? 0.0f : want.v[std::size_t(r * 37 + c)];
        wrong += got.v[std::size_t(r * 37 + c)] != w;
        if (!lost && w > hi) hi = w;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(got.vmax, hi);
  }
}

TEST(DemRead, ProjectedGeoTiffIsConvertedToDegrees) {
  if (!HaveGdal()) GTEST_SKIP() << "gdal_translate is not installed";
  Dir d;
  // 20 x 10 cells of 1 km in UTM zone 54 N.
  std::string a =
      "ncols 20\nnrows 10\nxllcorner 400000\nyllcorner 3900000\ncellsize 1000\n"
      "NODATA_value -9999\n";
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 20; ++c) a += std::to_string(r * 20 + c) + " ";
    a += "\n";
  }
  const QString asc = QString::fromStdString(d.Write("u.asc", a));
  const QString tif = QString::fromStdString(d.Path("u.tif"));
  // Tiled and compressed, with tiles reaching past the raster.
  ASSERT_TRUE(RunGdal({"-q", "-of", "GTiff", "-ot", "Int16", "-a_srs", "EPSG:32654", "-co",
                       "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16", "-co",
                       "COMPRESS=DEFLATE", asc, tif}));
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(tif.toStdString()), 1);
  // PROJ gives the corners in degrees independently.
  PJ* pj = proj_create_crs_to_crs(nullptr, "EPSG:32654", "OGC:CRS84", nullptr);
  ASSERT_NE(pj, nullptr);
  double w = 1e9, e = -1e9, s = 1e9, n = -1e9;
  for (double x : {400000.0, 420000.0})
    for (double y : {3900000.0, 3910000.0}) {
      PJ_COORD c = proj_trans(pj, PJ_FWD, proj_coord(x, y, 0, 0));
      w = std::min(w, c.lp.lam), e = std::max(e, c.lp.lam);
      s = std::min(s, c.lp.phi), n = std::max(n, c.lp.phi);
    }
  proj_destroy(pj);
  EXPECT_NEAR(dem.header.x0, w, 1e-4);
  EXPECT_NEAR(dem.header.x1, e, 1e-4);
  EXPECT_NEAR(dem.header.y0, s, 1e-4);
  EXPECT_NEAR(dem.header.y1, n, 1e-4);
  EXPECT_EQ(dem.GetGrid()[9][0], 0);
  EXPECT_EQ(dem.GetGrid()[0][19], 199);
}

}  // namespace
