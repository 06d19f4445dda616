// Cut-and-paste moment-tensor inversion: reading the input file, and the
// station names and file tokens of its records.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "core/TextReader.h"
#include "earth/CAP.h"
#include "earth/CapRunSetup.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"

namespace {

// Capacity of the one line buffer that the whole reader shares, terminator included.
constexpr int kLineSize = 2048;

bool DataLine(platform::File* f, char* buf) { return ReadDataLine(buf, f, kLineSize); }

// Parses numbers from the start of s and returns how many it got, leaving the rest of v untouched,
// so callers judge a line by the count. Runs of blanks, tabs and commas after a number are skipped
// as one separator: "35, 70 km" with n = 3 gives 2.
int ScanFloats(const char* s, float* v, int n) {
  int got = 0;
  const char* p = s;
  while (got < n) {
    char* end = nullptr;
    const float x = platform::StrToFloat(p, &end);
    if (end == p) break;
    // A parsed "nan" or "inf" ends the scan like text does, so no caller receives a non-finite
    // value.
    if (!std::isfinite(x)) break;
    v[got++] = x;
    p = end;
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
  }
  return got;
}

bool OneFloat(platform::File* f, char* buf, float& v) {
  return DataLine(f, buf) && ScanFloats(buf, &v, 1) == 1;
}
// Reads the integer as a float and truncates toward zero, so "2.9" gives 2. The 1e8 bound keeps
// the cast within the range of int.
bool OneInt(platform::File* f, char* buf, int& v) {
  float x = 0;
  if (!OneFloat(f, buf, x) || std::fabs(x) > 1e8f) return false;
  v = static_cast<int>(x);
  return true;
}

// Ray-crossing test; points on the boundary count as inside closely enough

}  // namespace

std::string CapFileToken(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
          c == '+'))
      c = '_';
  // Separators are already '_' here, so only a leading dot still matters: "../a" is ".._a" by now
  // and ends as "_._a".
  if (!s.empty() && s[0] == '.') s[0] = '_';
  if (s.size() > 64) s.resize(64);
  return s;
}

// Offset 19 is the 20th character; the size test also keeps substr from throwing on a shorter
// name.
std::string CapStationTail(const std::string& name) {
  return name.size() > 19 ? name.substr(19) : std::string();
}

// ---------------------------------------------------------------------------
// The input file.

