#pragma once
// Green's functions of a layered elastic half-space by frequency-wavenumber
// summation, the FK input file that drives a run, the Green-function file
// names, and first-arrival travel times in flat layers.
//
// A run reads an FK input file, inserts interfaces at the source and receiver
// depths, integrates the explosion and the double couple over wavenumber for
// every frequency (in parallel over frequencies) and writes one SAC file per
// distance and component into "GreenFun_dt%04dms/" beside the input file.
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

class QZ_Earth_LayEHS;
namespace platform {
class File;
class JobControl;
}

// The thirteen integration parameters of an FK input file.
struct QZ_FkParams {
  int nums = 1024;              // time samples (raised to a power of two, at least 256; 1 static)
  double delt = 0.16;           // sampling interval, s
  double sigma = 2.0;           // damping, in 1/(N delt)
  double taper = 0.3;           // fraction of the upper half band given a cosine taper
  int nump = 50;                // samples before the first P arrival
  int smooth = 1;               // output oversampling
  int fftsave = 0;              // also write the spectra
  double f1 = 0, f2 = 0;        // low-frequency taper, Hz
  double pmin = 0, pmax = 1.0;  // slowness range, in 1/Vs at the source
  double delk = 0.3;            // wavenumber step, in pi/xmax
  double kmax = 15;             // wavenumber limit at zero frequency, in 1/max(hs, 1 km)
};

// What an FK input file holds. Layer rows are thickness, Vp, Vs, density,
// Qp, Qs; the last row is the half-space.
struct QZ_FkInput {
  std::string modelFile;     // "file=" name, else empty
  std::vector<double> rows;  // 6 values per layer
  int layerCount = 0;
  QZ_FkParams par;
  std::vector<float> distances;  // only when the file has a distance block
  bool hasDistances = false;
};

// Reads an FK input file from an open stream. False with the reason in *error
// when the first data line lacks the engine tag, a layer count exceeds what
// the engine can hold, or the file ends inside a block.
bool ReadFkInput(platform::File* file, QZ_FkInput& out, std::string* error);

// First arrivals on plain arrays of layer tops and slownesses (km, s/km).
namespace QZ_Vmodel {
double Travel_Time(double R, double hs, double hr, int phase, double* tops, double* slowP,
                   double* slowS, int n, int* error, int* row, double* takeoff,
                   double* rayParameter, double* dtdz, std::FILE* log);
double First_Arrival(double R, double hs, double hr, int phase, double* tops, double* slowP,
                     double* slowS, int n, int* error, int* row, double* takeoff,
                     double* rayParameter, double* dtdz, std::FILE* log);
}  // namespace QZ_Vmodel

class QZ_FK {
public:
  static constexpr int kMaxRows = 200;
  using cplx = std::complex<double>;

  QZ_FK();

  // Layer stack from a layered model (layers and half-space).
  void SetModel(const QZ_Earth_LayEHS& model);
  // Layer stack from rows of six values (thickness, Vp, Vs, density, Qp, Qs).
  // False (stack unchanged) when there are none or more than kMaxRows - 2.
  bool SetRows(const double* rows, int count);
  // Splits the row containing depth; the lower part's index becomes the source
  // or receiver index (-1 when the depth lies below the stack or no room is left).
  void InsertInterface(float depth, int isReceiver);
  void SetSourceReceiver(float hs, float hr);
  // Marks the last row as the half-space of the integration (after the
  // interfaces are in).
  void CloseHalfSpace() {
    if (layerCount > 0) layer[layerCount - 1][0] = 1e-5;
  }

  // One run; 1 when both source passes were written, 0 on failure (reason in
  // the log when given, always through platform::Log). Distances, when count
  // > 0, are rounded to 0.1 km in place; with count 0 the file's distances are
  // used and copied into `distances` (at most 1000 values).
  int Run(const std::string& path, float hs, float hr, float* distances, int count, std::FILE* log);
  // Why the last Run failed, in words for the user (empty after a success).
  std::string lastError;
  // When set, a run reports its progress (frequencies integrated of both
  // passes) and ends early, returning 0 with `stopped` set, on its Stop.
  platform::JobControl* job = nullptr;
  bool stopped = false;

  // Travel times on the stack (after SetModel and SetSourceReceiver).
  // fOut: first-arrival time, direct time, their ray parameters, take-off angle.
  int Do_TravTime(float fHs, float fHr, float fR, int phase, float fOut[5]);
  double TravelTime(float hs, float hr, float R, int phase, double* takeoff, double* rayParameter,
                    double* dtdz);

  static std::string GreenFileName(float hs, float hr, float x, int tenthKm, int noUnderscore);

  // Integration of one pass into sums[distance][component][frequency]; public
  // for the benchmark and the tests. Threads: 0 the OpenMP default.
  void Integrate(int sourceType, const std::vector<float>& dist, std::vector<cplx>& sums,
                 int threads = 0);
  // Derives the integration quantities of the current parameters for source
  // depth hs and the distances; false when nothing is to be integrated.
  void Derive(float hs, const std::vector<float>& dist);

  int LayerCount() const { return layerCount; }
  int SourceIndex() const { return sourceIndex; }
  int ReceiverIndex() const { return receiverIndex; }
  double Thickness(int r) const { return layer[r][0]; }
  double Vp(int r) const { return layer[r][1]; }
  int FrequencyCount() const { return N2; }

  QZ_FkParams par;
  // Derived quantities of a run.
  int N = 0, N2 = 0, M = 0;
  double dt = 0, dw = 0, sigmaI = 0, tau = 0, kc = 0, pminS = 0, pmaxS = 0, xmax = 0, dk = 0;
  int nCos = 0, w1 = 0, w2 = 0;
  bool taperOn = true;

private:
  struct KernelWork;
  void FillWaveNumbers(KernelWork& w, cplx omega) const;
  void Kernel(KernelWork& w, double k, cplx u[3][3]) const;
  void SourceCoefficients(int sourceType, double xi, double mu, double s[3][6], int flip);
  double FindRayParameter(double R, double p) const;
  double RayTravelTime(double p, double R) const;
  double RayDistanceMisfit(double R, double p) const;
  int WritePass(int sourceType, const std::string& folder, float hs, float hr,
                const std::vector<float>& dist, const std::vector<float>& t0,
                const std::vector<float>& tt, std::vector<cplx>& sums);

  // Travel-time scratch: current ray path.
  int pathFirst = 0, pathLast = 0;
  double pathH[kMaxRows] = {};
  float topLevel = 0;
  int sourceType = 2;
  int sourceIndex = 0, receiverIndex = 0;
  int layerCount = 0;
  int flip = 1;
  // thickness, Vp, Vs, density, Qp, Qs, mu, (Vs/Vp)^2
  double layer[kMaxRows][8] = {};
  double slowP[kMaxRows] = {}, slowS[kMaxRows] = {}, tops[kMaxRows] = {}, u2[kMaxRows] = {};
  int modelRows = 0;
  double src[3][6] = {};
  long long progressBase_ = 0, progressTotal_ = 0;
};
