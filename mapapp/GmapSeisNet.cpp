// The station-network layer: station files, drawing with polarities,
// selection by clicks and the station utilities of the option rows.
#include "mapapp/GmapSeisNet.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <ctime>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "core/Trim.h"
#include "core/Vector.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapOptionRow.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapTriMesh.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "waveform/WaveDataSac.h"

namespace {

// Joins the texts of a drawn object, each followed by a tab. Network and station must stay the
// first two, because the lookups read them back as GetField(1) and GetField(2).
std::string SeisNetObjectText(const CStationObj& s) {
  return s.network + "\t" + s.station + "\t" + s.key + "\t" + s.sensor + "\t" + s.unitText + "\t" +
         s.instrument + "\t" + s.description + "\t";
}

// P velocity at depth z (km) of a layered model: the first layer whose
// bottom (the next layer's top) is at or below z, between its velocities at
// its top and at its bottom; below every layer, the half-space's.
double SeisNetVpAt(const QZ_Earth_LayEHS& m, double z) {
  // n is the index of the half-space. It is capped at the last stored layer, so reading layer k +
  // 1 in the loop stays inside the vector; a model with no layers gives n = -1 and the result 0.
  const int n = std::min<int>(m.layerCount, int(m.layers.size()) - 1);
  for (int k = 0; k < n; ++k) {
    const QZ_EarthLayer& l = m.layers[std::size_t(k)];
    const double top = l.topDepth, bottom = m.layers[std::size_t(k) + 1].topDepth;
    if (bottom >= z) {
      // A layer from 10 to 20 km with vp 6.0 at its top and 6.4 at its bottom gives t = 0.5 and
      // 6.2 at z = 15. A layer of zero thickness uses its top velocity, which avoids a division by
      // zero, and a depth above the first top is clamped to that top.
      const double t = bottom > top ? std::clamp((z - top) / (bottom - top), 0.0, 1.0) : 0.0;
      return l.vp[QZ_EarthLayer::kTop] +
             t * (l.vp[QZ_EarthLayer::kBottom] - l.vp[QZ_EarthLayer::kTop]);
    }
  }
  return n >= 0 ? m.layers[std::size_t(n)].vp[QZ_EarthLayer::kLayer] : 0.0;
}

}  // namespace

// The number that starts each item is the case number in RunOption, so the order here and the
// switch there must change together.
const char* const QZ_GmapSeisNet::kUtilityItems =
    "0: Add stations\n1: Load P,S corrections\n2: Load Response\n3: Select all stations\n4: "
    "Unselect all stations\n5: Pathe of V-model\n6: V-models [type=1]\n7: Add virtual "
    "stations\n8: Clear\n";
const char* const QZ_GmapSeisNet::kPhaseItems =
    "0: Create a Phase Layer \n1: Load waveforms \n2: Tp vs Ts-p[type=1]\n3: Vp/Vs "
    "hist.[type=1]\n4: DelaunayTriangulation\n";

// The header is filled before any file is read, since ReadFile takes rows 8 to 12 from the header
// that the layer already has.
QZ_GmapSeisNet::QZ_GmapSeisNet(const std::string& p, const std::string& shortName) : QZ_Gmap(p) {
  header.shortName = shortName;
  kind = 0x7002;
  SetStationHeader();
}

QZ_GmapSeisNet::~QZ_GmapSeisNet() = default;

