// Source spectra of an event set: the model of Mw, fc and n (and Q(f)) fitted
// to the displacement spectrum of each trace's phase window, the rupture
// dimension and stress drop from fc, the event's results over the accepted
// traces and the fit and spectra tables of the waveform window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ColumnFit.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/WaveData.h"
#include "waveform/WaveSpectrumPlot.h"

namespace {

// The fit in progress of the general least-squares path (Q and alpha
// fitted): the residual models take no context of their own, so each
// thread keeps its own and sets fitted side by side share nothing.
struct SourceFitContext {
  // Private copy of the settings: in model 4 each residual call writes its trial Q and alpha here,
  // so the caller's settings stay as they were.
  QZ_SpectrumSettings s;
  double r = 0;
  int model = 3;
  // Borrowed pointer. SourceFitTrace sets it together with the other members just before it starts
  // the driver.
  const QZ_WaveTrace* trace = nullptr;
};
thread_local SourceFitContext g_sourceFit;

// Callback of the general driver: the points come from QZ_FitKit's buffers and the rest from
// g_sourceFit. p holds Mw and fc, then n in model 3, or Q and alpha in model 4; in the other
// models n stays at the settings' value. Each residual is observed minus model, both as log10.
void SourceFitResiduals(int m, int, const float* p, float* residual) {
  const std::vector<float>& x = QZ_FitKit::BufferX();
  const std::vector<float>& y = QZ_FitKit::BufferY();
  SourceFitContext& c = g_sourceFit;
  const float mw = p[0], fc = p[1];
  const float n = c.model == 3 ? p[2] : c.s.n;
  // The driver varies the size of Q, but a negative qp0 in the settings must stay negative, so the
  // sign is put back on each trial value.
  if (c.model == 4) c.s.qp0 = c.s.qp0 < 0 ? -std::fabs(p[2]) : p[2], c.s.alpha = p[3];
  for (int i = 0; i < m; ++i) {
    double att = 0, src = 0;
    // A trial fc of zero or less counts as zero amplitude. The floor below turns that into -30, so
    // with y = -3 the residual is 27 and the step looks bad to the driver instead of giving a NaN.
    const float a =
        fc > 0 ? QZ_ModelSpectralAmplitude(c.s, mw, fc, n, c.r, x[size_t(i)], &att, &src, c.trace)
               : 0.0f;
    residual[i] = float(y[size_t(i)] - std::log10(std::max(double(a), 1e-30)));
  }
}

// One trace's fitted source: Mw, fc, n, Q, alpha and the residual variance
// (negative: no fit).
struct SourceFitOutcome {
  double mw = 0, fc = 0, n = 0, q = 0, alpha = 0, var = -1;
};

// Models 2 and 3. The model's log10 amplitude is 1.5 Mw + path(f) +
// log10 S(f), S = (1 + (f / fc)^(gamma n))^(-1 / gamma), with the path part
// fixed: Mw enters linearly, so for each (fc, n) the best Mw is the mean of
// d = y - path - log10 S and the fit is a least-squares problem in u = ln fc
// (and n) alone (variable projection). A scan of u over the data's band
// finds the basin, Levenberg-Marquardt steps with the analytic derivatives
// of the projected residuals finish it; every evaluation is one pass of an
// exp and a log per point.
class SourceFitSeparable {
public:
  // f must be above zero, which SourceFitTrace checks before it builds this object. ln f is taken
  // once here, because Evaluate needs only its distance from u.
  SourceFitSeparable(const double* f, const double* d, int m, double gamma)
      : lf_(size_t(m)), d_(d, d + m), m_(m), gamma_(gamma) {
    for (int i = 0; i < m; ++i) lf_[size_t(i)] = std::log(f[i]);
  }

  // Sums of one evaluation at (u, n): the cost (sum of squared projected
  // residuals), the mean of d - log10 S (1.5 Mw), and the normal equations
  // a (2 x 2, symmetric) and b of the step in (u, n).
  struct Sums {
    double cost = 0, mean = 0, a[3] = {0, 0, 0}, b[2] = {0, 0};
  };
  // With x = gamma n ln(f / fc), the source term is log10 S = -ln(1 + e^x) / (gamma ln 10). At f =
  // fc and gamma = 1 this is -0.301, half the low-frequency amplitude. One pass collects raw sums,
  // and the mean is projected out of them afterwards.
  Sums Evaluate(double u, double n) const {
    // Gamma must not be zero here; the caller replaces a zero setting by 1.
    const double gn = gamma_ * n, inv = 1.0 / (gamma_ * M_LN10);
    double se = 0, see = 0, su = 0, sn = 0, suu = 0, sun = 0, snn = 0, sue = 0, sne = 0;
    // Taking the first value off all points keeps the sums small, so the difference in the cost
    // loses fewer digits. The shift cancels in the cost and is added back to the mean.
    const double shift = d_[0];
    for (int i = 0; i < m_; ++i) {
      const double t = lf_[size_t(i)] - u, x = gn * t;
      // log(1 + ex) in place of log1p: the softplus needs its absolute
      // error only (below 1e-16), and log is the cheaper of the two.
      const double ex = std::exp(-std::fabs(x));
      // The exponent is never positive, so nothing overflows: at x = 800, ex is 0 and the result
      // is 800. For negative x the first term is 0 and ex is e^x itself.
      const double softplus = std::max(x, 0.0) + std::log(1.0 + ex);
      // The derivative of the softplus, e^x / (1 + e^x), written for each sign of x in terms of ex
      // to keep it free of overflow too.
      const double sigma = x > 0 ? 1.0 / (1.0 + ex) : ex / (1.0 + ex);
      const double e = d_[size_t(i)] - shift + softplus * inv;
      // Derivatives of log10 S by u and by n. The residual e contains -log10 S, so a step that
      // solves a * step = b with these columns lowers the residuals.
      const double gu = n * sigma / M_LN10, gnn = -sigma * t / M_LN10;
      se += e, see += e * e;
      su += gu, sn += gnn;
      suu += gu * gu, sun += gu * gnn, snn += gnn * gnn;
      sue += gu * e, sne += gnn * e;
    }
    Sums s;
    const double m = m_, me = se / m;
    s.mean = me + shift;
    // Sum of squares about the mean. For a near-perfect fit rounding can push the difference below
    // zero, hence the clamp.
    s.cost = std::max(0.0, see - se * me);
    // Taking the mean out of each derivative column is what eliminates Mw: these are the normal
    // equations as if Mw were refitted at every step.
    s.a[0] = suu - su * su / m;
    s.a[1] = sun - su * sn / m;
    s.a[2] = snn - sn * sn / m;
    s.b[0] = sue - me * su;
    s.b[1] = sne - me * sn;
    return s;
  }

