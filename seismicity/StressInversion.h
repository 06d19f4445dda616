#pragma once
// Damped linear stress-tensor inversion of focal mechanisms over boxes in
// space (and depth and time). Each mechanism's slip is taken parallel to the
// shear traction of a deviatoric tensor on its plane, with the traction's
// size fixed to one (a linear system of five components per box); neighbour
// boxes are tied together by a damping weight in space and one in time, and
// the whole set is solved at once by least squares.
//
// Stresses are tension positive in x east, y north, z up; s1 (the most
// compressive) has the smallest eigenvalue. The shape ratio is
// R = (l2 - l3) / (l1 - l3) of the eigenvalues l1 <= l2 <= l3.
#include <memory>
#include <string>
#include <vector>

class QZ_MultiVarObj;

// Eigenvalues of a symmetric 3 x 3 tensor in increasing order, and the unit
// eigenvector of each in the row of the same index.
void StressTensorPrincipalAxes(const double tensor[3][3], double values[3], double vectors[3][3]);

// One box of an inversion result: its indices, the events in it, the six
// components of its tensor (unit Frobenius norm) and its centre.
struct QZ_StressBox {
  int ix = 0, iy = 0, iz = 0, it = 0;
  int events = 0;
  double s11 = 0, s12 = 0, s13 = 0, s22 = 0, s23 = 0, s33 = 0;
  double longitude = 0, latitude = 0;
};

// One mechanism of a data file: box indices and the unit normal and slip of
// its plane (x east, y north, z up).
struct QZ_StressDatum {
  int ix = 0, iy = 0, iz = 0, it = 0;
  double normal[3] = {};
  double slip[3] = {};
};

// The header of a data file (and of the files made from it).
struct QZ_StressGrid {
  std::string name;
  int nX = 1, nY = 1, nZ = 1, nT = 1;
  double west = 0, east = 1, south = 0, north = 1;
  double zu = 0, zd = 0;
  bool fourIndex = false;
};

class QZ_StressInversion {
public:
  QZ_StressInversion();
  ~QZ_StressInversion();
  QZ_StressInversion(const QZ_StressInversion&) = delete;
  QZ_StressInversion& operator=(const QZ_StressInversion&) = delete;

  // Most boxes (nX nY nZ nT) and data lines a file may hold.
  static constexpr int kMaxBoxes = 4096;
  static constexpr int kMaxData = 200000;

  // Inverts the data file and writes "<path less its last 4 characters>
  // _inversion.txt" and "..._inversion_tri_mesh.txt"; misfit (mean squared
  // traction residual per mechanism) and model variance (mean squared
  // difference of neighbour boxes). 1 done, 0 (the reason in LastError and
  // the log, no file written) otherwise.
  int Run(const std::string& path, double spaceDamping, double& misfit, double& modelVariance,
          double timeDamping);
  // The inversion of the data and `resamplings` inversions of data drawn
  // again with replacement inside every box, each drawn mechanism taking
  // its auxiliary plane with the probability `planeFraction`; written to
  // "..._bootstrape.txt". 1 done, 0 otherwise.
  int RunBootstrap(const std::string& path, int resamplings, double planeFraction,
                   double spaceDamping, double timeDamping);
  // From a bootstrap file: every box with at least `minEvents` events as a
  // point of a geo-object text map "..._uncert_STRINV.txt" with its
  // principal axes, shape ratio and the spread of the `confidence` percent
  // of the resamplings closest to the data's own tensor. The number of boxes
  // written (0 also when the file cannot be read or written).
  int WriteUncertainty(const std::string& path, float confidence, int minEvents);
  // The resamplings of box (ix, iy, iz, it) within the confidence, with the
  // data's own solution first; the number of rows (0: an empty table with
  // the reason in its header).
  int ReadResults(const std::string& path, float confidence, int minEvents, int ix, int iy, int iz,
                  int it, QZ_MultiVarObj* table);
  // The boxes of an inversion result file; false when it cannot be read.
  bool ReadBoxTable(const std::string& path, std::vector<QZ_StressBox>& boxes);

  // Reads a data file; false (LastError) when it cannot be read or holds no
  // mechanism inside the boxes.
  bool ReadData(const std::string& path, QZ_StressGrid& grid, std::vector<QZ_StressDatum>& data);
  // Reads a bootstrap file: its grid and its lines (resampling 0 is the data's
  // own solution). False when it cannot be read.
  struct Sample {
    int k = 0;
    QZ_StressBox box;
  };
  bool ReadBootstrap(const std::string& path, QZ_StressGrid& grid, std::vector<Sample>& samples);

  // Damped solution for the data; one box per box holding data (tensor not
  // normalised), misfit and model variance as Run gives them.
  std::vector<QZ_StressBox> Solve(const QZ_StressGrid& grid,
                                  const std::vector<QZ_StressDatum>& data, double spaceDamping,
                                  double timeDamping, double& misfit, double& modelVariance);

  const std::string& LastError() const { return error_; }

private:
  std::string error_;
  bool Fail(const std::string& why);
};
