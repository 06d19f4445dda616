// The "Waves" page: the page layout of the selected stations' traces, the
// read-out and the pick gestures that write the pick record.
#include "mapapp/ui/SeisWaveView.h"

#include <QContextMenuEvent>

#include <QMenu>

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QCursor>
#include <QFont>
#include <QPen>
#include <QImage>
#include <QLine>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DateTime.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgFft.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/DC.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/FilterDesign.h"

namespace mapwave {
namespace {

// The earliest start of the set's traces, at most 0 (s).
double SeisWaveT0(const QZ_WaveData& set) {
  // Starting from 0 keeps the result from going above it: traces that start at 3 and 5 s give 0,
  // those at -2 and 5 s give -2.
  double t0 = 0;
  for (const auto& t : set.traces) t0 = std::min(t0, t->GetStartTime());
  return t0;
}

int64_t SeisWaveLength(const QZ_WaveDisplay& d) {
  return std::max<int64_t>(1, d.lastSample - d.firstSample);
}

// A trace without a station cannot be deselected and so counts as shown.
bool SeisWaveStationShown(const QZ_WaveTrace& t) { return !t.station || t.station->selected; }

// Which component flag a channel's third letter needs: 1 E/X/R, 2 N/Y/T,
// 4 U/Z, 0 any other.
int SeisWaveComponentBit(const QZ_WaveTrace& t) {
  // A channel name shorter than three letters gives 0, and DrawContent draws such a trace whatever
  // components are switched on.
  const char c = std::strlen(t.hdr.channel) >= 3 ? t.hdr.channel[2] : 0;
  switch (c) {
    case 'E':
    case 'X':
    case 'R': return 1;
    case 'N':
    case 'Y':
    case 'T': return 2;
    case 'U':
    case 'Z': return 4;
    default: return 0;
  }
}

// The onset measures over [i1, i2): value difference, time, energy ratio
// (mean absolute sample of the window over that of the equally long window
// before it) and first-motion polarity (0 when the ratio stays below 1.5).
void SeisWaveOnset(const QZ_WaveTrace& t, int64_t i1, int64_t i2, double* diff, double* dur,
                   double* ratio, int* polarity) {
  const int64_t n = t.GetSampleCount();
  // Indices outside the record read as 0, so an interval at either end of the trace needs no
  // special case.
  auto at = [&](int64_t i) { return i >= 0 && i < n ? double(t.samples[size_t(i)]) : 0.0; };
  auto meanAbs = [&](int64_t a, int64_t b) {
    a = std::max<int64_t>(a, 0);
    // The range is cut to the record and the mean taken over what is left, so a short window
    // before the onset is not diluted by missing samples.
    b = std::min(b, n);
    double s = 0;
    for (int64_t i = a; i < b; ++i) s += std::fabs(at(i));
    return b > a ? s / double(b - a) : 0.0;
  };
  *diff = at(i2) - at(i1);
  *dur = double(i2 - i1) * t.GetDelta();
  // The earlier window ends where the onset window begins: for 1000 to 1200 it is 800 to 1000. If
  // it is empty or all zero the ratio is 0, and with it the polarity.
  const double before = meanAbs(2 * i1 - i2, i1);
  *ratio = before > 0 ? meanAbs(i1, i2) / before : 0;
  double after5 = 0, before5 = 0;
  for (int k = 0; k < 5; ++k) {
    after5 += at(i1 + k);
    before5 += at(i1 - 1 - k);
  }
  *polarity = *ratio < 1.5 ? 0 : (after5 > before5 ? 1 : -1);
}

// The least and greatest sample of each of `columns` equal spans of
// samples [first, last).
void SeisWaveColumns(const float* x, int first, int last, int columns, float* lo, float* hi) {
  // The caller passes at least 16 columns and more than two samples for each, so the division is
  // valid and every column starts inside the range.
  const double per = double(last - first) / columns;
  for (int c = 0; c < columns; ++c) {
    const int a = first + int(c * per);
    // Each span holds at least one sample and does not pass last. For 1000 samples in 300 columns,
    // column 1 covers samples 3 to 5.
    const int b = std::min(last, std::max(a + 1, first + int((c + 1) * per)));
    // Four running extremes side by side (the least and greatest do not
    // depend on the order the samples are taken in).
    float l0 = x[a], l1 = x[a], l2 = x[a], l3 = x[a];
    float h0 = x[a], h1 = x[a], h2 = x[a], h3 = x[a];
    int i = a + 1;
    for (; i + 4 <= b; i += 4) {
      l0 = std::min(l0, x[i]), h0 = std::max(h0, x[i]);
      l1 = std::min(l1, x[i + 1]), h1 = std::max(h1, x[i + 1]);
      l2 = std::min(l2, x[i + 2]), h2 = std::max(h2, x[i + 2]);
      l3 = std::min(l3, x[i + 3]), h3 = std::max(h3, x[i + 3]);
    }
    for (; i < b; ++i) l0 = std::min(l0, x[i]), h0 = std::max(h0, x[i]);
    lo[c] = std::min(std::min(l0, l1), std::min(l2, l3));
    hi[c] = std::max(std::max(h0, h1), std::max(h2, h3));
  }
}

// SAC text fields are eight characters, padded with blanks and without a closing zero: "tp_opr"
// gets two blanks, and a longer text is cut.
void SeisWaveText(char* dst, const char* text) {
  std::memset(dst, ' ', 8);
  std::memcpy(dst, text, std::min<size_t>(std::strlen(text), 8));
}

// A row drawn by its columns' extremes.
struct SeisWaveJob {
  // DrawContent fills these fields by position in a braced list, so a new or moved field must be
  // changed there too. The value centre lies on the baseline y, as is page units per sample value,
  // and clip is the greatest distance from the baseline.
  int trace, x0, y, first, last, columns;
  float as, centre;
  int clip;
  platform::COLORREF colour;
  std::vector<float> lo, hi;
  double stepT = 0;
  // On pixels: each column's span in device units.
  std::vector<QLine> lines;
};

// The page y of a sample value of a row, held within the row.
int SeisWaveRowY(const SeisWaveJob& j, float v) {
  // The offset is clamped as a double before it becomes an int, so even a huge value gives a valid
  // y. With as = 0.5 and centre = 100, the value 300 lies 100 units up, or 80 if clip is 80.
  const double off = double(j.as) * (double(v) - j.centre);
  return j.y + int(std::clamp(off, -double(j.clip), double(j.clip)));
}

// The column spans of a row in device units, each stretched to meet the
// span before it (so that a one-pixel pen draws the row without gaps).
void SeisWaveSpanLines(const platform::DC& dc, SeisWaveJob& j) {
  // Samples per column; multiplied by stepT it gives the page distance between columns.
  const double step = double(j.columns > 0 ? (j.last - j.first) : 0) / j.columns;
  const double xs = j.stepT * step;
  j.lines.clear();
  j.lines.reserve(size_t(j.columns));
  int prevLo = 0, prevHi = 0;
  for (int c = 0; c < j.columns; ++c) {
    const int x = j.x0 + int(c * xs);
    const platform::POINT a = dc.LPtoDP({x, SeisWaveRowY(j, j.lo[size_t(c)])});
    const platform::POINT b = dc.LPtoDP({x, SeisWaveRowY(j, j.hi[size_t(c)])});
    int lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
    if (c > 0) {
      // If the column before covered pixels 10 to 20 and this one 30 to 35, it is drawn from 20 to
      // 35.
      if (lo > prevHi) lo = prevHi;
      if (hi < prevLo) hi = prevLo;
    }
    j.lines.emplace_back(a.x, lo, a.x, hi);
    // Keeps the span before stretching. With the stretched one, each column would be compared with
    // a span longer than its data.
    prevLo = std::min(a.y, b.y), prevHi = std::max(a.y, b.y);
  }
}

// Writes the rows' spans in row order; the picture is cut into bands of
// pixel rows, a band a thread, so every pixel gets its writes in the order
// of a single pass.
void SeisWaveWriteSpans(QImage& image, const std::vector<const SeisWaveJob*>& rows) {
  const int w = image.width(), hgt = image.height();
  // Taken once before the threads start: bits() may detach the image's data, and after that the
  // threads write through a plain pointer.
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  std::vector<int> top(rows.size()), bottom(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    // A row without spans keeps bottom = -1 and is skipped by every band. The extents let a band
    // pass over rows that do not touch it.
    top[r] = hgt, bottom[r] = -1;
    for (const QLine& l : rows[r]->lines)
      top[r] = std::min(top[r], l.y1()), bottom[r] = std::max(bottom[r], l.y2());
  }
  // Bands are at least 16 pixel rows high, where the picture has as many, and at most 64 in
  // number: 800 rows give 50 bands, 1080 give 64.
  const int bands = std::max(1, std::min(64, hgt / 16));
#pragma omp parallel for schedule(dynamic)
  for (int band = 0; band < bands; ++band) {
    // Neighbouring bands meet without a gap or overlap: 100 rows in 6 bands give 0 to 15, then 16
    // to 32. No pixel therefore belongs to two threads. The product is taken in 64 bits to avoid
    // overflow.
    const int b0 = int(std::int64_t(hgt) * band / bands);
    const int b1 = int(std::int64_t(hgt) * (band + 1) / bands) - 1;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (bottom[r] < b0 || top[r] > b1) continue;
      const platform::COLORREF c = rows[r]->colour;
      const QRgb rgb = qRgb(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
      for (const QLine& l : rows[r]->lines) {
        if (l.x1() < 0 || l.x1() >= w) continue;
        const int y0 = std::max(b0, l.y1()), y1 = std::min(b1, l.y2());
        // Writes whole 32-bit pixels, so the image must have one of the three formats DrawContent
        // checks for. Spans left or right of the image were skipped above, and b0 and b1 bound the
        // rows.
        for (int yy = y0; yy <= y1; ++yy) reinterpret_cast<QRgb*>(bits + yy * stride)[l.x1()] = rgb;
      }
    }
  }
}

}  // namespace

// Works out how many page units one raw sample value takes in a row of height h, which value lies
// on the baseline and how far the curve may go. Both pages and the overlay use it, so their scales
// agree.
RowScale TraceRowScale(const QZ_WaveTrace& t, const QZ_WaveDisplay& d, int first, int last, int h,
                       double zoom) {
  RowScale r;
  const double f = t.GetAmplitudeFactor();
  r.n = f * d.amplitudeScale;
  // Fitting uses only the samples in view, so the scale changes as the window moves. A range of
  // -300 to 500 puts 100 on the baseline. A flat range has no span and keeps the unfitted scale.
  if (d.normalisation == 1 && last > first) {
    float lo = 0, hi = 0, half = 0;
    t.FindMinMax(first, last, &lo, &hi, &half);
    r.centre = 0.5f * (lo + hi);
    const double span = half * std::fabs(f);
    if (span > 0) r.n = f * kRowFill * std::max(h, 2) / 2 / span;
  }
  // Size factor and zoom come after the fit, so an enlarged curve may go beyond its row; the clip
  // of half a row then holds it.
  r.n *= t.GetDisplaySizeFactor() * zoom;
  r.perValue = r.n;
  r.clip = std::max(1, h / 2);
  return r;
}

// The window and ticks are in samples of interval d0 and xs is page units a sample. Both pages
// call this after they have chosen a tick wide enough for the labels.
void DrawTimeAxis(platform::DC& dc, int xMargin, int yMargin, int yAxis, long long window,
                  double xs, long long tick, long long firstSample, double d0, double t0) {
  using namespace platform;
  dc.SetTextAlign(TA_CENTER | TA_BASELINE);
  dc.MoveTo(xMargin, yAxis);
  dc.LineTo(xMargin + int(window * xs), yAxis);
  for (long long k = 0; k * tick < window; ++k) {
    const long long g = k * tick;
    const int x = xMargin + int(g * xs);
    dc.MoveTo(x, yMargin);
    dc.LineTo(x, yAxis);
    // Every second tick has a label. With a tick of 200 samples, a first sample of 1000, d0 = 0.01
    // and t0 = 0 the labels are 10, 14, 18 and so on.
    if (k % 2 == 0) {
      char label[32];
      std::snprintf(label, sizeof label, "%g", double(g + firstSample) * d0 + t0);
      dc.TextOut(x, yAxis - 150, label);
    }
  }
  dc.TextOut(xMargin + int(window * xs / 2), yAxis - 700, "Time(sec)");
  dc.SetTextAlign(TA_LEFT | TA_BASELINE);
}

// Writes the record's reference time and, when its date is usable, the start of the view, which
// lies the given seconds later. The view start is also returned and kept in display.viewStart;
// without a usable date both are empty.
std::string DrawStartLines(platform::DC& dc, QZ_WaveData& set, int xMargin, int yAxis,
                           double seconds) {
  const QZ_WaveSetHeader& sh = set.GetSetHeader();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  // Fields that cannot be read stay 0. A year, month or day of 0 then leaves out the part on the
  // view start.
  std::sscanf(sh.acqDate, "%d/%d/%d", &y, &mo, &d);
  std::sscanf(sh.acqTime, "%d:%d:%lf", &h, &mi, &sec);
  sec += sh.acqMicroseconds * 1e-6;
  std::string line =
      platform::StrFormat("T0_SAC: %04d/%02d/%02d %02d:%02d:%09.6f", y, mo, d, h, mi, sec);
  std::string start;
  if (y > 0 && mo >= 1 && mo <= 12 && d >= 1) {
    // The time of day in double seconds, the date by whole days: a Julian
    // day carries too few digits for microseconds.
    double day = h * 3600.0 + mi * 60.0 + sec + seconds;
    // Whole days are split off with floor, which also serves negative times: 23:59:50 plus 20 s is
    // 86410 s, so shift is 1 and 10 s remain; one second before midnight gives shift -1 and 86399
    // s.
    const double shift = std::floor(day / 86400.0);
    day = std::round((day - shift * 86400.0) * 1e6) / 1e6;
    const double midnight = JulianDayOfCalendarDate(y, mo, d) + shift;
    int vy = 0, vmo = 0, vd = 0, vh = 0, vmi = 0;
    float noon = 0;
    // Asks for noon of the day, so a small rounding error cannot slip into the day before or
    // after. The hour and minute it returns are replaced below from the exact time of day.
    JulianDayToDate(midnight + 0.5, vy, vmo, vd, vh, vmi, noon, 0);
    vh = int(day / 3600);
    vmi = int((day - vh * 3600.0) / 60);
    const double vs = day - vh * 3600.0 - vmi * 60.0;
    const double jd = midnight + day / 86400.0;
    line += platform::StrFormat(" T0_View: %04d/%02d/%02d %02d:%02d:%09.6f MoonAge:%4.1f", vy, vmo,
                                vd, vh, vmi, vs, MoonAge(jd));
    start = platform::StrFormat("%4d%02d%02d%02d%02d%09.6f", vy, vmo, vd, vh, vmi, vs);
  }
  std::snprintf(set.display.viewStart, sizeof set.display.viewStart, "%s", start.c_str());
  dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
  dc.TextOut(xMargin, yAxis - 1400, line);
  if (sh.note[0]) dc.TextOut(xMargin, yAxis - 1900, sh.note);
  if (sh.comments[0]) dc.TextOut(xMargin, yAxis - 2400, sh.comments);
  return start;
}

CWaveView::CWaveView(QWidget* parent) : QZ_View(parent) {
  m_hintMask = kSeisHintWaves;
  m_xMargin = 2000;
  m_yMargin = -1000;
  // Qt sends move events without a pressed button only with tracking on; the read-out and the
  // cursor shapes need them.
  setMouseTracking(true);
}

// Any link from document to layer to set may be missing, and the result is then null. The methods
// here fetch the set afresh on each call instead of keeping a pointer.
QZ_WaveData* CWaveView::WaveData() const {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  QZ_GmapSeisEvt* layer = doc ? doc->SeismicEventLayer() : nullptr;
  return layer ? layer->GetWaveData() : nullptr;
}

void CWaveView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

// Measures the margins and sets the scroll size; the rows themselves are laid out in DrawContent.
void CWaveView::OnUpdate(platform::View* sender, long hint, void* object) {
  if (hint != 0 && !(hint & m_hintMask)) return;
  drawnRows_ = 0;
  if (QZ_WaveData* set = WaveData()) {
    QZ_WaveDisplay& d = set->GetDisplay();
    m_pageSize = {d.drawingWidth, 2 * std::max(d.drawingHeight, 1000)};
    // The margins hold the channel names on the left and the notes on the
    // right whole, measured in the font the page is drawn with.
    QImage probe(1, 1, QImage::Format_RGB32);
    // Text is measured at the screen's resolution, given in dots per metre: 96 dpi is 3780.
    probe.setDotsPerMeterX(int(std::lround(ScreenDpiX() / 0.0254)));
    probe.setDotsPerMeterY(int(std::lround(ScreenDpiY() / 0.0254)));
    int names = 0, notes = 0, lines = 0;
    {
      platform::DC dc(&probe);
      dc.SetMapMode(platform::MM_HIMETRIC);
      platform::Font f = SharedFont();
      const double fx = std::max(0.36 * ScreenDpiX(), 30.0),
                   fy = std::max(0.36 * ScreenDpiY(), 30.0);
      f.width = int(f.width * fx);
      f.height = int(f.height * fy);
      platform::FontSelect font(dc, f);
      for (const auto& t : set->traces) {
        if (d.channelLabels)
          names = std::max(
              names,
              dc.GetTextExtent((t->station ? t->station->station : std::string()) + t->hdr.channel)
                  .cx);
        if (d.noteLabels && t->hdr.note[0])
          notes = std::max(notes, dc.GetTextExtent(t->hdr.note).cx);
      }
      lines = dc.GetTextHeight();
    }
    // The names end 200 units left of the page, and 300 more are kept free beyond them. Names 2600
    // units wide give a margin of 3100; shorter ones keep the 20 mm minimum.
    m_xMargin = std::max(2000, names + 200 + 300);
    // Notes begin 1500 units right of the page, past the scale bars, and 500 are left after them.
    const int right = std::max(8000, 1500 + notes + 500);
    const int w = std::min(m_pageSize.cx + m_xMargin + right, 32000);
    // Below the time axis: the record's lines and the event's, one text
    // line under the last.
    SetScrollSizes({w, m_pageSize.cy - m_yMargin + 3000 + lines + 300});
  }
  QZ_View::OnUpdate(sender, 0, object);
}

// Knows only the traces that the last drawing put into traceLayout; a hidden component or
// deselected station gives false and leaves y as it was.
bool CWaveView::BaselineOf(int trace, int* y) const {
  QZ_WaveData* set = WaveData();
  if (!set) return false;
  for (const QZ_TraceLayoutEntry& e : set->traceLayout)
    if (e.trace == trace) {
      *y = e.baseline;
      return true;
    }
  return false;
}

// The band over the current trace's margin is painted after the page, in viewport pixels and
// partly transparent, so the name stays readable. BaselineOf is virtual, so the "Wave3" page gets
// its band from its own rows.
void CWaveView::OnDraw(platform::DC& dc) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return;
  QZ_View::OnDraw(dc);
  QPainter* p = dc.Painter();
  int y = 0;
  if (!p || dc.IsPrinting() || !BaselineOf(set->GetCurrentTraceIndex(), &y)) return;
  const int half = std::max(100, set->display.traceHeight / 2);
  const QPoint a = PageToViewport({0, y + half}), b = PageToViewport({m_xMargin, y - half});
  p->save();
  p->resetTransform();
  p->fillRect(QRect(a, b).normalized(), QColor(0, 90, 255, 70));
  p->restore();
}

