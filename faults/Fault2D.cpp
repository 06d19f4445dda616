// The 2-D fault model: segments to cells, edge-dislocation stress transfer,
// event detection, map drawing and the demonstration model.
#include "faults/Fault2D.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/DataVar.h"
#include "core/PlotHelpers.h"
#include "platform/DC.h"

// Nodes bound the cells, so there is one more of them than of cells, each stored as an (x, z)
// pair. With n = 100 that makes 202 node values, 101 distances and 100 angles. Calling this again
// discards the earlier contents: every column goes back to 0, except the weight, which starts at
// 1.
void QZ_FaultSeg_2D::Allocate(int n_) {
  n = n_;
  nodes.assign(2 * static_cast<size_t>(n + 1), 0.0);
  distance.assign(n + 1, 0.0f);
  angle.assign(n, 0.0);
  for (int k = 0; k < 10; ++k) values[k].assign(n, k == kSegWeight ? 1.0f : 0.0f);
}

QZ_Fault2D_3X::QZ_Fault2D_3X(QZ_RockFluidSet* rf, QZ_Running* rn) : rockFluid(rf), running(rn) {}
QZ_Fault2D_3X::~QZ_Fault2D_3X() = default;

// Comes out in the units of G. The demonstration values G = 30000 and nu = 0.25 give 30000 / (2 pi
// 0.75), about 6366. DislocationStress leaves this factor out, so its callers have to apply it.
double QZ_Fault2D_3X::DislocationFactor() const { return G / (2.0 * M_PI * (1.0 - nu)); }

// Flattens the segments into the cell arrays and rebuilds the geometry and the recorded-cell list
// from nothing. Run it after any change to the segments and before SetUp, which reads the
// geometry. The nodes, distances and length of a segment must agree: cell geometry comes from the
// nodes, recorded positions from the distances and L from the lengths.
void QZ_Fault2D_3X::BuildCells() {
  int nf = 0, ndr = 0, nsu = 0;
  for (auto& s : segments) (s->kind == 0 ? nf : s->kind == 1 ? ndr : nsu) += s->n;
  Allocate3X(nf, ndr, nsu);
  geom.assign(nf + ndr + nsu, QZ_FaultCellGeom{});
  L = 0;
  for (auto& s : segments)
    if (s->kind == 0) L += s->length;
  rec.clear();
  // Next free cell of each kind: fault cells take 0 to nf - 1, kind 1 follows, and the remaining
  // kind comes last. ComputeStressTransfer relies on this grouping to tell sources and receivers
  // apart by index alone. Since fault cells start at 0 and are met in segment order, recorded
  // entry k is also cell k.
  int idx[3] = {0, nf, nf + ndr};
  double along = 0;
  int faultOrdinal = 0;
  for (auto& sp : segments) {
    QZ_FaultSeg_2D& s = *sp;
    if (s.kind == 0) ++faultOrdinal;
    for (int i = 0; i < s.n; ++i) {
      const int c = idx[s.kind]++;
      QZ_FaultCellGeom& g = geom[c];
      g.x = s.nodes[2 * i];
      g.z = s.nodes[2 * i + 1];
      // Takes the step to the node that ends the cell, which exists even for the last cell because
      // of the extra node.
      const double dx = s.nodes[2 * i + 2] - g.x, dz = s.nodes[2 * i + 3] - g.z;
      g.length = std::sqrt(dx * dx + dz * dz);
      g.angle = s.angle[i];
      g.rake = s.rake;
      Vpl[c] = s.values[kSegVpl][i];
      // A negative length marks a cell that runs on to infinity, and ComputeStressTransfer then
      // omits the dislocation at its far end. A fault cell keeps its size, so a 50 m last cell is
      // stored as -50 and its centre is still found 25 m from its first node.
      if (i == s.n - 1 && s.semiInfinite) g.length *= s.kind == 0 ? -1 : -5;
      if (s.kind == 0) {
        a[c] = s.values[kSegA][i];
        b[c] = s.values[kSegB][i];
        Dc[c] = s.values[kSegDc][i];
        alpha[c] = s.values[kSegAlpha][i];
        logV[c] = s.values[kSegLogV][i];
        myu[c] = s.values[kSegMu][i];
        sigmaN[c] = s.values[kSegSigma][i];
        slip[c] = s.values[kSegSlip][i];
        w[c] = s.values[kSegWeight][i];
        QZ_FaultRecordedCell r;
        r.cell = c;
        // Middle of the cell measured along its own segment; the second position adds the fault
        // segments before it. On the second of two 5000 m segments, a cell centred at 25 has
        // positions 25 and 5025.
        r.pos[0] = (s.distance[i] + s.distance[i + 1]) / 2.0;
        r.pos[1] = r.pos[0] + along;
        // Counts fault segments only, from 1. The profile drawings repeat the same count to match
        // cells with segments, so the two must stay in step.
        r.segment = faultOrdinal;
        rec.push_back(r);
      }
    }
    if (s.kind == 0) along += s.length;
  }
  nRec = static_cast<int>(rec.size());
  monitorCell = nRec / 2;
  startSlip.assign(nRec, 0.0f);
  coSlip.assign(nRec, 0.0f);
}

