// The input files of the static Green-function programs, read back line by
// line: ranges, counts, the output prefix and the model lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the tests assert the line
// count before they index into the result.
std::vector<std::string> Lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Lines that are neither comments nor blank.
std::vector<std::string> DataLines(const fs::path& p) {
  std::vector<std::string> v;
  // Only a '#' in the first column marks a comment; a line holding just spaces still counts as
  // data.
  for (const std::string& l : Lines(p))
    if (!l.empty() && l[0] != '#') v.push_back(l);
  return v;
}

// Two layers over a half-space.
void TwoLayers(QZ_Earth_LayEHS& m) {
  // A count of 2 leaves three entries to fill: index 2 is the half-space below the two layers.
  m.SetLayerCount(2);
  const double top[3] = {0, 5, 20}, vp[3] = {5.5, 6.3, 8.0}, vs[3] = {3.2, 3.6, 4.6},
               ro[3] = {2.7, 2.8, 3.3};
  for (int i = 0; i < 3; ++i) {
    QZ_EarthLayer& L = m.layers[size_t(i)];
    L.topDepth = top[i];
    L.vp[0] = vp[i], L.vs[0] = vs[i], L.density[0] = ro[i];
    // Only the middle layer gets a nonzero Eta_m, so a value written to the wrong layer or column
    // shows up in the file.
    L.Eta_k = 0, L.Eta_m = i == 1 ? 1e19 : 0, L.Alfa = 1.0;
  }
}

class StaticGreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("lv_static_green_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TwoLayers(model);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  QZ_Earth_LayEHS model{3.0e10, 3.0e10};
};

}  // namespace

TEST_F(StaticGreenTest, ElasticFileHoldsDefaultRangesAndTwoLinesPerLayer) {
  const fs::path p = dir / "grn.inp";
  ASSERT_EQ(WriteEdgrnInputFile(p.string(), &model, QZ_StaticGreenInput()), 0);
  const std::vector<std::string> d = DataLines(p);
  // Six parameter lines, then five model lines.
  ASSERT_EQ(d.size(), 11u);
  EXPECT_EQ(d[0], "      0.00   20.00    1.00");
  EXPECT_EQ(d[1], " 401   0.00   1000.00");
  EXPECT_EQ(d[2], " 25   1.00   25.00");
  EXPECT_EQ(d[3], " 20.0                            |dble: srate");
  EXPECT_EQ(d[4], "'grn.inp_'  'grn.ss'  'grn.ds'  'grn.cl'  |char: outputs,grnfile(3)");
  EXPECT_EQ(d[5], "  5            |int: no_model_lines;");
  EXPECT_EQ(d[6], "01      0.00     5.50   3.20  2700.0");
  // Each layer is written at its top and again at its bottom, the half-space at its top only: 2 *
  // 2 + 1 = 5 lines. The depth 5.00 therefore comes twice, first with the values above the
  // boundary, then with those below. Densities set as 2.7 appear as 2700.0.
  EXPECT_EQ(d[7], "02      5.00     5.50   3.20  2700.0");
  EXPECT_EQ(d[8], "03      5.00     6.30   3.60  2800.0");
  EXPECT_EQ(d[9], "04     20.00     6.30   3.60  2800.0");
  EXPECT_EQ(d[10], "05     20.00     8.00   4.60  3300.0");
  const std::vector<std::string> all = Lines(p);
  EXPECT_EQ(all.front(), "# input file of \"edgrn_maro\" created in Lunavex");
  EXPECT_EQ(all.back(),
            "#=======================end of input===========================================\t");
  // This index counts comment lines too, so a line added or dropped above the rule breaks the
  // check.
  EXPECT_EQ(all[16], "#" + std::string(78, '-'));
}

TEST_F(StaticGreenTest, ViscoElasticFileHoldsTimeAccuracyGravityAndViscosities) {
  const fs::path p = dir / "sub" / "grn.inp";
  fs::create_directories(p.parent_path());
  ASSERT_EQ(WritePsgrnInputFile(p.string(), &model, QZ_StaticGreenInput()), 0);
  const std::vector<std::string> d = DataLines(p);
  ASSERT_EQ(d.size(), 16u);
  EXPECT_EQ(d[0], "     0.00   20.00   1.00  1");
  EXPECT_EQ(d[1], " 401   0.00   1000.00   4.00");
  EXPECT_EQ(d[2], " 25   1.00   25.00");
  EXPECT_EQ(d[3], " 16   5478.75");
  EXPECT_EQ(d[4], " 0.0250");
  EXPECT_EQ(d[5], " 0.00");
  // The prefix is built from the file name alone; the "sub" folder does not enter it.
  EXPECT_EQ(d[6], " 'grn.inp_'");
  EXPECT_EQ(d[10], "  5                    |int: no_model_lines;");
  EXPECT_EQ(d[11], "01      0.00     5.50   3.20  2700.0 0.0e+00 0.0e+00 1.00");
  EXPECT_EQ(d[13], "03      5.00     6.30   3.60  2800.0 0.0e+00 1.0e+19 1.00");
  EXPECT_EQ(d[15], "05     20.00     8.00   4.60  3300.0 0.0e+00 0.0e+00 1.00");
}

TEST_F(StaticGreenTest, EveryRecordIsWrittenAndFailuresAreReported) {
  QZ_Earth_LayEHS deep(3.0e10, 3.0e10);
  deep.SetLayerCount(34);
  // The loop includes index 34, the half-space.
  for (int i = 0; i <= 34; ++i) deep.layers[size_t(i)].topDepth = i;
  const fs::path p = dir / "deep.inp";
  ASSERT_EQ(WriteEdgrnInputFile(p.string(), &deep, QZ_StaticGreenInput()), 0);
  const std::vector<std::string> d = DataLines(p);
  // 2 * 34 + 1 = 69.
  EXPECT_EQ(ModelLineCount(deep), 69);
  ASSERT_EQ(d.size(), 6u + 69u);
  EXPECT_EQ(d.back().substr(0, 2), "69");
  // No model: nothing written; an unwritable path: 1.
  EXPECT_EQ(WriteEdgrnInputFile((dir / "none.inp").string(), nullptr, QZ_StaticGreenInput()), 0);
  EXPECT_FALSE(fs::exists(dir / "none.inp"));
  // The parent folders do not exist, and the writer reports this as 1.
  EXPECT_EQ(
      WritePsgrnInputFile((dir / "no" / "such" / "x.inp").string(), &model, QZ_StaticGreenInput()),
      1);
}
