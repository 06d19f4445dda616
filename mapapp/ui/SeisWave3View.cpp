// The "Wave3" page: layout of the current station's components, the step
// zones of the top margin, the picks on all components and the processing
// commands of its context menu.
#include "mapapp/ui/SeisWave3View.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QColor>
#include <QPen>
#include <QPainter>
#include <QMouseEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/PropPages.h"
#include "earth/FK.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/Hodogram.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/ui/SeisWaveView.h"
#include "numerics/Wavelet.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "waveform/Gse2.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace mapwave {
namespace {

// The result is at least 1, so an empty or reversed window still gives Step a divisor that is not
// zero.
int64_t Wave3Length(const QZ_WaveDisplay& d) {
  return std::max<int64_t>(1, d.lastSample - d.firstSample);
}

}  // namespace

// Margins are in page units of a hundredth of a millimetre, so 2000 is 20 mm. Page y grows
// upwards, which is why the top margin is negative and every row below it has a smaller y.
CWave3View::CWave3View(QWidget* parent) : CWaveView(parent) {
  m_hintMask = kSeisHintWave3;
  m_xMargin = 2000;
  m_yMargin = -1000;
}

// Collects set indices, not pointers, in set order and stops after three. DrawContent refills the
// list at each drawing, so the mouse methods and CalculatedS work with the components of the last
// drawing; without a current station the list is empty, and users must test that before taking
// comps_[0].
void CWave3View::FindComponents() {
  comps_.clear();
  QZ_WaveData* set = WaveData();
  CStationObj* st = set ? set->GetCurrentStation() : nullptr;
  if (!st) return;
  for (std::size_t i = 0; i < set->traces.size() && comps_.size() < 3; ++i)
    if (set->traces[i]->station == st) comps_.push_back(int(i));
}

// Hint 0 is a full update and is accepted on every page; any other hint must share a bit with
// m_hintMask.
void CWave3View::OnUpdate(platform::View* sender, long hint, void* object) {
  if (hint != 0 && !(hint & m_hintMask)) return;
  m_xMargin = 2000;
  m_yMargin = -1000;
  // The amplitude zoom lasts until a new set or a full update.
  if (hint == 0 || (hint & kSeisHintLoaded) == kSeisHintLoaded) zoom_ = 1.0;
  // A hint for more than this page may come with changed samples.
  if (hint == 0 || (hint & kSeisHintLoaded & ~kSeisHintWave3)) splitCache_.clear();
  if (QZ_WaveData* set = WaveData()) {
    QZ_WaveDisplay& d = set->GetDisplay();
    refStart_ = 0;
    // The reference interval starts as the first tenth of the window, at least 2 samples: a window
    // of 5000 samples gives 0 to 500. The "Remove DC" commands take their mean over it.
    refEnd_ = int(std::max<int64_t>(2, Wave3Length(d) / 10));
    m_pageSize = {d.drawingWidth, std::max(d.drawingHeight, 12000)};
    // The 8000 units to the right of the page leave room for the scale bars and their texts; the
    // whole width is held to 32000.
    const int w = std::min(m_pageSize.cx + m_xMargin + 8000, 32000);
    SetScrollSizes({w, m_pageSize.cy - m_yMargin + 5000});
  }
  // Goes straight to QZ_View, past CWaveView::OnUpdate, which would set the page size and margins
  // of the "Waves" page again. The hint has been filtered above, so the base gets 0.
  QZ_View::OnUpdate(sender, 0, object);
}

// Looks in this page's own rows_ instead of the set's traceLayout, which the "Waves" page fills.
// When the trace has no row here, y is left unchanged.
bool CWave3View::BaselineOf(int trace, int* y) const {
  for (const Row& e : rows_)
    if (e.trace == trace) {
      *y = e.baseline;
      return true;
    }
  return false;
}

void CWave3View::OnDraw(platform::DC& dc) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return;
  CWaveView::OnDraw(dc);
  const int length = int(std::min<int64_t>(Wave3Length(set->display), INT32_MAX));
  // The window may have shrunk since OnUpdate set the interval. With a window of 100 samples an
  // end of 500 becomes 100, and the start is then held to 0..80 so that 20 samples remain; an end
  // below 20 forces the start to 0.
  refEnd_ = std::min(refEnd_, length);
  refStart_ = std::clamp(refStart_, 0, std::max(0, refEnd_ - 20));
  QPainter* p = dc.Painter();
  int y = 0;
  // The line is a screen aid only: it is left out in print and when the current trace has no row
  // on this page. The value of y itself is not used further.
  if (!p || dc.IsPrinting() || !BaselineOf(set->GetCurrentTraceIndex(), &y)) return;
  const int x = m_xMargin + int(refStart_ * Step());
  const QPoint a = PageToViewport({x, m_yMargin}),
               b = PageToViewport({x, m_yMargin - m_pageSize.cy});
  p->save();
  // PageToViewport already gives viewport pixels, so the painter's page transform has to be off
  // while the line is drawn; save and restore bring it back.
  p->resetTransform();
  p->setPen(QPen(QColor(0, 90, 255, 160), 1));
  p->drawLine(a, b);
  p->restore();
}

