// The model-ensemble picture of a receiver-function search: how often the
// best models put each shear velocity and velocity ratio at each depth, the
// parameter bounds, the last best models and the known model.
#include <algorithm>
#include <cmath>

#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "earth/ReceiverFunct.h"
#include "platform/DC.h"

using platform::DC;
using platform::Pen;
using platform::PenSelect;
using platform::RGB;

// Draws a model search as two panels, shear velocity and velocity ratio against depth. The
// ensemble array holds two kBins by kBins grids of counts, velocity first and ratio second, with
// one row per depth bin. Draw has BuildEnsemble refill them from the history, then lays axes,
// bounds, the latest models and the known model over the images. Models are flat arrays of
// layerCount values per parameter, thicknesses first, and the grids and the curves share the
// limits set here, so a change of limits moves both.
bool QZ_ReceiverFunct::InitEnsemble() {
  valueBins = depthBins = kBins;
  ensemble.assign(2 * kBins * kBins, 0.0f);
  displayDepth = 50.0f;
  vsMin = 2.0f;
  vsMax = 5.5f;
  kMin = 1.5f;
  kMax = 2.5f;
  return true;
}

namespace {

// Adds one layer's value over the depth bins it covers; false when the layer
// reaches below the grid.
bool RfEnsembleAdd(float* grid, int bins, float h, float z, float t, float value, float lo,
                   float hi) {
  // With lo 2, hi 5.5 and value 3.75 this gives bins / 2. A value equal to hi lands on bins and is
  // not counted, yet the depth result below is still returned.
  const int vb = (int)std::floor((value - lo) * bins / (hi - lo));
  // Both end rows are included, so a layer thinner than a bin still counts once, and a row holding
  // a boundary is counted for the layer on each side of it.
  int r0 = (int)std::floor(z * h), r1 = (int)std::floor((z + t) * h);
  const bool below = r1 >= bins;
  r1 = std::min(r1, bins - 1);
  if (vb >= 0 && vb < bins)
    for (int r = std::max(r0, 0); r <= r1; ++r) grid[r * bins + vb] += 1;
  return !below;
}

}  // namespace

void QZ_ReceiverFunct::BuildEnsemble() {
  if (ensemble.size() != (size_t)2 * kBins * kBins) InitEnsemble();
  std::fill(ensemble.begin(), ensemble.end(), 0.0f);
  if (iteration < 1 || models.empty()) return;
  const int L = layerCount;
  const float h = depthBins / displayDepth;
  for (int e : history) {
    // bestModel serves as the scratch buffer here, so after the loop it holds the last history
    // entry in real units.
    ToReal(Model(e), bestModel.data());
    const float* m = bestModel.data();
    float z = 0;
    for (int i = 0; i < L; ++i) {
      if (!RfEnsembleAdd(ensemble.data(), kBins, h, z, m[i], m[L + i], vsMin, vsMax)) break;
      z += m[i];
    }
    // The second pass starts again from the surface and fills the ratio grid, which begins kBins *
    // kBins values into the array.
    z = 0;
    for (int i = 0; i < L; ++i) {
      if (!RfEnsembleAdd(ensemble.data() + kBins * kBins, kBins, h, z, m[i], m[2 * L + i], kMin,
                         kMax))
        break;
      z += m[i];
    }
  }
}

