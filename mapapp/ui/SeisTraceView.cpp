// The trace strip: the current station's whole record and the view window
// band, moved and resized by the mouse. The band is drawn over the traces as
// a translucent overlay at every paint.
#include "mapapp/ui/SeisTraceView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"
#include "waveform/WaveData.h"

namespace {

// The first six traces of the current station, in set order.
std::vector<QZ_WaveTrace*> SeisTraceStationTraces(QZ_WaveData& set) {
  std::vector<QZ_WaveTrace*> out;
  CStationObj* st = set.GetCurrentStation();
  // Without a current station the list is empty, which Layout and paintEvent treat as nothing to
  // draw. The pointers are borrowed from the set and are not kept beyond the call.
  if (!st) return out;
  for (auto& t : set.traces)
    if (t->station == st && out.size() < 6) out.push_back(t.get());
  return out;
}

}  // namespace

CTraceView::CTraceView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SeisTraceStrip"));
  // Move events must arrive with no button held too, as DragTo sets the cursor shape and the time
  // readout while hovering.
  setMouseTracking(true);
  setMinimumHeight(50);
  resize(400, 120);
}

QZ_WaveData* CTraceView::WaveData() const {
  // Looked up anew at each call instead of being stored, so the strip follows a change of
  // document, layer or set. It is null if one of them is absent.
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  QZ_GmapSeisEvt* layer = doc ? doc->SeismicEventLayer() : nullptr;
  return layer ? layer->GetWaveData() : nullptr;
}

void CTraceView::OnUpdate(platform::View*, long hint, void*) {
  if (hint != 0 && !(hint & kSeisHintTrace)) return;
  update();
}

void CTraceView::Layout() {
  // Zero tells paintEvent to stop after the white background; it stays zero on each early return
  // below.
  drawn_ = 0;
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0 || width() < 10) return;
  const std::vector<QZ_WaveTrace*> mine = SeisTraceStationTraces(*set);
  if (mine.empty()) return;
  // Starting from 0 means the origin is never later than time 0; only a trace with a negative
  // start moves it. The range covers the traces of all stations, not just the current one.
  t0_ = 0;
  double end = 0;
  for (const auto& t : set->traces) {
    t0_ = std::min(t0_, t->GetStartTime());
    end = std::max(end, t->GetStartTime() + t->GetSampleCount() * t->GetDelta());
  }
  const double delta = mine.back()->GetDelta() > 0 ? mine.back()->GetDelta() : 1;
  const double span = std::max(1.0, (end - t0_) / delta);
  // Pixels per sample. A 400-pixel strip over 100 s at 0.01 s spans 10000 samples and gives 0.04;
  // at 96 dpi, 1 mm is about 3.78 pixels, so the grab tolerance becomes 94 samples.
  xScale_ = double(width()) / span;
  const double mm = logicalDpiX() / 25.4;  // pixels of 1 mm
  // The values of the last trace remain after the loop: SampleAt and ReleaseAt take their interval
  // and record length from it.
  for (std::size_t k = 0; k < mine.size(); ++k) {
    viewTrace_ = 0;
    for (std::size_t i = 0; i < set->traces.size(); ++i)
      if (set->traces[i].get() == mine[k]) viewTrace_ = int(i);
    sampleCount_ = mine[k]->GetSampleCount();
    tolerance_ = std::max(2, int(mm / xScale_));
    ++drawn_;
  }
  const QZ_WaveDisplay& d = set->display;
  // While dragging, the band holds the user's unsaved position. Each repaint runs Layout, which
  // would otherwise put the stored window back under the mouse.
  if (dragMode_ == 0) {
    bandStart_ = int(d.firstSample);
    bandEnd_ = int(d.lastSample);
  }
}

