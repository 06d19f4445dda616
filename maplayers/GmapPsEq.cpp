// The earthquake catalogue layer: reading, marking commands, options and
// the writers (the projection: GmapPsEqProject.cpp).
#include "maplayers/GmapPsEq.h"
#include "maplayers/SizeClasses.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <omp.h>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <typeinfo>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapOptionRow.h"
#include "maplayers/GmapPsDecluster.h"
#include "maplayers/GmapPsText.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "seismicity/EtasSpace.h"

namespace {

constexpr double kNone = -2e50;

// End of the hour of an event: the time range's upper end after reading.
double EndOfHour(const QZ_EqEvent& e, float zone) {
  return JulianDayOfDate(e.year, e.month, e.day, e.hour, 60, 0, zone);
}

}  // namespace

// Sets up an empty layer: the field table, the filter ranges and the option rows. Reading a
// catalogue later replaces the ranges, the reference time and the zone given here.
QZ_GmapPs_EQ::QZ_GmapPs_EQ(const std::string& p, const std::string& name) : QZ_GmapPs_(p, name) {
  kind = 0x7001;
  struct Rec {
    const char *name, *notes, *format, *type;
  };
  // The order fixes the numbering used in the rest of the class. Variable i of the header is field
  // i + 1, so 0 is depth, 1 magnitude, 2 time, 3 probability, 4 to 6 the three errors and 7 the
  // cluster number. Moving a record would shift the meaning of the lower and upper limits in the
  // filters.
  static const Rec recs[] = {
      {"Location", "km, X(E),Y(N) coordinates", "decim=4", "P "},
      {"H(km)", "km, focal depth", "decim=2", "NC"},
      {"Mag", "Magnitude", "decim=1", "NS"},
      {"Time", "yyyy/mm/dd hh:mm:ss.ss, date and time", "decim=6", "N "},
      {"Omg", "Probability being triggered", "decim=2", "N "},
      {"Ex|CC|Pbk", "X error or CC of M-L or Prob. of independent event", "decim=2", "N "},
      {"Ey | CCth", "Y error or SN1 of M-L, -1: off", "decim=2", "N "},
      {"Ez | SN1", "Z error or SN2 of M-L, -1: off", "decim=2", "N "},
      {"Seq | Cls", "Seq or Cluster #, min>max: off", "decim=0", "N "},
  };
  header.fieldCount = 9;
  for (int i = 0; i < 9; ++i) {
    QZ_GmapField& f = header.fields[i];
    f.name = recs[i].name;
    f.notes = recs[i].notes;
    f.third = recs[i].format;
    f.type[0] = recs[i].type[0];
    f.type[1] = recs[i].type[1];
  }
  // Field 0 is the position and has no numeric range, so nine fields leave eight variables.
  header.posField = 0;
  header.varCount = 8;
  for (int i = 0; i < 8; ++i) {
    header.varIndex[i] = i + 1;
    // A lower limit above the upper one means that the range is off, as the notes of the cluster
    // field say. The first four variables get real limits below.
    header.lower[i] = 0;
    header.upper[i] = -1;
  }
  header.lower[0] = 0, header.upper[0] = 1000;
  header.lower[1] = 0, header.upper[1] = 10;
  header.lower[2] = JulianDayOfDate(1900, 1, 1, 0, 0, 0, 0);
  header.upper[2] = JulianDayOfDate(2100, 1, 1, 0, 0, 0, 0);
  header.lower[3] = 0, header.upper[3] = 1;
  // Size classes of the timed point set: ten classes on the magnitude and
  // the size 70 after the last.
  header.sizeCount = 10;
  // Rows 10 to 16 are filled here. RunOption and AddNoise read them back by these indices, so a
  // row can't be moved without changing those methods too.
  QZ_OptionRow* r = header.rows;
  r[10] = QZ_MakeOptionRow("T(s), SF(Hz)", "", "Tb(s), Length(s)", 0.005, 0.5, 3);
  r[11] = QZ_MakeOptionRow(
      "Do..",
      "0: Add noise\n1: Add new events\n2: Add new events within the viewed area\n3: Save "
      "selected data\n4: Corrects ddd.mm data \n5: DelaunayTriangulation\n6: Collect WFs "
      "from SACs  for sellected events\n7: Collect WFS from SEEDs for sellected events\n8: "
      "Create gCAP folders for sellected events\n9: Extract evt SACs from day or hour "
      "records\n10: Play back\n",
      "Some utilities", 0, 111, 0);
  r[12] = QZ_MakeOptionRow("Seperate", "", "Tidal and CFS", 0, kNone, 0);
  r[13] = QZ_MakeOptionRow(
      "run..",
      "0: +Tidal phase(Solid vs Gotic2) [type=1]\n1: +Tidal phase(dCFS) \n2: +Tidal "
      "phase(Evol)\n3: +Tidal phase(Sshear)\n4: +Tidal phase(Snorm)\n5: List EQs with "
      "dCFS[type=1]\n",
      "Calculate tidal phase and dCFS from selected sources.", 1, 112, 0);
  r[14] = QZ_MakeOptionRow("Do..", "1: Values of given layer [type=1]\n",
                           "Values of given layer at hypocenters", 1, 105, 0);
  r[15] = QZ_MakeOptionRow("TPS/Declustering/Simulation..", "BT:", "Time Point Processing.", 95,
                           kNone, 0);
  r[16] = QZ_MakeOptionRow("Go..", kGoItems,
                           "Space-Time ETAS model. ?=" +
                               platform::Profile::GetString("Settings", "EtasSoftwarePage", ""),
                           0, 16, 0);
  header.rowCount = 17;
  timeZone = 0;
  refTime = JulianDayOfDate(0, 1, 1, 0, 0, 0, 0);
  tidalFlag = 0;
  mode = 0;
  helpDoc = "Lunavex_Seismicity.pdf";
}

QZ_GmapPs_EQ::~QZ_GmapPs_EQ() = default;

// The number before each text is the case label in the switch of RunOption, which takes it from
// the value of row 16. Text and switch have to be changed together.
const char* const QZ_GmapPs_EQ::kGoItems =
    "0: Create input file\n1: ETASx Run \n2: Hour rate [type=1]\n3: Mark clusters\n4: "
    "Decluster\n5: Create files for ETAS8\n6: Mark f.M.a.(M4.5+) type\n7: Mark "
    "f.M.a.(M5.5+) type\n8: Mark f.M.a.(M6+) type\n9: Save foreshocks and their main "
    "event\n10: Mark couples, M[4.5,6)\n11: Mark isolates, M[4.5,6.5)\n";

