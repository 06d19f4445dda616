// The fault text block read from memory: the catalogue layer's template with
// a 7 x 7 slip matrix and its non-zero-slip question answered both ways, the
// two slip-line forms, corners in map kilometres, a top-water list, slip rows
// in centimetres, a nested division, curved and two-dip blocks with their
// connection lines, and a block cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/TextReader.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Portable.h"

namespace {
// Radians per degree: the block text gives angles in degrees, while the dip and rake read from it
// are compared in radians.
constexpr double kDeg = 3.141592653589793 / 180;

// Map metres = degrees times 1000 (kept simple for exact expectations).
class KiloMapper : public QZ_LonLatMapper {
public:
  // Plain scaling keeps the expectations readable: longitude 130.7 becomes x = 130700 m, with no
  // projection error to allow for.
  void ToMapXY(double lon, double lat, double& x, double& y) const override {
    x = lon * 1000;
    y = lat * 1000;
  }
  // Exact inverse of ToMapXY. Blocks whose corners are in kilometres need it, since their
  // longitude and latitude are worked out backwards from map metres.
  void ToLonLat(double x, double y, double& lon, double& lat) const override {
    lon = x / 1000;
    lat = y / 1000;
  }
};

// The caller owns the file and passes only the raw pointer on, so it has to keep the result alive
// for as long as it reads. Reading advances the file, which lets a later ReadDataLine show where
// ReadText stopped.
std::unique_ptr<platform::File> Text(const std::string& s) {
  return platform::File::FromBytes(s, "block.txt");
}

std::string TemplateBlock() {
  std::string s =
      "<title>2016/04/15 16:25:05, Mw7.00</title>\n"
      "<geometry>\n"
      "<up_lft_corner unit=\"deg\">xl=130.7000, yl=32.7000</up_lft_corner>\n"
      "<up_rgt_corner unit=\"deg\">xr=130.9000, yr=32.9000</up_rgt_corner>\n"
      "<elevat-range unit=\"km\"> hb=-15.0, ht=0.0</elevat-range>\n"
      "<dip unit=\"deg\">dip=45.0</dip>\n"
      "</geometry>\n"
      "<slip>rake=90.0, slip=1.000m</slip>\n"
      "<type>source,receiver</type>\n"
      "<visuable>yes</visuable>\n"
      "<sub_faults> n_strike=7, n_dip=7>\n"
      "<slip fmt=MATRIX unit=m rake=90.0, fSC=0.5000>\n";
  // Entry (r, c) holds r + c, written one strike row per line. The slip tag carries fSC=0.5000, so
  // the last entry, 6 + 6 = 12, is expected as 6 m.
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 7; ++c) s += std::to_string(r + c) + " ";
    s += "\n";
  }
  // NEXT stands after the closing line of the fault as a marker: a reader that takes one line too
  // many swallows it, one that stops early leaves something else in front of it.
  s += "</slip>\n</sub_faults>\n</fault>\nNEXT\n";
  return s;
}

TEST(FaultText, TemplateBlockWithMatrixAsksOnceAndFollowsTheAnswer) {
  KiloMapper m;
  for (int answer : {platform::IDYES, platform::IDNO}) {
    // A fresh recorder for each answer keeps the count of questions at one per read. The answer
    // has to be set before ReadText, because the question comes up during the read.
    platform::MessageRecorder rec;
    rec.Answer(answer);
    auto f = Text(TemplateBlock());
    QZ_FaultPatch p;
    EXPECT_EQ(p.ReadText(f.get(), &m, 1000.0f), 1);
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_EQ(rec.texts[0], "Non-zero slip is given for the host fault, set to zero!?");
    EXPECT_EQ(p.name, "2016/04/15 16:25:05, Mw7.00");
    EXPECT_NEAR(p.xy1.x, 130700, 1e-6);
    EXPECT_NEAR(p.xy2.y, 32900, 1e-6);
    EXPECT_FLOAT_EQ(p.bottomZ, -15000);
    EXPECT_NEAR(p.dip, 45 * kDeg, 1e-6);
    EXPECT_EQ(p.isSource, 1);
    EXPECT_EQ(p.isReceiver, 1);
    EXPECT_EQ(p.isVisible, 1);
    ASSERT_EQ(p.subCount, 49);
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 7; ++c) {
        // Sub-patches lie row by row, strike index running fastest. For r = 2, c = 3 this is
        // element 17, whose text value 5 times 0.5 gives 2.5 m.
        const QZ_FaultPatch& s = p.subPatches[r * 7 + c];
        EXPECT_NEAR(s.slip.rake, 90 * kDeg, 1e-6);
        EXPECT_DOUBLE_EQ(s.slip.opening, 0);
        EXPECT_NEAR(s.slip.amount, 0.5 * (r + c), 1e-6);
      }
    // The answer touches only the host's own slip: yes clears it, no keeps the 1.000 m of the slip
    // line. The 49 sub-patch slips are the same either way.
    EXPECT_DOUBLE_EQ(p.slip.amount, answer == platform::IDYES ? 0.0 : 1.0);
    // The block ends at its own closing line.
    char line[256];
    ASSERT_TRUE(ReadDataLine(line, f.get(), 256));
    EXPECT_STREQ(line, "NEXT");
    // Origin time from the title.
    EXPECT_GT(p.originTime, 2457000);
  }
}

