// Record sections: wiggle traces with fills, picks, labels, scale bars, a
// time axis, colour sections between neighbouring traces and a perspective
// mode, in the caller's logical units (y upwards).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ColorRank.h"
#include "core/PlotHelpers.h"
#include "platform/DC.h"
#include "waveform/WaveData.h"

using platform::Brush;
using platform::BrushSelect;
using platform::DC;
using platform::Pen;
using platform::PenSelect;
using platform::POINT;

namespace {
// Lays out and paints a set of traces on a device context. The set's Draw asks GetDrawingExtent
// for the span of the baselines, then paints colour sections, axes with their texts, the traces
// with labels and scale bars, and the colour bar last. GetTraceBaseline gives the heights for the
// extent, the colour sections and the trace loop alike, so these parts stay in register. The
// trace's Draw turns samples into points and adds the fill and the pick marks. Trace numbers and
// baselines of the painted positions are left in traceLayout.
constexpr COLORREF kBlue = 0xff0000, kRed = 255, kGreen = 0x00ff00, kDarkGreen = 0x008000;

// The value sets the half length at 100 units per unit of value, held between 10 and 500 and then
// cut to limit when that is at least 1: 2.5 gives 250, or 200 under a limit of 200. A positive
// sign puts the arrow head at the upper end, a negative one at the lower end, and 0 leaves a plain
// line.
void PickMark(DC& dc, int xp, int y, double value, int width, COLORREF colour, int sign,
              int limit = 0) {
  int L = (int)std::clamp(value * 100.0, 10.0, 500.0);
  if (limit >= 1) L = std::min(L, limit);
  PenSelect pen(dc, Pen(platform::PS_SOLID, width + 25, colour));
  dc.MoveTo(xp, y + L);
  dc.LineTo(xp, y - L);
  if (sign > 0) {
    dc.MoveTo(xp - 75, y - 120 + L);
    dc.LineTo(xp, y + L);
    dc.LineTo(xp + 75, y - 120 + L);
  } else if (sign < 0) {
    dc.MoveTo(xp - 75, y - L + 120);
    dc.LineTo(xp, y - L);
    dc.LineTo(xp + 75, y - L + 120);
  }
}
}  // namespace

