// The focal-mechanism layer: readers of every layout, published mechanisms,
// CMT text round trip, the swap-on-success read, option rows, beach-ball
// pixels against the radiation signs (plan and section), fault patches and
// fault blocks.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/MultiVar.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "maplayers/SectionMapping.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "core/DateTime.h"
#include "platform/MessageRecorder.h"
#include "platform/Portable.h"

namespace {

// Strikes, dips and rakes are held in radians by the mechanism class, so degrees are multiplied by
// this factor on the way in and results are divided by it before being compared.
constexpr double kD = 3.141592653589793 / 180.0;
// The file name is joined on without a separator, so a folder given in LV_MECH_DATA has to end
// with a slash.
const std::string kNdk = std::string(LV_MECH_DATA) + "mainshocks.ndk";

// The stream is a temporary that is destroyed at the end of its statement, so the text is flushed
// and the file closed before the path is handed to a reader. Writing the same name again replaces
// the old text.
std::string Write(const QTemporaryDir& dir, const std::string& name, const std::string& text) {
  const std::string p = dir.path().toStdString() + "/" + name;
  std::ofstream(p) << text;
  return p;
}

// A file that cannot be opened gives an empty string, so checks on the content then fail instead
// of the helper reporting an error.
std::string ReadAll(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Strike and rake go round a circle, so a plain difference would call 359 and 1 far apart: fmod
// gives 358, the wrap makes it -2 and the result is 2. Dips do not wrap and are compared directly.
double AngleDiff(double a, double b) {  // degrees, wrapped
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return std::fabs(d);
}

// The caller owns the returned projection; the tests put it into a unique_ptr. The region is given
// as west, east, south, north, then bottom and top.
QZ_GeoProj* Japan() {
  QZ_GeoProj* p = QZ_GeoProj::CreateFromText("proj=lambert pC_lo=137.0 pC_la=36.0");
  p->SetRegion(125, 150, 25, 45, -100, 10);
  return p;
}

TEST(MechanismReader, NdkMainshocksWithMomentMagnitudeAndCentroid) {
  QZ_GmapPs_EQMT layer(kNdk, "mainshocks");
  // ASSERT stops the test here, because the loop below indexes both mechanisms and would run past
  // the end after a failed read.
  ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
  ASSERT_EQ(layer.mechanisms.size(), 2u);
  EXPECT_EQ(layer.quakes.size(), 2u);
  EXPECT_EQ(layer.GetObjectCount(), 2);
  EXPECT_EQ(layer.GetTimeZone(), 0.0f);  // NDK times are universal
  // Angles are in whole degrees and the tensor mantissas belong to the power of ten in exponent,
  // in dyn cm. For the first event M0 is 5.31e29, so Mw is 2/3 * (29.725 - 16.1) = 9.083, which
  // the tolerance of 0.05 accepts for the printed 9.1.
  struct Case {
    int year, month, day, hour, minute, second;
    double mw, mb, ms, clat, clon, cdepth, hdepth, halfDuration, shift, exponent;
    double mpp, mrr;
    double s1, d1, r1, s2, d2, r2;
  } cases[] = {
      {2011, 3,    11,   5,  46,     23,    9.1, 6.9, 9.1, 37.52, 143.05, 20.0,
       24,   70.0, 67.6, 29, -1.450, 1.730, 203, 10,  88,  25,    80,     90},
      {2016, 4,    15,  16, 25,    6,      7.0, 6.2, 7.0,  32.75, 130.76, 12.0,
       10,   10.0, 6.2, 26, 4.110, -1.520, 226, 84,  -142, 131,   52,     -7},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const QZ_EQMT& m = *layer.mechanisms[i];
    EXPECT_EQ(m.eventYear, c.year);
    EXPECT_EQ(m.eventMonth, c.month);
    EXPECT_EQ(m.eventDay, c.day);
    EXPECT_EQ(m.eventHour, c.hour);
    EXPECT_EQ(m.eventMinute, c.minute);
    EXPECT_EQ(m.eventSecond, float(c.second));
    // Mw = (2/3)(log10 M0[dyn cm] - 16.1), as printed in the catalogue.
    EXPECT_NEAR(m.Mw, c.mw, 0.05);
    EXPECT_NEAR(m.mb, c.mb, 1e-9);
    EXPECT_NEAR(m.Ms, c.ms, 1e-9);
    EXPECT_NEAR(m.centroidLatitude, c.clat, 1e-9);
    EXPECT_NEAR(m.centroidLongitude, c.clon, 1e-9);
    EXPECT_NEAR(m.centroidDepthKm, c.cdepth, 1e-9);
    EXPECT_NEAR(m.eventDepthKm, c.hdepth, 1e-6);
    EXPECT_NEAR(m.halfDuration, c.halfDuration, 1e-9);
    EXPECT_NEAR(m.centroidTimeShift, c.shift, 1e-9);
    EXPECT_EQ(m.tensorExponent, c.exponent);
    // Two components with different values and opposite signs are enough to show a swapped order
    // or sign: index 0 holds the phi-phi element and index 5 the r-r element.
    EXPECT_NEAR(m.tensor[0], c.mpp, 1e-6);
    EXPECT_NEAR(m.tensor[5], c.mrr, 1e-6);
    EXPECT_NEAR(m.plane1.strike / kD, c.s1, 1e-4);
    EXPECT_EQ(m.plane1.given, 1);
    // The printed second plane is the auxiliary plane of the first.
    const QZ_NodalPlane aux = QZ_EQMT::AuxiliaryPlane(m.plane1);
    // The catalogue rounds both planes to whole degrees, so they are not exactly perpendicular to
    // each other; two degrees of slack covers that rounding.
    EXPECT_LT(AngleDiff(aux.strike / kD, c.s2), 2.0);
    EXPECT_NEAR(aux.dip / kD, c.d2, 2.0);
    EXPECT_LT(AngleDiff(aux.rake / kD, c.r2), 2.0);
    // Scalar moment in N m from mantissa x 10^exponent dyn cm.
    EXPECT_NEAR(std::log10(m.scalarMoment) + 7, std::log10(i == 0 ? 5.310e29 : 4.530e26), 1e-6);
  }
  // The Tohoku event is a thrust, Kumamoto none of the three classes.
  EXPECT_TRUE(layer.mechanisms[0]->IsThrust());
  EXPECT_FALSE(layer.mechanisms[1]->IsThrust());
}

// One line of the first five-line record is shortened at a time. The reader has to drop that
// record, count it, and still find the start of the next one.
TEST(MechanismReader, DamagedNdkRecordsAreSkippedAndCounted) {
  QTemporaryDir dir;
  const std::string good = ReadAll(kNdk);
  std::vector<std::string> lines;
  std::stringstream s(good);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  // Ten lines are two records of five, so indices 0 to 4 belong to the record that gets damaged
  // and 5 to 9 stay whole.
  ASSERT_EQ(lines.size(), 10u);
  struct Case {
    const char* what;
    int line;         // line of the first record to damage
    std::size_t cut;  // kept characters
    std::size_t read, skipped;
  } cases[] = {
      {"short hypocentre line", 0, 30, 1, 1},
      {"plane line ends before the planes", 4, 60, 1, 1},
      {"no centroid numbers", 2, 12, 1, 1},
      {"tensor line cut", 3, 20, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
      text += (int(i) == c.line ? lines[i].substr(0, c.cut) : lines[i]) + "\n";
    const std::string p = Write(dir, "bad.ndk", text);
    QZ_GmapPs_EQMT layer(p, "bad");
    ASSERT_EQ(layer.ReadFile(0), 1);
    EXPECT_EQ(layer.mechanisms.size(), c.read);
    EXPECT_EQ(layer.SkippedRecords(), int(c.skipped));
    // The survivor is the second record, which shows that the reader kept its place in groups of
    // five lines after the damaged one.
    EXPECT_EQ(layer.mechanisms[0]->eventYear, 2016);
  }
  // A partial last event is dropped.
  std::string text;
  // Eight lines are one complete record and three lines of the next.
  for (std::size_t i = 0; i < 8; ++i) text += lines[i] + "\n";
  QZ_GmapPs_EQMT layer(Write(dir, "part.ndk", text), "part");
  ASSERT_EQ(layer.ReadFile(0), 1);
  EXPECT_EQ(layer.mechanisms.size(), 1u);
}

TEST(MechanismReader, FailedReadKeepsTheLayer) {
  QTemporaryDir dir;
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  // Three ways to fail: a CMT heading with no event below it, a path that does not exist, and five
  // lines that have the length of an NDK record but not its content.
  for (const std::string& p :
       {Write(dir, "empty.cmt", "Global CMT Catalog\nResults\n"),
        dir.path().toStdString() + "/missing.ndk", Write(dir, "junk.ndk", "a\nb\nc\nd\ne\n")}) {
    SCOPED_TRACE(p);
    // The new path goes straight to ReadMechanisms, so it is tried against a layer that already
    // holds two events; that is where a read that cleared its lists too early would show.
    EXPECT_EQ(layer.ReadMechanisms(p, nullptr), 0);
    EXPECT_FALSE(layer.LastError().empty());
    // Mechanisms, quakes and the object count describe the same events and must stay in step, so
    // all three are checked after each failure.
    EXPECT_EQ(layer.mechanisms.size(), 2u);
    EXPECT_EQ(layer.quakes.size(), 2u);
    EXPECT_EQ(layer.GetObjectCount(), 2);
  }
  // The limit flag reads nothing.
  QZ_GmapPs_EQMT other(kNdk, "m");
  // The return value is still 1: skipping the read on request counts as success, and the empty
  // list is what tells the two apart.
  EXPECT_EQ(other.ReadFile(1), 1);
  EXPECT_TRUE(other.mechanisms.empty());
}

// The rows mix commas, slashes, colons and plain blanks as separators, come in no time order, and
// hold 13 or 16 values: six for the time, then longitude, latitude, depth, Mw and one or two
// planes.
TEST(MechanismReader, CsvLayoutsAndTimeOrder) {
  QTemporaryDir dir;
  const std::string p = Write(dir, "list.csv",
                              "! CSV formatted file, time zone: 9.0 ref=Test\n"
                              "! Year,Mo,Dy,Hr,Mn,Sc,Lo,La,Dep,Mw,Str,Dip,Rake\n"
                              "2010/03/15 10:00:00, 140.0, 36.0, 12, 6.2, 0, 90, 0\n"
                              "2011/10/02 01:00:00, 141.0, 37.0, 35, 7.1, 10, 40, 90, 190, 50, 90\n"
                              "2010/03/15 10:00:00, 140.5, 36.5, 20, 5.0, 30, 60, -90\n"
                              "2010 03 14 00 00 00 139.0 35.0 10 5.5 0 45 90\n"
                              "2011/10/02 too few\n");
  QZ_GmapPs_EQMT layer(p, "csv");
  ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
  // Five data rows go in; the last one has a date and no numbers after it and is dropped.
  ASSERT_EQ(layer.mechanisms.size(), 4u);
  // The zone comes from the first comment line of the file, and the text after "ref=" there begins
  // the title.
  EXPECT_EQ(layer.GetTimeZone(), 9.0f);
  EXPECT_EQ(layer.GetTitle().substr(0, 4), "Test");
  const auto& v = layer.mechanisms;
  // Time order; equal times keep file order.
  EXPECT_EQ(v[0]->eventDay, 14);
  // The two events of 15 March have the same time to the second, so their longitudes tell them
  // apart; an unstable sort could swap them.
  EXPECT_NEAR(v[1]->eventLongitude, 140.0, 1e-9);
  EXPECT_NEAR(v[2]->eventLongitude, 140.5, 1e-9);
  EXPECT_EQ(v[3]->eventYear, 2011);
  // A dip of 90 is read as 89 and becomes 0.49 pi when plane 2 is derived.
  EXPECT_NEAR(v[1]->plane1.dip, 0.49 * 3.141592653589793, 1e-9);
  // Sixteen values keep plane 2 as given, even when it is no auxiliary plane.
  EXPECT_NEAR(v[3]->plane2.strike / kD, 190, 1e-6);
  EXPECT_NEAR(v[3]->plane2.dip / kD, 50, 1e-6);
  // Ranges: depths 12..35 with no deeper centroid give 0..40, Mw 5..7.1 give 5..8.
  EXPECT_EQ(layer.GetVariableMin(0), 0);
  // Variable 0 is the depth, 1 is Mw and 2 is the time as a Julian day. The limits are rounded
  // outwards, so the deepest event at 35 km lies inside a range that ends at 40.
  EXPECT_EQ(layer.GetVariableMax(0), 40);
  EXPECT_EQ(layer.GetVariableMin(1), 5);
  EXPECT_EQ(layer.GetVariableMax(1), 8);
  // Years 2010..2011, months 3..10: start on the first of the first month.
  EXPECT_NEAR(layer.GetStartTime(), JulianDayOfDate(2010, 3, 1, 0, 0, 0, 9.0f), 1e-9);
  // The upper limit is the midnight after the last event: 2 October 2011 at 01:00 gives 3 October
  // at 00:00, so the event itself lies within the range.
  EXPECT_NEAR(layer.GetVariableMax(2), JulianDayOfDate(2011, 10, 3, 0, 0, 0, 9.0f), 1e-9);
}

// Both records go into one file, so the reader has to recognise the layout of each record by
// itself and consume three lines for the first and two for the second.
TEST(MechanismReader, ColumnLayouts) {
  QTemporaryDir dir;
  // Slash-dated record (three lines) and fixed-column record (two lines).
  auto put = [](std::string& l, int col, const std::string& t) { l.replace(col - 1, t.size(), t); };
  // put() counts columns from 1 and overwrites in place, so the line must be filled with blanks up
  // to its full width first; std::string::replace throws when it starts beyond the end.
  std::string slash(50, ' ');
  put(slash, 1, "2003/09/25 19:50:06");
  put(slash, 24, "41.78N143.90E 27");
  put(slash, 44, "8.0");
  // The second line repeats the magnitude as 8.3, and this value is expected to win over the 8.0
  // of the first line. The variance reduction is given in percent and is stored as a fraction: 85
  // becomes 0.85.
  slash += "\n  Moment: 3.0e21  Mw: 8.3  Depth: 25  VR: 85\n";
  slash += "  Planes = (250,11,132), (26,82,81)\n";
  std::string fixed(80, ' ');
  // The digits run together as year, month, day, hour, minute and seconds in hundredths: 2004 10
  // 23 17 56 0021 means 17:56 and 0.21 s.
  put(fixed, 2, "2004102317560021");
  // Degrees and minutes are separate fields, with the minutes in hundredths: 37 and 1700 are 37
  // degrees 17.00 minutes, or 37.2833 degrees. Depth and magnitude have implied decimals too: 1300
  // is 13.00 km and 68 is 6.8.
  put(fixed, 22, " 37");
  put(fixed, 25, "1700");
  put(fixed, 33, " 138");
  put(fixed, 37, "5200");
  put(fixed, 45, " 1300");
  put(fixed, 53, "68");
  std::string fixed2(80, ' ');
  // The six angles touch each other in columns 41 to 64, strike, dip and rake of one plane and
  // then of the other, so a field taken one column off would pick up a neighbour's digit.
  put(fixed2, 41, " 212");
  put(fixed2, 45, " 47");
  put(fixed2, 48, "   93");
  put(fixed2, 53, "  28");
  put(fixed2, 57, " 43");
  put(fixed2, 60, "   87");
  const std::string p = Write(dir, "cols.emt", slash + fixed + "\n" + fixed2 + "\n");
  QZ_GmapPs_EQMT layer(p, "cols");
  ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
  ASSERT_EQ(layer.mechanisms.size(), 2u);
  const QZ_EQMT& a = *layer.mechanisms[0];
  EXPECT_EQ(a.eventYear, 2003);
  EXPECT_NEAR(a.eventLatitude, 41.78, 1e-4);
  EXPECT_NEAR(a.eventLongitude, 143.90, 1e-4);
  EXPECT_NEAR(a.Mw, 8.3, 1e-6);
  EXPECT_NEAR(a.varianceReduction, 0.85, 1e-6);
  EXPECT_NEAR(a.plane2.strike / kD, 26, 1e-4);
  const QZ_EQMT& b = *layer.mechanisms[1];
  EXPECT_EQ(b.eventYear, 2004);
  EXPECT_NEAR(b.eventSecond, 0.21f, 1e-5);
  EXPECT_NEAR(b.eventLatitude, 37 + 17.0 / 60, 1e-4);
  EXPECT_NEAR(b.eventLongitude, 138 + 52.0 / 60, 1e-4);
  EXPECT_NEAR(b.eventDepthKm, 13.0, 1e-4);
  EXPECT_NEAR(b.Mw, 6.8, 1e-6);
  EXPECT_NEAR(b.plane1.strike / kD, 212, 1e-4);
  EXPECT_NEAR(b.plane2.rake / kD, 87, 1e-4);
}

// "Save As": a name ending in "cmt" (any case) gets CMT text, any other an
// EQT catalogue of the same events; the dialog asks before replacing.
TEST(MechanismWriter, SaveAsChoosesTheWriterByTheName) {
  QTemporaryDir dir;
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  // Both events have to pass the projection here; the saves below are then expected to write two.
  ASSERT_EQ(layer.Project(proj.get()), 2);
  platform::FileDialogRecorder files;
  for (const char* name : {"a.cmt", "b.CmT", "c.eqt"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.path().toStdString() + "/" + name;
    // The recorder takes the place of the dialog and hands out this path, so the answer has to be
    // set before SaveAs asks for it.
    files.Answer(path);
    EXPECT_EQ(layer.SaveAs(proj.get(), nullptr), 2);
    EXPECT_EQ(files.requests.back().title, "Save CMT/EQ data");
    EXPECT_TRUE(files.requests.back().confirmOverwrite);
    const bool cmt = std::string(name) != "c.eqt";
    // rfind with position 0 can match only at the start of the text, so this asks whether the file
    // begins with the CMT heading.
    EXPECT_EQ(ReadAll(path).rfind("Global CMT Catalog", 0) == 0, cmt);
    if (cmt) {
      QZ_GmapPs_EQMT back(path, "back");
      ASSERT_EQ(back.ReadFile(0), 1);
      EXPECT_EQ(back.mechanisms.size(), 2u);
    } else {
      // The catalogue is read with the plain earthquake layer, which knows nothing of mechanisms,
      // so the file has to be a complete EQT file and not CMT text under another name.
      QZ_GmapPs_EQ back(path, "back");
      ASSERT_EQ(back.ReadFile(0), 1);
      ASSERT_EQ(back.quakes.size(), 2u);
      EXPECT_NEAR(back.quakes[0].latitude, layer.mechanisms[0]->eventLatitude, 1e-3);
    }
  }
  // A cancelled dialog gives 0, the same as no events written.
  files.Cancel();
  EXPECT_EQ(layer.SaveAs(proj.get(), nullptr), 0);
}

TEST(MechanismWriter, CmtTextReadsBackEqual) {
  QTemporaryDir dir;
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  layer.timeZone = 9.0f;  // times written and read in the layer's zone
  // These two values are set by hand so that the text also carries items beyond the catalogue's
  // own; the aspect ratio is checked again after reading back.
  layer.mechanisms[1]->eventTidalPhase = 180;
  layer.mechanisms[0]->aspectRatio = 2.5f;
  const std::string p = dir.path().toStdString() + "/out.cmt";
  ASSERT_EQ(layer.WriteFile(p), 2);
  const std::string text = ReadAll(p);
  EXPECT_EQ(text.rfind("Global CMT Catalog time zone:  9.00\n", 0), 0u);
  EXPECT_NE(text.find(" Tidal-phase=180"), std::string::npos);
  QZ_GmapPs_EQMT back(p, "back");
  ASSERT_EQ(back.ReadFile(0), 1) << back.LastError();
  // The zone was not set on this layer, so 9 can only have come from the heading. Without it the
  // times would be read in another zone than the one they were written in.
  EXPECT_EQ(back.GetTimeZone(), 9.0f);
  ASSERT_EQ(back.mechanisms.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QZ_EQMT &a = *layer.mechanisms[i], &b = *back.mechanisms[i];
    EXPECT_EQ(a.eventYear, b.eventYear);
    EXPECT_EQ(a.eventDay, b.eventDay);
    EXPECT_EQ(a.eventMinute, b.eventMinute);
    // The tolerances below follow the digits that survive in the text: 0.05 for values printed
    // with one decimal, 1e-4 for coordinates, and one percent for the scalar moment, whose size
    // makes an absolute limit useless.
    EXPECT_NEAR(a.eventSecond, b.eventSecond, 0.05);
    EXPECT_NEAR(a.eventLatitude, b.eventLatitude, 1e-4);
    EXPECT_NEAR(a.eventLongitude, b.eventLongitude, 1e-4);
    EXPECT_NEAR(a.eventDepthKm, b.eventDepthKm, 0.01);
    EXPECT_NEAR(a.centroidLatitude, b.centroidLatitude, 1e-4);
    EXPECT_NEAR(a.centroidLongitude, b.centroidLongitude, 1e-4);
    EXPECT_NEAR(a.centroidDepthKm, b.centroidDepthKm, 0.01);
    EXPECT_NEAR(a.halfDuration, b.halfDuration, 0.05);
    EXPECT_NEAR(a.centroidTimeShift, b.centroidTimeShift, 0.05);
    EXPECT_NEAR(a.Mw, b.Mw, 0.05);
    EXPECT_NEAR(a.mb, b.mb, 0.05);
    EXPECT_NEAR(a.scalarMoment, b.scalarMoment, a.scalarMoment * 0.01);
    EXPECT_EQ(a.tensorExponent, b.tensorExponent);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(a.tensor[k], b.tensor[k], 1e-4);
    // Plane 1 must come back marked as given; otherwise the two planes could trade places from one
    // save to the next.
    EXPECT_EQ(b.plane1.given, 1);
    EXPECT_LT(AngleDiff(a.plane1.strike / kD, b.plane1.strike / kD), 0.06);
    EXPECT_NEAR(a.plane1.dip / kD, b.plane1.dip / kD, 0.06);
    EXPECT_LT(AngleDiff(a.plane1.rake / kD, b.plane1.rake / kD), 0.06);
    EXPECT_LT(AngleDiff(a.plane2.strike / kD, b.plane2.strike / kD), 0.06);
  }
  EXPECT_NEAR(back.mechanisms[0]->aspectRatio, 2.5f, 1e-3);
  // A hidden mechanism is not written; the end mark stops the list.
  layer.mechanisms[0]->eventState = -1;
  EXPECT_EQ(layer.WriteFile(p), 1);
  // The end mark sits on the first mechanism, so the second is not reached although it is still
  // visible, and the count falls from 1 to 0.
  layer.mechanisms[0]->eventState = -2;
  EXPECT_EQ(layer.WriteFile(p), 0);
  // A file that cannot be created: 0 and nothing written.
  EXPECT_EQ(layer.WriteFile(dir.path().toStdString() + "/no/such/folder/x.cmt"), 0);
}

TEST(MechanismLayer, OptionRowsAndSummary) {
  QZ_GmapPs_EQMT layer(kNdk, "mech");
  EXPECT_EQ(layer.GetOptionRowCount(), 25);
  EXPECT_EQ(layer.GetOptionRow(12)->label, "Map type");
  // The layer's name and the message are joined without a blank; the expected text relies on that.
  EXPECT_EQ(layer.SelectionSummary(), "mechnot selected!");
  // A choice in an option row is a floating-point value and its fraction is cut off: 1.7 selects
  // source 1, where rounding would give 2.
  layer.GetOptionRow(18)->value = 1.7;
  EXPECT_EQ(layer.OnOptionChanged(18), 0);
  EXPECT_EQ(layer.SourceSelection, 1);
  EXPECT_EQ(layer.SelectionSummary(), "mech");
  // This choice gives rows 22 and 23 another meaning: label, value, second value and type change
  // together. The return value 1 goes with changes that rewrite rows, so old row contents must not
  // be relied on after it.
  layer.GetOptionRow(24)->value = 10;
  EXPECT_EQ(layer.OnOptionChanged(24), 1);
  EXPECT_EQ(layer.GetOptionRow(22)->label, "Ro, Ro_w");
  EXPECT_EQ(layer.GetOptionRow(22)->value, 2560);
  EXPECT_EQ(layer.GetOptionRow(22)->value2, 1000);
  EXPECT_EQ(layer.GetOptionRow(23)->label, "Mu");
  EXPECT_NEAR(layer.GetOptionRow(23)->value, 0.6, 1e-12);
  EXPECT_EQ(layer.GetOptionRow(23)->type, 1);
  layer.GetOptionRow(24)->value = 12;
  EXPECT_EQ(layer.OnOptionChanged(24), 1);
  EXPECT_EQ(layer.GetOptionRow(22)->label, "Ro, Ro_w");
  // Choosing 4 writes the default reference plane into the row's hint, which is not just help
  // text: the Riedel table later reads its plane from there.
  layer.GetOptionRow(21)->value = 4;
  EXPECT_EQ(layer.OnOptionChanged(21), 1);
  EXPECT_EQ(layer.GetOptionRow(21)->hint, "strike=90, dip=90, rake=0");
  layer.GetOptionRow(21)->value = 2;
  layer.OnOptionChanged(21);
  EXPECT_EQ(layer.GetOptionRow(21)->hint, "Statics");
  // The map type answers with a code of its own, 2, while row 3 has no consequence and gives 0.
  EXPECT_EQ(layer.OnOptionChanged(12), 2);
  EXPECT_EQ(layer.OnOptionChanged(3), 0);
}

TEST(MechanismGeometry, FaultPatchSizes) {
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  proj->GroundHeight = 1e6;  // far above: no cut
  // The patch area is 10^(Mw - 4) square kilometres, and length = ratio * width. Mw 7 gives 1000
  // km2, so with ratio 2 the width is sqrt(1e9 / 2) = 22360.7 m and the length 44721.4 m. Slip is
  // the moment over rigidity times area, about 4e19 / (3e10 * 1e9) = 1.333 m. A negative slip in
  // the table means it is not checked.
  struct Case {
    double mw, ratio, length, width, slip;
  } cases[] = {{4.0, 1, 1000, 1000, -1}, {7.0, 2, 44721.4, 22360.7, 1.3333}};
  for (const Case& c : cases) {
    QZ_EQMT m;
    m.SetStrikeDipRake(0, 45 * kD, 90 * kD);
    m.Mw = c.mw;
    m.centroidLongitude = 140, m.centroidLatitude = 36, m.centroidDepthKm = 100;
    QZ_FaultPatch patch;
    // At 100 km depth the patch stays clear of the ground: for Mw 7 its upper edge is 11.2 km *
    // sin 45, about 7.9 km, above the centroid.
    proj->GroundHeight = 0;
    EXPECT_EQ(m.MakeFaultPatch(3e10, *proj, patch, 0, 0, 0), 0);
    EXPECT_NEAR(m.aspectRatio, c.ratio, 1e-6);
    EXPECT_NEAR(patch.length, c.length, c.length * 1e-4);
    EXPECT_NEAR(patch.width, c.width, c.width * 1e-4);
    if (c.slip > 0) {
      EXPECT_NEAR(patch.slip.amount, c.slip, 0.01);
    }
    // A second call keeps the stored ratio even when Mw changed.
    m.Mw = 8;
    m.MakeFaultPatch(3e10, *proj, patch, 0, 0, 0);
    EXPECT_NEAR(m.aspectRatio, c.ratio, 1e-6);
  }
  // A shallow centroid: the patch is cut at the ground, area kept; the
  // projection's ground height is only read.
  QZ_EQMT m;
  m.SetStrikeDipRake(0, 30 * kD, 90 * kD);
  m.Mw = 7;
  m.centroidLongitude = 140, m.centroidLatitude = 36, m.centroidDepthKm = 2;
  QZ_FaultPatch patch;
  proj->GroundHeight = 0;
  m.MakeFaultPatch(3e10, *proj, patch, 0, 0, 0);
  EXPECT_EQ(proj->GroundHeight, 0.0f);
  // The upper half may reach up 2000 m along a dip of 30 degrees, which is 2000 / 0.5 = 4000 m, so
  // the width is cut from 22.4 km to 8 km. With the area kept at 1e9 m2 the length grows to 125
  // km.
  EXPECT_NEAR(patch.width, 2 * 2000 / std::sin(30 * kD), 1);
  EXPECT_NEAR(patch.width * patch.length, 1e9, 1e9 * 1e-4);
}

// Pixels of beach balls against the sign of the P radiation: the filled
// (tension) quadrants are where the first motion is compressional.
TEST(MechanismDrawing, BeachBallPixelsFollowTheRadiationSigns) {
  // Besides ordinary mechanisms the table holds angles on the edges of their ranges: strike 0, dip
  // 90, and rakes at or just past 90 and -90, where the order of the planes or the side to fill
  // can flip.
  struct Case {
    const char* what;
    double strike, dip, rake;
  } cases[] = {
      {"strike-slip", 30, 80, 10},
      {"thrust", 200, 30, 95},
      {"normal", 120, 55, -80},
      {"oblique", 70, 60, 140},
      {"vertical strike-slip", 0, 90, 0},
      {"low-angle thrust", 203, 10, 88},
      {"pure normal", 270, 60, -90},
      {"normal just past -90", 270, 60, -90.01},
      {"thrust just past 90", 10, 40, 90.01},
      {"normal on a north strike", 0, 45, -90},
      {"steep normal", 200, 70, -95},
      {"oblique normal", 90, 50, -60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QZ_EQMT m;
    m.SetStrikeDipRake(c.strike * kD, c.dip * kD, c.rake * kD);
    // At 10000 dots per metre a pixel is 0.1 mm, or ten HIMETRIC units. The ball's radius of 2000
    // units is therefore 200 pixels, and with the origin at 250, 250 it fits into the picture.
    QImage image(500, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(10000), image.setDotsPerMeterY(10000);
    const std::uint32_t fill = platform::RGB(0, 0, 255), back = platform::RGB(255, 255, 0);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      dc.SetViewportOrg(250, 250);
      m.DrawBeachBall(dc, 0, 0, 2000, &fill, 0, &back);
      // The device context is closed and goes out of scope before any pixel is read, so the
      // drawing is finished in the image.
      dc.Close();
    }
    double mt[3][3];
    m.MomentTensor(mt);
    long agree = 0, total = 0, filled = 0, expected = 0;
    for (int py = 0; py < 500; ++py)
      for (int px = 0; px < 500; ++px) {
        // This goes from the pixel's centre to logical units about the ball's centre. The sign of
        // y turns because image rows count downwards while HIMETRIC y points up.
        const double x = (px + 0.5 - 250) * 10, y = -(py + 0.5 - 250) * 10;
        const double r = std::hypot(x, y) / 2000;
        // The outermost ring is left out because the outline is drawn there.
        if (r > 0.95) continue;
        // On the stereographic net r = tan(inc / 2): the centre is the ray straight down, and r =
        // 1 gives 2 * atan(1) = 90 degrees, a horizontal ray. Azimuth counts clockwise from north,
        // hence atan2(x, y) and not atan2(y, x).
        const double inc = 2 * std::atan(r), az = std::atan2(x, y);
        // The components are east, north and up, the axes in which the moment tensor is used
        // below; the minus sign makes this the lower hemisphere.
        const double ray[3] = {std::sin(inc) * std::sin(az), std::sin(inc) * std::cos(az),
                               -std::cos(inc)};
        // The P amplitude along a ray is the ray times the tensor times the ray. A positive value
        // means compression at first motion, where the ball must show the fill colour.
        double amp = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) amp += ray[i] * mt[i][j] * ray[j];
        const QRgb q = image.pixel(px, py);
        // The limits leave a gap between the two colours, so blended edge pixels and black lines
        // count as neither.
        const bool isFill = qBlue(q) > 200 && qRed(q) < 60 && qGreen(q) < 60;
        const bool isBack = qRed(q) > 200 && qGreen(q) > 200 && qBlue(q) < 60;
        expected += amp > 0;
        filled += isFill;
        ++total;
        // The amplitude passes through zero at a nodal line, where a shift of one pixel changes
        // the colour. Such pixels count as agreeing, so the score measures the quadrants and not
        // the exact place of the lines.
        if (std::fabs(amp) < 0.08 || !(isFill || isBack)) {
          ++agree;  // nodal lines and axis marks
          continue;
        }
        agree += isFill == (amp > 0);
      }
    EXPECT_GT(double(agree) / total, 0.98);
    // Pixels of neither colour count as agreement above, so an empty picture would score full
    // marks there. It fails here: its filled share is 0, while the expected share is not.
    EXPECT_NEAR(double(filled) / total, double(expected) / total, 0.03);
  }
}

// On a section the ball shows the rays into the far side (the left of the
// section's direction), the section's direction to the right and up upwards:
// filled where those rays leave in compression.
TEST(MechanismDrawing, SectionBallsShowTheFarHemisphere) {
  struct Case {
    const char* what;
    double strike, dip, rake, azimuth;
  } cases[] = {
      {"thrust across its strike", 0, 45, 90, 90},
      {"strike-slip", 30, 80, 10, 120},
      {"normal", 120, 55, -80, 45},
      {"oblique", 70, 60, 140, 200},
      {"thrust along its strike", 0, 30, 90, 0},
      {"vertical strike-slip", 45, 90, 0, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QZ_EQMT m;
    m.SetStrikeDipRake(c.strike * kD, c.dip * kD, c.rake * kD);
    QImage image(500, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(10000), image.setDotsPerMeterY(10000);
    const std::uint32_t fill = platform::RGB(0, 0, 255), back = platform::RGB(255, 255, 0);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      dc.SetViewportOrg(250, 250);
      // The azimuth is the direction of the section, clockwise from north, and is passed in
      // radians like the angles of the planes.
      m.DrawBeachBallInSection(dc, 0, 0, 2000, float(c.azimuth * kD), &fill, 0, &back);
      dc.Close();
    }
    double mt[3][3];
    m.MomentTensor(mt);
    const double a = c.azimuth * kD;
    // Both vectors are east, north, up. For a section towards the east, azimuth 90, along is (1,
    // 0, 0) and far is (0, 1, 0): north, on the left of someone looking along the section.
    const double along[3] = {std::sin(a), std::cos(a), 0}, far[3] = {-std::cos(a), std::sin(a), 0};
    long agree = 0, total = 0, filled = 0, expected = 0;
    for (int py = 0; py < 500; ++py)
      for (int px = 0; px < 500; ++px) {
        const double x = (px + 0.5 - 250) * 10, y = -(py + 0.5 - 250) * 10;
        const double r = std::hypot(x, y) / 2000;
        if (r > 0.95) continue;
        const double inc = 2 * std::atan(r), az = std::atan2(x, y);
        // Across the ball: the section's direction; up the ball: up; the
        // centre: straight into the far side.
        const double b[3] = {std::sin(inc) * std::sin(az), std::sin(inc) * std::cos(az),
                             std::cos(inc)};
        double ray[3];
        // The ball's own axes are turned into east, north and up. Along, up and far are
        // perpendicular unit vectors, so the ray keeps unit length and the amplitude limit means
        // the same as in plan view. At the centre b is (0, 0, 1) and the ray is far itself.
        for (int i = 0; i < 3; ++i) ray[i] = b[0] * along[i] + b[2] * far[i];
        ray[2] += b[1];
        double amp = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) amp += ray[i] * mt[i][j] * ray[j];
        const QRgb q = image.pixel(px, py);
        const bool isFill = qBlue(q) > 200 && qRed(q) < 60 && qGreen(q) < 60;
        const bool isBack = qRed(q) > 200 && qGreen(q) > 200 && qBlue(q) < 60;
        expected += amp > 0;
        filled += isFill;
        ++total;
        if (std::fabs(amp) < 0.08 || !(isFill || isBack)) {
          ++agree;
          continue;
        }
        agree += isFill == (amp > 0);
      }
    EXPECT_GT(double(agree) / total, 0.97);
    // As in plan view, the share of filled pixels catches a ball that was not painted, which the
    // agreement alone would let through.
    EXPECT_NEAR(double(filled) / total, double(expected) / total, 0.04);
  }
}

// The layer on a vertical section: balls of the mechanisms inside the slab
// at their centroids' places along and below the section, none of the others.
TEST(MechanismDrawing, SectionOverlayPlacesTheBallsInTheSlab) {
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  ASSERT_EQ(layer.Project(proj.get()), 2);
  const QZ_EQMT& tohoku = *layer.mechanisms[0];
  double c[2], w[2], e[2];
  proj->ToMapXYF(float(tohoku.centroidLongitude), float(tohoku.centroidLatitude), c);
  // The section runs from 141 to 145 degrees east on the centroid's latitude, so the centroid at
  // 143.05 lies between its ends. A parallel is curved on this projection, so the straight section
  // passes slightly beside the centroid and the slab's thickness takes up the difference.
  proj->ToMapXYF(141.0f, float(tohoku.centroidLatitude), w);
  proj->ToMapXYF(145.0f, float(tohoku.centroidLatitude), e);
  const QZ_VerticalSection section(w[0], w[1], e[0], e[1], 50000.0);
  double along = 0, down = 0;
  // Heights are metres and positive upwards, so the depth in kilometres changes sign. The result 1
  // says that the point belongs to the section, and only then are along and down meaningful.
  ASSERT_EQ(section.MapToSection(c[0], c[1], -tohoku.centroidDepthKm * 1000, along, down), 1);
  QImage image(1000, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  // No map mode is set here, so logical units are pixels and the scale puts 500 m into one pixel.
  const float scale = 0.002f;
  {
    platform::DC dc(&image);
    // The return value counts the balls drawn: one of the two mechanisms is in the slab.
    EXPECT_EQ(layer.DrawOverlay(dc, 100, 50, proj.get(), scale, &section), 1);
    dc.Close();
  }
  const platform::POINT s = layer.GetObjectAt(0)->GetScreenPoint();
  // int() cuts the fraction off, so the expected position has to be formed in the same way as the
  // stored screen point; rounding here could differ by a pixel.
  EXPECT_EQ(s.x, int(100 + scale * along));
  EXPECT_EQ(s.y, int(50 - scale * proj->zScale * down));
  EXPECT_EQ(layer.GetObjectAt(1)->GetScreenPoint().x, kQZ_NotDrawn);  // Kumamoto is far off
  long coloured = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) coloured += image.pixel(x, y) != qRgb(255, 255, 255);
  // This is a low bar on purpose of scale: the ball is small, and its shape is checked pixel by
  // pixel in the tests above.
  EXPECT_GT(coloured, 50);
}

TEST(MechanismExport, FaultBlocksReadByTheFaultReader) {
  QTemporaryDir dir;
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  layer.Project(proj.get());
  const std::string p = dir.path().toStdString() + "/faults.txt";
  ASSERT_EQ(layer.WriteFaultXml(proj.get(), p, 3e10f, 0), 2);
  const std::string text = ReadAll(p);
  // The title shows the magnitude derived from the moment: 2/3 * (29.725 - 16.1) = 9.083 prints as
  // 9.08, not as the catalogue's rounded 9.1.
  EXPECT_NE(text.find("<title>2011/03/11 05:46:23, Mw9.08</title>"), std::string::npos);
  EXPECT_NE(text.find("<sub_faults> n_strike=7, n_dip=7>"), std::string::npos);
  // Read back with the fault model's block reader.
  std::unique_ptr<platform::File> f =
      platform::File::OpenLocal(p, platform::File::modeRead | platform::File::typeText);
  ASSERT_TRUE(f);
  std::string line;
  int blocks = 0;
  // The loop and ReadText share one file position: the loop looks for the opening tag, ReadText
  // goes on from the line after it, and the loop resumes behind what was read.
  while (f->ReadString(line)) {
    if (line.find("<fault>") == std::string::npos) continue;
    QZ_FaultPatch patch;
    patch.ReadText(f.get(), nullptr, 1000.0f);
    QZ_FaultPatch made;
    made.index = 0;
    // The patch is built again straight from the mechanism for comparison. The block count doubles
    // as the index, so the blocks have to be written in the order of the mechanisms.
    layer.mechanisms[std::size_t(blocks)]->MakeFaultPatch(3e10, *proj, made, 0, 0, 0);
    EXPECT_NEAR(patch.dip, made.dip, 0.002);
    // The tapered cells carry the slip: their mean is the patch slip.
    double mean = patch.slip.amount;
    // With a grid of 7 by 7 the slip lies in 49 cells of different slip, so their mean is
    // compared; a patch without cells carries it in its own amount.
    if (patch.subCount > 1) {
      mean = 0;
      for (int k = 0; k < patch.subCount; ++k) mean += patch.SubPatch(k)->slip.amount;
      mean /= patch.subCount;
    }
    EXPECT_NEAR(mean, made.slip.amount, made.slip.amount * 0.002);
    EXPECT_NEAR(patch.lon1, made.lon1, 1e-4);
    EXPECT_NEAR(patch.lat2, made.lat2, 1e-4);
    ++blocks;
  }
  // Without this count the test would pass when no block is found, since the loop's checks would
  // not run at all.
  EXPECT_EQ(blocks, 2);
}

// "Do.." > "Add events": a file of mechanisms replaces the layer's and asks
// for the sheet and the maps; a file without one says why and keeps the
// layer; a cancelled dialog changes nothing.
TEST(MechanismLayer, ImportReplacesOrSaysWhy) {
  QTemporaryDir dir;
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  // The lambda runs at once and makes the text of a valid file with one event: it reads the two
  // mainshocks, drops the last, saves the rest under a temporary name and returns that file's
  // content for one.cmt.
  const std::string one = Write(dir, "one.cmt", [&] {
    QZ_GmapPs_EQMT source(kNdk, "s");
    EXPECT_EQ(source.ReadFile(0), 1);
    // The list is in time order, so the event of 2016 goes and the one of 2011 stays; the last
    // check of the test looks for its magnitude, 9.1. The writer goes by this list, so one event
    // is written.
    source.mechanisms.pop_back();
    const std::string p = dir.path().toStdString() + "/tmp.cmt";
    EXPECT_EQ(source.WriteFile(p), 1);
    return ReadAll(p);
  }());
  const std::string none = Write(dir, "none.cmt", "Global CMT Catalog\nnothing here\n");
  platform::FileDialogRecorder files;
  platform::MessageRecorder messages;
  struct Case {
    const char* what;
    std::string answer;  // empty: cancelled
    int result;
    std::size_t mechanisms;
    bool said;
  } cases[] = {
      {"cancelled", "", 0, 2, false},
      {"no mechanism", none, 0, 2, true},
      {"one mechanism", one, 3, 1, false},
  };
  // The order of the cases matters: the two that must leave the layer alone run while it still
  // holds two events, and the replacement comes last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder collects messages over the whole test, so it is emptied before each case to
    // tell whether this run said something.
    messages.texts.clear();
    if (c.answer.empty())
      files.Cancel();
    else
      files.Answer(c.answer);
    layer.GetOptionRow(9)->value = 0;
    EXPECT_EQ(layer.RunOption(proj.get(), 1, nullptr), c.result);
    EXPECT_EQ(files.requests.back().title, "Import mechanisms");
    EXPECT_EQ(layer.mechanisms.size(), c.mechanisms);
    EXPECT_EQ(layer.GetObjectCount(), int(c.mechanisms));
    EXPECT_EQ(!messages.texts.empty(), c.said);
  }
  EXPECT_NEAR(layer.mechanisms[0]->Mw, 9.1, 0.05);
}

// Every map type of the plan view draws at the mechanism's place, and the
// legend is the rake-index bar unless the colours are those of the types.
TEST(MechanismDrawing, MapTypesDrawAtTheEvent) {
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  ASSERT_EQ(layer.Project(proj.get()), 2);
  for (int type = 0; type <= 7; ++type) {
    SCOPED_TRACE(type);
    layer.GetOptionRow(12)->value = type;
    // A new picture for each type, so that what an earlier type drew cannot pass for the drawing
    // of this one.
    QImage image(1000, 1000, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(10000), image.setDotsPerMeterY(10000);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      dc.SetViewportOrg(500, 500);
      EXPECT_EQ(layer.Draw(dc, 0, 0, proj.get(), 0.002f), 2);
      dc.Close();
    }
    const platform::POINT s = layer.GetObjectAt(0)->GetScreenPoint();
    // An event that was not drawn carries this marker instead of a position, and the window
    // computed from it would mean nothing, so the test stops here.
    ASSERT_NE(s.x, kQZ_NotDrawn);
    // The drawing around the screen point (logical units of 0.01 mm, ten
    // to a pixel, y up).
    const int px = 500 + s.x / 10, py = 500 - s.y / 10;
    long near = 0;
    // The window of 80 by 80 pixels is clipped to the image, because QImage::pixel must not be
    // called outside it.
    for (int y = std::max(0, py - 40); y < std::min(1000, py + 40); ++y)
      for (int x = std::max(0, px - 40); x < std::min(1000, px + 40); ++x)
        near += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(near, 20) << s.x << "," << s.y;
  }
  // QGuiApplication keeps references to argc and argv for as long as it lives, so these must
  // outlast the test function.
  static int argc = 1;
  static char name[] = "test_maplayer_mech";
  static char* argv[] = {name, nullptr};
  // Qt allows one application object per process, so it is made only when there is none. It is not
  // deleted, and later tests in the same run find it through instance().
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);  // the bar's text
  QImage legend(200, 400, QImage::Format_RGB32);
  legend.fill(Qt::white);
  platform::DC dc(&legend);
  // A result other than 0 means that the bar was drawn. Setting row 1 to 1 selects the colours of
  // the types, for which there is no bar, and the result is 0.
  EXPECT_NE(layer.DrawLegend(dc, 10, 10, 40, 300), 0);
  layer.GetOptionRow(1)->value = 1;
  EXPECT_EQ(layer.DrawLegend(dc, 10, 10, 40, 300), 0);
  dc.Close();
}

TEST(MechanismLayer, CopyTextAndDisplayPass) {
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  // The 29 characters are the index in brackets and a tab (5), the time with hundredths (22) and
  // the line end of two characters.
  EXPECT_EQ(layer.CopyObjectText(0).substr(0, 29), "[00]\t2011/03/11 05:46:23.00\r\n");
  EXPECT_NE(layer.CopyObjectText(1).find("F1(226.0, 84.0, -142.0)"), std::string::npos);
  EXPECT_EQ(layer.Project(proj.get()), 2);
  layer.GetOptionRow(13)->value = 1;  // thrusts only
  // Project applies the filter and returns how many events pass it: the Tohoku thrust does,
  // Kumamoto does not.
  EXPECT_EQ(layer.Project(proj.get()), 1);
  layer.GetOptionRow(13)->value = 0;
  QImage image(800, 800, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    // Project is not called again after the filter is taken back, yet both events are expected.
    // Draw therefore has to work out which events show by itself and must not rely on the result
    // of the filtered pass.
    EXPECT_EQ(layer.Draw(dc, 400, 400, proj.get(), 0.002f), 2);
    dc.Close();
  }
  const platform::POINT s = layer.GetObjectAt(0)->GetScreenPoint();
  EXPECT_NE(s.x, kQZ_NotDrawn);
}

}  // namespace

namespace {

TEST(MechanismTools, AxesAndRiedelTables) {
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  QZ_MultiVarObj table;
  layer.GetOptionRow(21)->value = 0;
  // These tables need no projection, so null is passed for it. Item 0 of row 21 asks for the axes.
  EXPECT_EQ(layer.RunOption(nullptr, 11, &table), 4);
  // P, T and the two normals of both mechanisms, "#" restarting per group.
  ASSERT_EQ(table.dataRowCount, 8);
  double** c = table.GetColumns();
  // Rows 0 and 1 are the P axes, 2 and 3 the T axes, and 4 to 7 the two sets of normals. Row 2 is
  // therefore the T axis of the Tohoku event: its plane dips 10 degrees, which puts T about 45 -
  // 10 = 35 degrees from the vertical.
  const double expectedIndex[] = {0, 1, 0, 1, 0, 1, 0, 1};
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(c[2][r], expectedIndex[r]);
    // Columns come first and rows second. Azimuths lie above 0 and up to 360, so north is reported
    // as 360; the angle from the vertical stays within 0 to 90 because an axis has two ends and
    // one of them can be chosen.
    EXPECT_GT(c[0][r], 0.0);
    EXPECT_LE(c[0][r], 360.0);
    EXPECT_GE(c[1][r], 0.0);
    EXPECT_LE(c[1][r], 90.0);
  }
  // The Tohoku T axis is near the vertical: its angle from the vertical is small.
  EXPECT_LT(c[1][2], 40.0);
  EXPECT_EQ(table.header[0], "CMT m");
  layer.GetOptionRow(21)->value = 2;
  EXPECT_EQ(layer.RunOption(nullptr, 11, &table), 4);
  EXPECT_EQ(table.dataRowCount, 2);
  // Riedel: the reference plane from the hint; with only a strike the dip
  // and rake are those of the last mechanism's plane 1.
  layer.GetOptionRow(21)->value = 4;
  // The change handler puts the default plane into the hint; setting the value alone would leave
  // the table with whatever text the row had before.
  layer.OnOptionChanged(21);
  EXPECT_EQ(layer.RunOption(nullptr, 11, &table), 4);
  ASSERT_EQ(table.dataRowCount, 2);
  // The column pointers are fetched again after each run, because filling the table anew may have
  // replaced its storage.
  c = table.GetColumns();
  // Columns 1 to 3 repeat the reference plane in degrees, here 90, 90 and 0 from the default hint.
  EXPECT_EQ(c[1][0], 90);
  EXPECT_EQ(c[2][0], 90);
  EXPECT_EQ(c[3][0], 0);
  const QZ_EQMT& t = *layer.mechanisms[0];
  // Column 7 is the slip angle between the reference plane and the mechanism's plane 1. Calling
  // the same function with the same arguments in radians allows a much tighter tolerance than a
  // typed-in number would.
  EXPECT_NEAR(c[7][0],
              QZ_EQMT::SlipAngle(90 * kD, 90 * kD, 0, t.plane1.strike, t.plane1.dip, t.plane1.rake),
              1e-9);
  // The hint is set directly, as a user would type it, and the change handler is not called, since
  // that is what fills in the default text.
  layer.GetOptionRow(21)->hint = "strike=10";
  layer.RunOption(nullptr, 11, &table);
  c = table.GetColumns();
  EXPECT_EQ(c[1][1], 10);
  EXPECT_NEAR(c[2][1], layer.mechanisms[1]->plane1.dip / kD, 1e-4);
  EXPECT_NEAR(c[3][1], layer.mechanisms[1]->plane1.rake / kD, 1e-4);
  // An empty layer gives an empty table.
  QZ_GmapPs_EQMT empty(kNdk, "e");
  EXPECT_EQ(empty.RiedelTable(&table), 1);
  // The same table object held two rows before, so this also shows that old rows are removed when
  // there is nothing to add.
  EXPECT_EQ(table.dataRowCount, 0);
  // The surface switch toggles with item 0 only; every item asks for a redraw.
  layer.GetOptionRow(5)->value = 0;
  EXPECT_EQ(layer.RunOption(nullptr, 5, nullptr), 2);
  EXPECT_EQ(layer.surfaceSwitch, 1);
  layer.GetOptionRow(5)->value = 1;
  EXPECT_EQ(layer.RunOption(nullptr, 5, nullptr), 2);
  EXPECT_EQ(layer.surfaceSwitch, 1);
}

TEST(MechanismTools, TriangleDiagramCountsTheClasses) {
  static int argc = 1;
  static char name[] = "test_maplayer_mech";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(20000), image.setDotsPerMeterY(20000);
  {
    platform::DC dc(&image);
    dc.SetMapMode(platform::MM_HIMETRIC);
    // HIMETRIC y points up, so the origin goes near the lower left corner and the diagram grows to
    // the right and upwards into the image.
    dc.SetViewportOrg(20, 380);
    layer.DrawTriangleDiagram(dc, 0, 14000);
    dc.Close();
  }
  long dark = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) dark += qGray(image.pixel(x, y)) < 100;
  // A coarse check: enough dark pixels show that lines and marks were drawn, not where they are.
  EXPECT_GT(dark, 500);
}

}  // namespace

