// The 3-D fault models: cells from a grid model, full-space rectangular
// dislocation interaction, recorded cells, event detection, and the FFT
// forms of the stress transfer.
#include "faults/cycle/Fault3D.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "maplayers/Model.h"
#include "numerics/FFT.h"
#include "porepressure/PorePress2D.h"

// Turns a grid's nodes into nx by ny fault cells and computes the stress rates caused by their
// slip, either with a dense matrix or by FFT convolution, the latter with or without stored FFTW
// plans. SetGrid allocates everything and must come before SetUp, which fills the kernel and
// resets the state. Cell (i, j) has number i * ny + j in the arrays, the matrix and the FFT
// buffers alike. The planned class reuses the FFT class's Derivatives and replaces only the kernel
// and transform steps beneath it. Its plans are bound to the buffers' addresses, so plans and
// buffers are renewed together.
struct QZ_Fault3DPlans {
  fftw_plan forward = nullptr, inverseShear = nullptr, inverseNormal = nullptr;
  ~QZ_Fault3DPlans() {
    for (fftw_plan p : {forward, inverseShear, inverseNormal})
      if (p) fftw_destroy_plan(p);
  }
};

QZ_Fault3D_3X::QZ_Fault3D_3X(QZ_RockFluidSet* rf, QZ_Running* rn) : rockFluid(rf), running(rn) {
  poreRunning_.timeUnit = 1;
}

QZ_Fault3D_3X::~QZ_Fault3D_3X() = default;

// The rows point into base and own nothing, so they go stale if its storage moves. With 4 columns,
// row 2 starts at base + 8.
std::vector<double*> QZ_Fault3D_3X::RowPointers(double* base, int rows, int cols) {
  std::vector<double*> r(rows);
  for (int i = 0; i < rows; ++i) r[i] = base + static_cast<size_t>(i) * cols;
  return r;
}

bool QZ_Fault3D_3X::SetGrid(QZ_Model2D* model) {
  error_.clear();
  if (!model || model->nx < 2 || model->ny < 2) {
    error_ = "The fault grid needs at least two nodes along each axis.";
    return false;
  }
  const long long cells = static_cast<long long>(model->nx - 1) * (model->ny - 1);
  // Only the dense form needs a matrix of cells times cells: 101 by 101 nodes make 10,000 cells
  // and 100 million entries. The test comes before any member but error_ changes, so a refused
  // grid leaves the present one in place.
  if (transferMode == 0 && !FaultDenseFits(cells, 0, &error_)) return false;
  grid = model;
  nx = model->nx - 1, ny = model->ny - 1;
  Allocate3X(nx * ny, 0, 0);
  // Taken after Allocate3X because resizing the arrays can move their storage.
  rowA = RowPointers(a.data(), nx, ny), rowB = RowPointers(b.data(), nx, ny);
  rowBma = RowPointers(bma.data(), nx, ny), rowDc = RowPointers(Dc.data(), nx, ny);
  rowAlpha = RowPointers(alpha.data(), nx, ny), rowVpl = RowPointers(Vpl.data(), nx, ny);
  rowLogV = RowPointers(logV.data(), nx, ny), rowMyu = RowPointers(myu.data(), nx, ny);
  rowSlip = RowPointers(slip.data(), nx, ny), rowSigma = RowPointers(sigmaN.data(), nx, ny);
  rowSigma0 = RowPointers(sigma0.data(), nx, ny), rowW = RowPointers(w.data(), nx, ny);
  std::fill(w.begin(), w.end(), 1.0);
  pore_ = std::make_unique<QZ_PorePress2D_InH>(0, &poreRunning_);
  // The pressure grid works on nodes, hence nx + 1 and ny + 1. If it fails, the fault grid is
  // still accepted and GetPorePressureModel returns null.
  if (!pore_->InitGrid(static_cast<float>(model->width), static_cast<float>(model->height), nx + 1,
                       ny + 1, D))
    pore_.reset();
  return true;
}

QZ_Model2D* QZ_Fault3D_3X::GetPorePressureModel() { return pore_ ? pore_->GetModel() : nullptr; }

