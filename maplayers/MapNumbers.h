#pragma once
// Numbers in map files, read and written in the C locale whatever the user's
// locale is (a German desktop must not turn "135.5" into 135).
#include <string>

namespace mapnum {

// Skips blanks and tabs, reads one number and moves p past it; false (p and
// v unchanged) when no number starts there.
bool Scan(const char*& p, double& v);
bool ScanInt(const char*& p, int& v);
// Up to n numbers separated by blanks, tabs, commas or semicolons; the count.
int ScanMany(const char* p, double* v, int n);
// printf "%.<prec>f".
std::string Fixed(double v, int prec);
// The shortest text that reads back as the same double.
std::string Exact(double v);
// The shortest text that reads back as the same float.
std::string ExactF(float v);

}  // namespace mapnum
