#pragma once
// Continuous wavelet transform of one series on a logarithmic ladder of
// scales (2^(j + k/K)), by direct summation with the mother wavelet sampled
// once per scale, drawn as a colour image with curves and axes; five mother
// wavelets and the settings record of the image-stack module (the series
// variable with its spectra is in numerics/Var1DEx.h).
#include <complex>
#include <string>
#include <vector>

namespace platform {
class DC;
}

struct QZ_WaveletSettings {
  std::string name = "MexicanHat";
  int maxLevel = 8;
  int subLevels = 4;
  float gaborWidth = 2.0f;
  int showImage = 1;
  int showCurves = 1;
  float vmin = -1.0f, vmax = 1.0f;
  int plotWidth = 100, plotHeight = 120;  // hundreds of logical units
  int showEveryScale = 0;
  int paletteType = 0;
  void SetDefaults() { *this = QZ_WaveletSettings(); }
};

// The ten names the user picks from, in order.
const std::vector<std::string>& WaveletNames();

class QZ_Wavelet {
public:
  // Levels beyond these are refused (clamped): the sampled wavelet of the
  // largest scale must stay of a sensible size.
  static constexpr int kMaxLevel = 20;
  static constexpr int kMaxSubLevels = 64;

  QZ_Wavelet(int maxLevel, int subLevels);
  virtual ~QZ_Wavelet();
  QZ_Wavelet(const QZ_Wavelet&) = delete;
  QZ_Wavelet& operator=(const QZ_Wavelet&) = delete;

  virtual void Release();
  virtual std::complex<float> Mother(float x) = 0;
  virtual bool SetSignalWithNoise(const double* values, int n, double sampling, double factor);
  virtual bool SetSignal(const float* values, int n, float sampling, float factor);
  virtual bool Transform();
  virtual void SetLevels(int maxLevel, int subLevels);
  virtual bool SampleMother(float scale, int* lo, int* hi);

  void Draw(platform::DC& dc, int x0, int y0, const QZ_WaveletSettings& s, bool drawTrace);

  // Result access: column 0 the signal, i0..S-1 coefficients, S their mean.
  int Rows() const { return n_; }
  int Columns() const { return S_ + 1; }
  std::complex<float> At(int p, int c) const { return result_[std::size_t(p) * (S_ + 1) + c]; }
  int FirstIndex() const { return i0_; }
  int EndIndex() const { return S_; }
  float Scale(int c) const { return scales_[std::size_t(c)]; }
  const std::vector<std::complex<float>>& Sampled() const { return sampled_; }

  std::string text;
  int j0 = 0, J = 8, K = 4;
  int loS = -4, hiS = 4;
  int displayMode = 0;  // 0 real, 1 imaginary, 2 power
  float sampling = 1.0f;
  float frequencyFactor = 0.5f;

protected:
  float Value(int p, int c) const;
  void ResizeTables();

  int i0_ = 1, S_ = 0, n_ = 0;
  std::vector<float> signal_;
  std::vector<std::complex<float>> sampled_;
  std::vector<std::complex<float>> result_;
  std::vector<float> scales_;
};

class QZ_WaveletMexican : public QZ_Wavelet {
public:
  QZ_WaveletMexican(int J, int K);
  std::complex<float> Mother(float x) override;
};

class QZ_WaveletGabor : public QZ_Wavelet {
public:
  QZ_WaveletGabor(int J, int K, float width);
  std::complex<float> Mother(float x) override;
  float width, invWidth2;
};

class QZ_WaveletShannon : public QZ_Wavelet {
public:
  QZ_WaveletShannon(int J, int K);
  std::complex<float> Mother(float x) override;
};

class QZ_WaveletHarr : public QZ_Wavelet {
public:
  QZ_WaveletHarr(int J, int K);
  std::complex<float> Mother(float x) override;
};

class QZ_WaveletMorlet : public QZ_Wavelet {
public:
  QZ_WaveletMorlet(int J, int K, float f0);
  std::complex<float> Mother(float x) override;
  float f0;
};

// A new wavelet for the settings (caller owns it).
QZ_Wavelet* CreateWaveletByName(const QZ_WaveletSettings& s);