// Gives an index in the trace's own samples, which is why the window start is taken in seconds. A
// start of 2 s is sample 200 at an interval of 0.01 s and sample 100 at 0.02 s. DrawContent must
// have written display.windowStart before this is called.
int64_t CWave3View::FirstOf(const QZ_WaveTrace& t) const {
  QZ_WaveData* set = WaveData();
  const int align = set ? set->display.pickAlignment : 0;
  if (align == 1 || align == 2) {
    // Aligned: 100 samples before the trace's own P (or S) pick.
    const int at = align == 1 ? t.hdr.pickP : t.hdr.pickS;
    return at > 100 ? at - 100 : 0;
  }
  return set && t.GetDelta() > 0
             ? int64_t(std::floor(set->display.windowStart / t.GetDelta() + 0.5))
             : 0;
}

// A page 20000 units wide with a window of 5000 samples gives 4 units a sample. A trace with
// another interval multiplies this by its own interval over that of the first component. The lower
// bound keeps the result usable as a divisor.
double CWave3View::Step() const {
  QZ_WaveData* set = WaveData();
  if (!set) return 1;
  return std::max(1e-9, double(m_pageSize.cx) / double(Wave3Length(set->display)));
}

// Besides drawing, this rebuilds comps_ and rows_ and writes the row height, window times and tick
// step into the shared display record. TraceAt, PointOfSample, PressAt and ReleaseAt read these,
// so they answer for the page as last drawn.
void CWave3View::DrawContent(platform::DC& dc) {
  using namespace platform;
  QZ_WaveData* set = WaveData();
  rows_.clear();
  drawnRows_ = 0;
  overlaysDrawn_ = 0;
  FindComponents();
  if (!set || comps_.empty()) return;
  QZ_WaveDisplay& d = set->GetDisplay();
  const QZ_WaveTrace& c0 = *set->GetTrace(comps_[0]);
  const double d0 = c0.GetDelta() > 0 ? c0.GetDelta() : 1;
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  QZ_GmapSeisEvt* layer = doc ? doc->SeismicEventLayer() : nullptr;
  const QZ_Hodogram* hodogram = layer ? layer->GetHodogram() : nullptr;
  QZ_Wavelet* wavelet = layer ? layer->GetWavelet() : nullptr;
  // The components take three rows and the split curves one; the rest is for the wavelet transform
  // or hodogram. A page height of 12000 gives rows of 2000 without them and 1333 with them.
  const int rows = hodogram || wavelet ? 9 : 6;
  const int pageW = m_pageSize.cx, pageH = m_pageSize.cy;
  const int h = pageH / rows;
  const int64_t window = Wave3Length(d);
  d.traceHeight = h;
  // The window times must be set before the first call of FirstOf below, which turns windowStart
  // into sample indices.
  d.windowStart = float(d.firstSample * d0);
  d.windowEnd = float(d.windowStart + window * d0);
  const double xs = Step();
  // The spacing doubles from 50 samples until a tick is at least 5 mm wide. At 4 units a sample,
  // 50 and 100 give 200 and 400 units, and 200 samples with 800 units is taken.
  int tick = 50;
  while (tick * xs < 500) tick *= 2;
  d.timeTickStep = tick;
  // The borders of the four click zones.
  {
    // The borders stand at whole multiples of the left margin, the same multiples that ReleaseAt
    // and mouseMoveEvent test, so the three must change together.
    PenSelect blue(dc, Pen(PS_SOLID, 0, RGB(0, 0, 255)));
    for (int k = 1; k <= 4; ++k) {
      dc.MoveTo(k * m_xMargin, 0);
      dc.LineTo(k * m_xMargin, m_yMargin);
    }
  }
  const double t0 = c0.GetStartTime();
  const int yAxis = m_yMargin - rows * h;
  {
    PenSelect dotted(dc, Pen(PS_DOT, 0, RGB(0, 0, 0)));
    // Aligned rows label the axis from the alignment pick - 100.
    const int64_t axisStart =
        d.pickAlignment == 1 || d.pickAlignment == 2 ? FirstOf(c0) : d.firstSample;
    DrawTimeAxis(dc, m_xMargin, m_yMargin, yAxis, window, xs, tick, axisStart, d0, t0);
    DrawStartLines(dc, *set, m_xMargin, yAxis, std::round(double(d.firstSample) * d0));
    std::string event;
    if (set->event) {
      QZ_EqEvent e;
      e.year = set->event->year, e.month = set->event->month, e.day = set->event->day;
      e.hour = set->event->hour, e.minute = set->event->minute, e.second = set->event->second;
      event = QZ_GmapSeisEvt::EventTimeTag(e);
    }
    const CStationObj* st = c0.station;
    dc.TextOut(
        m_xMargin, yAxis - 3000,
        platform::StrFormat("Sta:%s  Event:%s", st ? st->station.c_str() : "", event.c_str()));
  }
  PenSelect solid(dc, Pen(PS_SOLID, 0, RGB(0, 0, 0)));
  // The first baseline lies half a row below the top margin and each further one a row lower: with
  // h = 2000 and a margin of -1000 they are -2000, -4000 and -6000.
  int y = m_yMargin - h / 2;
  for (int index : comps_) {
    QZ_WaveTrace& t = *set->GetTrace(index);
    // The distance between two samples of this row. A trace with twice the interval of the first
    // component gets twice the distance, so all rows share one time axis.
    const double stepT = xs * t.GetDelta() / d0;
    if (d.baselines) {
      dc.MoveTo(m_xMargin, y);
      dc.LineTo(m_xMargin + pageW, y);
    }
    if (d.channelLabels) {
      dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
      dc.TextOut(m_xMargin - 200, y, t.hdr.channel);
    }
    // A window that begins after the end of the trace gives first equal to the sample count and so
    // an empty range; the row then keeps its label and scale bar but has no curve.
    const int first = int(std::clamp<int64_t>(FirstOf(t), 0, t.GetSampleCount()));
    const int last = int(std::min<int64_t>(t.GetSampleCount(),
                                           first + int64_t(std::ceil(window * d0 / t.GetDelta()))));
    const RowScale rs = TraceRowScale(t, d, first, last, h, zoom_);
    const double n = rs.n;
    if (last > first && t.GetAmplitudeFactor() != 0)
      t.Draw(&dc, m_xMargin, y, first, last, float(stepT), float(rs.perValue), 0, d.lineWidth,
             RGB(0, 0, 0), rs.clip, rs.centre);
    if (last > first) DrawOverlay(dc, t, m_xMargin, y, first, last, stepT, h, zoom_, true);
    // The picks of the component inside the window.
    for (int k = 0; k < 2; ++k) {
      const int at = k == 0 ? t.hdr.pickP : t.hdr.pickS;
      // A pick on the first sample counts as outside. As first is never negative, a pick of 0 or
      // less is not drawn in any window.
      if (at <= first || at >= last) continue;
      PenSelect mark(dc, Pen(PS_SOLID, 0, k == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255)));
      const int x = m_xMargin + int((at - first) * stepT);
      dc.MoveTo(x, y - h / 2);
      dc.LineTo(x, y + h / 2);
    }
    const int xb = m_xMargin + pageW + 100;
    dc.MoveTo(xb, y);
    dc.LineTo(xb, y + h / 2);
    // The bar is half a row high and n is page units per raw sample value, so the text gives what
    // half a row stands for. With h = 2000, n = 0.5 and a factor of 2, 1000 units are 2000 raw,
    // written as 4e+03. A zero n would divide by zero.
    if (n != 0) {
      dc.SetTextAlign(TA_LEFT | TA_BASELINE);
      dc.TextOut(xb + 100, y + h / 4 - 100,
                 platform::StrFormat("%.3g%s", t.GetAmplitudeFactor() * (h / 2) / n, t.hdr.unit));
    }
    rows_.push_back({index, y});
    y -= h;
    ++drawnRows_;
  }
  // The split-point curves of the components share the row below them; the
  // wavelet transform or the hodogram follow under that row.
  const int64_t nw = int64_t(std::floor((d.windowEnd - d.windowStart) / d0 + 0.5));
  if (nw >= 256) DrawSplitCurves(dc, y, h);
  // After the loop y is the centre of the split-curve row; half a row lower is that row's bottom
  // edge, where the next plot begins.
  y -= h / 2;
  if (wavelet && layer) {
    QZ_WaveletSettings& ws = layer->GetWaveletSettings();
    // The wavelet settings take millimetres: a hundredth of the page width in page units, and
    // three rows of height. A row of 1333 units gives 40 mm.
    ws.plotWidth = int(std::lround(pageW * 0.01));
    ws.plotHeight = int(std::lround(h * 0.03));
    wavelet->Draw(dc, m_xMargin, y, ws, false);
  }
  if (hodogram) {
    hodogram->Draw(dc, m_xMargin, y, pageW, h, layer->GetWaveletSettings().paletteType);
  }
}

