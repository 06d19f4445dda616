// The hodogram's coherency analysis and its drawing.
#include "mapapp/Hodogram.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/Palette.h"
#include "numerics/Wavelet.h"
#include "platform/DC.h"
#include "waveform/WaveData.h"

// Takes the room for the 512 entries ComputeHodogram stops at, so refilling scales after its
// clear() needs no new memory.
QZ_Hodogram::QZ_Hodogram() { scales.reserve(512); }

QZ_Hodogram::~QZ_Hodogram() = default;

// All three traces are transformed into w before the first write to h, so a failure on the last
// one still leaves h as it was. The cells of w are addressed with the last transform's end index,
// which relies on the three transforms giving the same one.
int ComputeHodogram(QZ_Hodogram& h, const QZ_WaveTrace* e, const QZ_WaveTrace* n,
                    const QZ_WaveTrace* z, int64_t start, int count, QZ_Wavelet& wavelet) {
  const QZ_WaveTrace* comp[3] = {e, n, z};
  if (!e || !n || !z || count < 2 || start < 0) return 0;
  for (const QZ_WaveTrace* t : comp)
    if (start + count > t->GetSampleCount()) return 0;
  const double delta = e->GetDelta();
  std::vector<std::vector<std::complex<double>>> w(3);
  int first = 0, end = 0;
  for (int k = 0; k < 3; ++k) {
    const float* x = comp[k]->GetSamples() + start;
    if (!wavelet.SetSignal(x, count, float(delta), float(comp[k]->GetAmplitudeFactor())) ||
        !wavelet.Transform())
      return 0;
    first = wavelet.FirstIndex();
    end = wavelet.EndIndex();
    w[k].assign(size_t(count) * size_t(end + 1), {});
    for (int i = 0; i < count && i < wavelet.Rows(); ++i)
      for (int r = first; r < end; ++r)
        w[k][size_t(i) * size_t(end + 1) + size_t(r)] = std::complex<double>(wavelet.At(i, r));
  }
  h.sampleCount = count;
  h.delta = delta;
  // With j0 = 1, J = 7 and K = 10 the rows run from 11 to below 81.
  h.firstScale = wavelet.j0 * wavelet.K + 1;
  h.rowCount = (wavelet.J + 1) * wavelet.K + 1;
  const int cols = std::max(h.rowCount, end) + 1;
  h.polarisation.assign(size_t(count), std::vector<double>(size_t(cols), 0.0));
  h.azimuth = h.polarisation;
  h.incidence = h.polarisation;
  h.scales.clear();
  for (int r = 0; r < wavelet.Columns() && r < 512; ++r) h.scales.push_back(wavelet.Scale(r));
  h.frequencyFactor = wavelet.frequencyFactor;
  for (int r = first; r < end; ++r)
    for (int i = 0; i < count; ++i) {
      double m[9];
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          const size_t at = size_t(i) * size_t(end + 1) + size_t(r);
          // The real part of the cross product: 1+2i with itself gives 5, while 1+i with 1-i gives
          // 2i and so 0, as a quarter-cycle shift carries no linear motion.
          m[a * 3 + b] = (w[size_t(a)][at] * std::conj(w[size_t(b)][at])).real();
        }
      QZ_Hodogram::Polarisation(m, &h.polarisation[size_t(i)][size_t(r)],
                                &h.azimuth[size_t(i)][size_t(r)],
                                &h.incidence[size_t(i)][size_t(r)]);
    }
  return 1;
}

// y is the lower edge of the first panel: rows rise from it, and the next panel is set above by
// its height and a gap of 500.
void QZ_Hodogram::Draw(platform::DC& dc, int x, int y, int width, int height, int palette) const {
  if (sampleCount <= 0 || rowCount <= 0) return;
  const double cw = double(width) / sampleCount;
  const int rh = std::max(1, height / rowCount);
  const std::vector<std::vector<double>>* panels[3] = {&polarisation, &azimuth, &incidence};
  const double lo[3] = {0, -180, 0}, hi[3] = {1, 180, 180};
  for (int p = 0; p < 3; ++p) {
    QZ_Pal1C pal;
    pal.Set(lo[p], hi[p], 0, 240, palette);
    const std::vector<std::vector<double>>& v = *panels[p];
    for (int r = firstScale; r < rowCount; ++r) {
      const int yc = y - int((r + 0.5) * rh);
      for (int i = 0; i < sampleCount; ++i) {
        if (size_t(r) >= v[size_t(i)].size()) continue;
        // The extra 10 units make neighbouring cells overlap, which covers the gaps left by
        // rounding to whole units.
        dc.FillSolidRect(x + int(i * cw), yc - rh / 2, int(cw + 10), rh + 10,
                         pal.ValueToColor(v[size_t(i)][size_t(r)], 1.0));
      }
    }
    pal.DrawBar(dc, x + int(sampleCount * cw) + 2000, y, std::max(1000, int(0.3 * height)), 500, 1);
    y -= height + 500;
  }
}
