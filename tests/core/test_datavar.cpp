/*
 * Exercises the scalar, series and grid variables of DataVar.h on tiny arrays with results worked
 * out by hand. The series and grids operate directly on the arrays attached to them: smoothing and
 * loading show up in the test's own vectors, which must therefore outlive the variable's use of
 * them. Ranges, display values, file output and reordered copies are all derived from that shared
 * storage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataVar.h"

namespace {

std::string VarTempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("lv_datavar_" + name)).string();
}

// Binary mode keeps line ends as written, so the text can be compared byte for byte. A file that
// can't be opened yields an empty string.
std::string VarSlurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(DataVar, AttributesPrefixTheNameByLogMode) {
  struct Case {
    std::int16_t log;
    const char* name;
  };
  // Modes 1 and 2 add a prefix; 3 stands for an unknown mode and must leave the name as it is.
  for (Case c : {Case{0, "Slip"}, Case{1, "log, Slip"}, Case{2, "ln, Slip"}, Case{3, "Slip"}}) {
    QZ_Var0D v;
    v.SetAttributes("Slip", "m", 0, 0, 1, 1, c.log, 7);
    EXPECT_EQ(v.GetName(), c.name);
    EXPECT_EQ(v.tag, 7);
  }
}

TEST(DataVar, SeriesRangeMeanAndMagnitudes) {
  std::vector<double> flat(4, 5.0);
  QZ_Var1D v;
  v.SetSeries("p", "Pa", flat.data(), nullptr, 4, 0, 0, 0);
  EXPECT_DOUBLE_EQ(v.vmin, 5.0);
  EXPECT_DOUBLE_EQ(v.vmax, 6.0);  // a flat series is widened by one

  std::vector<double> pairs = {3, 4, 6, 8};  // magnitudes 5 and 10
  QZ_Var1D c;
  // The argument after the count is the kind of sample: 0 for plain numbers, 1 for pairs, 2 for
  // triples. The count is in samples, so four numbers make two pairs.
  c.SetSeries("z", "", pairs.data(), nullptr, 2, 1, 0, 0);
  EXPECT_DOUBLE_EQ(c.vmin, 5.0);
  EXPECT_DOUBLE_EQ(c.vmax, 10.0);
  EXPECT_DOUBLE_EQ(c.Mean(), 7.5);
  EXPECT_DOUBLE_EQ(c.RemoveMean(), 0.0);  // pairs are left alone
  EXPECT_DOUBLE_EQ(pairs[0], 3.0);

  std::vector<double> vec = {1, 2, 2};
  QZ_Var1D w;
  w.SetSeries("u", "", vec.data(), nullptr, 1, 2, 0, 0);
  EXPECT_DOUBLE_EQ(w.GetMagnitude(0), 3.0);
  w.SetValue(0, 0, 0, 4);
  EXPECT_DOUBLE_EQ(w.GetMagnitude(0), 4.0);
  w.SetValue(5, 9, 9, 9);  // outside: ignored
}

TEST(DataVar, LogDisplayBoundsRoundOutwardBySign) {
  std::vector<double> s = {0.002, 350};
  QZ_Var1D v;
  v.Attach("q", "", s.data(), nullptr, 2, 0, 0.002, 350, 1.0, 1, 0);
  // log10(0.002) = -2.70 and log10(350) = 2.54. The series turns the lower bound into -2 and the
  // grid below turns it into -3, while both give 3 for the upper one, so one rounding rule shared
  // by both classes would fail here.
  EXPECT_DOUBLE_EQ(v.displayMin, -2.0);
  EXPECT_DOUBLE_EQ(v.displayMax, 3.0);
  EXPECT_DOUBLE_EQ(v.displayFloor, -30.0);
  EXPECT_NEAR(v.display[1], std::log10(350.0), 1e-12);

  std::vector<double> row0 = {0.002, 350};
  double* g[1] = {row0.data()};
  QZ_Var2D grid;
  grid.Attach("q", "", g, nullptr, 1, 2, 0, 0.002, 350, 1.0, 1, 0);
  EXPECT_DOUBLE_EQ(grid.gridDisplayMin, -3.0);
  EXPECT_DOUBLE_EQ(grid.gridDisplayMax, 3.0);
}

TEST(DataVar, ConstantGridRangeContainsItsValue) {
  // Each sign needs its own case: widening by a factor would turn the range of -4 upside down and
  // leave that of 0 empty.
  for (double value : {4.0, -4.0, 0.0}) {
    std::vector<double> a(3, value), b(3, value);
    double* g[2] = {a.data(), b.data()};
    QZ_Var2D v;
    v.Attach("h", "m", g, nullptr, 2, 3, 0, 1, 0, 1.0, 0, 0);  // automatic range
    EXPECT_LE(v.vmin, value);
    EXPECT_GE(v.vmax, value);
    EXPECT_LT(v.vmin, v.vmax);
    v.ComputeRange();
    EXPECT_LE(v.vmin, value) << value;
    EXPECT_GE(v.vmax, value) << value;
    EXPECT_LT(v.vmin, v.vmax);
    EXPECT_DOUBLE_EQ(v.Mean(), value);
  }
}

TEST(DataVar, SmoothingStencils) {
  std::vector<double> s = {0, 0, 4, 0, 0};
  QZ_Var1D v;
  v.SetSeries("s", "", s.data(), nullptr, 5, 0, 0, 0);
  v.Smooth(1);
  // The weights are 1/4, 1/2, 1/4, giving 0.5 * 4 = 2 in the middle. An in-place pass that reused
  // the neighbour already smoothed would give 0.25 * 1 + 2 = 2.25 there, so old values have to be
  // read.
  EXPECT_EQ(s, (std::vector<double>{0, 1, 2, 1, 0}));

  std::vector<double> r0 = {1, 2}, r1 = {3, 4};
  double* g[2] = {r0.data(), r1.data()};
  QZ_Var2D two;
  two.Attach("g", "", g, nullptr, 2, 2, 0, 0, 1, 1.0, 0, 0);
  two.Smooth(0);  // no interior nodes
  EXPECT_EQ(r0[1], 2.0);

  std::vector<double> a(3, 0), b = {0, 5, 0}, c(3, 0);
  double* h[3] = {a.data(), b.data(), c.data()};
  QZ_Var2D three;
  three.Attach("g", "", h, nullptr, 3, 3, 0, 0, 1, 1.0, 0, 0);
  three.Smooth(0);  // 0 passes still runs one
  // Consistent with a mean over the node and its four neighbours: 5 / 5 = 1.
  EXPECT_DOUBLE_EQ(b[1], 1.0);
}

TEST(DataVar, SeriesFilesRoundTrip) {
  std::vector<double> s = {1.1, -2.25, 3.5e-3};
  QZ_Var1D v;
  v.SetSeries("s", "", s.data(), nullptr, 3, 0, 0, 0);
  std::string bin = VarTempPath("series.bin");
  ASSERT_EQ(v.Save(bin.c_str(), 'b', 4, 42.5), 1);
  // An 8-byte header value comes first, then one 4-byte float per sample. The header returns
  // exactly, the samples only to float precision, hence the casts below.
  EXPECT_EQ(std::filesystem::file_size(bin), 8u + 3 * 4);
  std::vector<double> back(3, 0.0);
  QZ_Var1D r;
  r.SetSeries("s", "", back.data(), nullptr, 3, 0, 0, 0);
  double header = 0;
  ASSERT_EQ(r.Load(bin.c_str(), &header, 'b', 4), 1);
  EXPECT_EQ(header, 42.5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back[i], static_cast<double>(static_cast<float>(s[i])));

  std::vector<double> z = {1, 2, 3, 4};
  QZ_Var1D c;
  c.SetSeries("z", "", z.data(), nullptr, 2, 1, 0, 0);
  ASSERT_EQ(c.Save(bin.c_str(), 'b', 4, 0), 1);
  EXPECT_EQ(std::filesystem::file_size(bin), 8u + 2 * 2 * 4);

  std::string txt = VarTempPath("series.txt");
  ASSERT_EQ(v.Save(txt.c_str(), 't', 0, 7.0), 1);
  EXPECT_EQ(VarSlurp(txt), "7.000000e+00\n0 1.100000e+00\n1 -2.250000e+00\n2 3.500000e-03\n");
  // The binary load already left -2.25 in this buffer; without clearing it the text load could do
  // nothing and still pass.
  std::fill(back.begin(), back.end(), 0.0);
  ASSERT_EQ(r.Load(txt.c_str(), &header, 't', 0), 1);
  EXPECT_EQ(header, 7.0);
  EXPECT_DOUBLE_EQ(back[1], -2.25);

  QZ_Var1D none;
  // No series has been attached, so saving must report 0.
  EXPECT_EQ(none.Save(txt.c_str(), 't', 0, 0), 0);
  EXPECT_EQ(r.Load(VarTempPath("missing").c_str(), &header, 't', 0), 0);
  std::filesystem::remove(bin);
  std::filesystem::remove(txt);
}

TEST(DataVar, GridFileLayouts) {
  // [i][j]: 2 along x, 3 along y.
  std::vector<double> r0 = {0, 1, 2}, r1 = {10, 11, 12};
  double* g[2] = {r0.data(), r1.data()};
  QZ_Var2D v;
  v.Attach("g", "", g, nullptr, 2, 3, 0, 0, 1, 1.0, 0, 0);
  std::string p = VarTempPath("grid");
  ASSERT_EQ(v.Save(p.c_str(), 't', 4), 1);
  EXPECT_EQ(VarSlurp(p), "0.000000 1.000000 2.000000 \n10.000000 11.000000 12.000000 \n");
  ASSERT_EQ(v.Save(p.c_str(), 'b', 4), 1);
  std::string b = VarSlurp(p);
  ASSERT_EQ(b.size(), 6u * 4);
  float f[6];
  std::memcpy(f, b.data(), 24);
  // The text file runs along j within a line, but the binary one runs along i first: 0, 10, 1, 11,
  // 2, 12. Value [i][j] sits at j * nx + i.
  EXPECT_EQ(f[1], 10.0f);  // value [1][0] second
  EXPECT_EQ(f[2], 1.0f);   // value [0][1] at nx + 1
  std::filesystem::remove(p);
}

TEST(DataVar, GridOrderedCopies) {
  std::vector<double> s = {1, 2, 3, 4, 5, 6};
  QZ_Var1D v;
  v.SetSeries("s", "", s.data(), nullptr, 6, 0, 0, 0);
  std::vector<double> a(3), b(3);
  double* dst[2] = {a.data(), b.data()};
  // With "YXZ" the first index runs fastest in the flat series, so row 0 takes elements 0, 2 and
  // 4. With "XY-Z" the second runs fastest and the rows are filled in reverse, which puts 1, 2, 3
  // into dst[1].
  v.LoadGridOrdered(dst, 2, 3, "YXZ");
  EXPECT_EQ(a, (std::vector<double>{1, 3, 5}));
  v.LoadGridOrdered(dst, 2, 3, "XY-Z");
  EXPECT_EQ(b, (std::vector<double>{1, 2, 3}));
  v.SetGridShape(2, 3);
  ASSERT_EQ(v.rowTable.size(), 2u);
  // Row i starts at element 3 * i, so row 1 begins with 4.
  EXPECT_EQ(v.rowTable[1][0], 4.0);
}
