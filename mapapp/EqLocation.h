#pragma once
// The map program's own hypocentre locator: arrival observations, travel
// times and their derivatives through a flat layered model, the iterative
// least-squares location of one event and the closed-form epicentre from
// three S-P times.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class QZ_Earth_LayEHS;
namespace platform {
class JobControl;
}

// One arrival: phase 'P' for P, anything else S; the arrival time on the
// origin time's base (s); the station at x, y (km) and z (km, positive down).
struct QZ_LocObservation {
  char phase = 'P';
  float time = 0;
  float x = 0, y = 0, z = 0;
  float weight = 1;
};

// Start of a location; a non-zero fix flag keeps that quantity where it starts.
struct QZ_LocStart {
  char fixX = 0, fixY = 0, fixDepth = 0, fixTime = 0;
  float x = 0, y = 0, depth = 0, time = 0;
};

// One station for the three-station epicentre: its S-P time (s) and place (km).
struct QZ_SpObservation {
  float sp = 0;
  float x = 0, y = 0, z = 0;
};

// Kilometres per degree of longitude (dx) and latitude (dy) at the mean of
// the two latitudes; mode 1 gives the plane offsets from point 1 to point 2
// in dx, dy and their length in dist instead (dist is left alone otherwise).
void KmPerDegree(double lat1, double lon1, double lat2, double lon2, double* dx, double* dy,
                 double* dist, int mode);
// Gauss-Jordan elimination without pivoting of the n x (n+1) augmented
// matrix a (rows in order); x gets the n unknowns. 0 at a zero pivot.
int GaussJordanSolve(double* a, double* x, int n);

class QZ_EqLocation {
public:
  // What the last LocateEvent ended with; only kConverged is a location.
  enum class Status {
    kNone,
    kConverged,
    kNotConverged,      // 150 steps without a step below 1 m
    kSolveFailed,       // the least-squares step had a pivot below the tolerance
    kTravelTimeFailed,  // a ray could not be traced for some observation
    kNoModel,           // no earth model to trace rays in
  };
  static constexpr int kMaxIterations = 150;
  static constexpr int kMaxModelEntries = 100;

  QZ_EqLocation();
  virtual ~QZ_EqLocation();
  QZ_EqLocation(const QZ_EqLocation&) = delete;
  QZ_EqLocation& operator=(const QZ_EqLocation&) = delete;

  QZ_EqLocation* SetEarthModel(QZ_Earth_LayEHS* model);
  void DeleteAll();
  void AddObservation(const QZ_LocObservation& o);
  void AddSpObservation(const QZ_SpObservation& o);

  // Travel time (s) through the model; take-off angle (degrees), dT/d(distance)
  // and dT/dz (s/km) out. phase 1 P, 2 S. *error (when given) becomes non-zero
  // when the model is missing or the ray cannot be traced (the time is then
  // 999999).
  double TravelTime(double distance, double sourceDepth, double receiverDepth, int phase,
                    double* angle, double* dtdr, double* dtdz, int* error = nullptr);
  // Travel time of one observation from the current event and its spatial
  // derivatives; non-zero when the travel time failed. An observation right
  // above the event has no horizontal direction: its horizontal derivatives
  // are 0.
  int PickTravelTime(const QZ_LocObservation& o, float* T, float* dTdx, float* dTdy, float* dTdz);
  // Iterates from the start; returns the length (km) of the last step, 0 after
  // a failed solve. LastStatus() tells whether the result is a location.
  float LocateEvent(const QZ_LocStart& start);
  Status LastStatus() const { return status; }
  int LastIterations() const { return iterations; }
  // Epicentre from the first three S-P stations with speed (km/s per second of
  // S-P); the depth is the source's distance from the stations' plane. 0 and
  // the position unchanged with fewer than three stations, stations on a line
  // or S-P times that cannot meet.
  int LocateByThreeStations(float speed);

  // ---- joint hypocentre determination (EqLocationJhd.cpp) ----
  // Locates the events of "phase.txt" together with one P and one S
  // correction per station of "station.txt", both in folder (the current
  // folder when empty), writing "stacor.13", "reloc.18" and "jhd_out.txt"
  // there (old ones are removed first). 1 after all nIter iterations; 0
  // when an input cannot be read or holds counts the file does not bear
  // out, or an output cannot be written (JhdError says why; no output is
  // then left behind). With a job: its progress and text per iteration, and
  // its Stop, looked at between events, on which it throws
  // platform::JobStopped (the outputs are not left behind).
  int RunJhd(const std::string& folder = {}, platform::JobControl* job = nullptr);
  const std::string& JhdError() const { return jhdError; }
  // The SD limits: entry nIter - 1 is 0.1, each earlier one twice the next.
  void ResetSdCuts();
  // Generalised inverse of the symmetric n x n matrix a (row-major) into
  // inv by the eigenvalue rule of iCONDON; a is overwritten with the
  // eigenvectors (columns, largest eigenvalue first). The rank kept.
  int GeneralizedInverse(double* a, int n, double* inv, int condition, std::FILE* log = nullptr);
  // Singular value decomposition of the rows x cols matrix a (row-major): s
  // gets the cols singular values, largest first (0 past the smaller
  // dimension), u (when given) the rows x rows left singular vectors as its
  // columns and v (when given) the cols x cols right ones, both row-major.
  // Returns cols.
  static int SortedSvd(const double* a, int rows, int cols, double* s, double* u = nullptr,
                       double* v = nullptr);
  static constexpr int kJhdMaxIterations = 20;
  int nIter = 10, bUseS = 1, iCONDON = 2000, bElevCorr = 1, bInitCorr = 0, nMaxGap = 10000;
  double fSDcut[kJhdMaxIterations] = {};
  double LAMBDA = 0.2, fSV14mx = 150;
  // Counts of the last run (tests, status): events accepted in the last
  // iteration and the phase-station columns.
  int jhdAccepted = 0, jhdColumns = 0;

  // The event being located.
  float time = 0, x = 0, y = 0, depth = 0;
  std::vector<std::unique_ptr<QZ_LocObservation>> observations;
  std::vector<std::unique_ptr<QZ_SpObservation>> spObservations;
  QZ_Earth_LayEHS* earthModel = nullptr;
  // Log of a joint run while it is open (travel-time failures are noted there).
  std::FILE* jhdLog = nullptr;

private:
  struct JhdRun;
  // One event of a joint run in iteration k: its kept phases (S only with
  // useS), residuals, the damped hypocentre step after the first iteration,
  // the rejection rules and its weighted column rows, left in run. 1 when
  // the event is accepted (its "reloc.18" line written); a rejected event
  // keeps its hypocentre.
  int ProcessJhdEvent(int useS, JhdRun& run, std::size_t e, int k);
  std::string jhdError;
  Status status = Status::kNone;
  int iterations = 0;
};
