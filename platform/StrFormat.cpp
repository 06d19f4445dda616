#include "platform/StrFormat.h"

#include <cstdio>

#include "platform/CLocale.h"

namespace platform {

std::string StrFormatV(const char* fmt, va_list ap) {
  // Numbers in the C locale: this text goes into files and plots alike.
  CNumericScope cLocale;
  va_list ap2;
  va_copy(ap2, ap);
  // Most texts are a line: formatted once into the stack, and a second time
  // into the string only when longer.
  char line[512];
  const int n = std::vsnprintf(line, sizeof line, fmt, ap);
  std::string s;
  if (n > 0 && static_cast<size_t>(n) < sizeof line) {
    s.assign(line, static_cast<size_t>(n));
  } else if (n > 0) {
    s.resize(static_cast<size_t>(n));
    std::vsnprintf(s.data(), s.size() + 1, fmt, ap2);
  }
  va_end(ap2);
  return s;
}

std::string StrFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = StrFormatV(fmt, ap);
  va_end(ap);
  return s;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
          // Control characters other than tab and line ends are not XML.
          if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += char(c);
      }
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence is kept; any other byte (text in another
    // encoding) becomes U+FFFD, so that the document stays well formed.
    const int len = c >= 0xC2 && c <= 0xDF   ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    bool ok = len > 0 && i + std::size_t(len) <= n;
    for (int k = 1; ok && k < len; ++k) ok = (b[i + std::size_t(k)] & 0xC0) == 0x80;
    if (ok && len == 3) {
      const unsigned c1 = b[i + 1];
      // Overlong forms, surrogates and the non-characters U+FFFE, U+FFFF.
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0) &&
           !(c == 0xEF && c1 == 0xBF && b[i + 2] >= 0xBE);
    }
    if (ok && len == 4) {
      const unsigned c1 = b[i + 1];
      ok = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(text, i, std::size_t(len));
      i += std::size_t(len);
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace platform
