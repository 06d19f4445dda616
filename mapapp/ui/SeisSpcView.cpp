// The "Spectrum" page of the waveform window: spectrum and fitting
// drawings, the H/V plot, the filter design and the page property.
#include "mapapp/ui/SeisSpcView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "app/PropPages.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/Tokens.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgFft.h"
#include "mapapp/ui/SeisFrame.h"
#include "platform/DC.h"
#include "platform/DrawCheck.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Document.h"
#include "waveform/SacHeader.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/WaveData.h"
#include "waveform/WaveSpectrumPlot.h"

namespace {

// The plot of one log10 spectrum: points of index 1 on inside the axis,
// values beyond the decades held on the frame's bottom or top.
struct SpcViewPlot {
  // DrawSpectra and DrawFitting fill these fields by position, so their order must match both
  // initialisers.
  const QZ_SpectrumSettings& s;
  int left, bottom;
  // x0 and x1 are axis values as QZ_SpectrumAbscissa gives them, sx is page units per axis unit,
  // and sy below is page units per decade.
  double x0, x1, sx;
  int sy;
  int height;
  // The page y of a log10 value, within the frame.
  int Y(double v) const {
    // With a lowest decade of -2 and 1500 units per decade, a value of 1 lies 4500 above the
    // bottom. A value of -5 is held on the bottom line.
    return int(bottom + std::clamp((v - s.psdDecadeMin) * sy, 0.0, double(height)));
  }
  // Returns the number of points inside the axis range, also when a single point is too few to
  // draw a line. The callers keep the count in drawn_.
  int Curve(platform::DC& dc, const std::vector<float>& v, double step, COLORREF colour,
            int width) const {
    std::vector<platform::POINT> pts;
    // Value i belongs to frequency i times step; value 0 would be zero frequency, which has no
    // place on a logarithmic axis.
    for (std::size_t i = 1; i < v.size(); ++i) {
      const double a = QZ_SpectrumAbscissa(s, double(i) * step);
      if (a < x0 || a > x1) continue;
      pts.push_back({int(left + (a - x0) * sx), Y(double(v[i]))});
    }
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, width, colour));
    if (pts.size() > 1) dc.Polyline(pts.data(), int(pts.size()));
    return int(pts.size());
  }
};

// Station code and channel joined serve as the key by which a trace is found again in the working
// set.
std::string SpcViewTraceName(const QZ_WaveTrace& t) {
  return (t.station ? t.station->station : std::string()) + t.hdr.channel;
}

// Mean absolute sample over [a, b).
double SpcViewLevel(const QZ_WaveTrace& t, int a, int b) {
  // The caller must keep the range inside the samples, as nothing is tested here. An empty range
  // gives 0, which DrawFitting treats as unusable noise.
  double sum = 0;
  for (int i = a; i < b; ++i) sum += std::fabs(t.samples[size_t(i)]);
  return b > a ? sum / (b - a) : 0.0;
}

}  // namespace

CSpcView::CSpcView(QWidget* parent) : QZ_View(parent) {
  m_hintMask = kSeisHintSpectrum;
  // Page units are hundredths of a millimetre, so the left margin is 40 mm. The page's y grows
  // upward, which makes the distance below the top edge a negative number.
  m_xMargin = 4000;
  m_yMargin = -500;
  setFocusPolicy(Qt::ClickFocus);
}

// Yields null when the view has no document or one of another type; WaveData passes that null on,
// and the callers test for it.
QZ_GmapSeisEvt* CSpcView::EventLayer() const {
  auto* doc = dynamic_cast<CTerrovaDoc*>(const_cast<CSpcView*>(this)->GetDocument());
  return doc ? doc->SeismicEventLayer() : nullptr;
}

QZ_WaveData* CSpcView::WaveData() const {
  QZ_GmapSeisEvt* layer = EventLayer();
  return layer ? layer->GetWaveData() : nullptr;
}

// With a document the hint goes to all its views, including this one, as no sender is named. A
// view standing alone updates itself directly.
void CSpcView::Send(long hint) {
  if (platform::Document* doc = GetDocument())
    doc->UpdateAllViews(nullptr, hint);
  else
    OnUpdate(nullptr, hint, nullptr);
}

