#pragma once
// The 3-D seismic-cycle faults: a planar fault as a regular grid of
// rectangular cells with full-space shear interaction, by a dense matrix, by
// FFT convolution with the workbench's transform, or by planned FFTW
// transforms (the periodic forms treat the grid as periodic).
#include <memory>
#include <vector>

#include "core/Solver.h"
#include "faults/FaultRS.h"

class QZ_Model2D;
class QZ_PorePress2D_InH;
struct QZ_Fault3DPlans;

class QZ_Fault3D_3X : public QZ_Fault0_3X {
public:
  QZ_Fault3D_3X(QZ_RockFluidSet* rockFluid = nullptr, QZ_Running* running = nullptr);
  ~QZ_Fault3D_3X() override;

  int ReadFile(const std::string&) override { return 1; }
  long DetectEvent(long pos, QZ_FaultEvent* e) override;
  // Cells from the grid model's nodes; false when the grid is empty or the
  // dense form would not fit in memory (LastError names the FFT forms).
  virtual bool SetGrid(QZ_Model2D* model);
  virtual void SetUp();
  virtual QZ_Model2D* GetPorePressureModel();

  static std::vector<double*> RowPointers(double* base, int rows, int cols);
  // profile: none (null) or two points (x1, y1, x2, y2).
  void SelectRecordedCells(const double* profile);
  // Shear stress at offset (c, d) of a cell of half sizes (a, b) with unit
  // slip, in a full space (MPa per m with G in MPa).
  static double RectDislocationStress(double a, double b, double c, double d, double A, double G);
  void ComputeStressTransfer(int nx, int ny, double dx, double dy, double G, double nu);
  const std::string& LastError() const { return error_; }

  QZ_RockFluidSet* rockFluid = nullptr;  // the document's rock and fluids, not owned
  QZ_Running* running = nullptr;
  QZ_Model2D* grid = nullptr;
  int nx = 0, ny = 0;
  // Row tables: cell (i, j) of each array as row i, column j.
  std::vector<double*> rowA, rowB, rowBma, rowDc, rowAlpha, rowVpl, rowLogV, rowMyu, rowSlip,
      rowSigma, rowSigma0, rowW;

protected:
  std::unique_ptr<QZ_PorePress2D_InH> pore_;
  QZ_Running poreRunning_;
  std::string error_;
};

class QZ_Fault3D_3X_FFT : public QZ_Fault3D_3X {
public:
  QZ_Fault3D_3X_FFT(QZ_RockFluidSet* rockFluid = nullptr, QZ_Running* running = nullptr);
  ~QZ_Fault3D_3X_FFT() override;
  void Prepare() override;
  void Derivatives(const double* y, double* dydt) override;
  bool SetGrid(QZ_Model2D* model) override;
  void SetUp() override;
  virtual void KernelSpectrum(int nx, int ny, float dx, float dy, float G, float nu,
                              double* shearKernel, double* normalKernel, bool normalise);
  // The stress rates of the cells for slip-rate deficits u (tests compare
  // them with the dense product of the periodic kernel).
  void TransferRates(const double* u, double* tauDot, double* sigmaDot);

  // Interleaved complex buffers of n values each.
  double* shearSpectrum = nullptr;
  double* normalSpectrum = nullptr;
  double* shearWork = nullptr;
  double* normalWork = nullptr;
  double* slipSpectrum = nullptr;

protected:
  virtual void Forward(double* data);
  virtual void InverseBoth();
  void FreeBuffers();
};

class QZ_Fault3D_3X_FFTss : public QZ_Fault3D_3X_FFT {
public:
  QZ_Fault3D_3X_FFTss(QZ_RockFluidSet* rockFluid = nullptr, QZ_Running* running = nullptr);
  ~QZ_Fault3D_3X_FFTss() override;
  void Derivatives(const double* y, double* dydt) override;
  bool SetGrid(QZ_Model2D* model) override;
  void KernelSpectrum(int nx, int ny, float dx, float dy, float G, float nu, double* shearKernel,
                      double* normalKernel, bool normalise) override;

protected:
  void Forward(double* data) override;
  void InverseBoth() override;

private:
  std::unique_ptr<QZ_Fault3DPlans> plans_;
};