// The points start with an anchor on the baseline, which serves the polygons but is left out of
// the wiggle. A fill below -1 is the depth of a white band, -1 blackens the lows, a positive value
// blackens the highs and 0 fills nothing. An empty range or a negative first sample draws nothing.
void QZ_WaveTrace::Draw(DC* dc, int x, int y, int first, int last, float xs, float as, int fill,
                        int width, uint32_t colour, int clip, float centre) {
  const int end = std::min(last, hdr.sampleCount);
  if (!dc || first < 0 || first >= end) return;
  const int q = end - first > 10000 ? (end - first) / 10000 : 1;
  std::vector<POINT> pts;
  pts.reserve((size_t)((end - first) / q + 4));
  pts.push_back({x, y});
  for (int k = first; k < end; k += q) {
    double off = as * (double(samples[(size_t)k]) - centre);
    if (clip >= 1) off = std::clamp((double)(int)off, (double)-clip, (double)clip);
    pts.push_back({(int)(x + xs * (k - first)), (int)(y + off)});
  }
  // The last point drops to the baseline so that a fill closes along it rather than on a slant.
  pts.back().y = y;
  if (fill < -1) {
    // The white band under the trace blanks what lies behind it; painted
    // before the wiggle so that it does not wipe out the wiggle itself.
    std::vector<POINT> band = pts;
    band.push_back({pts.back().x, y + fill});
    band.push_back({x, y + fill});
    PenSelect pen(*dc, Pen::Null());
    BrushSelect brush(*dc, Brush(platform::RGB(255, 255, 255)));
    dc->Polygon(band.data(), (int)band.size());
  }
  {
    PenSelect pen(*dc, Pen(platform::PS_SOLID, width, colour));
    dc->Polyline(pts.data() + 1, (int)pts.size() - 1);
  }
  if (fill != 0 && fill >= -1) {
    PenSelect pen(*dc, Pen::Null());
    {
      // Points on the unfilled side are flattened to the baseline: with fill 1, a point 30 below
      // gives -30 and moves up. This changes pts, so the wiggle has to be drawn before it.
      for (POINT& p : pts)
        if ((p.y - y) * fill < 0) p.y = y;
      BrushSelect brush(*dc, Brush(platform::RGB(0, 0, 0)));
      dc->Polygon(pts.data(), (int)pts.size());
    }
  }
  if (first < hdr.pickP && hdr.pickP < end) {
    int xp = (int)(x + xs * (hdr.pickP - first));
    PickMark(*dc, xp, y, hdr.pickPValue, width, kBlue, hdr.ampPickSign, clip);
    PenSelect pen(*dc, Pen(platform::PS_SOLID, width + 25, kBlue));
    int a = (int)(as * hdr.ampPick);
    if (clip >= 1) a = std::clamp(a, -clip, clip);
    dc->MoveTo(xp, y + a);
    dc->LineTo(xp + 1000, y + a);
  }
  if (first < hdr.pickS && hdr.pickS < end)
    PickMark(*dc, (int)(x + xs * (hdr.pickS - first)), y, hdr.pickSValue, width, kRed,
             hdr.sAmpPickSign, clip);
  // The SAC times are reckoned against b: t3 = 12 with b = 2 and delta = 0.5 is sample 20. An
  // undefined time of -12345 normally gives a negative index and is skipped.
  if (const QZ_SacHeader* s = GetSacHeader()) {
    const float ts[2] = {s->t3, s->t4};
    const COLORREF cs[2] = {kGreen, kDarkGreen};
    for (int i = 0; i < 2; ++i) {
      if (!(s->delta > 0)) break;
      int index = (int)((ts[i] - s->b) / s->delta);
      if (first < index && index < end) {
        int xt = (int)(x + xs * (index - first));
        PenSelect pen(*dc, Pen(platform::PS_SOLID, 25, cs[i]));
        const int L = clip >= 1 ? std::min(250, clip) : 250;
        dc->MoveTo(xt, y + L);
        dc->LineTo(xt, y - L);
      }
    }
  }
}

void QZ_WaveTrace::DrawSimple(DC* dc, int x, int y, int first, int last, float xs, float as,
                              int fill) {
  Draw(dc, x, y, first, last, xs, as, fill, 0, 0, 0);
}

// Baselines run downwards from top, half a trace height below the offset of the mode. With h =
// 1000 and top = 0, trace 2 lies at -2500 in mode 0, while in mode 4 traces 2 and 3 share -2500.
// The other modes go by rz, its root, its logarithm or the distance, so baselines may coincide or
// be out of order.
int QZ_WaveData::GetTraceBaseline(int i, int top) const {
  const int h = display.traceHeight;
  const QZ_WaveTrace* t = GetTrace(i);
  double g;
  switch (display.orderingMode) {
    case 0: g = -(double)h * i; break;
    case 1: g = t ? -h * t->hdr.rz : 0; break;
    case 2: g = t ? -h * std::sqrt(std::max(0.0, t->hdr.rz)) : 0; break;
    case 3: g = t && t->hdr.rz > 0 ? -h * std::log10(t->hdr.rz) : 0; break;
    case 4: g = -2.0 * h * (i / 2); break;
    default: g = t ? -h * t->GetSourceReceiverDistance() : 0; break;
  }
  return top + (int)g - h / 2;
}

// The sum is the lowest plus the highest baseline, both taken at top 0. Three traces of height
// 1000 in mode 0 lie at -500, -1500 and -2500, giving top -500 and sum -3000. Draw passes y0 + top
// back to GetTraceBaseline, which counts the half height twice, so its lowest baseline is exactly
// y0 + sum. An empty set leaves both outputs as they were.
void QZ_WaveData::GetDrawingExtent(int* sum, int* top) const {
  const int n = GetTraceCount();
  if (n < 1) return;
  int hi = -30000, lo = 30000;
  for (int i = 0; i < n; ++i) {
    int b = GetTraceBaseline(i, 0);
    hi = std::max(hi, b);
    lo = std::min(lo, b);
  }
  if (top) *top = hi;
  if (sum) *sum = lo + hi;
}