// Empties the event list together with what depends on it: the drawn points, the label indices
// into the list and the stored walk results. ReadFile calls it before moving the new list in;
// called afterwards it would delete the events just read.
int QZ_GmapPs_EQ::DeleteAllPoints() {
  quakes.clear();
  drawn.clear();
  labelEvents.clear();
  walkVerdicts_ = {};
  walkTimes_ = {};
  DeleteAllObjects();
  return QZ_GmapPs_::DeleteAllPoints();
}

// ---------------------------------------------------------------------------
// Reading.

void QZ_GmapPs_EQ::SetRangesAfterRead(const QZ_EqEvent& first, const QZ_EqEvent& last,
                                      const float* region) {
  QZ_GmapHeader& h = header;
  if (!region) {
    for (int i = 0; i < 8; ++i) h.lower[i] = 0, h.upper[i] = -1;
    h.west = float(first.longitude), h.east = float(last.longitude);
    h.south = float(first.latitude), h.north = float(last.latitude);
    h.lower[0] = first.depth, h.upper[0] = last.depth;
    h.lower[1] = first.magnitude, h.upper[1] = last.magnitude;
  } else {
    // The region comes as east, west, north, south, not in the order of the frame's members.
    h.east = region[0], h.west = region[1], h.north = region[2], h.south = region[3];
    for (int i = 0; i < 8; ++i) h.lower[i] = 0, h.upper[i] = 1;
    // With a map region the limits are rounded outwards to whole tens of depth and whole
    // magnitudes: depths from 3.2 to 47 give 0 to 50, magnitudes from 2.3 to 6.1 give 2 to 7.
    h.lower[0] = std::floor(first.depth / 10) * 10, h.upper[0] = std::ceil(last.depth / 10) * 10;
    h.lower[1] = std::floor(first.magnitude), h.upper[1] = std::ceil(last.magnitude);
  }
  const QZ_EqEvent& a = quakes.front();
  const QZ_EqEvent& b = quakes.back();
  // The reference time is rounded down more coarsely the longer the catalogue is. Five years or
  // more start at 1 January of the first year; below that the month is kept, and the day too if
  // the years differ by at most one and the month numbers by at most four. From 20 March 2003 to
  // December 2004 the difference is 9, so the start is 1 March 2003.
  const int month = b.year - a.year < 5 ? a.month : 1;
  const int day = (b.year - a.year <= 1 && int(b.month) - int(a.month) <= 4) ? a.day : 1;
  refTime = JulianDayOfDate(a.year, month, day, 0, 0, 0, timeZone);
  h.lower[2] = refTime;
  h.upper[2] = EndOfHour(b, timeZone);
  // The lower limit of -1 lets events with a negative probability down to -1 through as well.
  h.lower[3] = -1, h.upper[3] = 1;
  const float lo[3] = {first.errorX, first.errorY, first.errorZ};
  const float hi[3] = {last.errorX, last.errorY, last.errorZ};
  // An error range is set only if the values differ; otherwise the limits written at the top of
  // the method stay.
  for (int k = 0; k < 3; ++k)
    if (lo[k] < hi[k]) h.lower[4 + k] = lo[k], h.upper[4 + k] = hi[k];
  // Lower above upper turns the cluster filter off. The next line turns it on again if the
  // catalogue holds more than one cluster number.
  if (region) h.lower[7] = 1, h.upper[7] = 0;
  if (first.cluster < last.cluster) h.lower[7] = first.cluster, h.upper[7] = last.cluster;
  // The window is kept in days from refTime, so it begins at 0 after a read. It has to be computed
  // after both the limits and refTime are set.
  windowStart = h.lower[2] - refTime;
  windowEnd = h.upper[2] - refTime;
}

namespace {

// The "!" lines after the first line of a text catalogue: the layer's name
// ("ef=") and link ("nk="). False when the file cannot be opened or ends
// within the scan.
bool ScanHeader(const std::string& path, std::string& name, std::string& link, std::string* error) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  char line[256];
  if (!f->ReadString(line, sizeof line)) {
    if (error) *error = path + " is empty";
    return false;
  }
  // A file of one line may be a catalogue of one event: running out of lines
  // after the first ends the scan, and the import decides.
  for (int i = 0; i < 10; ++i) {
    if (!f->ReadString(line, sizeof line)) return true;
    // The header block ends at the first line without "!", so such a line further down is not
    // looked at.
    if (line[0] != '!') break;
    // The present value is passed as the fallback, so a line without the key keeps what the layer
    // or an earlier line supplied.
    name = GetKeyWord(line, "ef=", name.c_str());
    link = GetKeyWord(line, "nk=", link.c_str());
  }
  return true;
}

}  // namespace

// Loads the catalogue at path and returns 1, or 0 with the reason in error_. The results are
// gathered in local variables and moved into the layer after the last check, so a failed read
// leaves the events, name and zone held before. A nonzero limit passes 2000 to the import as its
// last argument, otherwise 0.
int QZ_GmapPs_EQ::ReadFile(int limit) {
  error_.clear();
  std::string name = header.shortName, link = fourth;
  // Files ending in "equ" are the binary form that WriteFile produces, with no text lines to scan.
  if (!EndsWithNoCase(path, "equ") && !ScanHeader(path, name, link, &error_)) return 0;
  std::vector<QZ_EqEvent> list;
  QZ_EqEvent first, last;
  float zone = timeZone;
  const int res =
      QZ_EqCatalogue::ImportCatalogue(path, list, &first, &last, &zone, nullptr, limit ? 2000 : 0);
  if (res == 0 || list.empty()) {
    error_ = "no event could be read from " + path;
    return 0;
  }
  DeleteAllPoints();
  quakes = std::move(list);
  header.shortName = name;
  fourth = link;
  timeZone = zone;
  // The import result is a set of flags: bit 2 tells of tidal data, and the part from 4 upwards is
  // the declustering kind. A result of 6 gives tidalFlag 1 and kind 1, while 1 is a plain success.
  tidalFlag = (res & 2) ? 1 : 0;
  declusterKind = res / 4;
  observedCount = int(quakes.size());
  SetRangesAfterRead(first, last, nullptr);
  return 1;
}

