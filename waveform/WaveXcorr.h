#pragma once
// Waveform similarity: template scanning of a long SAC record, and
// hierarchical clustering of events from a pair-correlation (WFCC) file.
#include <cstdio>
#include <string>
#include <vector>

class QZ_MultiVarObj;

// Parameters of the cross-correlation differential times (cc_2_dt.inp).
struct QZ_Cc2DtPar {
  float t_shift = 1;      // largest lag, s
  float t_window = 2;     // window after the pick, s
  float ccmi = 0.5f;      // smallest coefficient of a link
  float maxDistSR = 100;  // km, epicentre to station
  float maxDistSep = 10;  // km, epicentre separation of a pair
  int maxNumNeib = 10, minNumLink = 4, minNumObs = 4, maxNumObs = 50;
  float fTzEvt2Sac = 0;  // hours from waveform time to catalogue time
};
// The record as the relocation page calls it.
using QZ_Cc2DtParams = QZ_Cc2DtPar;
// 1 written / read; 0 when the file cannot be created / opened (then the
// parameters stay as they were).
int WriteCc2DtInput(const std::string& path, const QZ_Cc2DtPar& p);
int ReadCc2DtInput(const std::string& path, QZ_Cc2DtPar& p);
// Adds sum(x y), sum(y y) and sum(x x) over n samples to the accumulators
// (a parallel loop with a static schedule).
void CorrelationSums(const float* x, const float* y, int n, double* sxy, double* syy, double* sxx);

struct QZ_XcorrParams {
  float windowStart = -5.0f;  // s before the pick (negative: after it)
  float windowEnd = 10.0f;    // s; length = end - start
  float taperFraction = 0.05f;
  float detectThreshold = 0.7f;
  float clusterThreshold = 0.95f;  // CCth of the cluster report
  int scanStep = 1;
  int taper = 0;
};

// Events grouped by cluster: counts ascending, with their cluster numbers and
// the (ascending) event indices of each cluster in the same order.
class QZ_ClusterIndex {
public:
  void Build(int k, const int* clusterOfEvent, int n);
  void Clear();

  int k = 0;
  std::vector<int> counts;
  std::vector<int> numbers;
  std::vector<std::vector<int>> members;
};

// What a WFCC file gives: events, their SAC folder and the pair distances
// 1 - correlation (upper triangle; pairs the file does not list count as
// uncorrelated, distance 1).
struct QZ_WfccData {
  int n = 0;
  std::string sacPath;
  std::vector<std::string> names;
  std::vector<double> distance;  // n x n, row major
};

namespace platform {
class JobControl;
}

class QZ_WaveXcorr {
public:
  QZ_WaveXcorr() = default;

  int ScanTemplate(const std::string& master, const std::string& slave, const QZ_XcorrParams& p,
                   const std::string& outputPrefix);
  int ClusterEvents(const std::string& wfccPath, const std::string& reportPath,
                    const QZ_XcorrParams& p);
  int ClusterCountTable(const std::string& wfccPath, QZ_MultiVarObj* table);
  static float Correlate(int n, const float* tmpl, const float* window);
  static void TaperEnds(float* x, int n, float fraction);
  // Reads a WFCC file; 0 when it cannot be opened or lists no events.
  static int ReadWfcc(const std::string& path, QZ_WfccData& out, bool names = true);
  // Cluster counts at CCth 0.01 .. 0.99: cut by distance 1 - CCth and by
  // correlation with the same value; returns n, 0 when clustering failed.
  static int ClusterCounts(const QZ_WfccData& w, std::vector<double>& ccth,
                           std::vector<double>& byDist, std::vector<double>& byCorr);

  // dt.cc from every pair of the event sets (names in folder); event ids from
  // the event list. The number of sets, 0 when the event list cannot be read
  // or the output cannot be written. With a job: its progress per pair and
  // its Stop, looked at between sets and pairs, on which it throws
  // platform::JobStopped (no dt.cc is then written).
  int WriteDtCcPairs(const std::string& folder, const std::vector<std::string>& names,
                     const std::string& eventList, const std::string& output, const QZ_Cc2DtPar& p,
                     platform::JobControl* job = nullptr);
  // One pair into an open output; the P and S lines written. 0 when the
  // event list cannot be read.
  int CorrelateEventPair(const std::string& first, const std::string& second,
                         const std::string& eventList, const QZ_Cc2DtPar& p, std::FILE* out,
                         int* nP, int* nS);

  QZ_XcorrParams params;
  int lastPairLines = 0;  // P and S lines of the last WriteDtCcPairs
};
