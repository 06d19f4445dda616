/*
 * Draws random numbers from uniform, normal, exponential, von Mises and power-law distributions,
 * and builds fractal profiles, fractal surfaces and correlated series and fields from them. All
 * draws come from one shared 15-bit generator, and constructing a QZ_Rand restarts it from the
 * stored seed, so a run repeats when objects are built and used in the same order. For correlated
 * output, uniform noise from the amplitude object is smoothed with a kernel sampled from the
 * spectrum object's Correlation, by way of FFTs. The table methods run these generators and write
 * values, axis ranges and a header into a QZ_MultiVarObj for display.
 */
#include "numerics/Rand.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "numerics/FFT.h"
#include "numerics/FFT2D.h"
#include "numerics/Imsl.h"
#include "platform/Portable.h"
#include "platform/StrFormat.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRandPi = 3.141592653589793;
// The seed for the next restart, not the state of the generator: draws leave it unchanged.
unsigned g_randSeed = 1;

// Mean and sample variance (n - 1), as the summary statistics give them.
void RandMeanVariance(const double* v, int n, double* mean, double* var) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i];
  const double m = n > 0 ? s / n : 0.0;
  double m2 = 0.0;
  for (int i = 0; i < n; ++i) m2 += (v[i] - m) * (v[i] - m);
  *mean = m;
  *var = n > 1 ? m2 / (n - 1) : 0.0;
}

// The result is a power of two only if floor is one. With floor 4, n = 3 gives 4 and n = 5 gives
// 8. The doubling must not pass the int range, so callers bound n first.
int RandPow2AtLeast(int n, int floor) {
  int q = floor;
  while (q < n) q *= 2;
  return q;
}

// Refuse transform sizes that would not fit an int or the memory of one field.
constexpr int kRandMaxSide = 1 << 14;

}  // namespace

// Takes effect at the next SeedRandomGenerators call or QZ_Rand construction; until then the
// running sequence goes on.
void SetRandomSeed(unsigned seed) { g_randSeed = seed; }
unsigned GetRandomSeed() { return g_randSeed; }
void SeedRandomGenerators() { platform::Rand15Seed(g_randSeed); }

// A 15-bit draw runs from 0 to 32767, so a can occur and b cannot: for 0 and 1 the largest result
// is 0.99997, and neighbouring results lie 1/32768 apart. Code that takes a logarithm of the
// result must keep a above 0.
double RandomUniform(double a, double b) { return a + platform::Rand15Next() * (b - a) / 32768.0; }
double Random01() { return platform::Rand15Next() / 32768.0; }
void RandomUniformFill(double a, double b, float* values, int n) {
  // Rounding to float can land on b itself when the range is narrow compared with its offset from
  // zero.
  for (int i = 0; i < n; ++i) values[i] = float(a + platform::Rand15Next() * (b - a) / 32768.0);
}
void RandomUniformFillDouble(double a, double b, double* values, int n) {
  for (int i = 0; i < n; ++i) values[i] = a + platform::Rand15Next() * (b - a) / 32768.0;
}

// Rejection sampling after Best and Fisher: a cosine proposal f is drawn from a wrapped Cauchy
// envelope and accepted against the von Mises density. The number of draws taken from the shared
// generator therefore varies from one deviate to the next.
double VonMisesDeviate(double mu, double kappa) {
  // rho divides by kappa, so 0 is raised to a tiny value, at which the result is practically
  // uniform round the circle.
  if (kappa < 1e-6) kappa = 1e-6;
  const double t = 1.0 + std::sqrt(1.0 + 4.0 * kappa * kappa);
  const double rho = (t - std::sqrt(2.0 * t)) / (2.0 * kappa);
  const double r = (1.0 + rho * rho) / (2.0 * rho);
  double f;
  for (;;) {
    const double u1 = RandomUniform(0, 1);
    const double z = std::cos(kRandPi * u1);
    f = (1.0 + r * z) / (r + z);
    const double c = kappa * (r - f);
    const double u2 = RandomUniform(0, 1);
    // This cheap bound accepts many proposals without a logarithm; the exact test below is needed
    // only when it fails.
    if (c * (2.0 - c) - u2 > 0.0) break;
    if (std::log(c / u2) + 1.0 - c >= 0.0) break;
  }
  const double u3 = RandomUniform(0, 1);
  // The accepted cosine fixes only the size of the deviation, so a third draw picks its side. A
  // draw of exactly 0.5 returns mu itself.
  const double sign = u3 < 0.5 ? -1.0 : (u3 > 0.5 ? 1.0 : 0.0);
  // Rounding may push f just past 1 in magnitude, where acos gives NaN, hence the clamp. Angles of
  // 2 pi or more are then brought down, 7 to 0.717 for example; negative angles stay negative.
  double theta = mu + sign * std::acos(std::clamp(f, -1.0, 1.0));
  while (theta >= kTwoPi) theta -= kTwoPi;
  return theta;
}