// The same steps as ReadFile, but the import gets the region of the projection, which also becomes
// the map frame. A file whose events all lie outside counts as a failure and leaves the layer as
// it was. Without a projection the whole file is read.
int QZ_GmapPs_EQ::ReadFileWithProjection(const QZ_GeoProj* p) {
  if (!p) return ReadFile(0);
  error_.clear();
  std::string name = header.shortName, link = fourth;
  if (!EndsWithNoCase(path, "equ") && !ScanHeader(path, name, link, &error_)) return 0;
  std::vector<QZ_EqEvent> list;
  QZ_EqEvent first, last;
  float zone = timeZone;
  const float* region = p->GetRegionF();
  const int res = QZ_EqCatalogue::ImportCatalogue(path, list, &first, &last, &zone, region, 0);
  if (res == 0 || list.empty()) {
    error_ = "no event of " + path + " lies in the map's region";
    return 0;
  }
  DeleteAllPoints();
  quakes = std::move(list);
  header.shortName = name;
  fourth = link;
  timeZone = zone;
  tidalFlag = (res & 2) ? 1 : 0;
  observedCount = int(quakes.size());
  SetRangesAfterRead(first, last, region);
  return 1;
}

// Merges the events of another file into the layer and returns how many came in, or 0 with the
// layer unchanged. Duplicates are not looked for: reading the same file twice doubles its events.
int QZ_GmapPs_EQ::AppendCatalogue(const std::string& file, const QZ_GeoProj* regionOf) {
  std::vector<QZ_EqEvent> fresh;
  QZ_EqEvent first, last;
  float zone = timeZone;
  const int res = QZ_EqCatalogue::ImportCatalogue(file, fresh, &first, &last, &zone,
                                                  regionOf ? regionOf->GetRegionF() : nullptr, 0);
  if (res == 0 || fresh.empty()) return 0;
  // The new events join in the layer's zone, so that the held events keep
  // their times.
  if (zone != timeZone) {
    for (QZ_EqEvent* e : {&first, &last}) {
      QZ_DateTime dt;
      JulianDayToDateTime(EventJulianDay(*e, zone), dt, timeZone);
      e->year = std::int16_t(dt.year), e->month = std::uint8_t(dt.month);
      e->day = std::uint8_t(dt.day), e->hour = std::uint8_t(dt.hour);
      e->minute = std::uint8_t(dt.minute), e->second = dt.second;
    }
    for (QZ_EqEvent& e : fresh) {
      QZ_DateTime dt;
      JulianDayToDateTime(EventJulianDay(e, zone), dt, timeZone);
      e.year = std::int16_t(dt.year), e.month = std::uint8_t(dt.month);
      e.day = std::uint8_t(dt.day), e.hour = std::uint8_t(dt.hour);
      e.minute = std::uint8_t(dt.minute), e.second = dt.second;
    }
  }
  std::vector<QZ_EqEvent> merged;
  merged.reserve(quakes.size() + fresh.size());
  // std::merge needs both lists sorted by time and keeps the result sorted, which the loops that
  // stop at the upper time limit depend on. For equal times the held event comes before the new
  // one.
  std::merge(quakes.begin(), quakes.end(), fresh.begin(), fresh.end(), std::back_inserter(merged),
             [this](const QZ_EqEvent& a, const QZ_EqEvent& b) {
               return EventJulianDay(a, timeZone) < EventJulianDay(b, timeZone);
             });
  const int added = int(fresh.size());
  drawn.clear();  // the drawn points pointed into the old list
  labelEvents.clear();
  DeleteAllObjects();
  quakes.swap(merged);
  observedCount = int(quakes.size());
  // Tidal data counts as present only if both the old and the new events have it.
  tidalFlag = (tidalFlag && (res & 2)) ? 1 : 0;
  // The limits are only ever widened here, so events that passed the depth, magnitude and upper
  // time limits before the merge still pass them.
  header.lower[0] = std::min(header.lower[0], double(first.depth));
  header.upper[0] = std::max(header.upper[0], double(last.depth));
  header.lower[1] = std::min(header.lower[1], double(first.magnitude));
  header.upper[1] = std::max(header.upper[1], double(last.magnitude));
  header.upper[2] = std::max(header.upper[2], EndOfHour(quakes.back(), timeZone));
  return added;
}

// A cancelled dialog returns 0, the same as a file that yields no event. With onlyInRegion set,
// the import is limited to the region of the projection.
int QZ_GmapPs_EQ::ImportFile(QZ_GeoProj* p, int onlyInRegion) {
  const std::string file = platform::FileDialog::AskOpen(
      "Add events", "(*.equ;*.eqt;*.hypo;*.reloc)|*.equ;*.eqt;*.hypo;*.reloc||");
  if (file.empty()) return 0;
  return AppendCatalogue(file, onlyInRegion ? p : nullptr);
}

// ---------------------------------------------------------------------------
// Utilities.

int QZ_GmapPs_EQ::AddNoise() {
  const double a = header.rows[10].value, b = header.rows[10].value2;
  QZ_Rand_Uni reseed(-a, a);
  for (QZ_EqEvent& e : quakes) {
    e.longitude += RandomUniform(-a, a);
    e.latitude += RandomUniform(-a, a);
    e.depth += float(RandomUniform(-b, b));
  }
  return 2;
}

// Reads the digits after the decimal point as minutes and turns them into a fraction of a degree:
// 30.30 means 30 degrees 30 minutes and becomes 30 + 0.30 * 10 / 6 = 30.5. The sign is taken off
// first, so that floor works on the magnitude and -30.30 becomes -30.5. A second run would convert
// the converted values again.
int QZ_GmapPs_EQ::ConvertDegMinToDeg() {
  auto fix = [](double v) {
    const double s = v > 0 ? 1 : -1, a = std::fabs(v);
    return s * (std::floor(a) + (a - std::floor(a)) * 10 / 6);
  };
  for (QZ_EqEvent& e : quakes) {
    e.longitude = fix(e.longitude);
    e.latitude = fix(e.latitude);
  }
  return 2;
}

int QZ_GmapPs_EQ::Decluster() {
  KeepEventsByProbabilitySum(quakes);
  return 0;
}