// horizontalScale is page units per sample of the set's first trace. At a scale of 4 and intervals
// of 0.01 s for that trace and 0.02 s for t, a sample of t takes 8 units.
double CWaveView::StepOf(const QZ_WaveTrace& t) const {
  QZ_WaveData* set = WaveData();
  const double d0 = set && set->GetTrace(0) ? set->GetTrace(0)->GetDelta() : 1;
  return set ? set->display.horizontalScale * t.GetDelta() / d0 : 1;
}

// Runs in two passes. The first walks the rows, draws labels, scale bars and sparsely sampled
// curves, and queues the dense ones; the second computes their envelopes in parallel and draws
// them in order. The layout and scales it stores in the set are what the mouse methods use.
void CWaveView::DrawContent(platform::DC& dc) {
  using namespace platform;
  QZ_WaveData* set = WaveData();
  drawnRows_ = 0;
  overlaysDrawn_ = 0;
  if (!set || set->GetTraceCount() <= 0) return;
  QZ_WaveDisplay& d = set->GetDisplay();
  set->traceLayout.clear();
  int rows = 0;
  // Counts all traces of the shown stations, also those whose component is switched off, so
  // switching a component does not change the row height.
  for (const auto& t : set->traces) rows += SeisWaveStationShown(*t);
  if (rows == 0) return;
  const int pageW = m_pageSize.cx, pageH = m_pageSize.cy;
  const int64_t window = SeisWaveLength(d);
  d.traceHeight = pageH / rows;
  d.horizontalScale = float(pageW) / float(window);
  const float xs = d.horizontalScale;
  // Doubles until a tick is at least 5 mm wide: at 1 unit a sample, 50 grows to 800.
  int step = 50;
  while (step * xs < 500) step *= 2;
  d.timeTickStep = step;
  const double t0 = SeisWaveT0(*set);
  const double d0 = set->GetTrace(0)->GetDelta();
  const int h = d.traceHeight;
  const int yAxis = m_yMargin - rows * h;
  {
    PenSelect dotted(dc, Pen(PS_DOT, 0, RGB(0, 0, 0)));
    DrawTimeAxis(dc, m_xMargin, m_yMargin, yAxis, window, xs, step, d.firstSample, d0, t0);
    DrawStartLines(dc, *set, m_xMargin, yAxis, std::round(double(d.firstSample) * d0 + t0));
    if (auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument()))
      if (QZ_GmapSeisEvt* layer = doc->SeismicEventLayer())
        if (const QZ_EqEvent* e = layer->GetCurrentEvent())
          dc.TextOut(m_xMargin, yAxis - 3000, "Event:" + QZ_GmapSeisEvt::EventTimeTag(*e));
  }
  PenSelect solid(dc, Pen(PS_SOLID, 0, RGB(0, 0, 0)));
  int y = m_yMargin - h / 2;
  // Page units of one device pixel.
  const double pixel = std::max(1e-6, dc.LogicalPerPixelX());
  std::vector<SeisWaveJob> jobs;
  auto drawRow = [&](int index) {
    QZ_WaveTrace& t = *set->traces[size_t(index)];
    const int bit = SeisWaveComponentBit(t);
    if (bit && !(components & bit)) {
      // A switched-off component leaves its row empty. It gets no entry in traceLayout, so the
      // mouse finds no trace there.
      y -= h;
      return;
    }
    if (d.baselines) {
      dc.MoveTo(m_xMargin, y);
      dc.LineTo(m_xMargin + pageW, y);
    }
    if (d.channelLabels) {
      dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
      dc.TextOut(m_xMargin - 200, y,
                 (t.station ? t.station->station : std::string()) + t.hdr.channel);
    }
    if (d.noteLabels && t.hdr.note[0]) {
      dc.SetTextAlign(TA_LEFT | TA_BASELINE);
      dc.TextOut(m_xMargin + pageW + 1500, y, t.hdr.note);
    }
    // The trace's start after t0, in its own samples. A start 3 s after t0 at 0.01 s gives 300; a
    // window from 1000 then begins at the trace's sample 700, while a window from 100 begins with
    // sample 0 drawn 200 samples right of the margin.
    int offset = int(std::lround((t.GetStartTime() - t0) / t.GetDelta()));
    int first = int(std::max<int64_t>(0, d.firstSample - offset));
    int last = int(std::min<int64_t>(t.GetSampleCount(), d.firstSample + window - offset));
    if (const int a = AlignedStart(t); a >= 0) {
      // "Align tP": 100 samples before P at the left margin.
      first = a;
      // Chosen so that a + offset equals the window start, which puts x0 below exactly on the
      // margin.
      offset = int(d.firstSample) - a;
      last = int(std::min<int64_t>(t.GetSampleCount(), a + window));
    }
    const double stepT = StepOf(t);
    // The scale: amplitude factor times the record's scale, or fitted to
    // the row; the drawing stays within the row either way.
    const RowScale rs = TraceRowScale(t, d, first, last, h);
    const double n = rs.n;
    // A trace wholly outside the window has no curve but still gets its scale bar and layout
    // entry.
    if (last > first) {
      const int x0 = m_xMargin + int((first + offset - d.firstSample) * stepT);
      const int columns = int((last - first) * stepT / pixel);
      const float as = float(rs.perValue);
      const COLORREF colour = bit == 4 ? RGB(64, 0, 0) : RGB(0, 0, 0);
      // The envelope pays off only with more than two samples a pixel. The test also ensures that
      // a queued job has at least 16 columns, on which the later divisions by columns rely.
      if (columns >= 16 && last - first > 2 * columns) {
        // More samples than pixel columns: each column's least and
        // greatest sample (the envelope a full drawing would ink).
        jobs.push_back({index,
                        x0,
                        y,
                        first,
                        last,
                        columns,
                        as,
                        rs.centre,
                        rs.clip,
                        colour,
                        std::vector<float>(size_t(columns)),
                        std::vector<float>(size_t(columns)),
                        stepT,
                        {}});
      } else {
        t.Draw(&dc, x0, y, first, last, float(stepT), as, 0, d.lineWidth, colour, rs.clip,
               rs.centre);
      }
      // Drawn at once, while a queued curve comes in the second pass and so lies over its overlay.
      DrawOverlay(dc, t, x0, y, first, last, stepT, h);
    }
    const int xb = m_xMargin + pageW + 100;
    dc.MoveTo(xb - 75, y);
    dc.LineTo(xb + 75, y);
    dc.MoveTo(xb, y);
    dc.LineTo(xb, y + h / 2);
    dc.MoveTo(xb - 75, y + h / 2);
    dc.LineTo(xb + 75, y + h / 2);
    if (n != 0) {
      char amp[48];
      // n is page units per raw value, so this is the amplitude, in the trace's unit, that the
      // half-row bar stands for.
      std::snprintf(amp, sizeof amp, "%.3g%s", t.GetAmplitudeFactor() * (h / 2) / n, t.hdr.unit);
      dc.SetTextAlign(TA_LEFT | TA_BASELINE);
      dc.TextOut(xb + 100, y + h / 4 - 100, amp);
    }
    set->traceLayout.push_back({index, y});
    y -= h;
    ++drawnRows_;
  };
  // Rows follow the order of the stations, not of the traces. A trace of a deselected station is
  // never marked as done, but as it has a station the last loop passes over it too.
  std::vector<bool> done(set->traces.size(), false);
  for (const auto& s : set->stations) {
    if (!s->selected) continue;
    for (size_t i = 0; i < set->traces.size(); ++i)
      if (set->traces[i]->station == s.get()) {
        done[i] = true;
        drawRow(int(i));
      }
  }
  // Traces without a station count as shown.
  for (size_t i = 0; i < set->traces.size(); ++i)
    if (!done[i] && !set->traces[i]->station) drawRow(int(i));
  // The decimated rows: columns computed in parallel, drawn in row order.
  QPainter* exact = dc.HasExactRasterOps() ? dc.Painter() : nullptr;
