#pragma once
// QZ_NaturalTime: a sequence of event magnitudes in natural time (Varotsos
// et al. 2011): the k-th of N events has natural time chi_k = k/N and the
// normalised energy p_k. The power spectrum |Phi(w)|^2 of the
// characteristic function against the critical curve 1 - 0.07 w^2, the
// variance kappa1 of natural time and the entropy S.
#include <vector>

namespace platform {
class DC;
}

class QZ_NaturalTime {
public:
  QZ_NaturalTime() = default;
  virtual ~QZ_NaturalTime() = default;
  int SetMagnitudes(const double* m, int n);
  int Count() const { return int(magnitudes.size()); }

  // The moments and the spectrum of the held magnitudes (E = 10^(1.5 M +
  // 9.8)); false (results 0) without magnitudes.
  struct Result {
    double kappa1 = 0, entropy = 0, mean = 0;
    std::vector<double> omega, power;  // 201 points over 0 .. 5
  };
  bool Compute(Result& out) const;
  // The spectrum with the critical curve, S and K1; (x0, y0) the upper-left
  // corner in logical units (y upward). Without magnitudes only the axes
  // and "No events in the range" are drawn.
  void Analyse(platform::DC& dc, int x0, int y0, int W, int H) const;

  std::vector<double> magnitudes;
};
