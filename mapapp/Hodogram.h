#pragma once
// Time-scale polarisation of three-component motion: for every sample of a
// window and every scale of a continuous wavelet transform, the degree of
// polarisation of the coherency matrix of the three coefficients and the
// azimuth and incidence of its principal direction; drawn as three stacked
// time-scale images with colour bars.
#include <cstdint>
#include <vector>

class QZ_Wavelet;
class QZ_WaveTrace;
namespace platform {
class DC;
}

class QZ_Hodogram {
public:
  QZ_Hodogram();
  virtual ~QZ_Hodogram();

  // The polarisation of one coherency matrix M (real part, 3 x 3 row-major,
  // components east, north, up): the degree (0 isotropic, 1 linear; 0 for
  // a zero matrix), the azimuth atan2(north, east) and the incidence from
  // the vertical of the eigenvector of the largest eigenvalue, degrees,
  // incidence folded into 0..90 (the azimuth turned by 180, kept in
  // -180..180; 0 for a vertical direction).
  static void Polarisation(const double m[9], double* degree, double* azimuth, double* incidence);

  int firstScale = 0;
  int rowCount = 0;
  int sampleCount = 0;
  // [sample][row], rowCount + 1 values a sample.
  std::vector<std::vector<double>> polarisation, azimuth, incidence;
  std::vector<double> scales;  // at most 512 entries
  double frequencyFactor = 0.5;
  double delta = 0.01;

  void Draw(platform::DC& dc, int x, int y, int width, int height, int palette) const;
};

// Fills h from the traces east, north and vertical over n samples from the
// window start, each times its amplitude factor, transformed by the wavelet.
// 0 (h unchanged) when a trace is missing, n is below 2 or the window passes
// the end of a trace; else 1.
int ComputeHodogram(QZ_Hodogram& h, const QZ_WaveTrace* e, const QZ_WaveTrace* n,
                    const QZ_WaveTrace* z, int64_t start, int count, QZ_Wavelet& wavelet);
