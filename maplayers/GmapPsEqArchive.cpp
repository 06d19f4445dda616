// The catalogue's events looked up in an archive of event SEED files by year
// and month: each found file copied under its time tag, and the catalogue of
// the events found.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/DateTime.h"
#include "maplayers/GeoXY.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapPsEq.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace {

// Files above this are not archive event files; their copy is refused.
constexpr std::uintmax_t kEqArchiveCopyLimit = std::uintmax_t(4) << 30;

// A whole-file copy through the atomic writer, the size checked first.
bool EqArchiveCopy(const std::string& from, const std::string& to, std::string* why) {
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(from, ec);
  if (ec || bytes > kEqArchiveCopyLimit) {
    *why = from + (ec ? ": " + ec.message() : std::string(": larger than 4 GiB"));
    return false;
  }
  std::ifstream in(from, std::ios::binary);
  std::string data;
  data.reserve(size_t(bytes));
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  platform::AtomicFile out;
  if (!in.good() && !in.eof()) {
    *why = from + ": cannot be read";
    return false;
  }
  if (!out.Open(to, "wb") || !out.Write(data) || !out.Commit()) {
    *why = to + ": " + (out.Error().empty() ? std::string("not written") : out.Error());
    return false;
  }
  return true;
}

}  // namespace

std::string QZ_GmapPs_EQ::ArchiveSeedName(int y, int mo, int d, int h, int mi, double s) {
  char name[64];
  const int whole = int(std::floor(s));
  if (s - whole >= 0.95)
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d10.QEN.SEED", y, mo, d, h, mi, whole);
  else
    std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%03d.QEN.SEED", y, mo, d, h, mi,
                  int(std::lround(s * 10)));
  return name;
}

int QZ_GmapPs_EQ::WriteEqtAndSeedList(QZ_GeoProj*, const std::string& rootIn,
                                      const std::string& outputIn,
                                      const std::vector<QZ_Vector2D>* polygon) {
  namespace fs = std::filesystem;
  error_.clear();
  std::string root = rootIn, output = outputIn;
  if (!root.empty() && root.back() != '/') root += '/';
  if (!output.empty() && output.back() != '/') output += '/';
  std::error_code ec;
  fs::create_directories(output + "seed", ec);
  if (!fs::is_directory(output + "seed", ec)) {
    error_ = "The folder " + output + "seed/ cannot be made.";
    return 0;
  }
  platform::AtomicFile eqt;
  if (!eqt.Open(output + "Earthquake.eqt", "w")) {
    error_ = "Cannot write " + output + "Earthquake.eqt: " + eqt.Error();
    return 0;
  }
  eqt.Printf("! time zone: %5.2f\n", double(timeZone));
  eqt.Printf("! EQT catalogue simulated by Lunavex_Map\n! \n");
  eqt.Printf("yyyy\tmm\tdd\thh\tMM\tss.ss\t+nn.nnnn\t+eee.eeee\tddd.dd\tm.mm\n");
  std::vector<QZ_XY> poly;
  if (polygon && polygon->size() >= 3)
    for (const QZ_Vector2D& v : *polygon) poly.push_back({v.x, v.y});
  int written = 0, uncopied = 0;
  std::string why;
  for (const QZ_EqEvent& e : quakes) {
    if (e.state == -1) continue;
    if (e.state == -2) break;
    if (!poly.empty() && QZ_Geometry::InsidePolygon(poly, e.longitude, e.latitude) < 0) continue;
    // The event's time in zone 0.
    int y = e.year, mo = e.month, d = e.day, h = e.hour, mi = e.minute;
    double s = e.second;
    if (std::fabs(timeZone) > 0.1f) ShiftCivilTime(y, mo, d, h, mi, s, -double(timeZone) * 3600);
    // The tries 0, -0.05, +0.05, -0.10, ... while the shift is below 19.95 s.
    std::string found;
    int fy = 0, fmo = 0, fd = 0, fh = 0, fmi = 0;
    double fs_ = 0;
    for (int k = 0; found.empty(); ++k) {
      const double shift = (k == 0 ? 0.0 : (k % 2 ? -1.0 : 1.0) * 0.05 * ((k + 1) / 2));
      if (std::fabs(shift) >= 19.95 - 1e-9) break;
      int ty = y, tmo = mo, td = d, th = h, tmi = mi;
      double ts = s;
      // Steps of whole hundredths of a second, so that names round the same
      // way for every try.
      ShiftCivilTime(ty, tmo, td, th, tmi, ts, shift);
      ts = std::round(ts * 1e4) / 1e4;
      char folder[32];
      std::snprintf(folder, sizeof folder, "%04d/%04d%02d/", ty, ty, tmo);
      const std::string path = root + folder + ArchiveSeedName(ty, tmo, td, th, tmi, ts);
      if (fs::is_regular_file(path, ec)) {
        found = path;
        fy = ty, fmo = tmo, fd = td, fh = th, fmi = tmi, fs_ = ts;
      }
    }
    if (found.empty()) continue;
    char tag[64];
    std::snprintf(tag, sizeof tag, "%04d_%02d_%02d_%02d_%02d_%05d.seed", fy, fmo, fd, fh, fmi,
                  int(std::lround(fs_ * 1000)));
    std::string reason;
    const int flag = EqArchiveCopy(found, output + "seed/" + tag, &reason) ? 2 : 1;
    if (flag == 1) {
      ++uncopied;
      if (why.empty()) why = reason;
      platform::Log(platform::LogLevel::Warning, "SEED file not copied: %s", reason.c_str());
    }
    eqt.Printf("%04d\t%02d\t%02d\t%02d\t%02d\t%05.2f\t%08.4f\t%09.4f\t%06.2f\t%4.2f\t%1d\n",
               int(e.year), int(e.month), int(e.day), int(e.hour), int(e.minute), double(e.second),
               e.latitude, e.longitude, double(e.depth), double(e.magnitude), flag);
    ++written;
  }
  if (!eqt.Commit()) {
    error_ = "Cannot write " + output + "Earthquake.eqt: " + eqt.Error();
    return 0;
  }
  if (uncopied) error_ = std::to_string(uncopied) + " SEED files could not be copied (" + why + ")";
  return written;
}
