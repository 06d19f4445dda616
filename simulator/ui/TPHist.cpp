// The monitoring history view: the profile of two variables along the
// observation points on the left, the distance-time history of a third on the
// right (curves or a hatched band), with snapshot files and line spacing.
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/Palette.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/StrFormat.h"
#include "app/FenrikDoc.h"
#include "simulator/ToughP.h"
#include "simulator/ui/TPFrame.h"

using platform::RGB;

namespace {
// The document is looked up again on each call, so the view keeps no pointer to the model. A view
// without a document, or with one of another type, gives null, and the callers below test for that
// before they draw, pick or save.
QZ_ToughP* TPHistToughP(TP_HistView* v) {
  auto* d = dynamic_cast<CFenrikDoc*>(v->GetDocument());
  return d ? d->GetToughP() : nullptr;
}
// Turns counts of years, days, minutes and seconds into years of 365.25 days, which hold 525960
// minutes or 31557600 seconds. {1, 0, 262980, 0} gives 1.5. TPHistSplit goes the other way and
// must keep the same year length.
double TPHistYears(const int w[4]) {
  return w[0] + w[1] / 365.25 + w[2] / 525960.0 + w[3] / 31557600.0;
}
}  // namespace

TP_HistView::TP_HistView() { m_hintMask = 16; }

void TP_HistView::OnInitialUpdate() {
  SetScrollSizes(platform::SIZE{22000, 18000});
  QZ_View::OnInitialUpdate();
}

void TP_HistView::OnUpdate(platform::View* sender, long hint, void* object) {
  // Hint 0 and hints with bit 16 pass. That lets through 20, 148 and 0x1094, while a plain 4 or
  // 0x80 leaves this view as it is.
  if (hint != 0 && !(hint & 16)) return;
  // The run's timer tick sets this bit. The branch skips the base class and only queues a repaint,
  // which Qt merges with others still waiting.
  if (hint & 0x1000) {
    FreeCache();
    viewport()->update();
    return;
  }
  QZ_View::OnUpdate(sender, hint, object);
}

void TP_HistView::SetLineSpace(int spacing) {
  if (spacing == lineSpace_) return;
  lineSpace_ = spacing;
  if (GetDocument()) GetDocument()->UpdateAllViews(nullptr, 16);
}

// Inverts the mapping of yOf in DrawContent, using the sy_ of the last paint. With distances 0 to
// 100, sy_ is 120 and y = -9000 lies 6000 above the bottom edge, so d is 50. On a tie the lower
// index wins. Without points the result is 0 as well, so callers must check nObs themselves.
int TP_HistView::PickObservationPoint(int y) const {
  auto* self = const_cast<TP_HistView*>(this);
  QZ_ToughP* tp = TPHistToughP(self);
  if (!tp || tp->nObs < 1) return 0;
  const double d = tp->profileDist[0] + (y - (T - H)) / (sy_ > 0 ? sy_ : 1);
  int best = 0;
  for (int j = 0; j < tp->nObs; ++j)
    if (std::fabs(tp->obs[std::size_t(j)].distance - d) <
        std::fabs(tp->obs[std::size_t(best)].distance - d))
      best = j;
  return std::clamp(best, 0, tp->nObs - 1);
}