#pragma omp parallel for schedule(dynamic)
  // The job list is complete by now, and each pass writes only the vectors of its own job.
  for (int k = 0; k < int(jobs.size()); ++k) {
    SeisWaveJob& j = jobs[size_t(k)];
    SeisWaveColumns(set->traces[size_t(j.trace)]->GetSamples(), j.first, j.last, j.columns,
                    j.lo.data(), j.hi.data());
    if (exact) SeisWaveSpanLines(dc, j);
  }
  std::vector<POINT> pts;
  // Rows of spans waiting to be written into a memory picture; anything
  // drawn otherwise writes them first, so the drawing order holds.
  std::vector<const SeisWaveJob*> pending;
  QImage* pendingImage = nullptr;
  // The queue holds pointers into jobs, which must not grow from here on. Clearing it after each
  // write keeps a row from being written twice.
  auto flushSpans = [&] {
    if (pendingImage && !pending.empty()) SeisWaveWriteSpans(*pendingImage, pending);
    pending.clear();
  };
  for (const SeisWaveJob& j : jobs) {
    const QZ_WaveTrace& t = *set->traces[size_t(j.trace)];
    const double step = double(j.columns > 0 ? (j.last - j.first) : 0) / j.columns;
    const double xs = StepOf(t) * step;
    if (QPainter* painter = exact) {
      // On pixels: each column one vertical span in device units (made with
      // the columns), drawn with a one-pixel pen.
      const std::vector<QLine>& lines = j.lines;
      // Writing into the pixels bypasses the painter, so it is allowed only for an image with a
      // 32-bit format and without clipping; otherwise the painter draws the same lines.
      auto* image = dynamic_cast<QImage*>(painter->device());
      const bool direct = image && !painter->hasClipping() &&
                          (image->format() == QImage::Format_RGB32 ||
                           image->format() == QImage::Format_ARGB32_Premultiplied ||
                           image->format() == QImage::Format_ARGB32);
      if (direct) {
        // A memory picture: the spans written straight into its pixels, the
        // run of such rows at once (picks and other drawing come after it).
        pending.push_back(&j);
        pendingImage = image;
      } else {
        flushSpans();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(
            QPen(QColor(GetRValue(j.colour), GetGValue(j.colour), GetBValue(j.colour)), 0));
        painter->drawLines(lines.data(), int(lines.size()));
        painter->restore();
      }
    } else {
      // For a device without exact pixels, such as one that records or scales, the envelope
      // becomes one zigzag line through the least and greatest value of each column.
      flushSpans();
      pts.clear();
      for (int c = 0; c < j.columns; ++c) {
        const int x = j.x0 + int(c * xs);
        pts.push_back({x, SeisWaveRowY(j, j.lo[size_t(c)])});
        pts.push_back({x, SeisWaveRowY(j, j.hi[size_t(c)])});
      }
      PenSelect pen(dc, Pen(PS_SOLID, 0, j.colour));
      dc.Polyline(pts.data(), int(pts.size()));
    }
    // The picks of the row.
    const double stepT = StepOf(t);
    const int h2 = std::max(h / 3, 100);
    const int picks[2] = {t.hdr.pickP, t.hdr.pickS};
    for (int p = 0; p < 2; ++p) {
      if (picks[p] <= j.first || picks[p] >= j.last) continue;
      // The row's spans may still be waiting; writing them first puts the pick on top of its
      // curve.
      flushSpans();
      PenSelect pen(dc, Pen(PS_SOLID, 25, p == 0 ? RGB(0, 0, 255) : RGB(255, 0, 0)));
      const int x = j.x0 + int((picks[p] - j.first) * stepT);
      dc.MoveTo(x, j.y - h2);
      dc.LineTo(x, j.y + h2);
    }
  }
  // Writes the last run of rows, after which nothing else would trigger it.
  flushSpans();
}

