// The seismic-event layer: construction, option rows and commands, the one
// filter pass and the drawing of relocation shifts.
#include "mapapp/GmapSeisEvt.h"

#include "mapapp/Hodogram.h"
#include "numerics/Wavelet.h"

#include "mapapp/EqLocation.h"
#include "mapapp/hypodd/HypoDD.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/GlDraw.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "mapapp/GmapSeisNet.h"
#include "waveform/WaveData.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapOptionRow.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"

namespace {

// A row of the sheet with the text shown beside its button.
QZ_OptionRow SeisEvtRow(const char* first, const char* label, const char* kind, const char* hint,
                        double v, double v2, int flags) {
  QZ_OptionRow r = QZ_MakeOptionRow(label, kind, hint, v, v2, flags);
  r.first = first;
  return r;
}

// Given as the second number by the rows below that need just one, so a row with a real second
// value stands out. The rows of the two "Do.." lists and "T(s), SF(Hz)" pass their own.
constexpr double kSeisEvtNone = -2e50;

// The bounds of the Eh, Ez, RMS and Num. Pha filters: a bound at or below
// -0.1 is open.
void SeisEvtBounds(double lo, double hi, double& a, double& b) {
  // The margin of 0.0001 keeps a value that equals the typed bound inside after float rounding.
  // Typed bounds 0 and 0.5 become -0.0001 and 0.5001, while -1 opens its side. An upper bound of 0
  // is still a bound: it becomes 0.0001 and lets through just values of about zero.
  a = lo > -0.1 ? lo - 0.0001 : -1e10;
  b = hi > -0.1 ? hi + 0.0001 : 1e10;
}

}  // namespace

// The number before each colon is the item that RunOption tests under code 27, so the order here
// and the tests there must change together.
const char* const QZ_GmapSeisEvt::kStatisticsItems =
    "0: Zs vs event[type=1]\n1: Error distributions[type=1]\n2: Shift distributions[type=1]\n";
// The numbers are the cases of the inner switch under code 30 in RunOption. Items 5 to 8 follow a
// pattern used there: 6 and 8 take relocated events, 7 and 8 add the 1-10 Hz band. Item 0 falls to
// the default and does nothing.
const char* const QZ_GmapSeisEvt::kSaveItems =
    "0: Select..\n1: Save Selected Hypocenters\n2: Save Selected & Relocated Hypocenters\n3: Save "
    "Phase data (all events)\n4: Save Phase data (relocated events)\n5: Pick evWFs(-5,..) frm cont "
    "rec (all events)\n6: Pick evWFs(-5,..) frm cont rec (relocated events)\n7: Pick evWFs(-5,..; "
    "IIR:1-10) frm cont rec (all events)\n8: Pick evWFs(-5,..; IIR:1-10) frm cont rec (relocated "
    "events)\n9: Day SEED to hour SAC\n10: SEED to SAC\n";

