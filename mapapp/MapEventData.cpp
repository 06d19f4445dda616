// The catalogue's event data folders: the SAC sets of the selected events
// collected from a folder of sets.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/DateTime.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapPsEq.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

// Copies the .sacs files in from that match the layer's ranges and the chosen area, and returns
// how many were written. Tests run from cheap to costly: the name, the time held in the name, then
// the headers read from the file. A null report is allowed.
int CTerrovaDoc::CollectEventSacs(QZ_GmapPs_EQ* layer, QZ_GeoProj* proj, const std::string& from,
                                  const std::string& to, const std::vector<QZ_Vector2D>* polygon,
                                  std::string* report) {
  namespace fs = std::filesystem;
  if (!layer || !proj) return 0;
  // The range limits and the file times below both have refTime subtracted, so they compare on the
  // same scale.
  const double t1 = layer->header.lower[2] - layer->refTime,
               t2 = layer->header.upper[2] - layer->refTime;
  const float* region = proj->GetRegionF();
  std::vector<QZ_XY> poly;
  // Fewer than three points enclose no area; poly then stays empty and the projection's region
  // rectangle decides instead.
  if (polygon && polygon->size() >= 3)
    for (const QZ_Vector2D& v : *polygon) poly.push_back({v.x, v.y});
  std::error_code ec;
  std::vector<fs::path> names;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || !it->is_regular_file(ec)) continue;
    if (name.size() > 5 && name.substr(name.size() - 5) == ".sacs") names.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the copying order, and so the failure named in
  // the report, repeatable.
  std::sort(names.begin(), names.end());
  int collected = 0, failed = 0;
  std::string why;
  for (const fs::path& path : names) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, ms = 0;
    // The name must begin with six numbers joined by underscores, the last being milliseconds
    // within the minute: 2001_2_3_4_5_6500.sacs gives 6.5 seconds. Text after the sixth number is
    // ignored.
    if (std::sscanf(path.filename().string().c_str(), "%d_%d_%d_%d_%d_%d", &y, &mo, &d, &h, &mi,
                    &ms) != 6)
      continue;
    const double t = JulianDayOfDate(y, mo, d, h, mi, float(ms * 0.001), 0) - layer->refTime;
    if (t < t1 || t > t2) continue;
    QZ_WaveDataSAC_Ex set;
    if (set.ReadSacsFile(path.string()) <= 0 || set.sacHeaders.empty()) continue;
    // The first trace's header speaks for the whole set in the depth, user0 and position tests;
    // values equal to a limit pass.
    const QZ_SacHeader& s = set.sacHeaders[0];
    if (s.evdp < layer->header.lower[0] || s.evdp > layer->header.upper[0]) continue;
    if (s.user0 < layer->header.lower[1] || s.user0 > layer->header.upper[1]) continue;
    if (!poly.empty()) {
      // Only a negative result rejects the set, and with a polygon the region rectangle is not
      // tested.
      if (QZ_Geometry::InsidePolygon(poly, s.evlo, s.evla) < 0) continue;
    } else if (s.evlo < region[QZ_GeoProj::kWest] || s.evlo > region[QZ_GeoProj::kEast] ||
               s.evla < region[QZ_GeoProj::kSouth] || s.evla > region[QZ_GeoProj::kNorth]) {
      continue;
    }
    // The copy beside the others in the output folder, whole or not at all.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::AtomicFile out;
    // The folder and the name are joined as they are, so to must end with a path separator.
    const std::string target = to + path.filename().string();
    // Commit comes last, after the source has opened and all bytes are written, so an earlier
    // failure leaves no partial target. A failed set is counted and the loop goes on.
    if (!in || !out.Open(target, "wb") || !out.Write(bytes) || !out.Commit()) {
      ++failed;
      // Only the first failure's reason is kept; the report gives it beside the total number of
      // failures.
      if (why.empty()) why = target + ": " + (out.Error().empty() ? "not written" : out.Error());
      continue;
    }
    ++collected;
  }
  if (report) {
    *report = std::to_string(collected) + " SAC sets of the selected events copied to " + to;
    if (failed) *report += "; " + std::to_string(failed) + " could not be written (" + why + ")";
  }
  return collected;
}