// Builds a vertical fault from the surface to 10 km depth, source only and not visible. The tail
// has to bring the closing fault line itself, after any water list or division.
std::string Block(const std::string& corners, const std::string& slip, const std::string& tail) {
  return "<title>plain</title>\n<geometry>\n" + corners +
         "<elevat-range> hb=-10.0, ht=0.0</elevat-range>\n<dip>dip=90.0</dip>\n</geometry>\n" +
         slip + "\n<type>source</type>\n<visuable>no</visuable>\n" + tail;
}

// With KiloMapper the upper edge runs due north from (1000, 2000) to (1000, 12000) m, 10 km long.
const char* kDegCorners =
    "<up_lft_corner unit=\"deg\">xl=1.0, yl=2.0</up_lft_corner>\n"
    "<up_rgt_corner unit=\"deg\">xr=1.0, yr=12.0</up_rgt_corner>\n";

TEST(FaultText, SlipLineForms) {
  // Components are turned into rake and amount: strike=1, reverse=0 is right-lateral, hence 180
  // degrees and 1 m. The last line names no slip at all, so its amount stays 0 although it has a
  // tensile part.
  struct Case {
    const char* line;
    double rakeDeg, amount;
  } cases[] = {{"<slip>strike=1.0, reverse=0.0</slip>", 180, 1},
               {"<slip>strike=0.0, reverse=2.0</slip>", 90, 2},
               {"<slip>rake=45.0, tensile=0.3</slip>", 45, 0}};
  KiloMapper m;
  for (const auto& c : cases) {
    auto f = Text(Block(kDegCorners, c.line, "</fault>\n"));
    QZ_FaultPatch p;
    p.ReadText(f.get(), &m, 1000.0f);
    EXPECT_NEAR(p.slip.rake, c.rakeDeg * kDeg, 1e-6) << c.line;
    EXPECT_NEAR(p.slip.amount, c.amount, 1e-6) << c.line;
    EXPECT_EQ(p.isVisible, 0);
    EXPECT_EQ(p.isReceiver, 0);
  }
  // The tensile part goes to the opening, apart from the shear amount, so it is checked on its
  // own.
  auto f = Text(Block(kDegCorners, "<slip>rake=45.0, tensile=0.3</slip>", "</fault>\n"));
  QZ_FaultPatch p;
  p.ReadText(f.get(), &m, 1000.0f);
  EXPECT_NEAR(p.slip.opening, 0.3, 1e-6);
}

TEST(FaultText, MapCornersTopWaterAndCentimetreRows) {
  KiloMapper m;
  const std::string corners =
      "<up_lft_corner unit=\"km\">xl=10, yl=-5</up_lft_corner>\n"
      "<up_rgt_corner unit=\"km\">xr=10, yr=5</up_rgt_corner>\n";
  const std::string tail =
      "<top_water> level=120.0\n"
      "<pt lo=10, la=-5, Zb=100>\n<pt lo=10, la=0, Zb=130>\n<pt lo=10, la=5, Zb=90>\n"
      "</top_water>\n"
      "<sub_faults> n_strike=2, n_dip=1>\n"
      "<slip fmt=row-col unit=cm>\n50 90\n20 180\n</slip>\n"
      "</sub_faults>\n</fault>\nNEXT\n";
  auto f = Text(Block(corners, "<slip>rake=0, slip=0</slip>", tail));
  QZ_FaultPatch p;
  p.ReadText(f.get(), &m, 1000.0f);
  EXPECT_DOUBLE_EQ(p.xy1.x, 10000);
  EXPECT_DOUBLE_EQ(p.xy1.y, -5000);
  EXPECT_DOUBLE_EQ(p.lon1, 10);  // the inverse projection
  ASSERT_EQ(p.waterCount, 3);
  // The second point lies 5 km north of the first, which coincides with end 1 of the fault.
  EXPECT_NEAR(p.waterDistance[1], 5000, 1e-3);
  // Depth is the water level minus the ground height Zb: 120 - 100 = 20 m here. The next point
  // would give 120 - 130 = -10 and is held at 0.
  EXPECT_FLOAT_EQ(p.waterDepth[0], 20);
  EXPECT_FLOAT_EQ(p.waterDepth[1], 0);  // never negative
  ASSERT_EQ(p.subCount, 2);
  // Each row is slip and then rake in degrees: "50 90" at unit=cm becomes 0.5 m at 90 degrees.
  EXPECT_NEAR(p.subPatches[0].slip.amount, 0.5, 1e-6);
  EXPECT_NEAR(p.subPatches[0].slip.rake, 90 * kDeg, 1e-6);
  EXPECT_NEAR(p.subPatches[1].slip.amount, 0.2, 1e-6);
  char line[256];
  ASSERT_TRUE(ReadDataLine(line, f.get(), 256));
  EXPECT_STREQ(line, "NEXT");
}