void CTraceView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  Layout();
  QZ_WaveData* set = WaveData();
  if (!set || drawn_ == 0) return;
  const int W = width(), H = height();
  p.setPen(QPen(Qt::black, 1));
  for (QZ_WaveTrace* t : SeisTraceStationTraces(*set)) {
    const int n = t->GetSampleCount();
    if (n <= 0) continue;
    const double offset = (t->GetStartTime() - t0_) / t->GetDelta();
    // The record's extremes (sample values; the statistics are physical)
    // over nine tenths of the strip, their middle on its centre line.
    float least = 0, greatest = 0;
    t->FindMinMax(0, n, &least, &greatest);
    const double range = double(greatest) - least;
    // A flat trace has no range to divide by; with scale 1 it is drawn as a line at the centre.
    const double ys = range > 0 ? 0.9 * H / range : 1;
    const double mid = 0.5 * (double(greatest) + least);
    // Min and max of the samples of each pixel column.
    const float* x = t->GetSamples();
    int i = 0;
    for (int col = std::max(0, int(offset * xScale_)); col < W && i < n; ++col) {
      // stop is the first sample beyond this column. With xScale_ 0.25 and offset 200, column 50
      // ends at 51 / 0.25 - 200 = 4 and so covers samples 0 to 3. As i runs on from column to
      // column, no sample is used twice.
      const int stop = std::min(n, int(std::ceil((col + 1) / xScale_ - offset)));
      // When a sample is wider than a pixel, some columns reach no new sample and draw nothing.
      if (stop <= i) continue;
      float lo = x[i], hi = x[i];
      for (; i < stop; ++i) lo = std::min(lo, x[i]), hi = std::max(hi, x[i]);
      p.drawLine(col, int(H / 2 - (hi - mid) * ys), col, int(H / 2 - (lo - mid) * ys));
    }
  }
  // The view window as an overlay band.
  const int a = XOfSample(bandStart_), b = XOfSample(bandEnd_);
  // The edges are ordered here because a dragged edge may have crossed the other one; they are
  // swapped only on release.
  p.fillRect(QRect(QPoint(std::min(a, b), 0), QPoint(std::max(a, b), H)), QColor(0, 90, 255, 70));
  p.setPen(QPen(QColor(0, 60, 200), 1));
  p.drawLine(a, 0, a, H);
  p.drawLine(b, 0, b, H);
}

int CTraceView::SampleAt(int x, double* time) const {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0 || viewTrace_ >= set->GetTraceCount()) return -1;
  // A position left of the strip gives a negative sample, which the callers treat like the -1 for
  // no data. A drag past the left edge therefore stops moving the band.
  const int a = int(x / xScale_);
  if (time) *time = a * set->GetTrace(viewTrace_)->GetDelta();
  return a;
}

int CTraceView::XOfSample(int sample) const { return int(std::lround(sample * xScale_)); }

void CTraceView::Status(int pane, const std::string& text) const {
  platform::Application* app = platform::Application::Instance();
  if (platform::MainFrame* main = app ? app->GetMainFrame() : nullptr)
    main->SetStatusText(pane, text);
}

void CTraceView::PressAt(int x) {
  // Refreshes the scale, the tolerance and the band from the stored window before the press is
  // compared with them.
  Layout();
  const int a = SampleAt(x);
  if (a < 0) return;
  // Modes 1 and 2 drag the start and end edge, 3 the whole band. With a band of 1000 to 3000 and a
  // tolerance of 94, a press at 1050 takes the start, 2000 the band and 3500 nothing. The start
  // wins where both edges are in reach.
  if (std::abs(a - bandStart_) < tolerance_)
    dragMode_ = 1;
  else if (std::abs(a - bandEnd_) < tolerance_)
    dragMode_ = 2;
  else if (bandStart_ + tolerance_ < a && a < bandEnd_ - tolerance_)
    dragMode_ = 3;
  else
    dragMode_ = 0;
  anchor_ = a;
}

