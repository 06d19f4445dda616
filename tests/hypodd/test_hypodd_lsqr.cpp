// The LSQR solver against scipy.sparse.linalg.lsqr (Debian python3-scipy) on
// the same damped sparse systems; skipped when python3 or SciPy is missing.
#include <gtest/gtest.h>
#include <omp.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <random>

#include "mapapp/hypodd/HypoDD.h"
#include "tests/hypodd/hypodd_test_util.h"

extern char** environ;

namespace {

int LsqrRunArgs(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const char* kLsqrScript = R"(import sys
try:
    import numpy as np
    from scipy.sparse import coo_matrix
    from scipy.sparse.linalg import lsqr
except ImportError:
    sys.exit(77)
f = open(sys.argv[1])
m, n, nnz = map(int, f.readline().split())
damp, atol, btol, conlim = map(float, f.readline().split())
itnlim = int(f.readline())
r = []; c = []; v = []
for _ in range(nnz):
    a, b, x = f.readline().split(); r.append(int(a)); c.append(int(b)); v.append(float(x))
u = np.array([float(f.readline()) for _ in range(m)], dtype=np.float32).astype(np.float64)
A = coo_matrix((np.array(v, dtype=np.float32).astype(np.float64), (r, c)), shape=(m, n)).tocsr()
x, istop, itn, r1, r2, anorm, acond, arnorm, xnorm, var = lsqr(
    A, u, damp=damp, atol=atol, btol=btol, conlim=conlim, iter_lim=itnlim, calc_var=True)
t = float(m - n) if m > n else 1.0
if damp > 0: t = float(m)
se = np.sqrt(var) * r2 / np.sqrt(t)
with open(sys.argv[2], 'w') as o:
    o.write('%d %d %.9g %.9g %.9g %.9g %.9g\n' % (istop, itn, anorm, acond, r2, arnorm, xnorm))
    for k in range(n): o.write('%.9g %.9g\n' % (x[k], se[k]))
)";

// A double-difference-like system: rows with +g at one event's four columns
// and -g at another's.
QZ_LsqrMatrix LsqrSystem(int events, int rows, std::mt19937& rng, std::vector<float>& b) {
  std::uniform_real_distribution<float> g(-1, 1);
  std::uniform_int_distribution<int> pick(0, events - 1);
  QZ_LsqrMatrix a;
  a.rows = rows;
  a.cols = 4 * events;
  b.assign(rows, 0);
  for (int r = 0; r < rows; ++r) {
    const int e1 = pick(rng);
    int e2 = pick(rng);
    if (e2 == e1) e2 = (e1 + 1) % events;
    for (int k = 0; k < 4; ++k) {
      const float v = k == 3 ? 1.0f : g(rng);
      a.row.push_back(r), a.col.push_back(4 * e1 + k), a.val.push_back(v);
      a.row.push_back(r), a.col.push_back(4 * e2 + k), a.val.push_back(-v * (0.9f + 0.2f * g(rng)));
    }
    b[r] = 10 * g(rng);
  }
  return a;
}

// The same system with its rows as the relocation builds them: pairs of
// events (eight entries a row), the last `tail` rows in coordinate form.
QZ_LsqrMatrix LsqrPairForm(const QZ_LsqrMatrix& a, int tail) {
  QZ_LsqrMatrix p;
  p.rows = a.rows;
  p.cols = a.cols;
  p.pairRows = a.rows - tail;
  p.rowsInOrder = true;
  for (int r = 0; r < a.rows; ++r) {
    const std::size_t k = 8 * std::size_t(r);  // e1 and e2 alternate
    if (r < p.pairRows) {
      p.pairEv.push_back(a.col[k] / 4), p.pairEv.push_back(a.col[k + 1] / 4);
      for (int c = 0; c < 4; ++c) p.pairVal.push_back(a.val[k + 2 * c]);
      for (int c = 0; c < 4; ++c) p.pairVal.push_back(a.val[k + 2 * c + 1]);
    } else {
      for (int e = 0; e < 8; ++e)
        p.row.push_back(r), p.col.push_back(a.col[k + e]), p.val.push_back(a.val[k + e]);
    }
  }
  return p;
}

}  // namespace