TEST(FaultText, NestedDivisionAndSingleSubPatch) {
  KiloMapper m;
  // The il (strike) and id (dip) numbers count from 1, so the element is (id - 1) * n_strike + (il
  // - 1): il=1, id=2 gives 2, and il=2, id=1 gives 1. The entry il=9, id=9 falls outside the 2 x 2
  // division, and the nested block after it must still be read.
  const std::string tail =
      "<sub_faults> n_strike=2, n_dip=2>\n"
      "<slip il=1, id=2> rake=30.0, slip=0.7, tensile=0.1</slip>\n"
      "<slip il=9, id=9> rake=30.0, slip=9</slip>\n"
      "<sub_fault il=2, id=1, n_strike=3, n_dip=3>\n"
      "<slip il=3, id=3> rake=60.0, slip=0.4</slip>\n"
      "</sub_fault>\n</fault>\n";
  platform::MessageRecorder rec;
  auto f = Text(Block(kDegCorners, "<slip>rake=0, slip=0</slip>", tail));
  QZ_FaultPatch p;
  p.ReadText(f.get(), &m, 1000.0f);
  EXPECT_TRUE(rec.texts.empty());  // no slip on the host: no question
  ASSERT_EQ(p.subCount, 4);
  const QZ_FaultPatch& single = p.subPatches[2];  // row 2, column 1
  EXPECT_NEAR(single.slip.amount, 0.7, 1e-6);
  EXPECT_NEAR(single.slip.opening, 0.1, 1e-6);
  const QZ_FaultPatch& nested = p.subPatches[1];  // row 1, column 2
  ASSERT_EQ(nested.subCount, 9);
  EXPECT_NEAR(nested.subPatches[8].slip.amount, 0.4, 1e-6);
  EXPECT_NEAR(nested.subPatches[8].slip.rake, 60 * kDeg, 1e-6);
}