void QZ_Fault3D_3X::SelectRecordedCells(const double* profile) {
  if (!grid) return;
  auto add = [&](int i, int j) {
    QZ_FaultRecordedCell r;
    r.cell = i * ny + j;
    r.pos[0] = (grid->xAxis[i] + grid->xAxis[i + 1]) / 2;
    r.pos[1] = (grid->yAxis[j] + grid->yAxis[j + 1]) / 2;
    rec.push_back(r);
  };
  if (!profile) {
    rec.clear();
    for (int i = 0; i < nx; ++i) add(i, ny / 2);
  } else if (std::fabs(profile[0] - profile[2]) < 1e-4) {
    int i = 0;
    while (i < nx - 1 && grid->xAxis[i] < profile[0]) ++i;
    rec.clear();
    for (int j = 0; j < ny; ++j) add(i, j);
  } else if (std::fabs(profile[1] - profile[3]) < 1e-4) {
    int j = 0;
    while (j < ny - 1 && grid->yAxis[j] < profile[1]) ++j;
    rec.clear();
    for (int i = 0; i < nx; ++i) add(i, j);
  } else {
    return;  // an oblique profile keeps the recorded cells
  }
  nRec = static_cast<int>(rec.size());
  // An index into rec, not a grid cell number.
  monitorCell = nRec / 2;
  startSlip.assign(nRec, 0.0f);
  coSlip.assign(nRec, 0.0f);
}

double QZ_Fault3D_3X::RectDislocationStress(double a, double b, double c, double d, double A,
                                            double G) {
  // Shear traction (slip direction x) at (c, d) on the plane of a rectangle
  // [-a, a] x [-b, b] slipping by one unit along x, in a full space:
  //   tau = G/(4 pi) [2A d2/dx2 + d2/dy2] I,  I = integral of 1/r over the
  // rectangle, with 2A = 1/(1 - nu).  The second derivatives of I reduce to
  // corner sums of -Y/(X r) and -X/(Y r).
  double sxx = 0, syy = 0;
  // Corners with p == q count plus, the others minus. At the centre of a 1 by 1 cell with nu =
  // 0.25 (A = 2/3), sxx and syy are both -5.657, which gives -1.05 G: slip lowers the stress on
  // its own cell.
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q) {
      // X and Y must not be zero, since both are divisors. Receivers at cell centres meet this, as
      // their distance to a cell edge is an odd multiple of half a cell.
      const double X = (p ? a : -a) - c, Y = (q ? b : -b) - d;
      const double r = std::sqrt(X * X + Y * Y), sgn = (p == q) ? 1 : -1;
      sxx -= sgn * Y / (X * r);
      syy -= sgn * X / (Y * r);
    }
  return G / (4 * M_PI) * (2 * A * sxx + syy);
}

void QZ_Fault3D_3X::ComputeStressTransfer(int nx_, int ny_, double dx, double dy, double Gm,
                                          double nuu) {
  if (Gs.empty()) return;
  const double A = 1 / (2 * (1 - nuu));
  const int N = nx_ * ny_;
  // The kernel depends on the offset only: tabulate it once.
  std::vector<double> k(static_cast<size_t>(2 * nx_ - 1) * (2 * ny_ - 1));
  // Offsets run from -(nx_ - 1) to nx_ - 1 and are shifted to start at 0. A 3 by 3 grid needs 25
  // kernel values instead of 81, with zero offset at index 12.
  for (int di = -(nx_ - 1); di < nx_; ++di)
    for (int dj = -(ny_ - 1); dj < ny_; ++dj)
      k[static_cast<size_t>(di + nx_ - 1) * (2 * ny_ - 1) + (dj + ny_ - 1)] =
          RectDislocationStress(dx / 2, dy / 2, dx * di, dy * dj, A, Gm);
#pragma omp parallel for
  // Each pass writes only row s of the two matrices and reads the finished table, so the threads
  // need no lock.
  for (int s = 0; s < N; ++s) {
    const int l = s / ny_, m = s % ny_;
    for (int r = 0; r < N; ++r) {
      const int i = r / ny_, j = r % ny_;
      Gs[s][r] = k[static_cast<size_t>(i - l + nx_ - 1) * (2 * ny_ - 1) + (j - m + ny_ - 1)];
      // In a full space, shear slip on a plane leaves the normal stress on that same plane
      // unchanged.
      Gn[s][r] = 0;
    }
  }
}

void QZ_Fault3D_3X::SetUp() {
  if (!grid) return;
  ComputeStressTransfer(nx, ny, grid->width / nx, grid->height / ny, G, nu);
  Prepare();
  ResetState();
}