// ---------------------------------------------------------------------------
QZ_Rand::QZ_Rand() { SeedRandomGenerators(); }
// Neutral answers for distributions that do not define a quantity. The 0 from Generate also tells
// TestHistogram that no samples were written.
double QZ_Rand::Pdf(double) { return 0.0; }
double QZ_Rand::Cdf(double) { return 0.0; }
double QZ_Rand::Entropy() { return 0.0; }
double QZ_Rand::LowerBound() { return 0.0; }
double QZ_Rand::UpperBound() { return 0.0; }
double QZ_Rand::Correlation(double, double) { return 0.0; }
double QZ_Rand::SpectralDensity(double, double, double) { return 0.0; }
int QZ_Rand::Generate(double*, int) { return 0; }

// Compares samples with the theory. col must hold five columns of at least bins values: bin
// centre, sampled share, density times bin width, and the running sums of the two.
void QZ_Rand::TestHistogram(double** col, double lower, double upper, int bins, int samples) {
  if (!col || bins < 2 || samples < 0 || !(upper > lower)) return;
  // The first and last centres lie on lower and upper, so bins centres span bins - 1 widths.
  const int d = bins - 1;
  const double w = (upper - lower) / d;
  std::vector<double> v(static_cast<std::size_t>(samples));
  const int got = samples > 0 && Generate(v.data(), samples) ? samples : 0;
  double *x = col[0], *ps = col[1], *pdf = col[2], *cs = col[3], *cdf = col[4];
  for (int i = 0; i < bins; ++i) {
    x[i] = lower + i * w;
    ps[i] = 0.0;
    pdf[i] = w * Pdf(x[i]);
  }
  for (int k = 0; k < got; ++k) {
    // Picks the nearest centre: with lower 0, upper 1 and 11 bins, 0.26 gives floor(2.6 + 0.5) =
    // 3, the centre 0.3. The range test is made on the double, before the cast, since a far
    // outlier would not fit an int.
    const double idx = std::floor((v[k] - lower) * d / (upper - lower) + 0.5);
    if (idx >= 0 && idx < bins) ps[int(idx)] += 1.0;
  }
  double sum = 0.0;
  for (int i = 0; i < bins; ++i) sum += ps[i];
  // Shares are relative to the samples that fell inside the range, not to all samples drawn. With
  // none inside, the column stays zero.
  if (sum > 0)
    for (int i = 0; i < bins; ++i) ps[i] /= sum;
  // Both running sums start from 0 at the first centre, so the share of bin 0 is left out of each
  // and the two curves stay comparable.
  cs[0] = cdf[0] = 0.0;
  for (int j = 1; j < bins; ++j) {
    cs[j] = cs[j - 1] + ps[j];
    cdf[j] = cdf[j - 1] + pdf[j];
  }
}

void QZ_Rand::FillTestTable(QZ_MultiVarObj* t, int n, int series, int extra) {
  if (!t || n < 1 || series < 0 || extra < 0 || series + 1 > QZ_MultiVarObj::kHeaderSlots - 1)
    return;
  // One column for the abscissa, then the series, then the extra ones, which are allocated but not
  // counted in columnCount. Header slot 0 takes the distribution's text and slot j the statistics
  // of series j, which is why series is limited by kHeaderSlots above.
  if (!t->Allocate(series + extra + 1, n)) return;
  double** c = t->GetColumns();
  QZ_Var1D* v = t->GetVariables();
  for (int i = 0; i < n; ++i) c[0][i] = double(i + 1) / n;
  v[0].Set(n, 0, 1, "t", "", 1);
  t->columnCount = series + 1;
  for (int j = 1; j <= series; ++j) {
    Generate(c[j], n);
    v[j].Set(n, float(LowerBound()), float(UpperBound()), platform::StrFormat("X%d", j).c_str(),
             " ", 2);
    double m, var;
    RandMeanVariance(c[j], n, &m, &var);
    t->header[j] = platform::StrFormat("Generated: %d, mean=%.4f, %.4f", j, m, var);
  }
  t->header[0] = text;
  t->headerCount = series + 1;
}

// ---------------------------------------------------------------------------
QZ_Rand_Uni::QZ_Rand_Uni(double a_, double b_) : a(a_), b(b_) {
  mean = (a + b) / 2;
  variance = (b - a) * (b - a) / 12;
  text = platform::StrFormat("Uniform Rnd: [%5.2f, %5.2f], (mean=%.4f, variance=%.4f)", a, b, mean,
                             variance);
  SeedRandomGenerators();
}
double QZ_Rand_Uni::Pdf(double x) { return x >= a && x <= b ? 1.0 / (b - a) : 0.0; }
double QZ_Rand_Uni::Cdf(double x) { return x < a ? 0.0 : (x <= b ? (x - a) / (b - a) : 1.0); }
double QZ_Rand_Uni::Entropy() { return std::log(b - a); }
// The bounds cut 5% off each end: for -1 to 1 they are -0.9 and 0.9.
double QZ_Rand_Uni::LowerBound() { return a + 0.05 * (b - a); }
double QZ_Rand_Uni::UpperBound() { return a + 0.95 * (b - a); }
// White noise: only zero lag correlates. Used as a spectrum it reduces the smoothing kernel to a
// single 1 at the origin.
double QZ_Rand_Uni::Correlation(double lag, double) { return std::fabs(lag) < 1e-10 ? 1.0 : 0.0; }
double QZ_Rand_Uni::SpectralDensity(double, double, double) { return 1.0; }
int QZ_Rand_Uni::Generate(double* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = RandomUniform(a, b);
  return 1;
}

