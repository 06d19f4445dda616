#pragma once
// Numbers in files are read and written in the C locale whatever the user's
// locale is: a comma-decimal locale must never turn "1.5" into 1 or write
// "1,500000". These helpers work under the C locale for the calling thread
// only, so they are safe to call while anything else runs.
#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {

// Sets LC_NUMERIC of the process back to "C"; every program calls it after
// its QApplication (which takes the whole locale from the environment).
void UseCNumericLocale();

// While alive, the calling thread formats and scans numbers in the C locale.
class CNumericScope {
public:
  CNumericScope();
  ~CNumericScope();
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

private:
  void* previous_;
};

// strtod, strtof and atof in the C locale.
double StrToDouble(const char* s, char** end = nullptr);
float StrToFloat(const char* s, char** end = nullptr);
double AtoF(const char* s);

// sscanf, fprintf and snprintf in the C locale.
int ScanC(const char* s, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
int PrintC(std::FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int SPrintC(char* buf, std::size_t size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace platform