QZ_GmapSeisEvt::QZ_GmapSeisEvt(const std::string& p, const std::string& name)
    : QZ_GmapPs_EQ(p, name) {
  QZ_SpectrumSettings::Reset(spectrum_, 100, 3.0f);
  struct Rec {
    const char *name, *notes, *format;
  };
  static const Rec recs[] = {
      {"Eh", "H error (-1: off)", "decim=2"},
      {"Ez", "Z error (-1: off)", "decim=2"},
      {"RMS", "RMS (-1: off)", "decim=2"},
      {"Seq | Cls", "Seq or Cluster # (min>max: off)", "decim=0"},
      {"Num. Pha", "Number of phases (-1: off)", "decim=0"},
  };
  // The base constructor has already run, so these five records replace whatever it left in fields
  // 5 to 9. Fields 0 to 4 stay the catalogue's own.
  for (int i = 0; i < 5; ++i) {
    QZ_GmapField& f = header.fields[5 + i];
    f.name = recs[i].name;
    f.notes = recs[i].notes;
    f.third = recs[i].format;
    f.type[0] = 'N';
    f.type[1] = ' ';
  }
  header.fieldCount = 10;
  header.varCount = 9;
  // Filter variable i reads field i + 1, which fixes the indices used in FilterEvents: variable 4
  // is field 5 (Eh), 5 is Ez, 6 is RMS, 7 is Seq | Cls and 8 is Num. Pha.
  for (int i = 0; i < 9; ++i) header.varIndex[i] = i + 1;
  // An upper bound of -1 switches the upper limit off. The lower bound of 0 stays active as
  // -0.0001 after SeisEvtBounds, so an event with a negative error value is filtered out until the
  // lower bound is set to -0.1 or less.
  for (int k : {4, 5, 6}) header.lower[k] = 0, header.upper[k] = -1;
  // The upper bound equals kQZ_MaxPicksPerEvent, so an event with a full pick list still passes at
  // first.
  header.lower[8] = 0, header.upper[8] = 1000;
  // Rows are found again by index: RunOption reads the chosen items from rows 21 and 23 and the
  // cut settings from rows 24 and 25. A "BT:" row gives its command code as the first number (26
  // for "Load Reloc.."). A "Do.." row gives the chosen item first and the code second (0 and 27).
  // Moving a row means changing those readers too.
  QZ_OptionRow* r = header.rows;
  r[17] =
      SeisEvtRow("", "Seperate", "",
                 "Data processing with phase data. ?=../Lunavex_Seismicity/Lunavex_Seis_Reloc.pdf",
                 0, kSeisEvtNone, 0);
  r[18] =
      SeisEvtRow("", "Working Sheet..", "BT:", "Open working sheet for earthquake data processing",
                 92, kSeisEvtNone, 0);
  r[19] = SeisEvtRow("", "Seismic Frame..", "BT:", "Show seismic frame", 41, kSeisEvtNone, 0);
  r[20] = SeisEvtRow("Step-5", "Load Reloc..", "BT:", "Load relocated hypocenters", 26,
                     kSeisEvtNone, 0);
  r[21] = SeisEvtRow("", "Do..", kStatisticsItems, "Statistics of relocation results", 0, 27, 1);
  r[22] = SeisEvtRow("Step-7", "Apply relocation..",
                     "BT:", "Replace hypocenter data with relocated hypocenter data", 28,
                     kSeisEvtNone, 0);
  r[23] = SeisEvtRow("", "Do..", kSaveItems, "Save your results in to files", 0, 30, 0);
  r[24] = SeisEvtRow("", "T(s), SF(Hz)", "", "Length(s), Sampling rate", 100, 100, 3);
  r[25] = SeisEvtRow("", "Rmax(km)", "", "SRmax, <0 to include stations wthout phase data", -150,
                     kSeisEvtNone, 1);
  // One past the last row filled above, index 25; a row added at the end has to raise it.
  header.rowCount = 26;
  helpDoc = "Lunavex_Seismicity/Lunavex_Seis_Reloc.pdf";
}

QZ_GmapSeisEvt::~QZ_GmapSeisEvt() = default;

int QZ_GmapSeisEvt::OnOptionChanged(int row) { return row == 14 ? 2 : 0; }

int QZ_GmapSeisEvt::DeleteAllPoints() {
  // The entries of seis belong to the events of quakes by index, so both lists have to be emptied
  // together.
  seis.clear();
  return QZ_GmapPs_EQ::DeleteAllPoints();
}

int QZ_GmapSeisEvt::ReadFile(int flag) {
  if (flag) return 1;
  return ReadEventsAndPhases(path, nullptr);
}

int QZ_GmapSeisEvt::ReadFileWithProjection(const QZ_GeoProj* p) {
  const float* box = p ? p->GetRegionF() : nullptr;
  return ReadEventsAndPhases(path, box) != 0 ? 1 : 0;
}

