// Differentiation and integration of traces and sets with their unit texts.
// A unit is read as a base and a number of "/s" steps: differentiation adds
// a step, integration takes one away, so "um/s" becomes "um/s/s" and back.
// Velocities in cm/s and mm/s become Gal and mGal; texts of no known base
// get " /s" or " *s", and the opposite step takes that mark away again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "waveform/WaveData.h"

namespace {

bool CalcEndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Splits "base/s/s" into base and the number of steps; "/s2" and "/s^2"
// count as two.
std::string CalcBase(const std::string& unit, int* steps) {
  std::string u = unit;
  *steps = 0;
  // A unit can mix both spellings: "um/s/s2" loses "/s2" here with two steps, then "/s" in the
  // loop below, which leaves "um" and three steps.
  for (const char* two : {"/s^2", "/s2", "/s**2"})
    if (CalcEndsWith(u, two)) {
      u.resize(u.size() - std::strlen(two));
      *steps = 2;
    }
  while (CalcEndsWith(u, "/s")) {
    u.resize(u.size() - 2);
    ++*steps;
  }
  return u;
}

bool CalcLengthBase(const std::string& b) {
  return b == "m" || b == "cm" || b == "mm" || b == "um" || b == "nm" || b == "km";
}

std::string CalcSteps(const std::string& base, int steps) {
  std::string u = base;
  for (int k = 0; k < steps; ++k) u += "/s";
  return u;
}

// A longer text is cut to size - 1 characters and the field still ends in a null. The text is a
// string of its own, so it may have been made from the field it now overwrites.
void CalcUnitInto(char* field, std::size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

}  // namespace

std::string QZ_WaveTrace::DifferentiatedUnit(const std::string& unit, double* factor) {
  *factor = 1;
  if (CalcEndsWith(unit, " *s")) return unit.substr(0, unit.size() - 3);
  int steps = 0;
  const std::string base = CalcBase(unit, &steps);
  if (steps == 1 && base == "cm") return "Gal";
  if (steps == 1 && base == "mm") {
    *factor = 100;  // mm/s/s = 100 mGal
    return "mGal";
  }
  // A step is added to a known base: "cm" gives "cm/s", and "Gal" gives "Gal/s".
  if (CalcLengthBase(base) || base == "Gal" || base == "mGal") return CalcSteps(base, steps + 1);
  return unit + " /s";
}

std::string QZ_WaveTrace::IntegratedUnit(const std::string& unit, double* factor) {
  *factor = 1;
  // This must come before CalcBase, which would read "counts /s" as the base "counts " with one
  // step and leave the blank at its end.
  if (CalcEndsWith(unit, " /s")) return unit.substr(0, unit.size() - 3);
  int steps = 0;
  const std::string base = CalcBase(unit, &steps);
  if (steps == 0 && base == "Gal") return "cm/s";
  // 1 mGal is 0.01 mm/s/s, so the samples stay as they are and the factor carries the 0.01.
  if (steps == 0 && base == "mGal") {
    *factor = 0.01;
    return "mm/s";
  }
  if (steps > 0) return CalcSteps(base, steps - 1);
  return unit + " *s";
}

int QZ_WaveTrace::Differentiate() {
  const int n = GetSampleCount();
  const float dt = float(GetDelta());
  if (n < 5 || dt <= 0) return 0;
  // The result overwrites the samples in place while the stencil still needs the two values before
  // i, hence the copy.
  const std::vector<float> x(samples.begin(), samples.begin() + n);
  float* y = GetSamples();
  // For samples 0, 1, 2, 3, 4 at dt = 1 the middle value is (0 - 4 + 8 * (3 - 1)) / 12 = 1, the
  // slope of the ramp.
  for (int i = 2; i < n - 2; ++i)
    y[i] = (x[size_t(i - 2)] - x[size_t(i + 2)] + 8.0f * (x[size_t(i + 1)] - x[size_t(i - 1)])) /
           (12.0f * dt);
  // The stencil cannot reach the two samples at either end, so they repeat the nearest computed
  // value; five samples are the fewest that give one.
  y[0] = y[1] = y[2];
  y[n - 1] = y[n - 2] = y[n - 3];
  if (QZ_SacHeader* h = GetSacHeader()) ++h->idep;
  double factor = 1;
  CalcUnitInto(hdr.unit, sizeof hdr.unit, DifferentiatedUnit(hdr.unit, &factor));
  // The factor has to be in place before UpdateStatistics, which scales the extremes and the mean
  // by it.
  hdr.ampFactor *= factor;
  UpdateStatistics(false);
  return 1;
}

int QZ_WaveTrace::Integrate() {
  const int n = GetSampleCount();
  const float dt = float(GetDelta());
  if (n < 5 || dt <= 0) return 0;
  // As dt goes to 0, c tends to 12, d to -1, e to 2 and g to dt / 2, which is trapezoidal
  // integration written as a two-step recurrence. The terms in b make old output fade. The input
  // enters only as x[i] - x[i - 2], so a constant offset gives zero rather than a ramp.
  const float b = 0.1f * dt;
  const float c = b * b + 7.5852f * b + 12.0f;
  const float d = (7.5852f * b - 12.0f - b * b) / c;
  const float e = (24.0f - 10.0f * b * b) / c;
  const float g = 6.0f * dt / c;
  const std::vector<float> x(samples.begin(), samples.begin() + n);
  float* y = GetSamples();
  y[0] = y[1] = 0;
  for (int i = 2; i < n; ++i)
    y[i] = e * y[i - 1] + d * y[i - 2] + g * (x[size_t(i)] - x[size_t(i - 2)]);
  if (QZ_SacHeader* h = GetSacHeader()) --h->idep;
  double factor = 1;
  CalcUnitInto(hdr.unit, sizeof hdr.unit, IntegratedUnit(hdr.unit, &factor));
  hdr.ampFactor *= factor;
  UpdateStatistics(false);
  return 1;
}

std::string QZ_WaveData::DifferentiatedSetUnit(const std::string& unit) {
  // The set header has no amplitude factor to take a multiplier, so the scale goes into the text:
  // 1 mm/s/s is 0.1 Gal. IntegratedSetUnit turns it back.
  if (unit == "mm/s") return "Gal/10";
  double factor = 1;
  return QZ_WaveTrace::DifferentiatedUnit(unit, &factor);
}

std::string QZ_WaveData::IntegratedSetUnit(const std::string& unit) {
  if (unit == "mGal") return "0.01mm/s";
  if (unit == "Gal/10") return "mm/s";
  double factor = 1;
  return QZ_WaveTrace::IntegratedUnit(unit, &factor);
}

int QZ_WaveData::Differentiate() {
  int done = 0;
  for (auto& t : traces) {
    // The backup is taken first because the trace's own call overwrites its samples.
    t->backup.assign(t->samples.begin(), t->samples.begin() + t->GetSampleCount());
    done += t->Differentiate();
  }
  CalcUnitInto(setHeader.waveUnits, sizeof setHeader.waveUnits,
               DifferentiatedSetUnit(setHeader.waveUnits));
  return done;
}

int QZ_WaveData::Integrate() {
  int done = 0;
  for (auto& t : traces) {
    t->backup.assign(t->samples.begin(), t->samples.begin() + t->GetSampleCount());
    done += t->Integrate();
  }
  CalcUnitInto(setHeader.waveUnits, sizeof setHeader.waveUnits,
               IntegratedSetUnit(setHeader.waveUnits));
  return done;
}
