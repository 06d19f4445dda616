#pragma once
// Numbers in waveform text files are written and read in the C locale
// whatever the user's locale, and exponent forms carry three exponent
// digits (0.01 as 1.000000e-002), as the files of this system always had.
#include <cstdarg>
#include <string>

namespace lv_wave {

// printf in the C locale; every "e+NN"/"e-NN" of the result gets three digits.
std::string CFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Widens two-digit exponents to three.
std::string WidenExponents(const std::string& text);
// strtod and strtol in the C locale; end receives the first unread character.
double CToDouble(const char* text, const char** end = nullptr);
long CToLong(const char* text, const char** end = nullptr);

}  // namespace lv_wave
