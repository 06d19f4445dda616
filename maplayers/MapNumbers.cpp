/*
 * Reads and writes numbers through std::from_chars and std::to_chars, which ignore the locale.
 * Scan does the parsing for ScanInt and ScanMany, and moves the caller's pointer only after a
 * number has been accepted.
 */
#include "maplayers/MapNumbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace mapnum {

bool Scan(const char*& p, double& v) {
  if (!p) return false;
  const char* s = p;
  while (*s == ' ' || *s == '\t') ++s;
  // from_chars takes a minus sign but not a plus.
  if (*s == '+') ++s;
  const char* end = s + std::strlen(s);
  double out = 0;
  auto r = std::from_chars(s, end, out);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow; keep the sign's infinity
    // out of the model by refusing it.
    return false;
  }
  if (r.ec != std::errc() || r.ptr == s || !std::isfinite(out)) return false;
  v = out;
  p = r.ptr;
  return true;
}

bool ScanInt(const char*& p, int& v) {
  double d;
  const char* q = p;
  // The range is tested before the cast, because converting a double outside int is undefined. The
  // cast truncates: "12.7" gives 12, with p after the 7.
  if (!Scan(q, d) || !(std::fabs(d) < 2147483647.0)) return false;
  v = int(d);
  p = q;
  return true;
}

int ScanMany(const char* p, double* v, int n) {
  int k = 0;
  while (k < n && p) {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
    // "1.5,,2;x" fills two values and returns 2; entries from the count on stay untouched.
    if (!Scan(p, v[k])) break;
    ++k;
  }
  return k;
}

std::string Fixed(double v, int prec) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  // The largest double has 309 integer digits, so with sign and point 89 decimals still fit.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string Exact(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string ExactF(float v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

}  // namespace mapnum