// v is the variance, not the standard deviation; Fill takes its square root.
QZ_Rand_Norm::QZ_Rand_Norm(double m, double v) {
  mean = m;
  variance = v;
  text = platform::StrFormat("Normal Rnd: mean=%5.2f, var=%5.2f", m, v);
}
double QZ_Rand_Norm::Pdf(double x) {
  return std::exp(-(x - mean) * (x - mean) / (2 * variance)) / std::sqrt(kTwoPi * variance);
}
double QZ_Rand_Norm::Cdf(double x) {
  return (1.0 + std::erf((x - mean) / std::sqrt(2 * variance))) / 2;
}
double QZ_Rand_Norm::Entropy() {
  // 2 pi e in full; the constant handed down, 17.079468442462865, was wrong in
  // its tenth digit.
  return std::log(std::sqrt(17.079468445347132 * variance));
}
double QZ_Rand_Norm::LowerBound() { return mean - 5 * variance; }
double QZ_Rand_Norm::UpperBound() { return mean + 5 * variance; }
// L must not be 0, as zero lag would then give 0/0.
double QZ_Rand_Norm::Correlation(double lag, double L) { return std::exp(-lag * lag / (L * L)); }
double QZ_Rand_Norm::SpectralDensity(double k, double a, double L) {
  return std::pow(L, 2.5) * std::exp(-k * k / (4 * L)) * std::exp(-k * k * a * a) /
         (8 * std::pow(kRandPi, 1.5));
}
int QZ_Rand_Norm::Generate(double* v, int n) {
  Fill(v, n);
  return 1;
}
// Box-Muller: two uniform draws give two independent normal values, the cosine and the sine half.
// For odd n the last sine half is dropped, though both draws are still spent.
void QZ_Rand_Norm::Fill(double* v, int n) {
  const double s = std::sqrt(variance);
  for (int i = 0; i < n; i += 2) {
    // The lower limit 1e-10 keeps the logarithm finite when the generator returns 0. That draw
    // gives r = 6.79, the next smallest 4.56, so no value lies further than 6.79 standard
    // deviations from the mean.
    const double u1 = RandomUniform(1e-10, 1), u2 = RandomUniform(1e-10, 1);
    const double r = std::sqrt(-2.0 * std::log(u1)), th = kTwoPi * u2;
    v[i] = s * r * std::cos(th) + mean;
    if (i + 1 < n) v[i + 1] = s * r * std::sin(th) + mean;
  }
}

// lambda is the rate and must be above 0; the mean is its reciprocal.
QZ_Rand_Expon::QZ_Rand_Expon(double l) : lambda(l) {
  mean = 1.0 / lambda;
  variance = mean / lambda;
  text = platform::StrFormat("Exponential Rnd: Ramda=%5.2f, (mean=%.4f, variance=%.4f)", lambda,
                             mean, variance);
}
double QZ_Rand_Expon::Pdf(double x) { return x < 0 ? 0.0 : lambda * std::exp(-lambda * x); }
double QZ_Rand_Expon::Cdf(double x) { return x < 0 ? 0.0 : 1.0 - std::exp(-lambda * x); }
double QZ_Rand_Expon::Entropy() { return 1.0 - std::log(lambda); }
// The 95% point, where Cdf gives 0.95: about 3.0 for lambda = 1.
double QZ_Rand_Expon::UpperBound() { return -std::log(0.05) / lambda; }
double QZ_Rand_Expon::Correlation(double lag, double L) { return std::exp(-std::fabs(lag) / L); }
double QZ_Rand_Expon::SpectralDensity(double k, double a, double L) {
  const double d = kRandPi * (1 + k * k * L);
  return std::pow(L, 2.5) * std::exp(-k * k * a * a) / (d * d);
}
int QZ_Rand_Expon::Generate(double* v, int n) {
  // Inverts the distribution function. A uniform draw and its complement are distributed alike, so
  // log(u) serves for log(1 - u); the 1e-10 keeps it finite and caps values at about 23 / lambda.
  for (int i = 0; i < n; ++i) v[i] = -std::log(RandomUniform(1e-10, 1)) / lambda;
  return 1;
}

QZ_Rand_vonMises::QZ_Rand_vonMises(double m, double k) : mu(m), kappa(k) {
  text = platform::StrFormat("von Mises Rnd: [mean=%.4f, k=%.2f]", mu, kappa);
}
int QZ_Rand_vonMises::Generate(double* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = VonMisesDeviate(mu, kappa);
  return 1;
}