void QZ_Fault2D_3X::SetUp() {
  ComputeStressTransfer();
  Prepare();
}

// Stress at (x2, z2) from an edge dislocation at (x1, z1), in the frame turned by an: normal along
// the frame, normal across it, then shear. The stresses still lack DislocationFactor, and nuu
// enters only the displacement, which is skipped when disp is null. The two points must differ,
// since the terms divide by the distance between them. On the dislocation's own line Y is 0, both
// normal stresses vanish and the shear is 1 / X.
void QZ_Fault2D_3X::DislocationStress(double x1, double z1, double x2, double z2, double an,
                                      double nuu, double stress[3], double disp[2]) {
  const double c = std::cos(an), s = std::sin(an);
  const double X = (x2 - x1) * c + (z2 - z1) * s;
  const double Y = (z2 - z1) * c - (x2 - x1) * s;
  const double R2 = X * X + Y * Y;
  const double R4 = R2 * R2;
  stress[0] = -Y * (3 * X * X + Y * Y) / R4;
  stress[1] = Y * (X * X - Y * Y) / R4;
  stress[2] = X * (X * X - Y * Y) / R4;
  if (disp) {
    disp[0] = (std::atan(Y / X) + X * Y / (2 * (1 - nuu) * R2)) * 0.159154943092;
    disp[1] = (-(1 - 2 * nuu) / (4 * (1 - nuu)) * std::log(R2) - X * X / (2 * (1 - nuu) * R2)) *
              0.159154943092;
  }
}

// Fills Gs (shear) and Gn (normal), indexed by source and then receiver, with the stress that unit
// slip on one cell causes at the centre of another. Only fault cells receive; fault cells and
// those of kind 1 act as sources.
void QZ_Fault2D_3X::ComputeStressTransfer() {
  if (Gs.empty()) return;
  // Plane strain: the displacement field above is the plane-strain edge
  // dislocation, whose stresses carry G / (2 pi (1 - nu)).
  const double F = DislocationFactor();
  const int all = n + nd + ns;
  // Cells of the last group stress no fault cell, so their entries are cleared here and the main
  // loop stops before them.
  for (int j = n + nd; j < all; ++j)
    for (int r = 0; r < n; ++r) Gs[j][r] = Gn[j][r] = 0;
#pragma omp parallel for
  // Each pass writes only entry r of the rows and just reads the geometry, so the threads need no
  // lock.
  for (int r = 0; r < n; ++r) {
    const QZ_FaultCellGeom& gr = geom[r];
    // The absolute value is needed because semi-infinite cells carry a negative length.
    const double half = std::fabs(gr.length) / 2;
    const double px = gr.x + half * std::cos(gr.angle), pz = gr.z - half * std::sin(gr.angle);
    for (int s = 0; s < n + nd; ++s) {
      const QZ_FaultCellGeom& gs = geom[s];
      const double dl = gr.angle - gs.angle, c = std::cos(dl), q = std::sin(dl);
      double st[3];
      // The dislocation frame runs along the cell, whose nodes step by
      // (cos a, -sin a) in (x, z): in (x, -z) that is (cos a, sin a), the
      // frame the stress formulas and the rotation by delta assume. (In (x, z)
      // itself a dipping cell would see its own dislocations off its line.)
      DislocationStress(gs.x, -gs.z, px, -pz, gs.angle, nu, st, nullptr);
      // Turns the stress from the source's frame into the receiver's, giving shear and normal
      // stress on the receiving cell. For parallel cells c = 1 and q = 0, which leaves st[2] and
      // st[1] unchanged.
      const double tau1 = st[2] * (c * c - q * q) + (st[1] - st[0]) * q * c;
      const double sn1 = st[1] * c * c + st[0] * q * q - 2 * st[2] * q * c;
      double tau2 = 0, sn2 = 0;
      // A finite cell is a pair of opposite dislocations, one at each end, hence the differences
      // below. A semi-infinite cell keeps zeros here, so only its first end counts.
      if (gs.length >= 0) {
        const double ex = gs.x + gs.length * std::cos(gs.angle);
        const double ez = gs.z - gs.length * std::sin(gs.angle);
        DislocationStress(ex, -ez, px, -pz, gs.angle, nu, st, nullptr);
        tau2 = st[2] * (c * c - q * q) + (st[1] - st[0]) * q * c;
        sn2 = st[1] * c * c + st[0] * q * q - 2 * st[2] * q * c;
      }
      // With this sign a cell unloads itself and loads its neighbours in line. For 50 m cells and
      // F = 6366, the cell itself gets -F (1/25 + 1/25), about -509, and the next one -F (1/75 -
      // 1/25), about +170.
      double g = -F * (tau1 - tau2);
      // Rakes of opposite sign reverse the shear but not the normal stress. A rake of 0 makes the
      // product 0 and reverses nothing.
      if (gr.rake * gs.rake < 0) g = -g;
      Gs[s][r] = g;
      Gn[s][r] = F * (sn1 - sn2);
    }
  }
}

