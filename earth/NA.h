#pragma once
// The neighbourhood algorithm: a derivative-free search of a bounded box of nd
// parameters. After a random first batch every iteration draws new models by
// random walks inside the Voronoi cells of the nr best models so far, so that
// sampling gathers where the misfit is low; a uniform Monte Carlo mode draws
// over the whole box instead. A derived class gives the ranges, the scales
// and the misfit of a model (Misfit), which is evaluated for a batch in
// parallel.
//
// The reports "output.txt", "na.sum.txt" and "na.det" are kept as texts and
// written whole into the output folder after every step, so an interrupted
// run never leaves a half-written report.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class File;
}
using QZ_File = platform::File;

class QZ_MultiVarObj;

class QZ_NA {
public:
  // Largest model store (capacity x nd floats) a run may take.
  static constexpr long long kMaxModelFloats = 1LL << 25;
  // Room of the quasi-random generator: one-dimensional sequences.
  static constexpr int kMaxSequences = 180;

  QZ_NA();
  virtual ~QZ_NA();
  QZ_NA(const QZ_NA&) = delete;
  QZ_NA& operator=(const QZ_NA&) = delete;

  void Release();
  void Allocate();
  // The "<neighbour" block of nine data lines from the open text (null: the
  // output folder's "na.in"). False with the reason in error when the block
  // is missing, a line does not scan or the sizes are not sound.
  bool ReadOptions(QZ_File* file, std::string* error = nullptr);
  // Empty when the sizes (itmax, nsi, ns, nr and nd) are sound, else why.
  std::string CheckOptions() const;
  // Prepares a run; false with the reason in LastError() (sizes refused, a
  // zero a-priori covariance, a report that cannot be written).
  bool NA_initialize();
  void InitialSample();
  // 0 when the maximum is reached (nothing done), else one batch and 1.
  int Iterate();
  // Misfit of a model in real units; called concurrently with show false.
  virtual float Misfit(float* model, bool show);
  // Column 0 model number, column 1 misfit; bestOnly 1 the staircase of the
  // best models. Returns 2.
  int FillMisfitTable(QZ_MultiVarObj* table, int bestOnly);
  void ToScaled(const float* in, float* out) const;
  void ToReal(const float* in, float* out) const;

  float Deviate(float x1, float x2, int sequence);
  int RandomIndex(int a, int b);

  // Derived classes append their own report lines after every batch.
  virtual void OnBatchReported(int /*firstModel*/, int /*count*/) {}

  const std::string& LastError() const { return lastError; }
  // The report texts as written so far.
  const std::string& OutputText() const { return outText; }
  const std::string& SummaryText() const { return sumText; }
  const std::string& DetailText() const { return detText; }
  // Writes the reports whole into the output folder; false with the reason.
  bool FlushReports();

  // Cell k's samples in the last sampler call (tests).
  const std::vector<int>& LastCellCounts() const { return lastCellCounts; }

  // ---- options and sizes
  bool quasiRandom = true;
  int itmax = 1;
  int nsi = 1;
  int ns = 1;
  int nbMax = 1;
  int nr = 1;
  bool restart = true;
  int walkLength = 1;
  int fullUpdateInterval = 500;
  float bestMisfit = 1e10f;
  float meanMisfit = 0.0f;
  float batchMin = 1e10f;
  int bestIndex = 0;
  int nd = 0;
  int capacity = 0;
  int ntot = 0;
  int iteration = 0;
  std::vector<float> reference;             // nd, the known model when there is one
  std::vector<float> bestModel;             // nd, real units
  std::vector<float> walk;                  // nd, scaled units
  std::vector<float> scales;                // nd + 1
  std::vector<float> misfits;               // capacity
  std::vector<int> cells;                   // nbMax
  std::vector<int> history;                 // best model after every change
  std::vector<float> rangeMin, rangeMax;    // nd, real units
  std::vector<float> scaledMin, scaledMax;  // nd
  std::vector<float> models;                // capacity x nd
  std::vector<float> batch;                 // nbMax x nd, real units
  bool monteCarlo = false;
  std::string outputFolder;  // prefix of the report names; empty: no files written
  bool detail = false;
  bool timing = false;
  bool summary = true;
  bool debug = false;
  bool check = false;
  int fullUpdates = 0, partialUpdates = 0;
  bool initialised = false;

  float* Model(int i) { return models.data() + (size_t)i * (size_t)nd; }
  float* BatchRow(int i) { return batch.data() + (size_t)i * (size_t)nd; }

protected:
  void RankBatch(int first, int n);
  void SampleCells();
  void MonteCarloStep();
  void EvaluateBatch(int first, int n, bool fromScaled);
  // Quasi-random sequences (Antonov-Saleev Sobol form, 30 bits).
  void QuasiInit(int slots);
  double QuasiNext(int sequence);
  void SobolReset();
  double Sobol6First();
  double Uniform01();

  std::string lastError;
  std::string outText, sumText, detText;
  bool detOpen = false;

private:
  std::vector<int> lastCellCounts;
  std::vector<float> distList;
  std::vector<std::pair<float, int>> rankWork;
  // Generator and sampler state of this search.
  int samplerCalls = 0;
  int previousAxis = 0;
  int quasiSlots = 0;
  std::vector<uint32_t> quasiV;      // (slots + 1) x 31 direction numbers
  std::vector<uint32_t> quasiValue;  // slots + 1
  std::vector<uint32_t> quasiCount;  // slots + 1
  uint32_t sobolV[31][6] = {};
  uint32_t sobolX[6] = {};
  uint32_t sobolN = 0;
};
