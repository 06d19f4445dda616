// Elevation mesh files of the survey's data discs: the mesh file's header and
// rows, refusals of broken files, the disc's mesh index, the primary mesh
// box, the 50 m sheet assembled from its secondary files, and the short LEM
// grid written and read back by the LEM readers.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/LemFile.h"
#include "maplayers/Dem.h"
#include "maplayers/GsiMesh.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "tests/maplayers/gsi_mesh_text.h"

namespace {

using gsi_test::MeshText;

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before a reader opens it. An existing file is cut to the new bytes, which lets one path serve
// many cases, and binary mode keeps "\r\n" as written.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, so a comparison with known bytes also shows
// that the file exists.
std::string GsiMeshReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each stored value goes through a file of one row and one column. Halving drops the fraction
// toward zero, so -8999 gives -4499 and -1 gives 0. Values of -9000 and below become the void
// -30000, and 99999, whose half 49999 exceeds 16 bits, is held at 32767.
TEST(GsiMesh, ValuesBecomeSamplesOfHalfDecimetres) {
  // Stored 0.1 m values and the 0.2 m samples they become.
  const struct {
    int stored;
    int sample;
  } cases[] = {
      {1234, 617}, {-9999, -30000}, {-9000, -30000}, {-8999, -4499}, {0, 0},
      {-1, 0},     {1, 0},          {37760, 18880},  {99999, 32767},
  };
  for (const auto& c : cases) {
    QZ_GsiMeshFile m;
    std::string why;
    ASSERT_TRUE(gsi_mesh::Parse(MeshText(1, 1, "1", [&](int, int) { return c.stored; }), m, &why))
        << why;
    ASSERT_EQ(m.values.size(), 1u);
    EXPECT_EQ(m.values[0], c.sample) << "stored " << c.stored;
  }
  // The scale gives metres back: 617 * 0.2 = 123.4 m for 1234 dm.
  EXPECT_NEAR(617 * gsi_mesh::kScale, 123.4, 1e-4);
}

TEST(GsiMesh, RowsRunFromTheNorthAndAbsentRowsAreVoid) {
  // Four rows of three values; the file's second row (from the north) is
  // marked absent and has no line.
  QZ_GsiMeshFile m;
  std::string why;
  // The callback's i counts file rows from the north, the absent one included: the third file row
  // has i = 2, so its middle value is 202 and its sample 101.
  ASSERT_TRUE(gsi_mesh::Parse(MeshText(3, 4, "1011", [](int i, int c) { return 100 * i + 2 * c; }),
                              m, &why))
      << why;
  EXPECT_EQ(m.columns, 3);
  EXPECT_EQ(m.rows, 4);
  ASSERT_EQ(m.values.size(), 12u);
  auto at = [&](int row, int c) { return m.values[std::size_t(row * 3 + c)]; };
  // File row i is sample row 3 - i; values / 2.
  EXPECT_EQ(at(3, 0), 0);
  EXPECT_EQ(at(3, 2), 2);
  // The mark '0' stands at file row 1, which is sample row 3 - 1 = 2. The rows after it must not
  // move up to fill the gap.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(at(2, c), gsi_mesh::kVoid);
  EXPECT_EQ(at(1, 1), 101);
  EXPECT_EQ(at(0, 0), 150);
  EXPECT_EQ(at(0, 2), 152);
}

TEST(GsiMesh, BrokenFilesAreRefusedWithTheirReason) {
  const auto one = [](int, int) { return 10; };
  std::string longHeader = MeshText(2, 3, "111", one);
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"empty", "", "shorter than its counts"},
      {"truncated header", "53390000 MEM  2  2", "shorter than its counts"},
      {"non-numeric counts", "53390000 MEM 1999      ab  12\n", "are not two numbers"},
      {"zero counts", MeshText(0, 2, "11", one).substr(0, 240), "must be above 0"},
      {"too many rows", MeshText(2, 799, std::string(799, '0'), one), "more than its line holds"},
      {"too many values", MeshText(408, 1, "1", one), "more than a line holds"},
      {"marks cut", longHeader.substr(0, 226) + "\n", "shorter than its 3 row marks"},
      {"rows missing", longHeader.substr(0, longHeader.size() - 21), "data row"},
      {"row short", MeshText(2, 1, "1", one).substr(0, 230 + 9 + 6) + "\n" + std::string(40, ' '),
       "fewer than its 2 values"},
      {"value not a number",
       MeshText(2, 1, "1", [](int, int) { return 77777; }).replace(240, 1, "x"), "is not a number"},
  };
  for (const auto& c : cases) {
    QZ_GsiMeshFile m;
    // The mesh starts with three stale values, so the emptiness check below proves that a refusal
    // clears them and not merely that nothing was added.
    m.values.assign(3, 1);
    std::string why;
    EXPECT_FALSE(gsi_mesh::Parse(c.text, m, &why)) << c.name;
    // Only a part of the message is compared, which leaves room for further details such as row
    // numbers or counts.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    EXPECT_TRUE(m.values.empty()) << c.name;
  }
}

