// Earthquake catalogues: every line layout against hand-made agency lines,
// the EQT, longitude-first and binary round trips, and the import's options
// (zones, time correction, first-line handling, ordering, duplicates).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/DateTime.h"
#include "maplayers/EqCatalogue.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"

namespace fs = std::filesystem;

namespace {

// The values one catalogue line should yield: every layout test row carries one,
// ParseCatalogueLine fills an event from the row's text, and Check compares the two. The file
// round trips build one from the event they wrote, so text lines and written files are judged by
// the same tolerances. Members are filled by position, so a row's numbers must keep this order,
// with depth before magnitude whatever order the line itself uses.
struct Expect {
  int year, month, day, hour, minute;
  double second, lat, lon, depth, mag;
};

// A blank line with fields placed at fixed positions.
std::string Columns(std::initializer_list<std::pair<int, const char*>> fields, int length) {
  // Each field overwrites as many blanks as it has characters, so the length stays fixed while a
  // field ends inside it. A field that ran past the end would lengthen the line, and a start
  // beyond the end would throw.
  std::string s(static_cast<std::size_t>(length), ' ');
  for (auto& [pos, text] : fields)
    s.replace(static_cast<std::size_t>(pos), std::strlen(text), text);
  return s;
}

void Check(const QZ_EqEvent& e, const Expect& x, const std::string& what) {
  // The trace adds the line or event label to each failure below, which would otherwise show two
  // bare numbers.
  SCOPED_TRACE(what);
  EXPECT_EQ(e.year, x.year);
  EXPECT_EQ(e.month, x.month);
  EXPECT_EQ(e.day, x.day);
  EXPECT_EQ(e.hour, x.hour);
  EXPECT_EQ(e.minute, x.minute);
  // Seconds and depth get a looser tolerance than the coordinates, enough for values that went
  // through float members or two-decimal text.
  EXPECT_NEAR(e.second, x.second, 1e-3);
  EXPECT_NEAR(e.latitude, x.lat, 1e-4);
  EXPECT_NEAR(e.longitude, x.lon, 1e-4);
  EXPECT_NEAR(e.depth, x.depth, 1e-3);
  EXPECT_NEAR(e.magnitude, x.mag, 1e-4);
}

struct LineCase {
  int code;
  std::string line;
  Expect x;
};

TEST(EqCatalogue, LayoutsReadAgencyLines) {
  // Coordinates are whole degrees followed by hundredths of a minute: 38 and 0610 mean 38 degrees
  // 6.10 minutes, so 38 + 610 / 6000 = 38.1017. Seconds, depth and magnitude have implied decimal
  // points too: 1812 is 18.12 s, 2374 is 23.74 and 73 is 7.3.
  const std::string jma = Columns({{0, "J2011031105461812"},
                                   {21, " 38"},
                                   {24, "0610"},
                                   {32, " 142"},
                                   {36, "5135"},
                                   {44, " 2374"},
                                   {52, "73"}},
                                  60);
  // The fields after the time touch each other: the latitude fills columns 15 to 20, the longitude
  // 21 to 27 and the magnitude starts at 28. No blank separates them, so just their positions can
  // split the line.
  const std::string compact = Columns(
      {{0, "20110311054623"}, {15, "38.297"}, {21, "142.373"}, {28, " 9.1"}, {32, " 29.0"}}, 40);
  // Code 0 leaves the layout to be recognised from the line itself, which is why the PDE line
  // stands under both 1 and 0. Some rows pin conversions: longitude 190 becomes -170, 60.00
  // seconds carry into the next minute, minutes take the sign of their degrees (-118 32.22 is
  // -118.537), and a generic line without a depth gets -10.
  const LineCase cases[] = {
      {1,
       "PDE   2011 03 11 054623.00 38.297 142.373 29.0 9.1",
       {2011, 3, 11, 5, 46, 23, 38.297, 142.373, 29, 9.1}},
      {0,
       "PDE   2011 03 11 054623.00 38.297 142.373 29.0 9.1",
       {2011, 3, 11, 5, 46, 23, 38.297, 142.373, 29, 9.1}},
      {11,
       "2011-03-11T05:46:23.000Z,38.297,142.373,29,9.1,mww,541",
       {2011, 3, 11, 5, 46, 23, 38.297, 142.373, 29, 9.1}},
      {11,
       "2016-04-15T16:25:05.470Z,32.7906,130.7543,10,7,mww",
       {2016, 4, 15, 16, 25, 5.47, 32.7906, 130.7543, 10, 7}},
      {13,
       "2011/03/11 05:46:18.12 0.20  38.1035  0.0030 142.8610  0.0040  23.74  0.50  7.3",
       {2011, 3, 11, 5, 46, 18.12, 38.1035, 142.861, 23.74, 7.3}},
      {2,
       "2019/07/06 03:19:53.04 eq 7.1 w 35.770 -117.599 8.0",
       {2019, 7, 6, 3, 19, 53.04, 35.77, -117.599, 8, 7.1}},
      {22,
       "2004/09/28 17:15:24.25  35.8182 -120.3660   7.92  5.97 Mw 0",
       {2004, 9, 28, 17, 15, 24.25, 35.8182, -120.366, 7.92, 5.97}},
      {26,
       "1994 01 17 12 30 55.39 34  12.79 -118 32.22 A 6.7 18.4",
       {1994, 1, 17, 12, 30, 55.39, 34 + 12.79 / 60, -118 - 32.22 / 60, 18.4, 6.7}},
      {26,
       "1994 01 17 12 30 55.39 35  30.00 -118 30.00 A 6.7 18.4",
       {1994, 1, 17, 12, 30, 55.39, 35.5, -118.5, 18.4, 6.7}},
      {28,
       "1999/10/16 09:46:44.13 Mw   7.10    34.594 -116.271 6.0",
       {1999, 10, 16, 9, 46, 44.13, 34.594, -116.271, 6, 7.1}},
      {3,
       "142.373 38.297 2011 3 11 9.1 29.0 5 46",
       {2011, 3, 11, 5, 46, 0, 38.297, 142.373, 29, 9.1}},
      {6,
       "1 38.1 142.8 23.5 0 0 0 12.5 15.0 30.0 2011 3 11 5 46 23.12 9.0",
       {2011, 3, 11, 5, 46, 23.12, 38.1, 142.8, 23.5, 9}},
      {6,
       "7 38.1 142.8 23.5 12.5 15.0 30.0 2011 3 11 5 46 23.12 9.0",
       {2011, 3, 11, 5, 46, 23.12, 38.1, 142.8, 23.5, 9}},
      {7,
       "3 142.8 38.1 23.5 2011 3 11 5 46 23.12 9.0",
       {2011, 3, 11, 5, 46, 23.12, 38.1, 142.8, 23.5, 9}},
      {8,
       "3 38.1 142.8 23.5 2011 3 11 5 46 23.12 9.0",
       {2011, 3, 11, 5, 46, 23.12, 38.1, 142.8, 23.5, 9}},
      {31,
       "2011/03/11,05:46:23.5,38.1,142.8,23.0,9.0",
       {2011, 3, 11, 5, 46, 23.5, 38.1, 142.8, 23, 9}},
      {31,
       "2011/03/11 05:46:23.5 38.1 190.0 23.0 9.0",
       {2011, 3, 11, 5, 46, 23.5, 38.1, -170, 23, 9}},
      {0, jma, {2011, 3, 11, 5, 46, 18.12, 38 + 610 / 6000.0, 142 + 5135 / 6000.0, 23.74, 7.3}},
      {0,
       "2011\t03\t11\t05\t46\t23.00\t38.2970\t200.0000\t029.00\t9.10\t",
       {2011, 3, 11, 5, 46, 23, 38.297, -160, 29, 9.1}},
      {0,
       "2011\t03\t11\t05\t46\t60.00\t38.2970\t142.3730\t029.00\t9.10\t",
       {2011, 3, 11, 5, 47, 0, 38.297, 142.373, 29, 9.1}},
      {0,
       "2011 03 11 05 46 23.0 38.297 142.373 29.0 9.1 1.0 2.0 3.0",
       {2011, 3, 11, 5, 46, 23, 38.297, 142.373, 29, 9.1}},
      {0, compact, {2011, 3, 11, 5, 46, 23, 38.297, 142.373, 29, 9.1}},
      {0,
       "20110311 0546 23.0 38 17.82 142 22.38 29.0 8.1",
       {2011, 3, 11, 5, 46, 23, 38.297, 142.373, 29, 8.1}},
      {0,
       "20110311 0546 23.0 38 17.82 142 22.38 8.1",
       {2011, 3, 11, 5, 46, 23, 38.297, 142.373, -10, 8.1}},
      {0,
       "2011/03/11 05:46:23.0 38.29N142.373E 29.0 8.1",
       {2011, 3, 11, 5, 46, 23, 38.29, 142.373, 29, 8.1}},
      {0,
       "2011/03/11 05:46:23.0 38.29S142.373W 29.0 8.1",
       {2011, 3, 11, 5, 46, 23, -38.29, -142.373, 29, 8.1}},
  };
  for (const LineCase& c : cases) {
    // The parser is handed a writable buffer, so it gets a copy and the failure text can still
    // quote the original line.
    std::string text = c.line;
    QZ_EqEvent e;
    const double origin[2] = {0, 0};
    ASSERT_EQ(QZ_EqCatalogue::ParseCatalogueLine(text.data(), c.code, &e, origin, 0, 0, 0, 0, 0), 1)
        << c.code << ": " << c.line;
    Check(e, c.x, std::to_string(c.code) + ": " + c.line);
    // -999 means that no tidal value was read; none of these lines carries one.
    EXPECT_EQ(e.tidalPhase, -999);
  }
}

TEST(EqCatalogue, LayoutDetailsAndRejections) {
  // The order is longitude, then latitude, as the checks of the local monitoring line further down
  // show.
  const double origin[2] = {140.0, 36.0};
  // The line is taken by value to give the parser its own writable buffer. Of the optional
  // arguments, dm = 1 reads the fraction of a coordinate as minutes, and base is the Julian day
  // from which relative times count.
  auto parse = [&](int code, std::string line, QZ_EqEvent& e, int dm = 0, double base = 0) {
    return QZ_EqCatalogue::ParseCatalogueLine(line.data(), code, &e, origin, 0, 0, 0, base, dm);
  };
  QZ_EqEvent e;
  // Errors land on their axes.
  ASSERT_EQ(
      parse(13, "2011/03/11 05:46:18.12 0.20  38.1035  0.0030 142.8610  0.0040  23.74  0.50  7.3",
            e),
      1);
  // X belongs to longitude and Y to latitude, while the line gives latitude first. Each error
  // follows its own value, so 0.0030 after 38.1035 must end up in errorY.
  EXPECT_FLOAT_EQ(e.errorX, 0.004f);
  EXPECT_FLOAT_EQ(e.errorY, 0.003f);
  EXPECT_FLOAT_EQ(e.errorZ, 0.5f);
  // -1 stands for no probability, which keeps it apart from a real probability of 0.
  EXPECT_FLOAT_EQ(e.probability, -1.0f);
  ASSERT_EQ(parse(6, "1 38.1 142.8 23.5 0 0 0 12.5 15.0 30.0 2011 3 11 5 46 23.12 9.0", e), 1);
  EXPECT_FLOAT_EQ(e.errorX, 12.5f);
  EXPECT_FLOAT_EQ(e.errorY, 15.0f);
  EXPECT_FLOAT_EQ(e.errorZ, 30.0f);
  // Keyed parts of the generic shapes.
  ASSERT_EQ(parse(0,
                  "2011\t03\t11\t05\t46\t23.00\t38.2970\t142.3730\t029.00\t9.10\tErr: 1.00 2.00 "
                  "3.00Omg=0.2500Cls=+5",
                  e),
            1);
  // The keyed parts run together without a blank, as in 3.00Omg=0.2500Cls=+5, so a number has to
  // end where the next key begins.
  EXPECT_FLOAT_EQ(e.errorY, 2.0f);
  EXPECT_FLOAT_EQ(e.probability, 0.25f);
  EXPECT_EQ(e.cluster, 5);
  // Fixed-column magnitudes: letters are negative, a minus sign and blanks read as numbers.
  struct Mag {
    // Two characters in tenths. A letter gives the negative whole part and the digit moves further
    // from zero: A5 is -(1 + 0.5) = -1.5 and B0 is -2.0. With a minus sign the digit is tenths
    // alone, so -1 is -0.1.
    const char* field;
    float mag;
  } mags[] = {{"A5", -1.5f}, {"B0", -2.0f}, {"-1", -0.1f}, {"  ", 0.0f}, {"73", 7.3f}};
  for (const Mag& m : mags) {
    // The minute and depth columns stay blank here, and the line must still be accepted.
    const std::string l =
        Columns({{0, "J2011031105461812"}, {21, " 38"}, {32, " 142"}, {52, m.field}}, 56);
    ASSERT_EQ(parse(0, l, e), 1) << m.field;
    EXPECT_NEAR(e.magnitude, m.mag, 1e-6) << m.field;
  }
  // Degrees and minutes, both signs.
  ASSERT_EQ(parse(0, "2011/03/11 05:46:23.0 35.30N142.300E 29.0 5.1", e, 1), 1);
  // 35.30 is 35 degrees 30 minutes, hence 35.5, and 142.300 likewise gives 142.5.
  EXPECT_NEAR(e.latitude, 35.5, 1e-5);
  EXPECT_NEAR(e.longitude, 142.5, 1e-5);
  ASSERT_EQ(parse(0, "2011/03/11 05:46:23.0 35.30S142.300E 29.0 5.1", e, 1), 1);
  // The hemisphere applies after the minutes are added: -(35 + 30 / 60) = -35.5, not -35 + 0.5.
  EXPECT_NEAR(e.latitude, -35.5, 1e-5);
  // Local monitoring: metres from the origin, depth from the height.
  ASSERT_EQ(
      parse(4, "1\t2010/05/01\t12:30.5\t0\t100.0\t200.0\t-500.0\t0\t1.5\t0\t0\t0\t0\t0\t0", e), 1);
  // The time 12:30.5 has a decimal minute, so the half minute becomes 30 seconds.
  EXPECT_EQ(e.minute, 30);
  EXPECT_NEAR(e.second, 30, 1e-3);
  // 8.998e-6 is degrees per metre. The first offset, 100, runs north and the second, 200, runs
  // east, where the step is divided by the cosine of the origin's latitude because meridians
  // converge.
  EXPECT_NEAR(e.latitude, 36 + 100 * 8.998e-6, 1e-9);
  EXPECT_NEAR(e.longitude, 140 + 200 * 8.998e-6 / std::cos(36 * M_PI / 180), 1e-9);
  // A height of -500 m becomes a depth of 0.5 km, so both the sign and the unit change.
  EXPECT_NEAR(e.depth, 0.5, 1e-6);
  // Acoustic emission: t = 100 is one day after the base, with its tidal value.
  const double base = JulianDayOfDate(2012, 2, 28, 6, 0, 0, 0);
  ASSERT_EQ(parse(5, "100\t1.0\t2.0\t-3.0\t-1.2\t190.0", e, 0, base), 1);
  EXPECT_EQ(e.month, 2);
  EXPECT_EQ(e.day, 29);
  EXPECT_EQ(e.hour, 6);
  // The phase is folded into the half turns on either side of zero: 190 - 360 = -170.
  EXPECT_EQ(e.tidalPhase, -170);
  EXPECT_NEAR(e.depth, 3.0, 1e-6);
  // Not events; the record stays as it was.
  QZ_EqEvent keep;
  // A marker value: if a rejected line wrote its date into the record, the year would no longer be
  // 1.
  keep.year = 1;
  // Besides comment lines, an incomplete line, a month of 13 and an empty line, the magnitudes 9.5
  // and -5.5 are refused, while 9.1 passes in the layout test above.
  const char* rejected[] = {"! a comment 2011 03 11",
                            "C 2011 03 11 05 46 23.0 38 142 10 5",
                            "2011/03/11 05:46:23.0 38.29N142.373E 29.0 9.5",
                            "2011/03/11 05:46:23.0 38.29N142.373E 29.0 -5.5",
                            "2011 03 11",
                            "2011 13 11 05 46 23.0 38.297 142.373 29.0 9.1",
                            ""};
  for (const char* r : rejected) {
    EXPECT_EQ(parse(0, r, keep), 0) << r;
    EXPECT_EQ(keep.year, 1);
  }
  // The last argument is optional and receives the reason for a refusal. It starts as null so that
  // the check below proves the parser set it.
  const char* why = nullptr;
  std::string shortJ = "J20110311054618";
  EXPECT_EQ(
      QZ_EqCatalogue::ParseCatalogueLine(shortJ.data(), 0, &keep, origin, 0, 0, 0, 0, 0, &why), 0);
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("shorter"), std::string::npos);
}