// Here y is the bottom edge, because drawing heights grow upwards. DrawContent must have set sy_
// first, or the points would not line up with the history lines beside them.
void TP_HistView::DrawProfilePanel(platform::DC& dc, int x, int y, int w, int h) {
  QZ_ToughP* tp = TPHistToughP(this);
  if (!tp) return;
  const double d0 = tp->profileDist[0], d1 = tp->profileDist[1];
  const int sel[2] = {tp->display.side1, tp->display.side2};
  const platform::COLORREF colours[2] = {RGB(255, 0, 0), RGB(0, 0, 255)};
  for (int s = 0; s < 2; ++s) {
    QZ_Var1D* v = tp->GetVariable(sel[s]);
    if (!v || !v->values) continue;
    const double lo = v->vmin * v->scale, hi = v->vmax * v->scale;
    std::vector<platform::POINT> pts;
    for (int j = 0; j < tp->nObs; ++j) {
      const double dist = tp->obs[std::size_t(j)].distance;
      // Leaving the loop here relies on the points being sorted by rising distance. An unsorted
      // list would lose the points behind the first one past d1.
      if (dist > d1) break;
      if (dist < d0) continue;
      const double val = v->GetMagnitude(tp->obs[std::size_t(j)].node) * v->scale;
      // The limits lo and hi map to the panel's left and right edges: with 10 to 20 and w = 2500,
      // a value of 12 lands 500 from the left. Values outside the limits are not clipped, and an
      // empty range divides by 1 instead of 0.
      pts.push_back(
          {x + int((val - lo) * w / (hi > lo ? hi - lo : 1)), y + int((dist - d0) * sy_)});
    }
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, colours[s]));
    if (pts.size() >= 2) dc.Polyline(pts.data(), int(pts.size()));
  }
  QZ_TPElement rec{};
  for (int j = 0; j < tp->nObs; ++j) {
    const double dist = tp->obs[std::size_t(j)].distance;
    if (dist > d1) break;
    if (dist < d0) continue;
    // The point stores a zero-based node, while ElementRecord is asked for that number plus one.
    // The volume is read only after the call succeeds, since rec is reused from point to point.
    if (tp->ElementRecord(tp->obs[std::size_t(j)].node + 1, &rec) && rec.volume > 1e50) {
      const int yj = y + int((dist - d0) * sy_);
      dc.FillSolidRect(x - 50, yj - 50, 100, 100, RGB(0, 0, 255));
    }
  }
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 5, RGB(0, 0, 0)));
  dc.MoveTo(x + w, y);
  dc.LineTo(x + w, y + h);
  dc.MoveTo(x, y);
  dc.LineTo(x, y + h);
  for (int k = 0; k <= 10; ++k) {
    const int yk = y + h * k / 10;
    dc.MoveTo(x - 100, yk);
    dc.LineTo(x, yk);
    if (k % 2 == 0)
      dc.TextOut(x - 1500, yk + 100, platform::StrFormat("%g", d0 + (d1 - d0) * k / 10));
  }
  dc.TextOut(x - 1500, y + h + 400, "Distance");
  for (int s = 0; s < 2; ++s)
    if (QZ_Var1D* v = tp->GetVariable(sel[s])) {
      // The first variable gets the axis at the bottom and the second the one at the top, with
      // ticks pointing outwards. An axis is left out when its variable does not exist.
      const int ya = s == 0 ? y : y + h;
      dc.MoveTo(x, ya);
      dc.LineTo(x + w, ya);
      for (int k = 0; k <= 4; ++k) {
        dc.MoveTo(x + w * k / 4, ya);
        dc.LineTo(x + w * k / 4, ya + (s == 0 ? -100 : 100));
      }
      dc.TextOut(x, ya + (s == 0 ? -300 : 600), v->name);
    }
}

