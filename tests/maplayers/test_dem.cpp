// Elevation-model grid: native LEM files (frames, times, sample widths,
// run-length data, short headers named by region), header-only reads for a
// project's map region, and refusal of files shorter than their headers.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "maplayers/Dem.h"

namespace {

struct LemBytes {
  std::string bytes;
  explicit LemBytes(const QZ_LemHeader& h) {
    unsigned char raw[QZ_LemHeader::kSize];
    h.Encode(raw);
    bytes.assign(reinterpret_cast<char*>(raw),
                 h.version < 2 ? QZ_LemHeader::kShortSize : QZ_LemHeader::kSize);
  }
  template <class T>
  void Put(T v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
};

class DemDir {
public:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string p = dir_.path().toStdString() + "/" + name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }

private:
  QTemporaryDir dir_;
};

QZ_LemHeader Grid(int nx, int ny, int bytes, int frames = 1, int version = 3) {
  QZ_LemHeader h;
  h.version = std::int16_t(version);
  h.valueBytes = std::int16_t(bytes);
  h.nx = std::int16_t(nx);
  h.ny = std::int16_t(ny);
  h.frameCount = std::int16_t(frames);
  h.x0 = 139, h.x1 = 140, h.y0 = 35, h.y1 = 36;
  h.vmin = 0, h.vmax = 10;
  return h;
}

TEST(Dem, ReadsTheChosenFrameAndItsTime) {
  DemDir d;
  LemBytes b(Grid(3, 2, 4, 3));
  for (int f = 0; f < 3; ++f) {
    b.Put(double(100 + f));
    for (int i = 0; i < 6; ++i) b.Put(float(10 * f + i));
  }
  const std::string p = d.Write("three.lem", b.bytes);
  QZ_Dem dem;
  double t = -1;
  ASSERT_EQ(dem.ReadAny(p, nullptr, -1, &t), 1) << dem.LastError();
  EXPECT_EQ(t, 102.0);
  EXPECT_EQ(dem.GetColumnCount(), 3);
  EXPECT_EQ(dem.GetRowCount(), 2);
  EXPECT_EQ(dem.GetGrid()[1][2], 25.0f);  // row 1 (north), column 2
  EXPECT_EQ(dem.frameIndex, -1);
  ASSERT_EQ(dem.ReadAny(p, nullptr, 1, &t), 1);
  EXPECT_EQ(t, 101.0);
  EXPECT_EQ(dem.GetGrid()[0][0], 10.0f);
  // The UTM box and the cell size follow the geographic box.
  EXPECT_GT(dem.header.bounds[2] - dem.header.bounds[0], 80000);
  EXPECT_NEAR(dem.header.step, (dem.header.bounds[2] - dem.header.bounds[0]) / 3, 1.0);
  EXPECT_EQ(dem.header.scale, 1.0f);

  // A single frame: no time stamp, samples right after the header.
  LemBytes one(Grid(2, 2, 4, 1));
  for (int i = 0; i < 4; ++i) one.Put(float(i + 1));
  QZ_Dem d1;
  t = -1;
  ASSERT_EQ(d1.ReadAny(d.Write("one.lem", one.bytes), nullptr, 0, &t), 1);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(d1.GetHeights()[3], 4.0f);
}

TEST(Dem, SampleWidthsRangesAndRunLengths) {
  DemDir d;
  // 2-byte samples with an empty stored range: the range comes from the data,
  // missing values skipped; the scale is applied.
  QZ_LemHeader h2 = Grid(2, 2, 2);
  h2.vmin = h2.vmax = 0;
  h2.scale = 0.5f;
  LemBytes b2(h2);
  for (std::int16_t v :
       {std::int16_t(10), std::int16_t(-32000), std::int16_t(40), std::int16_t(-20)})
    b2.Put(v);
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(d.Write("s.lem", b2.bytes)), 1);
  EXPECT_EQ(dem.GetHeights()[0], 5.0f);
  EXPECT_EQ(dem.GetHeights()[1], QZ_Dem::kNoData);
  EXPECT_EQ(dem.header.vmin, -10.0f);
  EXPECT_EQ(dem.header.vmax, 20.0f);

  // Run-length pairs that describe more samples than the grid holds fill it.
  QZ_LemHeader hr = Grid(3, 1, 1);
  hr.runLength = 1;
  LemBytes br(hr);
  for (unsigned char c : {7, 2, 9, 5}) br.Put(c);
  ASSERT_EQ(dem.ReadFile(d.Write("r.lem", br.bytes)), 1);
  EXPECT_EQ(dem.GetHeights()[0], 7.0f);
  EXPECT_EQ(dem.GetHeights()[1], 7.0f);
  EXPECT_EQ(dem.GetHeights()[2], 9.0f);