void CSpcView::SetScroll() {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (!layer || !set || set->GetTraceCount() <= 0) return;
  QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
  // The H/V plot gets room for one plot width, the spectrum drawing for two. A width of 15000 with
  // a margin of 4000 gives a page 36000 wide.
  const int k = s.hvRatio ? 1 : 2;
  // DrawSpectra puts the frame's bottom one and a half plot heights plus 1000 below the top
  // margin, so the height is scaled by 1.5 and the fixed part leaves space for the labels.
  m_scrollSize = {k * s.plotWidth + m_xMargin + 2000, int(1.5 * s.plotHeight + 8000)};
  m_pageSize = {s.plotWidth, s.plotHeight};
  SetScrollSizes(m_scrollSize);
}

void CSpcView::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  if (layer && set && set->GetTraceCount() > 0) {
    QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
    SetScroll();
    const double dt = set->GetTrace(0)->GetDelta();
    // The upper frequency starts at the reciprocal of the sampling interval, 100 for 0.01. Without
    // a positive interval the former value is kept.
    if (dt > 0) s.frequencyMax = float(1.0 / dt);
    s.frequencyMin = 0.01f;
  }
  // ScrollToPlot works from drawn_, which DrawContent fills, so the page is rebuilt before it is
  // scrolled.
  RebuildCache();
  ScrollToPlot();
}

void CSpcView::OnUpdate(platform::View* sender, long hint, void* object) {
  // A hint of 0 means a general update. Other hints without the spectrum bit concern other views
  // and would cost a needless recalculation.
  if (hint != 0 && !(hint & kSeisHintSpectrum)) return;
  // The first set loaded after the window opened sizes the page.
  if (!HasScrollSizes()) SetScroll();
  RebuildCache();
  QZ_View::OnUpdate(sender, 0, object);
  ScrollToPlot();
}

// Moves the scroll bar to the plot once after DrawSpectra has fitted the axis to a set. Later
// redraws find the flag cleared and leave the user's position alone.
void CSpcView::ScrollToPlot() {
  // If no frame has been drawn yet the flag stays set, so the next update can still do the move.
  if (!scrollToPlot_ || drawn_.frameWidth <= 0) return;
  scrollToPlot_ = false;
  // The frame's top with its top labels, a little below the pane's top.
  const int top = drawn_.frameBottom + drawn_.frameHeight + 1000;
  // There are 2540 page units to an inch. A top at -2540 on a 96 dpi screen at zoom 1 gives 96
  // pixels; a top above the page's edge is held at 0 below.
  const double pixels = -top * ScreenDpiY() / 2540.0 * Zoom();
  verticalScrollBar()->setValue(std::max(0, int(pixels)));
}

// Taking the focus sends the spectrum hint, so the page is recalculated from the trace, window and
// settings current at that moment.
void CSpcView::focusInEvent(QFocusEvent* e) {
  QZ_View::focusInEvent(e);
  Send(kSeisHintSpectrum);
}

void CSpcView::DrawContent(platform::DC& dc) {
  // The record of the last drawing is cleared before the tests, so an early return leaves no
  // counts or frame from an older set.
  drawn_ = Drawn{};
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = layer ? layer->GetWaveData() : nullptr;
  if (!layer || !set || set->GetTraceCount() <= 0) return;
  // Both drawing functions use the current trace without testing it, so its index and pointer must
  // be proved valid here.
  const int c = set->GetCurrentTraceIndex();
  if (c < 0 || c >= set->GetTraceCount() || !set->GetTrace(c)) return;
  if (mode_ == 1)
    DrawFitting(dc, *layer, *set);
  else
    DrawSpectra(dc, *layer, *set);
}

