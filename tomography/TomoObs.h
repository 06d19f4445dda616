#pragma once
// The measurements of one tomography survey: sources and receivers in model
// coordinates, and for every (source, receiver) pair a travel time, a weight,
// a log amplitude and an amplitude weight, with the copies that difference
// tomography and the file writer need.
//
// Station lists (in a model file):
//   SOURCES n / "%3d %9.2f %9.2f" per source; RECEIVERS n / the same
// Observation sections (in a model file or a travel-time file):
//   "<TRAVEL_TIME_OBS:  S R >", then per source "_Source: %2d", R times and
//   R weights, ten to a line; "<AMPLITUDE-LOG: S R >" likewise.
// The readers check every count against the lines present before they
// allocate; a file that disagrees is refused and changes nothing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
class DC;
}
class QZ_Mesh2D;
class QZ_MultiVarObj;

// A rows x columns block of doubles, row = source, column = receiver; empty
// ("does not exist") until sized.
struct TomoGrid {
  int rows = 0, cols = 0;
  std::vector<double> v;
  void Assign(int r, int c, double x = 0.0) {
    rows = r, cols = c;
    v.assign(std::size_t(r) * std::size_t(c), x);
  }
  void Reset() { rows = cols = 0, v.clear(); }
  bool Exists() const { return !v.empty(); }
  double* operator[](int i) { return v.data() + std::size_t(i) * std::size_t(cols); }
  const double* operator[](int i) const { return v.data() + std::size_t(i) * std::size_t(cols); }
};

struct LObsPoint {
  float x = 0, y = 0;
  int cell = -1;
};

class LObsData {
public:
  // Largest survey: the nine pair grids stay below 1 GB.
  static constexpr int kMaxStations = 4000;
  static constexpr long kMaxPairs = 1500000;

  LObsData();
  virtual ~LObsData();

  // Empty path: the default survey (8 sources at x = -24.9, 8 receivers at
  // x = 24.9, y = 15 i - 52.5). False (nothing changed) when the file cannot
  // be opened or a list's count disagrees with its rows or the limits.
  bool ReadStations(const std::string& path);
  bool WriteStations(std::FILE* f) const;
  // Replaces the stations (the pair grids made anew, zero-filled); false
  // beyond the limits.
  bool SetStations(std::vector<LObsPoint> src, std::vector<LObsPoint> rcv);
  // True when at least one section was read; false when the file cannot be
  // opened, holds no section, or a section's counts or rows disagree with
  // the stations (sections read before it stay).
  bool ReadObservations(const std::string& path);
  bool WriteObservations(std::FILE* f) const;
  bool SaveTravelTimeText(const std::string& path, const char* section, const TomoGrid& times,
                          bool withWeights) const;
  void LocateInMesh(const QZ_Mesh2D& mesh);
  int SourceAtPoint(float x, float y, const QZ_Mesh2D& mesh) const;
  int ReceiverAtPoint(float x, float y, const QZ_Mesh2D& mesh) const;
  bool StoreReferenceData(const TomoGrid& calculated);
  int SetFromCalculated(const TomoGrid& calculated, int full);
  // Mode 1 uniform (the 15-bit generator), otherwise Gaussian.
  void AddNoise(double mean, double spread, int mode, unsigned seed = 1);
  float MeanApparentVelocity() const;
  // Rows of the straight-ray velocity table (at most 1000 rows; the fits use
  // the first 200 of them, and say so in a header line when there are more).
  int FitAnisotropy(QZ_MultiVarObj& table) const;
  double PairDistance(int s, int r) const;

  // Drawing in logical units (y up); the box is left, top, width, height.
  void DrawStations(platform::DC& dc, double mx0, double my0, double mx1, double my1, int left,
                    int top, int width, int height) const;
  void DrawTravelTimes(platform::DC& dc, int left, int top, int width, int height, double tmin,
                       double tmax, const TomoGrid* calculated);
  void DrawVelocityRose(platform::DC& dc, int left, int top, int width, int height, int rings,
                        const TomoGrid* calculated);
  void DrawAmplitudes(platform::DC& dc, int left, int top, int width, int height, double amin,
                      double amax);

  const std::string& LastError() const { return error_; }

  TomoGrid Tobs, Wt, lnA, WA, TrefObs, WrefT, Tread, Wread, TrefCalc;
  std::vector<LObsPoint> sources, receivers;
  int nSources = 0, nReceivers = 0;
  std::string obsName;
  double variance = 0;
  bool hasReference = false;  // StoreReferenceData ran since the stations were read

private:
  void MakeGrids();
  std::string error_;
};