// ParseEqtLine follows its own rules: it takes a tidal column between the magnitude and the keyed
// parts, and it leaves longitude 200 unfolded where the generic layout gives -160.
TEST(EqCatalogue, EqtLineWithTidalColumn) {
  QZ_EqEvent e;
  ASSERT_EQ(QZ_EqCatalogue::ParseEqtLine(
                "2011\t03\t11\t05\t46\t23.00\t38.2970\t200.0000\t029.00\t9.10\t+123\tCls=+2", &e),
            1);
  EXPECT_EQ(e.tidalPhase, 123);
  EXPECT_DOUBLE_EQ(e.longitude, 200.0);  // kept as written by this rule
  EXPECT_EQ(e.cluster, 2);
  QZ_EqEvent f;
  // The column title line has the right number of leading fields but no numbers in them, so it
  // must not count as an event.
  EXPECT_EQ(QZ_EqCatalogue::ParseEqtLine("yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn", &f), 0);
  // Ten plain fields are enough; the missing tidal column leaves -999.
  ASSERT_EQ(QZ_EqCatalogue::ParseEqtLine("2010\t12\t31\t23\t59\t59.99\t1\t2\t3\t4", &f), 1);
  EXPECT_EQ(f.year, 2010);
  EXPECT_NEAR(f.second, 59.99, 1e-4);
  EXPECT_EQ(f.tidalPhase, -999);
}