// Draws one curve for each component with at least 256 samples in the window, each scaled to its
// own range. The search runs only when the cache has no entry for the same trace, start and
// length.
void CWave3View::DrawSplitCurves(platform::DC& dc, int yc, int h) {
  using namespace platform;
  QZ_WaveData* set = WaveData();
  if (!set || comps_.empty()) return;
  const QZ_WaveDisplay& d = set->display;
  const double d0 = set->GetTrace(comps_[0])->GetDelta();
  constexpr int kEdge = 50, kOrder = 5;
  static const COLORREF kColours[3] = {RGB(0, 128, 0), RGB(0, 0, 255), RGB(255, 0, 255)};
  splitPoints_.clear();
  for (std::size_t ci = 0; ci < comps_.size(); ++ci) {
    const QZ_WaveTrace& t = *set->GetTrace(comps_[ci]);
    // The count is cut to what the trace still holds after first, so the search does not run past
    // the last sample.
    const int64_t first = std::clamp<int64_t>(FirstOf(t), 0, t.GetSampleCount());
    const int count =
        int(std::min<int64_t>(t.GetSampleCount() - first,
                              int64_t(std::ceil((d.windowEnd - d.windowStart) / t.GetDelta()))));
    if (count < 256) continue;
    SplitCurve* curve = nullptr;
    // The sample values are not part of the key. Whoever changes samples must therefore send an
    // update on which OnUpdate empties the cache, or an old curve would be drawn over the new
    // data.
    for (SplitCurve& c : splitCache_)
      if (c.trace == comps_[ci] && c.first == first && c.count == count) curve = &c;
    if (!curve) {
      SplitCurve made;
      made.trace = comps_[ci], made.first = first, made.count = count;
      made.values.assign(size_t(count), 0.0);
      made.best = t.PickBySplit(int(first), count, kOrder, made.values.data(), kEdge);
      ++splitComputations_;
      // The oldest entry goes first, which leaves one entry per component. The erase and push_back
      // can move the entries, so the pointer is taken only afterwards.
      if (splitCache_.size() >= 3) splitCache_.erase(splitCache_.begin());
      splitCache_.push_back(std::move(made));
      curve = &splitCache_.back();
    }
    const int best = curve->best;
    const std::vector<double>& value = curve->values;
    if (best < 0) continue;
    // Curve index 0 belongs to the sample kEdge after the start: with first = 1000 and best = 200
    // the split point is sample 1250.
    splitPoints_.push_back(int(first) + kEdge + best);
    // kEdge values are left off at both ends. As count is at least 256, n is at least 156 and
    // value[0] exists.
    const int n = count - 2 * kEdge;
    double lo = 1e30, hi = -1e30;
    for (int g = 0; g < n; ++g)
      lo = std::min(lo, value[size_t(g)]), hi = std::max(hi, value[size_t(g)]);
    // A constant curve has no range; the span of 1 avoids a division by zero and puts the curve on
    // the row's lower edge.
    const double span = hi > lo ? hi - lo : 1.0;
    const double step = Step() * t.GetDelta() / d0;
    // Long windows: the least and greatest value of each block of samples
    // that shares a tenth of a millimetre, so the minimum stays visible.
    const int stride = std::max(1, int(n / std::max(1, m_pageSize.cx / 10)));
    auto yOf = [&](double v) { return yc - h / 2 + int((v - lo) * h / span); };
    PenSelect pen(dc, Pen(PS_SOLID, 0, kColours[ci]));
    dc.MoveTo(m_xMargin + int(kEdge * step), yOf(value[0]));
    for (int g = 0; g < n; g += stride) {
      double bl = value[size_t(g)], bh = bl;
      for (int k = g + 1; k < std::min(n, g + stride); ++k)
        bl = std::min(bl, value[size_t(k)]), bh = std::max(bh, value[size_t(k)]);
      const int x = m_xMargin + int((g + kEdge) * step);
      dc.LineTo(x, yOf(bh));
      if (bl != bh) dc.LineTo(x, yOf(bl));
    }
  }
}