TEST(HypoDDLsqr, MatchesSciPyOnDampedSparseSystems) {
  ddtest::TempDir dir;
  std::mt19937 rng(7);
  const std::string script = dir / "lsqr.py";
  ddtest::WriteAll(script, kLsqrScript);
  struct Case {
    int events, rows;
    float damp;
  } cases[] = {{6, 120, 1.0f}, {10, 400, 20.0f}, {25, 1500, 80.0f}, {8, 40, 5.0f}};
  for (const Case& c : cases) {
    std::vector<float> b;
    const QZ_LsqrMatrix a = LsqrSystem(c.events, c.rows, rng, b);
    const int itnlim = 100 * a.cols;
    // The coordinate form and the relocation's form of the same system.
    const QZ_LsqrMatrix pairs = LsqrPairForm(a, c.rows / 10);
    for (const QZ_LsqrMatrix* form : {&a, &pairs}) {
      SCOPED_TRACE(form == &a ? "coordinate form" : "pair rows");
      std::vector<float> u = b, x(a.cols), se(a.cols);
      const QZ_LsqrResult r =
          HypoDDLsqr(*form, c.damp, u.data(), x.data(), se.data(), 1e-6f, 1e-6f, 100000.0f, itnlim);
      struct Reference {
        int istop = 0, itn = 0;
        double anorm = 0, acond = 0, rnorm = 0, arnorm = 0, xnorm = 0;
        std::vector<double> x, se;
      };
      // SciPy on the same system with an iteration limit; false when skipped.
      auto scipy = [&](int limit, Reference& ref) -> int {
        {
          std::ofstream f(dir / "sys.txt");
          f.precision(9);
          f << a.rows << " " << a.cols << " " << a.val.size() << "\n"
            << c.damp << " 1e-6 1e-6 100000\n"
            << limit << "\n";
          for (std::size_t k = 0; k < a.val.size(); ++k)
            f << a.row[k] << " " << a.col[k] << " " << a.val[k] << "\n";
          for (float v : b) f << v << "\n";
        }
        int rc = LsqrRunArgs({"/usr/bin/python3", script, dir / "sys.txt", dir / "out.txt"});
        if (rc == 77 || rc < 0)
          rc = LsqrRunArgs({"python3", script, dir / "sys.txt", dir / "out.txt"});
        if (rc != 0) return rc;
        std::ifstream in(dir / "out.txt");
        in >> ref.istop >> ref.itn >> ref.anorm >> ref.acond >> ref.rnorm >> ref.arnorm >>
            ref.xnorm;
        ref.x.resize(a.cols);
        ref.se.resize(a.cols);
        for (int k = 0; k < a.cols; ++k) in >> ref.x[k] >> ref.se[k];
        return in ? 0 : 1;
      };
      Reference ref;
      const int rc = scipy(itnlim, ref);
      if (rc == 77 || rc < 0) GTEST_SKIP() << "python3 with SciPy is not installed";
      ASSERT_EQ(rc, 0);
      SCOPED_TRACE(testing::Message() << "events " << c.events << " damp " << c.damp);
      EXPECT_EQ(r.istop, ref.istop);
      // Near atol single precision may take an iteration or two more.
      EXPECT_NEAR(r.itn, ref.itn, 2);
      EXPECT_NEAR(r.rnorm, ref.rnorm, 1e-4 * ref.rnorm);
      EXPECT_NEAR(r.xnorm, ref.xnorm, 1e-3 * ref.xnorm);
      double xmax = 0;
      for (double v : ref.x) xmax = std::max(xmax, std::fabs(v));
      for (int k = 0; k < a.cols; ++k) EXPECT_NEAR(x[k], ref.x[k], 1e-3 * xmax + 1e-5) << "x " << k;
      // The norm estimates and standard errors accumulate per iteration; where
      // single precision took more iterations than double (a slowly converging
      // rank-deficient system loses orthogonality sooner in floats) only the
      // solution above is compared.
      if (ref.itn != r.itn) continue;
      const QZ_LsqrResult& same = r;
      EXPECT_NEAR(same.anorm, ref.anorm, 1e-4 * ref.anorm);
      EXPECT_NEAR(same.acond, ref.acond, 2e-3 * ref.acond);
      EXPECT_NEAR(same.arnorm, ref.arnorm, 0.05 * ref.arnorm + 1e-4);
      for (int k = 0; k < a.cols; ++k)
        EXPECT_NEAR(se[k], ref.se[k], 2e-3 * std::fabs(ref.se[k]) + 1e-6) << "se " << k;
    }
  }
}