  // The fit from the start values: u = ln fc and n (n held when !freeN).
  void Fit(double* u, double* n, bool freeN, Sums* out) const {
    Sums at = Evaluate(*u, *n);
    // The damping falls by a factor 5 after an accepted step, towards a Gauss-Newton step, and
    // grows by 8 after a rejected one, towards a short and cautious step.
    double lambda = 1e-3;
    for (int it = 0; it < 200; ++it) {
      double du = 0, dn = 0;
      // The tiny addend keeps the divisor above zero when the data do not depend on a parameter at
      // all, as when all points lie so far below fc that sigma vanishes.
      const double a0 = at.a[0] * (1 + lambda) + 1e-300, a2 = at.a[2] * (1 + lambda) + 1e-300;
      if (freeN) {
        const double det = a0 * a2 - at.a[1] * at.a[1];
        // Written as a negated comparison so that a NaN determinant ends the loop as well.
        if (!(std::fabs(det) > 0)) break;
        du = (a2 * at.b[0] - at.a[1] * at.b[1]) / det;
        dn = (a0 * at.b[1] - at.a[1] * at.b[0]) / det;
      } else {
        du = at.b[0] / a0;
      }
      if (!std::isfinite(du) || !std::isfinite(dn)) break;
      // Steps of ln fc beyond a factor e^2 go nowhere useful at once.
      const double big = std::max(std::fabs(du) / 2, std::fabs(dn) / 2);
      // Both parts are scaled alike, so the direction is kept and the larger one becomes 2: du =
      // 6, dn = 1 turns into 2 and 0.33.
      if (big > 1) du /= big, dn /= big;
      const Sums next = Evaluate(*u + du, *n + dn);
      // Only a strictly lower cost is taken over, and u, n and the sums change together. On return
      // the sums therefore belong to the returned u and n, and the caller can read Mw and the
      // variance from them.
      if (next.cost < at.cost) {
        const double gain = at.cost - next.cost;
        *u += du, *n += dn;
        at = next;
        lambda = std::max(lambda * 0.2, 1e-12);
        // Done when the cost gains next to nothing relative to its size, or when both steps are
        // negligible.
        if (gain <= 1e-14 * std::max(at.cost, 1e-300) + 1e-300 ||
            (std::fabs(du) < 1e-10 && std::fabs(dn) < 1e-10))
          break;
      } else {
        lambda *= 8;
        // From the starting value, 17 rejections in a row reach this limit. By then the steps are
        // too short to matter and the current point is taken as the minimum.
        if (lambda > 1e12) break;
      }
    }
    *out = at;
  }