// Gives each test a scratch folder that is created before it and removed after it. The process id
// keeps test programs running side by side apart, while tests within one process reuse the same
// name and so depend on the removal.
class EqFiles : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("lv_eqcat_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    // Names may contain folders, such as CSI/SCSN/first.eqt, and an output stream does not create
    // them.
    fs::create_directories(p.parent_path());
    // Binary mode keeps CR LF endings and record bytes exactly as given. The temporary stream
    // closes at the end of the statement, so the text is on disk before the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  static QZ_EqEvent Event(int y, int mo, int d, int h, int mi, float s, double lat, double lon) {
    QZ_EqEvent e;
    e.year = static_cast<std::int16_t>(y), e.month = static_cast<std::uint8_t>(mo);
    e.day = static_cast<std::uint8_t>(d), e.hour = static_cast<std::uint8_t>(h);
    e.minute = static_cast<std::uint8_t>(mi), e.second = s;
    // 10.5 and 4.25 are exact in binary, so a difference after a round trip comes from the file
    // format and not from float storage.
    e.latitude = lat, e.longitude = lon, e.depth = 10.5f, e.magnitude = 4.25f;
    return e;
  }
  fs::path dir;
};

TEST_F(EqFiles, EqtDatAndBinaryRoundTrips) {
  // The events are in time order, because the comparison below matches them by index and the
  // importer returns its list sorted by time.
  std::vector<QZ_EqEvent> in = {Event(2011, 3, 11, 5, 46, 23.5f, 38.297, 142.373),
                                Event(2011, 3, 11, 6, 15, 40.25f, 36.1, 141.25),
                                Event(2011, 4, 7, 23, 32, 43.0f, -38.5, -71.125)};
  in[0].errorX = 0.00005f, in[0].errorY = 1.5f, in[0].errorZ = 2.25f;  // small x error kept
  in[1].cluster = 3, in[1].probability = 0.125f, in[1].tidalPhase = -45;
  in[2].probability = 0.5f, in[2].tidalPhase = 170;
  struct Case {
    const char* name;
    bool tidal;
    int declustering;
    bool lonFirst;
    // The expected result adds up parts: 1 for a read catalogue, 2 with tidal values, 4 for
    // declustering 1 and 8 for declustering 2. Tidal values with declustering 2 therefore give 1 +
    // 2 + 8 = 11.
    int expectResult;
  } cases[] = {{"a.eqt", false, 1, false, 5},
               {"b.eqt", true, 2, false, 11},
               {"c.eqt", false, 0, false, 1},
               {"d.dat", false, 1, true, 5},
               {"e.dat", true, 0, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_EqtWriteOptions o;
    // The source name and the summary contain line breaks. They must not turn into lines that read
    // as events, which the size check after the import would show.
    o.zone = 9, o.tidal = c.tidal, o.declustering = c.declustering, o.source = "in\nput.txt";
    o.etasSummary = "ETAS mu=0.1\nK=0.02";
    const std::string path = (dir / c.name).string();
    ASSERT_TRUE(c.lonFirst ? QZ_EqCatalogue::WriteEqtLongitudeFirst(path, in, o)
                           : QZ_EqCatalogue::WriteEqt(path, in, o));
    std::vector<QZ_EqEvent> out;
    // Starts at a value that is not in the file, so 9 can come just from the header the writer
    // produced.
    float zone = -1;
    QZ_EqEvent first, last;
    ASSERT_EQ(QZ_EqCatalogue::ImportCatalogue(path, out, &first, &last, &zone, nullptr, 0),
              c.expectResult);
    EXPECT_FLOAT_EQ(zone, 9);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      Check(out[i],
            {in[i].year, in[i].month, in[i].day, in[i].hour, in[i].minute, in[i].second,
             in[i].latitude, in[i].longitude, in[i].depth, in[i].magnitude},
            "event " + std::to_string(i));
      EXPECT_NEAR(out[i].errorY, in[i].errorY, 1e-6);
      EXPECT_NEAR(out[i].errorZ, in[i].errorZ, 1e-6);
      EXPECT_EQ(out[i].cluster, in[i].cluster);
      // The probability comes back if the file was written with declustering and is -1 otherwise.
      // The cluster number is expected in every case.
      EXPECT_FLOAT_EQ(out[i].probability, c.declustering ? in[i].probability : -1.0f);
      EXPECT_EQ(out[i].tidalPhase, c.tidal ? in[i].tidalPhase : -999);
    }
    // The first event output receives the latest event, in[2], and the last output receives the
    // earliest, in[0]. Callers must not read these names as time order.
    EXPECT_NEAR(first.latitude, -38.5, 1e-9);
    EXPECT_NEAR(last.longitude, 142.373, 1e-9);
    EXPECT_NEAR(last.errorZ, 2.25, 1e-6);
  }
  // The header as peers expect it.
  std::ifstream f(dir / "c.eqt");
  std::string l1;
  std::getline(f, l1);
  // The match is exact, including the padding before 9.00 and the two blanks at the end.
  EXPECT_EQ(l1, "! time zone:  9.00  ");

  // Binary: positions, time and magnitude survive; a torn last record is refused.
  const std::string bin = (dir / "a.equ").string();
  in[2].longitude = 200;
  ASSERT_TRUE(QZ_EqCatalogue::WriteBinary(bin, in));
  std::vector<QZ_EqEvent> out;
  ASSERT_EQ(QZ_EqCatalogue::ImportCatalogue(bin, out, nullptr, nullptr, nullptr, nullptr, 0), 1);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[2].longitude, -160, 1e-12);
  EXPECT_NEAR(out[0].magnitude, 4.25, 1e-6);
  EXPECT_NEAR(out[1].second, 40.25, 1e-6);
  EXPECT_EQ(out[0].tidalPhase, -999);
  // Each pair gives the upper bound before the lower: longitude 150 to 130, latitude 40 to 30. The
  // third event, at -38.5 and -160, falls outside.
  const float region[4] = {150, 130, 40, 30};
  // The importer appends to the list it is given, so without clearing, the earlier events would be
  // counted again.
  out.clear();
  ASSERT_EQ(QZ_EqCatalogue::ImportCatalogue(bin, out, nullptr, nullptr, nullptr, region, 0), 1);
  EXPECT_EQ(out.size(), 2u);
  std::string bytes;
  {
    std::ifstream b(bin, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(b), {});
  }
  platform::LogRecorder log;
  out.clear();
  // Cutting five bytes tears the third record. The two whole ones are still delivered and the
  // result stays 1.
  ASSERT_EQ(QZ_EqCatalogue::ImportCatalogue(Write("t.equ", bytes.substr(0, bytes.size() - 5)), out,
                                            nullptr, nullptr, nullptr, nullptr, 0),
            1);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_TRUE(log.Contains("incomplete record"));
  out.clear();
  EXPECT_EQ(QZ_EqCatalogue::ImportCatalogue(Write("h.equ", bytes.substr(0, 192)), out, nullptr,
                                            nullptr, nullptr, nullptr, 0),
            0);
}

