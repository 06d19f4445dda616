// Defaults of the spectral settings by sampling rate and magnitude.
#include "waveform/SpectrumSettings.h"

#include <cmath>

void QZ_SpectrumSettings::Reset(QZ_SpectrumSettings& s, int rate, float magnitude) {
  const int choice = s.componentChoice;
  const bool low = rate < 250;
  // Magnitude matters to the window, and to the channel bits, only below 250 Hz; 250 itself takes
  // the high-rate values.
  const bool large = magnitude >= 3.0f;
  // Starts from the declared defaults, so a setting not assigned below returns to its initialiser,
  // and a result that must survive needs its own copy line.
  QZ_SpectrumSettings d;
  d.componentChoice = choice;
  d.psdDecadeMax = low ? 2 : -2;
  d.frequencyMin = low ? 0.01f : 1.0f;
  d.pWindowEnd = low ? 3.0f : 0.5f;
  d.sWindowEnd = low ? (large ? 60.0f : 30.0f) : 1.2f;
  d.rmx = low ? 250.0f : 50.0f;
  d.fitBandLow = low ? 0.1f : 1.0f;
  d.fitBandHigh = low ? 10.0f : 100.0f;
  d.bandPassLow = low ? 0.1f : 10.0f;
  d.bandPassHigh = low ? 5.0f : 50.0f;
  d.bandBits = low ? (large ? 1 : 3) : 3;
  // The results other than Mw and fc are kept.
  for (int k = 0; k < 3; ++k) {
    d.nFit[k] = s.nFit[k];
    d.q0[k] = s.q0[k];
    d.alphaFit[k] = s.alphaFit[k];
    d.stressDrop[k] = s.stressDrop[k];
    d.ruptureDimension[k] = s.ruptureDimension[k];
    d.sn[k] = s.sn[k];
    d.aic[k] = s.aic[k];
    d.se[k] = s.se[k];
    d.mw[k] = s.mw[k];
    d.fc[k] = s.fc[k];
  }
  d.distance = s.distance;
  d.distanceRange[0] = s.distanceRange[0];
  d.distanceRange[1] = s.distanceRange[1];
  d.traceCount = s.traceCount;
  // Only the values are replaced, after the loop has copied the old ones; their lower and upper
  // bounds stay. Magnitude 3 gives 1 Hz, 6 gives 10 Hz.
  d.mw[0] = magnitude;
  d.fc[0] = float(std::pow(10.0, (double(magnitude) - 3.0) / 3.0));
  s = d;
}