// A code equal to the one just before it is taken once, but one that returns later is listed
// again. A heading, "0123" or an empty line ends the reading, so codes after it are lost, while
// "53/." is passed over and the next line still counts.
TEST(GsiMesh, IndexCodes) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/ZUMEI.CSV";
  const struct {
    const char* text;
    std::vector<std::string> codes;
  } cases[] = {
      {"5339,TOKYO\n5339,TOKYO\n5340,X\n", {"5339", "5340"}},
      {"CODE,NAME\n5339,TOKYO\n", {}},
      {"5339\n5340\n5339\n", {"5339", "5340", "5339"}},
      {"5339\n0123\n5340\n", {"5339"}},
      {"5339\r\n5340\r\n", {"5339", "5340"}},
      {"5339\n\n5340\n", {"5339"}},
      {"53/.\n5340\n", {"5340"}},
      {"5339", {"5339"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    WriteFile(path, c.text);
    std::string why;
    // The reason stays empty even where reading stops early or the file holds nothing. It is
    // filled for a file that cannot be opened, which tells that case from an empty index.
    EXPECT_EQ(gsi_mesh::ReadIndex(path, &why), c.codes) << c.text;
    EXPECT_TRUE(why.empty()) << why;
  }
  std::string why;
  EXPECT_TRUE(gsi_mesh::ReadIndex(path + ".none", &why).empty());
  EXPECT_NE(why.find("cannot be opened"), std::string::npos) << why;
}

// The first two digits divided by 1.5 give the southern latitude and the last two plus 100 the
// western longitude. For 5339 that is 53 / 1.5 = 35.333 and 139, with a box 1 degree wide and 2/3
// degree high.
TEST(GsiMesh, PrimaryMeshBoxHoldsThePlacesOfItsCode) {
  // Published primary mesh codes of three city stations.
  const struct {
    const char* code;
    double lon, lat;
    double west, east, south, north;
  } cases[] = {
      {"5339", 139.7671, 35.6812, 139, 140, 35.3333333, 36.0},
      {"6441", 141.3508, 43.0687, 141, 142, 42.6666667, 43.3333333},
      {"3927", 127.6792, 26.2124, 127, 128, 26.0, 26.6666667},
  };
  for (const auto& c : cases) {
    double w, e, s, n;
    ASSERT_TRUE(gsi_mesh::PrimaryMeshBox(c.code, w, e, s, n)) << c.code;
    // Longitudes are whole degrees and compare exactly. Latitudes are thirds of a degree, and the
    // table gives them to seven decimals, hence the tolerance below.
    EXPECT_DOUBLE_EQ(w, c.west);
    EXPECT_DOUBLE_EQ(e, c.east);
    EXPECT_NEAR(s, c.south, 1e-6);
    EXPECT_NEAR(n, c.north, 1e-6);
    EXPECT_TRUE(c.lon > w && c.lon < e && c.lat > s && c.lat < n) << c.code;
  }
  double w, e, s, n;
  // The bad codes are too short, too long, or of the right length with a letter or a sign in place
  // of a digit.
  for (const char* bad : {"", "533", "53390", "53a9", "-339"})
    EXPECT_FALSE(gsi_mesh::PrimaryMeshBox(bad, w, e, s, n)) << bad;
}

// A disc with the given secondary files of sheet 5339.
struct Disc {
  QTemporaryDir dir;
  // Members are initialised in the order of declaration, so dir must stay above root, whose value
  // comes from it. The closing slash matters because paths are made by plain appending.
  std::string root = dir.path().toStdString() + "/";
  // The sheet's folder has to exist before Put, since an output stream creates files but no
  // folders.
  Disc() { QDir().mkpath(QString::fromStdString(root + "data/5339")); }
  // kj is the two-digit number of the secondary mesh: "77" writes data/5339/533977.MEM.
  void Put(const std::string& kj, const std::string& text) {
    WriteFile(root + "data/5339/5339" + kj + ".MEM", text);
  }
};

TEST(GsiMesh, SheetOfTwoCornerFilesFillsTheirBlocksOnly) {
  Disc disc;
  // File 00 values: 10 * (file row) + column (in dm); file 77 all 2000 dm.
  disc.Put("00", MeshText(200, 200, std::string(200, '1'),
                          [](int i, int c) { return 10 * i + (c % 10); }));
  disc.Put("77", MeshText(200, 200, std::string(200, '1'), [](int, int) { return 2000; }));
  // A corrupt file and one too big for a secondary mesh are skipped.
  disc.Put("01", "garbage\n");
  disc.Put("70", MeshText(201, 1, "1", [](int, int) { return 50; }));
  std::vector<std::int16_t> grid;
  platform::LogRecorder log;
  // The result counts the files placed in the sheet: 00 and 77 of the four on the disc. The two
  // bad ones cost only their own blocks and a log line each.
  EXPECT_EQ(gsi_mesh::AssembleSheet(disc.root, "5339", grid), 2);
  EXPECT_TRUE(log.Contains("533970.MEM: 201 x 1 values do not fit"));
  EXPECT_TRUE(log.Contains("533901.MEM"));
  const int n = gsi_mesh::kSheetSize;
  ASSERT_EQ(grid.size(), std::size_t(n) * n);
  auto at = [&](int row, int col) { return grid[std::size_t(row) * n + col]; };
  long inside = 0, outside = 0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // Zero is a real height here and counts as filled; file 00 holds some, as at(199, 0) shows.
      if (at(r, c) == gsi_mesh::kVoid) continue;
      const bool sw = r < 200 && c < 200, ne = r >= 1400 && c >= 1400;
      ++(sw || ne ? inside : outside);
    }
  // Two blocks of 200 x 200 samples make 80000, so no sample of either file is missing or void.
  EXPECT_EQ(inside, 80000);
  EXPECT_EQ(outside, 0);
  // Row 0 is the southern row of file 00 (its last file row, 199).
  EXPECT_EQ(at(0, 0), 995);
  // Column 3 of file row 199 stores 1993 dm, and half of it, 996.5, loses its fraction.
  EXPECT_EQ(at(0, 3), 996);
  EXPECT_EQ(at(199, 0), 0);
  EXPECT_EQ(at(199, 199), 4);
  EXPECT_EQ(at(1400, 1400), 1000);
  EXPECT_EQ(at(1599, 1599), 1000);
  // These are the first samples north and east of the block of file 00, where a shift by one would
  // show.
  EXPECT_EQ(at(200, 0), gsi_mesh::kVoid);
  EXPECT_EQ(at(0, 200), gsi_mesh::kVoid);
  // A sheet without files gives none.
  EXPECT_EQ(gsi_mesh::AssembleSheet(disc.root, "5340", grid), 0);
  // The grid still held sheet 5339 before this call, so it must be emptied and not just left
  // alone.
  EXPECT_TRUE(grid.empty());
}