int QZ_GmapSeisEvt::ImportFile(QZ_GeoProj* p, int useRegion) {
  const std::string file = platform::FileDialog::AskOpen("Open phase file", "(*.pha)|*.pha||");
  if (file.empty()) return 0;
  // ReadEventsAndPhases adds to the events already there and reports success or failure, not a
  // number, so the count imported is taken from the growth of the list. With 120 events before and
  // 150 after, 30 is returned.
  const std::size_t before = quakes.size();
  ReadEventsAndPhases(file, useRegion && p ? p->GetRegionF() : nullptr);
  return int(quakes.size() - before);
}

void QZ_GmapSeisEvt::InsertEventByTime(QZ_EqEvent e, QZ_SeisEvtData d) {
  // The zone is passed as 0 for old and new events alike, so the order does not depend on the
  // layer's timeZone. FilterEvents, by contrast, applies that zone before it compares with the
  // typed time window.
  const double day = EventJulianDay(e, 0);
  // Appending is the common case (readers go in time order); otherwise the
  // event goes before the first later one.
  if (quakes.empty() || EventJulianDay(quakes.back(), 0) <= day) {
    quakes.push_back(e);
    seis.push_back(std::move(d));
    return;
  }
  // The search ends at the first event whose day is not less than the new one. With days 1, 2, 2,
  // 3 and a new 2 it gives index 1, before both equal events, whereas a new 3 would have been
  // appended above, after its equal. InsertEventsByTime has to reproduce both cases.
  std::size_t lo = 0, hi = quakes.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (EventJulianDay(quakes[mid], 0) < day)
      lo = mid + 1;
    else
      hi = mid;
  }
  quakes.insert(quakes.begin() + std::ptrdiff_t(lo), e);
  // The same index as in quakes keeps event and data paired. The data is moved because its
  // relocated record is held by a unique_ptr and cannot be copied.
  seis.insert(seis.begin() + std::ptrdiff_t(lo), std::move(d));
}

void QZ_GmapSeisEvt::InsertEventsByTime(const std::vector<QZ_EqEvent>& e,
                                        std::vector<QZ_SeisEvtData>& d) {
  // Events without data, or data without an event, are left over at the end of the longer list and
  // ignored.
  const std::size_t n = std::min(e.size(), d.size());
  // One by one insertion keeps a layer in time order; a layer out of order
  // (or an event of no day) takes the events one by one.
  bool ordered = quakes.size() == seis.size();
  // Days are computed once here, so the sorting and merging below compare plain numbers. The
  // vector have stays parallel to quakes while events are appended.
  std::vector<double> have(ordered ? quakes.size() : 0), day(n);
  for (std::size_t i = 0; ordered && i < have.size(); ++i) {
    have[i] = EventJulianDay(quakes[i], 0);
    // A NaN would make the comparisons of a sort or merge inconsistent, so one day that is not
    // finite sends the whole batch down the one by one path.
    ordered = std::isfinite(have[i]) && (i == 0 || have[i - 1] <= have[i]);
  }
  for (std::size_t k = 0; ordered && k < n; ++k) {
    day[k] = EventJulianDay(e[k], 0);
    ordered = std::isfinite(day[k]);
  }
  if (!ordered) {
    for (std::size_t k = 0; k < n; ++k) InsertEventByTime(e[k], std::move(d[k]));
    return;
  }
  // An event not earlier than the last appends; any other goes before the
  // events of its day and later already there, which (the last only rising)
  // are the appended ones of its day and later and the others of its day
  // and later that came before it. So the others, latest first and stably
  // by day, merge with the appended ones, before them on equal days.
  std::vector<std::size_t> behind;
  for (std::size_t k = 0; k < n; ++k) {
    // This is the same test InsertEventByTime makes against the last event. Later inputs are
    // compared with the last appended day, because have grows along with quakes.
    if (have.empty() || have.back() <= day[k]) {
      quakes.push_back(e[k]);
      seis.push_back(std::move(d[k]));
      have.push_back(day[k]);
    } else {
      behind.push_back(k);
    }
  }
  if (behind.empty()) return;
  // One by one, a later input is put before an earlier one of the same day. If inputs 0 and 3
  // share a day, the reversed list holds 3 before 0, and the stable sort keeps that order; a plain
  // sort could lose it.
  std::reverse(behind.begin(), behind.end());
  std::stable_sort(behind.begin(), behind.end(),
                   [&](std::size_t a, std::size_t b) { return day[a] < day[b]; });
  // Merged from the back, in place.
  std::size_t i = quakes.size(), j = behind.size(), w = i + j;
  quakes.resize(w);
  seis.resize(w);
  while (j > 0) {
    --w;
    // Filling from the back, an old event of equal day is taken first and so ends up after the new
    // one. With old days 1 and 3 and a late 2, slot 2 takes the 3, slot 1 takes the 2, and the 1
    // stays in slot 0.
    if (i > 0 && have[i - 1] >= day[behind[j - 1]]) {
      --i;
      quakes[w] = quakes[i];
      seis[w] = std::move(seis[i]);
    } else {
      --j;
      quakes[w] = e[behind[j]];
      seis[w] = std::move(d[behind[j]]);
    }
  }
}