// Finds the row whose baseline is less than half a row away. Left of the margin the trace is still
// found, but time and amplitude stay as the caller set them; right of it they become -1 when the
// place lies outside the trace's samples.
int CWave3View::TraceAt(int x, int y, double* time, double* amplitude) {
  QZ_WaveData* set = WaveData();
  if (!set) return -1;
  const int h = std::max(set->display.traceHeight, 1);
  for (const Row& e : rows_) {
    if (std::abs(e.baseline - y) * 2 >= h) continue;
    if ((time || amplitude) && x >= m_xMargin) {
      const QZ_WaveTrace* t = set->GetTrace(e.trace);
      const int64_t i =
          FirstOf(*t) + int64_t((x - m_xMargin) /
                                (Step() * t->GetDelta() / set->GetTrace(comps_[0])->GetDelta()));
      const bool in = i >= 0 && i < t->GetSampleCount();
      if (time) *time = in ? i * t->GetDelta() + t->GetStartTime() : -1;
      if (amplitude) *amplitude = in ? t->GetSample(int(i)) * t->GetAmplitudeFactor() : -1;
    }
    return e.trace;
  }
  return -1;
}

// The reverse of TraceAt's conversion, for a row of the last drawing. A sample before the window
// gives an x left of the margin; a trace without a row gives 0, 0.
platform::POINT CWave3View::PointOfSample(int trace, int sample) const {
  QZ_WaveData* set = WaveData();
  if (!set || comps_.empty()) return {0, 0};
  for (const Row& e : rows_)
    if (e.trace == trace) {
      const QZ_WaveTrace& t = *set->GetTrace(trace);
      const double d0 = set->GetTrace(comps_[0])->GetDelta();
      const int64_t first = FirstOf(t);
      return {m_xMargin + int(std::lround((sample - first) * Step() * t.GetDelta() / d0)),
              e.baseline};
    }
  return {0, 0};
}