// With pos >= 0, searches from that record for the first one where a cell exceeds the threshold
// velocity, and sets the event's time and cell. With a negative pos, e->time is an input: the last
// record not later than it becomes the start, and the cell is left alone. Either way slip, moment,
// magnitude and phase follow. The result is the record to continue from, or -1 both when no start
// is found and when the window reaches the end of the history.
long QZ_Fault2D_3X::DetectEvent(long pos, QZ_FaultEvent* e) {
  // Recorded velocities are logarithms, so the threshold is converted once instead of every value.
  const double thr = std::log10(run.Veq);
  // Converts seconds to years of 31557600 s, the unit in which record times are compared.
  const double win = run.Tdur * 3.1688088 * 1e-8;
  const long H = static_cast<long>(history.size());
  long at = -1;
  if (pos >= 0) {
    // The break leaves only the cell loop; the test on at ends the search over records. The
    // lowest-numbered cell above the threshold is therefore the one reported.
    for (long p = pos; p < H && at < 0; ++p)
      for (int k = 0; k < nRec; ++k)
        if (history[p].values[3][k] > thr) {
          at = p;
          e->time = history[p].time;
          e->cell = k;
          break;
        }
    if (at < 0) return -1;
  } else {
    for (long p = H - 1; p >= 0; --p)
      if (history[p].time <= e->time) {
        at = p;
        break;
      }
    if (at < 0) return -1;
  }
  if (static_cast<int>(startSlip.size()) < nRec) startSlip.assign(nRec, 0.0f);
  if (static_cast<int>(coSlip.size()) < nRec) coSlip.assign(nRec, 0.0f);
  for (int k = 0; k < nRec; ++k) startSlip[k] = history[at].values[2][k], coSlip[k] = 0;
  long p = at + 1;
  // Keeps the largest rise of slip above the starting record, so a cell that slips back retains
  // its peak and one that never rises stays at 0.
  for (; p < H && history[p].time - e->time <= win; ++p)
    for (int k = 0; k < nRec; ++k)
      coSlip[k] = std::max(coSlip[k], history[p].values[2][k] - startSlip[k]);
  // The rupture width is taken as the total fault length, capped at 10000 m.
  const double Wd = std::min(static_cast<double>(L), 10000.0);
  double M0 = 0;
  // The factor 1e6 takes G from MPa to Pa, and every cell counts as an equal share of L. For 1 m
  // of slip everywhere with G = 30000 and L = 5000, M0 is 3e10 x 5000 x 5000 = 7.5e17 N m, and Mw
  // is about 5.85.
  for (int k = 0; k < nRec; ++k) M0 += G * 1e6 * coSlip[k] * (L / nRec) * Wd;
  e->M0 = static_cast<float>(M0);
  // Zero moment has no logarithm, so the magnitude is then set to 0.
  e->Mw = M0 > 0 ? static_cast<float>((std::log10(M0) - 9.1) / 1.5) : 0.0f;
  e->phase = PerturbationPhase(e->time);
  return p >= H ? -1 : p;
}