// With pos >= 0 it scans forward for the first record above the threshold and fills in the event's
// cell and time. With a negative pos the caller supplies e->time, and the last record at or before
// it is measured. The result is the index of the first record after the event window, where the
// next scan can begin, or -1.
long QZ_Fault3D_3X::DetectEvent(long pos, QZ_FaultEvent* e) {
  const double thr = std::log10(run.Veq);
  const double win = run.Tdur * 3.1688088 * 1e-8;
  const long H = static_cast<long>(history.size());
  long at = -1;
  if (pos >= 0) {
    for (long p = pos; p < H; ++p)
      if (history[p].maxLogV > thr) {
        at = p;
        break;
      }
    if (at < 0) {
      *e = QZ_FaultEvent{};
      e->cell = -1;
      return -1;
    }
    float best = -10;
    // Stays -1 when no recorded cell exceeds -10; otherwise it is a position in the recorded list.
    // maxLogV and the recorded values are separate, so the peak may lie outside that list.
    e->cell = -1;
    for (int k = 0; k < nRec; ++k)
      if (history[at].values[3][k] > best) best = history[at].values[3][k], e->cell = k;
    e->time = history[at].time;
  } else {
    for (long p = H - 1; p >= 0; --p)
      if (history[p].time <= e->time) {
        at = p;
        break;
      }
    if (at < 0) return -1;
  }
  const double start = history[at].meanSlip;
  double largest = start;
  long p = at + 1;
  for (; p < H && history[p].time - e->time <= win; ++p)
    largest = std::max(largest, static_cast<double>(history[p].meanSlip));
  const double area = grid ? grid->width * grid->height : 0.0;
  // The factor 1e6 turns G from MPa to Pa. With 1 m of mean slip, G = 30,000 MPa and 1e8 m^2, M0
  // is 3e18 N m and Mw is 6.25.
  const double M0 = (largest - start) * G * area * 1e6;
  e->M0 = static_cast<float>(M0);
  e->Mw = M0 > 0 ? static_cast<float>((std::log10(M0) - 9.1) / 1.5) : 0.0f;
  e->phase = PerturbationPhase(e->time);
  // Also -1 when the window reaches the end of the history, although e has then been filled.
  return p >= H ? -1 : p;
}

// ---------------------------------------------------------------- FFT form

QZ_Fault3D_3X_FFT::QZ_Fault3D_3X_FFT(QZ_RockFluidSet* ow, QZ_Running* rn) : QZ_Fault3D_3X(ow, rn) {
  transferMode = 1;
}

QZ_Fault3D_3X_FFT::~QZ_Fault3D_3X_FFT() { FreeBuffers(); }

void QZ_Fault3D_3X_FFT::FreeBuffers() {
  for (double** p : {&shearSpectrum, &normalSpectrum, &shearWork, &normalWork, &slipSpectrum}) {
    if (*p) fftw_free(*p);
    *p = nullptr;
  }
}

bool QZ_Fault3D_3X_FFT::SetGrid(QZ_Model2D* model) {
  // Runs first because it sets n, which sizes the buffers below.
  if (!QZ_Fault3D_3X::SetGrid(model)) return false;
  FreeBuffers();
  const size_t bytes = sizeof(double) * 2 * static_cast<size_t>(n);
  for (double** p : {&shearSpectrum, &normalSpectrum, &shearWork, &normalWork, &slipSpectrum}) {
    *p = static_cast<double*>(fftw_malloc(bytes));
    if (!*p) {
      // Leaves every buffer pointer null, and a null shearSpectrum is what makes SetUp return
      // early.
      FreeBuffers();
      error_ = "No memory for the FFT buffers of the fault grid.";
      return false;
    }
    std::memset(*p, 0, bytes);
  }
  return true;
}

void QZ_Fault3D_3X_FFT::Prepare() { QZ_Fault0_3X::Prepare(); }

void QZ_Fault3D_3X_FFT::SetUp() {
  if (!grid || !shearSpectrum) return;
  Prepare();
  // The kernel is scaled by Dc_min, so that value must be current before this call.
  KernelSpectrum(nx, ny, static_cast<float>(grid->width / nx),
                 static_cast<float>(grid->height / ny), G, nu, shearSpectrum, normalSpectrum, true);
  ResetState();
}