// ---------------------------------------------------------------------------
QZ_Rand_Fract::QZ_Rand_Fract(double s_, double H_, double L) : H(H_) {
  // A lower cut of 0 would make the power s^(H - 1) infinite for H below 1, so it becomes 0.001.
  s = s_ == 0 ? 0.001 : s_;
  // An L not above s_, such as the -1 some callers pass, selects an upper cut a million times the
  // lower: s_ = 0.001 gives 1000. The BM and MR subclasses pass 0 and -1 and then set s and l
  // themselves.
  l = s_ < L ? L : s_ * 1e6;
  text = platform::StrFormat("Fractal Rnd: [S_cut=%.4f, L_cut=%.2f, Hurst=%5.2f]", s_, L, H_);
}
// Normalised from s to infinity, so the upper cut l does not enter; H must be below 1.
double QZ_Rand_Fract::Pdf(double x) {
  if (std::fabs(x) < s) return 0.0;
  const double beta = 2.0 - H;
  return (beta - 1) * std::pow(s, beta - 1) * std::pow(std::fabs(x), -beta);
}
double QZ_Rand_Fract::LowerBound() { return s; }
double QZ_Rand_Fract::UpperBound() { return l; }
double QZ_Rand_Fract::Correlation(double lag, double L) {
  const double r = std::fabs(lag) / L;
  // The formula tends to 1 at zero lag, but its Bessel factor grows without bound there, so the
  // limit is returned directly.
  if (r < 1e-10) return 1.0;
  const double k = imsl_c_bessel_Kx(float(H), float(r));
  // Written as a negated test so that NaN is caught along with negative values.
  if (!(k >= 0)) return 0.0;
  return std::pow(2.0, 1.0 - H) * std::pow(r, H) * k / imsl_d_gamma(H);
}
double QZ_Rand_Fract::SpectralDensity(double k, double a, double L) {
  return imsl_d_gamma(H + 1.5) * L * L * L * std::pow(1 + k * k * L * L, -H - 1.5) *
         std::exp(-k * k * a * a) / (std::pow(kRandPi, 1.5) * imsl_d_gamma(H));
}
int QZ_Rand_Fract::Generate(double* v, int n) {
  for (int i = 0; i < n; ++i) {
    const double U = RandomUniform(0, 1);
    // Inverse of the power law cut at s and l: U = 0 gives s and U = 1 gives l. With H = 0.5, s =
    // 1, l = 100 and U = 0.5, the bracket is 0.05 + 0.5 = 0.55 and the value 0.55^-2 = 3.31. H = 1
    // would divide by zero, and both cuts must be positive. GenerateF does the same for floats.
    v[i] = std::pow(U * std::pow(l, H - 1) + (1 - U) * std::pow(s, H - 1), 1.0 / (H - 1));
  }
  return 1;
}
int QZ_Rand_Fract::GenerateF(float* v, int n) {
  for (int i = 0; i < n; ++i) {
    const double U = RandomUniform(0, 1);
    v[i] = float(std::pow(U * std::pow(l, H - 1) + (1 - U) * std::pow(s, H - 1), 1.0 / (H - 1)));
  }
  return 1;
}

QZ_Rand_Fract_BM::QZ_Rand_Fract_BM(double H_, double hs, double ld)
    : QZ_Rand_Fract(0, H_, -1), hScale(hs), lDim(ld) {
  mean = 0;
  variance = 0.1 * hs;
  // Replaces the base constructor's cuts, so that LowerBound and UpperBound span the profile's
  // height scale.
  s = -hs;
  l = hs;
  text = platform::StrFormat("Fractal_BM: [h_scale=%.4f, l_dim=%.2f, Hurst=%5.2f]", hs, ld, H_);
}
int QZ_Rand_Fract_BM::Generate(double* v, int n) { return GenerateProfile(v, n, hScale, H); }

// Midpoint displacement. It writes n + 1 values, v[0] to v[n], so the buffer must have room for
// one more than n. A return of 0 means that v was not touched.
int QZ_Rand_Fract_BM::GenerateProfile(double* v, int n, double hScale, double H) {
  // Sizes that are not powers of two (at least 4) would leave points unset.
  if (n < 4 || (n & (n - 1))) return 0;
  const double f = std::pow(2.0, -H);
  double d = hScale * f;
  int c = n / 4;
  // Seeds five points. For n = 8 these are 0, 2, 4, 6 and 8; the first pass below replaces 2 and 6
  // by displaced midpoints of 0, 4 and 8, and the next pass fills 1, 3, 5 and 7.
  for (int k = 0; k <= n; k += c) v[k] = RandomUniform(-0.5, 0.5) * d;
  while (c > 0) {
    for (int k = c; k < n; k += 2 * c)
      v[k] = d * RandomUniform(-0.5, 0.5) + (v[k - c] + v[k + c]) / 2;
    c /= 2;
    // Each halving of the spacing shrinks the displacement by 2^-H, so a larger H gives a smoother
    // profile.
    d *= f;
  }
  return 1;
}

void QZ_Rand_Fract_BM::ProfileTable(double hScale, double H, double length, int count,
                                    QZ_MultiVarObj* t) {
  if (!t || count < 2) return;
  int c = std::max(count / 2, 4);
  while (c < count) c *= 2;
  // The generator writes c + 1 values: run it in a buffer of its own and copy
  // the rows the table has.
  if (t->GetColumnCapacity() < 3 || t->GetRowCapacity() < count) return;
  t->Allocate(0, 0);
  double** col = t->GetColumns();
  QZ_Var1D* v = t->GetVariables();
  // The rows span count - 1 intervals, so the last one falls on length; a count of 1 would divide
  // by zero.
  for (int i = 0; i < count; ++i) col[0][i] = i * length / (count - 1);
  v[0].Set(count, 0, length, "Distance", "m", 1);
  std::vector<double> buf(std::size_t(c) + 1);
  // Nothing reseeds between the two calls, so the columns are separate realisations of one model.
  for (int k = 1; k <= 2; ++k) {
    GenerateProfile(buf.data(), c, hScale, H);
    std::copy(buf.begin(), buf.begin() + count, col[k]);
  }
  v[1].Set(count, -hScale, hScale, "H", "m", 2);
  v[2].Set(count, -hScale, hScale, "H", " ", 2);
  t->columnCount = 3;
  t->header[0] = platform::StrFormat("Fractal: hScal=%f, H=%f ", hScale, H);
  t->headerCount = 1;
}