TEST(FaultText, CurvedAndTwoDipBlocksChainThroughTheContext) {
  KiloMapper m;
  const std::string curved =
      "<title>C_12 listric</title>\n<geometry>\n"
      "<a deg>xl=0, yl=0</a>\n<b deg>xr=0, yr=10</b>\n"
      "<shape>hb=-10.0, ht=0.0, dip=60.0, d0=12.0, d1=12.0, rake=90.0, slip=0.8, "
      "tensile=0.1</shape>\n"
      "</geometry>\n<type>source</type>\n<visuable>yes</visuable>\n</fault>\n";
  const std::string next =
      "<title>C_13 next</title>\n<geometry>\n"
      "<a deg>xl=0, yl=10</a>\n<b deg>xr=0, yr=20</b>\n"
      "<shape>hb=-10.0, ht=0.0, dip=60.0, d0=12.0, d1=12.0, rake=90.0, slip=0.8</shape>\n"
      "</geometry>\n<connect prov=1>\n<type>receiver</type>\n<visuable>yes</visuable>\n"
      "<sub_faults> n_strike=4, n_dip=2>\n<slip fmt=MATRIX rake=45.0>\n1 2 3 4\n5 6 7 8\n</slip>\n"
      "</sub_faults>\n</fault>\nNEXT\n";
  // The context carries the last fault read from one block to the next. It stores plain pointers,
  // so the faults must stay in place while it and the links are in use, and a has to be read
  // before b.
  QZ_FaultReadContext ctx;
  QZ_FaultCurved a, b;
  auto fa = Text(curved);
  a.ReadText(fa.get(), &m, 1000.0f, &ctx);
  // The index comes from the number in the title, C_12 here and D_7 further down.
  EXPECT_EQ(a.index, 12);
  EXPECT_FLOAT_EQ(a.d0, 12000);
  EXPECT_NEAR(a.slip.opening, 0.1, 1e-6);
  EXPECT_EQ(ctx.lastCurved, &a);
  auto fb = Text(next);
  b.ReadText(fb.get(), &m, 1000.0f, &ctx);
  // The connect line in the second block asks for the link, which is set in both directions.
  EXPECT_EQ(b.prevCurved, &a);
  EXPECT_EQ(a.nextCurved, &b);
  EXPECT_EQ(b.isReceiver, 1);
  ASSERT_EQ(b.cellsAlong, 4);
  ASSERT_EQ(b.cellsDown, 2);
  // CellFromTop takes row and column from 0, with the first matrix line as the top row: (0, 3) is
  // its last value, 4, and (1, 0) opens the second line with 5.
  EXPECT_NEAR(b.CellFromTop(0, 3)->slip.amount, 4, 1e-6);
  EXPECT_NEAR(b.CellFromTop(1, 0)->slip.amount, 5, 1e-6);
  char line[256];
  ASSERT_TRUE(ReadDataLine(line, fb.get(), 256));
  EXPECT_STREQ(line, "NEXT");

  const std::string twoDip =
      "<title>D_7 two</title>\n<geometry>\n<a deg>xl=0, yl=0</a>\n<b deg>xr=0, yr=10</b>\n"
      "<elev>hb=-15.0, ht=-1.0</elev>\n"
      "<dips>dip=60.0, dipL=20.0, m=2.0, d0=0, d1=0, rake=10.0, slip=9.0</dips>\n"
      "</geometry>\n<slip>rake=90.0, slip=0.600m</slip>\n<type>source</type>\n"
      "<visuable>yes</visuable>\n</fault>\n";
  QZ_FaultCurved_2Dip d;
  auto fd = Text(twoDip);
  d.ReadText(fd.get(), &m, 1000.0f, &ctx);
  EXPECT_EQ(d.index, 7);
  EXPECT_NEAR(d.dipLower, 20 * kDeg, 1e-6);
  EXPECT_FLOAT_EQ(d.dipExponent, 2.0f);
  EXPECT_NEAR(d.slip.amount, 0.6, 1e-6);  // the slip line replaces the dip line's slip
  EXPECT_NEAR(d.slip.rake, 90 * kDeg, 1e-6);
  // Two-dip faults are remembered in a slot of their own, separate from lastCurved.
  EXPECT_EQ(ctx.lastTwoDip, &d);
}

TEST(FaultText, BlockCutShortKeepsWhatWasRead) {
  KiloMapper m;
  // Nothing at all, an end after the title, and an [END] line inside the geometry with a corner
  // still following it.
  for (const char* text : {"", "<title>only a title</title>\n",
                           "<title>t</title>\n<g>\n<a deg>xl=1, yl=2</a>\n[END]\n<b>xr=9</b>\n"}) {
    auto f = Text(text);
    QZ_FaultPatch p;
    // The return value is 1 even for empty text, so it does not tell a caller whether the block
    // was complete.
    EXPECT_EQ(p.ReadText(f.get(), &m, 1000.0f), 1);
  }
  auto f = Text("<title>t</title>\n<g>\n<a deg>xl=1, yl=2</a>\n");
  QZ_FaultPatch p;
  p.ReadText(f.get(), &m, 1000.0f);
  EXPECT_DOUBLE_EQ(p.lon1, 1);
  EXPECT_EQ(p.name, "t");
  // A sub-fault count beyond reason is refused, not allocated.
  auto g = Text(Block(kDegCorners, "<slip>rake=0, slip=0</slip>",
                      "<sub_faults> n_strike=100000, n_dip=100000>\n</sub_faults>\n</fault>\n"));
  // The product is 10 to the power 10, more than a 32-bit int can hold. A refused division leaves
  // the patch undivided, with a count of 0.
  QZ_FaultPatch q;
  q.ReadText(g.get(), &m, 1000.0f);
  EXPECT_EQ(q.subCount, 0);
}
}  // namespace

namespace {
TEST(FaultText, DegenerateCurvedProfileEnds) {
  // No height and no dip: the arc length is 0, not an endless loop.
  QZ_FaultCurved c;
  // All geometry is at its defaults here, and returning from the call is already half of the test.
  c.UpdateFault(1);
  EXPECT_FLOAT_EQ(c.width, 0);
  QZ_FaultCurved_2Dip d;
  // For the two-dip profile only the return itself is tested; no width is asserted.
  d.UpdateFault(1);
  SUCCEED();
}
}  // namespace
