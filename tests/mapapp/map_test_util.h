#pragma once
// Small helpers shared by the map program's tests: the one Qt application of
// the test program and whole-file reads and writes.
#include <QApplication>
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

}  // namespace map_test