// Sets the scales and time limits that the mouse methods and SaveSnapshots use later, then draws
// in one of two ways. At rest it draws the panel, grid, axes and all curves in the window; during
// a run it adds only what came after lastDrawn.
void TP_HistView::DrawContent(platform::DC& dc) {
  QZ_ToughP* tp = TPHistToughP(this);
  if (!tp) return;
  const double d0 = tp->profileDist[0], d1 = tp->profileDist[1];
  sy_ = H / (d1 > d0 ? d1 - d0 : 1);
  const double t0 = TPHistYears(tp->display.window), t1 = TPHistYears(tp->display.window + 4);
  sx_ = W / (t1 > t0 ? t1 - t0 : 1);
  lastT0 = t0;
  lastT1 = t1;
  QZ_Var1D* h1 = tp->GetVariable(tp->display.hist1);
  // Returning only now keeps picking and the time readout working without a first variable,
  // because sx_, sy_, lastT0 and lastT1 are already stored.
  if (!h1) return;
  QZ_Pal1C pal;
  pal.Set(h1->vmin * h1->scale, h1->vmax * h1->scale, tp->GetView()->valueHue1,
          tp->GetView()->valueHue2, tp->GetView()->valuePaletteType);
  pal.SetName(h1->name + ", " + h1->unit);
  const bool hatching = tp->display.hatching != 0;
  const int h = H / 16;
  const bool running = tp->display.running;
  const int X0 = L + 3500;
  auto yOf = [&](int j) { return (T - H) + int((tp->obs[std::size_t(j)].distance - d0) * sy_); };
  if (!running) {
    DrawProfilePanel(dc, L, T - H, 2500, H);
    platform::PenSelect grey(dc, platform::Pen(platform::PS_SOLID, 5, RGB(64, 64, 64)));
    int last = T - H;
    for (int j = 0; j < tp->nObs; ++j) {
      const double dist = tp->obs[std::size_t(j)].distance;
      if (dist > d1) break;
      // Thins out lines that would crowd. With a spacing of 500, points 0, 300, 600 and 1100 above
      // the bottom edge draw only 600 and 1100. The curves use the same test, so each curve has
      // its grid line.
      if (dist < d0 || yOf(j) - last < lineSpace_) continue;
      dc.MoveTo(X0, yOf(j));
      dc.LineTo(X0 + W, yOf(j));
      last = yOf(j);
    }
    if (hatching) {
      pal.DrawHorizontalBar(dc, X0 + W + 200, T - H / 2, 1000, 4000, 1.0);
    } else {
      // The key line is h long, the height that a curve needs to rise from its variable's minimum
      // to its maximum.
      dc.MoveTo(X0 + W + 200, T - H / 2);
      dc.LineTo(X0 + W + 200, T - H / 2 + h);
      dc.TextOut(X0 + W + 300, T - H / 2 + h, h1->name);
    }
    dc.Rectangle(X0, T, X0 + W, T - H);
    // The time axis: the first unit whose end exceeds its origin.
    const int* w = tp->display.window;
    int unit = 0;
    while (unit < 4 && w[4 + unit] <= w[unit]) ++unit;
    if (unit == 4) unit = 3;
    const char* unitNames[4] = {"Year", "Day", "Minute", "Second"};
    const double span = w[4 + unit] - w[unit];
    for (int k = 0; k <= 10; ++k) {
      const int xk = X0 + W * k / 10;
      dc.MoveTo(xk, T);
      dc.LineTo(xk, T - 100);
      dc.MoveTo(xk, T - H);
      dc.LineTo(xk, T - H + 100);
      if (k % 2 == 0) dc.TextOut(xk - 200, T - H - 200, platform::StrFormat("%g", span * k / 10));
    }
    dc.TextOut(X0 + W / 2, T - H - 700, unitNames[unit]);
    dc.TextOut(
        L + 2500, T - H - 2500,
        platform::StrFormat("%dy%03dd%03dm%03ds  %s", tp->display.window[0], tp->display.window[1],
                            tp->display.window[2], tp->display.window[3], tp->name.c_str()));
  }
  if (tp->snapshots.size() < 2) return;
  // The snapshot at lastDrawn passes the test below again, so the new piece starts where the old
  // one ended. With lastDrawn = 2 and snapshots at 1, 2 and 2.5, the line goes from 2 to 2.5.
  const double start = running && lastDrawn >= 0 ? lastDrawn : t0;
  auto curves = [&](QZ_Var1D* v, int vi, platform::COLORREF colour) {
    const double lo = v->vmin * v->scale, hi = v->vmax * v->scale;
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, colour));
    int last = T - H;
    for (int j = 0; j < tp->nObs; ++j) {
      const double dist = tp->obs[std::size_t(j)].distance;
      if (dist > d1) break;
      if (dist < d0 || yOf(j) - last < lineSpace_) continue;
      last = yOf(j);
      std::vector<platform::POINT> pts;
      for (const auto& s : tp->snapshots) {
        // Without run data the stored time is taken as years directly. Stopping at the first time
        // past t1 relies on snapshots kept in time order.
        const double yr = tp->running ? tp->running->ToYears(s->time) : s->time;
        if (yr < start) continue;
        if (yr > t1) break;
        const double val = s->values[vi][j] * v->scale;
        // Each curve stands on its own point's line: the minimum lies on the line and the maximum
        // h = 750 above it. With limits 0 and 10, a value of 5 is drawn 375 up.
        pts.push_back(
            {X0 + int((yr - t0) * sx_), yOf(j) + int((val - lo) * h / (hi > lo ? hi - lo : 1))});
      }
      if (pts.size() >= 2) dc.Polyline(pts.data(), int(pts.size()));
    }
  };
  if (hatching) {
    // Bands between neighbouring points, five strips each, coloured by the
    // value interpolated between the two points.
    for (int j = 0; j + 1 < tp->nObs; ++j) {
      const double da = tp->obs[std::size_t(j)].distance, db = tp->obs[std::size_t(j + 1)].distance;
      if (db > d1) break;
      if (da < d0) continue;
      const int ya = yOf(j), yb = yOf(j + 1);
      const int strip = (yb - ya) / 5;
      int lastX = -1000000;
      double prevYears = start;
      for (const auto& s : tp->snapshots) {
        const double yr = tp->running ? tp->running->ToYears(s->time) : s->time;
        if (yr < start) continue;
        if (yr > t1) break;
        const int x = X0 + int((yr - t0) * sx_);
        // The first column reaches back to the start time; later ones begin at the right edge of
        // the column before.
        const int px = lastX < -100000 ? X0 + int((prevYears - t0) * sx_) : lastX;
        // Columns narrower than 10 units are put off, not lost. Since lastX stays put, steps at
        // 104, 108 and 112 after a column ending at 100 become one column from 100 to 112,
        // coloured by the last of them.
        if (x - px < 10) continue;
        for (int k = 0; k <= 5; ++k) {
          const double v =
              (s->values[tp->display.hist1][j] +
               (s->values[tp->display.hist1][j + 1] - s->values[tp->display.hist1][j]) * k / 5.0) *
              h1->scale;
          dc.FillSolidRect(px, ya + k * strip, x - px, strip + 2, pal.ValueToColor(v, 1.0));
        }
        lastX = x;
        prevYears = yr;
      }
    }
  } else {
    curves(h1, tp->display.hist1, RGB(0, 0, 255));
  }
  if (QZ_Var1D* h2 = tp->GetVariable(tp->display.hist2)) {
    if (!running) {
      dc.MoveTo(X0 + W + 200, T - H / 4);
      dc.LineTo(X0 + W + 200, T - H / 4 + h);
      dc.TextOut(X0 + W + 300, T - H / 4 + h, h2->name);
    }
    curves(h2, tp->display.hist2, RGB(255, 0, 0));
  }
  const auto& lastShot = tp->snapshots.back();
  // The next paint during a run goes on from this time, so it is stored only after both variables
  // are drawn.
  lastDrawn = tp->running ? tp->running->ToYears(lastShot->time) : lastShot->time;
}