// Sets the field list, the classes for size and colour, the symbol and the option rows. It also
// runs for each plain station list that is read, which puts rows 8 to 12 back to the defaults
// given here.
void QZ_GmapSeisNet::SetStationHeader() {
  QZ_GmapHeader& h = header;
  struct Rec {
    const char *name, *notes, *format, *type;
  };
  static const Rec recs[] = {
      {"Location", "deg, X(E),Y(N) coordinates", "decim=4", "P."},
      {"H(m)", "m, Elevation", "decim=2", "N."},
      {"Flag", "Flag", "decim=0", "Nd"},
      {"Net", "Network Code", "", "S."},
      {"Code", "Station Code", "", "S."},
      {"Name", "Station name", "", "S."},
      {"Sensor", "Sensor", "", "S."},
      {"Recorder", "Recorder", "", "S."},
      {"Notes", "Notes", "", "S."},
  };
  // The count must match both the table above and the loop below.
  h.fieldCount = 9;
  for (int i = 0; i < 9; ++i) {
    h.fields[i].name = recs[i].name;
    h.fields[i].notes = recs[i].notes;
    h.fields[i].third = recs[i].format;
    h.fields[i].type[0] = recs[i].type[0];
    h.fields[i].type[1] = recs[i].type[1];
  }
  h.posField = 0;
  h.varCount = 2;
  // These are indices into the field list above: 1 is H(m) and 2 is Flag.
  h.varIndex[0] = 1, h.varIndex[1] = 2;
  h.lower[0] = -80000, h.upper[0] = 8000;
  h.lower[1] = -10, h.upper[1] = 10;
  h.lower[2] = -10, h.upper[2] = 10;
  h.sizeVar = 1, h.colourVar = 2;
  // Five classes run from lower to upper bound, and the symbol shrinks as the value grows: 0 to
  // 0.9 is drawn with 300, 4 to 9.9 with 100.
  const float sl[5] = {0, 1, 2, 3, 4}, su[5] = {0.9f, 1.9f, 2.9f, 3.9f, 9.9f};
  const float ss[5] = {300, 250, 200, 150, 100};
  h.sizeCount = 5;
  for (int i = 0; i < 5; ++i) h.sizeLower[i] = sl[i], h.sizeUpper[i] = su[i], h.sizeSize[i] = ss[i];
  static const int rgb[11][3] = {{0, 0, 255},     {64, 64, 255},   {128, 128, 255}, {192, 192, 255},
                                 {212, 212, 255}, {255, 255, 255}, {255, 212, 212}, {255, 192, 192},
                                 {255, 128, 128}, {255, 64, 64},   {255, 0, 0}};
  h.colourCount = 11;
  h.lineColour.assign(11, 0);
  h.fillColour.assign(11, 0);
  h.penFactor.assign(11, 10);
  for (int i = 0; i < 11; ++i) {
    // Class i is centred on -1 + 0.2 * i and is 0.2 wide. Class 0 covers -1.1 to -0.9 in blue,
    // class 5 covers -0.1 to 0.1 in white, and class 10 covers 0.9 to 1.1 in red.
    h.colourLower[i] = -1.1f + 0.2f * i;
    h.colourUpper[i] = -0.9f + 0.2f * i;
    // Red goes into the lowest byte, then green, then blue: {64, 64, 255} becomes 64 + 16384 +
    // 16711680 = 16728128.
    h.fillColour[std::size_t(i)] = rgb[i][0] + 256 * rgb[i][1] + 65536 * rgb[i][2];
  }
  h.shapeCount = 4;
  // A triangle whose first corner is repeated as the fourth point to close the outline.
  const int shape[4][2] = {{0, 50}, {-37, -50}, {37, -50}, {0, 50}};
  for (int i = 0; i < 4; ++i) h.shape[i][0] = shape[i][0], h.shape[i][1] = shape[i][1];
  h.shapeClosure = 1;
  // Other methods address these rows by number: Draw reads the mask in row 8, RunOption the chosen
  // item in row 9 and the ring spacing and station limit in row 10, and the profile table the
  // model folder in row 11. Moving a row means changing those places too.
  QZ_OptionRow* r = h.rows;
  r[8] = QZ_MakeOptionRow("Option..", "", "1-WB,2-SP, 4-Perm, 8-Temp", 15, 0, 1);
  r[9] = QZ_MakeOptionRow("Do..", kUtilityItems, "Utilities for station", 0, 1, 0);
  r[10] = QZ_MakeOptionRow("R, Nmx", "", "interval, max num of stations", 10, 10000, 3);
  r[11] = QZ_MakeOptionRow("//V-Model", "Not given", "Folder of velocity files", 0, -2e50, 0);
  r[12] = QZ_MakeOptionRow("Do..", kPhaseItems, "Utilities with phase data", 0, 500, 0);
  h.rowCount = 13;
}

// Strips trailing blanks and dots from both codes, puts them in upper case and joins them without
// a separator, so "bk." and "cmb " give "BKCMB".
std::string QZ_GmapSeisNet::StationKey(const std::string& network, const std::string& station) {
  auto clean = [](std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    return UpperAscii(std::move(s));
  };
  return clean(network) + clean(station);
}

// Compares both codes exactly, case included, unlike FindStation, which compares normalised keys.
int QZ_GmapSeisNet::HasStation(const CStationObj& s) const {
  for (const auto& t : stations)
    if (t->network == s.network && t->station == s.station) return 1;
  return 0;
}

// The key must already have the form that StationKey returns, as only the codes in the list are
// normalised here. The pointer still belongs to the list and ends with its station; nullptr means
// that no station matches.
const CStationObj* QZ_GmapSeisNet::FindStation(const std::string& key) const {
  for (const auto& t : stations)
    if (StationKey(t->network, t->station) == key) return t.get();
  return nullptr;
}

// Leaves the drawn objects in place. The caller has to clear or rebuild them as well, because Draw
// pairs station i with object i.
void QZ_GmapSeisNet::RemoveAllStations() { stations.clear(); }

