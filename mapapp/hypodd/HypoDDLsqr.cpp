// The damped least-squares step of a cluster (LSQR) and the residual
// summaries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/DateTime.h"
#include "mapapp/hypodd/HypoDD.h"
#include "platform/JobControl.h"

namespace {

// Products of large systems run in a fixed partition of whole rows (the same
// whatever the number of threads): the pair rows in kLsqrBlocks equal parts,
// the coordinate entries in kLsqrBlocks parts of about equal size moved to
// row starts (one part when pair rows come first: they are then the few
// constraint rows). Row sums keep their serial order; the transposed
// products add the blocks' partial sums in block order.
constexpr int kLsqrBlocks = 32;
// Counted in matrix entries, eight to a pair row, so 250000 pair rows reach it.
constexpr std::size_t kLsqrParallelEntries = 2000000;
// The solver's pass is bound by memory: four threads draw what the memory
// gives, and on a busy machine more threads mostly wait for each other.
constexpr int kLsqrStepThreads = QZ_LsqrMatrix::kStepThreads;

// All ranges are half open. A block carries either pair rows or coordinate rows, the other range
// being empty.
struct LsqrBlock {
  int p0 = 0, p1 = 0;          // pair rows
  int t0 = 0, t1 = 0;          // coordinate rows
  std::size_t k0 = 0, k1 = 0;  // their entries
};

// Whether the coordinate entries come row after row, after the pair rows.
bool LsqrOrdered(const QZ_LsqrMatrix& a) {
  // The order is taken from the matrix's flag and not checked entry by entry; whoever fills the
  // matrix has to set it truthfully.
  return a.val.empty() || (a.rowsInOrder && a.row.front() >= a.pairRows);
}

// Splits the rows into blocks that share no row, which lets threads write row values without
// meeting. With pair rows present there are 32 blocks for them and one for the rest. For few rows
// some blocks are empty, which does no harm.
std::vector<LsqrBlock> LsqrBlocks(const QZ_LsqrMatrix& a) {
  std::vector<LsqrBlock> out;
  const int np = a.pairRows;
  for (int b = 0; np > 0 && b < kLsqrBlocks; ++b) {
    LsqrBlock k;
    // The 64-bit product is needed: from 67108864 rows on, 32 times the row count no longer fits
    // an int.
    k.p0 = int(std::int64_t(np) * b / kLsqrBlocks);
    k.p1 = int(std::int64_t(np) * (b + 1) / kLsqrBlocks);
    k.t0 = k.t1 = np;
    out.push_back(k);
  }
  const std::size_t n = a.val.size();
  // Rows without entries still need a block, because Step must rescale their u values; only when
  // there are none does the list end here.
  if (n == 0 && a.rows <= np) return out;
  const int parts = np > 0 ? 1 : kLsqrBlocks;
  std::vector<std::size_t> bounds(parts + 1, n);
  bounds[0] = 0;
  for (int b = 1; b < parts; ++b) {
    // The equal share is moved on to the next row start, and never before the previous bound. With
    // rows 5, 5, 5, 6 a target at entry 1 moves to entry 3.
    std::size_t k = std::max(bounds[b - 1], n * std::size_t(b) / parts);
    while (k < n && k > 0 && a.row[k] == a.row[k - 1]) ++k;
    bounds[b] = k;
  }
  // Rows without entries between two blocks fall to the earlier block, those at the start to the
  // first and those at the end to the last nonempty one, so every coordinate row is covered once.
  auto firstRow = [&](int b) {
    if (b == 0) return np;
    if (b == parts) return a.rows;
    return bounds[b] < n ? a.row[bounds[b]] : a.rows;
  };
  for (int b = 0; b < parts; ++b) {
    LsqrBlock k;
    k.p0 = k.p1 = 0;
    k.k0 = bounds[b];
    k.k1 = bounds[b + 1];
    k.t0 = firstRow(b);
    k.t1 = firstRow(b + 1);
    out.push_back(k);
  }
  return out;
}

// q = the partial sums of the blocks, added in block order.
void LsqrAddPartials(const std::vector<float>& partial, int blocks, int cols, float* q) {
  // Float sums depend on their order. Adding the blocks one after the other gives the same result
  // for any number of threads. q is added to, not cleared.
  for (int b = 0; b < blocks; ++b) {
    const float* p = partial.data() + std::size_t(b) * cols;
#pragma omp simd
    for (int j = 0; j < cols; ++j) q[j] += p[j];
  }
}

}  // namespace