void QZ_ReceiverFunct_S::BuildEnsemble() {
  if (ensemble.size() != (size_t)2 * kBins * kBins) InitEnsemble();
  std::fill(ensemble.begin(), ensemble.end(), 0.0f);
  if (iteration < 1 || models.empty()) return;
  const int L = layerCount;
  const float h = depthBins / displayDepth;
  auto bin = [&](float v) { return (int)std::floor((v - vsMin) * kBins / (vsMax - vsMin)); };
  for (int e : history) {
    ToReal(Model(e), bestModel.data());
    const float* m = bestModel.data();
    float z = 0;
    for (int i = 0; i < L; ++i) {
      const int r0 = (int)std::floor(z * h), r1raw = (int)std::floor((z + m[i]) * h);
      z += m[i];
      // A layer whose top and bottom fall in one depth row is skipped. z has already been
      // advanced, so the layers below keep their depths.
      if (r0 == r1raw) continue;
      const int r1 = std::min(r1raw, kBins - 1);
      const int b0 = bin(m[L + i]), b1 = bin(m[2 * L + i]);
      const int rows = r1 - r0 + 1;
      for (int r = std::max(r0, 0); r <= r1; ++r) {
        // Spreads the velocity bins from top to bottom over the rows of the layer: b0 = 10, b1 =
        // 14 and 5 rows give bins 10, 11, 12, 13 and 14.
        const int vb = b0 + (int)std::ceil((double)(r - r0) * (b1 - b0 + 1) / rows);
        if (vb >= 0 && vb < kBins) ensemble[(size_t)(r * kBins + vb)] += 1;
      }
      if (r1raw >= kBins) break;
    }
    z = 0;
    for (int i = 0; i < L; ++i) {
      if (!RfEnsembleAdd(ensemble.data() + kBins * kBins, kBins, h, z, m[i], m[3 * L + i], kMin,
                         kMax))
        break;
      z += m[i];
    }
  }
}

namespace {

// A staircase of per-layer values against depth: boundaries at the running
// sums of the thicknesses, stopping at the display depth. slope: each layer
// from its first to its second value (gradient layers).
void RfStaircase(DC& dc, int x, int top, int w, int height, float depth, float lo, float hi,
                 const float* t, const float* v1, const float* v2, int L) {
  auto px = [&](float v) { return x + (int)((v - lo) / (hi - lo) * w); };
  // Depth grows toward smaller y, with top as the surface: at depth 50 and height 10000, z = 25
  // maps to top - 5000. Deeper values are clamped to the lower edge.
  auto py = [&](float z) { return top - (int)(std::min(z, depth) / depth * height); };
  float z = 0;
  dc.MoveTo(px(v1[0]), py(0));
  for (int i = 0; i < L; ++i) {
    // A negative thickness counts as zero, so the curve never turns back upward.
    const float zb = z + std::max(t[i], 0.0f);
    // First the step across to this layer's value at its top, then the line down to its bottom,
    // which slants when v2 is given.
    dc.LineTo(px(v1[i]), py(z));
    dc.LineTo(px(v2 ? v2[i] : v1[i]), py(zb));
    z = zb;
    if (z >= depth) break;
  }
}

}  // namespace