// Takes over the station and adds its drawn object in the same step, so that both lists grow
// together and keep equal indices. Duplicates are not looked for here; MergeStations searches
// before it calls.
void QZ_GmapSeisNet::AppendStation(std::unique_ptr<CStationObj> s) {
  auto* o = new QZ_GeoObj(SeisNetObjectText(*s));
  o->position = QZ_XYZ(s->longitude, s->latitude, s->elevation);
  // The order matters: RebuildStationsFromObjects reads flag and corrections back from values 1, 2
  // and 3, and LoadStationCorrections writes to 2 and 3.
  const float v[4] = {s->elevation, float(s->flag), s->tpCor, s->tsCor};
  o->SetValues(v, 4);
  AddObject(o);
  stations.push_back(std::move(s));
}

// Sets the path first because ReadFile works on the stored path. On 0 the reason is in the layer's
// error text.
int QZ_GmapSeisNet::ReadStationFile(const std::string& file) {
  path = file;
  return ReadFile(0);
}

// Reads lines of code, latitude, longitude and an optional elevation. The objects are collected in
// a local list and replace the old ones only at the end, so a file that cannot be opened leaves
// them as they were. The station list is still the old one on return; ReadFile rebuilds it next.
int QZ_GmapSeisNet::ReadPlainStationList() {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) {
    error_ = "cannot open " + path;
    return 0;
  }
  std::vector<std::unique_ptr<QZ_GeoObj>> list;
  // The bounds start outside any real coordinate, so the first accepted station replaces all four.
  float west = 1800000, east = -1800000, south = 900000, north = -900000;
  char buf[258];
  int bad = 0;
  while (f->ReadString(buf, 257)) {
    std::size_t n = std::strlen(buf);
    // 256 characters without a line end mean that the buffer was full before the line was over.
    if (n == 256 && buf[n - 1] != '\n') {
      // A line longer than the list's lines is no station; its rest is dropped.
      char rest[258];
      while (f->ReadString(rest, 257) && std::strlen(rest) == 256 && rest[255] != '\n') {
      }
      ++bad;
      continue;
    }
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
    for (char* c = buf; *c; ++c)
      if (*c == '\t') *c = ' ';
    char name[257];
    double lat = 0, lon = 0, elv = 0;
    // Latitude comes before longitude in the file, while the object's position takes longitude as
    // x. A blank line gives k below 1 and is passed over silently; one or two readable items count
    // as a bad line.
    const int k = std::sscanf(buf, "%256s %lf %lf %lf", name, &lat, &lon, &elv);
    if (k < 3) {
      if (k > 0) ++bad;
      continue;
    }
    if (k < 4) elv = 0;
    // The negated comparisons also reject NaN, which sscanf can produce and which a plain "> 90"
    // would let through. A name needs three characters: two for the network and at least one for
    // the station.
    if (std::strlen(name) < 3 || !(std::fabs(lat) <= 90) || !(std::fabs(lon) <= 360) ||
        !std::isfinite(elv)) {
      ++bad;
      continue;
    }
    std::string text = name;
    // The first two characters are taken as the network code: "BKCMB" becomes network "BK" and
    // station "CMB".
    text.insert(2, "\t");
    auto o = std::make_unique<QZ_GeoObj>(text);
    o->position = QZ_XYZ(lon, lat, elv);
    // Value 1 becomes the station's flag when the stations are rebuilt; the elevation is taken
    // from the position instead.
    const float v[2] = {0, 1};
    o->SetValues(v, 2);
    list.push_back(std::move(o));
    west = std::min(west, float(lon)), east = std::max(east, float(lon));
    south = std::min(south, float(lat)), north = std::max(north, float(lat));
  }
  if (bad)
    platform::Log(platform::LogLevel::Warning, "%s: %d lines are no station", path.c_str(), bad);
  objects = std::move(list);
  SetStationHeader();
  header.west = west, header.east = east, header.south = south, header.north = north;
  return 1;
}

// The path decides the format: an ending of DAT in either case, or "hpoDD" starting at the second
// character or later, means a plain list, and anything else goes to the base class reader. Both
// ways end in the rebuild, which makes stations and objects match again.
int QZ_GmapSeisNet::ReadFile(int) {
  error_.clear();
  const bool plain = EndsWithNoCase(path, "DAT") || path.find("hpoDD", 1) != std::string::npos;
  if (plain) {
    if (!ReadPlainStationList()) return 0;
  } else {
    // A copy is needed because the base reader fills the same header.
    const QZ_GmapHeader keep = header;
    if (!QZ_Gmap::ReadFile(0)) {
      // A message already set by the base reader is more precise and is kept.
      if (error_.empty()) error_ = "cannot read " + path;
      return 0;
    }
    // Files without rows of their own keep the layer's rows.
    for (int i = 8; i < 13; ++i) header.rows[i] = keep.rows[i];
    header.rowCount = std::max(header.rowCount, 13);
  }
  RebuildStationsFromObjects();
  return 1;
}