int QZ_GmapSeisEvt::FilterEvents(const QZ_GeoProj* p) {
  const QZ_GmapHeader& h = header;
  // Both bounds and the event's day are reduced by refTime, so the comparisons are made on the
  // same scale.
  const double t0 = h.lower[2] - refTime, t1 = h.upper[2] - refTime;
  double eh[2], ez[2], rms[2], npha[2], seq[2];
  SeisEvtBounds(h.lower[4], h.upper[4], eh[0], eh[1]);
  SeisEvtBounds(h.lower[5], h.upper[5], ez[0], ez[1]);
  SeisEvtBounds(h.lower[6], h.upper[6], rms[0], rms[1]);
  SeisEvtBounds(h.lower[8], h.upper[8], npha[0], npha[1]);
  // This filter has its own off switch, a lower bound above the upper. When it is on, the two
  // bounds still pass through SeisEvtBounds, so one at or below -0.1 leaves its side open.
  const bool seqOn = !(h.lower[7] > h.upper[7]);
  SeisEvtBounds(h.lower[7], h.upper[7], seq[0], seq[1]);
  int n = 0;
  const std::size_t count = std::min(quakes.size(), seis.size());
  for (std::size_t i = 0; i < count; ++i) {
    QZ_EqEvent& e = quakes[i];
    const QZ_SeisEvtData& d = seis[i];
    // The state is set to filtered out first, so every test below can simply go on to the next
    // event; 0 is written after the last test has passed.
    e.state = -1;
    const double t = EventJulianDay(e, timeZone) - refTime;
    // Leaving the loop here relies on quakes being in time order, which the two insertion methods
    // keep. In a list out of order, an event inside the window could stand behind this one and be
    // missed.
    if (t > t1) {
      e.state = -2;
      break;
    }
    if (t < t0) continue;
    if (e.depth < h.lower[0] || e.depth > h.upper[0]) continue;
    if (e.magnitude < h.lower[1] || e.magnitude > h.upper[1]) continue;
    if (e.errorX < eh[0] || e.errorX > eh[1]) continue;
    if (e.errorZ < ez[0] || e.errorZ > ez[1]) continue;
    if (d.rms < rms[0] || d.rms > rms[1]) continue;
    if (seqOn && (e.cluster < seq[0] || e.cluster > seq[1])) continue;
    // Picks are counted, not stations: a station with a P and an S counts twice.
    const double np = double(d.picks.size());
    if (np < npha[0] || np > npha[1]) continue;
    if (p && !p->InRegionF(float(e.longitude), float(e.latitude))) continue;
    e.state = 0;
    ++n;
  }
  return n;
}