// Diamond-square on a grid that wraps round. g holds (n + 1) x (n + 1) floats row by row, and n
// must be a power of two so that the spacing e halves down to 1. Opposite edges come out equal, so
// copies of the surface can be tiled.
int QZ_Rand_Fract_BM::GenerateFractalSurface(float* g, int n, double amplitude, double H) {
  if (!g || n < 2 || (n & (n - 1))) return 0;
  const int st = n + 1;
  auto at = [g, st](int h, int k) -> float& { return g[std::size_t(h) * st + k]; };
  const double f = std::pow(2.0, -H);
  at(0, 0) = at(0, n) = at(n, 0) = at(n, n) = 0.0f;
  int e = n / 2;
  double A = amplitude * f;
  while (e > 0) {
    // Cell centres first: each takes the mean of its four corners plus a random shift. The edge
    // points below use these centres, so the two steps cannot change places.
    for (int h = e; h < n; h += 2 * e)
      for (int k = e; k < n; k += 2 * e)
        at(h, k) = float(
            (at(h - e, k - e) + at(h - e, k + e) + at(h + e, k - e) + at(h + e, k + e)) / 4.0 +
            A * RandomUniform(-0.5, 0.5));
    for (int h = 0; h < n; h += e) {
      // Picks the points still unset at this spacing: odd multiples of e on even rows, even
      // multiples on odd rows. For n = 4 and e = 2 these are (0, 2) and (2, 0).
      const int k0 = (h / e) % 2 == 0 ? e : 0;
      for (int k = k0; k < n; k += 2 * e) {
        // On the first row or column the missing neighbour is taken from the far side, at n - e,
        // because index n repeats index 0.
        const double up = h == 0 ? at(n - e, k) : at(h - e, k);
        const double left = k == 0 ? at(h, n - e) : at(h, k - e);
        const double v =
            (up + at(h + e, k) + left + at(h, k + e)) / 4.0 + A * RandomUniform(-0.5, 0.5);
        at(h, k) = float(v);
        // The copies to row n and column n keep the edges equal, and later points read them as
        // their lower and right neighbours.
        if (h == 0) at(n, k) = float(v);
        if (k == 0) at(h, n) = float(v);
      }
    }
    e /= 2;
    A *= f;
  }
  return 1;
}

QZ_Rand_Fract_MR::QZ_Rand_Fract_MR(double H_, double ld, double m, double var)
    : QZ_Rand_Fract(0, H_, -1), lDim(ld) {
  mean = m;
  variance = var;
  s = m - 10 * var;
  l = m + 10 * var;
  text = platform::StrFormat("Fractal_MR: [mean=%.4f, variance=%.2f l_dim=%.2f, Hurst=%5.2f]", m,
                             var, ld, H_);
}
int QZ_Rand_Fract_MR::Generate(double* v, int n) {
  return GenerateSpectral(v, n, H, mean, variance);
}

// Sums n cosines at each of n points, so the time grows with the square of n.
int QZ_Rand_Fract_MR::GenerateSpectral(double* v, int n, double H, double mean, double variance) {
  if (n < 2) return 0;
  const double beta = 2 * H + 1, dk = kTwoPi / n;
  // One jitter and one phase per frequency, so that the series carries the
  // power-law correlation its amplitudes describe.
  std::vector<double> k(n), amp(n), ph(n);
  for (int j = 0; j < n; ++j) {
    // The half step keeps the lowest frequency above 0, where the power law would be infinite.
    const double kj = (j + 0.5) * dk;
    // Amplitude is the root of the power in a band of width dk. The constant 1e-4, like the factor
    // 2 in the sum below, cancels in the final rescaling.
    amp[j] = std::sqrt(std::pow(kj, -beta) * 1e-4 * dk);
    k[j] = kj + RandomUniform(-0.005 * dk, 0.005 * dk);
    ph[j] = RandomUniform(0, kTwoPi);
  }
  for (int i = 0; i < n; ++i) {
    const double x = (i + 0.5) * 0.1;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += amp[j] * std::cos(k[j] * x + ph[j]);
    v[i] = 2 * sum;
  }
  double ms, vs;
  RandMeanVariance(v, n, &ms, &vs);
  // Shifts and scales the series so that its own sample mean and variance match the requested
  // ones, up to rounding. The deviation is taken as ms - v[i], which also mirrors the series. A
  // constant series is left as it is, since it has no spread to scale.
  if (vs > 0)
    for (int i = 0; i < n; ++i) v[i] = (ms - v[i]) * std::sqrt(variance) / std::sqrt(vs) + mean;
  return 1;
}