TEST(GsiMesh, ShortLemReadsBackInMetres) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/5339.lem";
  // Three columns, two rows: row 0 (south) 617, void, 0; row 1 -4499, 100, 18880.
  const std::vector<std::int16_t> values = {617, gsi_mesh::kVoid, 0, -4499, 100, 18880};
  std::string why;
  ASSERT_TRUE(gsi_mesh::WriteShortLem(path, 3, 2, 250, values, &why)) << why;
  const std::string bytes = GsiMeshReadBytes(path);
  // The header takes 20 bytes and the six samples two bytes each. The size is asserted first
  // because the comparisons below read straight from the buffer.
  ASSERT_EQ(bytes.size(), 20u + 12u);
  // The header as the format lays it out, little-endian.
  const unsigned char expect[20] = {20, 0, 37,  0, 1, 0, 2,    0,    3,    0,
                                    2,  0, 250, 0, 0, 0, 0xcd, 0xcc, 0x4c, 0x3e};
  // The fields 3, 2 and 250 are the columns, rows and step passed in, and the last four bytes are
  // the float 0.2, 0x3e4ccccd, low byte first.
  EXPECT_EQ(std::memcmp(bytes.data(), expect, 20), 0);
  EXPECT_EQ(static_cast<unsigned char>(bytes[20]), 617 & 0xff);
  EXPECT_EQ(static_cast<unsigned char>(bytes[21]), 617 >> 8);

  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(path), 1) << dem.LastError();
  EXPECT_EQ(dem.GetColumnCount(), 3);
  EXPECT_EQ(dem.GetRowCount(), 2);
  EXPECT_EQ(dem.header.step, 250);
  float** g = dem.GetGrid();
  ASSERT_NE(g, nullptr);
  // The reader applies the header's scale, 617 * 0.2 = 123.4, and keeps row 0 in the south. The
  // void sample is not scaled to -6000 but becomes the reader's own no-data value.
  EXPECT_NEAR(g[0][0], 123.4f, 1e-3);
  EXPECT_EQ(g[0][1], QZ_Dem::kNoData);
  EXPECT_NEAR(g[1][0], -899.8f, 1e-3);
  EXPECT_NEAR(g[1][2], 3776.0f, 1e-3);

  // The shared LEM reader agrees.
  QZ_LemHeader h;
  std::vector<double> v;
  ASSERT_TRUE(QZ_LemRead(path.c_str(), 0, h, v, nullptr, &why)) << why;
  EXPECT_EQ(h.nx, 3);
  EXPECT_EQ(h.ny, 2);
  EXPECT_EQ(h.step, 250);
  EXPECT_FLOAT_EQ(h.scale, 0.2f);
}

