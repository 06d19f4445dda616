#pragma once
// Strain of a fundamental-mode Rayleigh wave in a homogeneous half-space,
// as depth profiles for the waveform window's result table.
class QZ_MultiVarObj;

class QZ_RayleighWave {
public:
  QZ_RayleighWave() = default;
  virtual ~QZ_RayleighWave() = default;

  // The phase velocity (m/s) of the Rayleigh wave of a half-space: the root
  // of (2 - c^2/b^2)^2 = 4 sqrt(1 - c^2/a^2) sqrt(1 - c^2/b^2) in (0, b);
  // 0 unless 0 < b < a.
  static double HalfSpaceVelocity(double alpha, double beta);

  // Five columns of 100 rows from the surface down in steps of
  // maxDepthKm / 100: "Z" (km, negative below the surface) and the strain
  // amplitudes Err, Ezz, their sum (the dilatation) and Erz, per metre of
  // surface vertical displacement. False (table unchanged) unless
  // 0 < c < beta < alpha, T > 0 and maxDepthKm >= 0.
  bool DepthProfile(QZ_MultiVarObj* table, float maxDepthKm) const;

  double alpha = 8700.0;  // P-wave velocity, m/s
  double beta = 5000.0;   // S-wave velocity, m/s
  double c = 3500.0;      // Rayleigh-wave phase velocity, m/s
  double T = 20.0;        // period, s
};