// ---------------------------------------------------------------------------
QZ_Rand* QZ_Rand_SpatialCorrelated::CreateDistribution(const std::string& t) {
  const std::string kind = GetKeyWord(t, "fun=", "uniform");
  auto has = [&kind](const char* s) { return kind.find(s) != std::string::npos; };
  if (has("ract")) {
    const double H = GetKeyFloat(t, "urst=", 0.4f);
    if (has("_BM"))
      return new QZ_Rand_Fract_BM(H, GetKeyFloat(t, "h_scale=", 1), GetKeyFloat(t, "l_dim=", 1));
    if (!has("_MR"))
      return new QZ_Rand_Fract(GetKeyFloat(t, "short_cut=", 0.001f), H,
                               GetKeyFloat(t, "long_cut=", 1));
    return new QZ_Rand_Fract_MR(H, GetKeyFloat(t, "l_dim=", 1), GetKeyFloat(t, "mean=", 0.5f),
                                GetKeyFloat(t, "variance=", 0.2f));
  }
  if (has("ormal") || has("aus"))
    return new QZ_Rand_Norm(GetKeyFloat(t, "mean=", 0), GetKeyFloat(t, "riance=", 1));
  if (has("xpon")) return new QZ_Rand_Expon(GetKeyFloat(t, "amda=", 1));
  if (has("niform")) return new QZ_Rand_Uni(GetKeyFloat(t, "min=", 0), GetKeyFloat(t, "max=", 1));
  return nullptr;
}

QZ_Rand_SpatialCorrelated::QZ_Rand_SpatialCorrelated(const std::string& t) {
  // min= and max= set the noise range here, with defaults -1 and 1; CreateDistribution reads the
  // same keys for a uniform spectrum, with defaults 0 and 1.
  amplitude = new QZ_Rand_Uni(GetKeyFloat(t, "min=", -1), GetKeyFloat(t, "max=", 1));
  spectrum = CreateDistribution(t);
  shortCut = GetKeyFloat(t, "short_cut=", 0);
  scl = GetKeyFloat(t, "SCL=", 0.01f);
  // Matches log10 anywhere in the text and decides how ApplyToValues uses the series.
  log10Mode_ = t.find("log10") != std::string::npos;
  text = platform::StrFormat("AMP:%s SCL:%s short_cut=%f, SCL=%f", amplitude->text.c_str(),
                             spectrum ? spectrum->text.c_str() : "", shortCut, scl);
}

QZ_Rand_SpatialCorrelated::QZ_Rand_SpatialCorrelated(const QZ_RandFieldParams& r) {
  InitFromParams(r);
}

// Frees the old pair first, so it may be called again on a live object; both pointers must be null
// or owned on entry. An unrecognised kind becomes uniform here, whereas CreateDistribution returns
// null.
void QZ_Rand_SpatialCorrelated::InitFromParams(const QZ_RandFieldParams& r) {
  delete amplitude;
  delete spectrum;
  amplitude = new QZ_Rand_Uni(r.min, r.max);
  shortCut = r.shortCut;
  scl = r.scl;
  const char* word;
  auto has = [&r](const char* s) { return r.kind.find(s) != std::string::npos; };
  if (has("ract")) {
    spectrum = new QZ_Rand_Fract(r.shortCut, r.hurst, -1);
    word = "fractal";
  } else if (has("orm") || has("aus")) {
    // The series and field generators use the spectrum only through Correlation, which for the
    // normal, uniform and exponential kinds depends on lag and scl alone. The parameters passed
    // here therefore affect the object's own text, not the smoothing.
    spectrum = new QZ_Rand_Norm(0, 1);
    word = "normal";
  } else if (!has("xpo")) {
    spectrum = new QZ_Rand_Uni(0, 1);
    word = "uniform";
  } else {
    spectrum = new QZ_Rand_Expon(1);
    word = "exponential";
  }
  text = platform::StrFormat("RNDfun=\"%s\"", word);
  if (has("ract"))
    text += platform::StrFormat(" hort_cut=%f hurst=%f", double(r.shortCut), double(r.hurst));
  text += platform::StrFormat(" min=%f, max=%f, short_cut=%f, SCL=%f", double(r.min), double(r.max),
                              shortCut, scl);
}

QZ_Rand_SpatialCorrelated::~QZ_Rand_SpatialCorrelated() {
  delete spectrum;
  delete amplitude;
}

bool QZ_Rand_SpatialCorrelated::GenerateSeries(double x, double* out, int n) {
  if (!out || n < 1 || n > kRandMaxSide * kRandMaxSide) return false;
  // The transforms need a power-of-two length, so noise and kernel are made for q points and the
  // first n are kept: n = 100 works on 128.
  const int q = RandPow2AtLeast(n, 4);
  std::vector<double> noise(q), kernel(q, 0.0), work(2 * std::size_t(q));
  amplitude->Generate(noise.data(), q);
  // The spacing comes from n, not q, so padding leaves the lag between neighbours unchanged.
  const double step = 2 * x / n;
  double sum = 0.0;
  for (int r = 0; r < q; ++r) {
    // Without a spectrum the kernel is a unit impulse and applies no smoothing.
    kernel[r] = spectrum ? spectrum->Correlation(r * step, scl) : (r == 0 ? 1.0 : 0.0);
    sum += kernel[r];
  }
  if (sum != 0)
    for (double& k : kernel) k /= sum;
  QZ_FFT::Convolve(noise.data(), kernel.data(), q, 1, work.data());
  for (int r = 0; r < n; ++r) out[r] = work[r] / 2;
  return true;
}