// Draws the border, the frequency axis and the two amplitude axes for both page modes, and records
// the frame in drawn_ for ScrollToPlot. The caller chooses the bottom, since the two modes place
// the plot at different heights.
void CSpcView::DrawFrame(platform::DC& dc, const QZ_SpectrumSettings& s, QZ_WaveData& set,
                         int bottom, const std::string& unit, bool fitting) {
  using namespace platform;
  const int L = m_xMargin, w = s.plotWidth, h = s.plotHeight;
  double x0 = 0, x1 = 1;
  QZ_SpectrumAxisRange(s, &x0, &x1);
  drawn_.xTitle = QZ_SpectrumAxisTitle(set.setHeader.timeUnits, s.frequencyAxis != 0);
  drawn_.frameLeft = L, drawn_.frameBottom = bottom, drawn_.frameWidth = w, drawn_.frameHeight = h;
  {
    // The inner block ends the selection of the pen and the hollow brush before the axes are
    // drawn. The hollow brush leaves the inside of the border unpainted.
    PenSelect pen(dc, Pen(PS_SOLID, 0, RGB(0, 0, 0)));
    BrushSelect hollow(dc, Brush::Hollow());
    dc.Rectangle(L, bottom, L + w, bottom + h);
  }
  dc.SetTextAlign(TA_CENTER | TA_BASELINE);
  if (s.logX)
    DrawLogAxisX(dc, L, bottom, w, -1, int(x0), int(x1), drawn_.xTitle.c_str());
  else
    DrawAxisX(dc, L, bottom, w, -1, float(x0), float(x1), 10, drawn_.xTitle.c_str());
  const std::string left = fitting ? std::string("Amplitude [mm*s]")
                                   : platform::StrFormat("Amplitude, %s s", unit.c_str());
  DrawLogAxisY(dc, L, bottom, h, 1, s.psdDecadeMin, s.psdDecadeMax, left.c_str());
  DrawLogAxisY(dc, L + w, bottom, h, -1, s.psdDecadeMin, s.psdDecadeMax,
               fitting ? "" : "f^2 model Amp, mm s");
  dc.SetTextAlign(TA_CENTER | TA_BASELINE);
}

