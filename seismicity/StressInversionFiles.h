#pragma once
// The text of the stress inversion's files, private to the inversion's
// source files: a whole file read within the readers' limit, its lines and
// their leading numbers, the base name of a data file, and the heads the
// runs write and the readers of their results write again.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/Tokens.h"
#include "platform/StrFormat.h"

inline constexpr double kStrInvDeg = 0.017453292519943295;
// Largest file the readers take in.
inline constexpr std::size_t kStrInvMaxFile = std::size_t(512) << 20;

// The whole file, false when it cannot be read or is larger than the readers take.
inline bool StrInvSlurp(const char* path, std::string& text) {
  std::ifstream in(path ? path : "", std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || std::size_t(size) > kStrInvMaxFile) return false;
  in.seekg(0);
  text.resize(static_cast<std::size_t>(size));
  in.read(text.data(), size);
  return bool(in) || in.gcount() == size;
}

inline std::vector<std::string> StrInvLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string l = text.substr(p, e - p);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
    p = e + 1;
  }
  return lines;
}

// Leading numbers of a line: the first `ints` must be whole numbers, the
// rest any finite number; the count of fields read (stops at the first that
// does not fit).
inline int StrInvFields(const char* s, int ints, int most, int* iv, double* fv) {
  int k = 0;
  while (k < most) {
    while (*s == ' ' || *s == '\t' || *s == ',') ++s;
    if (!*s) break;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v)) break;
    if (k < ints) {
      if (v != std::floor(v) || std::fabs(v) > 1e9) break;
      iv[k] = int(v);
    } else {
      fv[k - ints] = v;
    }
    s = end;
    ++k;
  }
  return k;
}

inline std::string StrInvBase(const std::string& path) {
  const std::string name = GetFileNamePart(path, false);
  return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

inline constexpr const char* kStrInvSymbols =
    "[SYMBOL]\nSIZE=5\n 1 0 1 300\n 2 1 2 250\n 3 2 3 200\n 4 3 4 150\n 5 5 9 100\n"
    "COLOR=4\n 1   0   9 10  0   0   0     0     0  255\n 2  10  19 10  0   0   0    64    64  "
    "255\n"
    " 3  20  29 10  0   0   0   128   128  255\n 4  30  39 10  0   0   0   192   192  255\n"
    "POLYLINE=  4\n    0 -100\n -125  100\n  125  100\n   0  -100\n[FORM]\nNull\n[DATA-SHORT]\n";

inline constexpr const char* kStrInvSection =
    "Normalized stress tensor, (s2-s3)/(s1-s3), str1, pl1, str2, pl2, str3, pl3\n";

inline std::string StrInvMapHeader(const std::string& base, float w, float s, float e, float n) {
  std::string h = "[GEO_OBJ_FILE_VER1.0 TRI_MESH]\n";
  h += "Stress inversion: " + base + "\n";
  h += platform::StrFormat("RANGE= %f %f %f %f\n", w, s, e, n);
  return h;
}

inline std::string StrInvFaultHeader(const std::string& base, bool uncert) {
  std::string h = "!Favorable faults under estimated stress regime from " + base + "\n";
  h += "!ref=\"Write a reference here\"\n!lnk=\"Write a link here\"\n";
  h += uncert ? "!time zone: 0.0, Fai(S2-S3)/(S1-S3)\n" : "!time zone: 0.0, Fai=(S2-S3)/(S1-S3)\n";
  h += "!Date            La(deg)\tLo(deg)\tDepth(km)\tMw\tstrike1\tdip1\tslip1\n";
  return h;
}