void QZ_Fault2D_3X::DrawMap(platform::DC* dc, int x, int y, int wd, int ht) {
  DrawSegmentMap(dc, x, y, wd, ht, platform::RGB(0, 0, 255), platform::RGB(255, 0, 0), 0, 500);
}

void QZ_Fault2D_3X::DrawSegmentMap(platform::DC* dc, int x, int y, int wd, int ht,
                                   std::uint32_t colourKind0, std::uint32_t colourOther,
                                   int labelDx, int labelDy) {
  // An empty map extent would make the scales below divide by zero.
  if (!dc || E <= W || N <= S) return;
  const double sx = wd / (E - W), sy = ht / (N - S);
  auto X = [&](double u) { return static_cast<int>(x + (u - W) * sx); };
  // S falls on y - ht and N on y, so y is the edge of the northern limit.
  auto Y = [&](double v) { return static_cast<int>(y - ht + (v - S) * sy); };
  for (auto& sp : segments) {
    const QZ_FaultSeg_2D& s = *sp;
    const platform::COLORREF col = s.kind == 0 ? colourKind0 : colourOther;
    platform::PenSelect pen(*dc, platform::Pen(platform::PS_SOLID, 10, col));
    std::vector<platform::POINT> pts;
    for (int i = 0; i <= s.n; ++i) pts.push_back({X(s.nodes[2 * i]), Y(s.nodes[2 * i + 1])});
    if (pts.size() > 1) dc->Polyline(pts.data(), static_cast<int>(pts.size()));
    // Labels the node about 40% of the way along, for example node 40 of a segment with 100 cells.
    const int k = static_cast<int>(s.n / 2.5);
    if (k <= s.n) dc->TextOut(X(s.nodes[2 * k]) + labelDx, Y(s.nodes[2 * k + 1]) + labelDy, s.name);
  }
  dc->TextOut(x, y - ht - 1700, name);
}

// Replaces all segments with one flat fault of 100 cells, each 50 m long. The segment has to be in
// the list before BuildCells, and the cells have to exist before SetUp.
void QZ_Fault2D_3X::MakeDemo() {
  segments.clear();
  W = -2500, E = 2500, S = -500, N = 500;
  G = 30000, nu = 0.25f, Vs = 3270;
  run.mu0 = 0.6, run.V0 = 1e-6, run.Vc = 1e-8, run.eps = 1e-5;
  run.h0 = 315576, run.hmax = 3155760, run.stepsPerRecord = 5, run.endTime = 800;
  auto s = std::make_unique<QZ_FaultSeg_2D>();
  s->kind = 0;
  s->rake = 0;
  s->Vpl = static_cast<float>(0.1 / 31557600.0);
  s->length = 5000;
  s->name = "Fault";
  s->Allocate(100);
  for (int i = 0; i <= 100; ++i) {
    s->nodes[2 * i] = -2500 + 50.0 * i;
    s->nodes[2 * i + 1] = 0;
    s->distance[i] = 50.0f * i;
  }
  for (int j = 0; j < 100; ++j) {
    s->angle[j] = 0;
    s->values[kSegA][j] = 0.015f;
    s->values[kSegB][j] = 0.02f;
    s->values[kSegDc][j] = 0.005f;
    s->values[kSegAlpha][j] = 0.2f;
    // Multiplied by 31557600 s this is 0.008 per year; the starting velocity in the next line is
    // 0.001 per year, stored as a logarithm.
    s->values[kSegVpl][j] = 2.535046894625026e-10f;
    s->values[kSegLogV][j] = static_cast<float>(std::log10(3.168808781402895e-11));
    s->values[kSegMu][j] = 0;
    s->values[kSegSigma][j] = 50;
    s->values[kSegSlip][j] = 0;
    s->values[kSegWeight][j] = 1;
    // Tapers b at both ends: from about 0.0107 up to 0.02 over the first 15 cells, and from 0.019
    // down to 0.01 over the last 10. With a = 0.015, b exceeds a in the middle and falls below it
    // towards the ends, so slip can become unstable only away from them.
    if (j < 15) s->values[kSegB][j] = 0.01f + 0.01f * (j + 1) / 15.0f;
    if (j >= 90) s->values[kSegB][j] = 0.02f - 0.01f * (j - 89) / 10.0f;
  }
  segments.push_back(std::move(s));
  name = "Demo";
  BuildCells();
  SetUp();
}

