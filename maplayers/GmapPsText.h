#pragma once
// Text helper shared by the point-set layer's and the catalogue's files (private to
// maplayers/).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

// Appends printf-style text to out, at most 1023 characters of it (the
// layer's lines and labels are short).
inline void GmapPsAppend(std::string& out, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
inline void GmapPsAppend(std::string& out, const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) out.append(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
}