bool QZ_Rand_SpatialCorrelated::GenerateField(double x, double** rows, int nrows, int ncols) {
  if (!rows || nrows < 1 || ncols < 1 || nrows > kRandMaxSide || ncols > kRandMaxSide) return false;
  const int P = RandPow2AtLeast(nrows, 4), Q = RandPow2AtLeast(ncols, 4);
  // The transform uses Q columns of each row; contiguous rows of exactly Q
  // let it work in place.
  double** noise = QZ_Math::Alloc2DDouble(P, Q);
  double** ker = QZ_Math::Alloc2DDouble(P, Q);
  if (!noise || !ker) {
    QZ_Math::Free2D(noise);
    QZ_Math::Free2D(ker);
    return false;
  }
  // This draws the whole padded grid, so the position in the shared sequence afterwards depends on
  // P and Q, not on nrows and ncols.
  for (int i = 0; i < P; ++i) amplitude->Generate(noise[i], Q);
  // One spacing, set by the row count, serves both directions, so the correlation is the same
  // along rows and columns even when the field is not square.
  const double step = 4 * x / nrows;
  double sum = 0.0;
  for (int i = 0; i < P; ++i)
    for (int j = 0; j < Q; ++j) {
      ker[i][j] = spectrum
                      ? spectrum->Correlation(std::sqrt(double(i) * i + double(j) * j) * step, scl)
                      : 0.0;
    }
  // Guarantees a non-zero sum, and turns the all-zero kernel of a missing spectrum into a unit
  // impulse, so that the field is then plain noise.
  ker[0][0] = 1.0;
  for (int i = 0; i < P; ++i)
    for (int j = 0; j < Q; ++j) sum += ker[i][j];
  // Weights that sum to 1 make each field value a weighted mean of the noise.
  if (sum != 0)
    for (int i = 0; i < P; ++i)
      for (int j = 0; j < Q; ++j) ker[i][j] /= sum;
  std::vector<int> ip(4 + std::size_t(std::sqrt(double(std::max(Q / 2, P)))), 0);
  std::vector<double> w(std::size_t(std::max(P / 2, Q / 4) + Q / 4), 0.0);
  QZ_FFT2D fft;
  fft.RealFFT2D(P, Q, 1, noise, ip.data(), w.data());
  fft.RealFFT2D(P, Q, 1, ker, ip.data(), w.data());
  // Packed layout: pairs (2k2, 2k2+1) are complex for 0 < k2 < Q/2; column pair
  // 0/1 holds complex values on rows 0 < k1 < P/2 and conjugated, swapped ones
  // on rows above P/2; the four corner entries are real.
  auto mul = [](double& re, double& im, double br, double bi) {
    // Both parts are computed before either is stored, because re and im refer to the array
    // elements being read.
    const double r = re * br - im * bi, s = re * bi + im * br;
    re = r;
    im = s;
  };
  for (int k1 = 0; k1 < P; ++k1) {
    for (int k2 = 1; k2 < Q / 2; ++k2)
      mul(noise[k1][2 * k2], noise[k1][2 * k2 + 1], ker[k1][2 * k2], ker[k1][2 * k2 + 1]);
    if (k1 == 0 || k1 == P / 2) {
      noise[k1][0] *= ker[k1][0];
      noise[k1][1] *= ker[k1][1];
    } else if (k1 < P / 2) {
      mul(noise[k1][0], noise[k1][1], ker[k1][0], ker[k1][1]);
    } else {
      // The product of two conjugates is the conjugate of the product, so the same multiplication
      // serves once the parts are swapped, and the result stays in the layout the inverse expects.
      mul(noise[k1][1], noise[k1][0], ker[k1][1], ker[k1][0]);
    }
  }
  fft.RealFFT2D(P, Q, -1, noise, ip.data(), w.data());
  // Undoes the gain of the unnormalised forward and inverse pair: for P = Q = 4 the factor is
  // 0.125. Multiplying spectra is a circular convolution, so the padded grid wraps round at its
  // edges.
  const double sc = 2.0 / (double(P) * Q);
  for (int i = 0; i < nrows; ++i)
    for (int j = 0; j < ncols; ++j) rows[i][j] = noise[i][j] * sc;
  QZ_Math::Free2D(noise);
  QZ_Math::Free2D(ker);
  return true;
}

void QZ_Rand_SpatialCorrelated::SeriesTable(QZ_MultiVarObj* t, float x, int n) {
  if (!t || n < 1 || t->GetColumnCapacity() < 3 || t->GetRowCapacity() < n) return;
  t->Allocate(0, 0);
  double** c = t->GetColumns();
  QZ_Var1D* v = t->GetVariables();
  // x is in metres and the column in centimetres, hence the 100.
  for (int i = 0; i < n; ++i) c[0][i] = i * 100.0 * x / n;
  v[0].Set(n, 0, 100.0 * x, "r", "cm", 1);
  for (int k = 1; k <= 2; ++k) {
    GenerateSeries(x, c[k], n);
    v[k].Set(n, -1, 1, "f", " ", 2);
  }
  t->columnCount = 3;
  t->header[0] = "CRM: SCL:" + text;
  t->headerCount = 1;
}

