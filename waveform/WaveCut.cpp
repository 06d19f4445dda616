// Cutting a set to a time window (the Wave tab's "Cut").
#include <algorithm>
#include <cmath>

#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

int QZ_WaveData::CutWindow(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || !(b > a)) return 0;
  for (auto& tp : traces) {
    QZ_WaveTrace& t = *tp;
    QZ_SacHeader* h = t.GetSacHeader();
    if (!h) continue;
    const double delta = h->delta > 0 ? h->delta : t.GetDelta();
    if (!(delta > 0)) continue;
    int npts = std::min<int>(t.GetSampleCount(), int(t.samples.size()));
    if (a > 0) {
      const double front = std::floor(a / delta);
      const int k = int(std::min<double>(front, npts));
      if (k > 0) {
        std::copy(t.samples.begin() + k, t.samples.begin() + npts, t.samples.begin());
        npts -= k;
        // The first kept sample's time: B moves by whole samples so that
        // the samples keep their times.
        const double shift = k * delta;
        h->b = float(h->b + shift);
        t.hdr.startTime += shift;
        t.hdr.beginJulian += shift / 86400.0;
        if (t.hdr.pickP > 0) t.hdr.pickP = std::max(0, t.hdr.pickP - k);
        if (t.hdr.pickS > 0) t.hdr.pickS = std::max(0, t.hdr.pickS - k);
      }
    }
    const double keep = std::floor((b - a) / delta);
    npts = int(std::min<double>(keep, npts));
    t.Resize(std::max(0, npts));
    h->npts = npts;
    h->e = float(h->b + (npts - 1) * delta);
    t.UpdateStatistics(false);
  }
  return GetTraceCount();
}
