#pragma once
// Stress-tensor inversion of focal mechanisms over boxes in space (and depth
// and time), in the linear least-squares form: the slip on every plane is
// taken parallel to the shear traction of a deviatoric tensor of unit-size
// traction; neighbour boxes are tied together by damping rows.
//
// Coordinates are east, north, up, tension positive; the five unknowns of a
// box are s_ee, s_en, s_eu, s_nn, s_nu (s_uu = -s_ee - s_nn). S1, the most
// compressive, is the smallest principal value; the shape ratio is
// (l2 - l3) / (l1 - l3) of l1 <= l2 <= l3.
#include <cstdint>
#include <cstdio>
#include <string>

class QZ_MultiVarObj;

// Eigenvalues (not sorted) of a symmetric 3 x 3 tensor and unit eigenvectors
// in the columns of vectors (column k belongs to values[k]).
void StressTensorPrincipalAxes(const double tensor[3][3], double values[3], double vectors[3][3]);
// Null vector of a singular B (b = 0); B and b are overwritten.
void SolveEigenvector3(double B[3][3], int n, double x[], double b[]);
// Trend (-180..180, clockwise from north) and plunge (downwards) in degrees.
void TrendPlunge(double e, double n, double u, double* trend, double* plunge);

// The other nodal plane of a plane (degrees).
void AuxiliaryPlane(float dipDirection, float dip, float rake, float* auxDipDirection,
                    float* auxDip, float* auxRake);
void DipFromNormal(double north, double east, double up, double* dipDirectionMinus90, double* dip);
void WrapAngle360(float* angle);
// The bootstrap generator: u <- fractional part of (u + pi)^5.
double NextRandom(double* state);
double RandomSeedFromClock();

void TensorNorm(const float t[3][3], float* norm);
void TensorSimilarity(const float a[3][3], const float b[3][3], float normA, float normB, float* c);
void AxisUnitVector(float trend, float plunge, double v[3]);
void SortFloatsAscending(float v[], int n);

// A box of an inversion file: the normalised tensor and the box centre.
struct StressBoxRecord {
  double see = 0, sen = 0, seu = 0, snn = 0, snu = 0, suu = 0;
  double x = 0, y = 0, z = 0;
};

// The optimally oriented fault of principal axes (trend and plunge in
// radians, relative magnitudes) and friction: strike, dip and rake in
// radians and the fault-type value. Set by the mechanism layer, which owns
// the fault geometry; without it the fault columns are 0.
using StressOptimalFaultFn = void (*)(const double trend[3], const double plunge[3],
                                      const double magnitude[3], double friction, double* strike,
                                      double* dip, double* rake, double* faultType);

class QZ_StressInversion {
public:
  QZ_StressInversion();
  ~QZ_StressInversion();
  QZ_StressInversion(const QZ_StressInversion&) = delete;
  QZ_StressInversion& operator=(const QZ_StressInversion&) = delete;

  // Most boxes of a grid (nX nY nZ nT) the files may ask for.
  static constexpr int kMaxBoxes = 4096;

  std::FILE* mapRowFile = nullptr;
  std::FILE* faultFile = nullptr;
  float east = 160, west = 100, south = 0, north = 90;
  float zUp = 0, zDown = -20;
  // Events per box, [it][iz][ix][iy].
  std::int16_t**** boxCounts = nullptr;

  static StressOptimalFaultFn optimalFault;

  // Inverts a mechanism data file into "<base>_inversion.txt" (and, for a
  // grid, "<base>_inversion_tri_mesh.txt" and
  // "<base>_inversion_optfault_CSV.cmt") next to it. 1 done; 0 when the file
  // cannot be read or an output cannot be written (LastError).
  int Run(const char* dataPath, double dampf, double* misfit, double* modelNorm, double dampfT);
  // The data's inversion and nBoot resampled ones into "<base>_bootstrape.txt".
  // The resampling's seed is the data's first-line "seed=" (1 without
  // one); it is written into the file's parameter line ("seed=%u").
  int RunBootstrap(const char* dataPath, int nBoot, double frac_plane, double dampf, double dampfT);
  // "<base>_uncert_STRINV.txt" and the optimal faults of the boxes with at
  // least minEvents events; 0 when the bootstrap file cannot be read.
  int WriteUncertainty(const char* bootstrapPath, float confidence, int minEvents);
  // The best result and the resamples of one box as a table, and the mean
  // file; 0 when the file cannot be read, the box is outside the grid or has
  // fewer than minEvents events.
  int ReadResults(const char* bootstrapPath, float confidence, int minEvents, int iX, int iY,
                  int iZ, int iT, QZ_MultiVarObj* table);
  // The boxes of an inversion file (delete[] by the caller), null when it
  // cannot be read.
  StressBoxRecord* ReadBoxTable(const char* inversionPath, int* count);

  int SolveSingle(float dip[], float dipDirection[], float rake[], int n, float dampf,
                  double* misfit, double* modelNorm, std::FILE* report, int verbose);
  int SolveGrid2D(int nX, int nY, int nBox, int ix[], int iy[], float dip[], float dipDirection[],
                  float rake[], int n, float dampf, double* misfit, double* modelNorm,
                  std::FILE* report, int verbose);
  int SolveGrid4D(int nX, int nY, int nZ, int nT, int nBox, int ix[], int iy[], int iz[], int it[],
                  float dip[], float dipDirection[], float rake[], int n, float dampf, float dampfT,
                  double* misfit, double* modelNorm, std::FILE* report, int verbose);

  const std::string& LastError() const { return error_; }
  // What the user should know about a run that went through (empty when
  // nothing): the events left out by the data's numEQs= limit.
  const std::string& LastNotice() const { return notice_; }
  unsigned LastSeed() const { return lastSeed_; }

  struct Impl;

private:
  std::string error_, notice_;
  unsigned lastSeed_ = 1;
  int countT_ = 0, countZ_ = 0, countX_ = 0, countY_ = 0;
  void AllocCounts(int nT, int nZ, int nX, int nY);
  void FreeCounts();
  int CountAt(int it, int iz, int ix, int iy) const;
  int Fail(const std::string& why);
};