TEST_F(EqFiles, ImportOptionsOrderAndDuplicates) {
  platform::LogRecorder log;
  const std::string l1 = "2011\t03\t11\t05\t46\t23.00\t38.2970\t142.3730\t029.00\t9.10\t\n";
  const std::string l2 = "2011\t03\t11\t06\t15\t40.00\t36.1000\t141.2500\t010.00\t7.90\t\n";
  const std::string l0 = "2011\t03\t09\t02\t45\t12.00\t38.4000\t142.8000\t008.00\t7.30\t\n";
  struct Case {
    std::string name, text;
    std::size_t count;
    float zone;
    // Zone 13 is not kept but taken off the times: 05:46 less 13 hours is 16:46 the day before, in
    // zone 0. A zone in the header overrides the one in the file name, as -5 does in
    // imezone900b.txt.
    int firstHour;  // hour of the earliest event
  } cases[] = {
      // A first line that is an event is kept; folders do not choose the layout.
      {"CSI/SCSN/first.eqt", l1 + l2, 2, 0, 5},
      {"imezone900.txt", l1 + l2, 2, 9, 5},
      {"imezone900b.txt", "! time zone: -5\n" + l1, 1, -5, 5},
      {"z13.eqt", "! time zone: 13\n" + l1, 1, 0, 16},
      {"tc.eqt", "! time correction=1.5\n" + l1, 1, 0, 7},
      // Out of order, CR LF endings, a header later in the file.
      {"order.eqt", "!\r\n" + l2 + "! note\r\n" + l1 + l0, 3, 0, 2},
      {"none.csv", l1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QZ_EqEvent> ev;
    float zone = 0;
    const int r = QZ_EqCatalogue::ImportCatalogue(Write(c.name, c.text), ev, nullptr, nullptr,
                                                  &zone, nullptr, 0);
    EXPECT_EQ(r, c.count ? 1 : 0);
    ASSERT_EQ(ev.size(), c.count);
    // Without events there is no front element to look at.
    if (!c.count) continue;
    EXPECT_FLOAT_EQ(zone, c.zone);
    EXPECT_EQ(ev.front().hour, c.firstHour);
    for (std::size_t i = 1; i < ev.size(); ++i)
      EXPECT_LE(EventJulianDay(ev[i - 1], 0), EventJulianDay(ev[i], 0));
  }
  // The time correction moves by 1 h 30 min.
  {
    std::vector<QZ_EqEvent> ev;
    QZ_EqCatalogue::ImportCatalogue(Write("tc2.eqt", "! time correction=1.5\n" + l1), ev, nullptr,
                                    nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(ev.size(), 1u);
    // 46 minutes plus 90 are 136 minutes, which is two hours and 16 minutes, so 05:46 becomes
    // 07:16.
    EXPECT_EQ(ev[0].minute, 16);
  }
  // The maximum count includes what the list held.
  {
    // Room for ten more events: of the 30 in the file, ten are added to the 1990 held before the
    // limit of 2000 stops the import.
    std::vector<QZ_EqEvent> ev(1990);
    std::string many;
    for (int i = 0; i < 30; ++i) many += l1;
    QZ_EqCatalogue::ImportCatalogue(Write("max.eqt", many), ev, nullptr, nullptr, nullptr, nullptr,
                                    2000);
    EXPECT_EQ(ev.size(), 2000u);
  }
  // Location correction moves by twice the errors.
  {
    std::vector<QZ_EqEvent> ev;
    QZ_EqCatalogue::ImportCatalogue(
        Write(
            "loc.eqt",
            "!\n! correction required\n2011\t03\t11\t05\t46\t23.00\t60.0\t142.0\t10\t5\t1\t0\t0\n"),
        ev, nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(ev.size(), 1u);
    // At latitude 60 the cosine is 0.5, so an x error of 1 moves the event west by 2 * 0.008998237
    // / 0.5 = 0.035993 degrees.
    EXPECT_NEAR(ev[0].longitude, 142.0 - 2 * 0.008998237 / 0.5, 1e-9);
  }
  // Short fixed-column lines are named with their line number.
  {
    std::vector<QZ_EqEvent> ev;
    QZ_EqCatalogue::ImportCatalogue(Write("jma.ypo", "J20110311054618\n"), ev, nullptr, nullptr,
                                    nullptr, nullptr, 0);
    EXPECT_TRUE(log.Contains("line 1: line shorter than its fixed columns"));
  }
  // Duplicates across two catalogues merged into one list.
  {
    platform::MessageRecorder boxes;
    std::vector<QZ_EqEvent> ev;
    // 4.99 s after the first event of the other file and close to it in place, depth and
    // magnitude.
    const std::string near = "2011\t03\t11\t05\t46\t27.99\t38.3000\t142.4000\t030.00\t9.00\t\n";
    ASSERT_EQ(QZ_EqCatalogue::ImportCatalogue(Write("agencyA.eqt", "!\n" + l1 + l2), ev, nullptr,
                                              nullptr, nullptr, nullptr, 0),
              1);
    ASSERT_EQ(QZ_EqCatalogue::ImportCatalogue(Write("agencyB_CKTIME.eqt", "!\n" + near), ev,
                                              nullptr, nullptr, nullptr, nullptr, 0),
              1);
    ASSERT_EQ(ev.size(), 3u);
    // The second import merges into the same list in time order, so the new event lands between
    // the two that were there.
    EXPECT_EQ(ev[1].second, 27.99f);
    // The index returned is that of the later event of the pair, and one pair raises one message
    // box.
    EXPECT_EQ(QZ_EqCatalogue::FindRepeatedEvents(ev, 0), std::vector<std::size_t>{1});
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.Saw("Potentially repeated event: 2011/03/11 05:46:27.99"));
    // Now the gap is exactly 5 s and the pair no longer counts as repeated, so the time limit
    // excludes 5 s itself.
    ev[1].second = 28.0f;
    EXPECT_TRUE(QZ_EqCatalogue::FindRepeatedEvents(ev, 0).empty());
  }
}

TEST_F(EqFiles, EtasOrderWriter) {
  std::vector<QZ_EqEvent> in = {Event(2011, 3, 11, 5, 46, 23.5f, 38.297, 142.373)};
  const std::string path = (dir / "etas.txt").string();
  // The start time lies 1.5 days before the event, which gives the 1.50000 in the time column.
  ASSERT_TRUE(QZ_EqCatalogue::WriteEtasOrder(path, in, EventJulianDay(in[0], 0) - 1.5, 0));
  std::ifstream f(path);
  std::string a, b;
  std::getline(f, a);
  std::getline(f, b);
  EXPECT_EQ(a, "'formatted_for_etas'");
  // Numbering starts at zero, longitude comes before latitude, and depth is written as a negative
  // number. The magnitude 4.25 is an exact tie at one decimal and goes to the even digit, 4.2.
  EXPECT_EQ(b, " 00000 142.37300 38.29700 4.2 1.50000 -10.50 2011  3 11");
}

}  // namespace