  // Bands 11 read as 1; doubles.
  QZ_LemHeader hb = Grid(1, 2, 8);
  hb.bands = 11;
  LemBytes bb(hb);
  bb.Put(1.5);
  bb.Put(2.5);
  ASSERT_EQ(dem.ReadFile(d.Write("b.lem", bb.bytes)), 1);
  EXPECT_EQ(dem.GetBandCount(), 1);
  EXPECT_EQ(dem.GetGrid()[1][0], 2.5f);
}

TEST(Dem, ShortHeaderTakesItsBoxFromTheName) {
  DemDir d;
  struct Case {
    const char* name;
    float west, east, south, north;
  };
  const Case cases[] = {{"e120n40.lem", 120, 160, -10, 40}, {"w020s60x.lem", -20, 20, -90, -60}};
  for (const Case& c : cases) {
    LemBytes b(Grid(1, 1, 2, 1, 1));
    b.Put(std::int16_t(3));
    QZ_Dem dem;
    ASSERT_EQ(dem.ReadFile(d.Write(c.name, b.bytes)), 1) << c.name;
    EXPECT_EQ(dem.header.x0, c.west) << c.name;
    EXPECT_EQ(dem.header.x1, c.east) << c.name;
    EXPECT_EQ(dem.header.y0, c.south) << c.name;
    EXPECT_EQ(dem.header.y1, c.north) << c.name;
    EXPECT_EQ(dem.GetHeights()[0], 3.0f);
  }
}

TEST(Dem, RefusesBadFilesAndLeavesTheObjectEmpty) {
  DemDir d;
  QZ_Dem dem;
  // Counts larger than the file: refused before anything is allocated.
  LemBytes big(Grid(10000, 10000, 4));
  big.Put(1.0f);
  EXPECT_EQ(dem.ReadFile(d.Write("big.lem", big.bytes)), 0);
  EXPECT_EQ(dem.GetHeights(), nullptr);
  EXPECT_NE(dem.LastError().find("shorter"), std::string::npos);
  // A frame past the end of a multi-frame file.
  LemBytes two(Grid(1, 1, 4, 2));
  two.Put(0.0);
  two.Put(1.0f);
  double t;
  EXPECT_EQ(dem.ReadAny(d.Write("two.lem", two.bytes), nullptr, -1, &t), 0);
  // Run-length data too short for the grid.
  QZ_LemHeader hr = Grid(30000, 30000, 1);
  hr.runLength = 1;
  LemBytes br(hr);
  br.Put(std::int16_t(0x0101));
  EXPECT_EQ(dem.ReadFile(d.Write("rle.lem", br.bytes)), 0);
  // Wrong marks: 0, empty, no message needed.
  EXPECT_EQ(dem.ReadFile(d.Write("junk.lem", std::string(600, 'x'))), 0);
  EXPECT_EQ(dem.header.magic1, 0);
  EXPECT_EQ(dem.ReadFile(d.Write("tiny.lem", "ab")), 0);
  // ".Tif" goes to the GeoTIFF reader (which refuses it); ".tiff" to the
  // native reader, which fails on the marks.
  EXPECT_EQ(dem.ReadFile(d.Write("a.Tif", std::string(600, 'x'))), 0);
  EXPECT_NE(dem.LastError().find("TIF"), std::string::npos);
  EXPECT_EQ(dem.ReadFile(d.Write("a.tiff", std::string(600, 'x'))), 0);
  EXPECT_NE(dem.LastError().find("marks"), std::string::npos);
}

TEST(Dem, HeaderOnlyForAMapRegion) {
  DemDir d;
  // The header alone is enough, whatever the samples (none here).
  const std::string p = d.Write("region.lem", LemBytes(Grid(4000, 3000, 2, 1)).bytes);
  QZ_LemHeader h;
  EXPECT_EQ(QZ_Dem::ReadGridHeader(p, &h), 3);
  EXPECT_EQ(std::uint16_t(h.nx), 4000);
  EXPECT_EQ(h.x0, 139.0f);
  EXPECT_EQ(h.y1, 36.0f);
  EXPECT_GT(h.bounds[3], h.bounds[1]);
  EXPECT_EQ(QZ_Dem::ReadGridHeader(d.Write("bad.lem", "nothing"), &h), 0);
  EXPECT_EQ(h.magic1, 0);
}

}  // namespace
