#pragma once
// Differential effective medium: ellipsoidal inclusions (one or two shape
// groups) are added to a host in small steps, each step replacing the
// fraction f of the current composite by inclusion material:
//   C <- C - f (C - C1) : [I + S : C^-1 : (C1 - C)]^-1,
// with S the Eshelby tensor of the inclusion shape in the current medium.
// Stiffnesses in GPa, densities in g/cm^3, velocities in km/s. Tensors are
// held as 6x6 matrices in the orthonormal (Mandel) form, where contraction of
// fourth-order tensors is the matrix product.
//
// The Eshelby tensor S of the inclusion shape comes from closed forms
// (sphere and spheroids in an isotropic medium), from the integral tensor
// P_pqij = <N_pq n_i n_j> (N the inverse Christoffel matrix of the current
// medium, the mean taken over the unit sphere with the ellipsoid weight
// a1 a2 a3 / |A n|^3) by Simpson's rule for spheroids in a transversely
// isotropic medium, or by Monte Carlo over random directions in any medium.
#include <array>
#include <functional>
#include <string>

#include "platform/Portable.h"
#include "rockphysics/Elastic.h"

class QZ_MultiVarObj;
struct QZ_RockFluidSet;

class QZ_ElasticDEM : public QZ_Elastic {
public:
  using Mat6 = std::array<std::array<double, 6>, 6>;
  using Tensor4 = std::array<double, 81>;  // T[27i + 9j + 3k + l]
  // Asked between saturations and steps of long runs: fraction done (0..1);
  // returning false stops the run.
  using Progress = std::function<bool(double)>;

  QZ_ElasticDEM();
  virtual ~QZ_ElasticDEM() = default;

  void SetInclusionGroup(int group, float a1, float a2, float a3, float fraction);
  void SelectInclusionGroup(int group);
  void SetHostIsotropic(double lambda, double mu);
  void SetHostCubic(double a, double b, double c);
  void SetHostHexagonal(double C11, double C13, double C33, double C44, double C66);
  void SetHostOrthorhombic(double C11, double C12, double C22, double C23, double C13, double C33,
                           double C44, double C55, double C66);
  void SetInclusionHexagonal(double C11, double C13, double C33, double C44, double C66);
  void SaveHost() { savedHost = C0; }
  void RestoreHost() { C0 = savedHost; }

  // One step of fraction f; 1 done, 0 refused (message in LastError(), C0 unchanged).
  int Step(double f);
  // The increments of a step with Eshelby tensor S: the new stiffness and
  // compliance into the work matrices; 0 (nothing kept) when a matrix is
  // singular. AcceptNewStiffness makes the new stiffness the medium.
  int UpdateComplianceForm(double f, const Mat6& S);
  int UpdateStiffnessForm(double f, const Mat6& S);
  void AcceptNewStiffness() { C0 = newStiffness; }

  // The whole saturation sweep: for every Sw of the range text the pore
  // fluid of the set (its mixing law) fills the inclusions, the host is
  // restored and stepped with fraction t until phiEnd; one row per Sw.
  // 1 done; 0 refused or stopped (message in LastError()).
  int RunDEM(const QZ_RockFluidSet& set, QZ_MultiVarObj& table, double frequency, const char* range,
             double phiEnd, double t, const Progress& progress = {});
  // Steps from the saved host to the final porosity in nSteps equal porosity
  // increments, both groups per step, a row per step into the seven-column
  // isotropic table (or none when table is null). 1 done, 0 refused.
  int Run(double finalPorosity, int nSteps, QZ_MultiVarObj* table);
  void InitResultTable(QZ_MultiVarObj& t) const;
  void AddResultRow(QZ_MultiVarObj& t) const;

  // Effective isotropic moduli (Voigt average of C0), GPa.
  void IsotropicModuli(double& K, double& G) const;
  // Vp(0) = sqrt(C33 / rho), Vs(0) = sqrt(C44 / rho), Thomsen eps, gamma, delta.
  void EffectiveVelocities(double out[5]) const;
  // V (36, may be null) receives the Voigt form of C0; out (5, may be null) as above.
  void EffectiveVelocities(double* V, double* out) const;
  // Voigt form of the inclusion stiffness C1.
  void InclusionVoigt(double V[36]) const;
  // Analytic Eshelby tensor of the current aspect ratios in an isotropic
  // medium of Poisson's ratio nu (sphere, oblate or prolate spheroid).
  // 0 with a message for three different axes or non-positive axes.
  int EshelbyTensor(double nu, Mat6& S);

