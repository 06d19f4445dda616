/*
 * Shows a waveform set on a scrolling page and turns commands and mouse events into changes to it.
 * The constructor binds command ids to small handlers, among them those that edit the set's
 * display record and repaint. DrawContent draws the set and stores how many traces were laid out;
 * TraceAt and DrawCurrentMark read that count together with the set's layout, so hit tests and the
 * mark need a draw first. Widget events are converted to page units by ViewportToPage before the
 * mouse methods see them, and those methods share pickSample between move, press and release.
 */
#include "app/WaveView.h"

#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"
#include "waveform/WaveData.h"

namespace {
// Page units with y up, so the top margin is negative. The 2000 units (20 mm) on the left hold the
// trace labels and the mark of the current trace.
constexpr int kWaveViewLeft = 2000, kTop = -1000;
}

CWaveView::CWaveView(QWidget* parent) : QZ_View(parent) {
  m_hintMask = 4;
  m_xMargin = kWaveViewLeft;
  m_yMargin = kTop;
  // Without tracking Qt sends move events only while a button is down, and the status text has to
  // follow a free mouse.
  viewport()->setMouseTracking(true);
  // Binds one id to a fixed width. The width is captured by value because the handlers run long
  // after this lambda's arguments are gone; choosing the width already set causes no repaint.
  auto lineWidth = [this](int id, int width) {
    OnCommand(id, [this, width] {
      if (QZ_WaveData* s = GetWaveData(); s && s->GetDisplay().lineWidth != width) {
        s->GetDisplay().lineWidth = (int16_t)width;
        Repaint();
      }
    });
    OnUpdateCommand(id, [this, width](platform::CmdUI& ui) {
      QZ_WaveData* s = GetWaveData();
      ui.Enable(s != nullptr);
      ui.SetCheck(s && s->GetDisplay().lineWidth == width ? 1 : 0);
    });
  };
  lineWidth(ID_WAVE_LINE_1P, 0);
  lineWidth(ID_WAVE_LINE_010, 10);
  lineWidth(ID_WAVE_LINE_025, 25);
  lineWidth(ID_WAVE_LINE_050, 50);
  auto norm = [this](int id, int mode) {
    OnCommand(id, [this, mode] {
      if (QZ_WaveData* s = GetWaveData(); s && s->GetDisplay().normalisation != mode) {
        s->GetDisplay().normalisation = mode;
        Repaint();
      }
    });
    OnUpdateCommand(id, [this, mode](platform::CmdUI& ui) {
      QZ_WaveData* s = GetWaveData();
      ui.Enable(s != nullptr);
      ui.SetCheck(s && s->GetDisplay().normalisation == mode ? 1 : 0);
    });
  };
  norm(ID_WAVE_NORM_NONE, 0);
  norm(ID_WAVE_NORM_MAX, 1);
  norm(ID_WAVE_NORM_PICK, 2);
  // Takes a pointer to the flag's member, so one lambda serves both label switches; any nonzero
  // flag counts as on and is switched to 0.
  auto label = [this](int id, int QZ_WaveDisplay::*flag) {
    OnCommand(id, [this, flag] {
      if (QZ_WaveData* s = GetWaveData()) {
        int& f = s->GetDisplay().*flag;
        f = f ? 0 : 1;
        Repaint();
      }
    });
    OnUpdateCommand(id, [this, flag](platform::CmdUI& ui) {
      QZ_WaveData* s = GetWaveData();
      ui.Enable(s != nullptr);
      ui.SetCheck(s && s->GetDisplay().*flag ? 1 : 0);
    });
  };
  label(ID_WAVE_LABEL_CHANNEL, &QZ_WaveDisplay::channelLabels);
  label(ID_WAVE_LABEL_NOTES, &QZ_WaveDisplay::noteLabels);
  OnCommand(ID_WAVE_FONT, [this] { ChooseFont(); });
  OnCommand(ID_WAVE_EXPORT_PICTURE, [this] { SaveToGraphicFile(""); });
  OnCommand(ID_WAVE_COPY_DIB, [this] { CopyAsDib(); });
  OnCommand(ID_WAVE_COPY_EMF, [this] { CopyAsEmf(); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { QuickPrint(); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
}

void CWaveView::Repaint() {
  ++repaints;
  Refresh();
}

void CWaveView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

// Hint 0 means that everything changed; otherwise bit 4 must be set. Hint 6 (binary 110) is
// handled, hint 3 (binary 011) is ignored.
void CWaveView::OnUpdate(platform::View*, long hint, void*) {
  if (hint != 0 && !(hint & 4)) return;
  int w = 20000, h = 20000;
  if (QZ_WaveData* s = GetWaveData()) {
    w = s->GetDisplay().drawingWidth;
    h = s->GetDisplay().drawingHeight;
  }
  SetPageSize(w, h);
  // Below the traces: the time axis, its title and the set's note and
  // comment lines.
  SetScrollSizes({std::min(w + kWaveViewLeft + 8000, 32000), h + 1000 + 6000});
  Refresh();
}

void CWaveView::DrawContent(platform::DC& dc) {
  QZ_WaveData* s = GetWaveData();
  if (!s) {
    dc.TextOut(kWaveViewLeft, -4000, "No waveform data!!");
    return;
  }
  // The count must be refreshed with each drawing, since it limits how much of the layout the hit
  // test and the mark read.
  layoutCount = s->Draw(&dc, kWaveViewLeft, kTop, nullptr, 0, nullptr, nullptr);
}

void CWaveView::OnDraw(platform::DC& dc) {
  // The content comes first because the mark inverts or frames what is already on the page.
  // DrawContent alone gives the section without the mark.
  QZ_View::OnDraw(dc);
  if (GetWaveData()) DrawCurrentMark(dc);
}

void CWaveView::DrawCurrentMark(platform::DC& dc) {
  QZ_WaveData* s = GetWaveData();
  const int n = std::min(layoutCount, WAVE_MAX_TRACES);
  const QZ_TraceLayoutEntry* e = s->GetTraceLayout();
  // A layout shorter than the count of the last draw would be read past its end.
  if (!e || (int)s->traceLayout.size() < n) return;
  for (int i = 0; i < n; ++i)
    if (e[i].trace == s->GetCurrentTraceIndex()) {
      // The mark is at least 100 units to each side of the baseline: a trace height of 150 gives
      // 75, raised to 100.
      const int half = std::max(s->GetDisplay().traceHeight / 2, 100);
      if (!dc.HasExactRasterOps()) {
        // Where the inversion cannot be drawn it would be a black block over
        // the trace's label: a frame around the label marks the trace.
        platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 0)));
        platform::BrushSelect brush(dc, platform::Brush::Hollow());
        dc.Rectangle(0, e[i].baseline + half, kWaveViewLeft, e[i].baseline - half);
        return;
      }
      // R2_NOT inverts the pixels already there, so the label stays readable and the brush colour
      // plays no part; the brush only has to be solid. The null pen keeps an outline out of it,
      // and the old mode is put back for later drawing.
      int old = dc.SetROP2(platform::R2_NOT);
      platform::PenSelect pen(dc, platform::Pen::Null());
      platform::BrushSelect brush(dc, platform::Brush(platform::RGB(0, 0, 0)));
      dc.Rectangle(0, e[i].baseline + half, kWaveViewLeft, e[i].baseline - half);
      dc.SetROP2(old);
      return;
    }
}