namespace {
// Value i of a variable as the views show it (the scaled display values).
double Fault2DProfileValue(const QZ_Var1D* v, int i) {
  // DisplayData is not const, hence the cast. When it gives no value for i, the raw value times
  // the scale is used, and an index beyond both arrays yields 0.
  const double* d = const_cast<QZ_Var1D*>(v)->DisplayData();
  if (d && i < static_cast<int>(v->display.size())) return d[i];
  return v->values && i < v->count ? v->values[i] * v->scale : 0.0;
}
void Fault2DProfileRange(const QZ_Var1D* v, double* lo, double* hi) {
  *lo = v->vmin, *hi = v->vmax;
  // Callers divide by hi - lo, so a flat range is widened: 5 to 5 becomes 5 to 6.
  if (!(*hi > *lo)) *hi = *lo + 1;
}
std::string Fault2DProfileTitle(const QZ_Var1D* v) { return v->name + ", " + v->unit; }
}  // namespace

// Draws up to two variables against distance along the faults, the first in red with its axis on
// the left, the second in blue on the right. Each is scaled to its own range. Returns the drawing
// units per metre, also when nothing is drawn.
double QZ_Fault2D_3X::DrawProfileAlong(platform::DC* dc, int x, int y, int w, int h,
                                       QZ_Var1D* first, QZ_Var1D* second) {
  const double s = L > 0 ? w / static_cast<double>(L) : 0.0;
  if (!dc || !first || !(s > 0)) return s;
  {
    platform::PenSelect thin(*dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 0)));
    dc->MoveTo(x, y - h / 2);
    dc->LineTo(x + w, y - h / 2);
  }
  QZ_Var1D* vars[2] = {first, second};
  const platform::COLORREF colours[2] = {platform::RGB(255, 0, 0), platform::RGB(0, 0, 255)};
  for (int q = 0; q < 2; ++q) {
    QZ_Var1D* v = vars[q];
    if (!v) continue;
    double lo, hi;
    Fault2DProfileRange(v, &lo, &hi);
    platform::PenSelect pen(*dc, platform::Pen(platform::PS_SOLID, 10, colours[q]));
    double origin = x;
    int ordinal = 0;
    for (const auto& seg : segments) {
      if (seg->kind != 0) continue;
      // Must advance for fault segments only, as in BuildCells, or the cells would be matched to
      // the wrong segment.
      ++ordinal;
      std::vector<platform::POINT> p;
      for (int k = 0; k < nRec; ++k) {
        if (rec[k].segment != ordinal) continue;
        // Values beyond the variable's range are held at the border so that the curve stays inside
        // the frame.
        const double val = std::clamp(Fault2DProfileValue(v, rec[k].cell), lo, hi);
        p.push_back({static_cast<int>(origin + s * rec[k].pos[0]),
                     static_cast<int>(y - h + (val - lo) / (hi - lo) * h)});
      }
      if (p.size() > 1) dc->Polyline(p.data(), static_cast<int>(p.size()));
      // Positions within a segment start again at 0, so the origin moves on by the segment's
      // length. Every segment gets its own polyline, and no line joins two of them.
      origin += s * seg->length;
      // Segment boundaries are the same for both variables and are drawn only in the first pass.
      if (q == 0) {
        platform::PenSelect axis(*dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 0)));
        dc->MoveTo(static_cast<int>(origin), y - h);
        dc->LineTo(static_cast<int>(origin), y);
      }
    }
    if (q == 0)
      DrawAxisY(*dc, x, y - h, h, -1, static_cast<float>(lo), static_cast<float>(hi), 2,
                Fault2DProfileTitle(v).c_str(), colours[0]);
    else
      DrawAxisY(*dc, x + w, y - h, h, 1, static_cast<float>(lo), static_cast<float>(hi), 2,
                Fault2DProfileTitle(v).c_str(), colours[1]);
  }
  DrawAxisX(*dc, x, y - h, w, -1, 0.0f, L / 1000.0f, 10, "Distance, km");
  DrawAxisX(*dc, x, y, w, 1, 0.0f, L / 1000.0f, -10, "");
  return s;
}

