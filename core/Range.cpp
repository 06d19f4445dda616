/*
 * Turns a typed range text into an array of numbers, in double and single precision through the
 * same two templates. A constructor parses the text, reads the scale from it, lifts a zero start
 * where the step is a factor, and passes the results to Generate. Generate stores them in the
 * object and rebuilds the array, so it can be called again with other limits. FillVar1D comes
 * last, since it copies finished values and clears the multiplicative flag.
 */
#include "core/Range.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DataVar.h"
#include "core/TextReader.h"
#include "platform/CLocale.h"

namespace {

// The scan format must match the type behind the pointers: "%f" writes a float and "%lf" a double,
// so each type has its own specialization.
template <typename T>
const char* NumberFormat3();
template <>
const char* NumberFormat3<double>() {
  return "%lf,%lf,%lf";
}
template <>
const char* NumberFormat3<float>() {
  return "%f,%f,%f";
}
template <typename T>
const char* NumberFormat1();
template <>
const char* NumberFormat1<double>() {
  return "%lf";
}
template <>
const char* NumberFormat1<float>() {
  return "%f";
}

template <typename T>
int ParseRange(const char* text, T& start, T& end, T& step, T* unitFactor, bool* multiplicative,
               std::string* unit, bool capitalLog) {
  // Numbers missing from the text end up as 0, so the defaults in the class do not survive a text
  // constructor.
  start = end = step = 0;
  if (!text) text = "";
  if (multiplicative) {
    bool m = std::strstr(text, "log") || std::strstr(text, "*=");
    if (capitalLog) m = m || std::strstr(text, "Log") || std::strstr(text, "LOG");
    *multiplicative = m;
  }
  // A leading name such as "t=" or "Q0=" is skipped; the "=" of a step marker
  // ("+=", "*=") is not a name's.
  const char* s = text;
  // Only the first "=" is looked at. In "t=0.1, 100, +=1day" it belongs to the name and scanning
  // starts at 0.1; in "0, 1, +=0.1" it follows "+", so scanning starts at the beginning.
  const char* eq = std::strchr(text, '=');
  if (eq && eq > text && (eq[-1] == '+' || eq[-1] == '*')) eq = nullptr;
  if (eq) s = eq + 1;
  int n = platform::ScanC(s, NumberFormat3<T>(), &start, &end, &step);
  // Empty input can make a scan return a negative end-of-file code; the result has to stay within
  // 0..3.
  if (n < 0) n = 0;
  // Reached when the plain scan stopped early, as "0, 1, +=0.1" does at "+=" with n = 2. The
  // length test keeps s + 2 inside the string.
  if (n < 3 && std::strlen(s) >= 2) {
    // A step written after "+=" or "*=": its sign comes from the number alone.
    if (const char* q = std::strchr(s + 2, '=')) {
      if (platform::ScanC(q + 1, NumberFormat1<T>(), &step) == 1) ++n;
    }
  }
  // The unit text is filled only along with the factor, so a caller that wants unit must pass
  // unitFactor too.
  if (unitFactor) {
    char buf[16] = {0};
    *unitFactor = static_cast<T>(ParseUnitFactor(text, buf));
    if (unit) *unit = buf;
  }
  return n;
}

// Walks start, start (+ or *) step, ... and stores scale * value; the first
// value that reaches or passes the end is included (compared in single
// precision) and clipped to the end when it lies beyond it.
template <typename T>
int GenerateValues(std::vector<T>& values, T start, T end, T step, bool multiplicative,
                   int maxCount, T scale) {
  if (maxCount < 1) maxCount = 1;
  std::vector<T> v;
  v.push_back(start);
  // A step that leads away from the end leaves the start as the only value.
  if (!((start <= end && step < 0) || (start >= end && step > 0))) {
    const bool up = start<end, down = start> end;
    const float fend = static_cast<float>(end);
    T cur = start;
    for (int i = 1; i < maxCount; ++i) {
      cur = multiplicative ? cur * step : cur + step;
      v.push_back(cur);
      // Ten additions of 0.1 give 0.9999999999999999 in double, which equals 1 as a float. So 0 to
      // 1 by 0.1 stops at 11 values instead of adding a near duplicate of the end.
      const float fc = static_cast<float>(cur);
      if ((up && fc >= fend) || (down && fc <= fend)) break;
    }
    // 0 to 1 by 0.3 reaches 1.2 on the fourth step, and that value becomes 1. This precedes
    // scaling, because the end is unscaled.
    T& last = v.back();
    if ((up && last > end) || (down && last < end)) last = end;
  }
  const int count = static_cast<int>(v.size());
  // The vector is one longer than count, so loops must run to count and not to values.size().
  values.assign(count + 1, T(0));  // one spare element, as the array always had
  for (int i = 0; i < count; ++i) values[i] = scale * v[i];
  return count;
}

}  // namespace