// Mode 1 adds A x to y, any other mode adds the transposed product A' y to x. Neither target is
// cleared, so the caller chooses the starting values. Large calls in the second mode use partial_
// as shared scratch space, so they must not overlap on one matrix.
void QZ_LsqrMatrix::Product(int mode, float* x, float* y) const {
  const std::size_t n = val.size();
  const int np = pairRows;
  const float* pv = pairVal.data();
  const int* pe = pairEv.data();
  // y += A x over pair rows p0..p1 and coordinate entries k0..k1.
  auto forward = [&](int p0, int p1, std::size_t k0, std::size_t k1) {
    // A pair row has eight values: four for the unknowns of its first event, four for those of its
    // second. Event e owns columns 4e to 4e+3, so only the two event numbers are stored.
    for (int r = p0; r < p1; ++r) {
      const float* a = pv + 8 * std::size_t(r);
      const float* x1 = x + 4 * pe[2 * r];
      const float* x2 = x + 4 * pe[2 * r + 1];
      float t = y[r];
      for (int c = 0; c < 4; ++c) t += a[c] * x1[c];
      for (int c = 0; c < 4; ++c) t += a[4 + c] * x2[c];
      y[r] = t;
    }
    for (std::size_t e = k0; e < k1; ++e) y[row[e]] += val[e] * x[col[e]];
  };
  // q += A' y over the same rows and entries.
  auto backward = [&](float* q, int p0, int p1, std::size_t k0, std::size_t k1) {
    for (int r = p0; r < p1; ++r) {
      const float* a = pv + 8 * std::size_t(r);
      float* q1 = q + 4 * pe[2 * r];
      float* q2 = q + 4 * pe[2 * r + 1];
      const float t = y[r];
#pragma omp simd
      for (int c = 0; c < 4; ++c) q1[c] += a[c] * t;
#pragma omp simd
      for (int c = 0; c < 4; ++c) q2[c] += a[4 + c] * t;
    }
    for (std::size_t e = k0; e < k1; ++e) q[col[e]] += val[e] * y[row[e]];
  };
  // Blocks need ordered rows, and a small system is not worth the threads; both cases run
  // serially.
  if (Entries() < kLsqrParallelEntries || !LsqrOrdered(*this)) {
    if (mode == 1)
      forward(0, np, 0, n);
    else
      backward(x, 0, np, 0, n);
    return;
  }
  const std::vector<LsqrBlock> blocks = LsqrBlocks(*this);
  const int nb = int(blocks.size());
  if (mode == 1) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(8)
    for (int b = 0; b < nb; ++b) forward(blocks[b].p0, blocks[b].p1, blocks[b].k0, blocks[b].k1);
    return;
  }
  // Many rows share a column, so blocks cannot add to x directly. Each gets its own slice of cols
  // values: 33 blocks and 40000 columns take 1320000 floats.
  partial_.assign(std::size_t(nb) * cols, 0.0f);
#pragma omp parallel for schedule(dynamic, 1) num_threads(8)
  for (int b = 0; b < nb; ++b)
    backward(partial_.data() + std::size_t(b) * cols, blocks[b].p0, blocks[b].p1, blocks[b].k0,
             blocks[b].k1);
  LsqrAddPartials(partial_, nb, cols, x);
}

// Replaces u by A v - alpha * (u / uDiv), sets q to A' times the new u and returns the squared
// norm of u. Dividing by uDiv here makes up for the normalization that the previous step left
// undone.
double QZ_LsqrMatrix::Step(float alpha, float uDiv, const float* v, float* u, float* q) const {
  const float* pv = pairVal.data();
  const int* pe = pairEv.data();
  // Both paths below add to q, so it has to start at zero.
  for (int j = 0; j < cols; ++j) q[j] = 0;
  if (!LsqrOrdered(*this)) {
    // Coordinate rows in any order: the serial passes one after the other.
    for (int r = 0; r < rows; ++r) u[r] = -alpha * (u[r] / uDiv);
    // Mode 1 only reads its x argument, so casting away const leaves v unchanged.
    Product(1, const_cast<float*>(v), u);
    double s = 0;
    for (int r = 0; r < rows; ++r) s += double(u[r]) * u[r];
    Product(2, q, u);
    return s;
  }
  // One pass over the rows: each row's new value, then its share of A' u
  // while the row is at hand.
  const std::vector<LsqrBlock> blocks = LsqrBlocks(*this);
  const int nb = int(blocks.size());
  // Only the size is set; each block clears its own slice before adding to it.
  partial_.resize(std::size_t(nb) * cols);
  std::vector<double> squares(nb, 0.0);
#pragma omp parallel for schedule(dynamic, 1) \
    num_threads(kLsqrStepThreads) if (Entries() >= kLsqrParallelEntries)
  for (int b = 0; b < nb; ++b) {
    const LsqrBlock& k = blocks[b];
    float* p = partial_.data() + std::size_t(b) * cols;
    for (int j = 0; j < cols; ++j) p[j] = 0;
    double s = 0;
    for (int r = k.p0; r < k.p1; ++r) {
      const float* a = pv + 8 * std::size_t(r);
      const int c1 = 4 * pe[2 * r], c2 = 4 * pe[2 * r + 1];
      // The row's old u is read before it is overwritten, and the transposed share further down
      // needs the finished new value.
      float t = -alpha * (u[r] / uDiv);
      for (int c = 0; c < 4; ++c) t += a[c] * v[c1 + c];
      for (int c = 0; c < 4; ++c) t += a[4 + c] * v[c2 + c];
      u[r] = t;
      s += double(t) * t;
      // Four neighbouring columns: one vector each.
#pragma omp simd
      for (int c = 0; c < 4; ++c) p[c1 + c] += a[c] * t;
#pragma omp simd
      for (int c = 0; c < 4; ++c) p[c2 + c] += a[4 + c] * t;
    }
    std::size_t e = k.k0;
    // One cursor runs through the entries while r counts the rows, which works only for entries
    // sorted by row. A row without entries takes no step of the cursor but still gets its rescaled
    // u.
    for (int r = k.t0; r < k.t1; ++r) {
      const std::size_t e0 = e;
      float t = -alpha * (u[r] / uDiv);
      for (; e < k.k1 && row[e] == r; ++e) t += val[e] * v[col[e]];
      u[r] = t;
      s += double(t) * t;
      // The row's entries are gone over again because t is complete only after the first run.
      for (std::size_t f = e0; f < e; ++f) p[col[f]] += val[f] * t;
    }
    squares[b] = s;
  }
  LsqrAddPartials(partial_, nb, cols, q);
  // Block sums are added in a fixed order, again for a result that does not depend on the threads.
  double s = 0;
  for (double t : squares) s += t;
  return s;
}

