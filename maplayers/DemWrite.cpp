// Native LEM grids written with 1-, 2- or 4-byte samples, and the KML
// document that lays a picture of the grid over its geographic box. Every
// file goes through the atomic writer: a failed write (a full disk) gives 0
// and leaves any old file as it was.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "maplayers/Dem.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {

// Cells below -29999 count as no data and are left out; a NaN fails each comparison and drops out
// as well. With no valid cell the range comes back inverted, lo = 30000 and hi = -30000, from
// which WriteLemShorts gets m = 30000 and a scale of 1.
void RecomputeRange(const float* v, std::int64_t count, float& lo, float& hi) {
  lo = 30000;
  hi = -30000;
  for (std::int64_t i = 0; i < count; ++i) {
    if (v[i] < -29999) continue;
    if (v[i] < lo) lo = v[i];
    if (v[i] > hi) hi = v[i];
  }
}

// Low byte first on any host. The cast to unsigned makes the shift well defined for negative
// samples: -32000 is 0x8300 and goes out as 00 83.
void PutLe16(unsigned char* b, std::int16_t v) {
  b[0] = static_cast<unsigned char>(std::uint16_t(v) & 0xff);
  b[1] = static_cast<unsigned char>(std::uint16_t(v) >> 8);
}

// The writers do not look at what their single writes return, so the commit is where a failure
// surfaces, is logged and becomes their 0.
bool Finish(platform::AtomicFile& f, const std::string& path) {
  if (f.Commit()) return true;
  platform::LogText(platform::LogLevel::Error, path + ": the grid could not be written");
  return false;
}

}  // namespace

int QZ_Dem::Save(const std::string& p, int valueBytes) {
  if (p.empty()) return 0;
  switch (valueBytes) {
    case 1: return WriteLemBytes(p);
    case 2: return WriteLemShorts(p, true);
    case 4: return WriteLem(p, false);
    default: break;
  }
  // Any other size lets the heights choose. The limits start crossed, and two-byte samples are
  // taken when the first band lies strictly between -30000 and 30000. One cell at -30000 or below
  // forces floats; an empty grid leaves the limits crossed and goes to the shorts.
  float lo = 1e10f, hi = -1e10f;
  const std::int64_t n = std::int64_t(GetColumnCount()) * GetRowCount();
  const float* v = GetHeights();
  for (std::int64_t i = 0; v && i < n; ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
  }
  if (hi < 30000 && lo > -30000) return WriteLemShorts(p, true);
  return WriteLem(p, false);
}

int QZ_Dem::WriteLem(const std::string& p, bool recomputeRange, int version) {
  platform::AtomicFile f;
  if (!f.Open(p, "wb")) return 0;
  const std::int64_t count = std::int64_t(GetColumnCount()) * GetRowCount() * GetBandCount();
  // Works on a copy, so a range recomputed here reaches the file but not the object;
  // WriteLemShorts and WriteLemBytes do change the object's range.
  QZ_LemHeader h = header;
  if (recomputeRange && GetHeights()) RecomputeRange(GetHeights(), count, h.vmin, h.vmax);
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = std::int16_t(version);
  h.valueBytes = 4;
  h.runLength = 0;
  h.frameCount = 1;
  unsigned char raw[QZ_LemHeader::kSize];
  h.Encode(raw);
  f.Write(raw, sizeof raw);
  // Without heights the file is the header alone and still counts as written.
  if (count > 0 && GetHeights()) f.Write(GetHeights(), std::size_t(count) * 4);
  return Finish(f, p) ? 1 : 0;
}