QZ_WaveData* CWaveView::WorkingData() const {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  QZ_GmapSeisEvt* layer = doc ? doc->SeismicEventLayer() : nullptr;
  return layer ? layer->GetWorkingWaveData(false) : nullptr;
}

namespace {
// Network, station and component together name a channel, so that a loaded trace and its
// counterpart in the working set give the same key. Without a SAC header the key is empty.
std::string SeisWaveKey(const QZ_WaveTrace& t) {
  const QZ_SacHeader* h = t.GetSacHeader();
  if (!h) return {};
  return SacGetDefinedText(h->knetwk, 8) + SacGetText(h->kstnm, 8) + SacGetText(h->kcmpnm, 8);
}
}  // namespace

// The first trace of the working set with the same key is taken. The shift is the difference of
// the two P or S picks when the rows are aligned on that pick, else 0: picks at 12.5 and 12.0 s
// give 0.5. When null is returned, dt is left unchanged.
const QZ_WaveTrace* CWaveView::OverlayOf(const QZ_WaveTrace& t, double* dt) const {
  QZ_WaveData* work = WorkingData();
  QZ_WaveData* set = WaveData();
  if (!work || !set || !t.GetSacHeader()) return nullptr;
  const std::string key = SeisWaveKey(t);
  for (const auto& w : work->traces) {
    if (!w->GetSacHeader() || SeisWaveKey(*w) != key) continue;
    const QZ_SacHeader& hw = *w->GetSacHeader();
    const QZ_SacHeader& ht = *t.GetSacHeader();
    double shift = 0;
    if (set->display.pickAlignment == 1) shift = double(hw.t1) - ht.t1;
    if (set->display.pickAlignment == 2) shift = double(hw.t2) - ht.t2;
    if (dt) *dt = shift;
    return w.get();
  }
  return nullptr;
}