// Reads blocks made of a head line with the cluster number ("ter:") and the event count ("nts="),
// followed by that many lines that start with an event index. The index is the zero-based position
// in quakes, so the file has to belong to the catalogue in its present order. Events not listed
// keep their mark. The return value counts the blocks, including one cut short by the end of the
// file.
int QZ_GmapPs_EQ::MarkClustersFromFile(const std::string& file) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(file);
  if (!f) {
    platform::Log(platform::LogLevel::Warning, "Cluster file %s cannot be opened", file.c_str());
    return 0;
  }
  char line[128];
  int blocks = 0;
  bool cut = false;
  while (QZ_ReadWholeDataLine(line, f, 128, &cut)) {
    if (cut || !std::strstr(line, "Cluster")) continue;
    const int number = GetKeyInt(line, "ter:", 0);
    const int n = GetKeyInt(line, "nts=", 0);
    ++blocks;
    for (int k = 0; k < n; ++k) {
      if (!QZ_ReadWholeDataLine(line, f, 128, &cut)) return blocks;
      int pos = -1;
      // A line that is too long or has no leading number still uses up one of the n places of the
      // block, so the next head line is found where it is expected.
      if (cut || platform::ScanC(line, "%d", &pos) < 1) continue;
      // An index outside the list is passed over, and the cluster number is clamped to the 16 bits
      // of the field: 40000 is stored as 32767.
      if (pos >= 0 && std::size_t(pos) < quakes.size())
        quakes[std::size_t(pos)].cluster = std::int16_t(std::clamp(number, -32768, 32767));
    }
  }
  return blocks;
}

namespace {

// Time and map position of an event, worked out once so that the pair loops of the marking methods
// don't convert dates and project coordinates again for every pair.
struct Placed {
  double t;  // Julian day, zone 0
  double x, y;
};

// The result runs parallel to q, index for index. Without a projection the positions stay at 0, so
// the distances between events are 0 and only time and magnitude tell them apart.
std::vector<Placed> PlaceEvents(const std::vector<QZ_EqEvent>& q, const QZ_GeoProj* p) {
  std::vector<Placed> out(q.size());
  for (std::size_t i = 0; i < q.size(); ++i) {
    double xy[2] = {0, 0};
    if (p) p->ToMapXYF(float(q[i].longitude), float(q[i].latitude), xy);
    out[i] = {EventJulianDay(q[i], 0), xy[0], xy[1]};
  }
  return out;
}

double Km(const Placed& a, const Placed& b) { return std::hypot(a.x - b.x, a.y - b.y) * 0.001; }

}  // namespace

// Marks events around each main event of magnitude m0 or more: -1 for foreshocks, -2 for
// aftershocks, 4 to 7 for the main event itself, 0 for the rest. Old marks are wiped first. The
// walk runs forward in time, so an event already claimed as an aftershock is not taken as a main
// event. A larger k lengthens the aftershock time.
int QZ_GmapPs_EQ::MarkForeMainAfter(QZ_GeoProj* p, double m0, double k) {
  for (QZ_EqEvent& e : quakes) e.cluster = 0;
  const std::vector<Placed> at = PlaceEvents(quakes, p);
  const std::size_t n = quakes.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (at[i].t < header.lower[2]) continue;
    if (at[i].t > header.upper[2]) break;
    QZ_EqEvent& e = quakes[i];
    const double m = e.magnitude;
    if (m < m0 || e.cluster == -2) continue;
    // The aftershock reach grows with magnitude. For m = 5.5 and k = 1 the radius is 1.2 * 10 = 12
    // km and the time exp(2.5), about 12.2 days; with k = 1.5 the time is about 42.5 days.
    const double ra = 1.2 * std::pow(10.0, 2 * (m - 4) / 3), ta = std::exp(k * (m - 3));
    bool fore = false, after = false;
    // Walks back from the event before i; the decrement inside the test keeps the unsigned index
    // from wrapping, and for i = 0 the body isn't entered. The time limits of the header don't
    // bound j, so foreshocks may lie before the range.
    for (std::size_t j = i; j-- > 0;) {
      if (at[i].t - at[j].t > 15) break;
      const double mb = quakes[j].magnitude;
      if (mb > m) continue;
      // The foreshock radius depends on the smaller event, not on the main one: at magnitude 4 it
      // is 3 + 5 = 8 km. A match replaces whatever mark the earlier event had, even that of a main
      // event.
      if (Km(at[i], at[j]) <= 3 * std::pow(10.0, 2 * (mb - 4) / 3) + 5) {
        quakes[j].cluster = -1;
        fore = true;
      }
    }
    for (std::size_t j = i + 1; j < n; ++j) {
      if (at[j].t - at[i].t > ta) break;
      if (quakes[j].magnitude > m) continue;
      if (Km(at[i], at[j]) <= ra) {
        quakes[j].cluster = -2;
        after = true;
      }
    }
    // The base 4 marks a main event, 1 is added for foreshocks and 2 for aftershocks: 4 stands
    // alone, 5 has foreshocks, 6 aftershocks, 7 both. WriteEqt finds main events by the bit of
    // value 4.
    e.cluster = std::int16_t(4 + (fore ? 1 : 0) + (after ? 2 : 0));
  }
  return 2;
}

int QZ_GmapPs_EQ::MarkIsolates(QZ_GeoProj* p, double m1, double m2) {
  // Clears the old marks and claims the aftershocks of events from m2 upwards as -2, so that they
  // are kept out of the search below. It must run first, since it resets the marks of the whole
  // list.
  MarkForeMainAfter(p, m2, 1.5);
  const std::vector<Placed> at = PlaceEvents(quakes, p);
  const std::size_t n = quakes.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (at[i].t < header.lower[2]) continue;
    if (at[i].t > header.upper[2]) break;
    QZ_EqEvent& e = quakes[i];
    const double m = e.magnitude;
    if (m < m1 || m > m2 || e.cluster == -2) continue;
    bool earlier = false, later = false;
    for (std::size_t j = i; j-- > 0;) {
      if (at[i].t - at[j].t > 30) break;
      const QZ_EqEvent& b = quakes[j];
      if (m - b.magnitude >= 2 && b.magnitude <= m && b.cluster != -2 && Km(at[i], at[j]) <= 20) {
        quakes[j].cluster = -1;
        earlier = true;
      }
    }
    for (std::size_t j = i + 1; j < n; ++j) {
      if (at[j].t - at[i].t > 30) break;
      const QZ_EqEvent& b = quakes[j];
      if (m - b.magnitude <= 2 && b.magnitude <= m && b.cluster != -2 && Km(at[i], at[j]) <= 20) {
        quakes[j].cluster = -2;
        later = true;
      }
    }
    // Base 16 with 1 for a related earlier event and 2 for a later one. An event with neither
    // stays at 16, the value that RunOption then selects.
    e.cluster = std::int16_t(16 + (earlier ? 1 : 0) + (later ? 2 : 0));
  }
  return 2;
}