// Draws the H/V ratio or the spectra of the current trace over the viewing window. It may also
// change the shared settings: an unusable frequency range is repaired, and a newly opened set gets
// fitted decades.
void CSpcView::DrawSpectra(platform::DC& dc, QZ_GmapSeisEvt& layer, QZ_WaveData& set) {
  QZ_SpectrumSettings& s = layer.GetSpectrumSettings();
  const int L = m_xMargin, T = m_yMargin, w = s.plotWidth, h = s.plotHeight;
  QZ_WaveTrace& t = *set.GetTrace(set.GetCurrentTraceIndex());
  if (s.hvRatio) {
    QZ_WaveTrace* three[3] = {nullptr, nullptr, nullptr};
    int found = 0;
    for (auto& tr : set.traces)
      if (found < 3 && tr->station && tr->station == set.GetCurrentStation())
        three[found++] = tr.get();
    // The ratio needs three traces of the current station. With fewer the page stays empty,
    // without even a frame.
    if (found == 3) drawn_.hv = QZ_DrawHVRatio(dc, L, T, set, three, s);
    return;
  }
  const QZ_WaveDisplay& d = set.display;
  const int first = int(std::max<int64_t>(0, d.firstSample));
  const int length = int(std::max<int64_t>(1, d.lastSample - d.firstSample));
  const QZ_TraceSpectra mine = QZ_DisplacementSpectra(t, s, first, length, s.normalize != 0, false);
  const QZ_WaveTrace* other = nullptr;
  // The working set is optional. Its trace is matched by name, not by index, because the two sets
  // need not hold their traces in the same order.
  if (QZ_WaveData* working = layer.GetWorkingWaveData(false)) {
    const std::string name = SpcViewTraceName(t);
    for (auto& tr : working->traces)
      if (SpcViewTraceName(*tr) == name) {
        other = tr.get();
        break;
      }
  }
  // If the first point already lies above the upper limit nothing could be shown, so the limit is
  // opened to the full spectrum. With a step of 0.5 and 513 values, a limit of 0.2 becomes 256.5.
  if (mine.fftStep > s.frequencyMax) s.frequencyMax = float(mine.fft.size() * mine.fftStep);
  // A lower limit above the upper one would turn the axis round, so it falls back to the first
  // frequency step.
  if (s.frequencyMax < s.frequencyMin) s.frequencyMin = float(mine.fftStep);
  if (fittedSet_ != &set || fittedPath_ != set.filePath) {
    // A set opens with the amplitude axis about its spectra, as its traces
    // open fitted to their rows.
    int lo = 0, hi = 0;
    // The set is marked as fitted just when decades were found; otherwise the next drawing tries
    // again.
    if (QZ_SpectrumDecadesOf(s, mine, &lo, &hi)) {
      s.psdDecadeMin = lo, s.psdDecadeMax = hi;
      // Address and path are kept together, because a set loaded later may lie at the same
      // address. While both agree, decades the user has changed are left alone.
      fittedSet_ = &set;
      fittedPath_ = set.filePath;
      scrollToPlot_ = true;
    }
  }
  double x0 = 0, x1 = 1;
  QZ_SpectrumAxisRange(s, &x0, &x1);
  // With a height of 10000 and a margin of -500 the bottom is -16500 and the top -6500, so half a
  // plot height stays free above the frame.
  const int bottom = int(T - 0.5 * h - 1000 - h);
  // The span divides the height in whole units: six decades in 12000 give 2000 each. Equal limits
  // would divide by zero, and the whole height is then taken as one decade.
  const int span = s.psdDecadeMax - s.psdDecadeMin;
  const SpcViewPlot plot{
      s, L, bottom, x0, x1, x1 > x0 ? w / (x1 - x0) : 0.0, span != 0 ? h / span : h, h};
  DrawFrame(dc, s, set, bottom, t.hdr.unit, false);
  const platform::DrawCheckFrameScope check(dc, L, bottom, L + w, bottom + h, "spectrum");
  // Colours are written as blue, green, red, so 0x800000 is dark blue and 0x008000 dark green. The
  // working set's curves use darker shades of the same two.
  if (s.psdByFft) drawn_.fft = plot.Curve(dc, mine.fft, mine.fftStep, 0x800000, 25);
  if (s.psdByAr) drawn_.ar = plot.Curve(dc, mine.ar, mine.arStep, 0x008000, 25);
  if (other) {
    const QZ_TraceSpectra theirs =
        QZ_DisplacementSpectra(*other, s, first, length, s.normalize != 0, false);
    if (s.psdByFft) drawn_.workingFft = plot.Curve(dc, theirs.fft, theirs.fftStep, 0x400000, 25);
    if (s.psdByAr) drawn_.workingAr = plot.Curve(dc, theirs.ar, theirs.arStep, 0x004000, 25);
    // Values can be subtracted index by index when both AR spectra have the same length.
    if (mine.ar.size() == theirs.ar.size()) {
      std::vector<float> diff(mine.ar.size());
      // These are logarithms, so the difference is the log of the amplitude ratio: -1.5 against -2
      // gives 0.5, a factor of about 3.2.
      for (std::size_t i = 0; i < diff.size(); ++i) diff[i] = mine.ar[i] - theirs.ar[i];
      drawn_.difference = plot.Curve(dc, diff, mine.arStep, 0x000080, 25);
    }
  }
  // The designed filter's response in red.
  const QZ_FilterDesign& f = layer.GetFilterDesign();
  const int n = int(f.ampResponse.size());
  const double dt = t.GetDelta() > 0 ? t.GetDelta() : 1.0;
  if (f.IsValid() && n > 0) {
    std::vector<platform::POINT> pts;
    // Response value k belongs to the normalised frequency (k + 1) / (2 n).
    for (int i = 0; i < n; ++i) {
      // The last of n values falls on half the sampling rate: with n = 512 and dt = 0.01, i = 511
      // gives 50 Hz.
      const double a = QZ_SpectrumAbscissa(s, (i + 1) * 0.5 / (n * dt));
      if (a > x1) break;
      if (a < x0) continue;
      // The small addend keeps the logarithm finite where the response is zero; such a point is
      // then held at about -15 before the frame limits apply.
      const double v = std::log10(f.ampResponse[size_t(i)] + 1e-15);
      pts.push_back({int(L + (a - x0) * plot.sx), plot.Y(v)});
    }
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 40, 0x0000FF));
    if (pts.size() > 1) dc.Polyline(pts.data(), int(pts.size()));
    drawn_.response = int(pts.size());
  }
}