void QZ_Fault3D_3X_FFT::KernelSpectrum(int nx_, int ny_, float dx, float dy, float Gm, float nuu,
                                       double* sk, double* nk, bool normalise) {
  const double A = 1 / (2 * (1 - static_cast<double>(nuu)));
  // The normalisation by the receiving cell's sigma0 is applied per cell to
  // the convolved rates (the kernel is indexed by offset, not by cell); the
  // spectrum carries the common factor Dc_min.
  const double f = normalise ? Dc_min : 1.0;
  for (int i = 0; i < nx_; ++i)
    for (int j = 0; j < ny_; ++j) {
      // Puts offsets in FFT wrap-around order, the upper half standing for negative ones. With nx_
      // = 8 and dx = 100, i = 3 gives 300, i = 4 gives -400 and i = 7 gives -100.
      const double x = i < nx_ / 2 ? dx * i : dx * (i - nx_);
      const double y = j < ny_ / 2 ? dy * j : dy * (j - ny_);
      const size_t k = static_cast<size_t>(i) * ny_ + j;
      sk[2 * k] = f * RectDislocationStress(dx / 2.0, dy / 2.0, x, y, A, Gm);
      sk[2 * k + 1] = 0;
      nk[2 * k] = nk[2 * k + 1] = 0;
    }
  const int dims[2] = {nx_, ny_};
  QZ_FFT::FourN(sk, dims, 2, 1);
  QZ_FFT::FourN(nk, dims, 2, 1);
}

void QZ_Fault3D_3X_FFT::Forward(double* data) {
  const int dims[2] = {nx, ny};
  QZ_FFT::FourN(data, dims, 2, 1);
}

void QZ_Fault3D_3X_FFT::InverseBoth() {
  const int dims[2] = {nx, ny};
#pragma omp parallel sections
  {
#pragma omp section
    QZ_FFT::FourN(shearWork, dims, 2, -1);
#pragma omp section
    QZ_FFT::FourN(normalWork, dims, 2, -1);
  }
}

void QZ_Fault3D_3X_FFT::TransferRates(const double* u, double* tauDot, double* sigmaDot) {
  for (int c = 0; c < n; ++c) slipSpectrum[2 * c] = u[c], slipSpectrum[2 * c + 1] = 0;
  Forward(slipSpectrum);
  // A forward and an inverse transform together multiply by n; this factor removes it once.
  const double s = 1.0 / n;
  // The product is light: threads pay only on large grids.
#pragma omp parallel for if (n >= 65536)
  for (int c = 0; c < n; ++c) {
    const double ur = slipSpectrum[2 * c], ui = slipSpectrum[2 * c + 1];
    const double sr = shearSpectrum[2 * c], si = shearSpectrum[2 * c + 1];
    const double nr = normalSpectrum[2 * c], ni = normalSpectrum[2 * c + 1];
    shearWork[2 * c] = (sr * ur - si * ui) * s, shearWork[2 * c + 1] = (sr * ui + si * ur) * s;
    normalWork[2 * c] = (nr * ur - ni * ui) * s, normalWork[2 * c + 1] = (nr * ui + ni * ur) * s;
  }
  InverseBoth();
  // The inputs are real, so only the real parts matter. Unlike Derivatives, this does not divide
  // by sigma0.
  for (int c = 0; c < n; ++c) tauDot[c] = shearWork[2 * c], sigmaDot[c] = normalWork[2 * c];
}

void QZ_Fault3D_3X_FFT::Derivatives(const double* yy, double* dd) {
  // The work buffers are members overwritten on each call, so one object cannot serve two calls at
  // once.
  double* u = vDeficit.data();
#pragma omp parallel for
  for (int c = 0; c < n; ++c) {
    // yy holds three values per cell, the first being the natural log of the slip rate over V0. A
    // cell moving at exactly Vpl has zero deficit and loads no other cell.
    vOverV0[c] = std::exp(yy[3 * c]);
    u[c] = vOverV0[c] - Vpl[c];
    slipSpectrum[2 * c] = u[c], slipSpectrum[2 * c + 1] = 0;
  }
  Forward(slipSpectrum);
  const double s = 1.0 / n;
  // The product is light: threads pay only on large grids.
#pragma omp parallel for if (n >= 65536)
  for (int c = 0; c < n; ++c) {
    const double ur = slipSpectrum[2 * c], ui = slipSpectrum[2 * c + 1];
    const double sr = shearSpectrum[2 * c], si = shearSpectrum[2 * c + 1];
    const double nr = normalSpectrum[2 * c], ni = normalSpectrum[2 * c + 1];
    shearWork[2 * c] = (sr * ur - si * ui) * s, shearWork[2 * c + 1] = (sr * ui + si * ur) * s;
    normalWork[2 * c] = (nr * ur - ni * ui) * s, normalWork[2 * c + 1] = (nr * ui + ni * ur) * s;
  }
  InverseBoth();
#pragma omp parallel for
  for (int c = 0; c < n; ++c) {
    // A cell without positive sigma0 keeps its rates unscaled, which avoids a division by zero.
    const double inv = sigma0[c] > 0 ? 1.0 / sigma0[c] : 1.0;
    CellRates(c, yy, dd, shearWork[2 * c] * inv + tauRate[c],
              normalWork[2 * c] * inv + sigmaRate[c], 1e-5);
  }
}