int QZ_GmapSeisEvt::WriteFile(const std::string& target, QZ_GeoProj* p,
                              const std::vector<QZ_Vector2D>* polygon) {
  // The catalogue's writer tests its own bounds, which mean other things
  // here (errors, probability, clusters): it is handed the filtered events
  // with its bounds opened, and the layer is put back as it was.
  FilterEvents(p);
  std::vector<QZ_EqEvent> kept;
  for (const QZ_EqEvent& e : quakes)
    if (e.state == 0) kept.push_back(e);
  double lo[QZ_GmapHeader::kMaxVars], hi[QZ_GmapHeader::kMaxVars];
  std::copy(header.lower, header.lower + QZ_GmapHeader::kMaxVars, lo);
  std::copy(header.upper, header.upper + QZ_GmapHeader::kMaxVars, hi);
  header.lower[0] = header.lower[1] = -1e30, header.upper[0] = header.upper[1] = 1e30;
  header.lower[2] = -1e30, header.upper[2] = 1e30;
  header.lower[3] = -1e30, header.upper[3] = 1e30;
  for (int k = 4; k < 7; ++k) header.lower[k] = -1e30, header.upper[k] = -1;
  // A lower bound above the upper turns the cluster test off, the same convention that
  // FilterEvents uses.
  header.lower[7] = 1, header.upper[7] = 0;
  // For the length of the call the layer holds the filtered events alone, and seis no longer
  // matches quakes by index. The second swap must follow before anything uses the two lists
  // together. The region was already tested by FilterEvents, so the writer gets no projection.
  quakes.swap(kept);
  const int n = QZ_GmapPs_EQ::WriteFile(target, nullptr, polygon);
  quakes.swap(kept);
  std::copy(lo, lo + QZ_GmapHeader::kMaxVars, header.lower);
  std::copy(hi, hi + QZ_GmapHeader::kMaxVars, header.upper);
  return n;
}

int QZ_GmapSeisEvt::Project(QZ_GeoProj* p) {
  // The catalogue's symbols are made with its own filters opened up to the
  // time window, depth, magnitude and region; the filter pass then decides
  // with every bound, and only the events it shows keep their symbols.
  double lo[5], hi[5];
  // Bounds 3 to 7 are saved because those are the ones opened below. Bounds 0 to 2 (depth,
  // magnitude, time) keep the user's values while the catalogue makes its symbols.
  for (int k = 0; k < 5; ++k) lo[k] = header.lower[3 + k], hi[k] = header.upper[3 + k];
  header.lower[3] = -1e30, header.upper[3] = 1e30;
  for (int k = 4; k < 7; ++k) header.lower[k] = -1e30, header.upper[k] = -1;
  header.lower[7] = 1, header.upper[7] = 0;
  QZ_GmapPs_EQ::Project(p);
  // The user's bounds have to be back before FilterEvents reads them; with the opened ones it
  // would show events that the error, RMS and cluster filters should hide.
  for (int k = 0; k < 5; ++k) header.lower[3 + k] = lo[k], header.upper[3 + k] = hi[k];
  shown_ = FilterEvents(p);
  drawn.erase(
      std::remove_if(drawn.begin(), drawn.end(),
                     [](const QZ_TimedPoint& t) { return t.source && t.source->state != 0; }),
      drawn.end());
  std::vector<std::unique_ptr<QZ_GeoObj>> kept;
  std::vector<std::size_t> keptEvents;
  // objects[k] is the label of event labelEvents[k], so the two lists are thinned in step to keep
  // that pairing.
  for (std::size_t k = 0; k < labelEvents.size() && k < objects.size(); ++k)
    if (quakes[labelEvents[k]].state == 0) {
      kept.push_back(std::move(objects[k]));
      keptEvents.push_back(labelEvents[k]);
    }
  objects = std::move(kept);
  labelEvents = std::move(keptEvents);
  return int(drawn.size());
}