// Draws the spectra of the traces that pass the selection, then the model curves on their
// frequency grid, then the results and options as text. The fitted values are read from the
// settings; nothing is fitted here.
void CSpcView::DrawFitting(platform::DC& dc, QZ_GmapSeisEvt& layer, QZ_WaveData& set) {
  using namespace platform;
  QZ_SpectrumSettings& s = layer.GetSpectrumSettings();
  const int L = m_xMargin, T = m_yMargin, w = s.plotWidth, h = s.plotHeight;
  // The frame sits half a plot height higher than in DrawSpectra: a height of 10000 and a margin
  // of -500 put the bottom at -11500.
  const int bottom = T - h - 1000;
  double x0 = 0, x1 = 1;
  QZ_SpectrumAxisRange(s, &x0, &x1);
  const int span = s.psdDecadeMax - s.psdDecadeMin;
  const SpcViewPlot plot{
      s, L, bottom, x0, x1, x1 > x0 ? w / (x1 - x0) : 0.0, span != 0 ? h / span : h, h};
  QZ_WaveTrace& cur = *set.GetTrace(set.GetCurrentTraceIndex());
  DrawFrame(dc, s, set, bottom, cur.hdr.unit, true);
  // The scope is held in an optional so that it can be ended before the text, part of which lies
  // below the frame.
  std::optional<platform::DrawCheckFrameScope> check;
  check.emplace(dc, L, bottom, L + w, bottom + h, "spectrum");
  QZ_Pal1C palette;
  palette.Set(s.distanceRange[0], s.distanceRange[1], 0, 360, 3);
  double lastStep = 0;
  const int c = set.GetCurrentTraceIndex();
  // The first pass takes the traces other than the current one, the second the current one alone,
  // so that its thicker line lies on top.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < set.GetTraceCount(); ++i) {
      if ((pass == 0) == (i == c)) continue;
      QZ_WaveTrace& t = *set.GetTrace(i);
      const CStationObj* st = t.station;
      const QZ_SacHeader* sac = t.GetSacHeader();
      // A trace index of 0 or more limits the drawing to the current trace; the component choice
      // further down is then not applied.
      if (s.traceIndex >= 0 && i != c) continue;
      // The windows below come from the SAC header, so a trace needs one with a positive interval,
      // as well as a selected station within the distance limit.
      if (!st || !st->selected || st->distance > s.rmx || !sac || !(sac->delta > 0)) continue;
      const char band = t.hdr.channel[0], comp = t.hdr.channel[2];
      if (!((band == 'B' && (s.bandBits & 1)) || (band == 'S' && (s.bandBits & 2)))) continue;
      if (s.traceIndex < 0) {
        // The first channel letter is the band and the third the component, as in BHZ. The test of
        // comp itself is needed because strchr also finds the terminating null, which would make a
        // short name count as horizontal.
        if (std::strchr("ENRT", comp) && comp && !(s.componentBits & 1)) continue;
        if (comp == 'Z' && !(s.componentBits & 2)) continue;
      }
      const int npts = std::min(sac->npts, t.GetSampleCount());
      // Turns a header time into a sample number counted from the record's begin time: time 10
      // with b = -5 and an interval of 0.01 gives 1500.
      auto index = [&](double time) { return int((time - sac->b) / sac->delta); };
      // The window is cut to the record but gets at least five samples, which can push its end
      // past the last sample. The test after the two calls catches that.
      auto window = [&](double from, double to, int* a, int* b) {
        *a = std::max(0, index(from));
        *b = std::min(npts, index(to));
        *b = std::max(*b, *a + 5);
      };
      int na = 0, nb = 0, sa = 0, sb = 0;
      // The noise window ends at t1 and is as long as the time from t1 to t2: with t1 = 10 and t2
      // = 14 it covers 6 to 10. The signal window starts at t1.
      window(sac->t1 - (sac->t2 - sac->t1), sac->t1, &na, &nb);
      window(sac->t1, sac->t1 + s.pWindowEnd, &sa, &sb);
      // This test must come before the levels are taken, since SpcViewLevel reads samples
      // unchecked. It also drops traces whose signal window was cut at the end of the record.
      if (nb >= npts || sb >= npts) continue;
      const double noise = SpcViewLevel(t, na, nb), signal = SpcViewLevel(t, sa, sb);
      // Silent noise would divide by zero, so such a trace is dropped along with those below the
      // signal-to-noise limit.
      if (!(noise > 0) || signal / noise < s.snMin) continue;
      // Phase 0 keeps the signal window just tested. Phase 1 uses the window about t1, phase 2 the
      // one about t2, and phase 3 runs from the start of the first to the end of the second.
      int a = sa, b = sb;
      if (s.phase == 1) a = index(sac->t1 + s.pWindowStart), b = index(sac->t1 + s.pWindowEnd);
      if (s.phase == 2) a = index(sac->t2 + s.sWindowStart), b = index(sac->t2 + s.sWindowEnd);
      if (s.phase == 3) a = index(sac->t1 + s.pWindowStart), b = index(sac->t2 + s.sWindowEnd);
      a = std::max(a, 0);
      b = std::min(b, npts);
      // Fewer than 256 samples are not used for a spectrum: at an interval of 0.01, a window of 2
      // s has 200 and is skipped.
      if (b - a < 256) continue;
      const QZ_TraceSpectra sp =
          QZ_DisplacementSpectra(t, s, a, b - a, false, true, s.estimator == 1, s.estimator != 1);
      const std::vector<float>& v = s.estimator == 1 ? sp.fft : sp.ar;
      const double step = s.estimator == 1 ? sp.fftStep : sp.arStep;
      if (v.empty()) continue;
      const bool current = i == c;
      plot.Curve(dc, v, step, palette.ValueToColor(st->distance, current ? 0.5 : 1.0),
                 current ? 40 : 25);
      // The model curves take over the frequency step of the last spectrum drawn. It stays 0 when
      // no trace passed, and the model is then left out.
      lastStep = step;
      ++drawn_.fitted;
    }
  // The fitted model, the attenuation and the source shape.
  if (lastStep > 0) {
    const QZ_SacHeader* sac = cur.GetSacHeader();
    const double depth = sac ? sac->evdp : 0.0;
    const int points = std::max(1024, cur.GetSampleCount());
    // Distance and depth in kilometres become a straight-line distance in metres: 30 and 40 give
    // 50000.
    auto radius = [&](double dkm) { return std::hypot(1000.0 * dkm, 1000.0 * depth); };
    // Kind 0 is the fitted model, drawn inside the fit band; kind 1 the attenuation, from the
    // lower band edge upward; kind 2 the source shape, over the whole axis. The return value is
    // the number of points.
    auto curve = [&](double dkm, int kind, COLORREF colour, int width) {
      std::vector<POINT> pts;
      for (int i = 1; i <= points; ++i) {
        const double f = i * lastStep;
        double att = 0, src = 0;
        const float amp = QZ_ModelSpectralAmplitude(s, s.mw[0], s.fc[0], s.nFit[0], radius(dkm), f,
                                                    &att, &src, &cur);
        const double a = QZ_SpectrumAbscissa(s, f);
        double value = 0;
        if (kind == 0) {
          if (f > s.fitBandHigh) break;
          if (f < s.fitBandLow || a < x0 || a > x1) continue;
          // The lowest decade is subtracted here and added again where the point is stored, so
          // this curve is drawn at its true amplitude. The other kinds are shifted by the highest
          // decade, which puts a factor of 1 on the frame's top.
          value = std::log10(std::max(double(amp), 1e-300)) - s.psdDecadeMin;
        } else {
          if (kind == 1 && f < s.fitBandLow) continue;
          if (a < x0 || a > x1) continue;
          value =
              std::log10(std::max(kind == 1 ? att : src, 1e-300)) + s.psdDecadeMax - s.psdDecadeMin;
        }
        pts.push_back({int(L + (a - x0) * plot.sx), plot.Y(value + s.psdDecadeMin)});
      }
      PenSelect pen(dc, Pen(PS_SOLID, width, colour));
      if (pts.size() > 1) dc.Polyline(pts.data(), int(pts.size()));
      return int(pts.size());
    };
    // One is added for a curve with at least two points, so the two distance limits bring the
    // count to at most 2.
    drawn_.model += curve(s.distanceRange[0], 0, 0x0000FF, 50) > 1;
    drawn_.model += curve(s.distanceRange[1], 0, 0x0000FF, 50) > 1;
    curve(0.5 * s.distanceRange[0], 1, 0x400000, 10);
    curve(0.5 * s.distanceRange[1], 1, 0x004000, 10);
    curve(s.distanceRange[0], 2, 0x0000FF, 10);
  }
  check.reset();
  // The results and the options as text.
  const QZ_SacHeader* sac = cur.GetSacHeader();
  const double depth = sac ? sac->evdp : 0.0;
  // Text goes to the page and to drawn_.texts together, so the record lists the lines in the order
  // they were written.
  auto say = [&](int x, int y, const std::string& text) {
    dc.TextOut(x, y, text);
    drawn_.texts.push_back(text);
  };
  dc.SetTextAlign(TA_LEFT | TA_BASELINE);
  say(L + 500, bottom + 1800,
      StrFormat("Mw = %.2f(%.2f, %.2f), Fc = %.2f(%.2f, %.2f), H = %.2f, nTrc=%d, R[%.2f, %.2f]",
                s.mw[0], s.mw[1], s.mw[2], s.fc[0], s.fc[1], s.fc[2], depth, s.traceCount,
                s.distanceRange[0], s.distanceRange[1]));
  // With model 2 the exponent is the preset s.n and is shown as one number; otherwise the three
  // fitted values appear. The radius r is half the stored rupture dimension.
  if (s.fitModel == 2)
    say(L + 500, bottom + 1000,
        StrFormat("r = %.2f(%.2f, %.2f), dS = %.2f(%.2f, %.2f) MPa, n := %.2f",
                  0.5 * s.ruptureDimension[0], 0.5 * s.ruptureDimension[1],
                  0.5 * s.ruptureDimension[2], s.stressDrop[0], s.stressDrop[1], s.stressDrop[2],
                  s.n));
  else
    say(L + 500, bottom + 1000,
        StrFormat("r = %.2f(%.2f, %.2f), dS = %.2f(%.2f, %.2f) MPa, n = %.2f(%.2f, %.2f)",
                  0.5 * s.ruptureDimension[0], 0.5 * s.ruptureDimension[1],
                  0.5 * s.ruptureDimension[2], s.stressDrop[0], s.stressDrop[1], s.stressDrop[2],
                  s.nFit[0], s.nFit[1], s.nFit[2]));
  static const char* const kPhases[4] = {"--", "P-", "S-Lg", "All"};
  // The phase number is held to 0 to 3 because it indexes the four names directly.
  say(L, bottom - 2200,
      StrFormat("Option: Pahe=%s, P[%.2f, %.2f], S[%.2f, %.2f], Qp0=%.0f, Q/Qs=%.2f, "
                "Q(f)=f^%.2f, Vp=%.2f, Vs=%.2f, Vg=%.2f, Vrup=%.2fVs, %s",
                kPhases[std::clamp(s.phase, 0, 3)], s.pWindowStart, s.pWindowEnd, s.sWindowStart,
                s.sWindowEnd, s.qp0, s.qpQs, s.alpha, s.vp, s.vs, s.vg, s.vrVs,
                s.statistic == 0 ? "Mean" : "Median"));
  const std::string name = GetFileNamePart(set.filePath, true);
  if (s.fitModel == 2)
    say(L, bottom - 3000,
        StrFormat("        Gama=%.1f, S/N>=%.1f, n=%.2f, Obs(Gray), SldTrc(Blue), Model(Red), %s",
                  s.gamma, s.snMin, s.n, name.c_str()));
  else
    say(L, bottom - 3000,
        StrFormat("        Gama=%.1f, S/N>=%.1f, Obs(Gray), SldTrc(Blue), Model(Red), %s", s.gamma,
                  s.snMin, name.c_str()));
  std::string line = s.componentBits == 1   ? "H-components, "
                     : s.componentBits == 2 ? "V-components, "
                                            : "H- and V-components, ";
  if (s.estimator == 0)
    line += "AR spectrum" + StrFormat(" Taper = %.2f", s.taper);
  else
    line += "FFT spectrum" + StrFormat(" Taper = %.2f", s.taper) +
            StrFormat(", Smooth(%d)", s.smoothingPoints);
  line += StrFormat(", Minimum number of traces = %d", s.minimumTraces);
  say(L, bottom - 3800, line);
}