// Marks events between m1 and m2 by whether another event of that magnitude range lies within 20
// km and 30 days before or after. Aftershocks of events from m2 upwards are left out on both
// sides.
int QZ_GmapPs_EQ::MarkCouples(QZ_GeoProj* p, double m1, double m2) {
  MarkForeMainAfter(p, m2, 1.5);
  const std::vector<Placed> at = PlaceEvents(quakes, p);
  const std::size_t n = quakes.size();
  auto partner = [&](std::size_t j) {
    const QZ_EqEvent& b = quakes[j];
    return b.magnitude >= m1 && b.magnitude <= m2 && b.cluster != -2;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (at[i].t < header.lower[2]) continue;
    if (at[i].t > header.upper[2]) break;
    QZ_EqEvent& e = quakes[i];
    if (e.magnitude < m1 || e.magnitude > m2 || e.cluster == -2) continue;
    int before = 0, after = 0;
    for (std::size_t j = i; j-- > 0;) {
      if (at[i].t - at[j].t > 30) break;
      if (partner(j) && Km(at[i], at[j]) <= 20) ++before;
    }
    for (std::size_t j = i + 1; j < n; ++j) {
      if (at[j].t - at[i].t > 30) break;
      if (partner(j) && Km(at[i], at[j]) <= 20) ++after;
    }
    // Two M5 events 10 days and 12 km apart, with no others near, get 10 for the first (partner
    // later) and 9 for the second (partner earlier). A single event gets 8, one with partners on
    // both sides 11. RunOption shows 9 to 10, so it leaves out both of these.
    e.cluster = std::int16_t(8 + (before ? 1 : 0) + (after ? 2 : 0));
  }
  return 2;
}

namespace {
// Shared by all layers of the program. While it is null, RunOption runs the engine itself and
// returns when the run has ended.
QZ_GmapPs_EQ::EtasRunner etasRunner = nullptr;
}

void QZ_GmapPs_EQ::SetEtasRunner(EtasRunner runner) { etasRunner = runner; }

// Turns the state of an engine after Run into the record shown to the user. A run that did not
// start gives just the control file name and the reason, which is also logged; the number fields
// then keep the defaults of EtasRun.
QZ_GmapPs_EQ::EtasRun QZ_GmapPs_EQ::SummariseEtasRun(const QZ_ETASx& engine, int started,
                                                     const std::string& control) {
  EtasRun run;
  run.control = control;
  if (!started) {
    run.end = "Not run: " + engine.LastError();
    platform::Log(platform::LogLevel::Warning, "The ETAS run of %s did not start: %s",
                  control.c_str(), engine.LastError().c_str());
    return run;
  }
  for (std::int32_t k : engine.target) run.events += k != 0;
  for (int k = 0; k < 8; ++k) run.theta[k] = engine.theta[k];
  // AIC is twice the negative log-likelihood plus twice the number of parameters; the eight values
  // of theta give 2 * 8 = 16.
  run.aic = 2 * engine.lastObjective + 16;
  run.end = EtasRunEndText(engine.LastEnd());
  // A stopped run's parameters are those of its last finished iteration; with
  // none finished they are the start values, and the end says so.
  if (engine.LastEnd() == EtasRunEnd::Stopped)
    run.end += engine.FinishedIterations() > 0
                   ? ": the parameters of iteration " + std::to_string(engine.FinishedIterations())
                   : ": the start values, not fitted";
  if (engine.unconvergedFits > 0)
    run.end += ", fits away from a minimum: " + std::to_string(engine.unconvergedFits);
  return run;
}