void CTraceView::DragTo(int x) {
  double time = 0;
  const int a = SampleAt(x, &time);
  if (a < 0) return;
  char c[64];
  std::snprintf(c, sizeof c, "Time:%f(sec)/%d", time, a);
  Status(0, c);
  if (dragMode_ == 0) {
    const bool near = a > bandStart_ - tolerance_ && a < bandEnd_ + tolerance_;
    if (!near) return;
    if (std::abs(a - bandStart_) < tolerance_ || std::abs(a - bandEnd_) < tolerance_)
      setCursor(Qt::SizeHorCursor);
    else if (bandStart_ + tolerance_ < a && a < bandEnd_ - tolerance_)
      setCursor(Qt::SizeAllCursor);
    else
      setCursor(Qt::ArrowCursor);
    return;
  }
  if (dragMode_ == 1) bandStart_ = std::max(0, a) / 100 * 100;
  if (dragMode_ == 2) bandEnd_ = a / 100 * 100;
  if (dragMode_ == 3) {
    // The shift is limited so that the start stops at 0 and the length is kept: 300 to 900 moved
    // by -500 becomes 0 to 600.
    const int shift = std::max(a - anchor_, -bandStart_);
    bandStart_ += shift;
    bandEnd_ += shift;
  }
  // The next shift is measured from this position; with the old anchor the moves would add up more
  // than once.
  anchor_ = a;
  std::snprintf(c, sizeof c, "%d:%d", bandStart_, bandEnd_);
  Status(1, c);
  update();
}

void CTraceView::ReleaseAt(int x) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0 || viewTrace_ >= set->GetTraceCount()) {
    dragMode_ = 0;
    return;
  }
  const QZ_WaveTrace& t = *set->GetTrace(viewTrace_);
  // The rounding unit: the sampling rate, divided by ten while it exceeds
  // a hundredth of the record.
  int u = t.GetDelta() > 0 ? int(std::floor(1.0 / t.GetDelta() + 0.5)) : 1;
  while (u > t.GetSampleCount() / 100 && u >= 10) u /= 10;
  // An interval above 2 s rounds to a rate of 0, which would make the divisions below fail. With
  // 100 samples per second and 6000 samples, 100 exceeds 60, so the unit becomes 10 and 1234
  // rounds down to 1230.
  u = std::max(1, u);
  QZ_WaveDisplay& d = set->display;
  // Taken before the display changes: a click outside the band moves the window there and keeps
  // this length. A window of 1000 to 3000 clicked at 5237 with unit 10 becomes 5230 to 7230.
  const int64_t length = d.lastSample - d.firstSample;
  if (dragMode_ != 0) {
    bandStart_ = bandStart_ / u * u;
    bandEnd_ = bandEnd_ / u * u;
    if (bandEnd_ < bandStart_) std::swap(bandStart_, bandEnd_);
  } else {
    const int a = SampleAt(x);
    if (a < 0) return;
    bandStart_ = a / u * u;
    bandEnd_ = int(bandStart_ + length);
  }
  bandStart_ = std::max(0, bandStart_);
  // The end is clipped without moving the start, so 5000 to 7000 in a record of 6000 samples
  // becomes 5000 to 5999.
  bandEnd_ = std::min(bandEnd_, std::max(0, sampleCount_ - 1));
  if (bandEnd_ <= bandStart_) bandEnd_ = std::min(bandStart_ + 1, std::max(1, sampleCount_));
  d.firstSample = bandStart_;
  d.lastSample = bandEnd_;
  // From here on Layout takes the band from the display again, so the new window has to be stored
  // there before the next paint.
  dragMode_ = 0;
  // The hodogram belongs to the old window.
  if (auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument()))
    if (QZ_GmapSeisEvt* layer = doc->SeismicEventLayer()) layer->DeleteHodogram();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = dynamic_cast<CSeisFrame*>(w)) {
      if (CGridSeis* sheet = frame->GetSheet()) sheet->UpdateScaleRows();
      break;
    }
  // Comes after the window is stored and the old hodogram is gone, so that views redrawing on this
  // hint find the new state.
  if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, 0x1e0000);
  update();
}

void CTraceView::mouseMoveEvent(QMouseEvent* e) { DragTo(int(e->position().x())); }

void CTraceView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PressAt(int(e->position().x()));
}

void CTraceView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ReleaseAt(int(e->position().x()));
  setCursor(Qt::ArrowCursor);
}
