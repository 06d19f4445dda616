#pragma once
// Value ranges typed by users as short texts: "0, 1, +=0.1" (additive step),
// "0.001, 1e3, *=1.2" (factor), "t=0.1, 100, +=1day" (named, with a unit whose
// SI factor is recorded but not applied), "1e-6, 1.0, *=10, S=-1" (scaled).
#include <string>
#include <vector>

class QZ_Var1D;

// Parses start, end and step; returns how many of the three were read (0..3).
// unitFactor and multiplicative are filled when given; unit gets the unit's
// short text ("SI" when none) when given.
int ParseRangeText(const char* text, double& start, double& end, double& step,
                   double* unitFactor = nullptr, bool* multiplicative = nullptr,
                   std::string* unit = nullptr);
// Single-precision twin; also takes "Log" and "LOG" as multiplicative markers.
int ParseRangeTextF(const char* text, float& start, float& end, float& step,
                    float* unitFactor = nullptr, bool* multiplicative = nullptr,
                    std::string* unit = nullptr);

class QZ_Range {
public:
  double start = 0, end = 1.0, step = 0.1;
  double unitFactor = 1.0;  // SI factor of the unit suffix; never applied to the values
  double scale = 1.0;       // multiplies every generated value ("S=")
  bool multiplicative = false;
  int count = 0;
  std::vector<double> values;  // count values and one spare; empty until generated
  std::string unit;

  QZ_Range() = default;
  // maxCount 0 means 10000.
  QZ_Range(const char* text, int maxCount);
  QZ_Range(const std::string& text, int maxCount) : QZ_Range(text.c_str(), maxCount) {}
  virtual ~QZ_Range() = default;

  void Generate(double start, double end, double step, double unitFactor, bool multiplicative,
                int maxCount, float scale = 1.0f);
  // Copies the values into the variable and marks the range linear from then on.
  void FillVar1D(QZ_Var1D* var, const char* name, const char* unit, int plotXY);
  void FillVar1D(QZ_Var1D& var, const char* name, const char* unit, int plotXY) {
    FillVar1D(&var, name, unit, plotXY);
  }
  // No bounds check: callers keep 0 <= i < count.
  double GetValue(int i) const { return values[i]; }
};

class QZ_RangeF {
public:
  float start = 0, end = 1.0f, step = 0.1f;
  float unitFactor = 1.0f;
  float scale = 1.0f;
  bool multiplicative = false;
  int count = 0;
  std::vector<float> values;
  std::string unit;

  QZ_RangeF(const char* text, int maxCount);
  QZ_RangeF(const std::string& text, int maxCount) : QZ_RangeF(text.c_str(), maxCount) {}
  virtual ~QZ_RangeF() = default;

  void Generate(float start, float end, float step, float unitFactor, bool multiplicative,
                int maxCount, float scale = 1.0f);
  float GetValue(int i) const { return values[i]; }
};