// Makes one station from each object, and moves an object into the new list only together with its
// station, so that equal indices hold afterwards. Of several entries with the same codes the first
// one stays; the later ones are dropped from both lists and named in a message.
void QZ_GmapSeisNet::RebuildStationsFromObjects() {
  RemoveAllStations();
  skipped.clear();
  std::vector<std::unique_ptr<QZ_GeoObj>> kept;
  for (auto& o : objects) {
    auto s =
        std::make_unique<CStationObj>(TrimOf(o->GetField(1), " \t"), TrimOf(o->GetField(2), " \t"));
    s->longitude = float(o->position.x);
    s->latitude = float(o->position.y);
    s->elevation = float(o->position.z);
    const float* v = o->GetValues();
    const int nv = o->GetValueCount();
    // The flag is a 16-bit integer and converting a float outside its range is undefined, so NaN,
    // infinity and values of 32767 or more in size are left out and the flag keeps its initial
    // value.
    if (nv > 1 && std::isfinite(v[1]) && std::fabs(v[1]) < 32767) s->flag = std::int16_t(v[1]);
    if (nv > 2) s->tpCor = v[2];
    if (nv > 3) s->tsCor = v[3];
    s->qp = GetKeyFloat(o->GetText().c_str(), "Qp=", 0.0f);
    s->qs = GetKeyFloat(o->GetText().c_str(), "Qs=", 0.0f);
    s->amplification = GetKeyFloat(o->GetText().c_str(), "fication=", 1.0f);
    // Capped at the largest 16-bit value, so stations past that number share one index.
    s->index = std::int16_t(std::min<std::size_t>(stations.size(), 32767));
    s->selected = 1;
    // Must run before the station is added, or it would find itself.
    if (HasStation(*s)) {
      skipped.push_back(s->network + s->station);
      continue;
    }
    stations.push_back(std::move(s));
    kept.push_back(std::move(o));
  }
  objects = std::move(kept);
  if (!skipped.empty()) {
    std::string list;
    // Names at most 20 stations to keep the message box readable.
    for (std::size_t i = 0; i < skipped.size() && i < 20; ++i) list += (i ? ", " : "") + skipped[i];
    if (skipped.size() > 20) list += ", ...";
    platform::MessageBox::Show("Skipe duplicated station: " + list);
  }
}

// Writes every station, selected or not, and ignores the projection and the polygon. The result is
// 1 only if the final commit succeeds.
int QZ_GmapSeisNet::WriteFile(const std::string& file, QZ_GeoProj*,
                              const std::vector<QZ_Vector2D>*) {
  platform::AtomicFile out(file, "w");
  if (!out.IsOpen()) return 0;
  // Keeps the decimal point in the numbers whatever the user's locale is.
  platform::CNumericScope c;
  out.Printf("[GEO_OBJ_FILE_VER1.0 SEISMIC_STATION]\nSeismic stations\n");
  out.Printf("RANGE= %.0f %.0f %.0f %.0f\n", double(header.west), double(header.south),
             double(header.east), double(header.north));
  out.Printf(
      "TAGS=7\n00 P. Coord\n01 N. Elevation\n02 Ns Flag\n03 Nc TPcor\n04 N. TScor\n05 S. Net "
      "ID\n06 S. Code\n\n[SYMBOL]\n");
  // The size, colour and symbol sections are fixed text and are not taken from the header, so
  // changes to the header do not reach the file.
  out.Printf("SIZE=5\n1 0 1 300\n 2 1 2 250\n 3 2 3 200\n 4 3 4 150\n 5 5 9 100\n");
  out.Printf(
      "COLOR=11\n 1 -1.10 -0.90 10  0   0   0     0     0  255\n 2 -0.90 -0.70 10  0   0   0    64 "
      "   64  255\n 3 -0.70 -0.50 10  0   0   0   128   128  255\n 4 -0.50 -0.30 10  0   0   0   "
      "192   192  255\n 5 -0.30 -0.10 10  0   0   0   212   212  255\n 6 -0.10  0.10 10  0   0   "
      "0   255   255  255\n 7  0.10  0.30 10  0   0   0   255   212  212\n 8  0.30  0.50 10  0   "
      "0   0   255   192  192\n 9  0.50  0.70 10  0   0   0   255   128  128\n10  0.70  0.90 10  "
      "0   0   0   255    64   64\n11  0.90  1.10 10  0   0   0   255     0    0\n");
  out.Printf("POLYLINE=  4\n   0  100\n -75 -100\n  75 -100\n   0  100\n\n");
  out.Printf("[FORM]\nSeistation.htm\n\n[DATA-SHORT]\n");
  out.Printf(
      "longitude\tlati.  \tElv.\tFlag\tTpcor\tPscor\tNET\tCode\t!Elevation with .01 may be "
      "not precise\n");
  // Four decimals of a degree are about 11 m on the ground. The columns must keep the order of the
  // title line above.
  for (const auto& s : stations)
    out.Printf("%.4f\t%.4f\t%.1f\t%1d\t%.2f\t%.2f\t%s\t%s\t%s\t%s\n", double(s->longitude),
               double(s->latitude), double(s->elevation), int(s->flag), double(s->tpCor),
               double(s->tsCor), s->network.c_str(), s->station.c_str(), s->key.c_str(),
               s->description.c_str());
  return out.Commit() ? 1 : 0;
}

