#pragma once
// Spectral pictures shared by the waveform window's "Spectrum" pane: the
// displacement spectra of a trace, the horizontal axis of the spectral
// plots, the source-model amplitude and the H/V ratio plot of a station.
#include <string>
#include <vector>

struct QZ_SpectrumSettings;
class QZ_WaveTrace;
class QZ_WaveData;
namespace platform {
class DC;
}

// The log10 amplitude spectra of a window of a trace: FFT values
// 0.5 log10(scale * P + 1e-25), smoothed by (nP_sm - 1) / 2 passes when
// nP_sm > 1, and AR values 0.5 (value + arOffset). A trace whose unit text
// holds "/s" is integrated first (on a copy: the trace stays as it is), so
// the spectra are displacement spectra. The frequency steps are
// 0.5 / (m dt) and 0.5 / (1000 dt).
// How many time derivatives of a displacement a unit text names: 1 for a
// velocity ("m/s"), 2 for an acceleration ("m/s/s", "m/s2", "m/s^2",
// "m/s**2"), 0 otherwise.
int QZ_UnitTimeDerivatives(const char* unit);
struct QZ_TraceSpectra {
  std::vector<float> fft, ar;
  double fftStep = 0, arStep = 0;
};
QZ_TraceSpectra QZ_DisplacementSpectra(const QZ_WaveTrace& t, const QZ_SpectrumSettings& s,
                                       int start, int length, bool normalise, bool scaleByCount,
                                       bool wantFft = true, bool wantAr = true);

// The decades of the amplitude axis that hold the spectra's values over the
// frequency axis of the settings (whole decades about the smallest and
// largest value, at most ten of them below the largest, the floor of an
// empty spectrum left out); false when no value lies on the axis.
bool QZ_SpectrumDecadesOf(const QZ_SpectrumSettings& s, const QZ_TraceSpectra& sp, int* lo,
                          int* hi);

// The horizontal range of the spectral plots from the settings: frequency
// min .. max, or their reciprocals in wavelength mode (1e15 for a frequency
// below 1e-15 in magnitude), as whole decades with log X.
void QZ_SpectrumAxisRange(const QZ_SpectrumSettings& s, double* x0, double* x1);
// The plotted abscissa of frequency f (f or 1/f, log10 with log X).
double QZ_SpectrumAbscissa(const QZ_SpectrumSettings& s, double f);
// The title of the horizontal axis from the set's x-axis label: "Frequence "
// and the unit ("KHz" for MSEC, "MHz" for USEC, "Hz" for SEC) or "Wave
// number" in frequency mode, "Wavelength " and the label otherwise. With
// hv the H/V plot's form: the part of the label from its first "(" (else
// ",") and "Frequence, ".
std::string QZ_SpectrumAxisTitle(const std::string& label, bool frequencyAxis, bool hv = false);

// Model displacement amplitude (mm s) of the source spectrum at distance R
// (m) and frequency f (Hz), with the attenuation and source factors.
float QZ_ModelSpectralAmplitude(const QZ_SpectrumSettings& s, float mw, float fc, float n, double r,
                                double f, double* attenuation, double* source,
                                const QZ_WaveTrace* trace);
// log10 of that amplitude at Mw 0 without its source factor: the path part
// a fit of Mw, fc and n leaves fixed, in double precision (-inf when the
// attenuation is total), so log10 amplitude = 1.5 Mw + path + log10 source.
double QZ_ModelPathLog10(const QZ_SpectrumSettings& s, double r, double f,
                         const QZ_WaveTrace* trace);

// log10 of the H/V ratio over the AR spectra (order at most 20, 1000
// values) of samples start .. start + length of two horizontal and one
// vertical trace: (S_H1 + S_H2) / 2 - S_V per frequency index.
std::vector<double> QZ_HVRatioCurve(const QZ_WaveTrace& h1, const QZ_WaveTrace& h2,
                                    const QZ_WaveTrace& v, int start, int length);
// The H/V plot of three traces at page point (x, y); the number of curve
// points drawn.
int QZ_DrawHVRatio(platform::DC& dc, int x, int y, QZ_WaveData& set, QZ_WaveTrace* const tr[3],
                   QZ_SpectrumSettings& s);