int ReadCapInput(platform::File* f, QZ_CapInput& in, std::string* error) {
  platform::CNumericScope c;
  // Gives every failure exit one form: store the reason if the caller wants it, return -1. Fields
  // read so far stay filled in.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  if (!f) return fail("no input");
  std::string line;
  bool found = false;
  while (f->ReadString(line)) {
    if (line.find("grn=") != std::string::npos) {
      found = true;
      break;
    }
    // Only lines ahead of the first "grn=" line are searched. An "EQ:" without three numbers is
    // ignored, and a later complete one replaces an earlier one.
    const size_t eq = line.find("EQ:");
    if (eq != std::string::npos) {
      float v[3];
      if (ScanFloats(line.c_str() + eq + 3, v, 3) == 3) {
        in.eventLat = v[0];
        in.eventLon = v[1];
        in.eventDepth = v[2];
        in.hasEvent = true;
      }
    }
  }
  if (!found) return 0;
  std::vector<char> storage(kLineSize);
  char* buf = storage.data();
  // Puts the "grn=" line into buf so that the loop meets the first set as it meets later ones,
  // with the header line already read.
  std::snprintf(buf, kLineSize, "%s", line.c_str());
  // Green-function sets with their regions, up to the "_sac" line.
  for (;;) {
    // Five is also the size of the regions and greenFolders arrays in QZ_CAP.
    if (in.sets.size() >= 5) return fail("more than 5 Green-function sets");
    QZ_CapInput::GreenSet set;
    set.folder = GetKeyQuoted(buf, "=", "");
    if (set.folder.size() > 255) return fail("Green-function folder longer than 255 characters");
    // The folder name can carry the surface height in metres: "SurfaceH_1500" is read as 1500 and
    // stored as 1.5 km. Without a number the height stays 0.
    if (const char* h = std::strstr(set.folder.c_str(), "SurfaceH")) {
      h += 8;
      while (*h == '=' || *h == '_' || *h == ' ') ++h;
      float v = 0;
      if (ScanFloats(h, &v, 1) == 1) set.surfaceHeight = v * 0.001f;
    }
    bool sacLine = false;
    for (;;) {
      if (!DataLine(f, buf)) return fail("the input ends before the \"_sac\" line");
      float v[2];
      // Lines starting with two numbers are polygon points. The first other line ends the region
      // and stays in buf, as either the next set's header or the "_sac" line.
      if (ScanFloats(buf, v, 2) == 2) {
        if (set.region.size() >= 100000) return fail("too many polygon points");
        set.region.push_back({v[0], v[1]});
        continue;
      }
      sacLine = std::strstr(buf, "_sac") != nullptr;
      break;
    }
    in.sets.push_back(std::move(set));
    if (sacLine) break;
    if (!std::strstr(buf, "grn")) return fail(std::string("unexpected line: ") + buf);
  }
  // buf still holds the "_sac" line that ended the loop, so nothing is read before this.
  in.sacFolder = GetKeyQuoted(buf, "=", "");
  if (in.sacFolder.size() > 255) return fail("SAC folder longer than 255 characters");
  if (!DataLine(f, buf)) return fail("no model identifier");
  in.modelId = GetKeyQuoted(buf, "=", "");
  if (in.modelId.size() > 63) in.modelId.resize(63);
  if (!OneFloat(f, buf, in.sourceDepth) || !OneFloat(f, buf, in.stationDepth))
    return fail("no source or station depth");
  if (!OneInt(f, buf, in.directivity)) return fail("no directivity flag");
  // Only the value 1 is followed by a parameter line; reading one for another value would shift
  // all later lines.
  if (in.directivity == 1) {
    float v[5];
    if (!DataLine(f, buf) || ScanFloats(buf, v, 5) != 5) return fail("unreadable directivity line");
    in.hasDirectivityLine = true;
    in.dirVp = v[0];
    in.dirVs = v[1];
    in.dirRise = v[2];
    in.dirDuration = v[3];
    in.dirDirection = v[4];
  }
  // The order of these pointers is the order of the lines in the input.
  float* six[6] = {&in.pnlWindow,    &in.surfaceWindow, &in.pnlShift,
                   &in.surfaceShift, &in.fmThreshold,   &in.tie};
  for (float* p : six)
    if (!OneFloat(f, buf, *p)) return fail("unreadable window, shift or threshold line");
  if (!OneInt(f, buf, in.repeat)) return fail("no repeat count");
  // Without repeats the next raw line, the weights the writer comments out
  // with "! ", is discarded.
  if (in.repeat >= 1 ? !DataLine(f, buf) : !f->ReadString(line)) return fail("no cut-off line");
  if (in.repeat >= 1) {
    float v[5];
    const int n = ScanFloats(buf, v, 5);
    // Values are stored in reverse: "10 20 30 40 50" puts 10 in cutoff[4] and 50 in cutoff[0].
    // With fewer than five, the low indices keep their default.
    for (int i = 0; i < n; ++i) in.cutoff[4 - i] = v[i];
  }
  if (!OneInt(f, buf, in.bootstrap)) return fail("no bootstrap count");
  if (in.bootstrap > 100000) return fail("bootstrap count above 100000");
  float* nine[9] = {&in.vpVs,      &in.mu,           &in.vP,        &in.vLove,       &in.vRayleigh,
                    &in.powerBody, &in.powerSurface, &in.weightPnl, &in.dofPerSample};
  for (float* p : nine)
    if (!OneFloat(f, buf, *p)) return fail("unreadable velocity, power or weight line");
  if (!OneInt(f, buf, in.velocityCode) || !OneInt(f, buf, in.otherMinima))
    return fail("no velocity code or other-minima factor");
  if (!DataLine(f, buf)) return fail("no source time function line");
  if (const char* t = std::strstr(buf, "TAP=")) {
    float v[3];
    if (ScanFloats(t + 4, v, 3) != 3) return fail("unreadable TAP= line");
    in.dt = v[0];
    in.srcDuration = v[1];
    in.srcRise = v[2];
    if (!(in.dt > 1e-5f) || in.dt > 100) return fail("sampling interval out of range");
    // A duration of at most 0.001 announces a sample count and that many index/value lines. The
    // index is not used; samples are kept in file order.
    if (!(in.srcDuration > 0.001f)) {
      int m = 0;
      if (!OneInt(f, buf, m) || m < 1 || m > 100000) return fail("unreadable source sample count");
      double sum = 0;
      for (int i = 0; i < m; ++i) {
        float v2[2];
        if (!DataLine(f, buf) || ScanFloats(buf, v2, 2) != 2)
          return fail("unreadable source sample");
        in.sourceSamples.push_back(v2[1]);
        sum += v2[1];
      }
      if (!(std::fabs(sum) > 0)) return fail("source samples sum to zero");
      // Scales the samples to a sum of 1, so 1, 2, 1 becomes 0.25, 0.5, 0.25; the zero-sum test
      // above protects the division.
      for (double& s : in.sourceSamples) s /= sum;
    }
  } else {
    // Without "TAP=" the first blank-delimited word is the SAC path, with or without a "SAC="
    // prefix.
    in.sourceFromSac = true;
    std::string word;
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && *p != ' ' && *p != '\t') word.push_back(*p++);
    if (word.rfind("SAC=", 0) == 0) word = word.substr(4);
    in.sourceSacPath = word;
  }
  if (!DataLine(f, buf) || ScanFloats(buf, in.corners, 4) < 2)
    return fail("unreadable corner frequencies");
  const char* keys[6] = {"m0=", "iso=", "clvd=", "strike=", "dip=", "rake="};
  // Position alone decides which range a line fills: the text before '=' is not compared with the
  // key, which serves only the error messages.
  for (int k = 0; k < 6; ++k) {
    if (!DataLine(f, buf)) return fail(std::string("no ") + keys[k] + " line");
    const char* eq = std::strchr(buf, '=');
    if (!eq || ScanFloats(eq + 1, in.range[k], 3) != 3)
      return fail(std::string("unreadable ") + keys[k] + " line");
    if (k >= 3) {
      const float lo = in.range[k][0], hi = in.range[k][1], st = in.range[k][2];
      // The step is tested first so that the division is valid. An axis may have 3600 steps, such
      // as 0 to 360 by 0.1.
      if (!(st > 0) || hi < lo || (hi - lo) / st > 3600)
        return fail(std::string("unusable grid on the ") + keys[k] + " line");
    } else if (in.range[k][1] < in.range[k][0]) {
      return fail(std::string("minimum above maximum on the ") + keys[k] + " line");
    }
  }
  // Each axis counts both ends: 0 to 355 by 5 is 72 points. Three axes at their limit give about
  // 4.7e10 cells, too many for an int.
  long long cells = 1;
  for (int k = 3; k < 6; ++k)
    cells *= CapRoundF((in.range[k][1] - in.range[k][0]) / in.range[k][2]) + 1;
  if (cells > 20000000) return fail("strike/dip/rake grid larger than 20 million points");
  if (!DataLine(f, buf)) return fail("no station count");
  // A line containing "ption" may precede the counts and is skipped.
  if (std::strstr(buf, "ption") && !DataLine(f, buf)) return fail("no station count");
  // The second count may be absent and then stays 0. The upper bounds keep the casts and the sum
  // within int.
  float counts[2] = {0, 0};
  if (ScanFloats(buf, counts, 2) < 1 || counts[0] < 0 || counts[1] < 0 || counts[0] > 1e6f ||
      counts[1] > 1e6f)
    return fail("unreadable station counts");
  in.waveformStations = static_cast<int>(counts[0]);
  in.firstMotionStations = static_cast<int>(counts[1]);
  in.listedStations = in.waveformStations + in.firstMotionStations;
  // Stations past the limit are not read; QZ_CapSolution has per-station arrays of this size.
  const int n = std::min(in.listedStations, kCapMaxStations);
  for (int i = 0; i < n; ++i) {
    if (!DataLine(f, buf)) return fail("the input ends inside the station list");
    QZ_CapInput::StationLine s;
    const char* comma = std::strchr(buf, ',');
    if (!comma) return fail(std::string("station line without ',': ") + buf);
    // The name is everything before the first comma, inner blanks included. The cast gives both
    // iterators the same type, which assign needs.
    s.name.assign(static_cast<const char*>(buf), comma);
    while (!s.name.empty() && (s.name[0] == ' ' || s.name[0] == '\t')) s.name.erase(0, 1);
    while (!s.name.empty() && (s.name.back() == ' ' || s.name.back() == '\t')) s.name.pop_back();
    if (s.name.size() > 99) s.name.resize(99);
    float v[11];
    const int got = ScanFloats(comma + 1, v, 11);
    // Nine numbers are required: one unused, three polarities, five flags. The tenth and eleventh
    // are optional and default to -1 and 0.
    if (got < 9) return fail("unreadable station line: " + s.name);
    s.unused = v[0];
    // Clamping comes before the cast, so a huge number cannot overflow the int: 12 becomes 9.
    for (int k = 0; k < 3; ++k) s.polarity[k] = static_cast<int>(std::clamp(v[1 + k], -9.f, 9.f));
    for (int k = 0; k < 5; ++k)
      s.flags[k] = static_cast<int>(std::clamp(v[4 + k], -1000.f, 1000.f));
    if (got > 9) s.tp = v[9];
    if (got > 10) s.surfaceShift = v[10];
    in.stations.push_back(std::move(s));
  }
  return 1;
}