namespace {

// Long vectors are summed in 16 fixed blocks whose sums are added in block
// order, so the norm does not depend on the number of threads.
constexpr int kLsqrNormBlocks = 16;
// Also decides which way of summing is used, so changing it can alter the last digits of norms for
// vectors in between.
constexpr int kLsqrParallelLength = 200000;

// Euclidean norm, then x / norm when the norm is positive.
float LsqrNormalize(int n, float* x) {
  // Squares are summed in double, as float would lose small terms in a long sum. A zero vector
  // comes back unchanged with norm 0, which callers use to avoid dividing by it.
  double s = 0;
  if (n < kLsqrParallelLength) {
    for (int i = 0; i < n; ++i) s += double(x[i]) * x[i];
  } else {
    double part[kLsqrNormBlocks];
#pragma omp parallel for schedule(static) num_threads(8)
    for (int b = 0; b < kLsqrNormBlocks; ++b) {
      const int i0 = int(std::int64_t(n) * b / kLsqrNormBlocks);
      const int i1 = int(std::int64_t(n) * (b + 1) / kLsqrNormBlocks);
      double t = 0;
      for (int i = i0; i < i1; ++i) t += double(x[i]) * x[i];
      part[b] = t;
    }
    for (int b = 0; b < kLsqrNormBlocks; ++b) s += part[b];
  }
  const float beta = float(std::sqrt(s));
  if (beta > 0) {
#pragma omp parallel for schedule(static) num_threads(8) if (n >= kLsqrParallelLength)
    for (int i = 0; i < n; ++i) x[i] /= beta;
  }
  return beta;
}

}  // namespace