// Carries out the entry of the "Go.." row that is held in the value of row 16; other codes go to
// the base class. A cancelled file or folder dialog leaves the events unchanged.
int QZ_GmapPs_EQ::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  if (code != 16) return QZ_GmapPs_::RunOption(p, code, table);
  const int item = int(header.rows[16].value);
  // Sets the cluster filter to the marks just given, so that the events of interest are selected,
  // and enters variable 7 in refreshRows.
  auto clusterRange = [this](double lo, double hi) {
    header.lower[7] = lo;
    header.upper[7] = hi;
    refreshRows[0] = 7;
  };
  const std::vector<QZ_Vector2D>* polygon = p ? &p->GetPolygon() : nullptr;
  switch (item) {
    case 0: {
      const std::string folder = AskOutputFolder("Select working folder.");
      if (folder.empty()) return 0;
      // The control file is opened by the name it was written under (the
      // names differ in case only, which matters on this file system).
      if (WriteEtasControlFile(p, polygon, folder)) {
        std::string why;
        if (!platform::Shell::Open(lastControlFile, &why))
          platform::Log(platform::LogLevel::Warning, "Cannot show %s: %s", lastControlFile.c_str(),
                        why.c_str());
      }
      return 0;
    }
    case 1: {
      const std::string control =
          platform::FileDialog::AskOpen("Select parameter file.", "Text file(*.txt)|*.txt||");
      // A cancelled dialog runs nothing (an empty path would make the engine
      // write its log into whatever folder is current).
      if (control.empty()) return 0;
      if (etasRunner) {
        etasRunner(*this, control);
        return 0;
      }
      QZ_ETASx engine;
      const int started = engine.Run(control);
      EtasRun run = SummariseEtasRun(engine, started, control);
      lastEtasRun = run;
      return 0;
    }
    case 2: HourOfDayHistogram(p, polygon, table, 24); return 4;
    case 5: {
      const std::string folder = AskOutputFolder("Select working folder.");
      if (!folder.empty()) WriteEtasProgramInput(p, polygon, folder);
      return 0;
    }
    case 3: {
      const std::string file = platform::FileDialog::AskOpen(
          "Specify cluster file.", "Text file(*.cls;*.txt)|*.cls;*.txt||");
      if (!file.empty()) MarkClustersFromFile(file);
      return 2;
    }
    case 4: {
      // The marks follow the events' probabilities of being triggered: with
      // none yet there is nothing to decluster, and the user is told so.
      double total = 0;
      // Values that are not finite or not positive are kept out of the sum, so one NaN can't spoil
      // the test below.
      for (const QZ_EqEvent& e : quakes)
        if (e.probability > 0 && std::isfinite(e.probability)) total += e.probability;
      if (!(total >= 1)) {
        platform::MessageBox::Format(
            platform::MB_OK | platform::MB_ICONINFORMATION,
            "Decluster: the %zu events carry no probabilities of being triggered yet (they sum "
            "to %.2f), so nothing was changed.\nGive them probabilities first: in the "
            "statistics dialog's \" TPS/Decluster \" page, fit the ETAS model (\"Set..\", "
            "\"minAIC..\") and choose \"3: Update Omg data field\", or run the "
            "non-parametric model and choose \"4: show & update Omg\".",
            quakes.size(), total);
        return 0;
      }
      Decluster();
      std::size_t triggered = 0;
      for (const QZ_EqEvent& e : quakes) triggered += e.probability == 1.0f;
      platform::MessageBox::Format(
          platform::MB_OK | platform::MB_ICONINFORMATION,
          "Decluster: %zu of %zu events are now marked as triggered (probability 1), the other "
          "%zu as background (probability 0).\nThe marks are held in the layer: save the "
          "catalogue to keep them.",
          triggered, quakes.size(), quakes.size() - triggered);
      return 2;
    }
    case 6:
    case 7:
    case 8:
      // Here k is 1.0, which gives shorter aftershock times than the 1.5 used by MarkCouples and
      // MarkIsolates. The filter set next, -1 to -1, selects the foreshocks.
      MarkForeMainAfter(p, item == 6 ? 4.5 : item == 7 ? 5.5 : 6.0, 1.0);
      clusterRange(-1, -1);
      return 3;
    case 9: {
      const std::string file =
          platform::FileDialog::AskSave("Specify eqt file.", "Eqt file(*.eqt)|*.eqt||", {}, "eqt");
      if (file.empty()) return 0;
      return WriteEqt(file, p, p ? &p->GetPolygon() : nullptr);
    }
    case 10:
      // For magnitudes given to one decimal, 4.49 to 5.99 takes in 4.5 and leaves out 6.0, which
      // makes the half-open range of the menu text. The 4.49 to 6.49 of the isolates works alike.
      MarkCouples(p, 4.49, 5.99);
      clusterRange(9, 10);
      return 3;
    case 11:
      MarkIsolates(p, 4.49, 6.49);
      clusterRange(16, 16);
      return 3;
    default: return 0;
  }
}

// The index counts the labels on the map; labelEvents leads from there to the event. Both steps
// are checked, and an index that no longer fits gives an empty text.
std::string QZ_GmapPs_EQ::CopyObjectText(int index) {
  if (index < 0 || std::size_t(index) >= labelEvents.size() ||
      labelEvents[std::size_t(index)] >= quakes.size())
    return {};
  const QZ_EqEvent& e = quakes[labelEvents[std::size_t(index)]];
  platform::CNumericScope c;
  std::string out;
  // The seconds are truncated, not rounded: 59.9 prints as 59, so a 60 can't appear.
  GmapPsAppend(out, "[00]\t%04d/%02d/%02d %02d:%02d:%02d\r\n", e.year, e.month, e.day, e.hour,
               e.minute, int(e.second));
  GmapPsAppend(out, "[01]\t%9.4f %8.4f %6.1f\r\n", e.longitude, e.latitude, double(e.depth));
  GmapPsAppend(out, "[02]\t%3.1f\r\n", double(e.magnitude));
  return out;
}

std::string QZ_GmapPs_EQ::GetTitle() {
  return header.shortName + ", " + FormatJulianDay(refTime + windowStart, timeZone) + "-" +
         FormatJulianDay(refTime + windowEnd, timeZone);
}

// ---------------------------------------------------------------------------
// Writers.

int QZ_GmapPs_EQ::WriterTest(const QZ_EqEvent& e, unsigned extra, const QZ_GeoProj* p,
                             const std::vector<QZ_Vector2D>* polygon) const {
  const QZ_GmapHeader& h = header;
  const double jd = EventJulianDay(e, timeZone);
  if (jd < h.lower[2]) return kSkip;
  if (jd > h.upper[2]) return kStop;
  // Limits are narrowed to float because the event fields are floats. A magnitude of 4.3 stored as
  // float is slightly above the double 4.3 and would fail against an upper limit of 4.3 without
  // the cast.
  if (e.depth < float(h.lower[0]) || e.depth > float(h.upper[0])) return kSkip;
  if (e.magnitude < float(h.lower[1]) || e.magnitude > float(h.upper[1])) return kSkip;
  const float err[3] = {e.errorX, e.errorY, e.errorZ};
  for (int k = 0; k < 3; ++k) {
    // Limits in float, as the errors are.
    const float lo = h.lower[4 + k] <= -0.1 ? -1e10f : float(h.lower[4 + k] - 0.0001);
    const float hi = h.upper[4 + k] <= -0.1 ? 1e10f : float(h.upper[4 + k] + 0.0001);
    if (err[k] < lo || err[k] > hi) return kSkip;
  }
  if ((extra & kTestProbability) &&
      (e.probability < float(h.lower[3] - 0.0001) || e.probability > float(h.upper[3] + 0.0001)))
    return kSkip;
  if (extra & kTestCluster) {
    int c1 = int(h.lower[7]), c2 = int(h.upper[7]);
    // A range that is off becomes -9 to 10000. The -9 matters: from -10 downwards the next line
    // would treat the upper limit as a bit mask.
    if (c1 > c2) c1 = -9, c2 = 10000;
    // With a lower limit of -10 or less, the upper one is a mask and a single common bit is
    // enough: for mask 3, cluster 5 passes and cluster 4 does not. Marks below 1 are refused
    // first, since negative numbers have their high bits set and would match by accident.
    if (c1 <= -10 ? !(e.cluster >= 1 && (e.cluster & c2) != 0) : (e.cluster < c1 || e.cluster > c2))
      return kSkip;
  }
  if (p && !p->InRegionF(float(e.longitude), float(e.latitude))) return kSkip;
  // Fewer than three points enclose no area, so such a polygon doesn't restrict anything.
  if (polygon && polygon->size() > 2 && QZ_InsidePolygon(*polygon, e.longitude, e.latitude) < 0)
    return kSkip;
  return kPass;
}