// Selects the trace at once, since ReleaseAt works on the set's current trace. A press in the left
// margin only selects and asks for the spectrum update; pressSample_ stays -1 there, so no pick
// can follow.
void CWave3View::PressAt(platform::POINT p) {
  press_ = p;
  pressSample_ = -1;
  QZ_WaveData* set = WaveData();
  if (!set) return;
  const int trace = TraceAt(p.x, p.y);
  if (trace < 0) return;
  set->SelectTrace(trace);
  if (p.x < m_xMargin) {
    if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, kSeisHintSpectrum);
    return;
  }
  // Counted from the window start in samples of the first component, whatever row was pressed;
  // ReleaseAt converts it to the picked trace.
  const int64_t s = int64_t((p.x - m_xMargin) / Step());
  if (s >= 0 && s <= Wave3Length(set->display)) pressSample_ = int(s);
}

// Returns 6 or 7 for a step of the window to the left or right, the kind 1 to 4 of a pick that was
// made, and 0 when nothing was done.
int CWave3View::ReleaseAt(platform::POINT p, int keys) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return 0;
  QZ_WaveDisplay& d = set->display;
  if (p.y > m_yMargin) {
    // The step zones: 3 steps left, 4 right, by a quarter of the window.
    const int64_t length = Wave3Length(d), quarter = length / 4;
    const int64_t n = set->GetTrace(0)->GetSampleCount();
    int done = 0;
    if (p.x >= 2 * m_xMargin && p.x < 3 * m_xMargin && d.firstSample > 0) {
      d.firstSample = std::max<int64_t>(0, d.firstSample - quarter);
      done = 6;
    } else if (p.x >= 3 * m_xMargin && p.x < 4 * m_xMargin && d.firstSample < n - quarter) {
      d.firstSample = std::min(d.firstSample + quarter, n - length);
      // When the window is longer than the trace, n - length is negative, so the start is held at
      // 0.
      d.firstSample = std::max<int64_t>(0, d.firstSample);
      done = 7;
    }
    if (done) {
      // The end follows from the length taken before the step, so a start stopped at either end of
      // the record does not change the window's size.
      d.lastSample = d.firstSample + length;
      if (CSeisFrame* frame = Frame())
        if (CGridSeis* sheet = frame->GetSheet()) sheet->UpdateScaleRows();
      if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, kSeisHintChanged);
    }
    return done;
  }
  // The pick belongs to the trace selected by the press, even if the drag ends over another row.
  const int trace = set->GetCurrentTraceIndex();
  QZ_WaveTrace* t = set->GetTrace(trace);
  const int pressed = pressSample_;
  pressSample_ = -1;
  if (!t || comps_.empty()) return 0;
  if (p.x < m_xMargin) {
    if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, kSeisHintSpectrum);
    return 0;
  }
  if (pressed < 0) return 0;
  const double d0 = set->GetTrace(comps_[0])->GetDelta();
  // Converts samples of the first component to samples of this trace: with intervals of 0.01 and
  // 0.02 s the ratio is 0.5, and a press at 300 is 150 samples after base.
  const double ratio = d0 / t->GetDelta();
  const int64_t base = FirstOf(*t);
  int l = int(base + int64_t(pressed * ratio));
  int r = int(base + int64_t((p.x - m_xMargin) / Step() * ratio));
  // The pick is set at l, so a drag to the left picks the same onset as one to the right.
  if (r < l) std::swap(l, r);
  int kind = 0;
  if (pickMode == 1)
    kind = (keys & 2) ? 4 : 3;
  else if (keys & 1)
    kind = 1;
  else if (keys & 2)
    kind = 2;
  else
    kind = std::abs(l - t->hdr.pickP) < std::abs(l - t->hdr.pickS) ? 1 : 2;
  const int polarity = p.y - press_.y > 300 ? 1 : (press_.y - p.y > 300 ? -1 : 0);
  const int done = PickStation(trace, kind, l, r, polarity);
  // A P pick brings the calculated S with it. Bit 4 of keys makes CalculatedS replace hand-picked
  // S arrivals too.
  if (done == 1) CalculatedS(l, (keys & 4) != 0);
  return done;
}

