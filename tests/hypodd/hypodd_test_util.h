#pragma once
// Fixtures of the relocation tests: a scratch folder, copies of the example
// files, and readers of the differential-time and result layouts that do not
// go through the engine.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ddtest {

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/ddtestXXXXXX";
    char* p = mkdtemp(tmpl);
    path_ = p ? std::string(p) : std::string("/tmp");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

inline std::string Data(const std::string& name) {
  return std::string(LV_HYPODD_DATA) + "/" + name;
}

inline void CopyInto(const TempDir& dir, const std::string& from, const std::string& as) {
  std::filesystem::copy_file(Data(from), dir / as,
                             std::filesystem::copy_options::overwrite_existing);
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
}

struct DtLine {
  std::string station;
  double t1 = 0, t2 = 0, w = 0;
  char phase = 0;
};
struct DtPair {
  int id1 = 0, id2 = 0;
  std::vector<DtLine> lines;
};
// Pairs of a catalogue differential-time file, in file order.
inline std::vector<DtPair> ReadDtCt(const std::string& path) {
  std::vector<DtPair> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    if (!line.empty() && line[0] == '#') {
      std::string hash;
      DtPair p;
      s >> hash >> p.id1 >> p.id2;
      out.push_back(p);
      continue;
    }
    DtLine d;
    if (out.empty() || !(s >> d.station >> d.t1 >> d.t2 >> d.w >> d.phase)) continue;
    out.back().lines.push_back(d);
  }
  return out;
}

struct RelocLine {
  int id = 0, cluster = -1;
  double lat = 0, lon = 0, depth = 0, x = 0, y = 0, z = 0;
  int fields = 0;
};
// Lines of a result file (the engine's 18 columns or hypoDD's 24).
inline std::vector<RelocLine> ReadReloc(const std::string& path) {
  std::vector<RelocLine> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::vector<double> v;
    double x;
    while (s >> x) v.push_back(x);
    if (v.size() < 18) continue;
    RelocLine r;
    r.fields = int(v.size());
    r.id = int(v[0]);
    r.lat = v[1];
    r.lon = v[2];
    r.depth = v[3];
    r.x = v[4];
    r.y = v[5];
    r.z = v[6];
    r.cluster = int(v.back());
    out.push_back(r);
  }
  return out;
}

// Distance in metres between two hypocentres (flat, short distances).
inline double Metres(const RelocLine& a, const RelocLine& b) {
  const double dy = (a.lat - b.lat) * 111194.9;
  const double dx = (a.lon - b.lon) * 111194.9 * std::cos(a.lat * M_PI / 180);
  const double dz = (a.depth - b.depth) * 1000;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A number after a text of a log line ("> events selected =").
inline double LogValue(const std::string& log, const std::string& key) {
  const std::size_t k = log.find(key);
  if (k == std::string::npos) return -1;
  return std::atof(log.c_str() + k + key.size());
}

}  // namespace ddtest