// The same profile turned on its side: distance runs from y towards y - h and values run across
// the width. Returns the units per metre along h.
double QZ_Fault2D_3X::DrawProfileDown(platform::DC* dc, int x, int y, int w, int h, QZ_Var1D* first,
                                      QZ_Var1D* second) {
  const double s = L > 0 ? h / static_cast<double>(L) : 0.0;
  if (!dc || !first || !(s > 0)) return s;
  {
    platform::PenSelect thin(*dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 0)));
    dc->MoveTo(x + w / 2, y);
    dc->LineTo(x + w / 2, y - h);
  }
  QZ_Var1D* vars[2] = {first, second};
  const platform::COLORREF colours[2] = {platform::RGB(255, 0, 0), platform::RGB(0, 0, 255)};
  double lo2 = 0, hi2 = 1;
  for (int q = 0; q < 2; ++q) {
    QZ_Var1D* v = vars[q];
    if (!v) continue;
    double lo, hi;
    Fault2DProfileRange(v, &lo, &hi);
    // The second variable's range is kept for the a - b curve, which is drawn after this loop.
    if (q == 1) lo2 = lo, hi2 = hi;
    platform::PenSelect pen(*dc, platform::Pen(platform::PS_SOLID, 10, colours[q]));
    double origin = y;
    int ordinal = 0;
    for (const auto& seg : segments) {
      if (seg->kind != 0) continue;
      ++ordinal;
      std::vector<platform::POINT> p;
      for (int k = 0; k < nRec; ++k) {
        if (rec[k].segment != ordinal) continue;
        const double val = std::clamp(Fault2DProfileValue(v, rec[k].cell), lo, hi);
        p.push_back({static_cast<int>(x + (val - lo) / (hi - lo) * w),
                     static_cast<int>(origin - s * rec[k].pos[0])});
      }
      if (p.size() > 1) dc->Polyline(p.data(), static_cast<int>(p.size()));
      origin -= s * seg->length;
      if (q == 0) {
        platform::PenSelect axis(*dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 0)));
        dc->MoveTo(x, static_cast<int>(origin));
        dc->LineTo(x + w, static_cast<int>(origin));
      }
    }
    if (q == 0)
      DrawAxisX(*dc, x, y, w, 1, static_cast<float>(lo), static_cast<float>(hi), 2,
                Fault2DProfileTitle(v).c_str(), colours[0]);
    else
      DrawAxisX(*dc, x, y - h, w, -1, static_cast<float>(lo), static_cast<float>(hi), 2,
                Fault2DProfileTitle(v).c_str(), colours[1]);
  }
  // a - b on the scale of b when the two are a and b.
  if (second && first->name == "a" && second->name == "b") {
    platform::PenSelect pen(*dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(255, 0, 255)));
    std::vector<platform::POINT> p;
    // Uses the position along all faults, measured from y, so this curve is one polyline across
    // the segments, unlike those above.
    for (int k = 0; k < nRec; ++k) {
      const double v = std::clamp(
          Fault2DProfileValue(first, rec[k].cell) - Fault2DProfileValue(second, rec[k].cell), lo2,
          hi2);
      p.push_back({static_cast<int>(x + (v - lo2) / (hi2 - lo2) * w),
                   static_cast<int>(y - s * rec[k].pos[1])});
    }
    if (p.size() > 1) dc->Polyline(p.data(), static_cast<int>(p.size()));
  }
  // The limits are given in reverse because distance 0 lies at y, the far end of the axis from its
  // start at y - h.
  DrawAxisY(*dc, x, y - h, h, -1, L / 1000.0f, 0.0f, -10, "");
  return s;
}
