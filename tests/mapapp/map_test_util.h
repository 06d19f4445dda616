#pragma once
// Small helpers shared by the map program's tests: the one Qt application of
// the test program and whole-file reads and writes.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

namespace map_test {

inline void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_mapapp";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

#ifdef LV_SAMPLES
// The sample map with its relief, mesh, sites, catalogue and base map in a
// folder "maps/" of its own under dir; the folder, ending with '/'.
inline std::string CopySampleMap(const QTemporaryDir& dir) {
  const std::string folder = dir.path().toStdString() + "/maps/";
  QDir().mkpath(QString::fromStdString(folder + "map"));
  const std::string samples = LV_SAMPLES;
  WriteAll(folder + "kanto_all.gmp", ReadAll(samples + "/kanto_all.gmp"));
  for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc", "/map/kanto_quakes.eqt",
                        "/map/kanto_heat.xyz", "/map/kanto_base.geo", "/map/kanto_base.prp"})
    WriteAll(folder + f, ReadAll(samples + f));
  for (int k = 0; k <= 3; ++k)
    for (const char* f : {"/map/coast_", "/map/bound_"}) {
      const std::string name = f + std::to_string(k) + ".bin";
      WriteAll(folder + name, ReadAll(samples + name));
    }
  return folder;
}
#endif

}  // namespace map_test
