// The reading rule of edited cells of the Coulomb sheets, and how the edited
// values go back into a project's text.
#include <gtest/gtest.h>

#include <string>

#include "core/DateTime.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"

// Runs small tables of inputs through the cell reader and the project-text writer and compares the
// results exactly. The first test feeds single cell texts to QZ_ReadCellNumbers and looks at the
// kind and up to three numbers. The other two assemble a project from a fixed head, one receiver
// line and a fixed tail, pass it with a QZ_Coulomb model to QZ_UpdateProjectText, and compare the
// output line by line or search it for a fragment. The line comparisons use fixed positions, so
// the shared head and tail cannot gain or lose a line without the indices changing too.
TEST(CoulombCellText, ReadsHexDatesAndNumbersAfterTheFirstEquals) {
  struct Case {
    const char* text;
    // 1 is a hex value, 2 a date with time, 3 plain numbers; text with no number in it also gives
    // 3.
    int kind;
    // Numbers in reading order, 0 where the text has fewer. "t=-10000, 0, +=50day" gives -10000, 0
    // and 50: the second '=' and the unit do not stop the reading.
    double a, b, c;
  };
  const double jd = JulianDayOfDate(2020, 3, 1, 5, 30, 0, 0);
  const Case cases[] = {
      {"0x00ff00", 1, 65280, 0, 0},  // a colour
      {"0XFF", 1, 255, 0, 0},        // either case of the marker
      {"2020/03/01 05:30:00", 2, jd, 0, 0},
      {"30", 3, 30, 0, 0},      // a bare number
      {"x=-50", 3, -50, 0, 0},  // after the first '='
      {"t=-10000, 0, +=50day", 3, -10000, 0, 50},
      {"H= -7.5", 3, -7.5, 0, 0},
      {"1.5, 2.5, 3.5", 3, 1.5, 2.5, 3.5},
      {"lo=138.2500", 3, 138.25, 0, 0},
      {"abc", 3, 0, 0, 0},  // malformed reads as 0
      {"", 3, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const QZ_CellNumbers v = QZ_ReadCellNumbers(k.text);
    EXPECT_EQ(v.kind, k.kind);
    EXPECT_DOUBLE_EQ(v.a, k.a);
    EXPECT_DOUBLE_EQ(v.b, k.b);
    EXPECT_DOUBLE_EQ(v.c, k.c);
  }
}

// ---------------------------------------------------------------- project text

namespace {

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n<Lunavex_Coulomb version=\"1.0\">\n"
    "<project no=1>\n  <memo>\n    <title>T</title>\n    <author>A</author>\n  </memo>\n"
    "  <map>\n    <center lo=138.00, la=36.00></center>\n"
    "    <projection utm lo=138.00, la=36.00>\n"
    "      <we-range lo_w=137.50, lo_e=138.50, lo_line=0.25></we-range>\n"
    "      <sn-range la_s=35.60, la_n=36.40, la_line=0.25></sn-range>\n    </projection>\n"
    "    <x-range unit=km min=-45.0, max=45.0, ngrid=61></x-range>\n"
    "    <y-range unit=km min=-44.0, max=44.0, ngrid=61></y-range>\n"
    "    <z-range unit=km min=-20.0, max=0.0, ngrid=11, surface=0.0></z-range>\n"
    "  </map>\n  <regional_stress>\n"
    "    <sigma-1 az=30.0, ad=0.0, stress=40.0MPa, v_grad=0.1></sigma-1>\n"
    "    <sigma-2 az=120.0, ad=90.0, stress=30.0MPa></sigma-2>\n"
    "    <sigma-3 az=120.0, ad=0.0, stress=20.0MPa></sigma-3>\n  </regional_stress>\n";
// One source is inline and one is a relative file name; the latter is what the folder checks below
// look for.
const char* const kTail =
    "  <fault csv>1, 137.80,36.10,137.85,36.25,-12.0,0.0,85.0,180.0,1.0,0.0,1,1,1,\"R1\"</fault>\n"
    "  <fault file=\"segments.csv\"></fault>\n</project>\n</Lunavex_Coulomb>\n";

std::string Project(const std::string& receiverLine) {
  return std::string(kHead) + receiverLine + kTail;
}

// Returns up to count lines starting at the zero-based line from, line ends included; a request
// past the end gives what is left. Lines("a\nb\nc", 1, 5) is "b\nc". Only '\n' splits, so a '\r'
// stays in the result and a lost CRLF shows up as a difference.
std::string Lines(const std::string& text, std::size_t from, std::size_t count) {
  std::string out;
  std::size_t p = 0;
  for (std::size_t i = 0; p < text.size() && i < from + count; ++i) {
    std::size_t e = text.find('\n', p);
    e = e == std::string::npos ? text.size() : e + 1;
    if (i >= from) out += text.substr(p, e - p);
    p = e;
  }
  return out;
}

}  // namespace

TEST(CoulombProjectText, EditedValuesReplaceOnlyTheirNumbers) {
  QZ_Coulomb e;
  const double deg = 3.14159265358979323846 / 180;
  // The model holds radians and pascals while the text has degrees and MPa: 35 * deg must come
  // back as az=35 and 42.5e6 as 42.5MPa, with no rounding digits.
  e.regional[0] = {35 * deg, 5 * deg, 42.5e6};
  e.regional[1] = {125 * deg, 85 * deg, 31e6};
  e.regional[2] = {125 * deg, -5 * deg, 19e6};
  e.receiver = {10 * deg, 80 * deg, -170 * deg, 7.5, 0.65};
  struct Case {
    const char* receiverLine;  // as in the file
    const char* expected;      // as written back
  } cases[] = {
      // keys with unit suffixes keep them
      {"  <receiver_fault strike=0.0, dip=90.0, rake=180.0, h=7.5km, friction=0.4>"
       "</receiver_fault>\n",
       "  <receiver_fault strike=10, dip=80, rake=-170, h=7.5km, friction=0.65>"
       "</receiver_fault>\n"},
      // a missing key is added before the tag's end; CRLF stays
      {"<receiver_fault strike=0, dip=90, rake=180, h=7.5>\r\n",
       "<receiver_fault strike=10, dip=80, rake=-170, h=7.5, friction=0.65>\r\n"},
      // a key without a number gets one after its blanks
      {"<receiver_fault strike= , dip=90, rake=180, h=7.5, friction=0.4>\n",
       "<receiver_fault strike= 10, dip=80, rake=-170, h=7.5, friction=0.65>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiverLine);
    const std::string in = Project(c.receiverLine);
    std::string out, error;
    ASSERT_TRUE(QZ_UpdateProjectText(in, e, "/p/", "", out, &error)) << error;
    EXPECT_EQ(Lines(out, 0, 18), Lines(in, 0, 18));  // up to the stress block
    // v_grad has no edited value here and must survive beside the three replaced numbers.
    EXPECT_EQ(Lines(out, 18, 3),
              "    <sigma-1 az=35, ad=5, stress=42.5MPa, v_grad=0.1></sigma-1>\n"
              "    <sigma-2 az=125, ad=85, stress=31MPa></sigma-2>\n"
              "    <sigma-3 az=125, ad=-5, stress=19MPa></sigma-3>\n");
    EXPECT_EQ(Lines(out, 21, 1), Lines(in, 21, 1));
    EXPECT_EQ(Lines(out, 22, 1), c.expected);
    // Four lines remain from 23 on, so asking for 10 compares everything to the end of the text.
    EXPECT_EQ(Lines(out, 23, 10), Lines(in, 23, 10));  // the sources as they were
  }
}

TEST(CoulombProjectText, RefusesTextsWithoutTheEditedLinesAndMovesReferences) {
  QZ_Coulomb e;
  const std::string good =
      Project("<receiver_fault strike=0, dip=90, rake=180, h=7.5, friction=0.4>\n");
  struct Case {
    std::string text;
    const char* why;  // part of the reason, empty when it is written
  } cases[] = {
      {"no project here\n", "no <project>"},
      {std::string(kHead).substr(0, std::string(kHead).find("</map>")), "map section"},
      {std::string(kHead) + "  <fault csv>1</fault>\n", "receiver"},
      {std::string(kHead).replace(std::string(kHead).find("<sigma-2"), 8, "<sigma-9"),
       "sigma lines"},
      {good, ""},
  };
  for (const Case& c : cases) {
    // The marker text shows that a refused update leaves the caller's output untouched.
    std::string out = "unchanged", error;
    const bool ok = QZ_UpdateProjectText(c.text, e, "/p/", "", out, &error);
    EXPECT_EQ(ok, *c.why == '\0') << c.why;
    if (*c.why) {
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
      EXPECT_EQ(out, "unchanged");
    }
  }
  // Written to another folder, relative source names stay relative: they
  // name the files read from the new folder; absolute ones stay.
  std::string out;
  // From here on the third argument is the folder the project was read from and the fourth the one
  // it is written to. From /data/p/ to /elsewhere/ the name climbs one level and descends again,
  // giving ../data/p/segments.csv.
  e.projectPath = "/data/p/project.xml";
  ASSERT_TRUE(QZ_UpdateProjectText(good, e, "/data/p/", "/elsewhere/", out, nullptr));
  EXPECT_NE(out.find("<fault file=\"../data/p/segments.csv\"></fault>"), std::string::npos) << out;
  ASSERT_TRUE(QZ_UpdateProjectText(good, e, "/data/p/", "/data/p/copies/", out, nullptr));
  EXPECT_NE(out.find("<fault file=\"../segments.csv\"></fault>"), std::string::npos) << out;
  ASSERT_TRUE(QZ_UpdateProjectText(good, e, "/data/p/", "/data/p/", out, nullptr));
  EXPECT_NE(out.find("<fault file=\"segments.csv\"></fault>"), std::string::npos);
}
