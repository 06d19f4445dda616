#pragma once
// Fourth-order elastic tensors and their matrix forms: a tensor is 81 doubles
// T[27i + 9j + 3k + l]; its 9x9 form M[3i + j][3k + l] (row-major); its 6x6
// Voigt form in the order 11, 22, 33, 23, 13, 12 with entries copied as they
// are (no factors of 2). Stiffnesses in GPa and densities in g/cm^3 give
// velocities in km/s.
#include <string>

class QZ_Elastic {
public:
  QZ_Elastic();
  virtual ~QZ_Elastic() = default;

  static const int kPairToVoigt[9];  // -1 for the pairs 21, 32 and 31
  static const int kVoigtToPair[6];
  static const int kAnyPairToVoigt[9];  // both orders of every pair
  static const char* const kSymmetryNames[6];
  // Name of symmetry class k (1..6), empty outside.
  static const char* SymmetryName(int k);

  static double Delta(int i, int j) { return i == j ? 1.0 : 0.0; }
  static double Delta4(int i, int j, int k, int l) {
    return i == j && j == k && k == l ? 1.0 : 0.0;
  }
  static double PowerN(double x, int n);
  // Levi-Civita symbol of 1-based indices.
  static double Permutation(int i, int j, int k);
  static void SwapValues(double& a, double& b);
  static void MatMul9(const double* A, const double* B, double* C);
  static void TensorToMatrix9(const double* T, double* M);
  static void IsotropicStiffness(double lambda, double mu, double* T);
  static void CubicStiffness(double a, double b, double c, double* T);
  // Complete a tensor holding C1111, C1133, C3333, C2323 and C1212 (symmetry
  // axis 3), respectively the nine orthorhombic constants.
  static void FillHexagonal(double* T);
  static void FillOrthorhombic(double* T);
  static void Matrix9ToVoigt(const double* M, double* V);
  static void VoigtToMatrix9(const double* V, double* M);
  // Phase velocities at `angle` degrees from the symmetry axis of a
  // hexagonal 6x6 stiffness; a shear velocity whose square is not positive
  // is 0. vpWeak (may be null): the weak-anisotropy P velocity.
  static void PhaseVelocitiesTI(const double* V, double density, double angle, double& vp,
                                double& vsv, double& vsh, double* vpWeak);
  static void PhaseVelocitiesTIAngles(const double* V, double density, const double* angles,
                                      double* vp, double* vsv, double* vsh, double* vpWeak, int n);
  // Isotropic Lame constants of a 6x6 stiffness (Voigt) or compliance
  // (Reuss; shear entries without a factor 4).
  static void VoigtAverage(const double* V, double& lambda, double& mu);
  // Gauss-Jordan inversion of the n x n row-major A (destroyed) into Ainv
  // with partial pivoting: success 0 and result 0 when a pivot magnitude
  // does not exceed threshold, else success 1 and the determinant.
  static double InvertGaussJordan(int n, double* A, double* Ainv, double threshold, int& success);
  static void SwapRows(int n, double* A, int r1, int r2);
  // Inverse of a fourth-order tensor with the minor symmetries in 9x9 form
  // (the compliance of a stiffness): all 81 entries of out written.
  // Returns the determinant of the inverted 6x6 matrix, 0 when singular.
  static double InvertMatrix9(const double* M, double* out);
  static void ReussAverage(const double* S, double& lambda, double& mu);

  std::string text;
};