// Only the difference of the two travel times is used, added to the picked P; the event's origin
// time does not enter.
int CWave3View::CalculatedS(int l, bool always) {
  QZ_WaveData* set = WaveData();
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  QZ_GmapEarth* earth = doc ? doc->GetEarthLayer() : nullptr;
  QZ_Earth_LayEHS* model = earth ? earth->GetEarthModel() : nullptr;
  if (!set || !model || comps_.empty()) return 0;
  CStationObj* station = set->GetTrace(comps_[0])->station;
  int made = 0;
  for (int index : comps_) {
    QZ_WaveTrace& t = *set->GetTrace(index);
    QZ_SacHeader* h = t.GetSacHeader();
    // Only a component without a hand-picked S gets the calculated one.
    if (!h || (!always && SacGetText(h->kt2, 8) == "ts_opr")) continue;
    // An undefined distance (SAC's -12345) gives no travel time.
    if (h->dist < 0) continue;
    // A depth below -10, which covers SAC's undefined -12345, is replaced by 10.
    const float depth = h->evdp < -10 ? 10.0f : h->evdp;
    QZ_FK fk;
    fk.SetModel(*model);
    fk.SetSourceReceiver(depth, 0);
    const double tp = fk.TravelTime(depth, 0, h->dist, 1, nullptr, nullptr, nullptr);
    const double ts = fk.TravelTime(depth, 0, h->dist, 2, nullptr, nullptr, nullptr);
    // Written with negations so that a NaN travel time is skipped as well as one that is zero,
    // negative or out of order.
    if (!(tp > 0) || !(ts > tp) || t.GetDelta() <= 0) continue;
    // With ts - tp = 12 s and an interval of 0.01 s the S pick falls 1200 samples after l; one
    // outside the record is dropped.
    const int at = l + int((ts - tp) / t.GetDelta());
    if (at < 0 || at >= t.GetSampleCount()) continue;
    t.SetPickS(at, 10.0f);
    t.hdr.pickSValue = 0.5f;
    h->user4 = 0.5f;
    // As this mark differs from "ts_opr", a later P pick may calculate the S anew.
    SacSetText(h->kt2, sizeof h->kt2, "ts_cal");
    // The station takes its S from the component with the greatest pickPValue, provided it is
    // above the valueF[1] already held; raising valueF[1] on each gain does the comparison across
    // the loop.
    if (station && t.hdr.pickPValue > station->valueF[1]) {
      station->sTime = h->t2;
      station->sAmplitude = float(t.hdr.ampPick * t.GetAmplitudeFactor());
      station->valueF[1] = t.hdr.pickPValue;
    }
    ++made;
  }
  if (made && doc) doc->UpdateAllViews(this, m_hintMask);
  return made;
}

