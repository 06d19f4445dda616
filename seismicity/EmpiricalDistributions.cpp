// Empirical distribution of a column with fitted binomial, normal, Poisson and
// Weibull laws, and the FFT and autoregressive spectra of a column.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gsl/gsl_randist.h>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "numerics/AR.h"
#include "numerics/FFT.h"
#include "platform/StrFormat.h"
#include "seismicity/Stati.h"

namespace {

// A caller that has no range yet passes lo and hi as 0, or as a provisional pair, and then calls
// ComputeRange on the column.
void EsDescribe(QZ_MultiVarObj& t, int c, int n, double lo, double hi, const char* name,
                const char* unit, int xy, int style) {
  t.vars[c].Set(n, lo, hi, name, unit, xy);
  t.vars[c].plotStyle = static_cast<std::int16_t>(style);
}

}  // namespace

// Bins rows first to last into nBins equal bins over lo to hi. Each law is fitted to the bin
// densities, not to the raw values. Refused input and success both return 3, so the result does
// not tell them apart.
int QZ_Stati::EmpiricalDistribution(QZ_Var1D* values, int first, int last, QZ_MultiVarObj* table,
                                    double lo, double hi, int nBins, void* window) {
  if (!values || !table || !values->values || nBins < 1) return 3;
  // An empty or single-row range such as 5 to 5 selects the whole column. The test comes before
  // the clamping, so a range that shrinks to one row there stays one row.
  if (first >= last) {
    first = 0;
    last = values->count - 1;
  }
  first = std::max(first, 0);
  last = std::min(last, values->count - 1);
  int n = last - first + 1;
  if (n < 1) return 3;
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = values->GetMagnitude(first + i);
  QZ_StatSummary st = SimpleStatistics(v.data(), n);
  // lo above hi asks for the range of the data. Equal limits are kept and give w = 0, which leaves
  // every bin empty.
  if (lo > hi) {
    lo = st.minimum;
    hi = st.maximum;
  }
  // The window pointer serves here only as a switch for the fits; it is not dereferenced.
  const bool fits = window != nullptr;
  double w = (hi - lo) / nBins;
  if (!table->Allocate(fits ? 12 : 3, nBins + 8) || table->rowCapacity < nBins) return 3;
  double** c = table->GetColumns();
  std::vector<double> h(nBins, 0.0);
  double N = 0;
  for (double x : v) {
    if (x < lo || x > hi || !(w > 0)) continue;
    // With lo = 0, hi = 10 and 5 bins, w is 2: 3.9 falls in bin 1, while 10 gives index 5 and is
    // dropped. N counts only binned values, so the densities sum to 1.
    int k = static_cast<int>(std::floor((x - lo) / w));
    if (k < 0 || k >= nBins) continue;  // a value equal to hi
    h[k] += 1;
    N += 1;
  }
  std::vector<double> kk(nBins), kh(nBins), dens(nBins);
  double sumKH = 0, sumH = 0;
  for (int k = 0; k < nBins; ++k) {
    // The discrete laws (binomial, Poisson) are evaluated at the integer bin index, the continuous
    // ones (normal, Weibull) at the bin centre.
    kk[k] = k;
    kh[k] = k + 0.5;
    sumKH += k * h[k];
    sumH += h[k];
    dens[k] = N > 0 ? h[k] / N : 0.0;
  }
  double m = sumH > 0 ? sumKH / sumH : 0.0;
  // Binomial variance with nBins as the number of trials: 10 bins and m = 4 give 4 * (1 - 0.4) =
  // 2.4.
  double s2 = m * (1 - m / nBins);
  table->header[0] = platform::StrFormat("History and probabilty density function of %s(%s)\n",
                                         values->name.c_str(), values->unit.c_str());
  table->header[1] =
      platform::StrFormat("Observation: Mean=%.4f, StdDev=%.4f\n", st.mean, st.stdDev);
  double run = 0;
  for (int k = 0; k < nBins; ++k) {
    c[0][k] = lo + (k + 0.5) * w;
    c[1][k] = dens[k];
    run += dens[k];
    c[2][k] = run;
  }
  EsDescribe(*table, 0, nBins, lo, hi, values->name.c_str(), values->unit.c_str(), 1, 2);
  EsDescribe(*table, 1, nBins, 0, 0.25, "PDF_Obs", " ", 2, 4);
  EsDescribe(*table, 2, nBins, 0, 1, "CDF_obs", " ", 2, 2);
  if (!fits) {
    table->vars[1].ComputeRange();
    table->columnCount = 3;
    table->headerCount = 2;
    return 3;
  }
  // Fits in bin-index units, each of its density form against the observed density.
  double pb[2] = {m, 0};
  FitBinomial(kk.data(), dens.data(), nBins, pb, 0);
  double q = pb[0] / nBins;
  // When all values lie in bin 0, or none was binned, m and s2 are 0; the fallback of 1 gives the
  // normal fit a positive start variance.
  double pn[4] = {m, s2 > 0 ? s2 : 1.0, 0, 0};
  FitNormal(kh.data(), dens.data(), nBins, pn, 0);
  double pp[2] = {m > 0 ? m : 1.0, 0};
  FitPoisson(kk.data(), dens.data(), nBins, pp, 0);
  double pw[4] = {1.0, 2.0, 0, 0};
  FitWeibull(kh.data(), dens.data(), nBins, pw, 0);
  double mu = pn[0], sigma2 = pn[1], lambda = pp[0], L = pw[0], K = pw[1];
  double cb = 0, cn = 0, cp = 0, cw = 0;
  for (int k = 0; k < nBins; ++k) {
    // The fitted mean may leave 0 to nBins, but the binomial density needs a probability within 0
    // to 1.
    double qq = std::clamp(q, 0.0, 1.0);
    c[3][k] = gsl_ran_binomial_pdf(static_cast<unsigned>(k), qq, static_cast<unsigned>(nBins));
    // The GSL density is centred on zero and takes a standard deviation, hence the shift by mu and
    // the root of the variance.
    c[5][k] = sigma2 > 0 ? gsl_ran_gaussian_pdf(kh[k] - mu, std::sqrt(sigma2)) : 0.0;
    c[7][k] = lambda > 0 ? gsl_ran_poisson_pdf(static_cast<unsigned>(k), lambda) : 0.0;
    c[9][k] = (L > 0 && K > 0) ? gsl_ran_weibull_pdf(kh[k], L, K) : 0.0;
    cb += c[3][k];
    cn += c[5][k];
    cp += c[7][k];
    cw += c[9][k];
    // The cumulative columns are running sums of the densities over the bins, so whatever part of
    // a law lies outside them is missing and the last value can stay below 1.
    c[4][k] = cb;
    c[6][k] = cn;
    c[8][k] = cp;
    c[10][k] = cw;
  }
  const char* names[8] = {"PDF_Bin", "CDF_bin", "PDF_Nor", "CDF_Nor",
                          "PDF_Poi", "CDF_poi", "PDF_Wbl", "CDF_Wbl"};
  for (int j = 0; j < 8; ++j) {
    int col = 3 + j;
    bool density = j % 2 == 0;
    int style = (col == 3 || col == 7) ? 3 : 2;
    EsDescribe(*table, col, nBins, 0, density ? 0.25 : 1.0, names[j], " ", 0, style);
  }
  table->header[2] = platform::StrFormat("Binormal: Mean=%.4f, Var=%.4f, 95_mean=%.4f\n",
                                         lo + m * w, w * w * m * (1 - m / nBins), w * pb[1]);
  // Index units return to data units as lo + mu * w, and variances scale by w squared: lo = 2, w =
  // 0.5 and mu = 3.5 give a mean of 3.75.
  table->header[3] =
      platform::StrFormat("  Normal: Mean=%.4f, Var=%.4f, 95_mean=%.4f, 95_var=%.4f\n", lo + mu * w,
                          w * w * sigma2, w * pn[2], w * w * pn[3]);
  table->header[4] =
      platform::StrFormat(" Possion: Mean=%.4f, var=%.4f, Ramda=%.4f, 95_ramda=%.4f\n",
                          lo + lambda * w, w * w * lambda, lambda, pp[1]);
  // Unlike the means and variances above, these parameters are printed in bin-index units.
  table->header[5] = platform::StrFormat(" Weibull: Ramda=%.4f, k=%.4f, 95_ramda=%.4f, 95_k=%.4f\n",
                                         L, K, pw[2], pw[3]);
  table->headerCount = 6;
  table->columnCount = 11;
  return 3;
}

