#pragma once
// Cut-and-paste (CAP) moment-tensor inversion of one earthquake: every
// three-component record is cut into a Pnl window (radial and vertical) and
// a surface-wave window (SH on the transverse, Rayleigh on radial and
// vertical); each window is fitted by synthetics from precomputed Green's
// functions and may shift in time against them. A grid search over strike,
// dip and rake, nested in a downhill walk over Mw, iso and clvd, finds the
// source of least misfit; the run writes a log, the misfit volume, a text
// result and the observed and synthetic windows.
//
// Green-function ".sacs" sets hold their records in one order everywhere in
// this program: '0'..'8' in records 0..8, 'a', 'b', 'c' in records 9, 10, 11.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class File;
class AtomicFile;
class JobControl;
}  // namespace platform
class QZ_SourcePar;
class QZ_WaveData;
struct QZ_CapRunSetup;
struct QZ_CapInversion;

struct QZ_CapParams {
  float dt = 0.16f, mw = 5.0f, duration = 1.0f, riseTime = 0.25f;
  int sourceFromSac = 0, repeat = 0, directivity = 0, bootstrap = 0;
  float pnlWindow = 35, surfaceWindow = 70, pnlShift = 4, surfaceShift = 8;
  float fmThreshold = 0.1f, tie = 0;
  float cutoff[5] = {40, 40, 40, 40, 40};
  float vP = 7.8f, vLove = 3.5f, vRayleigh = 3.1f;
  float powerBody = 1.0f, powerSurface = 0.5f, weightPnl = 2.0f, dofPerSample = 1.0f;
  float vpVs = 1.73f, mu = 30.0f;
  float pnlCorners[2] = {0.05f, 0.15f}, surfaceCorners[2] = {0.02f, 0.1f};
  // Grids of the run on a loaded set: Mw, iso and clvd as start, end and
  // step; strike, dip and rake as start, step and number of steps.
  float mwGrid[3] = {4.5f, 5.5f, 0.01f}, isoGrid[3] = {0, 0, 0}, clvdGrid[3] = {0, 0, 0};
  float sdrStart[3] = {0, 0, -180}, sdrStep[3] = {5, 5, 5};
  int sdrCount[3] = {72, 18, 72};
};

// What a complete run on a loaded set found (valid false until one ended).
struct QZ_CapRunSummary {
  bool valid = false;
  float depth = 0, strike = 0, dip = 0, rake = 0, mw = 0, iso = 0, clvd = 0;
  double misfit = 0, varianceReduction = 0;
  int stations = 0;
};

struct QZ_CapXY {
  double x = 0, y = 0;
};

// One window of one station (component index 0 SH, 1 SVr, 2 SVz, 3 Pnlr, 4 Pnlz).
struct QZ_CapComponent {
  int npts = 0;
  int on = 0;
  std::vector<double> data;
  std::vector<double> green[4];
  double start = 0;
  double dataEnergy = 0;
  double greenProducts[10] = {};
  std::vector<double> correlation[4];  // maxShift + 1 lags each
  // Doublet: the Green windows of the second event (cut delaySamples
  // earlier, treated like the first's), their correlations and products, and
  // sum_i green_j[i] green2_k[i] (row j).
  std::vector<double> green2[4];
  std::vector<double> correlation2[4];
  double greenProducts2[10] = {};
  double crossProducts[16] = {};
};

struct QZ_CapPolarity {
  float azimuth = 0, takeoff = 0;
  int code = 0;
};

struct QZ_CapStation {
  std::string name;
  float azimuth = 0, distance = 0, pTakeoff = 0, sTakeoff = 0;
  int teleseismic = 0;
  QZ_CapComponent components[5];
  int16_t polarity[3] = {};
  float tp = 0;
  float stationShift = 0;
  float extraShift[5] = {};
};

struct QZ_CapRange {
  float value = 0, variance = 0, min = 0, max = 0, step = 0;
};

struct QZ_CapGrid {
  int count[3] = {1, 1, 1};
  float origin[3] = {};
  float step[3] = {1, 1, 1};
  double* misfit = nullptr;  // count0 x count1 x count2, strike fastest
};

constexpr int kCapMaxStations = 100;