// An id of 0 marks a separator for contextMenuEvent, and the tick follows mode_. The other ids are
// those RunCommand handles.
std::vector<CSpcView::MenuItem> CSpcView::SpectrumMenu() const {
  return {{ID_SPC_SPECTRUM, "Spectrum ", mode_ == 0},
          {ID_SPC_FITTING, "Fitting", mode_ == 1},
          {0, "", false},
          {ID_SPC_CREATE_FILTER, "Create filter", false},
          {ID_SPC_PROPERTY, "Property", false},
          {0, "", false},
          {ID_SPC_COPY_DIB, "Copy graph as DIB", false},
          {ID_SPC_COPY_EMF, "Copy graph as EMF", false},
          {ID_SPC_SAVE_PICTURE, "&Save as BMP/WMF/EMF file", false},
          {ID_SPC_PRINT, "&Print...\tCtrl+P", false},
          {ID_SPC_FONT, "&Font", false}};
}

// Takes sizes in millimetres, the reverse of the division by 100 made for the property page, and
// spreads the change to the other views by the spectrum hint.
void CSpcView::ApplyProperty(int sizeX, int sizeY, int marginX, int marginY) {
  QZ_GmapSeisEvt* layer = EventLayer();
  if (!layer) return;
  QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
  m_xMargin = 100 * std::clamp(marginX, 0, 50);
  // The margin is typed as a positive distance and stored negative: 5 becomes -500. Margins are
  // held to 0 to 50 mm and the plot sides to 10 to 320 mm.
  m_yMargin = -100 * std::clamp(marginY, 0, 50);
  s.plotWidth = 100 * std::clamp(sizeX, 10, 320);
  s.plotHeight = 100 * std::clamp(sizeY, 10, 320);
  m_pageSize = {s.plotWidth, s.plotHeight};
  SetScrollSizes(m_scrollSize);
  Send(kSeisHintSpectrum);
}