TEST(HypoDDLsqr, ZeroRightHandSideStopsAtOnce) {
  std::mt19937 rng(3);
  std::vector<float> b;
  const QZ_LsqrMatrix a = LsqrSystem(5, 50, rng, b);
  std::vector<float> u(50, 0.0f), x(a.cols, 1.0f), se(a.cols, 1.0f);
  const QZ_LsqrResult r = HypoDDLsqr(a, 10, u.data(), x.data(), se.data(), 1e-6f, 1e-6f, 1e5f, 100);
  EXPECT_EQ(r.istop, 0);
  for (float v : x) EXPECT_EQ(v, 0.0f);
}

// Large products run in blocks: mode 1 equals the serial sums exactly,
// mode 2 whatever the number of threads.
TEST(HypoDDLsqr, BlockedProductsEqualSerialOnes) {
  std::mt19937 rng(9);
  std::vector<float> b;
  QZ_LsqrMatrix a = LsqrSystem(3000, 270000, rng, b);
  ASSERT_GE(a.val.size(), 2000000u);
  std::vector<float> x(a.cols), y1(a.rows, 0.5f), y2 = y1, z1(a.cols, 0.25f), z2 = z1, z3 = z1;
  for (int j = 0; j < a.cols; ++j) x[j] = float(j % 17) - 8;
  a.Product(1, x.data(), y1.data());  // serial (rows not declared in order)
  a.Product(2, z1.data(), b.data());
  a.rowsInOrder = true;
  a.Product(1, x.data(), y2.data());
  EXPECT_EQ(y1, y2);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  a.Product(2, z2.data(), b.data());
  omp_set_num_threads(std::max(threads, 2));
  a.Product(2, z3.data(), b.data());
  omp_set_num_threads(threads);
  EXPECT_EQ(z2, z3);
  for (int j = 0; j < a.cols; ++j) EXPECT_NEAR(z1[j], z2[j], 1e-3f * (1 + std::fabs(z1[j])));
  // The relocation's form in parallel blocks: each row's sum in its own
  // order, the transposed product and a whole solve as the serial
  // coordinate form gives them.
  const QZ_LsqrMatrix p = LsqrPairForm(a, 1000);
  ASSERT_GE(p.Entries(), 2000000u);
  std::vector<float> y3(a.rows, 0.5f), z4(a.cols, 0.25f);
  p.Product(1, x.data(), y3.data());
  for (int r = 0; r < a.rows; r += 997) {
    float t = 0.5f;
    if (r < p.pairRows) {
      for (int c = 0; c < 4; ++c) t += p.pairVal[8 * r + c] * x[4 * p.pairEv[2 * r] + c];
      for (int c = 0; c < 4; ++c) t += p.pairVal[8 * r + 4 + c] * x[4 * p.pairEv[2 * r + 1] + c];
    } else {
      for (int e = 0; e < 8; ++e) t += a.val[8 * r + e] * x[a.col[8 * r + e]];
    }
    EXPECT_EQ(y3[r], t) << "row " << r;
  }
  p.Product(2, z4.data(), b.data());
  for (int j = 0; j < a.cols; ++j) EXPECT_NEAR(z4[j], z1[j], 1e-3f * (1 + std::fabs(z1[j])));
  a.rowsInOrder = false;
  std::vector<float> u1 = b, u2 = b, x1(a.cols), x2(a.cols), se1(a.cols), se2(a.cols);
  const QZ_LsqrResult r1 =
      HypoDDLsqr(a, 20, u1.data(), x1.data(), se1.data(), 1e-6f, 1e-6f, 1e5f, 1000);
  const QZ_LsqrResult r2 =
      HypoDDLsqr(p, 20, u2.data(), x2.data(), se2.data(), 1e-6f, 1e-6f, 1e5f, 1000);
  EXPECT_EQ(r1.istop, r2.istop);
  EXPECT_NEAR(r1.itn, r2.itn, 1);
  EXPECT_NEAR(r1.rnorm, r2.rnorm, 1e-4 * r1.rnorm);
  double xmax = 0;
  for (float v : x1) xmax = std::max(xmax, double(std::fabs(v)));
  for (int j = 0; j < a.cols; ++j) EXPECT_NEAR(x2[j], x1[j], 1e-3 * xmax) << "x " << j;
}