// Gathers what the text writers put in the file besides the events. With clusterFirst set, as
// WriteEqt does, the option of that name is passed on.
QZ_EqtWriteOptions QZ_GmapPs_EQ::WriteOptions(bool clusterFirst) const {
  QZ_EqtWriteOptions o;
  o.zone = timeZone;
  o.tidal = tidalFlag != 0;
  o.declustering = declusterKind;
  // Without a linked point series the ETAS model is named only.
  if (declusterKind == 1) o.etasSummary = "ETAS model";
  o.source = path;
  o.clusterFirst = clusterFirst;
  return o;
}

// Chooses the format from the extension of target, with eqt as the fallback, and writes the events
// that pass the full filter. The result is the number written; 0 stands both for a failure and for
// an empty selection, though a file may exist in the second case.
int QZ_GmapPs_EQ::WriteFile(const std::string& target, QZ_GeoProj* p,
                            const std::vector<QZ_Vector2D>* polygon) {
  const auto ext = [&target](const char* e) { return EndsWithNoCase(target, e); };
  if (ext("ps0")) return WriteRandomPsdata(target, p, nullptr);
  std::vector<QZ_EqEvent> out;
  for (const QZ_EqEvent& e : quakes) {
    const int r = WriterTest(e, kTestProbability | kTestCluster, p, polygon);
    if (r == kStop) break;
    if (r == kPass) out.push_back(e);
  }
  bool ok;
  std::string why;
  if (ext("equ")) {
    // The binary records carry no zone and are read as universal time: the
    // events go there in universal time, so that they read back unshifted.
    if (timeZone != 0)
      for (QZ_EqEvent& e : out) {
        QZ_DateTime dt;
        // The conversion works on the copies in out, so the layer keeps its events in its own
        // zone.
        JulianDayToDateTime(EventJulianDay(e, timeZone), dt, 0);
        e.year = std::int16_t(dt.year), e.month = std::uint8_t(dt.month);
        e.day = std::uint8_t(dt.day), e.hour = std::uint8_t(dt.hour);
        e.minute = std::uint8_t(dt.minute), e.second = dt.second;
      }
    ok = QZ_EqCatalogue::WriteBinary(target, out, &why);
  } else if (ext("dat"))
    ok = QZ_EqCatalogue::WriteEqtLongitudeFirst(target, out, WriteOptions(false), &why);
  else if (ext("tas"))
    ok = QZ_EqCatalogue::WriteEtasOrder(target, out, header.lower[2], timeZone, &why);
  else
    ok = QZ_EqCatalogue::WriteEqt(target, out, WriteOptions(false), &why);
  return ok ? int(out.size()) : 0;
}

// Writes foreshocks and main events as marked by MarkForeMainAfter, so one of the mark commands
// has to run first.
int QZ_GmapPs_EQ::WriteEqt(const std::string& target, QZ_GeoProj* p,
                           const std::vector<QZ_Vector2D>* polygon) {
  std::vector<QZ_EqEvent> out;
  for (const QZ_EqEvent& e : quakes) {
    // The cluster filter is left out on purpose of the result: the mark commands set it to -1 to
    // -1, which would drop the main events.
    const int r = WriterTest(e, 0, p, polygon);
    if (r == kStop) break;
    if (r != kPass) continue;
    // The marks 4 to 7 have the bit of value 4, while 8 to 11 and 16 to 19 do not. As a negative
    // number -2 has that bit too, so aftershocks must be excluded before the mask is tried.
    const bool selected = e.cluster == -1 || (e.cluster != -2 && (e.cluster & 4) != 0);
    if (selected) out.push_back(e);
  }
  return QZ_EqCatalogue::WriteEqt(target, out, WriteOptions(true)) ? int(out.size()) : 0;
}

// Writes the events as a table of point data: a running number from 0, the time in days since
// refTime, the position in km, then depth, magnitude and errors. The rows are built first because
// their count stands in the head. Without a projection the positions are 0.
int QZ_GmapPs_EQ::WriteRandomPsdata(const std::string& target, QZ_GeoProj* p,
                                    const std::vector<QZ_Vector2D>* polygon) {
  platform::CNumericScope c;
  std::string body;
  int n = 0;
  for (const QZ_EqEvent& e : quakes) {
    const int r = WriterTest(e, 0, p, polygon);
    if (r == kStop) break;
    if (r != kPass) continue;
    double xy[2] = {0, 0};
    if (p) p->ToMapXYF(float(e.longitude), float(e.latitude), xy);
    GmapPsAppend(body, "%d %f %f %f %.4f %.2f %.4f %.4f %.4f\n", n,
                 EventJulianDay(e, timeZone) - refTime, xy[0] * 0.001, xy[1] * 0.001,
                 double(e.depth), double(e.magnitude), double(e.errorX), double(e.errorY),
                 double(e.errorZ));
    ++n;
  }
  QZ_DateTime dt;
  JulianDayToDateTime(refTime, dt, 0);
  std::string out = "PSDATA01 Random PS data by Fenrik_Vyr::QZ_GmapPs_\n";
  GmapPsAppend(out, "%04d:%02d:%02d %02d:%02d:%02d\n", dt.year, dt.month, dt.day, dt.hour,
               dt.minute, int(dt.second));
  // The number of rows that follow.
  GmapPsAppend(out, "SAMPLES %d\n", n);
  out += "#\tTime,day\tX/E,km\tY/N,km\tH,km\tMag\teX|dX,km\teY|dY,km\teZ|dZ,km\n";
  out += body;
  if (!platform::WriteFileAtomically(target, out)) {
    platform::Log(platform::LogLevel::Error, "The point series could not be written to %s",
                  target.c_str());
    return 0;
  }
  return n;
}