// Draws the matching working trace in red over the row. It may have another start time and
// interval, so the row's window is converted to seconds first and then to samples of the overlay.
void CWaveView::DrawOverlay(platform::DC& dc, const QZ_WaveTrace& t, int x0, int y, int first,
                            int last, double stepT, int h, double zoom, bool labelAll) {
  using namespace platform;
  double dt = 0;
  const QZ_WaveTrace* w = OverlayOf(t, &dt);
  QZ_WaveData* set = WaveData();
  if (!w || !set || w->GetSampleCount() <= 0) return;
  const QZ_SacHeader& hw = *w->GetSacHeader();
  const QZ_SacHeader& ht = *t.GetSacHeader();
  const double dw = w->GetDelta(), dl = t.GetDelta();
  if (!(dw > 0) || !(dl > 0)) return;
  // The overlay's sample i stands where the loaded trace has the time of
  // its own sample i shifted by dt.
  const double from = ht.b + first * dl + dt - hw.b, to = ht.b + last * dl + dt - hw.b;
  // Take a row that starts at 0 s, first = 1000 at 0.01 s, dt = 0.5 and an overlay that starts at
  // 2 s: from is 10 + 0.5 - 2 = 8.5 s, which at an interval of 0.02 s is sample 425.
  const int i0 = std::max(0, int(std::ceil(from / dw)));
  const int i1 = std::min(w->GetSampleCount(), int(std::floor(to / dw)));
  if (i1 <= i0) return;
  const QZ_WaveDisplay& d = set->display;
  const RowScale rs = TraceRowScale(*w, d, i0, i1, h, zoom);
  if (w->GetAmplitudeFactor() == 0) return;
  // Goes back from the overlay's sample to the row's position: in the same example 2 + 8.5 - 0.5 =
  // 10 s is sample 1000 of the row, so the overlay begins exactly at x0.
  const int xw = x0 + int(((hw.b + i0 * dw - dt - ht.b) / dl - first) * stepT);
  const_cast<QZ_WaveTrace*>(w)->Draw(&dc, xw, y, i0, i1, float(stepT * dw / dl), float(rs.perValue),
                                     0, d.lineWidth, RGB(255, 0, 0), rs.clip, rs.centre);
  const std::string comp = SacGetText(hw.kcmpnm, 8);
  // Without labelAll only a component whose name ends in Z has the label, so a station's shift is
  // not repeated on its other rows.
  if (labelAll || (!comp.empty() && comp.back() == 'Z')) {
    dc.SetTextAlign(TA_LEFT | TA_BASELINE);
    dc.TextOut(xw + 1000, y - 800, StrFormat("dt(O-S)=%.3f", dt));
  }
  ++overlaysDrawn_;
}

bool CWaveView::AlignTp() const {
  const QZ_WaveData* set = WaveData();
  return set && set->display.alignOnP != 0;
}

// -1 means that the trace is not aligned. As 0 is a valid start, callers must test for >= 0: a
// pick at 350 gives 250, one at 60 gives 0.
int CWaveView::AlignedStart(const QZ_WaveTrace& t) const {
  if (!AlignTp() || t.hdr.pickP <= 0) return -1;
  return t.hdr.pickP > 100 ? t.hdr.pickP - 100 : 0;
}

// Settings of the display come first and work without traces. The commands below need traces:
// those that break out of the switch share the ending that marks the set as modified and updates
// the views, the others return by themselves. The "Wave3" page sends its filter commands here too.
bool CWaveView::RunWavesCommand(int id, const std::string& path) {
  QZ_WaveData* set = WaveData();
  if (!set) return false;
  QZ_WaveDisplay& d = set->display;
  auto update = [this](long hint) {
    if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, hint);
  };
  // Renews this view's own picture only; update tells all views of the document.
  auto redraw = [this] {
    RebuildCache();
    viewport()->update();
  };
  switch (id) {
    case ID_WV_PICK_PS: pickMode = 0; return true;
    case ID_WV_PICK_LR: pickMode = 1; return true;
    case ID_WV_LINE_1P:
    case ID_WV_LINE_010:
    case ID_WV_LINE_025:
    case ID_WV_LINE_050: {
      const int16_t w = id == ID_WV_LINE_1P    ? 0
                        : id == ID_WV_LINE_010 ? 10
                        : id == ID_WV_LINE_025 ? 25
                                               : 50;
      // Widths are hundredths of a millimetre, so 25 is 0.25 mm; 0 stands for a line one pixel
      // wide.
      if (d.lineWidth != w) d.lineWidth = w, redraw();
      return true;
    }
    case ID_WV_NO_NORM:
    case ID_WV_NORM_MAX:
    case ID_WV_NORM_P: {
      const int n = id == ID_WV_NO_NORM ? 0 : id == ID_WV_NORM_MAX ? 1 : 2;
      if (d.normalisation != n) d.normalisation = n, redraw();
      return true;
    }
    case ID_WV_CHANNELS:
      d.channelLabels = !d.channelLabels;
      redraw();
      return true;
    case ID_WV_NOTES:
      d.noteLabels = !d.noteLabels;
      redraw();
      return true;
    case ID_WV_SHOW_E:
    case ID_WV_SHOW_N:
    case ID_WV_SHOW_U:
      components ^= id == ID_WV_SHOW_E ? 1 : id == ID_WV_SHOW_N ? 2 : 4;
      // Switching off the last visible component brings back all three, so the page cannot become
      // empty this way: from U alone, 4 ^ 4 is 0 and becomes 7.
      if ((components & 7) == 0) components = 7;
      update(kSeisHintWaves);
      return true;
    case ID_WV_ALIGN_TP:
      d.alignOnP = !d.alignOnP;
      redraw();
      return true;
    case ID_WV_COPY_DIB: CopyAsDib(); return true;
    case ID_WV_COPY_EMF: CopyAsEmf(); return true;
    case ID_WV_SAVE_PICTURE: SaveToGraphicFile(path); return true;
    case ID_WV_PRINT: Print(); return true;
    case ID_WV_DOUBLE:
    case ID_WV_HALF:
      // Changes the set's shared scale, so the sheet's scale rows are refreshed as well.
      d.amplitudeScale *= id == ID_WV_DOUBLE ? 2.0f : 0.5f;
      if (CSeisFrame* frame = Frame())
        if (CGridSeis* sheet = frame->GetSheet()) sheet->UpdateScaleRows();
      update(kSeisHintWaves);
      return true;
    default: break;
  }
  if (set->GetTraceCount() <= 0) return false;
  switch (id) {
    case ID_WV_REMOVE_DC:
    case ID_WV_REMOVE_DC_ALL: {
      // The mean of the window's first ten samples.
      const int a = int(d.firstSample), b = int(d.firstSample + 9);
      for (std::size_t i = 0; i < set->traces.size(); ++i)
        if (id == ID_WV_REMOVE_DC_ALL || int(i) == set->GetCurrentTraceIndex())
          set->traces[i]->RemoveMean(a, b);
      break;
    }
    case ID_WV_INTEGRATE: set->Integrate(); break;
    case ID_WV_DIFFERENTIATE: set->Differentiate(); break;
    case ID_WV_LOW_PASS: {
      // 0 to 45 Hz: pass to 42 Hz, stop from 45 Hz at the first trace's interval.
      const float d0 = float(set->GetTrace(0)->GetDelta());
      QZ_FilterDesign f;
      // Corner frequencies are passed in cycles a sample, that is Hz times the interval. At 0.01
      // s, 42 and 45 Hz become 0.42 and 0.45; at 0.02 s, 45 Hz would be 0.9, beyond the Nyquist
      // limit of 0.5.
      if (!f.Design(0, 0.1f * d0, 0.2f * d0, 42 * d0, 45 * d0, 0.5f, 5.0f)) {
        ShowStatus(1, "The low-pass filter cannot be designed at this sampling interval.");
        return true;
      }
      FilterAllTraces(f);
      return true;
    }
    case ID_WV_FILTER_DIALOG:
    case ID_WV_FILTER_ALL: {
      auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
      QZ_GmapSeisEvt* layer = doc ? doc->SeismicEventLayer() : nullptr;
      if (!layer) return true;
      // A reference to the layer's own design, kept between commands: "Filtering all traces"
      // applies it without asking again.
      QZ_FilterDesign& f = layer->GetFilterDesign();
      const double d0 = set->GetTrace(0)->GetDelta();
      if (id == ID_WV_FILTER_DIALOG) {
        if (!(d0 > 0)) return true;
        // The dialog gets the Nyquist frequency as its limit: 50 Hz at an interval of 0.01 s. The
        // test above keeps a zero interval out of the division.
        CDlgFft dlg(this, 0.5 / d0);
        // A negative type means that nothing has been designed yet; the dialog then keeps its own
        // initial values.
        if (f.type >= 0) {
          // The last design, back in Hz.
          dlg.m_type = f.type;
          dlg.m_fP = float(f.f1 / d0), dlg.m_fL = float(f.f2 / d0);
          dlg.m_fH = float(f.f3 / d0), dlg.m_fS = float(f.f4 / d0);
          dlg.m_Ap = f.ap, dlg.m_As = f.as;
        }
        if (dlg.DoModal() != platform::IDOK) return true;
        if (!layer->DesignFilter(dlg.m_type, dlg.m_fP, dlg.m_fL, dlg.m_fH, dlg.m_fS, dlg.m_Ap,
                                 dlg.m_As)) {
          platform::MessageBox::Show(
              "The filter cannot be designed with these corner frequencies.");
          return true;
        }
      }
      FilterAllTraces(f);
      return true;
    }
    default: return false;
  }
  set->modified = 1;
  update(kSeisHintChanged);
  return true;
}

