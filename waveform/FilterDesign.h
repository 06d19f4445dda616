#pragma once
// Recursive Butterworth filters (low-pass, high-pass, band-pass, band-stop)
// designed from normalized band edges (frequency x sampling interval, 0.5 is
// the Nyquist frequency) and two attenuation figures, kept as a cascade of
// second-order sections (1 + h0 z^-1 + h1 z^-2) / (1 + h2 z^-1 + h3 z^-2)
// with an overall gain.
#include <vector>

class QZ_FilterDesign {
public:
  static constexpr int kMaxSections = 64;

  QZ_FilterDesign() = default;

  // Returns the number of sections, 0 when the edges are invalid, the type is
  // unknown or the design needs more than kMaxSections sections.
  int Design(int type, float f1, float f2, float f3, float f4, float ap, float as);
  // Filters count samples of input into output (which may be input itself).
  // 0 when there is no valid design (none yet, or the last one failed).
  int Apply(const float* input, float* output, int count) const;
  bool IsValid() const { return valid_; }

  float f1 = 0, f2 = 0, f3 = 0, f4 = 0;
  float ap = 0, as = 0;
  int state = -1;
  int type = -1;
  std::vector<double> coefficients;   // 4 per section; 256 once designed
  std::vector<double> ampResponse;    // squared magnitude at the response frequencies
  std::vector<double> phaseResponse;  // radians
  double gain = 1.0;
  int sections = 0;
  int order = 0;
  int responseLength = 1024;

private:
  bool LowPass(double a, double b, double p, double s);
  bool HighPass(double a, double b, double p, double s);
  bool BandPass(double fl, double fh, double fs, double p, double s);
  bool BandStop(double fl, double fh, double fs, double p, double s);
  void Response(double f0, double df, int count);
  bool valid_ = false;
};
