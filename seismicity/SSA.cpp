/*
 * Splits a series into L components and tabulates them. Decompose settles the window, has
 * SSALagCovarianceEigen fill the eigenvalues and eigenvectors, then projects the series on each
 * eigenvector and averages the result back into a series of the same length. EigenTable works from
 * the eigenvalues and window that Decompose stored, so it can be called by itself afterwards or by
 * Decompose for the child table.
 */
#include "seismicity/SSA.h"

#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/StrFormat.h"
#include "seismicity/SSALinAlg.h"

int QZ_SSA::Decompose(const float* series, int n, int& L, QZ_MultiVarObj* table, int eigenTable) {
  if (!series || n < 4 || !table) return 0;
  // With n = 100 a window of 50 becomes 48 while 49 stays. For n = 4 or 5 this gives 0, which the
  // next line raises to 1.
  if (L >= n / 2) L = n / 2 - 2;
  if (L < 1) L = 1;
  const int K = n - L;
  series_.assign(series, series + n);
  n_ = n;
  L_ = L;
  eigenvalues_.assign(L, 0.0f);
  eigenvectors_.assign(static_cast<std::size_t>(L) * L, 0.0f);
  SSALagCovarianceEigen(series_.data(), L, K, eigenvalues_.data(), eigenvectors_.data());

  // The eigenvalues are already stored here, so EigenTable can still be used when this returns 0.
  if (!table->Allocate(L + 4, n) || table->rowCapacity < n) return 0;
  double** col = table->GetColumns();
  for (int p = 0; p < n; ++p) {
    col[0][p] = p;
    col[1][p] = series_[p];
  }
  table->vars[0].Set(n, 0, n, "i", " ", 1);
  table->vars[0].plotStyle = 2;
  table->vars[1].Set(n, 0, 100, "F(i)", " ", 2);
  table->vars[1].plotStyle = 1;
  std::vector<float> y(n), comps(static_cast<std::size_t>(L) * n);
  for (int k = 0; k < L; ++k) {
    const float* u = eigenvectors_.data() + static_cast<std::size_t>(k) * L;
    for (int p = 0; p < n; ++p) {
      float s = 0.0f;
      int top = std::min(L, n - p);
      for (int m = 0; m < top; ++m) s += series_[p + m] * u[m];
      y[p] = s;
    }
    float* F = comps.data() + static_cast<std::size_t>(k) * n;
    // Averages u[m] * y[p - m] over the windows that cover sample p, and the divisor is the number
    // of terms. For n = 10 and L = 3, sample 1 has two terms, samples 2 to 7 have three, and
    // sample 8 has two, from y[7] and y[6]. Starting m at p + L - n keeps the index of y at or
    // below n - L, the last place where a full window fits, so the shortened sums above are not
    // read. As the eigenvectors are orthonormal, the components add up to the series but for
    // rounding.
    for (int p = 0; p < n; ++p) {
      float s = 0.0f;
      if (p < L) {
        for (int m = 0; m <= p; ++m) s += u[m] * y[p - m];
        s /= static_cast<float>(p + 1);
      } else if (p < K) {
        for (int m = 0; m < L; ++m) s += u[m] * y[p - m];
        s /= static_cast<float>(L);
      } else {
        for (int m = p + L - n; m < L; ++m) s += u[m] * y[p - m];
        s /= static_cast<float>(n - p);
      }
      F[p] = s;
      col[k + 2][p] = s;
    }
    std::string nm = platform::StrFormat("F~(i)|k=%d", k + 1);
    table->vars[k + 2].Set(n, 0, 100, nm.c_str(), " ", 2);
    table->vars[k + 2].plotStyle = 2;
  }
  table->columnCount = L + 2;
  table->header[0] = "SSA component";
  table->headerCount = 1;

  if (QZ_MultiVarObj* child = table->child.get()) {
    if (eigenTable) {
      EigenTable(child);
    } else if (child->Allocate(L + 1, L) && child->rowCapacity >= L &&
               child->columnCapacity >= L + 1) {
      for (int j = 0; j < L; ++j) child->positionValues[j] = j + 1;
      child->positionVar.SetSeries(" ", " ", child->positionValues.data(), nullptr, L, 0, 0, 0);
      child->positionVar.SetRange(0, L);
      double** cc = child->GetColumns();
      for (int j = 0; j < L; ++j) cc[0][j] = j;
      child->vars[0].Set(L, 0, L, "i", " ", 1);
      std::vector<float> wts(n);
      for (int p = 0; p < n; ++p) wts[p] = static_cast<float>(std::min({p, L, n - p}));
      std::vector<float> norms(L, 0.0f);
      for (int k = 0; k < L; ++k) {
        const float* F = comps.data() + static_cast<std::size_t>(k) * n;
        for (int p = 0; p < n; ++p) norms[k] += wts[p] * F[p] * F[p];
      }
      for (int k = 0; k < L; ++k) {
        const float* Fk = comps.data() + static_cast<std::size_t>(k) * n;
        for (int j = 0; j < L; ++j) {
          const float* Fj = comps.data() + static_cast<std::size_t>(j) * n;
          float s = 0.0f;
          for (int p = 0; p < n; ++p) s += wts[p] * Fk[p] * Fj[p];
          // Dividing by both norms puts the correlation of a component with itself at 1; a
          // component with zero norm gets 0 instead of a division by zero.
          float d = std::sqrt(norms[k] * norms[j]);
          cc[k + 1][j] = d > 0 ? s / d : 0.0;
        }
        std::string nm = platform::StrFormat("F~|k=%d", k + 1);
        child->vars[k + 1].Set(L, 0, 1, nm.c_str(), " ", 2);
      }
      child->columnCount = L + 1;
    }
  }
  return L;
}

void QZ_SSA::EigenTable(QZ_MultiVarObj* table) {
  if (!table || eigenvalues_.empty()) return;
  int L = L_;
  if (!table->Allocate(6, L) || table->rowCapacity < L) return;
  double** c = table->GetColumns();
  float total = 0.0f;
  // Eigenvalues 6, 3 and 1 give contributions of 60, 30 and 10 percent and a running sum of 60, 90
  // and 100. A zero total gives zeros.
  for (float v : eigenvalues_) total += v;
  double run = 0.0;
  for (int j = 0; j < L; ++j) {
    c[0][j] = j;
    c[1][j] = eigenvalues_[j];
    c[2][j] = total != 0 ? 100.0 * eigenvalues_[j] / total : 0.0;
    run += c[2][j];
    c[3][j] = run;
  }
  table->vars[0].Set(L, 0, L, "Order", " ", 1);
  table->vars[0].plotStyle = 2;
  table->vars[1].Set(L, 0.001, 10000, "Lmd(k)", " ", 2);
  table->vars[1].logMode = 1;
  table->vars[1].plotStyle = 3;
  table->vars[2].Set(L, 0, 100, "Contrib(%)", " ", 2);
  table->vars[2].plotStyle = 2;
  table->vars[3].Set(L, 0, 100, "Comul. Contrib(%)", " ", 2);
  table->vars[3].plotStyle = 2;
  table->columnCount = 4;
  table->header[0] = "Eigen values of SSA";
  table->headerCount = 1;
}