int QZ_GmapSeisEvt::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  if (!p) return 0;
  const float* w = p->GetRegionF();  // east, west, north, south
  // The region's east edge west of the data, its west edge east of the data, and likewise for
  // north and south: one of these is enough to show that map and data do not overlap, and nothing
  // is drawn.
  if (w[0] < header.west || w[1] > header.east || w[2] < header.south || w[3] > header.north) {
    shown_ = 0;
    return 0;
  }
  const int result = QZ_GmapPs_EQ::Draw(dc, ox, oy, p, scale);
  if (!shown) return result;
  const int x0 = int(ox + scale * (p->OriginX() - p->CornerX()));
  const int y0 = int(oy + scale * (p->OriginY() - p->CornerY()));
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, 0));
  // Shift lines and crosses, three strokes an event, drawn in one pass.
  std::vector<platform::POINT> strokes;
  // Three strokes of two points make six points an event. shown_ is just a size hint from the last
  // pass, and the vector grows if more are needed.
  strokes.reserve(6 * std::size_t(std::max(0, shown_)));
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const QZ_EqEvent& e = quakes[i];
    // FilterEvents stopped at this event, so the ones behind it still carry the states of an
    // earlier pass and must not be read.
    if (e.state == -2) break;
    const QZ_RelocatedHypocentre* r = seis[i].relocated.get();
    if (e.state != 0 || !r) continue;
    double a[2], b[2];
    p->ToMapXYF(float(e.longitude), float(e.latitude), a);
    p->ToMapXYF(float(r->longitude), float(r->latitude), b);
    const int ax = int(x0 + scale * a[0]), ay = int(y0 + scale * a[1]);
    const int bx = int(x0 + scale * b[0]), by = int(y0 + scale * b[1]);
    // Half lengths, so the bars centred on the relocated point are ex and ey long in all, at map
    // scale.
    const int hx = int(scale * r->ex * 0.5f), hy = int(scale * r->ey * 0.5f);
    strokes.insert(
        strokes.end(),
        {{ax, ay}, {bx, by}, {bx - hx, by}, {bx + hx, by}, {bx, by - hy}, {bx, by + hy}});
  }
  const std::vector<int> counts(strokes.size() / 2, 2);
  dc.PolyPolyline(strokes.data(), counts.data(), int(counts.size()));
  return result;
}

int QZ_GmapSeisEvt::DrawGL(QZ_GeoProj* p, float scale, float x0, float y0, float z0) {
  const int result = QZ_GmapPs_EQ::DrawGL(p, scale, x0, y0, z0);
  if (!p) return result;
  FilterEvents(p);
  // Vertical scale of the view; a zScale of 0 counts as 1, which keeps the depths from collapsing
  // onto one plane.
  const float vf = scale * (p->zScale != 0 ? p->zScale : 1.0f);
  glColor3f(0.8f, 0.8f, 0.8f);
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const QZ_EqEvent& e = quakes[i];
    if (e.state == -2) break;
    const QZ_RelocatedHypocentre* r = seis[i].relocated.get();
    if (e.state != 0 || !r) continue;
    double a[2], b[2];
    p->ToMapXYF(float(e.longitude), float(e.latitude), a);
    p->ToMapXYF(float(r->longitude), float(r->latitude), b);
    const float x = float(x0 + scale * a[0]), y = float(y0 + scale * a[1]);
    // Depth is in km and positive downward, hence the factor 1000 and the minus sign. With z0 0,
    // scale 0.001 and zScale 2, a depth of 10 km gives z = -20.
    const float z = z0 - e.depth * 1000 * vf;
    const float rx = float(x0 + scale * b[0]), ry = float(y0 + scale * b[1]);
    const float rz = z0 - r->depth * 1000 * vf;
    GlDrawVectorArrow(x, y, z, rx - x, ry - y, rz - z);
    const float hx = scale * r->ex * 0.5f, hy = scale * r->ey * 0.5f, hz = r->ez * vf * 0.5f;
    glBegin(GL_LINES);
    glVertex3f(x - hx, y - hy, z - hz);
    glVertex3f(x + hx, y + hy, z + hz);
    glEnd();
  }
  return result;
}

