/*
 * Reads a project's text line by line into a QZ_CoulombProject, telling what a line is by the tags
 * and keys found in it. Read takes the parts in a fixed order: memo, map section, regional stress,
 * receiver, sources. The map section has to come before the sources because it builds the
 * projection and the mapper that turn their degrees into map metres. Faults and loads of the
 * project and of the files it refers to gather in the same two lists, and adjoining faults are
 * linked once all are in. Input that ends early leaves what was read in place and is described in
 * `truncation`.
 */
#include "coulomb/CoulombProject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/MathUtil.h"
#include "coulomb/LemHeaderSource.h"
#include "core/Rounding.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/GeoProj.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/UrlReader.h"
#include "porepressure/SurfaceLoad.h"

namespace {
constexpr double kProjectDeg = 3.14159265358979323846 / 180.0;
// Room for 255 characters and the terminator. The %255s in ParseFaultLine is tied to this size and
// has to change with it.
constexpr int kLine = 256;
constexpr int kMaxSubFaults = 1024;
// A project with more sources than this is not a real one.
constexpr size_t kMaxSources = 100000;

QZ_DemHeaderSource* g_demSource = nullptr;
// Until a source is installed the LEM header reader of the map layers serves.
bool g_demSourceSet = false;
// Keeps "never set" apart from "set to nullptr": before the first QZ_SetDemHeaderSource call the
// default reader answers; after a call with nullptr there is none, and ReadDemLine keeps only the
// path.
QZ_DemHeaderSource* DemSource() {
  return g_demSourceSet ? g_demSource : QZ_LemHeaderSource::Default();
}

// Case-sensitive, and blind to where in the line the text stands. One line can pass several of
// these tests, so in the if-chains below the order decides which reader gets it.
bool ProjectHas(const char* line, const char* part) { return std::strstr(line, part) != nullptr; }
bool Next(char* line, platform::File* f, int size = kLine) { return ReadDataLine(line, f, size); }

// `fmt` needs exactly one %s. Text from a project goes in as `what` and not as the format, since a
// percent sign in a name would be taken for a conversion.
void Warn(const char* fmt, const std::string& what) {
  platform::Log(platform::LogLevel::Warning, fmt, what.c_str());
}
}  // namespace

QZ_DemHeaderSource* QZ_SetDemHeaderSource(QZ_DemHeaderSource* source) {
  // Taken before the change, so the first call gives back the default reader and not nullptr. A
  // caller can pass the result in again to restore what was in force.
  QZ_DemHeaderSource* old = DemSource();
  g_demSource = source;
  g_demSourceSet = true;
  return old;
}

// These are defined here because the header only forward-declares the types behind the unique_ptr
// members, and destroying or moving them needs the full types. A move leaves the projection at its
// heap address, so the mapper's pointer to it stays good.
QZ_CoulombProject::QZ_CoulombProject() = default;
QZ_CoulombProject::~QZ_CoulombProject() = default;
QZ_CoulombProject::QZ_CoulombProject(QZ_CoulombProject&&) noexcept = default;
QZ_CoulombProject& QZ_CoulombProject::operator=(QZ_CoulombProject&&) noexcept = default;

// Holds `out` by reference and fills it in place, so `out` must outlive the reader.
QZ_CoulombProjectReader::QZ_CoulombProjectReader(QZ_CoulombProject& out)
    : p_(out), chain_(std::make_unique<QZ_FaultReadContext>()) {}
QZ_CoulombProjectReader::~QZ_CoulombProjectReader() = default;

// Gives an empty string when the line has no "file=" key, which ReadSources takes as a source
// written in the project itself. For example, file="my faults.xml" gives my faults.xml.
std::string QZ_SourceFileName(const char* line) {
  const char* p = std::strstr(line, "file=");
  if (!p) return {};
  p += 5;
  while (*p == ' ') ++p;
  if (*p == '"') {
    // Quoted: up to the closing quote (or an opening angle bracket).
    const char* b = p + 1;
    const char* e = std::strpbrk(b, "\"<");
    return e ? std::string(b, e) : std::string(b);
  }
  // An unquoted name ends at the first blank, comma, semicolon, quote or angle bracket:
  // file=a.xml> gives a.xml. A name with blanks therefore has to be quoted.
  const char* e = p;
  while (*e && !std::strchr("\"<> ,;\t\r\n", *e)) ++e;
  return std::string(p, e);
}

// ---------------------------------------------------------------------------
// Names inside a project.