bool TP_HistView::SaveSnapshots(bool shown) {
  QZ_ToughP* tp = TPHistToughP(this);
  if (!tp) return false;
  const std::string path =
      platform::FileDialog::AskSave(shown ? "Save monitoring solution in currently shown window"
                                          : "Save monitoring solution simulated",
                                    "Data file(*.dat)|*.dat||", {}, "dat");
  if (path.empty()) return false;
  // "All": a start above the end means every time.
  if (!shown) return tp->QZ_Solution::SaveSnapshots(path.c_str(), 1, 0) == 1;
  // Here y is the length of one run time unit in years, so dividing by it turns the window back
  // into the unit of the snapshot times. In days, 0.5 years becomes about 182.6. The limits are
  // those of the last paint.
  const double y = tp->running ? tp->running->ToYears(1) : 1;
  return tp->QZ_Solution::SaveSnapshots(path.c_str(), lastT0 / y, lastT1 / y) == 1;
}

bool TP_HistView::LoadSnapshots() {
  QZ_ToughP* tp = TPHistToughP(this);
  if (!tp) return false;
  const std::string path =
      platform::FileDialog::AskOpen("Load solution", "Data file(*.dat)|*.dat||");
  if (path.empty() || !tp->QZ_Solution::LoadSnapshots(path.c_str()) || tp->snapshots.empty())
    return false;
  if (tp->running) {
    tp->running->currentTime = float(tp->snapshots.back()->time);
    // The window now ends at the whole year nearest to the last snapshot, so 12.6 years gives 13
    // with the smaller units at zero. Its start is not moved.
    tp->display.window[4] = int(std::lround(tp->running->ToYears(tp->snapshots.back()->time)));
    tp->display.window[5] = tp->display.window[6] = tp->display.window[7] = 0;
  }
  if (GetDocument()) GetDocument()->UpdateAllViews(nullptr, 20);
  return true;
}

void TP_HistView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  QMenu* hist = menu.addMenu("&History");
  const struct {
    const char* text;
    int spacing;
  } spaces[] = {{"Line space 1mm", 100},
                {"Line space 3mm", 300},
                {"Line space 05mm", 500},
                {"Line space 10mm", 1000}};
  for (const auto& s : spaces) {
    QAction* a = hist->addAction(s.text);
    a->setCheckable(true);
    a->setChecked(lineSpace_ == s.spacing);
    const int sp = s.spacing;
    connect(a, &QAction::triggered, this, [this, sp] { SetLineSpace(sp); });
  }
  hist->addAction("Property");
  connect(hist->addAction("Save all monitoring solutions"), &QAction::triggered, this,
          [this] { SaveSnapshots(false); });
  connect(hist->addAction("Save monitoring solutions currently showed"), &QAction::triggered, this,
          [this] { SaveSnapshots(true); });
  connect(hist->addAction("Load solution"), &QAction::triggered, this, [this] { LoadSnapshots(); });
  connect(hist->addAction("Copy graph as DIB"), &QAction::triggered, this, [this] { CopyAsDib(); });
  connect(hist->addAction("Copy graph as EMF"), &QAction::triggered, this, [this] { CopyAsEmf(); });
  connect(hist->addAction("Export Picture..."), &QAction::triggered, this,
          [this] { SaveToGraphicFile(""); });
  hist->exec(e->globalPos());
}

