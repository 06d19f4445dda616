// Successive over-relaxation with Chebyshev acceleration for the linear systems of
// implicit finite-difference steps on 1-, 2- and 3-D grids, and central-difference
// gradients. Grids belong to the caller; boundary points of u are fixed values.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

class QZ_Vector2D;
class QZ_Vector3D;

class QZ_FDM0D {
public:
  // Results of the solve operations. Owners continue with their next step on
  // kConverged and kLimitAcceptable, and end their run on kNotConverged and kCancelled.
  static constexpr int kConverged = 0;
  static constexpr int kLimitAcceptable = 1;  // iteration limit reached, residual acceptable
  static constexpr int kNotConverged = 2;     // iteration limit reached, residual too large
  static constexpr int kCancelled = 3;        // the caller's cancel flag was set (Stop)

  virtual ~QZ_FDM0D() = default;

  // A flag set by the owner's Stop command; the 2-D and 3-D source-free
  // relaxations look at it after every iteration. Null means never cancelled.
  void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
  int IterationLimit() const { return limit_; }

protected:
  explicit QZ_FDM0D(int limit) : limit_(limit) {}
  bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

  int limit_ = 50;
  const std::atomic<bool>* cancel_ = nullptr;
};

class QZ_FDM1D : public QZ_FDM0D {
public:
  QZ_FDM1D() : QZ_FDM0D(50) {}
  // a u[k+1] + b u[k-1] + c u[k] = f at k = 1 .. n-2
  int SolveSOR(int n, const double* a, const double* b, const double* c, const double* f, double* u,
               double rho, double eps);
  int SolveSORNoSource(int n, const double* a, const double* b, const double* c, double* u,
                       double rho, double eps);
  // The same system solved directly (tridiagonal elimination), u[0] and
  // u[n-1] held; false, with u unchanged, when a pivot vanishes.
  static bool SolveDirect(int n, const double* a, const double* b, const double* c, const double* f,
                          double* u);
  static void Gradient(int n, double dx, const double* u, double* g);
};

class QZ_FDM2D : public QZ_FDM0D {
public:
  QZ_FDM2D() : QZ_FDM0D(100) {}
  // a u[i+1][j] + b u[i-1][j] + c u[i][j+1] + d u[i][j-1] + e u[i][j] = f
  int SolveSOR(int nx, int ny, double** a, double** b, double** c, double** d, double** e,
               double** f, double** u, double rho, double eps);
  int SolveSORNoSource(int nx, int ny, double** a, double** b, double** c, double** d, double** e,
                       double** u, double rho, double eps);
  static void Gradient(int nx, int ny, double dx, double dy, double** u, QZ_Vector2D** g);
};

class QZ_FDM3D : public QZ_FDM0D {
public:
  QZ_FDM3D() : QZ_FDM0D(100) {}
  // a u[i+1] + b u[i-1] + c u[j+1] + d u[j-1] + e u[k+1] + f u[k-1] + g u = h
  int SolveSOR(int nx, int ny, int nz, double*** a, double*** b, double*** c, double*** d,
               double*** e, double*** f, double*** g, double*** h, double*** u, double eps);
  int SolveSORNoSource(int nx, int ny, int nz, double*** a, double*** b, double*** c, double*** d,
                       double*** e, double*** f, double*** g, double*** u, double eps);
  static void Gradient(int nx, int ny, int nz, double dx, double dy, double dz, double*** u,
                       QZ_Vector3D*** g);

  // The most bytes the solves' copies of the grids may take (by default a
  // quarter of the physical memory). A solve whose copies would take more, or
  // cannot be allocated, runs on the caller's grids in place: the same
  // solution, more slowly (said once per solver in the log). Returns the
  // former limit.
  static std::size_t SetCopyLimit(std::size_t bytes);

private:
  // The grids of a solve with each row's two colours apart, kept between
  // solves (the pages are not made again for every solve).
  std::vector<std::vector<double>> split_;
  bool inPlaceLogged_ = false;
};