int QZ_WaveData::Draw(DC* dc, int x0, int y0, QZ_ColorRank* palette, uint8_t perspective,
                      QZ_WaveData* overlay, const int* order) {
  const int n = GetTraceCount();
  if (n < 1 || !dc) return 0;
  const QZ_WaveDisplay& d = display;
  int u = x0;
  const int h = d.traceHeight;
  const float xs = d.horizontalScale;
  const int F = (int)d.firstSample;
  // L is used as a number of samples counted from F, not as an end index.
  const int L = (int)std::max<int64_t>(0, d.lastSample);
  const QZ_WaveTrace* t0 = GetTrace(0);
  const double dt0 = t0->GetDelta() > 0 ? t0->GetDelta() : 1.0, st0 = t0->GetStartTime();
  const int W = (int)(L * xs);
  int sum = 0, top = 0;
  GetDrawingExtent(&sum, &top);
  top += y0;
  const int bottom = y0 + sum;
  int w = 1;
  if (dc->IsPrinting()) {
    u = x0 + 1000;
    w = std::max(1, (int)(100 / xs));
  }
  auto traceAt = [&](int p) { return GetTrace(order ? order[p] : p); };
  // Returns logical units per sample unit. Normalisation goes by the trace's own range: a step of
  // 200, a range of 400, a scale of 10 and factors of 1 give 5, so the trace spans 2000. A flat
  // trace skips the division.
  auto valueScale = [&](const QZ_WaveTrace* t) {
    double s = t->hdr.ampFactor * d.amplitudeScale;
    if (d.normalisation == 1 && t->hdr.maximum - t->hdr.minimum != 0) {
      s = d.amplitudeStep / (t->hdr.maximum - t->hdr.minimum) * s;
      if (t->hdr.ampFactor < 0) s = -s;
    }
    return s * t->hdr.sizeFactor;
  };

  // Colour sections between neighbouring traces.
  if (n > 1 && palette) {
    for (int pass = 0; pass < 2; ++pass) {
      if (!(d.displayFlags & (pass == 0 ? 2 : 4))) continue;
      palette->SetLevels(d.minAmplitude, d.maxAmplitude, palette->blank);
      for (int p = 0; p + 1 < n; ++p) {
        const QZ_WaveTrace *G = traceAt(p), *H = traceAt(p + 1);
        if (!G || !H) continue;
        int yG = GetTraceBaseline(p, top), yH = GetTraceBaseline(p + 1, top);
        double sG = valueScale(G), sH = valueScale(H);
        int X = (int)(perspective * (n - p - 1) * h * 0.7);
        int xG = (int)((G->GetStartTime() - st0) * xs / dt0 + u);
        int xH = (int)((H->GetStartTime() - st0) * xs / dt0 + u);
        for (int k = 0; k < L - w; k += w) {
          int iG = F + k, iH = F + k;
          // Reduction shifts a trace by its travel time less a lead of r samples, which spans 2000
          // units. Distance 60, velocity 6, dt0 = 0.01 and xs = 4 give 1000 - 500 = 500 samples. A
          // velocity near 0 switches it off and is never divided by.
          if (std::fabs(d.reductionVelocity) > 0.001) {
            int r = (int)(2000 / xs);
            iG += (int)(G->GetSourceReceiverDistance() / d.reductionVelocity / dt0) - r;
            iH += (int)(H->GetSourceReceiverDistance() / d.reductionVelocity / dt0) - r;
          }
          if (iG < 0 || iH < 0 || iG + w >= G->GetSampleCount() || iH + w >= H->GetSampleCount())
            continue;
          ColourTriangle a, b;
          a.p[0] = {(int)(xG + X + (k + w) * xs), yG};
          a.v[0] = (float)(sG * G->samples[(size_t)(iG + w)]);
          a.p[1] = {(int)(xH + X + k * xs), yH};
          a.v[1] = (float)(sH * H->samples[(size_t)iH]);
          a.p[2] = {(int)(xG + X + k * xs), yG};
          a.v[2] = (float)(sG * G->samples[(size_t)iG]);
          // Both triangles share the edge from the later G sample to the earlier H sample; copying
          // its corners and values makes them meet without a gap.
          b.p[0] = a.p[0], b.v[0] = a.v[0];
          b.p[1] = a.p[1], b.v[1] = a.v[1];
          b.p[2] = {(int)(xH + X + (k + w) * xs), yH};
          b.v[2] = (float)(sH * H->samples[(size_t)(iH + w)]);
          if (pass == 0) {
            a.Draw(*dc, palette);
            b.Draw(*dc, palette);
          } else {
            a.DrawLines(*dc, palette);
            b.DrawLines(*dc, palette);
          }
        }
      }
    }
  }

  // Axis frame and time axis.
  int yA, gridTop;
  if (!perspective) {
    yA = bottom - h - 500;
    gridTop = y0;
  } else {
    yA = bottom;
    gridTop = bottom - 150;
    PenSelect pen(*dc, Pen(platform::PS_SOLID, d.lineWidth, 0));
    int a0 = bottom + (int)(d.amplitudeScale * d.minAmplitude);
    int a1 = bottom + (int)(d.amplitudeScale * d.maxAmplitude);
    dc->MoveTo(u, a1);
    dc->LineTo(u, a0);
    unsigned old = dc->SetTextAlign(platform::TA_RIGHT | platform::TA_BASELINE);
    for (int ty = std::min(a0, a1); ty <= std::max(a0, a1) && d.amplitudeScale != 0; ty += 500) {
      dc->MoveTo(u - 200, ty);
      dc->LineTo(u, ty);
      DrawNumber(*dc, u - 250, ty - 100, (ty - bottom) / d.amplitudeScale);
    }
    dc->SetTextAlign(old);
  }
  {
    PenSelect pen(*dc, Pen(platform::PS_DOT, d.lineWidth, 0));
    unsigned old = dc->SetTextAlign(platform::TA_CENTER | platform::TA_BASELINE);
    dc->MoveTo(u, yA);
    dc->LineTo((int)(u + L * xs), yA);
    // The step counts in units of 100: 10 at xs = 4 is a tick per 250 samples. The lower bound of
    // 1 keeps the loop advancing.
    int spacing = std::max(1, (int)(d.timeTickStep * 100 / xs));
    for (int k = 0, tick = 0; k < L; k += spacing, ++tick) {
      int x = (int)(u + xs * k);
      dc->MoveTo(x, gridTop);
      dc->LineTo(x, yA);
      if (tick % 2 == 0) DrawNumber(*dc, x, yA - 150, (k + F) * dt0 + st0);
    }
    dc->TextOut((int)(u + L * xs / 2), yA - 900,
                std::string(setHeader.timeUnits, strnlen(setHeader.timeUnits, 32)));
    dc->SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
    dc->TextOut(u, yA - 900,
                std::string(setHeader.acqDate, strnlen(setHeader.acqDate, 16)) + " " +
                    std::string(setHeader.acqTime, strnlen(setHeader.acqTime, 16)));
    dc->TextOut(u, yA - 1800, std::string(setHeader.note, strnlen(setHeader.note, 128)));
    dc->TextOut(u, yA - 2100, std::string(setHeader.comments, strnlen(setHeader.comments, 256)));
    dc->TextOut(u, yA - 2600, filePath);
    dc->SetTextAlign(old);
  }

  // Traces.
  const int clipAmp = d.clipPercent > 0 ? (int)(h * 0.01 * d.clipPercent) : 0;
  const int every = n < 13 ? 1 : std::max(1, 600 / std::max(1, h));
  // One slot per drawn position, up to WAVE_MAX_TRACES; the same bound guards the store at the end
  // of the loop.
  traceLayout.resize((size_t)std::min(n, WAVE_MAX_TRACES));
  PenSelect pen(*dc, Pen(platform::PS_SOLID, d.lineWidth, 0));
  for (int p = 0; p < n; ++p) {
    QZ_WaveTrace* t = traceAt(p);
    if (!t) continue;
    const int y = GetTraceBaseline(p, top);
    const int X = (int)(perspective * (n - p - 1) * h * 0.7);
    if (!perspective && d.baselines) {
      dc->MoveTo(u, y);
      dc->LineTo(u + W, y);
    }
    if (p % every == 0) {
      unsigned old = dc->GetTextAlign();
      if (d.channelLabels) {
        dc->SetTextAlign(platform::TA_RIGHT | platform::TA_BASELINE);
        DrawNumber(*dc, u + X - 200, y - 200, t->hdr.rz);
      }
      if (d.amplitudeLabels) {
        dc->SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
        DrawNumber(*dc, u + X + W - 2000, y, t->hdr.maximum);
      }
      if (d.noteLabels) {
        dc->SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
        dc->TextOut(u + X + W + 1500, y - 200,
                    std::string(t->hdr.note, strnlen(t->hdr.note, 256)) + ", " +
                        std::string(t->hdr.channel, strnlen(t->hdr.channel, 8)));
      }
      dc->SetTextAlign(old);
    }
    const double a = valueScale(t);
    int first = F, count = L, xstart = u + X;
    if (std::fabs(d.reductionVelocity) > 0.001) {
      int s = (int)(t->GetSourceReceiverDistance() / d.reductionVelocity / dt0);
      int r = (int)(2000 / xs);
      first += std::max(s - r, 0);
      // A trace whose travel time is shorter than the lead has no samples to fill it, so it starts
      // further right and is shortened to match.
      if (s < r) {
        xstart += (int)((r - s) * xs);
        count -= r - s;
      }
    }
    xstart += (int)((t->GetStartTime() - st0) * xs / dt0);
    if ((d.displayFlags & 1) || d.displayFlags == 0) {
      if (!perspective) {
        COLORREF c = d.colourMode == 1   ? (p % 2 ? kBlue : kRed)
                     : d.colourMode == 2 ? (p % 10 == 0 ? kRed : 0)
                                         : 0;
        t->Draw(dc, xstart, y, first, first + count, xs, (float)a, d.fillMode, d.lineWidth, c,
                clipAmp);
      } else {
        // Position 0 is shifted furthest right and painted first, so the white band of a later
        // trace can hide what lies behind it.
        t->DrawSimple(dc, xstart, y, first, first + count, xs, (float)a,
                      -(int)(d.amplitudeScale * d.amplitudeStep));
      }
      // The overlay takes the position and scale of the set's own trace, so the two amplitudes
      // compare directly.
      if (overlay) {
        if (QZ_WaveTrace* o = overlay->GetTrace(order ? order[p] : p)) {
          if (!perspective)
            o->Draw(dc, xstart, y, first, first + count, xs, (float)a, d.fillMode, d.lineWidth,
                    kBlue, clipAmp);
          else
            o->DrawSimple(dc, xstart, y, first, first + count, xs, (float)a,
                          -(int)(d.amplitudeScale * d.amplitudeStep));
        }
      }
    }
    if (p % 10 == 0) {
      dc->MoveTo(u + X - 250, y);
      dc->LineTo(u + X, y);
    }
    // The bar is h / 2 tall, and its label converts that height back to an amplitude: h = 1000, a
    // = 5 and ampFactor 0.5 give 50. The conversion divides by a, hence the test.
    if ((n < 13 || p % 10 == 0) && a != 0) {
      const int s = u + X + W + 100;
      dc->MoveTo(s - 75, y);
      dc->LineTo(s + 75, y);
      dc->MoveTo(s - 75, y + h / 2);
      dc->LineTo(s + 75, y + h / 2);
      dc->MoveTo(s, y);
      dc->LineTo(s, y + h / 2);
      unsigned old = dc->SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
      DrawNumberLabel(*dc, s + 100, y + h / 4 - 100, t->hdr.ampFactor * (h * 0.5) / a,
                      std::string(t->hdr.unit, strnlen(t->hdr.unit, 8)).c_str());
      dc->SetTextAlign(old);
    }
    if (p < WAVE_MAX_TRACES) traceLayout[(size_t)p] = {order ? order[p] : p, y};
  }
  // The bar depends on the same flags, 2 and 4, as the colour sections.
  if ((d.displayFlags & 6) && palette) {
    int E = std::min((int)(x0 + L * xs + 8000), 32000);
    int x = E + (int)(perspective * n * h * 0.7) + (u - x0) - 2500;
    palette->DrawBar(*dc, x, y0, 5000, 0, 1000);
  }
  return n;
}
