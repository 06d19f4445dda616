// The level pictures of elevation objects: BIL grids and their one header
// rule (against GDAL's EHdr driver), LEM grids plain and run-length coded,
// the run-length writer, and the survey's mesh text pages.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/LemFile.h"
#include "maplayers/BilHeader.h"
#include "maplayers/Dem.h"
#include "maplayers/ImgObjDem.h"
#include "platform/Dib.h"

namespace {

struct ImgDemDir {
  QTemporaryDir dir;
  std::string Path(const std::string& n) const { return dir.path().toStdString() + "/" + n; }
  void Write(const std::string& n, const std::string& bytes) const {
    std::ofstream(Path(n), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& n) const {
    std::ifstream in(Path(n), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

void ImgDemPut16(std::string& s, int v, bool big = false) {
  const auto u = std::uint16_t(std::int16_t(v));
  if (big)
    s += char(u >> 8), s += char(u & 0xff);
  else
    s += char(u & 0xff), s += char(u >> 8);
}

void ImgDemPutF(std::string& s, float v) {
  char b[4];
  std::memcpy(b, &v, 4);
  s.append(b, 4);
}

// A version-1 LEM grid: 20-byte header and the values as given.
std::string ImgDemShortLem(int type, int cols, int rows, int rle, const std::vector<int>& values,
                           float scale = 1.0f) {
  std::string s;
  for (int v : {20, 37, 1, type, cols, rows, 50, rle}) ImgDemPut16(s, v);
  ImgDemPutF(s, scale);
  for (int v : values) {
    if (type == 1)
      s += char(v & 0xff);
    else
      ImgDemPut16(s, v);
  }
  return s;
}

// The picture of level 0 of a one-level object over the whole level.
platform::Dib ImgDemPicture(const std::string& path, int w, int h, float lowest, float step,
                            const float* table = nullptr) {
  QZ_ImgObjDem obj(0, 1, 1, 0);
  obj.AddSource(w, h, path);
  platform::Dib dib;
  EXPECT_EQ(obj.MakeImage(dib, nullptr, 0, lowest, step, false, 0, table), 1);
  return dib;
}

// Pixel (column c, grid row r from the south).
int ImgDemAt(const platform::Dib& d, int c, int r) { return d.Row(d.Height() - 1 - r)[c]; }

}  // namespace

TEST(ImgObjDem, BilHeaderOneRuleForEveryReader) {
  // Cell sizes, keys in any order, lower case keys, blank lines.
  QZ_BilHeader h = bil_header::Parse(
      "ncols 4\n\nNROWS 3\nXDIM 0.5\nYDIM 0.25\nULXMAP 10.25\nULYMAP 49.875\nBYTEORDER I\n");
  EXPECT_FALSE(h.wholeExtent);
  EXPECT_FALSE(h.bigEndian);
  double w, e, s, n;
  h.Box(w, e, s, n);
  EXPECT_DOUBLE_EQ(w, 10.0);
  EXPECT_DOUBLE_EQ(e, 12.0);
  EXPECT_DOUBLE_EQ(n, 50.0);
  EXPECT_DOUBLE_EQ(s, 49.25);
  // The whole-extent form: 1200 columns of XDIM 1.5 would leave the globe.
  h = bil_header::Parse("NROWS 800\nNCOLS 1200\nULXMAP 139\nULYMAP 36\nXDIM 1.5\nYDIM 1\n");
  EXPECT_TRUE(h.wholeExtent);
  EXPECT_DOUBLE_EQ(h.CellX(), 1.5 / 1200);
  EXPECT_DOUBLE_EQ(h.CellY(), 1.0 / 800);
  // A GTOPO30 tile is read as cell sizes.
  h = bil_header::Parse(
      "NROWS 6000\nNCOLS 4800\nULXMAP 100.00416666666667\n"
      "ULYMAP 39.99583333333333\nXDIM 0.00833333333333\nYDIM 0.00833333333333\n");
  EXPECT_FALSE(h.wholeExtent);
  EXPECT_EQ(bil_header::PathOf("/a/b.c/x.y.DEM"), "/a/b.c/x.y.hdr");
  EXPECT_EQ(bil_header::PathOf("/a/b.c/x"), "/a/b.c/x.hdr");
}

TEST(ImgObjDem, BilLevelIndicesByteOrderAndBounds) {
  ImgDemDir d;
  // Grid of 3 rows x 4 columns, the first file row the northern one.
  for (bool big : {true, false}) {
    std::string data;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) ImgDemPut16(data, 10 * (2 - r) + c, big);
    d.Write("b.dem", data);
    d.Write("b.hdr", std::string("BYTEORDER ") + (big ? "M" : "I") +
                         "\nNROWS 3\nNCOLS 4\nXDIM 1\nYDIM 1\nDESCALE 2\n");
    const platform::Dib p = ImgDemPicture(d.Path("b.dem"), 4, 3, 0, 1);
    ASSERT_EQ(p.Width(), 4);
    EXPECT_EQ(p.Stride(), 4);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(ImgDemAt(p, c, r), 2 * (10 * r + c)) << big;
  }
  // lowest + 300 steps gives 255, below lowest 0; without a header the
  // bytes are most significant first and the source's size holds.
  std::string data;
  for (int v : {100 + 300 * 2, 99, 100, 104}) ImgDemPut16(data, v, true);
  d.Write("n.dem", data);
  const platform::Dib p = ImgDemPicture(d.Path("n.dem"), 4, 1, 100, 2);
  EXPECT_EQ(ImgDemAt(p, 0, 0), 255);
  EXPECT_EQ(ImgDemAt(p, 1, 0), 0);
  EXPECT_EQ(ImgDemAt(p, 2, 0), 0);
  EXPECT_EQ(ImgDemAt(p, 3, 0), 2);
  // A short file leaves index 0; a sub-rectangle takes its rows from the south.
  d.Write("b.dem", data.substr(0, 3));
  EXPECT_EQ(ImgDemAt(ImgDemPicture(d.Path("b.dem"), 4, 3, 0, 1), 0, 0), 0);
  // A level 101 samples wide gives rows of 104 bytes; an empty rectangle an
  // empty picture.
  QZ_ImgObjDem obj(0, 1, 1, 0);
  obj.AddSource(101, 2, d.Path("missing.dem"));
  platform::Dib dib;
  ASSERT_EQ(obj.MakeImage(dib, nullptr, 0, 0, 1), 1);
  EXPECT_EQ(dib.Stride(), 104);
  QZ_SampleBox none;
  ASSERT_EQ(obj.MakeImage(dib, &none, 0, 0, 1), 1);
  EXPECT_TRUE(dib.IsEmpty());
}

TEST(ImgObjDem, BilSamplesMatchGdalEhdr) {
  if (QStandardPaths::findExecutable("gdallocationinfo").isEmpty())
    GTEST_SKIP() << "GDAL's tools are not installed";
  ImgDemDir d;
  const int cols = 7, rows = 5;
  std::string data;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) ImgDemPut16(data, 37 * r + 3 * c + 5, false);
  d.Write("g.bil", data);
  d.Write("g.hdr",
          "BYTEORDER I\nLAYOUT BIL\nNROWS 5\nNCOLS 7\nNBANDS 1\nNBITS 16\nULXMAP 139.05\n"
          "ULYMAP 35.95\nXDIM 0.1\nYDIM 0.1\n");
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(d.Path("g.bil")), 1) << dem.LastError();
  QZ_BilHeader h;
  ASSERT_TRUE(bil_header::Read(bil_header::PathOf(d.Path("g.bil")), h, nullptr));
  double w, e, s, n;
  h.Box(w, e, s, n);
  const platform::Dib pic = ImgDemPicture(d.Path("g.bil"), cols, rows, 0, 1);
  for (auto [lon, lat] : {std::pair{139.07, 35.93}, {139.63, 35.52}, {139.35, 35.71}}) {
    QProcess p;
    p.start("gdallocationinfo", {"-valonly", "-geoloc", QString::fromStdString(d.Path("g.bil")),
                                 QString::number(lon), QString::number(lat)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const double gdal = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
    // The cell of the point by the header's box, counted from the south.
    const int c = int((lon - w) / h.CellX()), r = rows - 1 - int((n - lat) / h.CellY());
    EXPECT_EQ(dem.GetGrid()[r][c], gdal) << lon << " " << lat;
    EXPECT_EQ(ImgDemAt(pic, c, r), gdal) << lon << " " << lat;
  }
}

TEST(ImgObjDem, LemIndicesTablesAndRunLength) {
  ImgDemDir d;
  // Rounded half up; 255 and above give 254; negatives 0.
  d.Write("a.lem", ImgDemShortLem(2, 5, 1, 0, {0, 1, 2, 600, -5}, 0.5f));
  platform::Dib p = ImgDemPicture(d.Path("a.lem"), 5, 1, 0, 1);
  EXPECT_EQ(ImgDemAt(p, 0, 0), 0);
  EXPECT_EQ(ImgDemAt(p, 1, 0), 1);  // 0.5 rounds up
  EXPECT_EQ(ImgDemAt(p, 2, 0), 1);
  EXPECT_EQ(ImgDemAt(p, 3, 0), 254);
  EXPECT_EQ(ImgDemAt(p, 4, 0), 0);
  // A table whose thresholds are all below every value gives 254.
  std::vector<float> table(256);
  for (int i = 0; i < 256; ++i) table[std::size_t(i)] = -1000.0f + i;
  p = ImgDemPicture(d.Path("a.lem"), 5, 1, 0, 1, table.data());
  for (int c = 0; c < 5; ++c) EXPECT_EQ(ImgDemAt(p, c, 0), 254);
  // 8-bit grids raw and run-length coded give the same picture.
  const std::vector<int> bytes = {7, 7, 7, 9, 9, 1};
  d.Write("b.lem", ImgDemShortLem(1, 3, 2, 0, bytes));
  d.Write("c.lem", ImgDemShortLem(1, 3, 2, 1, {7, 3, 9, 2, 1, 1}));
  const platform::Dib raw = ImgDemPicture(d.Path("b.lem"), 3, 2, 0, 1);
  const platform::Dib rle = ImgDemPicture(d.Path("c.lem"), 3, 2, 0, 1);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(ImgDemAt(raw, c, r), bytes[std::size_t(3 * r + c)]);
      EXPECT_EQ(ImgDemAt(rle, c, r), bytes[std::size_t(3 * r + c)]);
    }
  // A stream longer than the grid fills the grid; a short one leaves 0.
  d.Write("d.lem", ImgDemShortLem(2, 2, 2, 1, {5, 100, 6}));
  p = ImgDemPicture(d.Path("d.lem"), 2, 2, 0, 1);
  EXPECT_EQ(ImgDemAt(p, 1, 1), 5);
  d.Write("e.lem", ImgDemShortLem(2, 2, 2, 1, {5, 3}));
  p = ImgDemPicture(d.Path("e.lem"), 2, 2, 0, 1);
  EXPECT_EQ(ImgDemAt(p, 0, 1), 5);
  EXPECT_EQ(ImgDemAt(p, 1, 1), 0);
  // A short stream under a header of 65535 x 65535 cells (8 GB of values)
  // paints the cells it stands for and allocates nothing for the others.
  d.Write("h.lem", ImgDemShortLem(2, 65535, 65535, 1, {5, 3, 7}));
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  p = ImgDemPicture(d.Path("h.lem"), 64, 48, 0, 1);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kB more at the peak";
  EXPECT_EQ(p.Width(), 64);
  // Not a LEM grid: index 0, reader result 0.
  d.Write("f.lem", "not a grid at all....");
  QZ_LemHeader h;
  EXPECT_EQ(QZ_ImgObjDem::ReadLemHeader(d.Path("f.lem"), h), 0);
  EXPECT_EQ(QZ_ImgObjDem::ReadLemHeader(d.Path("a.lem"), h), 1);
  EXPECT_EQ(h.nx, 5);
}

TEST(ImgObjDem, RunLengthWriterRoundTripAndRefusals) {
  ImgDemDir d;
  // 1600 x 1600 equal values: 85 runs of 30001 and one of 9915.
  d.Write("big.lem", ImgDemShortLem(2, 1600, 1600, 0, std::vector<int>(1600 * 1600, 123)));
  ASSERT_EQ(CompressLemFile(d.Path("big.lem")), 1);
  const std::string big = d.Read("big.lem");
  ASSERT_EQ(big.size(), 20u + 172u * 2u);
  EXPECT_EQ(std::uint16_t(std::uint8_t(big[14])), 1);
  EXPECT_EQ(std::uint8_t(big[22]) | (std::uint8_t(big[23]) << 8), 30001);
  EXPECT_EQ(std::uint8_t(big[20 + 171 * 2]) | (std::uint8_t(big[20 + 171 * 2 + 1]) << 8), 9915);
  // Twice equals once.
  EXPECT_EQ(CompressLemFile(d.Path("big.lem")), 0);
  EXPECT_EQ(d.Read("big.lem"), big);
  // A grid of runs, deep values and no data: the picture survives exactly
  // and so do values below -9000 that are not the no-data value.
  std::vector<int> values;
  for (int r = 0; r < 60; ++r)
    for (int c = 0; c < 50; ++c) values.push_back(c < 20 ? -9500 : (c < 35 ? -30000 : r));
  d.Write("g.lem", ImgDemShortLem(2, 50, 60, 0, values));
  const platform::Dib before = ImgDemPicture(d.Path("g.lem"), 50, 60, -10000, 1);
  ASSERT_EQ(CompressLemFile(d.Path("g.lem")), 1);
  const platform::Dib after = ImgDemPicture(d.Path("g.lem"), 50, 60, -10000, 1);
  EXPECT_EQ(before.Packed(), after.Packed());
  EXPECT_EQ(ImgDemAt(after, 0, 0), 254);  // -9500 kept, not made void
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(d.Path("g.lem")), 1) << dem.LastError();
  EXPECT_EQ(dem.GetGrid()[3][5], -9500);
  EXPECT_EQ(dem.GetGrid()[3][40], 3);
  // Alternating bytes would double: unchanged. A long header: unchanged.
  std::vector<int> alt;
  for (int i = 0; i < 400; ++i) alt.push_back(i % 2);
  d.Write("alt.lem", ImgDemShortLem(1, 20, 20, 0, alt));
  const std::string altBefore = d.Read("alt.lem");
  std::string why;
  EXPECT_EQ(CompressLemFile(d.Path("alt.lem"), &why), 0);
  EXPECT_EQ(d.Read("alt.lem"), altBefore);
  std::string v2 = ImgDemShortLem(2, 20, 20, 0, std::vector<int>(400, 1));
  v2[4] = 2;
  v2.insert(20, std::string(492, '\0'));
  d.Write("v2.lem", v2);
  EXPECT_EQ(CompressLemFile(d.Path("v2.lem"), &why), 0);
  EXPECT_NE(why.find("version"), std::string::npos);
  EXPECT_EQ(d.Read("v2.lem"), v2);
  // A file shorter than its header says is left as it is.
  d.Write("short.lem", ImgDemShortLem(2, 20, 20, 0, std::vector<int>(100, 1)));
  EXPECT_EQ(CompressLemFile(d.Path("short.lem"), &why), 0);
}

TEST(ImgObjDem, MeshTextPagesAndSets) {
  ImgDemDir d;
  // 3 columns x 4 rows, the third row (from the north) without a line.
  auto page = [](int base, const char* flags) {
    std::string head(225, ' ');
    head.replace(23, 6, "  3  4");
    head += flags;
    std::string s = head + "\n";
    for (int k = 0; k < 4; ++k) {
      if (flags[k] == '0') continue;
      char line[64];
      std::snprintf(line, sizeof line, "%9s%5d%5d%5d\n", "", base + 100 * k, base + 100 * k + 10,
                    base + 100 * k + 20);
      s += line;
    }
    return s;
  };
  d.Write("m.txt", page(1000, "1101"));
  platform::Dib p = ImgDemPicture(d.Path("m.txt"), 3, 4, 0, 1);
  // 0.1 m units: 1000 -> 100 m -> index 101 (the whole part of 100 + 1).
  EXPECT_EQ(ImgDemAt(p, 0, 3), 101);
  EXPECT_EQ(ImgDemAt(p, 2, 2), 113);
  EXPECT_EQ(ImgDemAt(p, 0, 1), 0);  // the row without a line
  EXPECT_EQ(ImgDemAt(p, 1, 0), 1 + 131);
  // A set of 8 x 8 pages, "??" the row digit (from the south) and the column digit.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      d.Write("s" + std::to_string(i) + std::to_string(j) + ".txt", page(10 * (8 * i + j), "1111"));
  p = ImgDemPicture(d.Path("s??.txt"), 24, 32, 0, 1);
  EXPECT_EQ(ImgDemAt(p, 3 * 5, 4 * 2 + 3), 1 + (8 * 2 + 5));
  // A header whose counts do not fit the line buffers is passed over.
  std::string bad(225, ' ');
  bad.replace(23, 6, "999999");
  d.Write("bad.txt", bad + "\n");
  p = ImgDemPicture(d.Path("bad.txt"), 3, 4, 0, 1);
  EXPECT_EQ(ImgDemAt(p, 0, 0), 0);
}