void QZ_Rand_SpatialCorrelated::PowerSpectrumTable(QZ_MultiVarObj* t, float x, int n) {
  if (!t || n < 1 || n > kRandMaxSide * kRandMaxSide) return;
  // At least 2 points, so that m is at least 1 and the last row read for the axis range exists.
  const int P = RandPow2AtLeast(n, 2), m = P / 2;
  if (!t->Allocate(4, m)) return;
  std::vector<double> a(P), b(P), fa(2 * std::size_t(P)), fb(2 * std::size_t(P));
  GenerateSeries(x, a.data(), P);
  GenerateSeries(x, b.data(), P);
  QZ_FFT::TwoFFT(a.data(), b.data(), fa.data(), fb.data(), P);
  double** c = t->GetColumns();
  QZ_Var1D* v = t->GetVariables();
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (int i = 0; i < m; ++i) {
    c[0][i] = (i + 1) / double(x);
    c[1][i] = fa[2 * i] * fa[2 * i] + fa[2 * i + 1] * fa[2 * i + 1];
    c[2][i] = fb[2 * i] * fb[2 * i] + fb[2 * i + 1] * fb[2 * i + 1];
    // The range is taken from the first series and used for both spectra, so the two plots share a
    // scale.
    lo = std::min(lo, c[1][i]);
    hi = std::max(hi, c[1][i]);
  }
  v[0].Set(m, QZ_Math::FloorOneDigit(c[0][0]), QZ_Math::CeilOneDigit(c[0][m - 1]), "f", "1/m", 1);
  v[1].Set(m, QZ_Math::FloorOneDigitF(float(lo)), QZ_Math::CeilOneDigitF(float(hi)), "PSD(1)", "",
           2);
  v[2].Set(m, QZ_Math::FloorOneDigitF(float(lo)), QZ_Math::CeilOneDigitF(float(hi)), "PSD(2)", "",
           2);
  for (int k = 0; k < 3; ++k) v[k].logMode = 1;
  t->columnCount = 3;
  t->header[0] = "Model:" + text;
  t->headerCount = 1;
}

void QZ_Rand_SpatialCorrelated::CorrelationTable(QZ_MultiVarObj* t, float x, int n) {
  if (!t || n < 1 || n > kRandMaxSide * kRandMaxSide) return;
  const int P = RandPow2AtLeast(n, 2);
  if (!t->Allocate(4, P)) return;
  std::vector<double> s(2 * std::size_t(P)), acA(2 * std::size_t(P)), acB(2 * std::size_t(P)),
      cc(2 * std::size_t(P));
  // One series of 2P points is cut into halves A and B, so the cross-correlation compares two
  // stretches of the same realisation.
  GenerateSeries(x, s.data(), 2 * P);
  const double* A = s.data();
  const double* B = s.data() + P;
  QZ_FFT::Correlate(A, A, P, acA.data());
  QZ_FFT::Correlate(B, B, P, acB.data());
  QZ_FFT::Correlate(A, B, P, cc.data());
  double** c = t->GetColumns();
  QZ_Var1D* v = t->GetVariables();
  const int h = P / 2;
  for (int i = 0; i < P; ++i) {
    // Correlate returns lag 0 first, with negative lags in the upper half; the rotation puts lag 0
    // in the middle. For P = 8, row 0 reads index 4 (lag -4), row 4 index 0 and row 7 index 3.
    const int k = (i + h) % P;
    c[0][i] = double(x) * (i - h) / P;
    // Dividing by the zero-lag value makes the middle row exactly 1.
    c[1][i] = acA[k] / acA[0];
    c[2][i] = acB[k] / acB[0];
    c[3][i] = cc[k] / acB[0];
  }
  v[0].Set(P, -x / 2.0, x / 2.0, "r", "m", 1);
  v[1].Set(P, -1, 1, "n.AC(1)", "", 2);
  v[2].Set(P, -1, 1, "n.AC(2)", "", 2);
  v[3].Set(P, -1, 1, "n.CC(1,2)", "", 2);
  t->columnCount = 4;
  t->header[0] = "Model:" + text;
  t->headerCount = 1;
}

int QZ_Rand_SpatialCorrelated::ApplyToValues(double* values, int n, const double* mask) {
  if (!values || n < 1) return 0;
  // One node per unit of lag: the correlation length counts in nodes.
  std::vector<double> f(n);
  // GenerateSeries spaces its points 2x / n apart, so x = n / 2 gives a lag step of 1. The
  // division must be in double: for n = 5 an integer 2 would give 0.8.
  if (!GenerateSeries(n / 2.0, f.data(), n)) return 0;
  for (int i = 0; i < n; ++i) {
    // A null mask changes all values. The series is generated for all n nodes beforehand, so the
    // mask does not alter the factor another node gets.
    if (mask && !(mask[i] > 0)) continue;
    // For f = 0.3 the factor is 1.995 in log10 mode and 1.3 otherwise. The log10 factor is always
    // positive, so it keeps the sign of the value.
    values[i] *= log10Mode_ ? std::pow(10.0, f[i]) : 1.0 + f[i];
  }
  return 0;
}