std::string QZ_CoulombProjectReader::Resolve(const std::string& raw) {
  std::string name = raw;
  // With forward slashes throughout, sub\a.xml joins the folder as sub/a.xml. `raw` keeps the
  // spelling of the project for the notFollowed list.
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty()) return {};
  const bool web = platform::IsWebAddress(name);
  // Absolute means a leading slash or a drive letter such as C: in the first two characters.
  const bool absolute = name[0] == '/' || (name.size() > 1 && name[1] == ':');
  std::string path;
  if (p_.remote) {
    // A project from the web names only files beside it on the same server.
    if (web || absolute || name.find("..") != std::string::npos) {
      p_.notFollowed.push_back(raw);
      Warn("project: reference %s outside the web project's folder not followed", raw);
      return {};
    }
    path = p_.folder + name;
  } else {
    path = web || absolute ? name : p_.folder + name;
  }
  if (!platform::IsWebAddress(path)) {
    // Only plain files: a device or a pipe named in a project would never end.
    std::error_code ec;
    // A path that does not exist passes this test and is returned, so a caller must still expect
    // the open to fail.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
      p_.notFollowed.push_back(raw);
      Warn("project: %s is not a file that can be read", path);
      return {};
    }
    return path;
  }
  // Asked at the first web name only; the answer then holds for every later name this reader
  // resolves. The second button, No, is the default, and after a No further names go straight to
  // notFollowed without another question.
  if (consent_ == 0) {
    const int answer = platform::MessageBox::Show(
        "The project names files on the web (" + name + "). Fetch them?",
        platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2);
    consent_ = answer == platform::IDYES ? 1 : -1;
  }
  if (consent_ > 0) return path;
  p_.notFollowed.push_back(raw);
  return {};
}

// ---------------------------------------------------------------------------
// The mapping section.

void QZ_CoulombProjectReader::MakeProjection(const char* kindLine) {
  // Needs the four bounds in `domain` already set, since the projection is centred on the middle
  // of the box: west 120 and east 122 give a central longitude of 121.
  QZ_CoulombDomain& d = p_.domain;
  const double lon = (d.west + d.east) / 2, lat = (d.south + d.north) / 2;
  if (ProjectHas(kindLine, "lambert"))
    p_.projection = std::make_unique<QZ_GeoProj_LambertAEA>(lon, lat, "WGS 84");
  else if (ProjectHas(kindLine, "utm"))
    p_.projection = std::make_unique<QZ_GeoProj_UTM>(lon, lat, -1, "WGS 84");
  else
    p_.projection = std::make_unique<QZ_GeoProj>(lon, lat, "WGS 84");
  p_.projection->SetRegion(d.west, d.east, d.south, d.north, d.zmin, d.zmax);
  // The mapper is built on a plain pointer to the projection, so it must be made anew whenever the
  // projection is replaced; the old one would point at a destroyed object.
  p_.mapper = std::make_unique<QZ_GeoProjMapper>(p_.projection.get());
}

// Handles two layouts. An <area> line holds all four bounds itself. A <project> line inside the
// map section is followed by one line of longitudes and one of latitudes, and both are consumed
// here, so the caller goes on with the line after them.
void QZ_CoulombProjectReader::ReadProjectionLines(platform::File* f, const char* line, bool area) {
  QZ_CoulombDomain& d = p_.domain;
  const std::string kind = line;
  if (area) {
    d.west = GetKeyDouble(line, "lo_w=", 0);
    d.east = GetKeyDouble(line, "lo_e=", 0);
    d.south = GetKeyDouble(line, "la_s=", 0);
    d.north = GetKeyDouble(line, "la_n=", 0);
    d.lineSpacing = GetKeyDouble(line, "line=", 1.0);
  } else {
    char l[kLine];
    if (Next(l, f)) {
      // In this layout a missing key keeps the bound set earlier, whereas in the <area> layout it
      // becomes 0.
      d.west = GetKeyDouble(l, "lo_w=", d.west);
      d.east = GetKeyDouble(l, "lo_e=", d.east);
      d.lineSpacing = GetKeyDouble(l, "lo_line=", 1.0);
    }
    if (Next(l, f)) {
      d.south = GetKeyDouble(l, "la_s=", d.south);
      d.north = GetKeyDouble(l, "la_n=", d.north);
      // One spacing serves both directions: a la_line value replaces the lo_line value, which
      // stays only when la_line is missing.
      d.lineSpacing = GetKeyDouble(l, "la_line=", d.lineSpacing);
    }
  }
  MakeProjection(kind.c_str());
}