// Compares the point with the baselines in layout order and takes the first trace whose band holds
// it. Without output pointers only the height counts; with one, the point must also lie over an
// existing sample. The outputs are written only when a trace is returned.
int CWaveView::TraceAt(platform::POINT p, double* time, double* amplitude) const {
  QZ_WaveData* s = GetWaveData();
  if (!s) return -1;
  const QZ_WaveDisplay& d = s->GetDisplay();
  const int n = std::min<int>(layoutCount, (int)s->traceLayout.size());
  for (int i = 0; i < n; ++i) {
    const QZ_TraceLayoutEntry& e = s->traceLayout[(size_t)i];
    // The limit is exclusive: at trace height 400 a distance of 199 hits and 200 misses.
    if (std::abs(e.baseline - p.y) >= d.traceHeight / 2) continue;
    if (!time && !amplitude) return e.trace;
    const QZ_WaveTrace* t = s->GetTrace(e.trace);
    if (!t || d.horizontalScale == 0) return -1;
    // With firstSample 100, scale 2 and x = 2600, this gives 100 + 600 / 2 = 400.
    int sample = (int)(d.firstSample + (p.x - kWaveViewLeft) / d.horizontalScale);
    if (sample < 0 || sample >= t->GetSampleCount()) return -1;
    if (time) *time = t->GetSampleTime(sample);
    if (amplitude) *amplitude = t->GetAmplitudeFactor() * t->GetSample(sample);
    return e.trace;
  }
  return -1;
}

void CWaveView::ShowStatus(const std::string& text) {
  // Kept even when there is no main frame or status pane to show it.
  statusText = text;
  if (CLunaveApp* app = TheLunaveApp())
    if (CMainFrame* f = app->MainFrame())
      if (f->StatusPaneCount() > 0) f->SetStatusText(0, text);
}