  // ---- numerical Eshelby tensors (any of them reads C0 and the aspect ratios)
  // Simpson's rule for a spheroid a1 = a2 in a medium with the vertical
  // symmetry axis: P from seven integrals over the polar direction, 8192
  // intervals. 0 with a message when a1 != a2.
  int EshelbyIntegralTI();
  // The seven integrands k = 0..6 at x = cos(theta), given as x^2 and
  // s = 1 - x^2 (passed apart so neither loses digits near 0 or 1).
  double IntegrandTI(int k, double x2, double s) const;
  double TIAuxiliary(double x2, double s) const;
  double TIInverseDelta(double x2, double s) const;
  // Monte Carlo over monteCarloDirections directions from the project's
  // generator; stdErr (81, may be null) receives the standard error of each
  // component of P.
  int EshelbyIntegralMonteCarlo(double* stdErr = nullptr);
  int EshelbyMonteCarlo(Mat6& S);
  // A direction uniform on the unit sphere, from the model's generator.
  void RandomDirection(double n[3]);
  // The model's generator: the project's 15-bit sequence, started at the
  // program's random seed when the model is made; a copy of the model (a
  // run on the worker thread) carries its own state.
  void SeedRandom(unsigned seed) { rng.Seed(seed); }
  // det K and the cofactor (p, q) of a symmetric 3x3 matrix K[3i + k].
  static double ChristoffelDeterminant(const double K[9]);
  static double ChristoffelCofactor(const double K[9], int p, int q);
  // S_ijkl = (1/2) sum_m,a (P_imja + P_jmia) C0_makl, in Mandel form.
  void EshelbyFromIntegral(Mat6& S) const;
  const Tensor4& IntegralTensor() const { return P; }

  // Voigt (6x6, no factors) and 81-component forms of a Mandel matrix.
  static void MandelToVoigt(const Mat6& M, double V[36]);
  static void MandelToTensor(const Mat6& M, double* T);
  static Mat6 TensorToMandel(const double* T);

  // Columns of the twenty-column result table; outside 0..19 "Error" and 0.
  static const char* ColumnName(int i);
  static const char* ColumnUnit(int i);
  static double ColumnLow(int i);
  static double ColumnHigh(int i);

  // Settings and stiffness through the log seam.
  int LogSettings() const;
  int LogStiffness(const Mat6& C) const;
  void CloseLog() { logging = false; }
  double GetPorosity() const { return porosity; }
  const Mat6& Stiffness() const { return C0; }
  const Mat6& NewStiffness() const { return newStiffness; }
  const Mat6& NewCompliance() const { return newCompliance; }
  static const char* MethodName(int m);
  const std::string& LastError() const { return lastError; }

  // members the sheet writes directly
  std::array<std::array<double, 4>, 2> groups{};
  std::array<double, 3> aspect{1, 1, 1};
  double poisson = 0.25;
  double stepFraction = 0.0005;
  double porosity = 0;
  double density = 2.55;
  double hostDensity = 2.55;
  double inclusionDensity = 0.001;
  int scheme = 1;         // 1 compliance form, otherwise stiffness form
  int symmetryClass = 1;  // 1 isotropic ... 6
  int method = 1;         // 1 analytic, 2 Simpson (isotropic, cubic, hexagonal), 3 Monte Carlo
  int monteCarloDirections = 1000;
  bool logging = false;  // LogSettings / LogStiffness write when set

private:
  int EshelbyOfMethod(Mat6& S);
  // The seven integrands of IntegrandTI at one node.
  void IntegrandsTI(double x2, double s, double out[7]) const;
  Mat6 C0{}, C1{}, savedHost{};
  Mat6 newStiffness{}, newCompliance{};
  Tensor4 P{};
  platform::Rand15 rng;
  // host constants of the Simpson integrands
  double tiC11 = 0, tiC13 = 0, tiC33 = 0, tiC44 = 0, tiC66 = 0, tiRho = 1;
  std::string lastError;
};

// Mandel-form helpers (exposed for tests).
bool InvertMat6(const QZ_ElasticDEM::Mat6& a, QZ_ElasticDEM::Mat6& out);
QZ_ElasticDEM::Mat6 IsotropicMandel(double lambda, double mu);