namespace {

// Builds the placemarks for events of magnitude 4 and above. State -1 passes over one event, while
// -2 ends the walk, so the events behind it are left out whatever their own state is.
std::string Placemarks(const std::vector<QZ_EqEvent>& quakes, int* count) {
  platform::CNumericScope c;
  std::string out;
  int n = 0;
  for (const QZ_EqEvent& e : quakes) {
    if (e.state == -2) break;
    if (e.state == -1 || e.magnitude < 4.0f) continue;
    out += "\t<Placemark>\n";
    GmapPsAppend(out, "\t  <name>%4d%02d%02d %02d%02d M%.1f</name>\n", e.year, e.month, e.day,
                 e.hour, e.minute, double(e.magnitude));
    out += "\t  <styleUrl>#s_eq</styleUrl>\n";
    out += "      <Point>\n";
    // KML wants longitude before latitude, and a point as decimal separator; the numeric scope at
    // the top is there for the latter.
    GmapPsAppend(out, "        <coordinates>%.4f,%.4f,0</coordinates>\n", e.longitude, e.latitude);
    out += "      </Point>\n";
    out += "\t</Placemark>\n";
    ++n;
  }
  *count = n;
  return out;
}

}  // namespace

// Writes the placemarks alone, without the document head and the style "s_eq" they refer to, so
// the caller has to supply both. A null file just gives the count.
int QZ_GmapPs_EQ::ExportKml(int, std::FILE* file) {
  int n = 0;
  const std::string text = Placemarks(quakes, &n);
  if (file) std::fwrite(text.data(), 1, text.size(), file);
  return n;
}

// Puts the placemarks into a complete document with its style. A failed write returns -1, so it
// can be told from 0, a document without events.
int QZ_GmapPs_EQ::WriteKmlFile(const std::string& target) {
  int n = 0;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
      "\t<Style id=\"s_eq\">\n\t  <IconStyle>\n\t    <scale>0.8</scale>\n"
      "\t    <Icon><href>http://maps.google.com/mapfiles/kml/shapes/shaded_dot.png</href></Icon>\n"
      "\t  </IconStyle>\n\t</Style>\n";
  out += Placemarks(quakes, &n);
  out += "</Document>\n</kml>\n";
  if (!platform::WriteFileAtomically(target, out)) {
    platform::Log(platform::LogLevel::Error, "The KML file could not be written to %s",
                  target.c_str());
    return -1;
  }
  return n;
}

int QZ_GmapPs_EQ::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  return SaveSelected(p, polygon);
}

int QZ_GmapPs_EQ::SaveSelected(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target = platform::FileDialog::AskSave(
      "Save selected hypocenter data", "(*.eqt;*.ps0;*.dat)|*.eqt;*.ps0;*.dat||", {}, "eqt");
  if (target.empty()) return 0;
  const int n = WriteFile(target, p, polygon);
  if (n == 0)
    platform::MessageBox::Format(platform::MB_OK, "No event was written to %s", target.c_str());
  return n;
}

// ---------------------------------------------------------------------------
// The short-filter variant.

int QZ_GmapPs_EQ_Ms::Project(QZ_GeoProj* p) {
  ClearDrawnPoints();
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  if (!p) return 0;
  drawn.reserve(quakes.size());
  for (const QZ_EqEvent& e : quakes) {
    const double t = EventJulianDay(e, timeZone) - refTime;
    if (t < windowStart) continue;
    // Leaving the loop here relies on the events being sorted by time.
    if (t > windowEnd) break;
    if (e.depth < header.lower[0] || e.depth > header.upper[0]) continue;
    if (e.magnitude < header.lower[1] || e.magnitude > header.upper[1]) continue;
    double xy[2];
    if (!p->ToMapXYF(float(e.longitude), float(e.latitude), xy)) continue;
    QZ_TimedPoint d;
    d.x = xy[0], d.y = xy[1];
    // Depth is in km and positive downwards, z in metres and positive upwards: 10 km becomes
    // -10000.
    d.z = -1000.0 * e.depth;
    d.t = float(t);
    d.m = e.magnitude;
    d.tidalPhase = e.tidalPhase;
    d.errorX = e.errorX, d.errorY = e.errorY, d.errorZ = e.errorZ;
    drawn.push_back(d);
  }
  return 0;
}

// Fills values with depths (which = 0) or magnitudes (1); any other choice stores zeros but
// returns the same count. The time range is not applied, and the walk ends once capacity is
// reached.
int QZ_GmapPs_EQ_Ms::GetFilteredValues(float* values, int capacity, int which, QZ_GeoProj* p) {
  if (!values || !p) return 0;
  int n = 0;
  for (const QZ_EqEvent& e : quakes) {
    if (n >= capacity) break;
    if (e.depth < header.lower[0] || e.depth > header.upper[0]) continue;
    if (e.magnitude < header.lower[1] || e.magnitude > header.upper[1]) continue;
    double xy[2];
    if (!p->ToMapXYF(float(e.longitude), float(e.latitude), xy)) continue;
    values[n++] = which == 0 ? e.depth : which == 1 ? e.magnitude : 0.0f;
  }
  return n;
}

// ---------------------------------------------------------------------------

namespace {
QZ_GmapPs_EQ::StatisticsCommand g_statisticsCommand = nullptr;
}

void QZ_GmapPs_EQ::SetStatisticsCommand(StatisticsCommand command) {
  g_statisticsCommand = command;
}

// The command is set from outside through SetStatisticsCommand; until then the call does nothing
// and returns 0.
int QZ_GmapPs_EQ::OpenStatistics(QZ_GeoProj* proj) {
  return g_statisticsCommand ? g_statisticsCommand(*this, proj) : 0;
}

// Creates a layer and reads its catalogue, limited to the region of proj if one is given. The
// caller owns the result. On failure the half-made layer is destroyed, null is returned and error,
// if given, receives the reason.
std::unique_ptr<QZ_GmapPs_EQ> QZ_CreateQuakeLayer(const std::string& path, const QZ_GeoProj* proj,
                                                  std::string* error) {
  // The layer is named by the file name with its extension, as the
  // container names it.
  auto layer = std::make_unique<QZ_GmapPs_EQ>(path, GetFileNamePart(path, false));
  const int ok = proj ? layer->ReadFileWithProjection(proj) : layer->ReadFile(0);
  if (!ok) {
    if (error) *error = layer->LastError().empty() ? "no event in " + path : layer->LastError();
    return nullptr;
  }
  return layer;
}