int QZ_Dem::WriteLemShorts(const std::string& p, bool recomputeRange) {
  platform::AtomicFile f;
  if (!f.Open(p, "wb")) return 0;
  const int cols = GetColumnCount(), rows = GetRowCount();
  QZ_LemHeader h = header;
  if (recomputeRange && GetHeights())
    RecomputeRange(GetHeights(), std::int64_t(cols) * rows * GetBandCount(), h.vmin, h.vmax);
  header.vmin = h.vmin;
  header.vmax = h.vmax;
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 3;
  h.valueBytes = 2;
  h.runLength = 0;
  h.frameCount = 1;
  // Only the first band is written, so the file says one band.
  h.bands = 1;
  // For m below 32000 the scale is the finest listed step that keeps samples within 32000 steps of
  // zero, clear of the no-data sample and the 16-bit limit. Heights from -12 to 850 give m = 850
  // and scale 0.1, so 123.46 is stored as 1234.
  const float m = std::max(std::fabs(h.vmin), std::fabs(h.vmax));
  float scale = 10.0f;
  if (m < 32)
    scale = 0.001f;
  else if (m < 320)
    scale = 0.01f;
  else if (m < 3200)
    scale = 0.1f;
  else if (m < 16000)
    scale = 0.5f;
  else if (m < 32000)
    scale = 1.0f;
  h.scale = scale;
  const double factor = 1.0 / scale;
  unsigned char raw[QZ_LemHeader::kSize];
  h.Encode(raw);
  f.Write(raw, sizeof raw);
  std::vector<unsigned char> line(std::size_t(cols) * 2);
  for (int r = 0; r < rows && GetHeights(); ++r) {
    const float* row = GetHeights() + std::int64_t(r) * cols;
    for (int c = 0; c < cols; ++c) {
      const float v = row[c];
      std::int16_t s;
      if (!(v >= -29000)) {  // no data, and cells that hold no number
        s = -32000;
      } else {
        const double x = std::trunc(double(v) * factor);
        // Converting a double outside the 16-bit range is undefined, hence the clamp first: at
        // scale 10 a height of 400000 gives 40000 and is stored as 32767.
        s = std::int16_t(std::clamp(x, -32768.0, 32767.0));
      }
      PutLe16(&line[std::size_t(2 * c)], s);
    }
    f.Write(line.data(), line.size());
  }
  return Finish(f, p) ? 1 : 0;
}

int QZ_Dem::WriteLemBytes(const std::string& p) {
  platform::AtomicFile f;
  if (!f.Open(p, "wb")) return 0;
  // Unlike the two-byte form this one writes all bands, so the header keeps its band count.
  const std::int64_t count = std::int64_t(GetColumnCount()) * GetRowCount() * GetBandCount();
  if (GetHeights()) RecomputeRange(GetHeights(), count, header.vmin, header.vmax);
  QZ_LemHeader h = header;
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 3;
  h.valueBytes = 1;
  h.runLength = 0;
  h.frameCount = 1;
  h.scale = 1.0f;
  unsigned char raw[QZ_LemHeader::kSize];
  h.Encode(raw);
  f.Write(raw, sizeof raw);
  std::vector<unsigned char> buf;
  const float* v = GetHeights();
  constexpr std::int64_t kChunk = 1 << 16;
  for (std::int64_t done = 0; v && done < count; done += kChunk) {
    // The last piece may be shorter: 70000 samples go out as 65536 and then 4464.
    const std::int64_t n = std::min(kChunk, count - done);
    buf.resize(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) {
      const float x = v[done + i];
      // Values outside 0 to 255, no data among them, become 0 and can't be told from a real 0
      // afterwards. The rest lose their fraction, so 254.9 becomes 254.
      buf[std::size_t(i)] = (x < 0 || x > 255) ? 0 : static_cast<unsigned char>(x);
    }
    f.Write(buf.data(), buf.size());
  }
  return Finish(f, p) ? 1 : 0;
}

int QZ_Dem::WriteKmlGroundOverlay(const std::string& kmlPath, const std::string& description) {
  platform::AtomicFile f;
  if (!f.Open(kmlPath, "w")) return 0;
  const std::size_t k = kmlPath.find_last_of("/\\");
  std::string picture = k == std::string::npos ? kmlPath : kmlPath.substr(k + 1);
  // The link is a bare file name, so the picture has to lie beside the KML. The last three
  // characters are swapped, which counts on a three-letter extension: out/map.kml refers to
  // map.jpg.
  picture = picture.size() >= 3 ? picture.substr(0, picture.size() - 3) + "jpg" : "jpg";
  std::string text;
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
  text += "  <Folder>\n";
  text += "    <name>Ground Overlays</name>\n";
  text += "    <description>Deformation and Coulomb stress</description>\n";
  text += "    <GroundOverlay>\n";
  text += "      <name>Deformation overlay on terrain</name>\n";
  text += "      <description>" + platform::XmlEscape(description) + "</description>\n";
  text += "      <Icon>\n";
  text += "        <href>" + platform::XmlEscape(picture) + "</href>\n";
  text += "      </Icon>\n";
  text += "      <LatLonBox>\n";
  char buf[256];
  // Must stay in step with the names below: y1 is the north edge, y0 the south, x1 the east and x0
  // the west.
  const double edges[4] = {header.y1, header.y0, header.x1, header.x0};
  const char* names[4] = {"north", "south", "east", "west"};
  for (int i = 0; i < 4; ++i) {
    platform::SPrintC(buf, sizeof buf, "\t    <%s>%f</%s>\n", names[i], edges[i], names[i]);
    text += buf;
  }
  text += "\t    <rotation>0.0</rotation>\n";
  text += "      </LatLonBox>\n";
  text += "    </GroundOverlay>\n";
  text += "  </Folder>\n";
  text += "</kml>\n";
  f.Write(text);
  return Finish(f, kmlPath) ? 1 : 0;
}