// Sizes and margins come in millimetres and are held to their ranges before the conversion: a
// width of 400 becomes 320 mm, or 32000 units.
void CWave3View::ApplyProperty(int sizeX, int sizeY, int marginX, int marginY) {
  QZ_WaveData* set = WaveData();
  if (!set) return;
  m_xMargin = 100 * std::clamp(marginX, 0, 50);
  m_yMargin = -100 * std::clamp(marginY, 0, 50);
  set->display.drawingWidth = 100 * std::clamp(sizeX, 10, 320);
  set->display.drawingHeight = 100 * std::clamp(sizeY, 10, 320);
  if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, m_hintMask);
}

// The first switch holds the commands that work without waveforms. Cancelled dialogs also return
// true, since true means only that the id belongs to the menu.
bool CWave3View::RunCommand(int id, const std::string& path) {
  QZ_WaveData* set = WaveData();
  auto update = [this](long hint) {
    if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, hint);
  };
  switch (id) {
    case ID_W3_PICK_PS: pickMode = 0; return true;
    case ID_W3_PICK_LR: pickMode = 1; return true;
    case ID_W3_DOUBLE:
    case ID_W3_HALF:
      // The zoom belongs to this page alone and leaves display.amplitudeScale, which the "Waves"
      // page changes, as it is. The Wave3 hint keeps the split curves in the cache.
      zoom_ *= id == ID_W3_DOUBLE ? 1.5 : 0.75;
      if (CSeisFrame* frame = Frame())
        if (CGridSeis* sheet = frame->GetSheet()) sheet->UpdateScaleRows();
      update(kSeisHintWave3);
      return true;
    default: break;
  }
  if (!set || set->GetTraceCount() <= 0)
    return id == ID_W3_REMOVE_DC || id == ID_W3_REMOVE_DC_ALL || id == ID_W3_INTEGRATE ||
           id == ID_W3_DIFFERENTIATE || id == ID_W3_SAVE_GSE;
  const QZ_WaveDisplay& d = set->display;
  switch (id) {
    case ID_W3_REMOVE_DC:
    case ID_W3_REMOVE_DC_ALL: {
      // refStart_ and refEnd_ count from the window start, so the start is added: a window from
      // 2000 with the interval 0 to 400 uses samples 2000 to 2400.
      const int a = int(d.firstSample + refStart_), b = int(d.firstSample + refEnd_);
      for (std::size_t i = 0; i < set->traces.size(); ++i)
        if (id == ID_W3_REMOVE_DC_ALL || int(i) == set->GetCurrentTraceIndex())
          set->traces[i]->RemoveMean(a, b);
      set->modified = 1;
      update(kSeisHintChanged);
      return true;
    }
    case ID_W3_INTEGRATE:
    case ID_W3_DIFFERENTIATE:
      if (id == ID_W3_INTEGRATE)
        set->Integrate();
      else
        set->Differentiate();
      set->modified = 1;
      update(kSeisHintChanged);
      return true;
    case ID_W3_SAVE_GSE: {
      CStationObj* st = set->GetCurrentStation();
      if (!st) return true;
      std::string out = path;
      if (out.empty())
        out = platform::FileDialog::AskSave("Save waveforms of current staion", "(*.gse)|*.gse||",
                                            {}, "GSE");
      if (out.empty()) return true;
      // The current station's traces, whole, in one station file named
      // after the set's start minute.
      std::vector<QZ_WaveTrace*> mine;
      for (auto& t : set->traces)
        if (t->station == st) mine.push_back(t.get());
      std::string written;
      const int ok = WriteGse21StationFile(out, set->GetSetHeader(), mine.data(), int(mine.size()),
                                           "CM6", &written);
      // The writer reports the name it wrote under, and the status line shows that one; after a
      // failure it shows the requested name.
      if (ok) out = written;
      if (!ok) platform::MessageBox::Show("Failed to write " + out);
      ShowStatus(1, ok ? "Saved " + out : "Failed to write " + out);
      return true;
    }
    case ID_WV_FILTER_DIALOG:
    case ID_WV_FILTER_ALL:
    case ID_WV_LOW_PASS: return RunWavesCommand(id, path);
    case ID_W3_PROPERTY: {
      QZ_PropertySheet sheet(QStringLiteral("Wave3"), this);
      auto* page = new CPPMap;
      page->m_sizeX = d.drawingWidth / 100;
      page->m_sizeY = std::max(d.drawingHeight, 12000) / 100;
      page->m_marginX = m_xMargin / 100;
      page->m_marginY = -m_yMargin / 100;
      sheet.AddPage(page);
      if (sheet.exec() == QDialog::Accepted)
        ApplyProperty(page->m_sizeX, page->m_sizeY, page->m_marginX, page->m_marginY);
      return true;
    }
    case ID_WV_COPY_DIB: CopyAsDib(); return true;
    case ID_WV_COPY_EMF: CopyAsEmf(); return true;
    case ID_WV_SAVE_PICTURE: SaveToGraphicFile(path); return true;
    case ID_WV_PRINT: Print(); return true;
    default: return false;
  }
}

