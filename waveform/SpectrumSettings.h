#pragma once
// The settings and results of the spectral work on the loaded event of a
// map document's waveform window: how spectra are estimated and plotted,
// which phase windows and traces take part, the medium and source-model
// constants of the source-spectrum fit and the fit results. A plain record
// of 32-bit fields; the event layer owns one.
#include <cstdint>

struct QZ_SpectrumSettings {
  // ---- settings ----
  int32_t window = 1;           // FFT window: 0 Parzen, 1 square, 2 Welch
  int32_t componentChoice = 0;  // component spectra table: 0 current, 1 E(R), 2 N(T), 3 Z
  int32_t plotWidth = 15000;    // 0.01 mm
  int32_t plotHeight = 10000;   // 0.01 mm
  int32_t psdDecadeMax = 2;
  int32_t psdDecadeMin = -12;
  int32_t ratioDecadeMax = 2;
  int32_t ratioDecadeMin = -3;
  float frequencyMax = 1000;
  float frequencyMin = 0.01f;
  int32_t frequencyAxis = 1;  // 1 frequency (wave number), 0 wavelength (period)
  int32_t logX = 1;
  int32_t normalize = 0;
  int32_t psdByAr = 1;
  int32_t psdByFft = 1;
  int32_t hvRatio = 0;  // the spectrum pane shows the H/V ratio plot
  int32_t matchPeaks = 0;
  float pWindowStart = 0, pWindowEnd = 3.0f;
  float sWindowStart = 0, sWindowEnd = 30.0f;
  float snMin = 2.5f;
  float rmx = 250;   // km
  float qp0 = -600;  // negative: the station's Q from the trace
  float alpha = 0.33f;
  float qpQs = 1.0f;
  float vp = 6.0f, vs = 3.45f, vg = 2.65f;
  float vrVs = 0.9f;
  float density = 2700;
  float fitBandLow = 0.1f, fitBandHigh = 10;
  float bandPassLow = 0.1f, bandPassHigh = 5;
  float gamma = 1.0f;  // 1 Brune, 2 Boatwright
  float n = 2.0f;      // high-frequency fall-off
  float kappa = 0;
  float rbs = 100;  // km
  float taper = 0.1f;
  int32_t ruptureModel = 0;
  int32_t phase = 2;      // 0 none, 1 P, 2 S-Lg, 3 full
  int32_t statistic = 1;  // 0 mean, 1 median
  int32_t minimumTraces = 3;
  int32_t fitModel = 3;         // 2 Mw fc; 3 Mw fc n; 4 Mw fc Q0 alpha
  int32_t bandBits = 3;         // 1 'B' channels, 2 'S' channels
  int32_t componentBits = 2;    // 1 horizontal, 2 vertical
  int32_t estimator = 1;        // 0 AR, 1 FFT
  int32_t traceIndex = -1;      // -1 all traces, else the current trace only
  int32_t smoothingPoints = 0;  // nP_sm

  // ---- results of the current event: value, lower, upper ----
  float mw[3] = {3, 3, 3};
  float fc[3] = {1, 1, 1};
  float nFit[3] = {2, 2, 2};
  float q0[3] = {0, 0, 0};
  float alphaFit[3] = {0, 0, 0};
  float stressDrop[3] = {0, 0, 0};        // MPa
  float ruptureDimension[3] = {0, 0, 0};  // m, a diameter
  float sn[3] = {0, 0, 0};
  float distance = 0;
  float distanceRange[2] = {0, 0};
  float aic[3] = {0, 0, 0};
  float se[3] = {0, 0, 0};
  int32_t traceCount = 0;

  // Every setting except the component table choice to its default for the
  // sampling rate (Hz) and magnitude; the Mw result becomes the magnitude,
  // the fc result 10^((Mw - 3) / 3) Hz; the other results stay.
  static void Reset(QZ_SpectrumSettings& s, int rate, float magnitude);
};
