/*
 * Prints and parses floating-point numbers with the C locale set on the calling thread only, so
 * other threads keep theirs. CFormat prints under that scope and passes the whole result through
 * WidenExponents; CToDouble parses under the same scope. The previous locale returns when the
 * scope object is destroyed.
 */
#include "waveform/CText.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace lv_wave {

namespace {

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return c;
}

// Switches this thread to the C locale while alive.
struct CLocaleScope {
  locale_t old;
  CLocaleScope() : old(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(old); }
};

}  // namespace

// A signed exponent of exactly two digits after a digit gains a zero: 1.5e-05 becomes 1.5e-005,
// while 1e+100 and the unsigned 1e5 stay as they are.
std::string WidenExponents(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if ((s[i] == 'e' || s[i] == 'E') && i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9' &&
        i + 3 < s.size() + 1 && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      size_t d = i + 2, k = d;
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
      out += s[i + 1];
      if (k - d == 2) out += '0';
      out.append(s, d, k - d);
      i = k - 1;
    }
  }
  return out;
}

std::string CFormat(const char* fmt, ...) {
  CLocaleScope c;
  va_list ap, ap2;
  va_start(ap, fmt);
  // The first vsnprintf uses up ap, so the second pass, for results of 256 characters or more,
  // needs its own copy.
  va_copy(ap2, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string s;
  if (n < 0) {
    va_end(ap2);
    return s;
  }
  if ((size_t)n < sizeof small) {
    s.assign(small, (size_t)n);
  } else {
    s.resize((size_t)n + 1);
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    s.resize((size_t)n);
  }
  va_end(ap2);
  return WidenExponents(s);
}

double CToDouble(const char* text, const char** end) {
  CLocaleScope c;
  char* e = nullptr;
  double v = std::strtod(text, &e);
  if (end) *end = e;
  return v;
}

long CToLong(const char* text, const char** end) {
  char* e = nullptr;
  long v = std::strtol(text, &e, 10);
  if (end) *end = e;
  return v;
}

}  // namespace lv_wave
