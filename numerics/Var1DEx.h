#pragma once
// A one-dimensional series variable that computes and draws its FFT and AR
// spectra (made in numerics/Wavelet.cpp with the wavelet transform).
#include <vector>

#include "core/DataVar.h"

namespace platform {
class DC;
}

// A series variable with an averaged FFT periodogram and an AIC-fitted AR
// spectrum of its samples (the base's values, count and dx).
class QZ_Var1D_ex : public QZ_Var1D {
public:
  QZ_Var1D_ex() = default;
  ~QZ_Var1D_ex() override = default;

  // Replaces both spectra. The FFT spectrum needs 64 samples, the AR spectrum
  // more than 21; a series too short for one leaves that one absent. Returns
  // true when at least one spectrum was made.
  bool ComputeSpectra(int window, int normalise);
  void DrawSpectra(platform::DC& dc, int x, int y, int w, int h, float kLow, float kHigh,
                   int decadeLow, int decadeHigh, bool waveNumberAxis, bool logAxis);

  std::vector<float> fftSpectrum;  // m values, empty until computed
  std::vector<double> arSpectrum;  // n/2 + 1 values used
  int segment = 0;                 // m
  int window = 0;
};