int ParseRangeText(const char* text, double& start, double& end, double& step, double* unitFactor,
                   bool* multiplicative, std::string* unit) {
  return ParseRange<double>(text, start, end, step, unitFactor, multiplicative, unit, false);
}

int ParseRangeTextF(const char* text, float& start, float& end, float& step, float* unitFactor,
                    bool* multiplicative, std::string* unit) {
  return ParseRange<float>(text, start, end, step, unitFactor, multiplicative, unit, true);
}

// Zero times any factor stays zero, hence the lifted start: "0, 1000, *=10" begins at 0.01 and
// gives six values.
QZ_Range::QZ_Range(const char* text, int maxCount) {
  if (!text) text = "";
  ParseRangeText(text, start, end, step, &unitFactor, &multiplicative, &unit);
  scale = GetKeyFloat(text, "S=", 1.0f);
  // A multiplicative range cannot start at zero.
  if (multiplicative && std::fabs(start) < 1e-15) start = end * 0.00001;
  Generate(start, end, step, unitFactor, multiplicative, maxCount == 0 ? 10000 : maxCount,
           static_cast<float>(scale));
}

void QZ_Range::Generate(double start_, double end_, double step_, double unitFactor_,
                        bool multiplicative_, int maxCount, float scale_) {
  start = start_;
  end = end_;
  step = step_;
  unitFactor = unitFactor_;
  multiplicative = multiplicative_;
  scale = scale_;
  count = GenerateValues<double>(values, start, end, step, multiplicative, maxCount, scale);
}

// After this call the range's own flag is false, so passing its fields to Generate again would add
// the step instead of multiplying by it.
void QZ_Range::FillVar1D(QZ_Var1D* var, const char* name, const char* unit_, int plotXY) {
  if (!var) return;
  var->count = count;
  for (int i = 0; i < count; ++i) var->SetValue(i, values[i]);
  var->Set(count, start, end, name, unit_, plotXY);
  // From here on every reader treats the values as linear.
  multiplicative = false;
}

// Unlike QZ_Range, this also takes "Log" and "LOG" as markers, so the same text can be
// multiplicative here and additive there.
QZ_RangeF::QZ_RangeF(const char* text, int maxCount) {
  if (!text) text = "";
  ParseRangeTextF(text, start, end, step, &unitFactor, &multiplicative, &unit);
  scale = GetKeyFloat(text, "S=", 1.0f);
  if (multiplicative && std::fabs(start) < 1e-15f) start = end * 0.00001f;
  Generate(start, end, step, unitFactor, multiplicative, maxCount == 0 ? 10000 : maxCount, scale);
}

void QZ_RangeF::Generate(float start_, float end_, float step_, float unitFactor_,
                         bool multiplicative_, int maxCount, float scale_) {
  start = start_;
  end = end_;
  step = step_;
  unitFactor = unitFactor_;
  multiplicative = multiplicative_;
  scale = scale_;
  count = GenerateValues<float>(values, start, end, step, multiplicative, maxCount, scale);
}
