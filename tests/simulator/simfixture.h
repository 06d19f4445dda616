#pragma once
// Projects and decks for the coupling tests, run against our stand-in of
// the simulator library (its folder is the simulator-folder setting).
#include <QTemporaryDir>
#include <cstdarg>
#include <tuple>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "platform/StrFormat.h"
#include "simulator/SimLibrary.h"

namespace simfix {

struct Element {
  std::string name;
  double volume;
  double x, y, z;
  int rock = 1;
  bool inactive = false;
};

struct Connection {
  std::string a, b;
  int dir;
  double d1, d2, area;
};

using platform::StrFormat;

// The deck blocks in fixed columns.
inline std::string Rocks(const std::vector<std::pair<std::string, double>>& rocks,
                         double poro = 0.25, double com = 1e-9) {
  std::string s = "ROCKS----1----*----2----*----3----*----4----*----5----*----6----*----7\n";
  for (const auto& [name, k] : rocks) {
    s += StrFormat("%-5s%5d%10.4E%10.4E%10.4E%10.4E%10.4E%10.4E%10.4E\n", name.c_str(), 1, 2600.0,
                   poro, k, k, k, 2.0, 1000.0);
    s += StrFormat("%10.4E\n", com);
  }
  return s + "\n";
}

inline std::string Eleme(const std::vector<Element>& els) {
  std::string s = "ELEME----1----*----2----*----3----*----4----*----5----*----6----*----7\n";
  for (const Element& e : els)
    s += StrFormat("%-5s%10s%5d%10.4E%20s%10.3E%10.3E%10.3E%s\n", e.name.c_str(), "", e.rock,
                   e.volume, "", e.x, e.y, e.z, e.inactive ? "I" : "");
  return s + "\n";
}

inline std::string Conne(const std::vector<Connection>& cs) {
  std::string s = "CONNE----1----*----2----*----3----*----4----*----5----*----6----*----7\n";
  for (const Connection& c : cs)
    s += StrFormat("%-5s%-5s%15s%5d%10.4E%10.4E%10.4E%10.4E\n", c.a.c_str(), c.b.c_str(), "", c.dir,
                   c.d1, c.d2, c.area, 0.0);
  return s + "\n";
}

inline std::string Incon(const std::vector<std::tuple<std::string, double, double>>& v) {
  std::string s = "INCON----1----*----2----*----3----*----4----*----5----*----6----*----7\n";
  for (const auto& [name, p, t] : v) s += StrFormat("%-5s\n%20.13E%20.13E\n", name.c_str(), p, t);
  return s + "\n";
}

inline std::string Gener(const std::string& elem, double rate) {
  return "GENER----1----*----2----*----3----*----4----*----5----*----6----*----7\n" +
         StrFormat("%-5s%-5s%30s%10.4E\n", elem.c_str(), "inj 1", "", rate) + "\n";
}

inline std::string ElementName(int i) { return StrFormat("A%04d", i); }

// A project text with the deck inside a "<toughp_input s=create" section.
inline std::string Project(const std::string& lib, const std::string& deck,
                           const std::string& after = "", const std::string& mode = "") {
  return "<FenrikVyr title=\"test\">\n<header lib=" + lib + (mode.empty() ? "" : " mode=" + mode) +
         " version=1>\n<scalling l=m t=second>\n<toughp_input s=create file=deck.txt>\n" + deck +
         "</toughp_input>\n" + after + "</FenrikVyr>\n";
}

inline void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) out.push_back(line);
  return out;
}

// A private profile whose simulator folder is the stand-in's, and a call log.
struct Env {
  QTemporaryDir dir;
  std::string log;
  Env() {
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    QZ_SetSimulatorFolder(LV_SIMLIB_DIR);
    log = dir.path().toStdString() + "/calls.log";
    setenv("SIMLIB_LOG", log.c_str(), 1);
    unsetenv("SIMLIB_FAIL_STEP");
  }
  ~Env() {
    unsetenv("SIMLIB_LOG");
    unsetenv("SIMLIB_FAIL_STEP");
  }
  std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
  std::vector<std::string> Calls() const { return Lines(Read(log)); }
  void ClearLog() const { std::remove(log.c_str()); }
};

}  // namespace simfix