void QZ_ReceiverFunct::Draw(DC* dcp, int x, int top, int width, int height) {
  if (!dcp || layerCount < 1) return;
  DC& dc = *dcp;
  const int L = layerCount;
  const bool grad = kind == 2;
  const int w = width / 2;
  const int x2 = x + w + 1000;
  const int H = (int)history.size();
  // With ten entries or fewer the images are left out and BuildEnsemble is not called, so
  // bestModel is not overwritten either.
  if (H > 10) {
    BuildEnsemble();
    QZ_Pal1C pal;
    pal.SetName("Num of models");
    pal.Set(0, H, 120, 296, 2);
    float* rows0[kBins];
    float* rows1[kBins];
    // Row 0 of a grid image is its top: the shallowest bin first.
    for (int r = 0; r < kBins; ++r) {
      // Only the row pointers are reversed: index 0 points at the deepest bin's row and index
      // kBins - 1 at the surface row. The counts stay in place.
      rows0[r] = ensemble.data() + (size_t)(kBins - 1 - r) * kBins;
      rows1[r] = ensemble.data() + kBins * kBins + (size_t)(kBins - 1 - r) * kBins;
    }
    pal.DrawGridImage(dc, x, top, height, w, rows0, kBins, kBins, 4);
    pal.DrawGridImage(dc, x2, top, height, w, rows1, kBins, kBins, 4);
    pal.DrawHorizontalBar(dc, x, top - height - 2500, 500, w, 1.0);
  }
  const float vsLo = grad ? 0.0f : vsMin;
  DrawAxisX(dc, x, top - height, w, -1, vsLo, vsMax, 10, "Vs, km/s");
  DrawAxisY(dc, x, top - height, height, 1, displayDepth, 0, 10, "H, km");
  DrawAxisX(dc, x, top, w, 1, grad ? 1.0f : vsMin, vsMax, -10, " ");
  DrawAxisX(dc, x2, top - height, w, -1, kMin, kMax, 10, "Vp/Vs");
  DrawAxisY(dc, x2 + w, top - height, height, 1, displayDepth, 0, 10, "H, km");
  DrawAxisX(dc, x2, top, w, 1, kMin, kMax, -10, " ");
  {
    PenSelect p(dc, Pen(platform::PS_SOLID, 20, 0));
    dc.MoveTo(x + w, top);
    dc.LineTo(x + w, top - height);
    dc.MoveTo(x2, top);
    dc.LineTo(x2, top - height);
  }
  // Without bounds for all nd parameters the picture ends here, with neither the latest models nor
  // the known model drawn.
  if (rangeMin.size() < (size_t)nd) return;
  const int vsIndex = 1, kIndex = grad ? 3 : 2;
  std::vector<float> mid((size_t)L);
  // Both bounds are drawn with the mean of the thickness limits, so their steps line up: limits of
  // 10 and 20 km put the boundary at 15.
  for (int i = 0; i < L; ++i) mid[i] = 0.5f * (rangeMin[i] + rangeMax[i]);
  {
    PenSelect p(dc, Pen(platform::PS_SOLID, 20, RGB(64, 64, 64)));
    for (const auto* b : {&rangeMin, &rangeMax}) {
      const float* v = b->data();
      RfStaircase(dc, x, top, w, height, displayDepth, vsLo, vsMax, mid.data(), v + vsIndex * L,
                  grad ? v + 2 * L : nullptr, L);
      RfStaircase(dc, x2, top, w, height, displayDepth, kMin, kMax, mid.data(), v + kIndex * L,
                  nullptr, L);
    }
  }
  std::vector<float> m((size_t)nd);
  if (!models.empty() && H > 0) {
    // At most the last ten entries are drawn, oldest first, so that the thick blue newest one lies
    // on top. With H = 25 they are 15 to 24.
    const int first = std::max(0, H - 10);
    for (int e = first; e < H; ++e) {
      ToReal(Model(history[e]), m.data());
      const bool newest = e == H - 1;
      // Later entries get less green and so a stronger magenta: for H = 25 the step is 5, giving
      // 123 at entry 15 and 83 at entry 23. Above 128 entries the integer step is 0 and the older
      // lines share one grey.
      const int g = (198 - e * (128 / std::max(H, 10))) & 0xff;
      PenSelect p(dc, newest ? Pen(platform::PS_SOLID, 40, RGB(0, 0, 255))
                             : Pen(platform::PS_SOLID, 10, RGB(198, g, 198)));
      RfStaircase(dc, x, top, w, height, displayDepth, vsLo, vsMax, m.data(), m.data() + L,
                  grad ? m.data() + 2 * L : nullptr, L);
      RfStaircase(dc, x2, top, w, height, displayDepth, kMin, kMax, m.data(), m.data() + kIndex * L,
                  nullptr, L);
    }
  }
  bool hasReference = false;
  // An all-zero reference means that no known model was given.
  for (float v : reference) hasReference = hasReference || v != 0;
  if (hasReference) {
    PenSelect p(dc, Pen(platform::PS_SOLID, 40, RGB(255, 0, 0)));
    const float* r = reference.data();
    // Read as thickness, velocity and ratio blocks with constant layers, so a reference that is
    // set must hold at least 3 * L values.
    RfStaircase(dc, x, top, w, height, displayDepth, vsLo, vsMax, r, r + L, nullptr, L);
    RfStaircase(dc, x2, top, w, height, displayDepth, kMin, kMax, r, r + 2 * L, nullptr, L);
  }
}