// Matches by network and station code. A station already present keeps its position, corrections
// and selection and takes over only the readings, distance and azimuth; an unknown one is cloned,
// so the incoming list keeps its own stations. Returns the total number of stations, not the
// number added.
int QZ_GmapSeisNet::MergeStations(const QZ_StationList& incoming) {
  for (const auto& in : incoming) {
    CStationObj* found = nullptr;
    for (auto& s : stations)
      if (s->network + s->station == in->network + in->station) found = s.get();
    if (!found) {
      auto copy = CStationObj::Clone(*in);
      copy->index = std::int16_t(std::min<std::size_t>(stations.size(), 32767));
      // Taken before the move: the station itself stays where it is when its owner changes, so the
      // pointer remains valid.
      found = copy.get();
      AppendStation(std::move(copy));
    }
    found->pTime = in->pTime, found->sTime = in->sTime;
    found->pAmplitude = in->pAmplitude, found->sAmplitude = in->sAmplitude;
    found->distance = in->distance, found->azimuth = in->azimuth;
  }
  return int(stations.size());
}

// Each line holds the joined network and station code, a space and five numbers, of which the
// fourth and fifth are the P and S corrections: "BKCMB 1 2 3 0.12 0.20" sets 0.12 and 0.20. Other
// lines are skipped. The result is 0 only if the file cannot be opened, so 1 does not mean that a
// station matched.
int QZ_GmapSeisNet::LoadStationCorrections(const std::string& file) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(file);
  if (!f) return 0;
  char buf[258];
  while (f->ReadString(buf, 257)) {
    std::string line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    const std::string code = line.substr(0, sp);
    float v[5];
    if (std::sscanf(line.c_str() + sp, "%f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
      continue;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      QZ_GeoObj& o = *objects[i];
      if (o.GetField(1) + o.GetField(2) != code) continue;
      // Objects from a plain list carry only two values, so the missing ones are filled with zeros
      // before the corrections are stored.
      if (o.values.size() < 4) o.values.resize(4, 0.0f);
      o.values[2] = v[3], o.values[3] = v[4];
      // The station gets the same numbers as its object, since WriteFile takes the corrections
      // from the stations.
      for (auto& s : stations)
        if (s->network + s->station == code) s->tpCor = v[3], s->tsCor = v[4];
      break;
    }
  }
  return 1;
}

// Places stations on rings around the middle of the region, in map coordinates, and converts each
// back to longitude and latitude. Returns the total count; without a projection or a positive
// spacing nothing is added.
int QZ_GmapSeisNet::AddVirtualStations(const QZ_GeoProj* p, double ringKm, int maxCount) {
  if (!p || !(ringKm > 0)) return int(stations.size());
  SeedRandomGenerators();
  const float* r = p->GetRegionF();  // east, west, north, south
  double a[2], b[2];
  p->ToMapXYF(r[1], r[3], a);
  p->ToMapXYF(r[0], r[2], b);
  const double cx = 0.5 * (a[0] + b[0]), cy = 0.5 * (a[1] + b[1]);
  // Half the shorter side of the region limits the ring radius, and it also ends the loop.
  const double limit = 0.5 * std::min(std::fabs(b[0] - a[0]), std::fabs(b[1] - a[1]));
  for (int k = 0;; ++k) {
    const double rad = k * ringKm * 1000;
    if (rad > limit) break;
    // With about 2 * pi * k stations, ring k keeps a spacing near ringKm along the circle too: 1
    // station in the centre, then 6, 12 and 18.
    const int n = std::max(1, int(std::floor(2 * 3.141592653589793 * k)));
    for (int j = 0; j < n; ++j) {
      // Near 0.5, so a station sits close to the middle of its sector: with n = 6 the first angle
      // is about 30 degrees. Together with the 1 percent change of the x offset below, this keeps
      // the pattern from being exactly regular.
      const double u = RandomUniform(0.49, 0.51);
      const double ang = (j + u) * 2 * 3.141592653589793 / n;
      const double v = RandomUniform(0.99, 1.01);
      double lolo[2];
      p->ToLoLa(cx + rad * std::cos(ang) * v, cy + rad * std::sin(ang), lolo);
      char code[16];
      // The code is the current station count: after 12 stations comes "012". The remainder keeps
      // it at five digits at most.
      std::snprintf(code, sizeof code, "%03d", int(stations.size()) % 100000);
      auto s = std::make_unique<CStationObj>("GT", code);
      s->longitude = float(lolo[0]), s->latitude = float(lolo[1]), s->elevation = 0;
      s->index = std::int16_t(std::min<std::size_t>(stations.size(), 32767));
      s->sensor = "Vyrs", s->unitText = "cm/s", s->instrument = "Vyrs", s->description = "Virtual";
      s->selected = 1;
      AppendStation(std::move(s));
    }
    // Tested after a complete ring and against all stations, earlier ones included, so the total
    // can end above maxCount.
    if (int(stations.size()) > maxCount) break;
  }
  return int(stations.size());
}