  int Count() const { return m_; }

private:
  // ln f, and the observed log10 amplitude less the path term, point by point.
  std::vector<double> lf_, d_;
  int m_;
  double gamma_;
};

// The fit of one trace's spectrum y over the points (fx, fy): models 2 and
// 3 by the separable fit, the others by the general least-squares driver.
SourceFitOutcome SourceFitTrace(const QZ_SpectrumSettings& s, double r, const QZ_WaveTrace& t,
                                const std::vector<double>& fx, const std::vector<double>& fy,
                                double mag) {
  // Starts with a negative variance, so an early return reads as "no fit".
  SourceFitOutcome o;
  const int count = int(fx.size());
  if (s.fitModel == 2 || s.fitModel == 3) {
    std::vector<double> d(static_cast<size_t>(count));
    bool finite = true;
    // Stops at the first point that has no finite path-corrected value or no logarithm of its
    // frequency. The trace then goes to the general driver below instead.
    for (int k = 0; k < count && finite; ++k) {
      d[size_t(k)] = fy[size_t(k)] - QZ_ModelPathLog10(s, r, fx[size_t(k)], &t);
      finite = std::isfinite(d[size_t(k)]) && fx[size_t(k)] > 0;
    }
    if (finite) {
      const double gamma = s.gamma != 0 ? s.gamma : 1.0;
      const SourceFitSeparable fit(fx.data(), d.data(), count, gamma);
      // The scan of fc over the data's band widened by 2 each way (steps of
      // about a factor 1.6), at the settings' n, with the start value the
      // magnitude gives.
      const double lo = std::log(fx.front() / 2), hi = std::log(fx.back() * 2);
      const double n0 = s.n;
      // Start value of the corner: 1 Hz at magnitude 4 and ten times more for every three
      // magnitudes less, so 10 Hz at magnitude 1.
      double bestU = std::log(std::pow(10.0, (4 - mag) / 3)), bestCost = HUGE_VAL;
      // A start value that is not finite keeps the cost at HUGE_VAL, so a scan point replaces it.
      if (std::isfinite(bestU)) bestCost = fit.Evaluate(bestU, n0).cost;
      // Eight steps give nine trial corners, both ends included. A band of 1 to 10 Hz is scanned
      // from 0.5 to 20 Hz, each step a factor 40^(1/8), about 1.59.
      constexpr int kScan = 8;
      for (int k = 0; k <= kScan; ++k) {
        const double u = lo + (hi - lo) * k / kScan;
        const double c = fit.Evaluate(u, n0).cost;
        if (c < bestCost) bestCost = c, bestU = u;
      }
      double u = bestU, n = n0;
      SourceFitSeparable::Sums at;
      fit.Fit(&u, &n, s.fitModel == 3, &at);
      // Mw counts as an unknown although Fit never steps in it, because the projection uses up one
      // degree of freedom for it.
      const int unknowns = s.fitModel == 3 ? 3 : 2;
      // The mean of d - log10 S is 1.5 Mw, the only place where Mw appears in the separable model.
      o.mw = at.mean / 1.5;
      o.fc = std::exp(u);
      o.n = s.fitModel == 3 ? n : s.n;
      o.q = std::fabs(s.qp0);
      o.alpha = s.alpha;
      o.var = count > unknowns ? at.cost / (count - unknowns) : 0.0;
      // A result that is not finite is turned into "no fit", so the caller has just the variance
      // to test.
      if (!std::isfinite(o.mw) || !std::isfinite(o.fc) || !std::isfinite(o.var)) o.var = -1;
      return o;
    }
  }
  // The whole context has to be in place before FitNonlinear runs, since the residual callback has
  // no other way to learn the settings, distance, model and trace.
  g_sourceFit.s = s;
  g_sourceFit.r = r;
  g_sourceFit.model = s.fitModel;
  g_sourceFit.trace = &t;
  double p[8] = {mag, std::pow(10.0, (4 - mag) / 3), s.n, 0, 0, 0, 0, 0};
  int unknowns = 3;
  // Model 2 gets here only when the separable fit was ruled out by its data. Two unknowns leave n
  // at the settings' value.
  if (s.fitModel == 2) unknowns = 2;
  // Model 4 reuses the third slot for the size of Q, with n fixed. The callback restores the sign
  // of qp0.
  if (s.fitModel == 4) p[2] = std::fabs(s.qp0), p[3] = s.alpha, unknowns = 4;
  const double var =
      QZ_FitKit::FitNonlinear(fx.data(), fy.data(), count, SourceFitResiduals, p, unknowns);
  // The negated test also refuses a NaN variance. The outcome is still the empty one at this
  // point.
  if (!(var >= 0) || !std::isfinite(p[0]) || !std::isfinite(p[1])) return o;
  o.mw = p[0], o.fc = p[1];
  o.n = s.fitModel == 3 ? p[2] : s.n;
  o.q = s.fitModel == 4 ? p[2] : std::fabs(s.qp0);
  o.alpha = s.fitModel == 4 ? p[3] : s.alpha;
  o.var = var;
  return o;
}

// Rupture coefficients (kP, kS) at Vr/Vs of the two models.
void SourceFitCoefficients(int model, double vr, double* kp, double* ks) {
  // Ten values at ratios 0.15, 0.30 up to 1.50. The tables below have fifteen, at 0.1, 0.2 up to
  // 1.5; count and step must be changed along with them.
  static const double crackS[10] = {0.96, 0.88, 0.80, 0.72, 0.54, 0.21, 0.17, 0.14, 0.12, 0.10};
  static const double sourceP[15] = {0.118, 0.134, 0.150, 0.166, 0.181, 0.197, 0.224, 0.239,
                                     0.255, 0.271, 0.286, 0.302, 0.318, 0.334, 0.350};
  static const double sourceS[15] = {0.167, 0.188, 0.208, 0.229, 0.250, 0.271, 0.288, 0.302,
                                     0.317, 0.331, 0.345, 0.360, 0.374, 0.388, 0.403};
  const int count = model == 0 ? 10 : 15;
  const double step = model == 0 ? 0.15 : 0.1;
  auto look = [&](const double* table) {
    // Entry 0 belongs to one step, not to zero. Smaller ratios get the first entry and, further
    // down, ratios past the table get the last one.
    if (vr <= step) return table[0];
    for (int i = 1; i < count; ++i) {
      const double at = step * (i + 1);
      // The tolerance lets a ratio that sits on a table node match it despite rounding.
      if (at >= vr - 1e-12) {
        // Linear weight between two nodes. With step 0.1, a ratio of 0.85 stops at i = 8 with w =
        // 0.5, so kP lies halfway between 0.239 and 0.255, at 0.247.
        const double w = (vr - step * i) / step;
        return table[i - 1] + w * (table[i] - table[i - 1]);
      }
    }
    return table[count - 1];
  };
  // Model 0 has a table for S only, and its P coefficient is 1.5 times that value.
  if (model == 0) {
    *ks = look(crackS);
    *kp = 1.5 * *ks;
  } else {
    *kp = look(sourceP);
    *ks = look(sourceS);
  }
}

// One accepted trace. The rows are built with a positional brace list in SpectraQAndSiteTerms, so
// the order of the fields must stay in step with it.
struct SourceFitRow {
  double sn, mw, fc, n, q, alpha, d, sd, r, se, aic;
  // 2 for Z, 1 for N or T, 0 for the others.
  int cmp;
  // Zero at first; filled in only for a table, once the event's own results are known.
  double ampT, ampM, site;
  // The full log10 spectrum, not just the fit band, because the spectra table lists every bin
  // after the first.
  std::vector<float> y;
  double step;
  const QZ_WaveTrace* trace;
};

// Sum and extremes of one quantity. The limits start reversed, so the first value added sets both.
struct SourceFitAcc {
  double sum = 0, least = 1e25, greatest = -1e25;
  void Add(double v) {
    sum += v;
    least = std::min(least, v);
    greatest = std::max(greatest, v);
  }
};

// Takes its own copy because it sorts. An even count averages the middle two: 1, 2, 4, 9 gives 3.
// An empty set gives 0.
double SourceFitMedian(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

}  // namespace

// Runs in stages: choose traces, fit each one, reduce the rows to event values in s, then fill the
// table if there is one. The settings are input and output at once. Mode 0 writes the table of
// fits and other modes the table of spectra. The return value is the number of accepted traces,
// even when the table could not be allocated.
int QZ_WaveData::SpectraQAndSiteTerms(QZ_SpectrumSettings& s, QZ_MultiVarObj* table, int mode) {
  SourceFitAcc sn, mw, fc, nn, q, al, sd, dd, aic, se;
  double distSum = 0;
  s.distanceRange[0] = 1e10f;
  s.distanceRange[1] = -1e10f;
  const bool sType = (s.phase & 2) != 0;
  std::vector<SourceFitRow> rows;
  const int current = GetCurrentTraceIndex();
  for (auto& stp : stations) {
    CStationObj* st = stp.get();
    if (!st->selected) continue;
    for (int i = 0; i < GetTraceCount(); ++i) {
      QZ_WaveTrace& t = *traces[size_t(i)];
      if (t.station != st) continue;
      // A negative index means all traces. Otherwise only the current trace is used, and the
      // component filter further down does not apply to it.
      if (s.traceIndex >= 0 && i != current) continue;
      if (st->distance > s.rmx) continue;
      const char band = t.hdr.channel[0], comp = t.hdr.channel[2];
      if (!((band == 'B' && (s.bandBits & 1)) || (band == 'S' && (s.bandBits & 2)))) continue;
      if (s.traceIndex < 0) {
        // strchr also finds the terminating zero of its string, so without the first test an empty
        // component letter would pass as horizontal.
        const bool horizontal = comp && std::strchr("ENRT", comp);
        if (!((horizontal && (s.componentBits & 1)) || (comp == 'Z' && (s.componentBits & 2))))
          continue;
      }
      const QZ_SacHeader* h = t.GetSacHeader();
      if (!h || !(h->delta > 0)) continue;
      // Taken before the noise and fit tests, so the range also covers traces that are dropped
      // later.
      s.distanceRange[0] = std::min(s.distanceRange[0], st->distance);
      s.distanceRange[1] = std::max(s.distanceRange[1], st->distance);
      // The smaller of the header's count and the samples held, so that no window reads past the
      // data.
      const int npts = std::min(h->npts, t.GetSampleCount());
      auto index = [&](double time) { return int((time - h->b) / h->delta); };
      // A window has at least five samples, which keeps the mean level below from dividing by
      // zero. This minimum can push the end past the data, so both ends are checked before use.
      auto window = [&](double from, double to, int* a, int* b) {
        *a = std::max(0, index(from));
        *b = std::max(std::min(npts, index(to)), *a + 5);
      };
      int na = 0, nb = 0, sa = 0, sb = 0;
      // The noise window is as long as the span from t1 to t2 and ends at t1: with t1 = 20 and t2
      // = 32 it covers 8 to 20.
      window(h->t1 - (h->t2 - h->t1), h->t1, &na, &nb);
      window(h->t1, h->t1 + s.pWindowEnd, &sa, &sb);
      if (nb >= npts || sb >= npts) continue;
      auto level = [&](int a, int b) {
        double sum = 0;
        for (int k = a; k < b; ++k) sum += std::fabs(t.samples[size_t(k)]);
        return sum / (b - a);
      };
      const double noise = level(na, nb);
      // Zero noise gives a ratio of 0 rather than infinity, so with a positive limit such a trace
      // is dropped.
      const double ratio = noise > 0 ? level(sa, sb) / noise : 0.0;
      if (ratio < s.snMin) continue;
      int a = sa, b = sb;
      if (s.phase == 1) a = index(h->t1 + s.pWindowStart), b = index(h->t1 + s.pWindowEnd);
      if (s.phase == 2) a = index(h->t2 + s.sWindowStart), b = index(h->t2 + s.sWindowEnd);
      if (s.phase == 3) a = index(h->t1 + s.pWindowStart), b = index(h->t2 + s.sWindowEnd);
      a = std::max(a, 0);
      b = std::min(b, npts);
      // Also catches windows whose end lies before their start, since the difference is then
      // negative.
      if (b - a < 256) continue;
      const QZ_TraceSpectra sp =
          QZ_DisplacementSpectra(t, s, a, b - a, false, true, s.estimator == 1, s.estimator != 1);
      // This choice follows the same estimator test as the two flags passed above; change them
      // together.
      const std::vector<float>& y = s.estimator == 1 ? sp.fft : sp.ar;
      const double df = s.estimator == 1 ? sp.fftStep : sp.arStep;
      const int m = int(y.size());
      if (m < 4 || !(df > 0)) continue;
      // Both lengths go from kilometres to metres: a distance of 30 and a depth of 40 give 50000.
      // The row stores it in kilometres again.
      const double r = std::hypot(1000.0 * st->distance, 1000.0 * h->evdp);
      // The fit over the fit band (bin i at i df).
      const int i1 = std::max(1, int(s.fitBandLow / df));
      // The bin at last is left out. With df = 0.25 and a band of 1 to 10 Hz, i1 is 4, last is 40,
      // and the 36 points run from 1 to 9.75 Hz. Bin 0 is never used, as zero frequency has no
      // logarithm.
      const int last = std::min(m - 1, int(s.fitBandHigh / df));
      const int count = last - i1;
      // Four points leave one degree of freedom for the three unknowns of model 3.
      if (count < 4) continue;
      std::vector<double> fx(static_cast<size_t>(count), 0.0), fy(static_cast<size_t>(count), 0.0);
      for (int k = 0; k < count; ++k)
        fx[size_t(k)] = (i1 + k) * df, fy[size_t(k)] = y[size_t(i1 + k)];
      // -12345 is SAC's mark for an unset header field. The fallback s.mw[0] is rewritten at the
      // end of this function, so a later run then starts from the earlier result.
      const double mag = h->user0 > -12345 ? h->user0 : s.mw[0];
      const SourceFitOutcome fit = SourceFitTrace(s, r, t, fx, fy, mag);
      if (!(fit.var >= 0)) continue;
      // Standard error of the fit in log10 units; the next line builds the AIC from its square,
      // floored so that a perfect fit has a logarithm.
      const double seV = std::sqrt(fit.var) / std::sqrt(double(count));
      const double aicV = count * std::log(2 * M_PI * std::max(seV * seV, 1e-300));
      const double fcV = fit.fc;
      // A corner near the edge of the band is poorly constrained. For a band of 0.5 to 25 Hz only
      // corners from 1 to 20 Hz are accepted.
      if (!(fcV >= 2 * s.fitBandLow && fcV <= 0.8 * s.fitBandHigh)) continue;
      // Only accepted traces enter the means, which are divided by their count.
      sn.Add(ratio), se.Add(seV), aic.Add(aicV);
      double kp = 0, ks = 0;
      SourceFitCoefficients(s.ruptureModel, s.vrVs, &kp, &ks);
      double radius = ks * s.vs / fcV;
      if (s.phase == 1) radius = kp * s.vs / fcV;
      if (s.phase == 3) radius = (kp * s.vp + ks * s.vs) / 2 / fcV;
      // Velocities are in km/s, so the radius is in km and 2000 turns it into a diameter in
      // metres. With kS = 0.21, vs = 3.5 and fc = 5 the radius is 0.147 km and the diameter 294 m.
      const double dV = 2000 * radius;
      const double mo = std::pow(10.0, 1.5 * fit.mw + 9.05);
      // Moment in N m over the radius cubed, converted from Pa to MPa. Mw 2 gives about 1.12e12 N
      // m, and with a radius of 147 m a stress drop of about 0.15 MPa.
      const double sdV = 7.0 / 16.0 * mo / std::pow(dV / 2, 3) * 1e-6;
      const double nV = fit.n, qV = fit.q, aV = fit.alpha;
      mw.Add(fit.mw), fc.Add(fcV), nn.Add(nV), q.Add(qV), al.Add(aV), sd.Add(sdV), dd.Add(dV);
      distSum += st->distance;
      SourceFitRow row{ratio, fit.mw, fcV,
                       nV,    qV,     aV,
                       dV,    sdV,    r / 1000,
                       seV,   aicV,   comp == 'Z' ? 2 : (comp == 'N' || comp == 'T') ? 1 : 0,
                       0,     0,      0,
                       y,     df,     &t};
      rows.push_back(std::move(row));
    }
  }
  (void)sType;
  const int accepted = int(rows.size());
  s.traceCount = accepted;
  // Slot 0 gets the mean, slots 1 and 2 the least and greatest value. The event results below may
  // overwrite them.
  auto store = [&](float* out, const SourceFitAcc& acc) {
    out[0] = float(accepted > 0 ? acc.sum / accepted : 0);
    out[1] = float(acc.least);
    out[2] = float(acc.greatest);
  };
  // Stored even when no trace was accepted. The other results then keep their earlier values,
  // which is why callers test traceCount before reading them.
  store(s.sn, sn);
  if (accepted > 0) {
    store(s.mw, mw), store(s.fc, fc), store(s.nFit, nn), store(s.q0, q), store(s.alphaFit, al);
    store(s.stressDrop, sd), store(s.ruptureDimension, dd);
    store(s.aic, aic), store(s.se, se);
    s.distance = float(distSum / accepted);
  }
  // The event results over more than two traces: the medians, or the means
  // with their 95% limits, whether a table is asked for or not (a table
  // must not change the result).
  if (accepted > 2) {
    // Two-sided 95% limits leave 2.5% on each side. Five traces with a deviation of 0.2 give 2.776
    // * 0.2 / sqrt(5), about 0.25 either way.
    const double t95 = QZ_FitKit::StudentTInverse(0.975, accepted - 1);
    auto result = [&](double SourceFitRow::*field, float* out, bool bounds) {
      std::vector<double> v;
      v.reserve(rows.size());
      double mean = 0, var = 0;
      for (const SourceFitRow& r : rows) v.push_back(r.*field), mean += r.*field;
      mean /= accepted;
      for (double x : v) var += (x - mean) * (x - mean);
      const double sdev = std::sqrt(var / (accepted - 1));
      // With the median, or when no bounds are asked for, slots 1 and 2 still hold the least and
      // greatest values from store.
      if (s.statistic == 0) {
        const double half = t95 * sdev / std::sqrt(double(accepted));
        out[0] = float(mean);
        if (bounds) out[1] = float(mean - half), out[2] = float(mean + half);
      } else {
        out[0] = float(SourceFitMedian(std::move(v)));
      }
    };
    result(&SourceFitRow::sn, s.sn, true), result(&SourceFitRow::mw, s.mw, true);
    result(&SourceFitRow::fc, s.fc, true), result(&SourceFitRow::n, s.nFit, true);
    result(&SourceFitRow::q, s.q0, true), result(&SourceFitRow::alpha, s.alphaFit, true);
    result(&SourceFitRow::d, s.ruptureDimension, true);
    result(&SourceFitRow::sd, s.stressDrop, true);
    result(&SourceFitRow::se, s.se, false), result(&SourceFitRow::aic, s.aic, false);
  }
  // A null table is the normal way to refresh only the results in s, as the two sweeps below do.
  if (!table || accepted == 0) return accepted;
  // The site terms at the lower fit-band frequency.
  auto amp = [&](double m0, double f0, double n0, double rr, const QZ_WaveTrace* t) {
    double att = 0, src = 0;
    return std::log10(std::max(
        double(QZ_ModelSpectralAmplitude(s, float(m0), float(f0), float(n0), rr,
                                         std::max(double(s.fitBandLow), 1e-6), &att, &src, t)),
        1e-30));
  };
  // Needs the event results, so it runs after them. Each trace's own fit and the event's source
  // are evaluated over the same path; the site term is their log10 difference.
  for (SourceFitRow& row : rows) {
    row.ampT = amp(row.mw, row.fc, row.n, 1000 * row.r, row.trace);
    row.ampM = amp(s.mw[0], s.fc[0], s.nFit[0], 1000 * row.r, row.trace);
    row.site = row.ampT - row.ampM;
  }
  const std::string file = filePath;
  const QZ_SacHeader* h0 = traces.empty() ? nullptr : traces[0]->GetSacHeader();
  const double mag0 = h0 ? h0->user0 : 0, depth0 = h0 ? h0->evdp : 0;
  static const char* const kPhases[4] = {"--", "P-", "S-Lg", "All"};
  if (mode == 0) {
    const int columns = 16;
    if (!table->Allocate(21, accepted + 3) || table->rowCapacity < accepted + 3) return accepted;
    table->columnCount = columns;
    table->dataRowCount = accepted + 3;
    double** c = table->GetColumns();
    for (int j = 0; j < accepted; ++j) {
      const SourceFitRow& r = rows[size_t(j)];
      // The order here must match the descriptions in desc further down.
      const double v[16] = {double(j), r.sn, r.mw, r.fc,  r.n,           r.q,    r.alpha, r.d,
                            r.sd,      r.r,  r.se, r.aic, double(r.cmp), r.ampT, r.ampM,  r.site};
      for (int k = 0; k < columns; ++k) c[k][j] = v[k];
    }
    // Three rows follow the traces: mean, median and standard deviation. Columns 0 and 12 hold
    // labels rather than measurements, so they get running numbers and are skipped by the
    // statistics.
    for (int k = 0; k < 3; ++k) {
      c[0][accepted + k] = accepted + 1 + k;
      c[12][accepted + k] = accepted + 1 + k;
    }
    for (int col = 1; col < columns; ++col) {
      if (col == 12) continue;
      std::vector<double> v(c[col], c[col] + accepted);
      double mean = 0, var = 0;
      for (double x : v) mean += x;
      mean /= accepted;
      for (double x : v) var += (x - mean) * (x - mean);
      const double sdev = accepted > 1 ? std::sqrt(var / (accepted - 1)) : 0.0;
      // The same limit of more than two traces as for the event results; below it the three rows
      // hold zeros.
      const bool stats = accepted > 2;
      c[col][accepted] = stats ? mean : 0;
      c[col][accepted + 1] = stats ? SourceFitMedian(v) : 0;
      c[col][accepted + 2] = stats ? sdev : 0;
    }
    double rMax = 0, seLo = 1e300, seHi = -1e300, aLo = 1e300, aHi = -1e300;
    for (const SourceFitRow& r : rows) {
      rMax = std::max(rMax, r.r);
      seLo = std::min(seLo, r.se), seHi = std::max(seHi, r.se);
      aLo = std::min(aLo, r.aic), aHi = std::max(aHi, r.aic);
    }
    // The amplitude axes hang on the median model amplitude, rounded up: -3.4 gives -3 and an axis
    // from -13 to 0. Without statistics that median is 0, so the first trace is used.
    const double centre = std::ceil(c[14][accepted + 1] != 0 ? c[14][accepted + 1] : rows[0].ampM);
    struct Desc {
      const char* name;
      double lo, hi;
      const char* unit;
    };
    const Desc desc[16] = {{"#", 0, double(accepted - 1), " "},
                           {"SN", 0, 10, " "},
                           {"Mw", 0, 3, " "},
                           {"Fc", 0, 10, "Hz"},
                           {"n", 0, 5, " "},
                           {"Q0", 0, 1000, " "},
                           {"Alf", 0, 1, " "},
                           {"rD", 0, 10000, "m"},
                           {"SD", 0, 100, "MPa"},
                           {"R", 0, QZ_Math::CeilOneDigit(rMax), "km"},
                           {"SE", QZ_Math::FloorOneDigit(seLo), QZ_Math::CeilOneDigit(seHi), " "},
                           {"AIC", QZ_Math::FloorOneDigit(aLo), QZ_Math::CeilOneDigit(aHi), " "},
                           {"cmp", 0, 3, " "},
                           {"log(AmpT)", centre - 10, centre + 3, "mm*s"},
                           {"log(AmpM)", centre - 10, centre + 3, "mm*s"},
                           {"siteR", -1, 1, " "}};
    for (int k = 0; k < columns; ++k)
      table->vars[size_t(k)].Set(accepted + 3, desc[k].lo, desc[k].hi, desc[k].name, desc[k].unit,
                                 k == 0 ? 1 : 2);
    table->header[0] =
        platform::StrFormat("SACs file: %s, M%.2f, H%.2f", file.c_str(), mag0, depth0);
    table->header[1] = platform::StrFormat(
        "Option: Qp0=%.0f, Qp/Qs=%.2f, Q(f)=f^%.2f, Vp=%.2f, Vs=%.2f, Vg=%.2f, Vrup=%.2fVs, %s",
        s.qp0, s.qpQs, s.alpha, s.vp, s.vs, s.vg, s.vrVs, s.statistic == 0 ? "Mean" : "Median");
    // The clamp keeps an unexpected phase value inside the four names.
    table->header[2] = platform::StrFormat("        Gama=%.1f, S/N>=%.1f, Phase(Mo,Fc)=%s", s.gamma,
                                           s.snMin, kPhases[std::clamp(s.phase, 0, 3)]);
    std::string line = s.componentBits == 1   ? "H-components, "
                       : s.componentBits == 2 ? "V-components, "
                                              : "H- and V-components, ";
    if (s.estimator == 0)
      line += platform::StrFormat("AR spectrum Taper = %.2f", s.taper);
    else
      line +=
          platform::StrFormat("FFT spectrum Taper = %.2f, Smooth(%d)", s.taper, s.smoothingPoints);
    line += platform::StrFormat(", Minimum number of traces = %d", s.minimumTraces);
    table->header[3] = line;
    table->headerCount = 4;
    return accepted;
  }
  // The spectra table: observed and model amplitudes per accepted trace.
  int length = 0;
  // Spectra can differ in length; the longest sets the number of rows and the shorter ones are
  // filled up with zeros.
  for (const SourceFitRow& r : rows) length = std::max(length, int(r.y.size()));
  // Frequency, then an observed and a model column per trace, then the event's model with its path
  // and source parts: three traces make ten columns.
  const int columns = 2 * accepted + 4;
  if (!table->Allocate(columns, std::max(1000, length)) || table->rowCapacity < length)
    return accepted;
  table->columnCount = columns;
  // Bin 0 is left out because the frequency axis is logarithmic, so bin i goes to row i - 1.
  table->dataRowCount = length - 1;
  double** c = table->GetColumns();
  const double df = rows[0].step;
  const double meanR = 1000.0 * s.distance;
  for (int i = 1; i < length; ++i) {
    const double f = i * df;
    c[0][i - 1] = f;
    for (int j = 0; j < accepted; ++j) {
      const SourceFitRow& r = rows[size_t(j)];
      double att = 0, src = 0;
      // The spectra are kept as log10, while the model columns are linear amplitudes.
      c[2 * j + 1][i - 1] = i < int(r.y.size()) ? std::pow(10.0, double(r.y[size_t(i)])) : 0.0;
      c[2 * j + 2][i - 1] = QZ_ModelSpectralAmplitude(s, float(r.mw), float(r.fc), float(r.n),
                                                      1000 * r.r, f, &att, &src, r.trace);
    }
    double att = 0, src = 0;
    // This call also fills att and src for the last two columns, so they can be stored only after
    // it.
    c[columns - 3][i - 1] = QZ_ModelSpectralAmplitude(s, s.mw[0], s.fc[0], s.nFit[0], meanR, f,
                                                      &att, &src, rows[0].trace);
    c[columns - 2][i - 1] = att;
    c[columns - 1][i - 1] = src;
  }
  // The settings give decades, but the axis limits of a logarithmic column are plain values.
  const double lo = std::pow(10.0, s.psdDecadeMin), hi = std::pow(10.0, s.psdDecadeMax);
  table->vars[0].Set(length - 1, s.frequencyMin, s.frequencyMax, "f", " ", 1);
  table->vars[0].logMode = 1;
  // The last three columns are named first; of the rest, odd ones are observed and even ones
  // modelled.
  for (int k = 1; k < columns; ++k) {
    const char* name = k == columns - 3   ? "<PSD~>"
                       : k == columns - 2 ? "<PSD~>P"
                       : k == columns - 1 ? "<PSD~>S"
                       : k % 2            ? "PSD"
                                          : "PSD~";
    table->vars[size_t(k)].Set(length - 1, lo, hi, name, "mm*s", 2);
    table->vars[size_t(k)].logMode = 1;
  }
  table->header[0] = platform::StrFormat("SACs file: %s, M%.2f, H%.2f", file.c_str(), mag0, depth0);
  table->header[1] = s.componentChoice == 1   ? "E-components, "
                     : s.componentChoice == 2 ? "N-components, "
                                              : "Z-components, ";
  table->headerCount = 2;
  return accepted;
}

namespace {

std::string SourceFitComponentLine(const QZ_SpectrumSettings& s, const char* lead) {
  std::string line = std::string(lead) + (s.componentBits == 1   ? "H-components, "
                                          : s.componentBits == 2 ? "V-components, "
                                                                 : "H- and V-components, ");
  return line + (s.estimator == 0 ? "AR spectrum" : "FFT spectrum");
}

}  // namespace

// Repeats the whole analysis at 21 ratios from 0.5 to 1.5 and records rupture dimension and stress
// drop with their limits. It works by changing s.vrVs, which is put back at the end. Returns the
// number of rows, or 0 if the table cannot hold them.
int QZ_WaveData::RuptureVelocitySweep(QZ_SpectrumSettings& s, QZ_MultiVarObj* table) {
  if (!table || !table->Allocate(7, 24) || table->rowCapacity < 21) return 0;
  const float saved = s.vrVs;
  double** c = table->GetColumns();
  for (int i = 0; i <= 20; ++i) {
    s.vrVs = float(0.5 + 0.05 * i);
    SpectraQAndSiteTerms(s, nullptr, 0);
    // With no accepted trace the settings still hold values from an earlier run, so zeros are
    // written instead.
    const bool any = s.traceCount > 0;
    const double v[7] = {s.vrVs,
                         any ? s.ruptureDimension[0] : 0.0,
                         any ? s.ruptureDimension[1] : 0.0,
                         any ? s.ruptureDimension[2] : 0.0,
                         any ? s.stressDrop[0] : 0.0,
                         any ? s.stressDrop[1] : 0.0,
                         any ? s.stressDrop[2] : 0.0};
    for (int k = 0; k < 7; ++k) c[k][i] = v[k];
  }
  s.vrVs = saved;
  // Run once more with the caller's ratio; otherwise s would keep the results of the last step,
  // 1.5.
  SpectraQAndSiteTerms(s, nullptr, 0);
  table->columnCount = 7;
  table->dataRowCount = 21;
  const char* names[7] = {"Vr/Vs", "rD", "rDmin", "rDmax", "SD", "SDmin", "SDmax"};
  table->vars[0].Set(21, 0.5, 1.5, names[0], " ", 1);
  for (int k = 1; k <= 3; ++k) table->vars[size_t(k)].Set(21, 0, 10000, names[k], "m", 2);
  for (int k = 4; k <= 6; ++k) {
    table->vars[size_t(k)].Set(21, 0.01, 1000, names[k], "MPa", 2);
    table->vars[size_t(k)].logMode = 1;
  }
  const QZ_SacHeader* h0 = traces.empty() ? nullptr : traces[0]->GetSacHeader();
  static const char* const kPhases[4] = {"--", "P-", "S-Lg", "All"};
  table->header[0] = platform::StrFormat("SACs file: %s, M%.2f, H%.2f", filePath.c_str(),
                                         h0 ? h0->user0 : 0.0f, h0 ? h0->evdp : 0.0f);
  table->header[1] = platform::StrFormat(
      "Option: Qp0=%.0f, Qp/Qs=%.2f, Q(f)=f^%.2f, Vp=%.2f, Vs=%.2f, Vg=%.2f, %s", s.qp0, s.qpQs,
      s.alpha, s.vp, s.vs, s.vg, s.statistic == 0 ? "Mean" : "Median");
  table->header[2] = platform::StrFormat("        Gama=%.1f, S/N>=%.1f, Phase(Mo,Fc)=%s", s.gamma,
                                         s.snMin, kPhases[std::clamp(s.phase, 0, 3)]);
  table->header[3] = SourceFitComponentLine(s, "       ");
  table->headerCount = 4;
  return 21;
}

// Maps the fit's standard error over alpha (rows, 0.1 to 1.0) and Q0 (columns, 100 to 1000). Each
// of the 361 cells is a complete run over the event set. In models 2 and 3 the pair is held fixed
// during the fit; model 4 only starts from it.
int QZ_WaveData::AttenuationErrorGrid(QZ_SpectrumSettings& s, QZ_MultiVarObj* table) {
  const int nq = 19, na = 19;
  if (!table || !table->Allocate(nq + 1, na + 2) || table->rowCapacity < na) return 0;
  const float savedQ = s.qp0, savedA = s.alpha;
  double** c = table->GetColumns();
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < na; ++i) {
    const double alpha = 0.1 + 0.05 * i;
    c[0][i] = alpha;
    for (int k = 0; k < nq; ++k) {
      s.qp0 = float(100 + 50 * k);
      s.alpha = float(alpha);
      SpectraQAndSiteTerms(s, nullptr, 0);
      const double v = s.traceCount > 0 ? s.se[0] : 0.0;
      c[k + 1][i] = v;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
  }
  // Q and alpha must be restored before the run below, which brings the results in s back in line
  // with them.
  s.qp0 = savedQ;
  s.alpha = savedA;
  SpectraQAndSiteTerms(s, nullptr, 0);
  table->columnCount = nq + 1;
  table->dataRowCount = na;
  table->vars[0].Set(na, 0.1, 1.0, "Alfa", " ", 1);
  for (int k = 0; k < nq; ++k) {
    // The same formula as the Q set in the loop above, so each column's label matches the value it
    // was computed with.
    const std::string name = platform::StrFormat("SE|Q0=%.0f", 100.0 + 50 * k);
    table->vars[size_t(k + 1)].Set(na, QZ_Math::FloorOneDigit(lo), QZ_Math::CeilOneDigit(hi),
                                   name.c_str(), " ", 2);
  }
  const QZ_SacHeader* h0 = traces.empty() ? nullptr : traces[0]->GetSacHeader();
  table->header[0] = platform::StrFormat("SACs file: %s, M%.2f, H%.2f", filePath.c_str(),
                                         h0 ? h0->user0 : 0.0f, h0 ? h0->evdp : 0.0f);
  table->header[1] = platform::StrFormat(
      "Option: Qp0=%.0f, Qp/Qs=%.2f, Vr=%.2fVs, Vp=%.2f, Vs=%.2f, Vg=%.2f, %s", s.qp0, s.qpQs,
      s.vrVs, s.vp, s.vs, s.vg, s.statistic == 0 ? "Mean" : "Median");
  table->header[2] = platform::StrFormat("        Gama=%.1f, S/N>=%.1f", s.gamma, s.snMin);
  table->header[3] = SourceFitComponentLine(s, "       ");
  table->headerCount = 4;
  return 1;
}

// One column of log10 spectrum per matching trace of the selected stations, computed over the
// samples in view. Returns 0 without a table, for a component choice outside 1 to 3, or when no
// trace gives a spectrum.
int QZ_WaveData::ComponentSpectraTable(QZ_SpectrumSettings& s, QZ_MultiVarObj* table) {
  if (!table || s.componentChoice < 1 || s.componentChoice > 3) return 0;
  const int start = int(std::max<int64_t>(0, display.firstSample));
  const int length = int(std::max<int64_t>(1, display.lastSample - display.firstSample));
  // The largest power of two that fits the view, at least 32: 3000 samples give 2048, and so 1040
  // rows.
  int power = 32;
  while (power * 2 <= length) power *= 2;
  const int rows = power / 2 + 16;
  // Each choice accepts two letters, so R counts with E, T with N and U with Z.
  const char* wanted = s.componentChoice == 1 ? "ER" : s.componentChoice == 2 ? "NT" : "UZ";
  std::vector<std::vector<float>> spectra;
  std::vector<float> distances;
  double delta = 0;
  int m = 0;
  for (auto& stp : stations) {
    if (!stp->selected) continue;
    for (auto& t : traces) {
      // The test for an empty letter is needed before strchr, which would find the string's own
      // terminator.
      if (t->station != stp.get() || !t->hdr.channel[2] || !std::strchr(wanted, t->hdr.channel[2]))
        continue;
      // FftSpectrum is given no buffer size, so the buffer is made for the larger of the expected
      // rows and the trace's samples, with some room to spare.
      std::vector<float> p(size_t(std::max(rows, t->GetSampleCount())) + 64, 0.0f);
      const int got = t->FftSpectrum(p.data(), s.window, s.normalize != 0, start, length, 0, 0);
      if (got <= 0) continue;
      m = std::max(m, got);
      p.resize(size_t(got));
      // The small addend turns a zero bin into -25, the same value that pads the shorter spectra
      // below.
      for (float& v : p) v = float(std::log10(double(v) + 1e-25));
      spectra.push_back(std::move(p));
      distances.push_back(stp->distance);
      delta = t->GetDelta();
    }
  }
  if (spectra.empty() || !(delta > 0)) return 0;
  const int columns = int(spectra.size()) + 1;
  if (!table->Allocate(columns, std::max(rows, m)) || table->rowCapacity < m) return 0;
  table->columnCount = columns;
  table->dataRowCount = m;
  double** c = table->GetColumns();
  // The m rows divide the range up to the Nyquist frequency evenly and leave out zero: with delta
  // = 0.01 and m = 1024 they run from 0.049 to 50 Hz.
  for (int i = 0; i < m; ++i) c[0][i] = (i + 1) * 0.5 / (m * delta);
  for (std::size_t k = 0; k < spectra.size(); ++k)
    for (int i = 0; i < m; ++i)
      c[k + 1][i] = i < int(spectra[k].size()) ? spectra[k][size_t(i)] : -25.0;
  table->vars[0].Set(m, s.frequencyMin, s.frequencyMax, "f", "Hz", 1);
  for (std::size_t k = 0; k < spectra.size(); ++k) {
    const std::string name = platform::StrFormat("logPSD(%.0f)", distances[k]);
    table->vars[k + 1].Set(m, s.psdDecadeMin, s.psdDecadeMax, name.c_str(), " ", 2);
  }
  const QZ_SacHeader* h0 = traces.empty() ? nullptr : traces[0]->GetSacHeader();
  table->header[0] = platform::StrFormat("SACs file: %s, M%.2f, H%.2f", filePath.c_str(),
                                         h0 ? h0->user0 : 0.0f, h0 ? h0->evdp : 0.0f);
  table->header[1] = s.componentChoice == 1   ? "E-components, "
                     : s.componentChoice == 2 ? "N-components, "
                                              : "Z-components, ";
  table->headerCount = 2;
  return 1;
}