int QZ_Stati::Spectrum(QZ_Var1D* time, QZ_Var1D* values, int first, int last,
                       QZ_MultiVarObj* table) {
  if (!time || !values || !table || !time->values || !values->values) return 1;
  if (first >= last) {
    first = 0;
    last = values->count - 1;
  }
  first = std::max(first, 0);
  last = std::min(last, std::min(values->count, time->count) - 1);
  int n = last - first + 1;
  if (n < 2) return 1;
  // The first two times set the step for the whole spectrum, so the rows must be evenly spaced.
  double dt = time->values[first + 1] - time->values[first];
  // L becomes the smallest power of two, at least 4, that holds n points: 1000 rows give L = 1024
  // and M = 512.
  int L = 4;
  while (L < n) L *= 2;
  int M = L / 2;
  if (!table->Allocate(6, M + 8) || table->rowCapacity < M) return 1;
  double** c = table->GetColumns();
  // Real and imaginary parts alternate. Imaginary parts and the points past n stay 0, which is the
  // padding; the mean is left in, so it shows up in bin 0.
  std::vector<double> z(2 * static_cast<std::size_t>(L), 0.0);
  for (int i = 0; i < n; ++i) z[2 * i] = values->GetMagnitude(first + i);
  QZ_FFT::Four1(z.data(), L, 1);
  double df = 1.0 / (L * dt);
  double maxA = 0, maxP = 0;
  for (int k = 0; k < M; ++k) {
    double re = z[2 * k], im = z[2 * k + 1];
    double mag = std::sqrt(re * re + im * im);
    // A sine of amplitude A that fills all L points exactly on a bin has magnitude A * M, so this
    // column reads A * dt.
    c[2][k] = mag * dt / M;
    c[3][k] = mag * mag * dt / (static_cast<double>(M) * M);
    c[5][k] = std::atan2(im, re) * 57.29577951308232;
    c[0][k] = k * df;
    // Bin 0 has no finite period, so the time span of the rows stands in for it.
    c[1][k] = k >= 1 ? 1.0 / (k * df) : time->values[last] - time->values[first];
  }
  // Bin 0 has no mirrored partner at a negative frequency: a constant C gives 2 * C * dt before
  // the halving and C * dt after it.
  c[2][0] *= 0.5;
  c[3][0] *= 0.5;
  for (int k = 0; k < M; ++k) {
    maxA = std::max(maxA, c[2][k]);
    maxP = std::max(maxP, c[3][k]);
  }
  // Rounds an axis limit up to a power of ten: 0.03 becomes 0.1 and 250 becomes 1000. An all-zero
  // column gets 1.
  auto decade = [](double v) { return v > 0 ? std::pow(10.0, std::ceil(std::log10(v))) : 1.0; };
  maxA = decade(maxA);
  maxP = decade(maxP);

  // Autoregressive estimate on the zero-padded, mean-removed series.
  std::vector<double> y(static_cast<std::size_t>(L) + 1, 0.0), coef(QZ_TSana::kMaxOrder + 2, 0.0),
      psd(static_cast<std::size_t>(M) + 1, 0.0);
  // This series starts at index 1, hence the extra element in y.
  for (int i = 0; i < n; ++i) y[i + 1] = values->GetMagnitude(first + i);
  QZ_TSana::RemoveMean(y.data(), L, L);
  QZ_TSanaAR ar;
  int order = 0;
  double variance = 0;
  // Orders up to 50, and no more than a quarter of the points, so that the
  // least-squares rows outnumber the coefficients.
  if (ar.Fit(y.data(), L, coef.data(), &order, &variance, std::max(1, std::min(50, L / 4))))
    ar.Spectrum(coef.data(), order, nullptr, 0, variance, psd.data(), M, false, false);
  // psd starts as zeros, so the column is all zero when the autoregressive fit fails.
  for (int k = 0; k < M; ++k) c[4][k] = psd[k];

  const std::string tu = time->unit;
  const std::string vu = platform::StrFormat("%s x %s", values->unit.c_str(), tu.c_str());
  EsDescribe(*table, 0, M, 0, QZ_Math::CeilOneDigit(M * df), "Freq.", ("1/" + tu).c_str(), 0, 2);
  EsDescribe(*table, 1, M, 0, 0, "Period", tu.c_str(), 1, 2);
  table->vars[1].ComputeRange();
  EsDescribe(*table, 2, M, 0, maxA, "ASD(fft)", vu.c_str(), 2, 2);
  EsDescribe(*table, 3, M, 0, maxP, "PSD(fft)", vu.c_str(), 2, 2);
  // Shares the limit of the FFT power column, so that the two estimates can be compared on one
  // scale.
  EsDescribe(*table, 4, M, 0, maxP, "PSD(AR)", vu.c_str(), 2, 2);
  EsDescribe(*table, 5, M, -180, 180, "Phase", "deg", 0, 2);
  table->columnCount = 6;
  table->header[0] = platform::StrFormat("Power spectrum density of %s(%s)", values->name.c_str(),
                                         values->unit.c_str());
  table->headerCount = 1;
  return 1;
}