// Fills column 0 with depths from 0 to 100 km in steps of 0.5, then one column for each selected
// station that has a model, then their mean. Returns 0 if there is no table or it cannot be
// allocated.
int QZ_GmapSeisNet::TabulateVelocityProfiles(const QZ_GeoProj* p, QZ_MultiVarObj* table) {
  if (!table || !table->Allocate(105, 250)) return 0;
  double** col = table->GetColumns();
  for (int i = 0; i < 201; ++i) col[0][i] = i * 0.5;
  std::vector<double> sum(201, 0.0);
  std::string folder = header.rows[11].kind;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::vector<QZ_Vector2D>* polygon = p ? &p->GetPolygon() : nullptr;
  int columns = 1;
  QZ_Var1D* v = table->GetVariables();
  for (const auto& s : stations) {
    // At most 100 station columns: with depth and mean that makes 102, within the 105 allocated.
    if (columns > 100) break;
    if (!s->selected) continue;
    if (p && !p->InRegionF(s->longitude, s->latitude)) continue;
    // The polygon counts only from three corners on; a negative result is treated as outside.
    if (polygon && polygon->size() >= 3 &&
        QZ_InsidePolygon(*polygon, s->longitude, s->latitude) < 0)
      continue;
    // The station's layered model file; a station without one is left out.
    QZ_Earth_LayEHS model(3e10, 3e10);
    // For network BK and station CMB the file is BK_CMB.vel in the model folder.
    if (!model.ReadModelFile(folder + s->network + "_" + s->station + ".vel") ||
        model.layers.empty())
      continue;
    for (int i = 0; i < 201; ++i) {
      const double vp = SeisNetVpAt(model, i * 0.5);
      col[columns][i] = vp;
      sum[std::size_t(i)] += vp;
    }
    v[columns].Set(201, 3, 8, s->station.c_str(), "km/s", 2);
    ++columns;
  }
  const int stationColumns = columns - 1;
  // The mean goes right after the last station column, and is 0 if no station had a model.
  for (int i = 0; i < 201; ++i)
    col[columns][i] = stationColumns > 0 ? sum[std::size_t(i)] / stationColumns : 0;
  v[columns].Set(201, 3, 8, "Vp(mean)", "km/s", 2);
  v[0].Set(201, 100, 0, "Depth", " ", 1);
  table->columnCount = columns + 1;
  table->dataRowCount = 201;
  table->header[0] = "Vp at " + std::to_string(stationColumns) + " stations";
  table->headerCount = 1;
  return 1;
}

// Builds a mesh from the selected stations inside the region and polygon, with the flag as its one
// variable. The caller owns the mesh; nullptr means that the triangulation failed.
std::unique_ptr<QZ_GmapTriMesh> QZ_GmapSeisNet::TriangulateStations(QZ_GeoProj* p) {
  auto mesh = std::make_unique<QZ_GmapTriMesh>("");
  std::vector<QZ_TriMeshPoint>& pts = mesh->GetPointList();
  const std::vector<QZ_Vector2D>* polygon = p ? &p->GetPolygon() : nullptr;
  float most = -1e30f;
  for (const auto& s : stations) {
    if (!s->selected) continue;
    if (p && !p->InRegionF(s->longitude, s->latitude)) continue;
    if (polygon && polygon->size() >= 3 &&
        QZ_InsidePolygon(*polygon, s->longitude, s->latitude) < 0)
      continue;
    QZ_TriMeshPoint n;
    n.x = s->longitude, n.y = s->latitude;
    n.values[0] = s->flag;
    most = std::max(most, float(s->flag));
    pts.push_back(n);
  }
  mesh->varCount = 1;
  mesh->varNames[0] = "Flag";
  // If no station was taken, the start value is still there and 1 serves as the maximum.
  mesh->varMin[0] = 0, mesh->varMax[0] = most > -1e30f ? most : 1;
  mesh->SetTitle("Station");
  if (p) {
    const float* r = p->GetRegionF();
    // The region is stored as east, west, north, south, hence the swapped indices. The small
    // margin keeps stations on the border inside the box.
    mesh->SetDataBox(r[1] - 0.0001f, r[0] + 0.0001f, r[3] - 0.0001f, r[2] + 0.0001f, -1, 1);
  }
  if (!mesh->Triangulate()) return nullptr;
  mesh->InitOptions();
  return mesh;
}