struct QZ_CapSolution {
  float strike = 0, dip = 0, rake = 0;
  float strike2 = 0, dip2 = 0, rake2 = 0;  // the second event of a doublet
  double curvature[6] = {1, 1, 1, 1, 1, 1};
  double misfit = 0;
  double varianceReduction = 0;
  double error[kCapMaxStations][5] = {};
  double scale[kCapMaxStations][5] = {};
  int correlationPercent[kCapMaxStations][5] = {};
  int shift[kCapMaxStations][5] = {};
  int minimaCount = 0;
  int minima[10] = {};
  int boundaryFlag = 0;
};

// Everything a CAP input file holds, as read by ReadCapInput.
struct QZ_CapInput {
  bool hasEvent = false;
  float eventLat = 0, eventLon = 0, eventDepth = -100;
  struct GreenSet {
    std::string folder;
    float surfaceHeight = 0;  // km
    std::vector<QZ_CapXY> region;
  };
  std::vector<GreenSet> sets;
  std::string sacFolder, modelId;
  float sourceDepth = 0, stationDepth = 0;
  int directivity = 0;
  bool hasDirectivityLine = false;
  float dirVp = 6, dirVs = 3.5f, dirRise = 0, dirDuration = 0, dirDirection = 0;
  float pnlWindow = 0, surfaceWindow = 0, pnlShift = 0, surfaceShift = 0, fmThreshold = 0, tie = 0;
  int repeat = 0;
  float cutoff[5] = {10, 10, 10, 10, 10};
  int bootstrap = 0;
  float vpVs = 0, mu = 0, vP = 0, vLove = 0, vRayleigh = 0, powerBody = 1, powerSurface = 1,
        weightPnl = 1, dofPerSample = 1;
  int velocityCode = 1, otherMinima = 0;
  // Source time function: TAP= (dt, duration, rise) or a SAC file.
  bool sourceFromSac = false;
  std::string sourceSacPath;
  float dt = 0, srcDuration = 0, srcRise = 0;
  std::vector<double> sourceSamples;  // the index/value list when duration <= 0.001
  float corners[4] = {};
  float range[6][3] = {};  // m0, iso, clvd, strike, dip, rake: min, max, step
  int waveformStations = 0, firstMotionStations = 0;
  int listedStations = 0;  // before the limit of 100
  struct StationLine {
    std::string name;
    float unused = 0;
    int polarity[3] = {};
    int flags[5] = {};  // Pnlz, Pnlr, SVz, SVr, SH as written
    float tp = -1, surfaceShift = 0;
  };
  std::vector<StationLine> stations;
};

// Reads a CAP input file from an open text stream. Returns 1 when read, 0
// when it holds no "grn=" line, -1 when it ends early or a value is unusable
// (the reason in *error).
int ReadCapInput(platform::File* file, QZ_CapInput& out, std::string* error);

// A plain file-name token of a text from an input file: characters other
// than letters, digits, '.', '-', '_' and '+' become '_', and a leading '.'
// becomes '_', so the name cannot leave the folder it is used in.
std::string CapFileToken(const std::string& text);
// The station name from its 20th character on (empty for shorter names).
std::string CapStationTail(const std::string& name);

class QZ_CAP {
public:
  QZ_CAP();
  ~QZ_CAP();
  QZ_CAP(const QZ_CAP&) = delete;
  QZ_CAP& operator=(const QZ_CAP&) = delete;

  void SetDefaults(float mw, float distance);

  // One inversion of the input file; -1 on a failure (reason in the log), 0
  // for a clean run, else the number of warnings. A failed Green-function
  // computation is a failure (-1) like any other.
  int Run(const std::string& path, bool computeMissingGreen, float sourceDepth, float direction,
          float ruptureVelocity, QZ_CapSolution* result);

  // The full-wave variant: T, R and Z of each station over one window from
  // before P to the P time plus five S-P times, one band-pass and one
  // distance power, a single Green-function set; its misfit volume goes into
  // workingFolder. Same results as Run.
  int RunFullWave(const std::string& path, bool computeMissingGreen, float sourceDepth);