// Derives the map rectangle in metres from the geographic box. Does nothing without a mapper, so
// it has to run after the projection is made.
void QZ_CoulombProjectReader::SyncMapRegion() {
  QZ_CoulombDomain& d = p_.domain;
  if (!p_.mapper) return;
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  // Edges and middles are both projected, nine points in all, because a projected parallel or
  // meridian can be curved and reach its extreme between the corners.
  const double lons[3] = {d.west, (d.west + d.east) / 2, d.east};
  const double lats[3] = {d.south, (d.south + d.north) / 2, d.north};
  for (double lo : lons)
    for (double la : lats) {
      double x, y;
      p_.mapper->ToMapXY(lo, la, x, y);
      xmin = std::min(xmin, x), xmax = std::max(xmax, x);
      ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  d.xmin = xmin, d.xmax = xmax, d.ymin = ymin, d.ymax = ymax;
}

void QZ_CoulombProjectReader::ReadDemLine(const char* line) {
  QZ_CoulombDomain& d = p_.domain;
  const std::string name = QZ_SourceFileName(line);
  // The path is stored before anything is read, so the model stays named in the project even when
  // no reader is installed or its header cannot be read.
  d.demPath = Resolve(name);
  if (d.demPath.empty()) return;
  QZ_DemHeader h;
  QZ_DemHeaderSource* source = DemSource();
  if (!source) {
    Warn("project: elevation model %s kept by name (no elevation reader installed)", d.demPath);
    return;
  }
  if (!source->ReadGridHeader(d.demPath, h)) {
    // The user must hear of it: the project opens with a flat surface.
    std::error_code ec;
    const bool there = platform::IsWebAddress(d.demPath) || std::filesystem::exists(d.demPath, ec);
    const std::string text = "The project names the elevation model " + d.demPath +
                             (there ? ", which could not be read" : ", which is not there") +
                             ". The project opens without it (flat surface).";
    platform::LogText(platform::LogLevel::Warning, text);
    platform::MessageBox::Show(text, platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  d.elevationMin = h.zmin;
  d.elevationMax = h.zmax;
  // A projection made by an earlier map line wins, and only the elevation range is taken from the
  // model. Without one, the steps below set up the whole map from the model's bounds, so the order
  // of the lines in the map section matters.
  if (p_.projection) return;
  d.west = h.west, d.east = h.east, d.south = h.south, d.north = h.north;
  d.centreLon = (h.west + h.east) / 2;
  d.centreLat = (h.south + h.north) / 2;
  const double extent = std::max(h.east - h.west, h.north - h.south);
  // Finds the smallest multiple of 1/12 degree of which five cover the extent, and cuts values
  // above 1 to whole degrees. An extent of 2 degrees gives 5/12, since five times 4/12 is only
  // 1.67; an extent of 8 gives 20/12, cut to 1. The bound on k ends the loop for absurd extents.
  double spacing = 1.0 / 12;
  for (int k = 1; k < 100000 && 5 * k / 12.0 < extent; ++k) spacing = (k + 1) / 12.0;
  if (spacing > 1) spacing = std::floor(spacing);
  d.lineSpacing = spacing;
  p_.mapFromTerrain = true;
  d.nx = d.ny = 101;
  d.nz = 51;
  d.zmin = -20000, d.zmax = 0;
  p_.projection = std::make_unique<QZ_GeoProj_UTM>(d.centreLon, d.centreLat, -1, "WGS 84");
  p_.projection->SetRegion(d.west, d.east, d.south, d.north, d.zmin, d.zmax);
  p_.projection->zScale = 1.0f;
  p_.mapper = std::make_unique<QZ_GeoProjMapper>(p_.projection.get());
  // Must follow the new mapper and come before the scale, which is worked out from the xmin to
  // ymax values set here.
  SyncMapRegion();
  const double km = std::max(d.xmax - d.xmin, d.ymax - d.ymin) / 1000.0;
  // 5000 times the extent in kilometres is five times the extent in metres: 88 km gives 440,000,
  // which rounds up to 500,000.
  d.mapScale = static_cast<int>(QZ_Math::CeilOneDigit(km * 5000));
}

// ---------------------------------------------------------------------------
// Sources.

int QZ_CoulombProjectReader::ReadFaultPatchBlock(platform::File* f) {
  // The fault joins the list before its text is read, so one that is cut short stays there with
  // whatever it got. The mapper passed on is null when the map section made no projection.
  p_.faults.push_back(std::make_unique<QZ_FaultPatch>());
  return p_.faults.back()->ReadText(f, p_.mapper.get(), static_cast<float>(p_.domain.lengthUnit),
                                    chain_.get());
}

int QZ_CoulombProjectReader::ReadCurvedFaultBlock(platform::File* f) {
  // `chain_` is one context for the whole project, shared by the three fault block readers and by
  // blocks in referenced files, so it carries over from one fault to the next.
  p_.faults.push_back(std::make_unique<QZ_FaultCurved>());
  return p_.faults.back()->ReadText(f, p_.mapper.get(), static_cast<float>(p_.domain.lengthUnit),
                                    chain_.get());
}

int QZ_CoulombProjectReader::ReadTwoDipFaultBlock(platform::File* f) {
  p_.faults.push_back(std::make_unique<QZ_FaultCurved_2Dip>());
  return p_.faults.back()->ReadText(f, p_.mapper.get(), static_cast<float>(p_.domain.lengthUnit),
                                    chain_.get());
}

int QZ_CoulombProjectReader::ReadSurfaceLoadBlock(platform::File* f) {
  // Unlike the fault blocks, a load joins the list only after it was read. Callers compare the
  // size of `loads` before and after to see whether that happened.
  auto load = std::make_unique<QZ_SurfLoad>();
  std::string error;
  if (!load->ReadXml(f, p_.mapper.get(), &error)) {
    Warn("project: surface load not read: %s", error);
    return 0;
  }
  p_.loads.push_back(std::move(load));
  return 1;
}

// The fields start after the first '>' so that a tag in front of them is passed over; a bare line
// without a tag is scanned from its start.
int QZ_CoulombProjectReader::ParseFaultLine(const char* line) {
  const char* text = std::strchr(line, '>');
  text = text ? text + 1 : line;
  int number = 0, rcv = 0, src = 0, vis = 0;
  double lo1, la1, lo2, la2;
  float bottom, top, dip, rake, slip, opening;
  char rest[kLine] = {};
  const int n = platform::ScanC(text, "%d, %lf,%lf,%lf,%lf,%f,%f,%f,%f,%f,%f,%d,%d,%d,%255s",
                                &number, &lo1, &la1, &lo2, &la2, &bottom, &top, &dip, &rake, &slip,
                                &opening, &rcv, &src, &vis, rest);
  // Fourteen numbers are required; the text after them is the fifteenth item and may be missing.
  if (n < 14) return 0;
  // Returns the same 0 as a line that is too short. ReadSourceBlocks tells the two apart by
  // looking at the size of the list.
  if (p_.faults.size() >= kMaxSources) return 0;
  auto fp = std::make_unique<QZ_FaultPatch>();
  const double lf = p_.domain.lengthUnit;
  // Depths are in the file's length unit, so with lengthUnit at 1000 a bottom of -10 becomes
  // -10000 m. Angles go from degrees to radians here as well.
  fp->bottomZ = static_cast<float>(bottom * lf);
  fp->topZ = static_cast<float>(top * lf);
  fp->dip = static_cast<float>(dip * kProjectDeg);
  fp->slip.rake = rake * kProjectDeg;
  fp->slip.amount = slip;
  fp->slip.opening = opening;
  fp->isReceiver = rcv > 0;
  fp->isSource = src > 0;
  fp->isVisible = vis > 0;
  fp->lon1 = lo1, fp->lat1 = la1, fp->lon2 = lo2, fp->lat2 = la2;
  // Without a mapper only the degrees are kept and the map positions of the trace ends are not set
  // here.
  if (p_.mapper) {
    p_.mapper->ToMapXY(lo1, la1, fp->xy1.x, fp->xy1.y);
    p_.mapper->ToMapXY(lo2, la2, fp->xy2.x, fp->xy2.y);
  }
  if (const char* q = std::strchr(text, '"')) {
    std::string name(q + 1);
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
    // Up to the closing quote: the name may hold blanks, and a closing tag
    // may follow it on the line.
    const size_t close = name.rfind('"');
    if (close != std::string::npos)
      name.erase(close);
    else if (!name.empty())
      name.pop_back();
    fp->name = name;
    if (std::strlen(q) > 2) {
      int index = 0;
      // The scan starts at the second character of the quoted name, so one letter followed by
      // digits gives the index: "F12" gives 12. When no number starts there, the index is left
      // alone.
      if (platform::ScanC(q + 2, "%d", &index) == 1) fp->index = index;
    }
  }
  fp->UpdateFault(1);
  p_.faults.push_back(std::move(fp));
  return 1;
}

// Works in two passes: the rows are collected first with their bounds, because the parent fault is
// shaped from all of them, and then each row becomes a placed sub-patch. Returns 0 and adds
// nothing when no full row was found.
int QZ_CoulombProjectReader::DivideSubFaults(const std::string& path) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) return 0;
  char line[128];
  // The first line is used only for its title and is not tried as a row of numbers.
  if (!Next(line, f, 128)) return 0;
  std::string name;
  if (const char* t = std::strstr(line, "title=")) {
    t += 6;
    while (*t == ' ') ++t;
    if (*t == '"') {
      const char* e = std::strchr(t + 1, '"');
      name = e ? std::string(t + 1, e) : std::string(t + 1);
    } else {
      const char* e = t;
      while (*e && !std::strchr(" ,;\r\n", *e)) ++e;
      name = std::string(t, e);
    }
  }
  struct Sub {
    double lat, lon, depth, length, width, slip, strike, dip, rake;
  };
  std::vector<Sub> subs;
  double lomin = 1e300, lomax = -1e300, lamin = 1e300, lamax = -1e300, dmin = 1e300, dmax = -1e300;
  double sx = 0, sy = 0;
  while (Next(line, f, 128)) {
    Sub s;
    // Rows with fewer than nine numbers are passed over, so remarks between the rows do no harm.
    if (platform::ScanC(line, "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &s.lat, &s.lon, &s.depth,
                        &s.length, &s.width, &s.slip, &s.strike, &s.dip, &s.rake) < 9)
      continue;
    // The first 1024 rows are kept and still make a fault; the user is told and the rest stays
    // unread.
    if (subs.size() >= static_cast<size_t>(kMaxSubFaults)) {
      platform::MessageBox::Show(
          "Number of subfaults > 1024, try to divide the fault to 2 or maore faults",
          platform::MB_OK);
      break;
    }
    subs.push_back(s);
    lomin = std::min(lomin, s.lon), lomax = std::max(lomax, s.lon);
    lamin = std::min(lamin, s.lat), lamax = std::max(lamax, s.lat);
    dmin = std::min(dmin, s.depth), dmax = std::max(dmax, s.depth);
    // Summing sines and cosines gives a mean direction that copes with the step at north: strikes
    // of 350 and 10 average to 0, where a plain mean would give 180.
    sx += std::sin(s.strike * kProjectDeg);
    sy += std::cos(s.strike * kProjectDeg);
  }
  if (subs.empty()) return 0;
  auto parent = std::make_unique<QZ_FaultPatch>();
  parent->name = name;
  parent->isSource = 1;
  parent->isReceiver = 0;
  parent->isVisible = 1;
  auto xy = [&](double lo, double la, double& x, double& y) {
    // Without a mapper every position is 0, and then the parent's length comes out as 0 too.
    x = y = 0;
    if (p_.mapper) p_.mapper->ToMapXY(lo, la, x, y);
  };
  double cx, cy, ax, ay, bx, by;
  xy((lomin + lomax) / 2, (lamin + lamax) / 2, cx, cy);
  xy(lomin, lamin, ax, ay);
  xy(lomax, lamax, bx, by);
  const Sub& last = subs.back();
  const double sd = std::sin(last.dip * kProjectDeg);
  // Down-dip width in metres from the depth range in kilometres: depths from 0 to 10 at a dip of
  // 30 degrees give 10000 / 0.5 = 20000. For a nearly flat fault the sine would make this blow up,
  // so the depth range itself is used.
  const double W = std::fabs(sd) > 1e-6 ? (dmax - dmin) * 1000 / sd : (dmax - dmin) * 1000;
  double strike = std::atan2(sx, sy);
  // atan2 gives -pi to pi; this brings the strike to 0 to 2 pi, so -90 degrees becomes 270.
  if (strike < 0) strike += 2 * 3.14159265358979323846;
  parent->SetGeometry(strike, last.dip * kProjectDeg, last.rake * kProjectDeg,
                      static_cast<float>(cx), static_cast<float>(cy),
                      static_cast<float>(-(dmin + dmax) * 500),
                      static_cast<float>(std::hypot(bx - ax, by - ay)), static_cast<float>(W),
                      static_cast<float>(last.slip));
  // Tells QZ_LinkFaultChain to leave these sub-patches alone; without it a link to a neighbour
  // would divide the fault anew and lose the rows of the file.
  parent->placedSubPatches = true;
  parent->subPatches.assign(subs.size(), QZ_FaultPatch());
  for (size_t i = 0; i < subs.size(); ++i) {
    const Sub& s = subs[i];
    QZ_FaultPatch& p = parent->subPatches[i];
    double x, y;
    xy(s.lon, s.lat, x, y);
    p.SetGeometry(s.strike * kProjectDeg, s.dip * kProjectDeg, s.rake * kProjectDeg,
                  static_cast<float>(x), static_cast<float>(y), static_cast<float>(-s.depth * 1000),
                  static_cast<float>(s.length * 1000), static_cast<float>(s.width * 1000),
                  static_cast<float>(s.slip));
    p.name = "Sub(" + std::to_string(i) + ")";
    p.isSource = 1;
    p.isReceiver = 0;
    p.isVisible = 1;
    p.placedSubPatches = true;
  }
  parent->subCount = static_cast<int>(subs.size());
  parent->nStrike = parent->subCount;  // a row of sub-patches: the parent's own slip is theirs
  parent->nDip = 1;
  p_.faults.push_back(std::move(parent));
  return static_cast<int>(subs.size());
}

int QZ_CoulombProjectReader::ReadSourceBlocks(const std::string& path) {
  // Cleared before any return, so BlocksNotRead never shows the notes of an earlier file.
  blocksNotRead_.clear();
  if (EndsWithNoCase(path, "txt")) return DivideSubFaults(path);
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) return 0;
  char line[kLine];
  // The first line only decides the format. In a plain list of fault lines it counts as a heading
  // and is not parsed as a fault.
  if (!Next(line, f)) return 0;
  int count = 0;
  const size_t faults0 = p_.faults.size(), loads0 = p_.loads.size();
  std::vector<std::string> notes;
  std::string last;  // the name of the source read last
  auto readText = [&] {
    return std::to_string(p_.faults.size() - faults0) + " fault(s) and " +
           std::to_string(p_.loads.size() - loads0) + " surface load(s) were read";
  };
  const auto limitText = "more than " + std::to_string(kMaxSources) + " sources";
  if (ProjectHas(line, "<?xml")) {
    // Two reads: the first passes over the line after the XML declaration, the second brings the
    // opening line of the first block.
    if (!Next(line, f) || !Next(line, f)) return 0;
    bool ended = false;
    do {
      if (p_.faults.size() + p_.loads.size() >= kMaxSources) {
        notes.push_back(limitText + ": the rest of the file was not read");
        break;
      }
      const size_t loads = p_.loads.size();
      if (ProjectHas(line, "surface")) {
        ReadSurfaceLoadBlock(f);
        if (p_.loads.size() == loads) notes.push_back("a surface load could not be read");
      } else if (ProjectHas(line, "curve")) {
        ReadCurvedFaultBlock(f);
      } else if (ProjectHas(line, "<fault") && ProjectHas(line, "csv")) {
        // The limit test above stops before ParseFaultLine could refuse for that reason, so a 0
        // here does mean too few fields.
        if (!ParseFaultLine(line)) notes.push_back("a fault line with fewer than 14 fields");
      } else if (ProjectHas(line, "<fault")) {
        ReadFaultPatchBlock(f);
      }
      if (p_.loads.size() > loads)
        last = p_.loads.back()->name;
      else if (p_.faults.size() > faults0)
        last = p_.faults.back()->name;
      ++count;
      if (!Next(line, f)) {
        ended = true;
        break;
      }
    } while (ProjectHas(line, "<fault") || ProjectHas(line, "<surface"));
    // The blocks are followed by the file's closing line; a file that ends
    // among them was cut short.
    if (ended)
      notes.insert(notes.begin(),
                   "the file ends without its closing line: " + readText() +
                       (last.empty() ? "" : "; the last one (\"" + last + "\") may be cut short"));
  } else {
    int skipped = 0, beyond = 0;
    while (Next(line, f)) {
      const int n = ParseFaultLine(line);
      count += n;
      // Once the list is full, each further line counts as beyond the limit, whatever its fields
      // look like.
      if (n == 0) ++(p_.faults.size() >= kMaxSources ? beyond : skipped);
    }
    if (beyond > 0)
      notes.push_back(limitText + ": " + std::to_string(beyond) + " fault line(s) not read");
    if (skipped > 0)
      notes.push_back(std::to_string(skipped) +
                      " line(s) with fewer than 14 fault-line fields were skipped");
  }
  for (const std::string& n : notes) blocksNotRead_ += (blocksNotRead_.empty() ? "" : "; ") + n;
  if (!blocksNotRead_.empty()) Warn("%s", path + ": " + blocksNotRead_);
  return count;
}