// Lets the base class draw the symbols, then puts polarity marks over them: a bar for each
// station, with a stroke to one side for positive and to the other for negative polarity.
int QZ_GmapSeisNet::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  QZ_Gmap::Draw(dc, ox, oy, p, scale);
  if (!p || p->compactSymbols) return 1;
  const int mask = int(header.rows[8].value);
  const int s = int(100 * GetOptionValue(5));
  const platform::COLORREF colours[3] = {0xFF0000, 0x0000FF, 0x404040};  // blue, red, grey (BGR)
  // One pass per polarity, so each pen is selected only once; the colour index and the pass number
  // are the same.
  for (int pass = 0; pass < 3; ++pass) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 40, colours[pass]));
    // Pairs both lists by index and stops at the shorter one.
    for (std::size_t i = 0; i < stations.size() && i < objects.size(); ++i) {
      const CStationObj& st = *stations[i];
      const int pol = st.polarity > 0 ? 0 : st.polarity < 0 ? 1 : 2;
      if (pol != pass || !st.selected) continue;
      if (!p->InRegionF(st.longitude, st.latitude)) continue;
      // Bit 1 of the mask admits band B and bit 2 band S; a mask of 2 therefore hides the marks of
      // B only. Other bands are not filtered.
      if ((st.band == 'B' && !(mask & 1)) || (st.band == 'S' && !(mask & 2))) continue;
      const platform::POINT at = objects[i]->GetScreenPoint();
      if (at.x == kQZ_NotDrawn) continue;
      if (pass == 0) {
        dc.MoveTo(at.x, at.y);
        dc.LineTo(at.x, at.y + int(1.5 * s));
      } else if (pass == 1) {
        dc.MoveTo(at.x, at.y);
        dc.LineTo(at.x, at.y - int(1.5 * s));
      }
      dc.MoveTo(at.x - s, at.y);
      dc.LineTo(at.x + s, at.y);
    }
  }
  return 1;
}

// Draws each station in the region as a blue cross of three lines, selected or not. The arms have
// a fixed length of 0.1 that does not follow the scale.
int QZ_GmapSeisNet::DrawGL(QZ_GeoProj* p, float scale, float dx, float dy, float dz) {
  if (stations.empty() || !p) return 0;
  // A zScale of 0 counts as 1, so elevations are not flattened to nothing.
  const float vf = scale * (p->zScale != 0 ? p->zScale : 1.0f);
  glColor3f(0, 0, 1);
  glBegin(GL_LINES);
  for (const auto& s : stations) {
    if (!p->InRegionF(s->longitude, s->latitude)) continue;
    double xy[2];
    p->ToMapXYF(s->longitude, s->latitude, xy);
    const float x = float(dx + scale * xy[0]), y = float(dy + scale * xy[1]);
    const float z = dz - s->elevation * vf;
    glVertex3f(x - 0.1f, y, z);
    glVertex3f(x + 0.1f, y, z);
    glVertex3f(x, y - 0.1f, z);
    glVertex3f(x, y + 0.1f, z);
    glVertex3f(x, y, z - 0.1f);
    glVertex3f(x, y, z + 0.1f);
  }
  glEnd();
  return 1;
}

// With toggle set, the station of the object found is switched too, because drawing, triangulation
// and profiles go by the station's own selection. It is looked up by its codes.
QZ_GeoObj* QZ_GmapSeisNet::FindObjectsNear(int x, int y, int toggle) {
  QZ_GeoObj* found = QZ_Gmap::FindObjectsNear(x, y, toggle);
  if (found && toggle) {
    const std::string code = found->GetField(1) + found->GetField(2);
    for (auto& s : stations)
      if (s->network + s->station == code) {
        s->selected = s->selected ? 0 : 1;
        break;
      }
  }
  return found;
}