// Minimizes |A x - u|^2 + damp^2 |x|^2 by LSQR, starting from x = 0. u holds the right-hand side
// on entry and is overwritten. se first collects squares and becomes standard errors at the end.
QZ_LsqrResult HypoDDLsqr(const QZ_LsqrMatrix& a, float damp, float* u, float* x, float* se,
                         float atol, float btol, float conlim, int itnlim,
                         const platform::JobControl* job) {
  const int m = a.rows, n = a.cols;
  QZ_LsqrResult r;
  std::vector<float> v(n, 0.0f), w(n);
  for (int i = 0; i < n; ++i) x[i] = se[i] = 0;
  const float ctol = conlim > 0 ? 1 / conlim : 0;
  const float dampsq = damp * damp;
  float anorm = 0, acond = 0, ddnorm = 0, res2 = 0, xnorm = 0, xxnorm = 0, z = 0, cs2 = -1, sn2 = 0,
        rnorm = 0, arnorm = 0;
  float alpha = 0;
  float beta = LsqrNormalize(m, u);
  if (beta > 0) {
    // v is still zero, so the added product is exactly A' u.
    a.Product(2, v.data(), u);
    alpha = LsqrNormalize(n, v.data());
  }
  for (int i = 0; i < n; ++i) w[i] = v[i];
  arnorm = alpha * beta;
  // Either u is zero or it is orthogonal to all columns; x = 0 is then already the solution, and
  // the default result is returned.
  if (arnorm == 0) return r;
  float rhobar = alpha, phibar = beta;
  const float bnorm = beta;
  rnorm = beta;
  int istop = 0, itn = 0;
  // u is kept as A v - alpha u of the last step; uDiv is its norm (1 where
  // the norm is 0), so each step is a single pass over the matrix.
  float uDiv = 1;
  std::vector<float> q(n);
  while (istop == 0) {
    // A stop request keeps the x of the finished iterations and leaves istop at 0.
    if (job && job->StopRequested()) break;
    ++itn;
    beta = float(std::sqrt(a.Step(alpha, uDiv, v.data(), u, q.data())));
    uDiv = beta > 0 ? beta : 1;
    anorm = std::sqrt(anorm * anorm + alpha * alpha + beta * beta + dampsq);
    if (beta > 0) {
      // q was formed with the unnormalized u, hence the division by beta. With beta 0 the
      // recurrence has ended, and v and alpha stay as they are.
      for (int i = 0; i < n; ++i) v[i] = -beta * v[i] + q[i] / beta;
      alpha = LsqrNormalize(n, v.data());
    }
    // The first rotation removes the damping term, the second, with rho, removes beta. Without
    // damping sn1 and psi are 0, and phibar changes at most its sign.
    const float rhbar2 = rhobar * rhobar + dampsq;
    const float rhbar1 = std::sqrt(rhbar2);
    const float cs1 = rhobar / rhbar1, sn1 = damp / rhbar1;
    const float psi = sn1 * phibar;
    phibar = cs1 * phibar;
    const float rho = std::sqrt(rhbar2 + beta * beta);
    const float cs = rhbar1 / rho, sn = beta / rho;
    const float theta = sn * alpha;
    rhobar = -cs * alpha;
    const float phi = cs * phibar;
    phibar = sn * phibar;
    const float tau = sn * phi;
    const float t1 = phi / rho, t2 = -theta / rho, t3 = 1 / rho;
    for (int i = 0; i < n; ++i) {
      // x and se need the old direction w, so it is saved before w is updated in the same pass.
      const float t = w[i];
      x[i] += t1 * t;
      w[i] = t2 * t + v[i];
      const float q = (t3 * t) * (t3 * t);
      // The sum of squared directions over rho estimates the diagonal of the inverse of A'A +
      // damp^2 I; the total ddnorm goes into the condition estimate.
      se[i] += q;
      ddnorm += q;
    }
    // Estimates the norm of x without summing over x. cs2 and sn2 still belong to the previous
    // step here, and xnorm must be taken before z joins xxnorm. The starting value cs2 = -1 makes
    // gambar equal to rho in the first step.
    const float delta = sn2 * rho, gambar = -cs2 * rho;
    const float rhs = phi - delta * z;
    const float zbar = rhs / gambar;
    xnorm = std::sqrt(xxnorm + zbar * zbar);
    const float gamma = std::sqrt(gambar * gambar + theta * theta);
    cs2 = gambar / gamma;
    sn2 = theta / gamma;
    z = rhs / gamma;
    xxnorm += z * z;
    acond = anorm * std::sqrt(ddnorm);
    const float res1 = phibar * phibar;
    // psi is the share of the residual due to damping. It adds up over the iterations, while
    // phibar is replaced each time.
    res2 += psi * psi;
    rnorm = std::sqrt(res1 + res2);
    arnorm = alpha * std::fabs(tau);
    const float test1 = rnorm / bnorm;
    const float test2 = arnorm / (anorm * rnorm);
    const float test3 = 1 / acond;
    const float tt1 = test1 / (1 + anorm * xnorm / bnorm);
    const float rtol = btol + atol * anorm * xnorm / bnorm;
    // Later tests overwrite earlier ones, so the lowest code that applies wins: a solution that
    // meets test1 in the last permitted iteration returns 1, not 7.
    if (itn >= itnlim) istop = 7;
    // These three tests ask whether a quantity is too small to change 1 in the arithmetic used;
    // they end the loop even when the given tolerances are zero.
    if (1 + test3 <= 1) istop = 6;
    if (1 + test2 <= 1) istop = 5;
    if (1 + tt1 <= 1) istop = 4;
    if (test3 <= ctol) istop = 3;
    if (test2 <= atol) istop = 2;
    if (test1 <= rtol) istop = 1;
  }
  // Makes up for the division still pending from the last step, so u ends normalized.
  if (uDiv != 1) {
#pragma omp parallel for schedule(static) num_threads(8) if (m >= kLsqrParallelLength)
    for (int i = 0; i < m; ++i) u[i] /= uDiv;
  }
  // Degrees of freedom for the standard errors: 500 rows and 40 columns give 460 without damping
  // and 500 with it. The 1 covers systems with no more rows than columns.
  float t = 1;
  if (m > n) t = float(m - n);
  if (dampsq > 0) t = float(m);
  t = rnorm / std::sqrt(t);
  for (int i = 0; i < n; ++i) se[i] = t * std::sqrt(se[i]);
  r.istop = istop;
  r.itn = itn;
  r.anorm = anorm;
  r.acond = acond;
  r.rnorm = rnorm;
  r.arnorm = arnorm;
  r.xnorm = xnorm;
  return r;
}