// Expects `line` to hold the first line not yet handled. Each block reader has to leave the file
// just past its block, because the next line read here must open the next source or end the list.
bool QZ_CoulombProjectReader::ReadSources(platform::File* f, char* line) {
  while (ProjectHas(line, "<fault") || ProjectHas(line, "<surface")) {
    if (p_.faults.size() + p_.loads.size() >= kMaxSources) {
      Warn("project: more than %s sources, the rest ignored", std::to_string(kMaxSources));
      // True although lines remain: stopping at the limit is not the same as a file cut short and
      // must not be reported as truncation.
      return true;
    }
    const std::string name = QZ_SourceFileName(line);
    const size_t faults = p_.faults.size(), loads = p_.loads.size();
    // Names shorter than five characters do not count as a reference, and the line is then treated
    // as a source written in place. A referenced file is opened by its own reader, so the position
    // in the project file does not move.
    if (name.size() >= 5) {
      const std::string path = Resolve(name);
      if (!path.empty() && ReadSourceBlocks(path) == 0)
        Warn("project: no sources read from %s", path);
    } else if (ProjectHas(line, "surface")) {
      ReadSurfaceLoadBlock(f);
    } else if (ProjectHas(line, "2DIP")) {
      // Comes before the "curve" test, so a line holding both words is read as a two-dip fault.
      ReadTwoDipFaultBlock(f);
    } else if (ProjectHas(line, "curve")) {
      ReadCurvedFaultBlock(f);
    } else if (ProjectHas(line, "<fault") && ProjectHas(line, "csv")) {
      ParseFaultLine(line);
    } else if (ProjectHas(line, "<fault")) {
      ReadFaultPatchBlock(f);
    }
    if (name.size() >= 5)
      lastSource_ = name;
    else if (p_.loads.size() > loads)
      lastSource_ = p_.loads.back()->name;
    else if (p_.faults.size() > faults)
      lastSource_ = p_.faults.back()->name;
    if (!Next(line, f)) return false;
  }
  // The sources are followed by the closing line: a file cut inside a line
  // (a tag of its next source begun and not ended) ends without it too.
  if (ProjectHas(line, "</project")) return true;
  // Other lines after the sources are passed over until the closing line turns up; only reaching
  // the end without it counts as cut short.
  while (Next(line, f))
    if (ProjectHas(line, "</project")) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The project.

std::string QZ_CoulombProjectReader::TruncationText(ReadEnd end) const {
  const std::string read = std::to_string(p_.faults.size()) + " fault(s) and " +
                           std::to_string(p_.loads.size()) + " surface load(s) were read";
  switch (end) {
    case ReadEnd::InMap:
      return "the file ends inside its map section: the regional stress, the receiver fault and "
             "the sources were not read (their defaults stay)";
    case ReadEnd::InStress:
      return "the file ends before its receiver fault line: the regional stress may be "
             "incomplete, the receiver fault and the sources were not read (their defaults stay)";
    case ReadEnd::AfterReceiver:
      return "the file ends after its receiver fault: no source was read";
    case ReadEnd::InSources: {
      const std::string last =
          lastSource_.empty() ? "" : "; the last one (\"" + lastSource_ + "\") may be cut short";
      return "the file ends without its closing </project> line: " + read + last +
             ", and whatever followed was not read";
    }
    default: return {};
  }
}

// Returns false only when there is no <project line. Input that ends later still gives true, with
// `truncation` filled, so callers have to look at both.
bool QZ_CoulombProjectReader::Read(platform::File* f, std::string* error) {
  char line[kLine];
  bool found = false;
  while (Next(line, f))
    if (ProjectHas(line, "<project")) {
      found = true;
      break;
    }
  if (!found) {
    if (error) *error = "no <project> element";
    return false;
  }
  *chain_ = QZ_FaultReadContext();
  // The memo goes by position: one line is passed over, then come title and author, and two more
  // lines are passed over before the map section.
  if (Next(line, f) && Next(line, f)) p_.title = GetTagText(line, "<title>", "\r\n");
  if (Next(line, f)) p_.author = GetTagText(line, "<author>", "\r\n");
  Next(line, f);
  Next(line, f);
  QZ_CoulombDomain& d = p_.domain;
  d = QZ_CoulombDomain();
  p_.projection.reset();
  p_.mapper.reset();
  using End = ReadEnd;
  End end = End::Closed;
  bool mapClosed = false;
  while (Next(line, f)) {
    if (ProjectHas(line, "</map")) {
      mapClosed = true;
      break;
    }
    if (ProjectHas(line, "<center")) {
      d.centreLon = GetKeyDouble(line, "lo=", 0);
      d.centreLat = GetKeyDouble(line, "la=", 0);
    } else if (ProjectHas(line, "<project")) {
      ReadProjectionLines(f, line, false);
    } else if (ProjectHas(line, "<area")) {
      ReadProjectionLines(f, line, true);
    } else if (ProjectHas(line, "<x-range")) {
      // Ranges are written in the file's length unit and kept in metres: min=-50 becomes -50000
      // with lengthUnit at 1000.
      d.xmin = GetKeyDouble(line, "min=", 0) * d.lengthUnit;
      d.xmax = GetKeyDouble(line, "max=", 0) * d.lengthUnit;
      d.nx = GetKeyInt(line, "ngrid=", 0);
      d.xLine = GetKeyDouble(line, "line=", 0.5);
    } else if (ProjectHas(line, "<y-range")) {
      d.ymin = GetKeyDouble(line, "min=", 0) * d.lengthUnit;
      d.ymax = GetKeyDouble(line, "max=", 0) * d.lengthUnit;
      d.ny = GetKeyInt(line, "ngrid=", 0);
    } else if (ProjectHas(line, "<z-range")) {
      d.zmin = GetKeyDouble(line, "min=", 0) * d.lengthUnit;
      d.zmax = GetKeyDouble(line, "max=", 0) * d.lengthUnit;
      d.nz = GetKeyInt(line, "ngrid=", 0);
      p_.groundElevation = static_cast<float>(GetKeyDouble(line, "rface=", 0) * d.lengthUnit);
    } else if (ProjectHas(line, "<scale")) {
      d.mapScale = GetKeyInt(line, "scale=", 0);
      // The zoom reaches only a projection that already exists, so it takes effect when the scale
      // line follows the line that makes the projection.
      if (p_.projection) p_.projection->zScale = GetKeyFloat(line, "z-zoom=", 0);
    } else if (ProjectHas(line, "file=") &&
               (ProjectHas(line, "<dem>") || ProjectHas(line, "<DEM>"))) {
      ReadDemLine(line);
      p_.terrainOff = ProjectHas(line, "Off");
    } else if (ProjectHas(line, "file=")) {
      // A map layer: names with a ':' (drive or address) are taken as
      // written, others join the project's folder; every name is checked.
      const std::string name = QZ_SourceFileName(line);
      const std::string path = name.find(':') != std::string::npos ? name : Resolve(name);
      if (!path.empty()) p_.layerFiles.push_back({path, ProjectHas(line, "Off")});
    }
  }
  if (!mapClosed) end = End::InMap;
  // An x or y range that is missing or under one metre is replaced by the one from the geographic
  // box. This must come before the scale below, which uses the result.
  if (d.xmax - d.xmin < 1 || d.ymax - d.ymin < 1) SyncMapRegion();
  if (d.mapScale < 1) {
    // Four times the larger extent in metres (a region 88 km wide gets
    // 1:400,000, about 22 cm of page), not in kilometres (1:400 made a page
    // of 220 m of which the view showed an empty corner). A region of absurd
    // size gets the largest scale, not an overflow.
    const double metres = std::max(d.xmax - d.xmin, d.ymax - d.ymin);
    const double scale = QZ_Math::CeilOneDigit(4 * metres);
    d.mapScale = std::isfinite(scale) && scale < 2e9 ? TruncToInt(scale) : 2000000000;
  }
  // After the map come the regional stress block (its opening line, three
  // principal stresses, its closing line), the receiver fault line and the
  // sources, in this order. A project that leaves out the stress block or the
  // receiver line keeps the defaults of what is missing instead of reading
  // its receiver and sources as stresses.
  auto startsSources = [](const char* l) {
    return ProjectHas(l, "<fault") || ProjectHas(l, "<surface");
  };
  bool more = mapClosed && Next(line, f);
  if (mapClosed && !more) end = End::InStress;
  // When the line at hand is not a source or receiver line, it is the opening line of the stress
  // block, and the three stresses are read from the lines after it.
  if (more && !startsSources(line) && !ProjectHas(line, "<receiver")) {
    int read = 0;
    for (auto& s : p_.regional) {
      if (!Next(line, f)) break;
      s.azimuth = GetKeyDouble(line, "az=", 0) * kProjectDeg;
      s.inclination = GetKeyDouble(line, "ad=", 0) * kProjectDeg;
      s.magnitude = GetKeyDouble(line, "stress=", 0) * 1e6;
      ++read;
    }
    // The first of the two reads passes over the block's closing line, the second brings the
    // receiver line. With fewer than three stresses read, the ones already stored stay.
    more = read == 3 && Next(line, f) && Next(line, f);
    if (!more) end = End::InStress;
  } else if (more) {
    Warn("project: no regional stress block before %s; the default stresses stay",
         std::string(line).substr(0, 40));
  }
  if (more && !startsSources(line)) {
    p_.receiver.strike = GetKeyDouble(line, "strike=", 0) * kProjectDeg;
    p_.receiver.dip = GetKeyDouble(line, "dip=", 0) * kProjectDeg;
    p_.receiver.rake = GetKeyDouble(line, "rake=", 0) * kProjectDeg;
    p_.receiver.depth = GetKeyDouble(line, "h=", 0);
    p_.receiver.friction = GetKeyDouble(line, "friction=", 0);
    more = Next(line, f);
    if (!more) end = End::AfterReceiver;
  }
  if (more && !ReadSources(f, line)) end = End::InSources;
  p_.truncation = TruncationText(end);
  if (!p_.truncation.empty()) Warn("project: %s", p_.truncation);
  d.terrainShown = 1;
  // Set last because the elevation comes from the z-range line, which may stand before the line
  // that makes the projection.
  if (p_.projection) p_.projection->GroundHeight = p_.groundElevation;
  // Done once, after all sources are in, so that a fault from a referenced file can join one
  // written in the project.
  QZ_LinkFaultChain(p_.faults);
  return true;
}

double QZ_TerrainLineSpacing(double S) {
  // About five lines over the larger span: steps of 0.05 degree below 0.7
  // degree, of 0.25 degree above; bounded so an absurd span cannot loop long.
  if (!std::isfinite(S)) return 1.0;
  double spacing;
  if (S < 0.7) {
    // Below 0.7 the outcome is 0.05 for spans up to 0.25 and 0.1 beyond: a span of 0.6 climbs to
    // 0.15, which is cut down to one decimal.
    spacing = 0.05;
    while (S > 5 * spacing) spacing += 0.05;
    if (spacing > 0.1 + 1e-9) spacing = std::floor(10 * spacing + 1e-9) * 0.1;
  } else {
    // A span of 3 gives ceil(2.4) = 3 steps, so 0.75 degree; a span of 8 gives 7 steps, 1.75, cut
    // to 1. From a million steps on, a fifth of the span is used directly.
    const double steps = std::ceil(S / (5 * 0.25));
    spacing = steps < 1e6 ? 0.25 * std::max(1.0, steps) : std::floor(S / 5);
    if (spacing > 1) spacing = std::floor(spacing);
  }
  return spacing;
}

// Only neighbours in the list are compared, the second trace end of one with the first end of the
// next, so the order of the faults decides what can link. The links are plain pointers into
// patches owned by the list; removing a fault leaves its neighbours pointing at nothing valid.
void QZ_LinkFaultChain(std::vector<std::unique_ptr<QZ_FaultPatch>>& faults) {
  for (size_t i = 1; i < faults.size(); ++i) {
    QZ_FaultPatch& a = *faults[i - 1];
    QZ_FaultPatch& b = *faults[i];
    const double dx = b.xy1.x - a.xy2.x, dy = b.xy1.y - a.xy2.y;
    // The limit is on the squared distance, about 3 cm: 2 cm off in both x and y gives 0.0008 and
    // links, 3 cm in both gives 0.0018 and does not.
    if (dx * dx + dy * dy >= 0.001) continue;
    a.nextPatch = &b;
    b.prevPatch = &a;
    // Follows the setting of both pointers, so the division can take the neighbour into account. A
    // fault in the middle of a chain is divided a second time, when its next neighbour is known.
    if (!a.placedSubPatches) a.MakeSubPatches(0, 0);
    if (!b.placedSubPatches) b.MakeSubPatches(0, 0);
  }
}