int QZ_GmapSeisEvt::RunOption(QZ_GeoProj* p, int code, QZ_MultiVarObj* table) {
  // The catalogue gets the code first, and a positive result ends the command. A code it answers
  // that way does not reach the switch below, so new codes here must not clash with its own.
  if (const int r = QZ_GmapPs_EQ::RunOption(p, code, table); r > 0) return r;
  switch (code) {
    case 26: {
      const std::string file = platform::FileDialog::AskOpen(
          "hypoDD/JHD -formatted relocation file", "(*.reloc;*.18;*.cnv)|*.reloc;*.18;*.cnv||");
      if (file.empty()) return 0;
      if (!ReadRelocationFile(file) && !error_.empty()) platform::MessageBox::Show(error_);
      return 2;
    }
    case 27: {
      if (!table) return 0;
      const int item = int(header.rows[21].value);
      if (item == 0) RelocationShiftTable(p, table);
      if (item == 1) RelocationErrorHistogram(p, table, 1000.0f, 20);
      if (item == 2) RelocationShiftHistogram(p, table, 10000.0f, 50);
      return 2;
    }
    case 28: {
      // The events move to their relocated hypocentres: how many, and how
      // far, is said; the map then holds unsaved changes.
      std::vector<QZ_EqEvent> before = quakes;
      const int n = ApplyRelocation();
      if (n <= 0) {
        platform::MessageBox::Show(
            "Apply relocation: no event has a relocated hypocentre; load one with \"Load "
            "Reloc..\" first.",
            platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
      }
      double moved = 0, most = 0;
      for (std::size_t i = 0; i < quakes.size() && i < before.size(); ++i) {
        const double k = 3.14159265358979323846 / 180, R = 6371.0;
        // Degrees become km along the sphere, about 111.19 km for one degree. The east part
        // shrinks with the cosine of the old latitude, to half at 60 degrees. A move of 0.01
        // degrees north and 1.5 km in depth gives about 1.87 km.
        const double dn = (quakes[i].latitude - before[i].latitude) * k * R;
        const double de =
            (quakes[i].longitude - before[i].longitude) * k * R * std::cos(before[i].latitude * k);
        const double dz = double(quakes[i].depth) - double(before[i].depth);
        const double d = std::sqrt(dn * dn + de * de + dz * dz);
        // Events that stay add nothing to the sum, so dividing it by n below gives the mean over
        // the moved ones; n is above 0 after the test above.
        moved += d;
        most = std::max(most, d);
      }
      eventsChanged_ = true;
      platform::MessageBox::Show(
          platform::StrFormat("Apply relocation: %d of %d event(s) moved to their relocated "
                              "hypocentres, %.3f km on average (at most %.3f km); the others "
                              "keep theirs.",
                              n, int(quakes.size()), moved / n, most),
          platform::MB_OK | platform::MB_ICONINFORMATION);
      return 2;
    }
    case 30: {
      const int item = int(header.rows[23].value);
      switch (item) {
        case 1: return SaveAs(p, nullptr) > 0 ? 0 : 0;
        case 2: {
          const std::string file = platform::FileDialog::AskSave(
              "Select a file for relocated hypocenters", "(*.eqt)|*.eqt||", {}, "eqt");
          if (!file.empty() && !WriteRelocatedEqt(file, p, nullptr) && !error_.empty())
            platform::MessageBox::Show(error_);
          return 0;
        }
        case 3:
        case 4: {
          const std::string file = platform::FileDialog::AskSave("Select a file for phase data",
                                                                 "(*.pha)|*.pha||", {}, "pha");
          // Item 4 passes mode 1, which limits the file to events with a relocated record. A
          // cancelled dialog gives an empty name and ends without a message.
          if (!file.empty() && !SavePhaseData(file, p, item == 4 ? 1 : 0))
            platform::MessageBox::Show(error_.empty() ? "Cannot write " + file : error_);
          return 0;
        }
        case 5:
        case 6:
        case 7:
        case 8: {
          std::string year =
              platform::FileDialog::AskFolder("Select a year folder of continue record");
          if (year.empty()) return 0;
          while (year.size() > 1 && (year.back() == '/' || year.back() == '\\')) year.pop_back();
          // The kind and the zone of the records are read from the last part of the path. Trailing
          // separators were removed first, as they would leave this name empty; without any
          // separator npos + 1 wraps to 0 and the whole text is taken.
          const std::string name = year.substr(year.find_last_of("/\\") + 1);
          ContRecordSettings cs;
          cs.folderKind = FolderKind(name);
          if (cs.folderKind == 0) {
            platform::MessageBox::Show(
                "The folder must be named as: YYYYMMctn or YYYYMMctn_hour or ctn_hour_byday or "
                "ctn_hour_byday!!");
            return 0;
          }
          const std::string output = platform::FileDialog::AskFolder("Select path for event file");
          if (output.empty()) return 0;
          cs.noMagnitude = header.shortName.find("no_mag") != std::string::npos;
          cs.samplingRate = int(header.rows[24].value2);
          cs.recordZone = RecordZoneOfFolderName(name);
          cs.length = float(header.rows[24].value);
          // The row is in km and the setting in metres. The sign survives: the initial -150
          // becomes -150000, and the negative value also takes stations without picks.
          cs.maxDistance = float(header.rows[25].value * 1000);
          // For items 5 and 6 both band limits stay 0, which means no band-pass.
          if (item >= 7) cs.bandLow = 1.0f, cs.bandHigh = 10.0f;
          error_.clear();
          if (platform::BackgroundJob::Refuse()) return 0;
          // The cut runs on the worker over a copy of the shown events and
          // the stations; the count and the reason for a shortfall are the
          // user's to see when it ends.
          struct Cut {
            // Declared before events so that it is destroyed after them: members go in reverse
            // order, and an event layer refers to its network by a plain pointer.
            std::unique_ptr<QZ_GmapSeisNet> net;
            std::unique_ptr<QZ_GmapSeisEvt> events;
            int sets = 0;
            std::string why;
          };
          // Shared by the worker's function and the closing one, since this call returns while the
          // cut is still running.
          auto cut = std::make_shared<Cut>();
          cut->events = RecordsWorkerCopy(p, &cut->net);
          const int mode = item == 6 || item == 8 ? 1 : 0;
          platform::BackgroundJob::Start(
              "Event waveforms from continuous records",
              [cut, output, year, mode, cs](platform::JobControl& job) {
                // No projection is passed, because the copy already holds just the events shown in
                // its region.
                cut->sets = cut->events->PickEventWaveformsFromRecords(output, year, nullptr, mode,
                                                                       cs, &job);
                cut->why = cut->events->LastError();
              },
              [cut, output](const platform::JobOutcome& o) {
                std::string text =
                    std::to_string(cut->sets) + " event waveform set(s) written into " + output;
                if (o.stopped) text += " (stopped by the user)";
                if (!o.error.empty()) text += "\n" + o.error;
                if (!cut->why.empty()) text += "\n" + cut->why;
                platform::MessageBox::Show(text);
              });
          return 0;
        }
        case 9: StartSeedToSacJob(p, p ? &p->GetPolygon() : nullptr, true); return 0;
        case 10: StartSeedToSacJob(p, p ? &p->GetPolygon() : nullptr, false); return 0;
        default: return 0;
      }
    }
    case 41:
      // "Seismic Frame..": the first event's waveform set in the window.
      if (quakes.empty()) return 0;
      // Made current before the load, since loading a ".sacs" set leaves the current event as it
      // is.
      currentEvent = 0;
      // The window is not opened here: the flag waits for TakeWaveWindowRequest, which also clears
      // it. A load of 0 traces with no error text, as after a cancelled dialog, ends silently.
      if (LoadEventWaveformSet(0, 1023, 0) > 0)
        waveWindowWanted_ = true;
      else if (!error_.empty())
        platform::MessageBox::Show(error_);
      return 0;
    default: return 0;
  }
}