#include <QProcess>
#include <QStandardPaths>

namespace {

// Beach balls against GMT's meca on the same mechanisms (compressional
// quadrants filled in both). meca draws the lower hemisphere on the equal-area
// net, we draw it on the stereographic one: every pixel of ours is looked up
// in GMT's picture at the same take-off angle and azimuth, and the shaded
// share of the focal sphere (ours weighted by the stereographic area
// element) is compared with GMT's shaded share of its disc.
TEST(MechanismDrawing, ShadedAreaAgreesWithGmtMeca) {
  const QString gmt = QStandardPaths::findExecutable("gmt");
  // Without GMT the test is reported as skipped, which keeps it apart from a comparison that ran
  // and passed.
  if (gmt.isEmpty()) GTEST_SKIP() << "GMT is not installed (scripts/setup installs it)";
  struct Case {
    const char* what;
    double strike, dip, rake;
  } cases[] = {{"strike-slip", 30, 80, 10},
               {"thrust", 200, 30, 95},
               {"normal", 120, 55, -80},
               {"oblique", 70, 60, 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString d = dir.path();
    {
      // The columns are longitude, latitude, depth, strike, dip, rake and magnitude. The braces
      // matter: the stream closes at their end, before GMT opens the file.
      std::ofstream(d.toStdString() + "/m.txt")
          << "0 0 10 " << c.strike << " " << c.dip << " " << c.rake << " 5\n";
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the home folder moved into the temporary one, a user's own GMT settings cannot change
    // the picture.
    env.insert("HOME", d);
    // Every call below is a separate process, and GMT's modern mode finds the common state by the
    // session name. With a fixed name, begin, the drawing commands and end work on one figure.
    env.insert("GMT_SESSION_NAME", "lvmech");
    auto run = [&](const QStringList& args) {
      QProcess p;
      p.setProcessEnvironment(env);
      p.setWorkingDirectory(d);
      p.start(gmt, args);
      // A program that does not start or takes longer than a minute makes waitForFinished return
      // false, so the exit code is looked at only for a finished run.
      return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    // The order is fixed by GMT: begin opens the figure, the map sets the region and projection
    // meca draws in, and the image file is written by end.
    ASSERT_TRUE(run({"begin", "ball", "png", "E300"}));
    ASSERT_TRUE(run({"basemap", "-R-1/1/-1/1", "-JX6c", "-B+n"}));
    // The size in -Sa is that of a ball of magnitude 5, the magnitude in the input, so the ball is
    // 5 cm wide. Black marks the compressional quadrants and white the others.
    ASSERT_TRUE(run({"meca", "m.txt", "-Sa5c", "-Gblack", "-Ewhite", "-W0.1p,black"}));
    ASSERT_TRUE(run({"end"}));
    QImage g(d + "/ball.png");
    ASSERT_FALSE(g.isNull());
    long dark = 0;
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) dark += qGray(g.pixel(x, y)) < 128;
    // GMT's disc: the picture is cropped to the outline of the ball.
    const double gcx = g.width() / 2.0, gcy = g.height() / 2.0;
    const double gr = std::min(g.width(), g.height()) / 2.0;
    auto gmtDark = [&](double x, double y) { return qGray(g.pixel(int(x), int(y))) < 100; };
    long gmtIn = 0, gmtFilled = 0;
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) {
        // The rim is left out here as well, since the outline is black and would count as shaded.
        if (std::hypot(x + 0.5 - gcx, y + 0.5 - gcy) > 0.97 * gr) continue;
        ++gmtIn;
        gmtFilled += gmtDark(x, y);
      }
    // On an equal-area net each pixel stands for the same part of the sphere, so a plain count of
    // pixels already gives the share of the hemisphere.
    const double gmtShare = double(gmtFilled) / gmtIn;
    QZ_EQMT m;
    m.SetStrikeDipRake(c.strike * kD, c.dip * kD, c.rake * kD);
    QImage image(500, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(10000), image.setDotsPerMeterY(10000);
    const std::uint32_t fill = platform::RGB(0, 0, 255), back = platform::RGB(255, 255, 0);
    {
      platform::DC dc(&image);
      dc.SetMapMode(platform::MM_HIMETRIC);
      dc.SetViewportOrg(250, 250);
      m.DrawBeachBall(dc, 0, 0, 2000, &fill, 0, &back);
      dc.Close();
    }
    long agree = 0, compared = 0;
    double weightFilled = 0, weightAll = 0;
    for (int py = 0; py < 500; ++py)
      for (int px = 0; px < 500; ++px) {
        const double x = (px + 0.5 - 250) * 10, y = -(py + 0.5 - 250) * 10;
        const double rw = std::hypot(x, y) / 2000;
        if (rw > 0.97) continue;
        const QRgb q = image.pixel(px, py);
        const bool isFill = qBlue(q) > 200 && qRed(q) < 60 && qGreen(q) < 60;
        const bool isBack = qRed(q) > 200 && qGreen(q) > 200 && qBlue(q) < 60;
        if (!isFill && !isBack) continue;               // nodal lines and axis marks
        // The weight is 4 at the centre and 4 / 2^2 = 1 at the rim: a pixel in the middle covers
        // four times as much of the sphere. Without it our shares could not be compared with
        // GMT's.
        const double w = 4 / std::pow(1 + rw * rw, 2);  // stereographic area element
        weightAll += w;
        weightFilled += isFill ? w : 0;
        const double inc = 2 * std::atan(rw), az = std::atan2(x, y);
        // Both nets share the azimuth and differ in radius. Our 0.5 is a take-off angle of 53.13
        // degrees, which the equal-area net places at 1.414 * sin(26.57) = 0.632. Our limit of
        // 0.97 maps to about 0.985, so the lookup stays inside GMT's disc.
        const double rs = std::sqrt(2.0) * std::sin(inc / 2);  // equal-area radius
        const double gx = gcx + rs * gr * std::sin(az), gy = gcy - rs * gr * std::cos(az);
        ++compared;
        agree += gmtDark(gx, gy) == isFill;
      }
    EXPECT_GT(double(agree) / compared, 0.97);
    // Agreement by pixel shows that the quadrants are in the right place; the shares also catch a
    // small shift of all the boundaries in one direction.
    EXPECT_NEAR(weightFilled / weightAll, gmtShare, 0.02);
  }
}

}  // namespace

namespace {

// The first line goes to header and each later line becomes one list of numbers, which ends at the
// first item that is not a number. Callers check the length of a list before they index it.
std::vector<std::vector<double>> DataLines(const std::string& text, std::string* header) {
  std::istringstream in(text);
  std::getline(in, *header);
  std::vector<std::vector<double>> lines;
  for (std::string l; std::getline(in, l);) {
    std::istringstream row(l);
    std::vector<double> v;
    for (double x; row >> x;) v.push_back(x);
    lines.push_back(v);
  }
  return lines;
}

TEST(MechanismTools, StressInversionDataFile) {
  QTemporaryDir dir;
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  proj->SetRegion(125, 150, 25, 45, -700000, 0);  // elevations in metres
  QZ_GmapPs_EQMT layer(kNdk, "m");
  ASSERT_EQ(layer.ReadFile(0), 1);
  ASSERT_EQ(layer.Project(proj.get()), 2);
  layer.GetOptionRow(22)->value = 2.7;   // truncated to 2
  layer.GetOptionRow(22)->value2 = 0.5;  // not above 1: one box
  const std::string path = dir.path().toStdString() + "/boxes.txt";
  // The last argument selects the nodal plane whose angles are written, and the return value
  // counts the events written.
  EXPECT_EQ(layer.WriteStressInversionData(proj.get(), path, 1), 2);
  EXPECT_EQ(layer.nX, 2);
  EXPECT_EQ(layer.nY, 1);
  std::string header;
  auto lines = DataLines(ReadAll(path), &header);
  EXPECT_EQ(header, "boxes.txt, nX=2, nY=1, w=125.000, e=150.000, s=25.000, n=45.000");
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const QZ_EQMT& m = *layer.mechanisms[i];
    ASSERT_EQ(lines[i].size(), 5u);
    // The region is 25 degrees wide and cut into two boxes, so the limit lies at 137.5 degrees
    // east: Kumamoto falls into box 0 and Tohoku into box 1. The hypocentre decides, not the
    // centroid.
    EXPECT_EQ(lines[i][0], std::floor((m.eventLongitude - 125) * 2 / 25));
    EXPECT_EQ(lines[i][1], 0);
    // The file holds the dip direction and not the strike; it lies 90 degrees clockwise from it,
    // so a strike of 203 gives 293. The tolerance of half a degree allows for whole degrees in the
    // file.
    double direction = m.plane1.strike / kD + 90;
    if (direction > 360) direction -= 360;
    EXPECT_NEAR(lines[i][2], direction, 0.5);
    EXPECT_NEAR(lines[i][3], m.plane1.dip / kD, 0.5);
    EXPECT_NEAR(lines[i][4], m.plane1.rake / kD, 0.5);
  }
  // Plane 2 with four indices: two depth boxes over 700 km.
  layer.GetOptionRow(23)->value = 2;
  // With more than one depth box the lines grow from five to seven numbers: four indices for
  // longitude, latitude, depth and time, then the three angles.
  EXPECT_EQ(layer.WriteStressInversionData(proj.get(), path, 2), 2);
  lines = DataLines(ReadAll(path), &header);
  EXPECT_EQ(header.find("boxes.txt, nX=2, nY=1, nZ=2, nT=1, w=125.000"), 0u);
  EXPECT_NE(header.find("zu=0, zd=-700000, TS="), std::string::npos);
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const QZ_EQMT& m = *layer.mechanisms[i];
    ASSERT_EQ(lines[i].size(), 7u);
    // Depth boxes count from the bottom upwards. For the hypocentre at 24 km this is (-24000 +
    // 700000) * 2 / 700000 = 1.93, so box 1, the upper one.
    EXPECT_EQ(lines[i][2], std::floor((-m.eventDepthKm * 1000 + 700000) * 2 / 700000));
    EXPECT_EQ(lines[i][3], 0);
    EXPECT_NEAR(lines[i][5], m.plane2.dip / kD, 0.5);
  }
  // A polygon round the north-east leaves the southern event out; so do
  // elevation bounds above the hypocentres.
  proj->GetPolygon() = {QZ_Vector2D(138, 34), QZ_Vector2D(150, 34), QZ_Vector2D(150, 45),
                        QZ_Vector2D(138, 45)};
  EXPECT_EQ(layer.WriteStressInversionData(proj.get(), path, 1), 1);
  // An empty polygon means no limit, so after this only the region decides. Its bottom at -1000 m
  // lies above both hypocentres, at 24 and 10 km, and nothing is written.
  proj->GetPolygon().clear();
  proj->SetRegion(125, 150, 25, 45, -1000, 0);
  EXPECT_EQ(layer.WriteStressInversionData(proj.get(), path, 1), 0);
  EXPECT_EQ(layer.WriteStressInversionData(proj.get(), dir.path().toStdString() + "/no/x.txt", 1),
            0);
}

// The data file's dip directions and boxes at their edges: strike 280 gives
// 10, 270 gives 360; a mechanism on the east edge falls into box nX and is
// left out, one on the west edge is box 0.
TEST(MechanismTools, StressInversionDataDirectionsAndEdges) {
  QTemporaryDir dir;
  std::unique_ptr<QZ_GeoProj> proj(Japan());
  proj->SetRegion(130, 140, 30, 40, -100000, 0);
  QZ_GmapPs_EQMT layer("", "edges");
  struct Case {
    // The region from 130 to 140 is cut in two, so 135 gives (135 - 130) * 2 / 10 = 1: a point on
    // an inner limit belongs to the box east of it. 139.99 gives 1.998 and stays in box 1, while
    // 140 gives 2, which is no box. ix and direction mean nothing when written is false.
    double lon, strike;
    bool written;
    int ix;
    double direction;
  } cases[] = {
      {135, 280, true, 1, 10}, {135, 270, true, 1, 360},   {130, 10, true, 0, 100},
      {140, 10, false, 0, 0},  {139.99, 350, true, 1, 80},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<QZ_EQMT>();
    m->SetStrikeDipRake(c.strike * kD, 50 * kD, 20 * kD);
    // SetStrikeDipRake may store the angles it was given as plane 2. The file is written for plane
    // 1, so without the swap the directions would be those of the derived plane.
    if (m->plane1.given != 1) std::swap(m->plane1, m->plane2);  // the given plane first
    // Hypocentre and centroid are put at the same place, so the box expected does not depend on
    // which of the two is used.
    m->eventLongitude = m->centroidLongitude = c.lon;
    m->eventLatitude = m->centroidLatitude = 35;
    m->eventDepthKm = m->centroidDepthKm = 10;
    m->eventYear = 2020, m->eventMonth = 6, m->eventDay = 1;
    layer.mechanisms.push_back(std::move(m));
  }
  // No file is read here, so the time range that a read would set is filled in by hand. It has to
  // enclose the events of June 2020, because time is one of the box indices.
  layer.header.lower[2] = JulianDayOfDate(2020, 1, 1, 0, 0, 0, layer.GetTimeZone());
  layer.header.upper[2] = JulianDayOfDate(2021, 1, 1, 0, 0, 0, layer.GetTimeZone());
  layer.GetOptionRow(22)->value = 2, layer.GetOptionRow(22)->value2 = 1;
  layer.GetOptionRow(23)->value = 1, layer.GetOptionRow(23)->value2 = 1;
  const std::string path = dir.path().toStdString() + "/edges.txt";
  // Four of the five are written; the one on the east edge is missing.
  ASSERT_EQ(layer.WriteStressInversionData(proj.get(), path, 1), 4);
  std::string header;
  const auto lines = DataLines(ReadAll(path), &header);
  ASSERT_EQ(lines.size(), 4u);
  std::size_t k = 0;
  for (const Case& c : cases) {
    // k counts the lines of the file and moves on for written cases only, which keeps lines and
    // cases in step past the one left out.
    if (!c.written) continue;
    // Longitude and strike are packed into one number to name the case in a failure: 135 and 280
    // show as 135280.
    SCOPED_TRACE(c.lon * 1000 + c.strike);
    ASSERT_EQ(lines[k].size(), 5u);
    EXPECT_EQ(lines[k][0], c.ix);
    // The comparison is exact: 280 + 90 = 370 wraps to 10, while 270 + 90 = 360 is not above 360
    // and stays as it is instead of becoming 0.
    EXPECT_EQ(lines[k][2], c.direction);
    ++k;
  }
}

}  // namespace