// Runs the utility chosen in row 9, and only for code 1. Returns 0 if nothing was done, 1 after a
// new model folder, 2 after the items that work on stations, and 4 when a table was handed in for
// the profiles.
int QZ_GmapSeisNet::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  if (code != 1) return 0;
  const int item = int(header.rows[9].value);
  switch (item) {
    case 0: {
      const std::string file = platform::FileDialog::AskOpen("Station file", "(*.txt)|*.txt|");
      if (file.empty()) return 0;
      // The file is read into a temporary layer, so a file that fails leaves this layer unchanged.
      // Merging clones what is new, so the temporary stations can go away afterwards.
      QZ_GmapSeisNet temp("temp", "SeismicNet");
      if (!temp.ReadStationFile(file)) {
        platform::MessageBox::Show(temp.LastError());
        return 0;
      }
      MergeStations(temp.stations);
      return 2;
    }
    case 1: {
      const std::string file =
          platform::FileDialog::AskOpen("Station correction file result (of JHD)", "(*.13)|*.13||");
      if (file.empty()) return 0;
      return LoadStationCorrections(file) ? 2 : 0;
    }
    case 2: {
      // The folder is asked for; the stations keep no instrument response.
      const std::string folder =
          platform::FileDialog::AskFolder("Specify folder containing respose files");
      if (!folder.empty())
        platform::Log(platform::LogLevel::Info, "No response data is read from %s", folder.c_str());
      return 2;
    }
    case 3:
      for (auto& s : stations) s->selected = 1;
      return 2;
    case 4:
      for (auto& s : stations) s->selected = 0;
      return 2;
    case 5: {
      const std::string folder = platform::FileDialog::AskFolder("Path of velocity model");
      if (folder.empty()) return 0;
      header.rows[11].kind = folder;
      return 1;
    }
    case 6: {
      // Asks for the folder only while the row is empty or holds its default text; the answer is
      // stored there for the next run.
      if (header.rows[11].kind.empty() ||
          header.rows[11].kind.find("Not given") != std::string::npos) {
        const std::string folder = platform::FileDialog::AskFolder("Path of velocity model");
        if (folder.empty()) return 0;
        header.rows[11].kind = folder;
      }
      TabulateVelocityProfiles(p, table);
      return table ? 4 : 0;
    }
    case 7: AddVirtualStations(p, header.rows[10].value, int(header.rows[10].value2)); return 2;
    case 8:
      // Both lists are emptied together to keep their indices matched.
      RemoveAllStations();
      DeleteAllObjects();
      return 2;
    default: return 0;
  }
}

// Computes synthetic records for each selected station in the region and collects them in one set.
// The caller has to delete the set; without a source it comes back empty, not null.
QZ_WaveDataSAC_Ex* QZ_GmapSeisNet::MakeSyntheticSet(QZ_GeoProj* region, QZ_SourcePar* source,
                                                    float Mw, float strike, float dip, float rake,
                                                    double sourceLongitude, double sourceLatitude,
                                                    float sourceDepth) {
  auto* set = new QZ_WaveDataSAC_Ex;
  if (!source) return set;
  // The local date and time of the call stamp every record.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  for (const std::unique_ptr<CStationObj>& st : stations) {
    if (!st || !st->selected || st->longitude < -180.0f) continue;
    if (region && !region->InRegionF(st->longitude, st->latitude)) continue;
    const QZ_DistAz da =
        DistanceAzimuth(sourceLatitude, sourceLongitude, st->latitude, st->longitude);
    // Overwrites the distance and azimuth stored in the station, including those that
    // MergeStations brought in.
    st->distance = float(da.km);
    st->azimuth = float(da.azimuth);
    // The source only borrows the station, and still points to the last one used after the return.
    source->station = st.get();
    source->greenBase = QZ_FK::GreenFileName(sourceDepth, 0, st->distance, 0, 1);
    // The distance goes into the name in tenths of a kilometre, rounded down: 123.45 km gives
    // x01234.
    source->outBase =
        platform::StrFormat("syn_%s_x%05d", st->key.c_str(), int(std::floor(st->distance * 10)));
    source->sourceDepth = sourceDepth;
    // Remembers where this station's records begin, so the loop below stamps only those just
    // added.
    const int first = set->recordCount;
    if (source->RunDoubleCouple(st->azimuth, Mw, strike, dip, rake, set) <= 0) continue;
    for (int r = first; r < set->recordCount; ++r) {
      QZ_SacHeader& h = set->sacHeaders[std::size_t(r)];
      // tm_year counts from 1900 and tm_yday from 0, while the header wants the full year and a
      // day that starts at 1.
      h.nzyear = local.tm_year + 1900, h.nzjday = local.tm_yday + 1;
      h.nzhour = local.tm_hour, h.nzmin = local.tm_min, h.nzsec = local.tm_sec, h.nzmsec = 0;
      h.evla = float(sourceLatitude), h.evlo = float(sourceLongitude);
      h.evdp = sourceDepth, h.evel = 0;
      h.mag = Mw, h.user0 = Mw;
      SacSetText(h.kuser0, 8, "mag");
      h.dist = st->distance, h.az = st->azimuth;
      SacSetStationCodes(&h, st->network, st->station);
    }
  }
  return set;
}