// Builds the weighted, column-scaled system for all events, solves it, and updates residuals,
// shifts and errors. Returns the solver's stop code; 0 also comes from the row count check and
// from a stopped job. Each datum needs valid ev1, ev2 and sta, as IndexData sets them.
int QZ_HypoDD::LSQRfit(float* weightedVariance) {
  const int ndt = int(dt.size()), nev = int(ev.size());
  const int nsrc = int(src.size());
  const float damp = sets[currentSet].damp;
  Log(" setting up G matrix.. \n");
  Log("    ndt=%d, nev=%d, nsrc=%d, damp=%.2f\n", ndt, nev, nsrc, damp);
  int constraints = 0;
  for (const Event& e : ev) {
    // Number of extra rows for each fix code. It must agree with the switch below, or the later
    // count check ends the fit.
    static const int rowsOf[7] = {0, 1, 2, 3, 4, 1, 2};
    if (e.fix >= 1 && e.fix <= 6) constraints += rowsOf[e.fix];
  }
  QZ_LsqrMatrix a;
  // The constraint entries below are added with a rising row number, one to a row, which is what
  // this flag promises.
  a.rowsInOrder = true;  // datum rows (pairs of events), then constraint rows
  a.rows = ndt + constraints;
  a.cols = 4 * nev;
  a.pairRows = ndt;
  a.pairEv.resize(2 * std::size_t(ndt));
  a.pairVal.resize(8 * std::size_t(ndt));
  a.row.reserve(constraints);
  a.col.reserve(constraints);
  a.val.reserve(constraints);
  // Constraint rows keep 0 on the right side, so they pull the chosen shifts towards zero.
  std::vector<float> u(a.rows, 0.0f), wInv(ndt);
  const bool large = a.Entries() >= 2000000;
#pragma omp parallel for schedule(static) num_threads(8) if (large)
  for (int i = 0; i < ndt; ++i) {
    const Datum& d = dt[i];
    const float w = d.wt;
    // A zero weight makes the whole row zero; the 1 only avoids a division by zero, and that
    // datum's residual is not changed by the solution.
    wInv[i] = w != 0 ? 1 / w : 1;
    const bool p = d.type == 1 || d.type == 3;
    const std::vector<float>& px = p ? dPx : dSx;
    const std::vector<float>& py = p ? dPy : dSy;
    const std::vector<float>& pz = p ? dPz : dSz;
    // With a single source all events share table column 0; otherwise an event's position is its
    // column.
    const int s1 = nsrc == 1 ? 0 : d.ev1, s2 = nsrc == 1 ? 0 : d.ev2;
    const std::size_t k1 = std::size_t(d.sta) * nsrc + s1, k2 = std::size_t(d.sta) * nsrc + s2;
    a.pairEv[2 * std::size_t(i)] = d.ev1;
    a.pairEv[2 * std::size_t(i) + 1] = d.ev2;
    float* g = a.pairVal.data() + 8 * std::size_t(i);
    // Partials of the first event enter with plus, those of the second with minus, and the fourth
    // unknown is the origin time. The right side is in milliseconds: a residual of 0.012 s with
    // weight 0.5 gives 6.
    g[0] = w * px[k1];
    g[1] = w * py[k1];
    g[2] = w * pz[k1];
    g[3] = w;
    g[4] = -w * px[k2];
    g[5] = -w * py[k2];
    g[6] = -w * pz[k2];
    g[7] = -w;
    u[i] = d.res * 1000 * w;
  }
  auto put = [&](int r, int c, float v) {
    a.row.push_back(r);
    a.col.push_back(c);
    a.val.push_back(v);
  };
  int r = ndt;
  for (int e = 0; e < nev; ++e) {
    const int b = 4 * e;
    // Columns 0 to 3 of an event are x, y, z and time. A larger value holds its unknown more
    // firmly to zero: code 1 holds the depth, code 5 the time and code 6 the horizontal position.
    switch (ev[e].fix) {
      case 1: put(r++, b + 2, 100); break;
      case 2: put(r++, b + 2, 100), put(r++, b + 3, 100); break;
      case 3: put(r++, b + 3, 10), put(r++, b + 1, 10), put(r++, b + 2, 10); break;
      case 4:
        for (int k = 0; k < 4; ++k) put(r++, b + k, 100);
        break;
      case 5: put(r++, b + 3, 1000); break;
      case 6: put(r++, b + 0, 100), put(r++, b + 1, 100); break;
      default: break;
    }
  }
  if (int(a.val.size()) != constraints) {
    Log("FATAL ERROR in LSQRfit(): nrw(%d) != nar(%d)\n", int(a.Entries()), 8 * ndt + constraints);
    return 0;
  }
  Log("~ scaling G columns ... \n");
  // The sums of squares in the order of the entries (row after row).
  auto columnSums = [&](std::vector<double>& sum) {
    sum.assign(a.cols, 0.0);
    for (int i = 0; i < ndt; ++i) {
      const float* g = a.pairVal.data() + 8 * std::size_t(i);
      double* s1 = sum.data() + 4 * a.pairEv[2 * std::size_t(i)];
      double* s2 = sum.data() + 4 * a.pairEv[2 * std::size_t(i) + 1];
      for (int k = 0; k < 4; ++k) s1[k] += double(g[k]) * g[k];
      for (int k = 0; k < 4; ++k) s2[k] += double(g[4 + k]) * g[4 + k];
    }
    for (std::size_t k = 0; k < a.val.size(); ++k) sum[a.col[k]] += double(a.val[k]) * a.val[k];
  };
  std::vector<double> sum;
  columnSums(sum);
  std::vector<float> norm(a.cols);
  for (int j = 0; j < a.cols; ++j) {
    // After division by this norm, each column with entries has squares that sum to ndt, which the
    // check below verifies. Similar column sizes help the solver converge.
    norm[j] = float(std::sqrt(sum[j] / ndt));
    // A parameter without entries keeps its column as it is.
    if (!(norm[j] > 0)) norm[j] = 1;
  }
  // Each entry divided by (later multiplied by) its column's norm.
  auto scaleColumns = [&](bool divide, bool unweight) {
#pragma omp parallel for schedule(static) num_threads(8) if (large)
    for (int i = 0; i < ndt; ++i) {
      float* g = a.pairVal.data() + 8 * std::size_t(i);
      const float* n1 = norm.data() + 4 * a.pairEv[2 * std::size_t(i)];
      const float* n2 = norm.data() + 4 * a.pairEv[2 * std::size_t(i) + 1];
      for (int k = 0; k < 4; ++k) {
        if (divide) {
          g[k] /= n1[k];
          g[4 + k] /= n2[k];
        } else {
          g[k] *= n1[k];
          g[4 + k] *= n2[k];
          if (unweight) g[k] *= wInv[i], g[4 + k] *= wInv[i];
        }
      }
    }
    for (std::size_t k = 0; k < a.val.size(); ++k) {
      if (divide)
        a.val[k] /= norm[a.col[k]];
      else
        a.val[k] *= norm[a.col[k]];
    }
  };
  scaleColumns(true, false);
  {
    std::vector<double> check;
    columnSums(check);
    // A failed check is logged once and the fit goes on; the break leaves only this loop.
    for (int j = 0; j < a.cols; ++j)
      if (sum[j] > 0 && std::fabs(std::sqrt(check[j] / ndt) - 1) > 0.001) {
        Log("FATAL ERROR (lsqr: G scaling). \n");
        break;
      }
  }
  Log(" lsqr ...    %s\n", NowText(false).c_str());
  std::vector<float> x(a.cols), se(a.cols);
  // The iteration limit grows with the system: 10 events have 40 columns and get 4000 iterations.
  lastLsqr = HypoDDLsqr(a, damp, u.data(), x.data(), se.data(), 1e-6f, 1e-6f, 100000.0f,
                        100 * a.cols, job);
  Log("  istop = %d  acond (CND)= %f anorm = %f arnorm = %f xnorm = %f\n", lastLsqr.istop,
      lastLsqr.acond, lastLsqr.anorm, lastLsqr.arnorm, lastLsqr.xnorm);
  Log("  lsqr iterations = %d: %s\n", lastLsqr.itn, NowText(false).c_str());
  // Each event now gets a shift of its own, so the shared source is copied for every event. nsrc
  // keeps the old count, which was the one valid for the tables above.
  if (nsrc == 1) {
    const Source s0 = src[0];
    src.assign(nev, s0);
    for (int i = 0; i < nev; ++i) src[i].id = ev[i].id;
  }
  // The solver saw columns divided by norm, so its unknowns are norm times the real ones. This
  // must precede the product below, which uses the unscaled matrix.
  for (int j = 0; j < a.cols; ++j) {
    x[j] /= norm[j];
    se[j] /= norm[j];
  }
  // The unweighted matrix gives the new residuals.
  scaleColumns(false, true);
  std::fill(u.begin(), u.end(), 0.0f);
  // Starting from the negative residual, the product adds the predicted change: 0.010 s and a
  // prediction of 7 ms give -10 + 7 = -3, hence a new residual of 0.003 s.
  for (int i = 0; i < ndt; ++i) u[i] = -dt[i].res * 1000;
  a.Product(1, x.data(), u.data());
  for (int i = 0; i < ndt; ++i) dt[i].res = -u[i] / 1000;
  // Runs after the residuals are updated and replaces the variance that scales the errors below.
  ResidualStatistics(weightedVariance);
  const float sv = std::sqrt(std::max(*weightedVariance, 0.0f));
  float me[4] = {0, 0, 0, 0}, ms[4] = {0, 0, 0, 0};
  dx.resize(nev), dy.resize(nev), dz.resize(nev), dtt.resize(nev);
  ex.resize(nev), ey.resize(nev), ez.resize(nev), et.resize(nev);
  for (int i = 0; i < nev; ++i) {
    dx[i] = -x[4 * i];
    dy[i] = -x[4 * i + 1];
    dz[i] = -x[4 * i + 2];
    dtt[i] = -x[4 * i + 3];
    ex[i] = std::sqrt(se[4 * i]) * sv * 2.7955f;
    ey[i] = std::sqrt(se[4 * i + 1]) * sv * 2.7955f;
    ez[i] = std::sqrt(se[4 * i + 2]) * sv * 2.7955f;
    et[i] = std::sqrt(se[4 * i + 3]) * sv * 2.7955f;
    src[i].id = ev[i].id;
    me[0] += ex[i], me[1] += ey[i], me[2] += ez[i], me[3] += et[i];
    ms[0] += std::fabs(dx[i]), ms[1] += std::fabs(dy[i]), ms[2] += std::fabs(dz[i]),
        ms[3] += std::fabs(dtt[i]);
  }
  for (int k = 0; k < 4; ++k) {
    meanErr[k] = me[k] / nev;
    meanShift[k] = ms[k] / nev;
    // In the first iteration the old means equal the new ones, so the logged changes are 0.
    if (firstIteration) {
      meanErrOld[k] = meanErr[k];
      meanShiftOld[k] = meanShift[k];
    }
  }
  firstIteration = 0;
  Log("Location summary:\n");
  Log(" mean 2sig-error (x,y,z,t) [m,ms]: \n");
  Log(" %.1f, %.1f, %.1f, %.1f (%.1f, %.1f, %.1f, %.1f)\n", meanErr[0], meanErr[1], meanErr[2],
      meanErr[3], meanErr[0] - meanErrOld[0], meanErr[1] - meanErrOld[1],
      meanErr[2] - meanErrOld[2], meanErr[3] - meanErrOld[3]);
  Log(" mean shift (x,y,z,t) [m,ms] (DX,DY,DZ,DT): \n");
  Log(" %.1f, %.1f, %.1f, %.1f (%.1f, %.1f, %.1f, %.1f)\n", meanShift[0], meanShift[1],
      meanShift[2], meanShift[3], meanShift[0] - meanShiftOld[0], meanShift[1] - meanShiftOld[1],
      meanShift[2] - meanShiftOld[2], meanShift[3] - meanShiftOld[3]);
  for (int k = 0; k < 4; ++k) {
    meanErrOld[k] = meanErr[k];
    meanShiftOld[k] = meanShift[k];
  }
  return lastLsqr.istop;
}