void CWaveView::MouseMoveAt(platform::POINT p) {
  QZ_WaveData* s = GetWaveData();
  if (!s) return;
  double t = 0, a = 0;
  int i = TraceAt(p, &t, &a);
  if (i >= 0) ShowStatus(platform::StrFormat("Trc:%d  T:%f A:%f", i, t, a));
  const QZ_WaveDisplay& d = s->GetDisplay();
  int c = d.horizontalScale != 0 ? (int)((p.x - kWaveViewLeft) / d.horizontalScale) : -1;
  if (i >= 0 && c >= 0 && c <= d.lastSample) {
    // Counted from the first displayed sample, not from the start of the trace; users of
    // pickSample add firstSample.
    pickSample = c;
    viewport()->setCursor(Qt::CrossCursor);
  }
}

void CWaveView::ButtonDownAt(platform::POINT p) {
  QZ_WaveData* s = GetWaveData();
  if (!s) return;
  const QZ_WaveDisplay& d = s->GetDisplay();
  int c = d.horizontalScale != 0 ? (int)((p.x - kWaveViewLeft) / d.horizontalScale) : -1;
  if (c >= 0 && c <= d.lastSample && TraceAt(p) >= 0) pickSample = c;
}

// With Shift, the P pick goes to the current trace, which a double click selects, and not to the
// trace under the mouse. The amplitude measurement below then follows in both cases.
void CWaveView::ButtonUpAt(platform::POINT p, bool shift) {
  QZ_WaveData* s = GetWaveData();
  if (!s) return;
  viewport()->setCursor(Qt::CrossCursor);
  const QZ_WaveDisplay& d = s->GetDisplay();
  if (shift) {
    if (QZ_WaveTrace* t = s->GetTrace(s->GetCurrentTraceIndex())) {
      // Picks keep their full sample index (no 16-bit cut).
      t->SetPickP((int)(pickSample + d.firstSample), 10.0f);
      t->SetPickPValue(10.0);
      Repaint();
    }
  }
  int c = d.horizontalScale != 0 ? (int)((p.x - kWaveViewLeft) / d.horizontalScale) : -1;
  if (c < 0 || c > d.lastSample) return;
  int i = TraceAt(p);
  if (i < 0) return;
  float mn = 0, mx = 0, half = 0, duration = 0;
  QZ_WaveTrace* t = s->GetTrace(i);
  // The ends may come in either order: pickSample 340 and c 120 give the range 120 to 340.
  int a = std::min(pickSample, c), b = std::max(pickSample, c);
  t->FindMinMax((int)(a + d.firstSample), (int)(b + d.firstSample), &mn, &mx, &half, &duration);
  infoText = platform::StrFormat("MaxAmp, Td: %f %f", half, duration);
  ShowStatus(infoText);
}

void CWaveView::DoubleClickAt(platform::POINT p) {
  QZ_WaveData* s = GetWaveData();
  if (!s) return;
  double t, a;
  // Asking for time and amplitude makes TraceAt refuse points beside the samples; the values
  // themselves are not used.
  int i = TraceAt(p, &t, &a);
  if (i < 0) return;
  s->SelectTrace(i);
  viewport()->update();
}

platform::POINT CWaveView::ViewportToPage(QPoint p) const {
  const double z = Zoom();
  // There are 2540 page units to the inch. At 96 dpi, zoom 1 and no scrolling, pixel (96, 48)
  // becomes (2540, -1270); y changes sign because pixels count downwards.
  const double x = (p.x() + horizontalScrollBar()->value()) * 2540.0 / (ScreenDpiX() * z);
  const double y = -(p.y() + verticalScrollBar()->value()) * 2540.0 / (ScreenDpiY() * z);
  return {(int)std::lround(x), (int)std::lround(y)};
}

void CWaveView::mouseMoveEvent(QMouseEvent* e) { MouseMoveAt(ViewportToPage(e->pos())); }
void CWaveView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ButtonDownAt(ViewportToPage(e->pos()));
}
void CWaveView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton)
    ButtonUpAt(ViewportToPage(e->pos()), e->modifiers() & Qt::ShiftModifier);
}
void CWaveView::contextMenuEvent(QContextMenuEvent* e) {
  // Climbs the parents to the nearest MDI subwindow, as the view may sit several widgets deep in
  // its frame.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
      if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
      break;
    }
  e->accept();
}

void CWaveView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) DoubleClickAt(ViewportToPage(e->pos()));
}
