/*
 * Writes small grids as LEM files through QZ_Var2D, then checks them both as raw bytes and through
 * QZ_LemRead. A file is a 512-byte header followed by frames, each normally an 8-byte time and
 * then the values. LemGrid supplies the data, LemTempPath the file name, and LemSlurp with LemAt16
 * the view of single header fields. Further tests cover several frames, complex data, damaged
 * files and the header's own helpers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/LemFile.h"

namespace {

std::string LemTempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("lv_lem_" + name)).string();
}

// Binary mode keeps offsets and sizes equal to those on disk. A file that cannot be opened gives
// an empty string, so check the size before reading fields.
std::string LemSlurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads two bytes in the host's byte order; memcpy because off need not be aligned. The caller
// makes sure that off + 2 lies within b.
std::int16_t LemAt16(const std::string& b, int off) {
  std::int16_t v;
  std::memcpy(&v, b.data() + off, 2);
  return v;
}

// A 3 x 2 grid (nx 3, ny 2) whose node [i][j] holds base + 10 i + j.
struct LemGrid {
  // One vector per x index, holding the values along y. Complex grids interleave: each value is
  // followed by its imaginary part, here the negated value.
  std::vector<double> rows[3];
  double* ptr[3];
  QZ_Var2D var;
  LemGrid(double base, bool complex = false) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 2; ++j) {
        rows[i].push_back(base + 10 * i + j);
        if (complex) rows[i].push_back(-(base + 10 * i + j));
      }
      // Taken only once the row is full, since push_back may move its storage. var reads through
      // these pointers, so the grid must not be copied or its rows resized while var is in use.
      ptr[i] = rows[i].data();
    }
    var.Attach("Slip", "m", ptr, nullptr, 3, 2, complex ? 1 : 0, 0, 0, 1.0, 0, 0);
  }
};

}  // namespace

TEST(LemFile, SingleFrameLayoutAndReadBack) {
  LemGrid g(1.0);
  std::string p = LemTempPath("single.lem");
  ASSERT_EQ(g.var.SaveLem(p.c_str(), 0, 10, 0, 5, "Time(year)", 2.5, "ignored", 4), 1);
  std::string b = LemSlurp(p);
  // Header, one time, and 3 * 2 values of 4 bytes.
  ASSERT_EQ(b.size(), 512u + 8 + 24);
  EXPECT_EQ(LemAt16(b, 0), 20);
  EXPECT_EQ(LemAt16(b, 2), 37);
  EXPECT_EQ(LemAt16(b, 4), 3);
  EXPECT_EQ(LemAt16(b, 46), 1);  // bands
  EXPECT_EQ(static_cast<std::uint16_t>(LemAt16(b, 44)), 0xFFFF);  // the count stays -1
  EXPECT_EQ(LemAt16(b, 48), 7);
  EXPECT_EQ(std::string(b.data() + 50), "Slip, m");
  EXPECT_EQ(std::string(b.data() + 116), "Time(year)");
  EXPECT_EQ(LemAt16(b, 12), 5);  // (10 - 0) / (3 - 1)

  QZ_LemHeader h;
  std::vector<double> v;
  double t = -1;
  std::string err;
  ASSERT_TRUE(QZ_LemRead(p.c_str(), 0, h, v, &t, &err)) << err;
  EXPECT_EQ(t, 2.5);
  // Values come back line by line in y, so node [i][j] is v[j * nx + i]: 21 is node [2][0] at
  // v[2], and 2 is node [0][1] at v[3].
  ASSERT_EQ(v.size(), 6u);
  // Line j holds x = 0 .. nx-1.
  EXPECT_EQ(v, (std::vector<double>{1, 11, 21, 2, 12, 22}));
  std::filesystem::remove(p);
}

TEST(LemFile, ReadersTellTimedFramesByLength) {
  // A single frame left at count -1 (as files of earlier versions are) and a
  // single frame without time (the elevation-model form) both read right.
  LemGrid g(3.0);
  std::string p = LemTempPath("minus1.lem");
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_TRUE(f);
  g.var.WriteLem(f, 0, 1, 0, 1, "", 9.0, "", 4);
  std::fclose(f);
  QZ_LemHeader h;
  std::vector<double> v;
  double t = 0;
  // Frame -1 asks for the last frame. The count in the header is no help here; 512 + 8 + 24 bytes
  // show that one timed frame is present.
  ASSERT_TRUE(QZ_LemRead(p.c_str(), -1, h, v, &t, nullptr));
  EXPECT_EQ(t, 9.0);
  EXPECT_EQ(v[0], 3.0);
  EXPECT_EQ(v[5], 24.0);

  QZ_LemHeader plain;
  plain.nx = 2;
  plain.ny = 1;
  plain.valueBytes = 2;
  plain.scale = 0.5f;
  plain.frameCount = 1;
  unsigned char buf[512];
  plain.Encode(buf);
  f = std::fopen(p.c_str(), "wb");
  std::fwrite(buf, 1, 512, f);
  // Only 4 bytes follow the header, which leaves no room for a time, so the time reads as 0. The 8
  // scales to 8 * 0.5 = 4, while -29500 counts as no-data and becomes -30000 instead of -14750.
  std::int16_t vals[2] = {-29500, 8};
  std::fwrite(vals, 2, 2, f);
  std::fclose(f);
  ASSERT_TRUE(QZ_LemRead(p.c_str(), 0, h, v, &t, nullptr));
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(v, (std::vector<double>{-30000, 4}));
  EXPECT_FLOAT_EQ(h.vmin, 4.0f);  // no-data values left out of the range
  std::filesystem::remove(p);
}

TEST(LemFile, MultiFrameProtocolAndComplexBands) {
  LemGrid g(0.0);
  std::string p = LemTempPath("multi.lem");
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_TRUE(f);
  g.var.WriteLem(f, 0, 1, 0, 1, "Time(year)", 0.0, "", 4);
  // WriteLem has written the header and the first frame. Each further frame is appended by hand,
  // time first and then the bare values, and the changed corner value tells the frames apart.
  for (int k = 1; k < 3; ++k) {
    g.rows[0][0] = 100 * k;
    double t = k;
    std::fwrite(&t, 8, 1, f);
    g.var.Write(f, 'b', 4);
  }
  // The count is known only at the end, so it is set in the header while the file is still open.
  g.var.SetLemFrameCount(f, 3);
  std::fclose(f);
  EXPECT_EQ(std::filesystem::file_size(p), 512u + 3 * (8 + 24));
  QZ_LemHeader h;
  std::vector<double> v;
  double t = 0;
  ASSERT_TRUE(QZ_LemRead(p.c_str(), -1, h, v, &t, nullptr));
  EXPECT_EQ(h.frameCount, 3);
  EXPECT_EQ(t, 2.0);
  EXPECT_EQ(v[0], 200.0);
  ASSERT_TRUE(QZ_LemRead(p.c_str(), 1, h, v, &t, nullptr));
  EXPECT_EQ(v[0], 100.0);

  LemGrid c(1.0, true);
  ASSERT_EQ(c.var.SaveLem(p.c_str(), 0, 1, 0, 1, "", 0, "", 8), 1);
  EXPECT_EQ(std::filesystem::file_size(p), 512u + 8 + 2 * 6 * 8);
  ASSERT_TRUE(QZ_LemRead(p.c_str(), 0, h, v, &t, nullptr));
  EXPECT_EQ(h.bands, 2);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[6], -1.0);  // imaginary band after the real one
  std::filesystem::remove(p);
}

TEST(LemFile, BadFilesAreRefused) {
  std::string p = LemTempPath("bad.lem");
  {
    std::ofstream o(p, std::ios::binary);
    o << "not a grid at all, just some text bytes";
  }
  QZ_LemHeader h;
  // The 7 is a marker: both failed reads below must leave the vector as it was.
  std::vector<double> v = {7};
  std::string err;
  EXPECT_FALSE(QZ_LemRead(p.c_str(), 0, h, v, nullptr, &err));
  EXPECT_NE(err.find("not a LEM"), std::string::npos);
  // A header announcing more values than the file holds.
  QZ_LemHeader big;
  // 900 million values are announced, but nothing follows the header.
  big.nx = 30000;
  big.ny = 30000;
  unsigned char buf[512];
  big.Encode(buf);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(buf, 1, 512, f);
  std::fclose(f);
  EXPECT_FALSE(QZ_LemRead(p.c_str(), 0, h, v, nullptr, &err));
  EXPECT_EQ(v, std::vector<double>{7});
  std::filesystem::remove(p);
}

TEST(LemFile, StepTitlesAndShortFormRegion) {
  struct Case {
    float x1;
    int nx;
    int step;
  };
  // The step is stored as an integer: (10 - 0) / 5 = 2, while (1 - 0) / 5 = 0.2 becomes 0.
  for (Case c : {Case{10, 6, 2}, Case{1, 6, 0}}) {
    std::vector<std::vector<double>> rows(c.nx, std::vector<double>(1, 1.0));
    std::vector<double*> ptr;
    for (auto& r : rows) ptr.push_back(r.data());
    QZ_Var2D v;
    v.Attach("a", "b", ptr.data(), nullptr, c.nx, 1, 0, 0, 1, 1.0, 0, 0);
    std::string p = LemTempPath("step.lem");
    ASSERT_EQ(v.SaveLem(p.c_str(), 0, c.x1, 0, 1, "", 0, "", 4), 1);
    EXPECT_EQ(LemAt16(LemSlurp(p), 12), c.step);
    std::filesystem::remove(p);
  }
  QZ_LemHeader h;
  h.SetTitle1(std::string(100, 'x'));
  // Titles are cut to 63 characters; starting at offset 50, they end before the second title at
  // 116.
  EXPECT_EQ(h.title1Length, 63);
  // The name gives the upper left corner, and the directory part is ignored. The region extends 40
  // degrees east, from -140 to -100, and 50 degrees south, from 40 to -10.
  EXPECT_TRUE(QZ_LemRegionFromName("/data/w140n40.lem", h));
  EXPECT_EQ(h.x0, -140.0f);
  EXPECT_EQ(h.y1, 40.0f);
  EXPECT_EQ(h.x1, -100.0f);
  EXPECT_EQ(h.y0, -10.0f);
}