TEST(GsiMesh, ShortLemRefusalsLeaveTheOldFile) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/5339.lem";
  WriteFile(path, "old");
  std::string why;
  // A grid of 3 x 2 needs six values, and five are refused before the old file is touched.
  EXPECT_FALSE(gsi_mesh::WriteShortLem(path, 3, 2, 50, std::vector<std::int16_t>(5), &why));
  EXPECT_NE(why.find("does not describe"), std::string::npos) << why;
  platform::AtomicFile::FailWriteAfterForTesting(2);
  // Six values pass the count check, so this call gets as far as the armed write failure.
  EXPECT_FALSE(gsi_mesh::WriteShortLem(path, 3, 2, 50, std::vector<std::int16_t>(6), &why));
  // The failure is set through a static function, not on one writer, so it is switched off before
  // anything else is written.
  platform::AtomicFile::FailWriteAfterForTesting(0);
  EXPECT_NE(why.find("writing failed"), std::string::npos) << why;
  EXPECT_EQ(GsiMeshReadBytes(path), "old");
  // The single entry is the old file, so the failed write left no temporary file beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
  EXPECT_FALSE(gsi_mesh::WriteShortLem(dir.path().toStdString() + "/none/x.lem", 1, 1, 50,
                                       std::vector<std::int16_t>(1), &why));
  EXPECT_NE(why.find("cannot be written"), std::string::npos) << why;
}

}  // namespace