void CWave3View::mouseMoveEvent(QMouseEvent* e) {
  const platform::POINT p = ViewportToPage(e->pos());
  QZ_WaveData* set = WaveData();
  if (!set) return;
  if (p.y > m_yMargin) {
    for (int k = 1; k <= 4; ++k)
      if (p.x < k * m_xMargin) {
        // Zone k lies left of k margins, so the loop's first hit is the right one: x = 5000 with a
        // margin of 2000 is zone 3, the arrow to the left.
        SetPickCursor(kCursorUp + k - 1);
        return;
      }
    return;
  }
  const int trace = TraceAt(p.x, p.y);
  if (trace < 0) return;
  if (p.x < m_xMargin) {
    SetPickCursor(kCursorWave);
    return;
  }
  const bool ctrl = e->modifiers() & Qt::ControlModifier,
             shift = e->modifiers() & Qt::ShiftModifier;
  if (e->buttons() == Qt::NoButton && e->modifiers() == Qt::NoModifier) {
    SetPickCursor(kCursorWave);
    ShowStatus(0, "<Ctr> P, <Shift> S,  <Alt> Love");
    return;
  }
  const double at = (p.x - m_xMargin) / Step();
  if (at < 0 || at > double(Wave3Length(set->display))) return;
  const QZ_WaveTrace& t = *set->GetTrace(trace);
  int kind = kCursorP;
  if (pickMode == 1) {
    kind = shift ? kCursorRayl : kCursorLove;
  } else if (ctrl) {
    kind = kCursorP;
  } else if (shift) {
    kind = kCursorS;
  } else {
    // Shows in advance the choice ReleaseAt makes for a plain drag: the pick nearer to the press,
    // with S on a tie.
    const int64_t pressed = int64_t(pressSample_) + FirstOf(t);
    kind = std::llabs(pressed - t.hdr.pickP) >= std::llabs(pressed - t.hdr.pickS) ? kCursorS
                                                                                  : kCursorP;
  }
  SetPickCursor(kind);
}

void CWave3View::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  auto add = [&](int id, const char* text, bool checked = false, bool checkable = false) {
    QAction* a = menu.addAction(QString::fromUtf8(text));
    a->setCheckable(checkable);
    a->setChecked(checked);
    a->setData(id);
  };
  add(ID_W3_PICK_PS, "Pickup P/S", pickMode == 0, true);
  add(ID_W3_PICK_LR, "Pickup L/R", pickMode == 1, true);
  menu.addSeparator();
  add(ID_W3_REMOVE_DC, "Remove DC");
  add(ID_W3_REMOVE_DC_ALL, "RemoveDC(All Traces)");
  add(ID_WV_FILTER_DIALOG, "&Filtering...");
  add(ID_WV_FILTER_ALL, "Filtering all traces");
  add(ID_WV_LOW_PASS, "Lo-pass filtering (0-45Hz)");
  add(ID_W3_INTEGRATE, "Integration");
  add(ID_W3_DIFFERENTIATE, "Differentiation");
  menu.addSeparator();
  add(ID_W3_DOUBLE, "Double amplitude");
  add(ID_W3_HALF, "Half amplitude");
  menu.addSeparator();
  add(ID_W3_SAVE_GSE, "Save waveforms of current staion");
  add(ID_W3_PROPERTY, "Property");
  add(ID_WV_COPY_DIB, "Copy graph as DIB");
  add(ID_WV_COPY_EMF, "Copy graph as EMF");
  add(ID_WV_SAVE_PICTURE, "&Save as BMP/WMF/EMF file");
  add(ID_WV_PRINT, "&Print...\tCtrl+P");
  // The menu gives a null action when it is closed without a choice.
  if (QAction* chosen = menu.exec(e->globalPos())) RunCommand(chosen->data().toInt());
}

}  // namespace mapwave