  // The doublet: two sources at one place sharing Mw, iso and clvd, the
  // second carrying 1 - firstShare of the moment and following the first by
  // `delay` seconds, each with its own strike, dip and rake. Writes the log,
  // the text result and the windows (the synthetic is the sum of both
  // events); no misfit volume, no bootstrap. A failed Green-function
  // computation is fatal (-1); repeats follow the file's repeat count.
  // The full-wave run on the waveforms of a loaded set at one source depth:
  // the parameters, the Green-function base folder (greenFolders[0]) and the
  // working folder as this object holds them, the selected stations of the
  // set with their T, R and Z traces, the event from the first trace's SAC
  // header. Missing Green functions are computed from the FK input file
  // beside the Green folder. The number of warnings after a complete run,
  // -1 after a fatal error (reason in LastError and the log).
  int RunOnWaveSet(QZ_WaveData* set, float depth);
  QZ_CapRunSummary lastRun;
  // The seven-character model name of a Green-function base folder (the
  // last seven characters of its folder name, fewer when it is shorter).
  static std::string WaveSetModelName(const std::string& greenBase);

  void InitDoublet();
  int RunDoublet(const std::string& path, bool computeMissingGreen, float sourceDepth, float delay,
                 float share, QZ_CapSolution* result);
  void DestroyDoublet();
  float delay = 0, firstShare = 1, secondShare = 0;
  int delaySamples = 0;

  void GridSearch(QZ_CapSolution& out, int level, int stationCount, QZ_CapStation* stations,
                  int polarityCount, const QZ_CapPolarity* polarities, float threshold,
                  const int* maxShift, float tie, QZ_CapRange* ranges, QZ_CapGrid grid,
                  int interpolate, int componentCount);
  int CheckFirstMotions(const double M[3][3], const QZ_CapPolarity* polarities, int count,
                        double threshold) const;
  int DisableWeakComponents(int stationCount, QZ_CapStation* stations,
                            const QZ_CapSolution& solution, const float* cutoff,
                            int componentCount) const;

  // The last line written to the log that tells a failure or warning (for
  // the user when a run did not end cleanly).
  const std::string& LastError() const { return lastError; }
  // Text-result path of the last run (empty when none was written).
  const std::string& ResultPath() const { return resultPath; }

  // Threads of the grid search's inner level (0: the OpenMP default).
  int threads = 0;
  // When set, a run shows its stage and the inner grid's progress there and
  // ends on its Stop by throwing platform::JobStopped (the log says so).
  platform::JobControl* job = nullptr;

  std::string modelId;
  std::FILE* logFile = nullptr;
  std::FILE* bootFile = nullptr;
  int bootstrapCount = 0;
  std::vector<QZ_CapXY> regions[5];
  int regionCount = 0;
  QZ_CapParams params;
  int writeSac = 1;
  std::string workingFolder;  // with its separator; the full-wave misfit volume goes here
  std::string greenFolders[5];
  std::string sacFolder;
  std::unique_ptr<QZ_SourcePar> source;

private:
  void Logf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void Fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void InnerSearch(QZ_CapSolution& out, int stationCount, QZ_CapStation* stations,
                   int polarityCount, const QZ_CapPolarity* polarities, float threshold,
                   const int* maxShift, float tie, const QZ_CapRange* ranges, QZ_CapGrid& grid,
                   int componentCount);
  void CloseLogs();
  int RunMode(const std::string& path, bool computeMissingGreen, float sourceDepth, float direction,
              float ruptureVelocity, QZ_CapSolution* result, int mode);
  // The inversion proper once the input is read and the log is open: the
  // windows of every station, the grid search and the result files, step by
  // step (QZ_CapInversion, earth/CapInversionSteps.h).
  int Invert(QZ_CapInput& in, const QZ_CapRunSetup& setup, QZ_CapSolution* result);
  friend struct QZ_CapInversion;
  void InnerDoublet(QZ_CapSolution& out, int stationCount, QZ_CapStation* stations,
                    int polarityCount, const QZ_CapPolarity* polarities, float threshold,
                    const int* maxShift, float tie, const QZ_CapRange* ranges, QZ_CapGrid& grid,
                    int componentCount);
  bool doubletMode_ = false;
  int searches_ = 0;
  void WatchSearch(long long total);
  void EndIfStopped();

  std::unique_ptr<platform::AtomicFile> log_, boot_;
  std::string lastError, resultPath;
};
