/*
 * Keeps a point as the decimal mark by using one "C" locale object, made on first use and shared.
 * The strto helpers hand it straight to the C library, while the printf and scanf helpers hold a
 * CNumericScope, which switches the calling thread alone, around the call.
 */
#include "platform/CLocale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace platform {
namespace {
locale_t CLocaleHandle() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}
}  // namespace

void UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

// uselocale returns the locale it replaces, so scopes nest: each destructor brings back the one
// before it.
CNumericScope::CNumericScope() : previous_(::uselocale(CLocaleHandle())) {}
CNumericScope::~CNumericScope() { ::uselocale(static_cast<locale_t>(previous_)); }

double StrToDouble(const char* s, char** end) { return ::strtod_l(s, end, CLocaleHandle()); }
float StrToFloat(const char* s, char** end) { return ::strtof_l(s, end, CLocaleHandle()); }
double AtoF(const char* s) { return StrToDouble(s, nullptr); }

int ScanC(const char* s, const char* fmt, ...) {
  CNumericScope c;
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsscanf(s, fmt, ap);
  va_end(ap);
  return n;
}

int PrintC(std::FILE* f, const char* fmt, ...) {
  CNumericScope c;
  va_list ap;
  va_start(ap, fmt);
  int n = std::vfprintf(f, fmt, ap);
  va_end(ap);
  return n;
}

int SPrintC(char* buf, std::size_t size, const char* fmt, ...) {
  CNumericScope c;
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

}  // namespace platform