// Takes a variance of -999 as the sign of a first call, which only sets the baseline, and returns
// the new weighted variance through the same argument. The caller must therefore hand back the
// last value between iterations.
void QZ_HypoDD::ResidualStatistics(float* weightedVariance) {
  const bool initial = std::fabs(*weightedVariance + 999) < 0.0001f;
  const int ndt = int(dt.size()), nev = int(ev.size());
  double swcc = 0, swct = 0;
  int ncc = 0, nct = 0;
  for (const Datum& d : dt)
    if (d.type <= 2) {
      swcc += d.wt;
      ++ncc;
    } else {
      swct += d.wt;
      ++nct;
    }
  // Scales the weights of each kind to a mean of 1, so weighted and absolute rms stay comparable.
  // Weights 1 and 0.5 get the factor 2 / 1.5 and become 1.33 and 0.67.
  const double fcc = swcc > 0 ? ncc / swcc : 0, fct = swct > 0 ? nct / swct : 0;
  // The previous values must be saved before the new ones are assigned, as the log shows the
  // change.
  rmsccAbsOld = rmsccAbs, rmsccWOld = rmsccW, rmsctAbsOld = rmsctAbs, rmsctWOld = rmsctW;
  // The four rms (cc and ct, absolute and weighted) and the sums of the
  // means in one pass, each sum in the data's order.
  struct Rms {
    double s = 0, s2 = 0;
    int n = 0;
    void Add(double r) {
      s += r;
      s2 += r * r;
      ++n;
    }
    float Value() const {
      // A spread needs two values; this also avoids dividing by n - 1 = 0.
      if (n < 2) return 0.0f;
      const double mean = s / n;
      return float(std::sqrt(std::max(0.0, (s2 - mean * mean / n) / (n - 1))));
    }
  } rmsAcc[4];
  double sr = 0, sw = 0, swr = 0;
  for (const Datum& d : dt) {
    const bool cc = d.type <= 2;
    // Slots 0 and 1 hold absolute and weighted correlation data, slots 2 and 3 the same for
    // catalogue data.
    Rms* acc = rmsAcc + (cc ? 0 : 2);
    acc[0].Add(d.res);
    acc[1].Add((cc ? fcc : fct) * d.wt * d.res);
    sr += d.res;
    sw += d.wt;
    swr += double(d.wt) * d.res;
  }
  rmsccAbs = rmsAcc[0].Value();
  rmsccW = rmsAcc[1].Value();
  rmsctAbs = rmsAcc[2].Value();
  rmsctW = rmsAcc[3].Value();
  if (initial) {
    resMeanOld = resWMeanOld = resVarOld = resWVarOld = 0;
  } else {
    resMeanOld = resMean, resWMeanOld = resWMean, resVarOld = resVar, resWVarOld = resWVar;
  }
  // 1 stands in for an empty data set, so the means become 0 and not a division by zero.
  const double n = ndt > 0 ? ndt : 1;
  resMean = float(sr / n);
  resWMean = float(sw > 0 ? (ndt / sw) * swr / n : 0);
  // This is the mean of weight times residual, not divided by the mean weight as resWMean is,
  // because the deviations below use the same raw products.
  const double am = swr / n;
  double s1 = 0, s1q = 0, s2 = 0, s2q = 0;
  for (const Datum& d : dt) {
    const double a = 1000 * (d.res - resMean), b = 1000 * (d.wt * d.res - am);
    s1 += a, s1q += a * a, s2 += b, s2q += b * b;
  }
  // Each event has four unknowns, so 1000 data and 100 events leave 600 degrees of freedom.
  // Without a positive number of them, the sums are left undivided and a warning is logged.
  if (ndt > 4 * nev) {
    resVar = float((s1q - s1 * s1 / ndt) / (ndt - 4 * nev));
    resWVar = float((s2q - s2 * s2 / ndt) / (ndt - 4 * nev));
  } else {
    resVar = float(s1q - s1 * s1 / n);
    resWVar = float(s2q - s2 * s2 / n);
    Log(">>> Warning: ndt < 4*nev\n");
  }
  auto pct = [](float now, float old) {
    // Dividing by the absolute old value keeps the sign of the change: from -0.02 to -0.01 is +50.
    // An old value of 0 reports 0.
    return old != 0 ? 100.0 * (now - old) / std::fabs(old) : 0.0;
  };
  if (initial) {
    Log("\nResidual summary of initial data:\n");
    Log(" absolute mean [s] = %.4f\n", resMean);
    Log(" weighted mean [s] = %.4f\n", resWMean);
    Log(" absolute variance [s] = %.4f\n", resVar / 1000);
    Log(" weighted variance [s] = %.4f\n", resWVar / 1000);
    if (idat == 1 || idat == 3) {
      Log(" absolute cc rms [s] = %.4f\n", rmsccAbs);
      Log(" weighted cc rms [s] (RMSCC) = %.4f\n", rmsccW);
    }
    if (idat == 2 || idat == 3) {
      Log(" absolute ct rms [s] = %.4f\n", rmsctAbs);
      Log(" weighted ct rms [s] (RMSCT) = %.4f\n", rmsctW);
    }
  } else {
    Log("\nResidual summary:\n");
    Log(" absolute mean [s] = %.4f (%.2f)\n", resMean, pct(resMean, resMeanOld));
    Log(" weighted mean [s] = %.4f (%.2f)\n", resWMean, pct(resWMean, resWMeanOld));
    Log(" absolute variance [s] = %.4f (%.2f)\n", resVar / 1000, pct(resVar, resVarOld));
    Log(" weighted variance [s] = %.4f (%.2f)\n", resWVar / 1000, pct(resWVar, resWVarOld));
    if (idat == 1 || idat == 3) {
      Log(" absolute cc rms [s] = %.4f (%.2f)\n", rmsccAbs, pct(rmsccAbs, rmsccAbsOld));
      Log(" weighted cc rms [s] = %.4f (%.2f)\n", rmsccW, pct(rmsccW, rmsccWOld));
    }
    if (idat == 2 || idat == 3) {
      Log(" absolute ct rms [s] = %.4f (%.2f)\n", rmsctAbs, pct(rmsctAbs, rmsctAbsOld));
      Log(" weighted ct rms [s] = %.4f (%.2f)\n", rmsctW, pct(rmsctW, rmsctWOld));
    }
  }
  *weightedVariance = resWVar;
}
