#pragma once
// The cell texts the waveform sheet's files share: the first numbers of a
// typed cell, the number after a key, rounding and one-number formats, and
// the Wave tab's amplitude-scale modes list. Private to the sheet's files.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The amplitude-scale modes of the Wave tab's "Ascl" row: the record's
// scale as typed, one scale for every trace that fits the largest into its
// row, or each trace fitted to its own row (how a set opens).
inline constexpr const char* kSeisSheetScaleModes = "0: Given\n1: Auto\n2: Normalized\n";

// The first two numbers of a text (0 where there is none).
inline void SeisSheetTwoNumbers(const char* text, double* a, double* b) {
  *a = *b = 0;
  if (!text) return;
  const char* p = text;
  double* out[2] = {a, b};
  for (int k = 0; k < 2 && *p;) {
    while (*p && !(std::isdigit((unsigned char)*p) || *p == '-' || *p == '+' || *p == '.')) ++p;
    if (!*p) break;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    *out[k++] = v;
    p = end;
  }
}

// The number after a key in a text; fallback when the key is absent.
inline double SeisSheetAfter(const std::string& text, const char* key, double fallback) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return fallback;
  return std::atof(text.c_str() + at + std::strlen(key));
}

inline long SeisSheetRound(double x) { return long(std::floor(x + 0.5)); }

inline std::string SeisSheetFormat(const char* fmt, double a) {
  char c[128];
  std::snprintf(c, sizeof c, fmt, a);
  return c;
}

// The SAC set a loaded set's changes are saved to: the file itself when it
// is one (its name ending in ".sacs" in any case), else the same name with
// ".sacs" for its extension ("a/x.mseed" -> "a/x.sacs").
inline std::string SeisSheetSacsTarget(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (hasExt) {
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::tolower((unsigned char)c));
    if (ext == ".sacs") return path;
    return path.substr(0, dot) + ".sacs";
  }
  return path + ".sacs";
}