// Filters every trace of the set, also those of deselected stations, and replaces the samples. An
// undesigned filter gives a message and changes nothing.
bool CWaveView::FilterAllTraces(const QZ_FilterDesign& f) {
  QZ_WaveData* set = WaveData();
  if (!set || set->GetTraceCount() <= 0) return false;
  if (!f.IsValid()) {
    platform::MessageBox::Show("No filter is designed yet (\"&Filtering...\" designs one).");
    return false;
  }
  for (auto& t : set->traces) {
    const int n = t->GetSampleCount();
    if (n <= 0) continue;
    // The copy must be made before Apply, which writes its output over its input. It holds the
    // samples before the latest filtering only; a second run overwrites it.
    t->backup.assign(t->samples.begin(), t->samples.begin() + n);
    f.Apply(t->GetSamples(), t->GetSamples(), n);
    // The statistics describe the old samples, so they are renewed before the views draw again.
    t->UpdateStatistics(false);
  }
  set->modified = 1;
  if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, kSeisHintChanged);
  return true;
}

// Describes the menu as data, with the check marks taken from the current state. An item with id 0
// is a separator. Without a set, the marks come from a default display record.
std::vector<CWaveView::MenuItem> CWaveView::WavesMenu() const {
  const QZ_WaveData* set = WaveData();
  const QZ_WaveDisplay d = set ? set->display : QZ_WaveDisplay{};
  return {
      {ID_WV_PICK_PS, "Pickup P/S", pickMode == 0, true},
      {ID_WV_PICK_LR, "Pickup L/R", pickMode == 1, true},
      {0, "", false, true},
      {ID_WV_LINE_1P, "Line Style > 1P", d.lineWidth == 0, true},
      {ID_WV_LINE_010, "Line Style > 0.1mm", d.lineWidth == 10, true},
      {ID_WV_LINE_025, "Line Style > 0.25mm", d.lineWidth == 25, true},
      {ID_WV_LINE_050, "Line Style > 0.5mm", d.lineWidth == 50, true},
      {0, "", false, true},
      {ID_WV_NO_NORM, "No norm.", d.normalisation == 0, true},
      {ID_WV_NORM_MAX, "Norm. by Maximum", d.normalisation == 1, true},
      {ID_WV_NORM_P, "Norm. by P amp", d.normalisation == 2, true},
      {0, "", false, true},
      {ID_WV_CHANNELS, "L: Channel Name", d.channelLabels != 0, true},
      {ID_WV_NOTES, "R: Notes", d.noteLabels != 0, true},
      {0, "", false, true},
      {ID_WV_SAVE_SELECTED, "Save waveforms of selected stations", false, false},
      {ID_WV_SHOW_E, "Show E(X) component", (components & 1) != 0, true},
      {ID_WV_SHOW_N, "Show N(Y) component", (components & 2) != 0, true},
      {ID_WV_SHOW_U, "Show U(Z) component", (components & 4) != 0, true},
      {0, "", false, true},
      {ID_WV_FONT, "&Font", false, false},
      {ID_WV_PROPERTY, "Property", false, false},
      {ID_WV_COPY_DIB, "Copy graph as DIB", false, true},
      {ID_WV_COPY_EMF, "Copy graph as EMF", false, true},
      {ID_WV_SAVE_PICTURE, "&Save as BMP/WMF/EMF file", false, true},
      {ID_WV_PRINT, "&Print...\tCtrl+P", false, true},
      {0, "", false, true},
      {ID_WV_ALIGN_TP, "Align tP", d.alignOnP != 0, true},
  };
}

void CWaveView::contextMenuEvent(QContextMenuEvent* e) {
  if (CSeisFrame* frame = Frame()) frame->activateWindow();
  QMenu menu(this);
  menu.setTitle(QStringLiteral("&Waves"));
  // WavesMenu does not say which items are toggles, so a new toggle has to be entered here as
  // well, or its check mark will not show.
  static const std::vector<int> checkable = {
      ID_WV_PICK_PS,  ID_WV_PICK_LR, ID_WV_LINE_1P,  ID_WV_LINE_010, ID_WV_LINE_025,
      ID_WV_LINE_050, ID_WV_NO_NORM, ID_WV_NORM_MAX, ID_WV_NORM_P,   ID_WV_CHANNELS,
      ID_WV_NOTES,    ID_WV_SHOW_E,  ID_WV_SHOW_N,   ID_WV_SHOW_U,   ID_WV_ALIGN_TP};
  for (const MenuItem& m : WavesMenu()) {
    if (m.id == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromStdString(m.text));
    a->setData(m.id);
    a->setEnabled(m.enabled);
    a->setCheckable(std::find(checkable.begin(), checkable.end(), m.id) != checkable.end());
    a->setChecked(m.checked);
  }
  if (QAction* chosen = menu.exec(e->globalPos())) RunWavesCommand(chosen->data().toInt());
}

// Searches the rows of the last drawing for one whose baseline is less than half a row away, so a
// point exactly between two rows belongs to neither. Time and amplitude are -1 when the sample
// lies outside the trace.
int CWaveView::TraceAt(int x, int y, double* time, double* amplitude) {
  QZ_WaveData* set = WaveData();
  if (!set) return -1;
  const int h = std::max(set->display.traceHeight, 1);
  for (const QZ_TraceLayoutEntry& e : set->traceLayout) {
    if (std::abs(e.baseline - y) * 2 >= h) continue;
    if (time || amplitude) {
      const QZ_WaveTrace* t = set->GetTrace(e.trace);
      const int64_t i = set->display.firstSample +
                        int64_t((x - m_xMargin) / std::max(set->display.horizontalScale, 1e-9f));
      const bool in = t && i >= 0 && i < t->GetSampleCount();
      if (time) *time = in ? i * t->GetDelta() + t->GetStartTime() : -1;
      if (amplitude) *amplitude = in ? t->GetSample(int(i)) * t->GetAmplitudeFactor() : -1;
    }
    return e.trace;
  }
  return -1;
}

