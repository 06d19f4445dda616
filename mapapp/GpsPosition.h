#pragma once
// Single-point GPS positioning: small fixed-size vectors and matrices (at most
// 12 x 12, passed by value), WGS 84 geodetic and local east-north-up
// coordinates of Earth-centred Earth-fixed (ECEF) points, a column-pivoting
// Householder least squares and the weighted iteration for X, Y, Z and the
// receiver clock (all in metres).

struct GpsVector {
  static constexpr int kMax = 12;
  int count = 0;
  double v[kMax] = {};
  int error = 0;  // 1 after a dimension error
  double& operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }
};

struct GpsMatrix {
  static constexpr int kMax = 12;
  int rows = 0, cols = 0;
  double a[kMax * kMax] = {};  // row by row, row stride 12
  int error = 0;
  const char* errorText = "";  // "Something went wrong." after a dimension error
  double& at(int r, int c) { return a[r * kMax + c]; }
  double at(int r, int c) const { return a[r * kMax + c]; }

  // The product; 0 x 0 with the error flag on a dimension error.
  static GpsMatrix Multiply(const GpsMatrix& left, const GpsMatrix& right);
  // m v; count 0 with the error flag on a dimension error.
  static GpsVector Apply(const GpsMatrix& m, const GpsVector& v);
  // Rows (cos, 0, -sin), (0, 1, 0), (sin, 0, cos) of the angle in degrees.
  static GpsMatrix RotationY(double degrees);
  // Rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1) of the angle in degrees.
  static GpsMatrix RotationZ(double degrees);
};

// Latitude and longitude (degrees) and ellipsoidal height (m), Bowring's form.
GpsVector EcefToGeodetic(double x, double y, double z);
// The inverse, for comparisons (latitude, longitude in degrees, height in m).
GpsVector GeodeticToEcef(double latitude, double longitude, double height);
// East, north and up of p - q at q (both ECEF).
GpsVector EcefToLocal(const GpsVector& p, const GpsVector& q);
// Elevation and azimuth (degrees; azimuth from north towards east) of a local
// east-north-up vector.
GpsVector ElevationAzimuth(const GpsVector& local);

struct GpsObservationSet {
  static constexpr int kMax = 12;
  int count = 0;
  int prn[kMax] = {};
  double x = 0, y = 0, z = 0, clock = 0;  // start values
  double range[kMax] = {};                // corrected ranges
  double sx[kMax] = {}, sy[kMax] = {}, sz[kMax] = {};
  double weightDivisor[kMax] = {};
};

struct GpsPositionState {
  double x = -4000000, y = 3300000, z = 3700000, clock = 0;
  int iterations = 0;
};

// Distances from the set's position to each satellite and corrected range
// minus distance (the clock is not subtracted).
void RangeResiduals(const GpsObservationSet& set, double* distances, double* residuals);
GpsMatrix DesignMatrix(const GpsObservationSet& set, const double* distances);
// Diagonal 1 / s with s the weight divisor (32 below 1).
GpsMatrix WeightMatrix(const GpsObservationSet& set);
GpsVector WeightResiduals(const GpsMatrix& weights, const double* residuals);
// Least squares a x = b (Businger-Golub: Householder reflections with column
// pivoting); the error flag on rank deficiency or a dimension error.
GpsVector HouseholderLeastSquares(GpsMatrix a, GpsVector b);
// Iterates from the set's start values until every position step is at most
// 1 mm (at most 20 steps; iterations 21 then). Fewer than 4 satellites or a
// rank-deficient geometry: iterations 0 and the start values kept.
GpsPositionState EstimatePosition(const GpsObservationSet& set);