// ---- mouse -------------------------------------------------------------------

namespace {
// Splits by taking out the largest unit first: 31644125 s gives 1 year, 1 day, 2 minutes and 5
// seconds. There is no hour field, so minutes run up to 1439. Negative times count as 0.
void TPHistSplit(double seconds, int out[4]) {
  double s = std::max(0.0, seconds);
  out[0] = int(std::floor(s / 31557600.0));
  s -= out[0] * 31557600.0;
  out[1] = int(std::floor(s / 86400.0));
  s -= out[1] * 86400.0;
  out[2] = int(std::floor(s / 60.0));
  s -= out[2] * 60.0;
  // Part seconds round up; the small offset keeps rounding residue from adding a whole second.
  out[3] = int(std::ceil(s - 1e-9));
}
}  // namespace

platform::POINT TP_HistView::ToPage(const QPoint& p) const {
  // Two page points show where scrolling and scaling have put the page, including the turned y
  // direction. They lie far apart so that rounding to whole pixels hardly affects the factors.
  const QPoint a = PageToViewport({0, 0}), b = PageToViewport({10000, 10000});
  const double kx = (b.x() - a.x()) / 10000.0, ky = (b.y() - a.y()) / 10000.0;
  return {int(kx != 0 ? (p.x() - a.x()) / kx : 0), int(ky != 0 ? (p.y() - a.y()) / ky : 0)};
}

void TP_HistView::MouseMove(int x, int y) {
  cursorPoint = PickObservationPoint(y);
  // Undoes the horizontal mapping of DrawContent, whose graph starts at L + 3500 = 5500. With a
  // window of 0 to 10 years sx_ is 1400, so x = 12500 means 5 years.
  cursorTime = ((x - (L + 3500)) / (sx_ > 0 ? sx_ : 1) + lastT0) * 31557600.0;
  int w[4];
  TPHistSplit(cursorTime, w);
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (auto* f = dynamic_cast<TP_Frame*>(p)) {
      f->ShowStatusText(platform::StrFormat("%05dY%03dD%04dM%6.2f", w[0], w[1], w[2],
                                            std::fmod(std::max(0.0, cursorTime), 60.0)),
                        0);
      break;
    }
}

void TP_HistView::MousePress(int x, int y) {
  MouseMove(x, y);
  pressTime = cursorTime;
}

void TP_HistView::MouseRelease(int x, int y) {
  MouseMove(x, y);
  releaseTime = cursorTime;
  QZ_ToughP* tp = TPHistToughP(this);
  if (!tp) return;
  const double span = releaseTime - pressTime;
  // A drag to the left gives a negative span and so counts as a pick too.
  if (span < 100) {
    if (tp->nObs > 0) tp->selectedObs = std::clamp(cursorPoint, 0, tp->nObs - 1);
    if (GetDocument()) GetDocument()->UpdateAllViews(nullptr, 4);
    return;
  }
  int o[4], s[4];
  TPHistSplit(pressTime, o);
  o[3] = 0;
  TPHistSplit(span, s);
  int* w = tp->display.window;
  for (int k = 0; k < 4; ++k) w[k] = o[k];
  // Only the largest non-zero unit of the span remains.
  int unit = 0;
  while (unit < 3 && s[unit] == 0) ++unit;
  // A drag of 2 years and 40 days from year 1, day 10 gives an end of year 3, day 10. Equal
  // smaller units make DrawContent label the axis in years. A span of 100 s or more holds at least
  // one minute, so the window is not empty.
  for (int k = 0; k < 4; ++k) w[4 + k] = o[k] + (k == unit ? s[k] : 0);
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (auto* f = dynamic_cast<TP_Frame*>(p)) {
      // Rewrites the time cells of the run sheet from the new window. Without this, the next
      // ApplyTimeAxis would read the old cells and undo the zoom.
      if (TP_GridOut* run = f->GetRunSheet()) run->RunControl();
      break;
    }
  if (GetDocument()) GetDocument()->UpdateAllViews(nullptr, 16);
}

void TP_HistView::mouseMoveEvent(QMouseEvent* e) {
  const platform::POINT p = ToPage(e->pos());
  MouseMove(p.x, p.y);
}

void TP_HistView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QZ_View::mousePressEvent(e);
  const platform::POINT p = ToPage(e->pos());
  MousePress(p.x, p.y);
}

void TP_HistView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QZ_View::mouseReleaseEvent(e);
  const platform::POINT p = ToPage(e->pos());
  MouseRelease(p.x, p.y);
}