// Repeats the offset rules of DrawContent and must stay in step with them. For a trace that starts
// 3 s after t0 at 0.01 s, sample 900 in a window from 1000 lies 200 samples right of the margin.
platform::POINT CWaveView::PointOfSample(int trace, int sample) const {
  QZ_WaveData* set = WaveData();
  if (!set) return {0, 0};
  for (const QZ_TraceLayoutEntry& e : set->traceLayout)
    if (e.trace == trace) {
      const QZ_WaveTrace& t = *set->GetTrace(trace);
      const double t0 = SeisWaveT0(*set);
      int offset = int(std::lround((t.GetStartTime() - t0) / t.GetDelta()));
      if (const int a = AlignedStart(t); a >= 0) offset = int(set->display.firstSample) - a;
      return {
          m_xMargin + int(std::lround((sample + offset - set->display.firstSample) * StepOf(t))),
          e.baseline};
    }
  return {0, 0};
}

void CWaveView::ShowStatus(int pane, const std::string& text) {
  // The result is kept even when there is no main frame to show it.
  if (pane == 1) lastResult_ = text;
  platform::Application* app = platform::Application::Instance();
  if (platform::MainFrame* main = app ? app->GetMainFrame() : nullptr)
    main->SetStatusText(pane, text);
}

// A drag starts only inside the window and on a row; anything else leaves pressSample_ at -1,
// which makes ReleaseAt do nothing. The position is counted from the window start in samples of
// the set's first trace.
void CWaveView::PressAt(platform::POINT p) {
  pressSample_ = -1;
  QZ_WaveData* set = WaveData();
  if (!set) return;
  const double s = (p.x - m_xMargin) / std::max(set->display.horizontalScale, 1e-9f);
  if (s < 0 || s > SeisWaveLength(set->display) || TraceAt(p.x, p.y) < 0) return;
  pressSample_ = int(s);
  press_ = p;
}

// Takes the trace under the release point and returns the kind: 1 P, 2 S, 3 Love, 4 Rayleigh, 5
// for a measurement without a pick, 0 for nothing done. The pressed sample is cleared first, so
// one press serves one release.
int CWaveView::ReleaseAt(platform::POINT p, int keys) {
  QZ_WaveData* set = WaveData();
  const int trace = set ? TraceAt(p.x, p.y) : -1;
  const int pressed = pressSample_;
  pressSample_ = -1;
  if (trace < 0 || pressed < 0) return 0;
  QZ_WaveTrace& t = *set->GetTrace(trace);
  const double stepT = StepOf(t);
  const int e = int((p.x - m_xMargin) / stepT);
  const QZ_WaveDisplay& d = set->display;
  if (e < 0 || e > SeisWaveLength(d)) return 0;
  // Samples of that trace: the window start in its own samples.
  const double t0 = SeisWaveT0(*set);
  const double d0 = set->GetTrace(0)->GetDelta();
  // Seconds from the trace's own start to the window start: a window from sample 1000 at 0.01 s,
  // t0 = 0 and a trace that starts at 3 s give 7 s, so base is 700.
  const double startTime = d.firstSample * d0 + t0 - t.GetStartTime();
  int base = int(std::lround(startTime / t.GetDelta()));
  if (const int a = AlignedStart(t); a >= 0) base = a;
  // The pressed position goes through page units into this trace's samples: 200 samples of the
  // first trace are 100 of a trace with twice the interval.
  const int l = base + int(std::lround(pressed * d.horizontalScale / stepT));
  const int r = base + e;
  // Needs a drag to the right of more than 4 samples, so a plain click or a drag to the left does
  // not set a pick.
  if (r - l <= 4) return 0;
  int kind = 5;
  if (keys & 1)
    kind = pickMode == 0 ? 1 : 3;
  else if (keys & 2)
    kind = pickMode == 0 ? 2 : 4;
  if (kind == 5) {
    float lo = 0, hi = 0;
    // The end is exclusive, hence r + 1. Shown are half the difference between the greatest and
    // least value and the duration of the drag.
    t.FindMinMax(l, r + 1, &lo, &hi);
    ShowStatus(1,
               platform::StrFormat("MaxAmp, Td: %f %f", (hi - lo) * 0.5, (r - l) * t.GetDelta()));
    return kind;
  }
  // Up by more than 3 mm is +1, down by more is -1.
  const int polarity = p.y - press_.y > 300 ? 1 : (press_.y - p.y > 300 ? -1 : 0);
  return PickStation(trace, kind, l, r, polarity);
}

// Writes one pick to up to three traces of the station, in their headers and SAC headers, and sums
// it up in the station record. Both pages come through here. A trace without a station cannot be
// picked and gives 0.
int CWaveView::PickStation(int trace, int kind, int l, int r, int polarity) {
  QZ_WaveData* set = WaveData();
  QZ_WaveTrace& picked = *set->GetTrace(trace);
  CStationObj* station = picked.station;
  if (!station) return 0;
  std::vector<QZ_WaveTrace*> three;
  for (const auto& t : set->traces)
    if (t->station == station && three.size() < 3) three.push_back(t.get());
  const double delta = picked.GetDelta();
  if (kind == 3 || kind == 4) {
    for (QZ_WaveTrace* t : three)
      if (QZ_SacHeader* s = t->GetSacHeader()) {
        // SAC times count from the reference time, so the header's begin is added: sample 4000 at
        // 0.01 s with b = -5 is 35 s.
        const float at = float(l * s->delta + s->b);
        if (kind == 3) {
          s->t3 = at;
          SeisWaveText(s->kt3, "tl_opr");
        } else {
          s->t4 = at;
          SeisWaveText(s->kt4, "tr_opr");
        }
      }
    // Love and Rayleigh picks end here: they live only in the SAC headers and do not touch the
    // station's P and S values.
    if (auto* doc = GetDocument()) doc->UpdateAllViews(this, m_hintMask);
    ShowStatus(1, platform::StrFormat(kind == 3 ? "Love: %f" : "Rayl: %f", l * delta));
    return kind;
  }
  const bool p = kind == 1;
  float& bestRatio = p ? station->valueF[0] : station->valueF[1];
  // A ratio is never negative, so with -1 as the start the first component always enters the
  // station record, even with a ratio of 0. The reference writes straight into the station.
  bestRatio = -1;
  double lastDuration = 0;
  double diffs[3] = {0, 0, 0};
  for (size_t k = 0; k < three.size(); ++k) {
    QZ_WaveTrace& t = *three[k];
    double diff = 0, dur = 0, ratio = 0;
    int pol = 0;
    SeisWaveOnset(t, l, r, &diff, &dur, &ratio, &pol);
    diffs[k] = diff;
    lastDuration = dur;
    if (p) {
      t.SetPickP(l, 10.0f);
      t.hdr.pickPValue = ratio;
      t.hdr.ampPick = diff;
      t.hdr.ampPickSign = int16_t(polarity);
    } else {
      t.SetPickS(l, 10.0f);
      t.hdr.pickSValue = ratio;
      t.hdr.sAmpPick = diff;
      t.hdr.sAmpPickSign = int16_t(polarity);
    }
    QZ_SacHeader* s = t.GetSacHeader();
    if (s) {
      if (p) {
        s->user1 = float(diff);
        s->user3 = float(ratio);
        s->user5 = float(polarity);
        SeisWaveText(s->kt1, "tp_opr");
      } else {
        s->user2 = float(diff);
        s->user4 = float(ratio);
        s->user6 = float(polarity);
        SeisWaveText(s->kt2, "ts_opr");
      }
    }
    // The station keeps the time, amplitude and polarity of the component with the greatest energy
    // ratio; on a tie the earlier one stays.
    if (ratio > bestRatio) {
      bestRatio = float(ratio);
      // The SAC time is read only after SetPickP or SetPickS above; a trace without that header
      // gets its time from the sample index.
      const float at = s ? (p ? s->t1 : s->t2) : float(l * t.GetDelta() + t.GetStartTime());
      if (p) {
        station->pTime = at;
        station->pAmplitude = float(diff * t.GetAmplitudeFactor());
        station->signs[0] = int16_t(polarity);
      } else {
        station->sTime = at;
        station->sAmplitude = float(diff * t.GetAmplitudeFactor());
        station->signs[2] = int16_t(polarity);
      }
    }
  }
  // Treats the three differences as one motion vector with the third as the vertical part, so the
  // order of the station's traces in the set matters.
  if (p && three.size() == 3) {
    const double norm = std::sqrt(diffs[0] * diffs[0] + diffs[1] * diffs[1] + diffs[2] * diffs[2]);
    if (norm > 0) {
      const double z = diffs[2] / norm;
      double az = std::atan2(diffs[1] / norm, diffs[0] / norm) * 180 / M_PI;
      double inc = std::acos(std::clamp(z, -1.0, 1.0)) * 180 / M_PI;
      // An incidence above 90 degrees is turned to the opposite direction. Differences of 3, 0 and
      // 4 give 36.87 degrees at azimuth 0; with -4 the angle is 143.13, which becomes 36.87 at
      // azimuth 180.
      if (inc > 90) {
        inc = 180 - inc;
        az += 180;
      }
      // For nearly vertical motion the horizontal parts are too small to give a direction.
      if (std::fabs(z) > 0.99999) az = 0;
      // The P polarisation: azimuth and incidence (the source-station
      // azimuth stays).
      station->value2[0] = float(az);
      station->value2[1] = float(inc);
    }
  }
  set->modified = 1;
  if (auto* doc = GetDocument()) doc->UpdateAllViews(this, m_hintMask);
  if (CSeisFrame* frame = Frame())
    if (CGridSeis* sheet = frame->GetSheet()) {
      sheet->ShowStationOf(station);
      sheet->RefreshPickRows();
    }
  // The status line shows the amplitude of the strongest component, not that of the trace picked
  // on.
  const float amp = p ? station->pAmplitude : station->sAmplitude;
  ShowStatus(1, platform::StrFormat(p ? "P: %f %f %f %d" : "S: %f %f %f %d", l * delta, amp,
                                    lastDuration, polarity));
  return kind;
}