// True means the id belongs to this page, even if there was nothing to act on or the user
// cancelled. False is returned just for an unknown id.
bool CSpcView::RunCommand(int id, const std::string& path) {
  QZ_GmapSeisEvt* layer = EventLayer();
  QZ_WaveData* set = WaveData();
  switch (id) {
    case ID_SPC_SPECTRUM:
    case ID_SPC_FITTING:
      mode_ = 1 - mode_;
      Send(kSeisHintSpectrum);
      return true;
    case ID_SPC_CREATE_FILTER: {
      if (!layer || !set || set->GetTraceCount() <= 0) return true;
      const double dt = set->GetTrace(0)->GetDelta();
      if (!(dt > 0)) return true;
      const double fN = 0.5 / dt;
      CDlgFft dlg(this, fN);
      // The corners start as fractions of the Nyquist frequency: at an interval of 0.01 it is 50
      // Hz, and the dialog opens with 5, 25 and 30 Hz.
      dlg.m_fP = 0;
      dlg.m_fL = float(0.1 * fN);
      dlg.m_fH = float(0.5 * fN);
      dlg.m_fS = float(0.6 * fN);
      // Cancel keeps the filter as it was.
      if (dlg.DoModal() != platform::IDOK) return true;
      if (!layer->DesignFilter(dlg.m_type, dlg.m_fP, dlg.m_fL, dlg.m_fH, dlg.m_fS, dlg.m_Ap,
                               dlg.m_As))
        platform::MessageBox::Show("The filter cannot be designed with these corner frequencies.");
      // The response curve is part of the cached drawing, so the cache is rebuilt before the
      // repaint. Just this view is refreshed; no hint is sent.
      RebuildCache();
      viewport()->update();
      return true;
    }
    case ID_SPC_PROPERTY: {
      if (!layer || !set || set->GetTraceCount() <= 0) return true;
      const QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
      QZ_PropertySheet sheet(QStringLiteral("Spectrum"), this);
      auto* page = new CPPMap;
      // The page shows whole millimetres, and the vertical margin changes sign so that the user
      // sees a positive number.
      page->m_sizeX = s.plotWidth / 100;
      page->m_sizeY = s.plotHeight / 100;
      page->m_marginX = m_xMargin / 100;
      page->m_marginY = -m_yMargin / 100;
      sheet.AddPage(page);
      if (sheet.exec() == QDialog::Accepted)
        ApplyProperty(page->m_sizeX, page->m_sizeY, page->m_marginX, page->m_marginY);
      return true;
    }
    case ID_SPC_COPY_DIB: CopyAsDib(); return true;
    case ID_SPC_COPY_EMF: CopyAsEmf(); return true;
    case ID_SPC_SAVE_PICTURE: SaveToGraphicFile(path); return true;
    case ID_SPC_PRINT: Print(); return true;
    case ID_SPC_FONT:
    case ID_SPC_CHOOSE_FONT: ChooseFont(); return true;
    default: return false;
  }
}

void CSpcView::contextMenuEvent(QContextMenuEvent* e) {
  if (QWidget* frame = window()) frame->activateWindow();
  QMenu menu(this);
  for (const MenuItem& m : SpectrumMenu()) {
    if (m.id == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromStdString(m.text));
    // Just the two drawing modes can carry a tick; the remaining entries are plain commands.
    a->setCheckable(m.id == ID_SPC_SPECTRUM || m.id == ID_SPC_FITTING);
    a->setChecked(m.checked);
    a->setData(m.id);
  }
  // Closing the menu without a choice gives null and runs nothing. Otherwise the id stored with
  // the action leads to the command, with the path left at its default.
  if (QAction* chosen = menu.exec(e->globalPos())) RunCommand(chosen->data().toInt());
}
