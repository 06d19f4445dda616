#pragma once
// printf-style formatting into std::string (GCC 12 has no <format>), with
// numbers always in the C locale.
#include <cstdarg>
#include <string>

namespace platform {
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* fmt, va_list ap);
// Text as it may stand in XML or XHTML: & < > " and ' written as entities,
// control characters other than tab and line ends left out, and bytes that
// are no UTF-8 (text in another encoding) written as U+FFFD.
std::string XmlEscape(const std::string& text);
}  // namespace platform