// ---------------------------------------------------------------- planned FFT

QZ_Fault3D_3X_FFTss::QZ_Fault3D_3X_FFTss(QZ_RockFluidSet* ow, QZ_Running* rn)
    : QZ_Fault3D_3X_FFT(ow, rn) {
  transferMode = 2;
}

QZ_Fault3D_3X_FFTss::~QZ_Fault3D_3X_FFTss() { plans_.reset(); }

bool QZ_Fault3D_3X_FFTss::SetGrid(QZ_Model2D* model) {
  // The old plans refer to buffers that the base SetGrid frees, so they go first.
  plans_.reset();
  if (!QZ_Fault3D_3X_FFT::SetGrid(model)) return false;
  plans_ = std::make_unique<QZ_Fault3DPlans>();
  auto c = [](double* p) { return reinterpret_cast<fftw_complex*>(p); };
  plans_->forward =
      fftw_plan_dft_2d(nx, ny, c(slipSpectrum), c(slipSpectrum), FFTW_FORWARD, FFTW_ESTIMATE);
  plans_->inverseShear =
      fftw_plan_dft_2d(nx, ny, c(shearWork), c(shearWork), FFTW_BACKWARD, FFTW_ESTIMATE);
  plans_->inverseNormal =
      fftw_plan_dft_2d(nx, ny, c(normalWork), c(normalWork), FFTW_BACKWARD, FFTW_ESTIMATE);
  if (!plans_->forward || !plans_->inverseShear || !plans_->inverseNormal) {
    error_ = "The FFT plans of the fault grid could not be made.";
    plans_.reset();
    return false;
  }
  return true;
}

void QZ_Fault3D_3X_FFTss::KernelSpectrum(int nx_, int ny_, float dx, float dy, float Gm, float nuu,
                                         double* sk, double* nk, bool normalise) {
  const double A = 1 / (2 * (1 - static_cast<double>(nuu)));
  const double f = normalise ? Dc_min : 1.0;
  for (int i = 0; i < nx_; ++i)
    for (int j = 0; j < ny_; ++j) {
      const double x = i < nx_ / 2 ? dx * i : dx * (i - nx_);
      const double y = j < ny_ / 2 ? dy * j : dy * (j - ny_);
      const size_t k = static_cast<size_t>(i) * ny_ + j;
      sk[2 * k] = f * RectDislocationStress(dx / 2.0, dy / 2.0, x, y, A, Gm);
      sk[2 * k + 1] = 0;
      nk[2 * k] = nk[2 * k + 1] = 0;
    }
  auto c = [](double* p) { return reinterpret_cast<fftw_complex*>(p); };
  for (double* p : {sk, nk}) {
    // FFTW_ESTIMATE plans without touching the array; a measuring plan would overwrite the kernel
    // just filled in. FFTW is used here as well as in Forward so that both spectra share one sign
    // convention.
    fftw_plan pl = fftw_plan_dft_2d(nx_, ny_, c(p), c(p), FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_execute(pl);
    fftw_destroy_plan(pl);
  }
}

// The argument is ignored: the plan always transforms slipSpectrum in place. SetGrid must have
// succeeded, or plans_ is null.
void QZ_Fault3D_3X_FFTss::Forward(double*) { fftw_execute(plans_->forward); }

void QZ_Fault3D_3X_FFTss::InverseBoth() {
  fftw_execute(plans_->inverseShear);
  fftw_execute(plans_->inverseNormal);
}

void QZ_Fault3D_3X_FFTss::Derivatives(const double* yy, double* dd) {
  QZ_Fault3D_3X_FFT::Derivatives(yy, dd);
}