// Adds the scroll position, then converts pixels to hundredths of a millimetre, 2540 to the inch:
// at 96 dpi and zoom 1, 96 pixels are 2540 units. The y is negated because page y grows upwards.
platform::POINT CWaveView::ViewportToPage(QPoint p) const {
  const double z = Zoom();
  const double x = (p.x() + horizontalScrollBar()->value()) * 2540.0 / (ScreenDpiX() * z);
  const double y = -(p.y() + verticalScrollBar()->value()) * 2540.0 / (ScreenDpiY() * z);
  return {int(std::lround(x)), int(std::lround(y))};
}

// The view may sit several widgets below the frame, so all parents are tried; outside such a frame
// the result is null, which callers test.
CSeisFrame* CWaveView::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = dynamic_cast<CSeisFrame*>(w)) return frame;
  return nullptr;
}

namespace {

// A 32 x 32 cursor drawn once: a cross-hair with its label, or an arrow.
QCursor SeisWaveMakeCursor(int kind) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter g(&pm);
  g.setPen(QPen(Qt::black, 1));
  // Kinds up to kCursorRayl index kLabels directly, and the arrow kinds count from kCursorUp into
  // kDir, so both tables follow the order of the cursor constants.
  if (kind <= CWaveView::kCursorRayl) {
    g.drawLine(15, 0, 15, 31);
    g.drawLine(0, 15, 31, 15);
    static const char* const kLabels[] = {"", "P", "S", "Love", "Rayl"};
    QFont f = g.font();
    f.setPixelSize(9);
    f.setBold(true);
    g.setFont(f);
    g.setPen(Qt::red);
    g.drawText(QRect(17, 1, 15, 12), Qt::AlignLeft | Qt::AlignTop, kLabels[kind]);
    return QCursor(pm, 15, 15);
  }
  // The arrows point up, down, left and right from the middle.
  static const int kDir[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  const int dx = kDir[kind - CWaveView::kCursorUp][0], dy = kDir[kind - CWaveView::kCursorUp][1];
  g.setPen(QPen(Qt::black, 2));
  g.drawLine(15 - 10 * dx, 15 - 10 * dy, 15 + 10 * dx, 15 + 10 * dy);
  g.drawLine(15 + 10 * dx, 15 + 10 * dy, 15 + 5 * dx - 5 * dy, 15 + 5 * dy - 5 * dx);
  g.drawLine(15 + 10 * dx, 15 + 10 * dy, 15 + 5 * dx + 5 * dy, 15 + 5 * dy + 5 * dx);
  // The hot spot is the tip of the arrow, ten pixels from the middle in its direction.
  return QCursor(pm, 15 + 10 * dx, 15 + 10 * dy);
}

}  // namespace

// Called on every mouse move, so an unchanged kind returns at once. The drawn cursors are kept in
// static tables shared by all views, each made on first use, when Qt's application object that
// pixmaps need already exists.
void CWaveView::SetPickCursor(int kind) {
  if (kind == cursorKind_) return;
  cursorKind_ = kind;
  if (kind == kCursorWave) {
    viewport()->setCursor(Qt::CrossCursor);
    return;
  }
  static QCursor made[9];
  static bool ready[9] = {};
  // The tables have nine places; a kind outside them leaves the cursor as it is.
  if (kind < 0 || kind > 8) return;
  if (!ready[kind]) made[kind] = SeisWaveMakeCursor(kind), ready[kind] = true;
  viewport()->setCursor(made[kind]);
}

void CWaveView::mouseMoveEvent(QMouseEvent* e) {
  const platform::POINT p = ViewportToPage(e->pos());
  // The read-out follows the mouse only without a button or key, so the text stays during a drag.
  const bool plain = e->buttons() == Qt::NoButton && e->modifiers() == Qt::NoModifier;
  if (plain) {
    double time = 0, amp = 0;
    underCursor_ = TraceAt(p.x, p.y, &time, &amp);
    if (underCursor_ >= 0)
      ShowStatus(0, platform::StrFormat("Trc:%d  T:%f A:%f", underCursor_, time, amp));
  }
  QZ_WaveData* set = WaveData();
  if (!set) return;
  const double xs = set->display.horizontalScale;
  const double at = xs > 0 ? (p.x - m_xMargin) / xs : -1;
  // Outside the window the last cursor shape remains.
  if (at < 0 || at > double(set->display.lastSample - set->display.firstSample)) return;
  const bool ctrl = e->modifiers() & Qt::ControlModifier,
             shift = e->modifiers() & Qt::ShiftModifier;
  int kind = kCursorWave;
  if (ctrl)
    kind = pickMode == 0 ? kCursorP : kCursorLove;
  else if (shift)
    kind = pickMode == 0 ? kCursorS : kCursorRayl;
  SetPickCursor(kind);
}

// PressAt and ReleaseAt are virtual, so the "Wave3" page uses these handlers with its own
// gestures.
void CWaveView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PressAt(ViewportToPage(e->pos()));
}

void CWaveView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The bits are 1 for Ctrl, 2 for Shift and 4 for the first extra mouse button. They are read at
  // the release, so the key held then decides the kind of pick.
  const int keys = (e->modifiers() & Qt::ControlModifier ? 1 : 0) |
                   (e->modifiers() & Qt::ShiftModifier ? 2 : 0) |
                   (e->buttons() & Qt::XButton1 ? 4 : 0);
  ReleaseAt(ViewportToPage(e->pos()), keys);
}

// Makes the trace under the mouse the current one before the sheet and the "Wave3" pane are
// called, then repaints so that the margin band moves to it.
void CWaveView::mouseDoubleClickEvent(QMouseEvent* e) {
  QZ_WaveData* set = WaveData();
  const platform::POINT p = ViewportToPage(e->pos());
  const int trace = set ? TraceAt(p.x, p.y) : -1;
  if (trace < 0) return;
  set->SelectTrace(trace);
  if (CSeisFrame* frame = Frame()) {
    if (CGridSeis* sheet = frame->GetSheet()) sheet->SelectStationOf(set->GetTrace(trace)->station);
    frame->GetWave3Pane(1);
  }
  viewport()->update();
}

}  // namespace mapwave
