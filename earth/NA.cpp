/*
 * Searches a bounded parameter space for the model with the lowest misfit, drawing new models
 * inside the nearest-neighbour (Voronoi) cells of the best ones found so far, or uniformly in
 * Monte Carlo mode. NA_initialize checks the options, sizes the buffers and fixes the scaling;
 * InitialSample must follow, and then Iterate is called until it returns 0. A batch is drawn,
 * evaluated and ranked, and the ranking leaves in cells the models whose cells the next batch
 * refines. Models and misfits are parallel arrays by model index, with ntot as the number in use;
 * after the initial batch the models are kept in scaled units and converted back for evaluation.
 * Reports grow in memory and are rewritten as whole files after a batch.
 */
#include "earth/NA.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"

namespace {

const char* const kNaDashes = "------------------------------------------------\n";

// Interior coefficients of the primitive polynomials of degree 5 and 6.
const int kNaPoly5[6] = {2, 4, 7, 11, 13, 14};
// The two outer coefficients of the polynomial are implied and not stored. QuasiInit consumes the
// bits from the lowest up, the lowest belonging to the term degree - 1 columns back.
const int kNaPoly6[6] = {1, 13, 16, 19, 22, 25};

// Gives the position of the lowest zero bit: 11 is 1011 in binary and gives 2. The Gray-code form
// of the Sobol sequence uses this to choose the one direction number that changes at a step.
int NaTrailingOnes(uint32_t n) {
  int c = 0;
  while (n & 1u) {
    ++c;
    n >>= 1;
  }
  return c;
}

}  // namespace

QZ_NA::QZ_NA() = default;

QZ_NA::~QZ_NA() { Release(); }

void QZ_NA::Release() {
  bestModel.clear();
  walk.clear();
  misfits.clear();
  cells.clear();
  history.clear();
  scaledMin.clear();
  scaledMax.clear();
  models.clear();
  batch.clear();
  distList.clear();
  rankWork.clear();
  // Blocks InitialSample and Iterate until NA_initialize has succeeded again, as they would index
  // empty vectors.
  initialised = false;
}

// Sizes everything for the whole run, so no buffer grows during sampling: nsi = 50, ns = 20 and
// itmax = 100 reserve 2050 models. The products are plain int, which is why CheckOptions has to
// pass first.
void QZ_NA::Allocate() {
  Release();
  nbMax = std::max(nsi, ns);
  capacity = ns * itmax + nsi;
  bestModel.assign((size_t)nd, 0.0f);
  walk.assign((size_t)nd, 0.0f);
  misfits.assign((size_t)capacity, 0.0f);
  history.clear();
  history.reserve((size_t)capacity);
  cells.assign((size_t)nbMax, 0);
  scaledMin.assign((size_t)nd, 0.0f);
  scaledMax.assign((size_t)nd, 0.0f);
  models.assign((size_t)capacity * (size_t)nd, 0.0f);
  batch.assign((size_t)nbMax * (size_t)nd, 0.0f);
  distList.assign((size_t)capacity, 0.0f);
}

// Returns an empty string when the options are usable, otherwise the reason. The tests for
// positive values come first, because the later ones multiply these numbers.
std::string QZ_NA::CheckOptions() const {
  if (nd < 1) return "the model has no parameters";
  if (itmax < 1)
    return platform::StrFormat("the number of iterations (%d) must be 1 or more", itmax);
  if (nsi < 1) return platform::StrFormat("the initial sample size (%d) must be 1 or more", nsi);
  if (ns < 1) return platform::StrFormat("the sample size (%d) must be 1 or more", ns);
  if (nr < 1) return platform::StrFormat("the number of cells (%d) must be 1 or more", nr);
  // A cell needs at least one new sample per batch, and the initial batch must supply enough
  // models to rank.
  if (nr > ns || nr > nsi)
    return platform::StrFormat(
        "the number of cells to re-sample (%d) exceeds the sample sizes (%d, %d)", nr, nsi, ns);
  // SampleCells uses one sequence per pair of cell and parameter: 8 parameters and 10 cells take
  // 80.
  if (quasiRandom && (long long)nd * nr > kMaxSequences)
    return platform::StrFormat(
        "%d parameters x %d cells need more than the %d quasi-random sequences; use fewer "
        "cells or the pseudo-random generator",
        nd, nr, kMaxSequences);
  // Computed in 64 bits because ns * itmax may exceed an int; the 2^30 limit then lets Allocate
  // use int.
  const long long cap = (long long)ns * itmax + nsi;
  if (cap * nd > kMaxModelFloats || cap > (1LL << 30))
    return platform::StrFormat("%lld models of %d parameters are more than a run may hold", cap,
                               nd);
  return {};
}

bool QZ_NA::ReadOptions(QZ_File* file, std::string* error) {
  QZ_TextReader reader;
  if (!file) {
    const std::string path = outputFolder + "na.in";
    file = reader.Open(path);
    if (!file) {
      if (error) *error = "cannot open " + path;
      return false;
    }
  }
  char line[256];
  if (!SkipToLineContaining(line, file, "<neighbour")) {
    if (error) *error = "no \"<neighbour\" block before the end of the file";
    return false;
  }
  static const char* const kWhat[9] = {"algorithm (0 NA, 1 Monte Carlo)",
                                       "maximum number of iterations",
                                       "initial sample size",
                                       "sample size",
                                       "number of cells to re-sample",
                                       "quasi-random generator (y/n)",
                                       "output level",
                                       "timing (y/n)",
                                       "debug (y/n)"};
  // The nine lines are collected before any option is assigned, so a short or malformed block
  // leaves the options as they were.
  int values[9] = {};
  char chars[9] = {};
  for (int i = 0; i < 9; ++i) {
    if (!ReadDataLine(line, file, 256)) {
      if (error)
        *error = platform::StrFormat(
            "the \"<neighbour\" block ends at line %d (%s) before its nine lines", i + 1, kWhat[i]);
      return false;
    }
    if (i == 5 || i == 7 || i == 8) {
      // Just the first character counts, so "yes" reads as y; anything but y or Y later means no.
      chars[i] = line[0];
    } else if (platform::ScanC(line, "%d", &values[i]) != 1) {
      if (error)
        *error = platform::StrFormat(
            "line %d of the \"<neighbour\" block (%s) is no number: \"%s\"", i + 1, kWhat[i], line);
      return false;
    }
  }
  monteCarlo = values[0] == 1;
  itmax = values[1];
  nsi = values[2];
  ns = values[3];
  nr = values[4];
  quasiRandom = chars[5] == 'y' || chars[5] == 'Y';
  // Level 1 and above turns on the summary, while the detail report needs exactly 2.
  detail = values[6] == 2;
  summary = values[6] >= 1;
  timing = chars[7] == 'y' || chars[7] == 'Y';
  debug = chars[8] == 'y' || chars[8] == 'Y';
  walkLength = 1;
  fullUpdateInterval = 500;
  // The number of parameters is not part of this block and may still be unset; NA_initialize runs
  // the same check again.
  if (nd > 0) {
    std::string why = CheckOptions();
    if (!why.empty()) {
      if (error) *error = "the \"<neighbour\" block: " + why;
      return false;
    }
  }
  return true;
}

// Rewrites the reports in full from the accumulated text. An empty output folder means a run
// without files and counts as success. On failure the first error goes into lastError;
// InitialSample and Iterate carry on regardless, while NA_initialize stops.
bool QZ_NA::FlushReports() {
  if (outputFolder.empty()) return true;
  std::string why;
  if (!platform::WriteFileAtomically(outputFolder + "output.txt", outText, &why) ||
      !platform::WriteFileAtomically(outputFolder + "na.sum.txt", sumText, &why) ||
      (detOpen && !platform::WriteFileAtomically(outputFolder + "na.det", detText, &why))) {
    lastError = "the reports cannot be written in " + outputFolder + ": " + why;
    return false;
  }
  return true;
}

bool QZ_NA::NA_initialize() {
  lastError.clear();
  initialised = false;
  const std::string why = CheckOptions();
  if (!why.empty()) {
    lastError = "The search cannot start: " + why + ".";
    return false;
  }
  // Entry 0 of scales selects the scaling mode and entry i + 1 belongs to parameter i, hence nd +
  // 1 entries.
  if ((int)scales.size() < nd + 1 || (int)rangeMin.size() < nd || (int)rangeMax.size() < nd) {
    lastError = "The search cannot start: the parameter ranges are not set.";
    return false;
  }
  walkLength = 1;
  iteration = 0;
  bestMisfit = 1e10f;
  meanMisfit = 0.0f;
  batchMin = 1e10f;
  fullUpdates = partialUpdates = 0;
  Allocate();

  outText.clear();
  sumText.clear();
  detText.clear();
  detOpen = false;
  outText += kNaDashes;
  outText += " |                                 |\n";
  outText += " |     Parameter space search      |\n";
  outText += " | using a Neighbourhood Algorithm |\n";
  outText += " |                                 |\n";
  outText += kNaDashes;

  sumText += " Summary information of Neighbourhood algorithm performance\n";
  std::string opts;
  opts += kNaDashes;
  opts += "  Options set:\n";
  opts += monteCarlo ? " Uniform Monte Carlo Algorithm\n" : " Neighbourhood Algorithm\n";
  opts += platform::StrFormat(" Initial sample size           :%d\n", nsi);
  opts += platform::StrFormat(" Sample size                   :%d\n", ns);
  opts += platform::StrFormat(" Total number of iterations    :%d\n", itmax);
  opts += platform::StrFormat(" Number of cells re-sampled    :%d\n", nr);
  opts += platform::StrFormat(" Length of walk in cell        :%d\n", walkLength);
  opts += quasiRandom ? " SAS Quasi-random sequence used\n" : " Pseudo-random sequence\n";
  opts += kNaDashes;
  outText += opts;
  if (summary) sumText += opts;
  if (detail) {
    detOpen = true;
    detText += kNaDashes;
    detText += " Details of each iteration\n";
    detText += kNaDashes;
  }

  restart = true;
  // Seeding must precede QuasiInit, which draws its starting direction numbers from the
  // pseudo-random generator.
  SeedRandomGenerators();
  samplerCalls = 0;
  previousAxis = 0;
  if (quasiRandom) {
    SobolReset();
    QuasiInit(nd * nr);
  }

  // Three scalings: 0 keeps real units, -1 maps each range to 0..1, and any other value divides by
  // the entry of the parameter. In the last case a range of 2 to 6 with entry 0.5 becomes 0 to 8.
  // The first two modes overwrite the entries in scales. ToScaled and ToReal must follow the same
  // three cases.
  const int mode = (int)scales[0];
  for (int i = 0; i < nd; ++i) {
    if (scales[0] == 0.0f) {
      scaledMin[i] = rangeMin[i];
      scaledMax[i] = rangeMax[i];
      scales[i + 1] = 1.0f;
    } else if (mode == -1 && scales[0] == -1.0f) {
      scaledMin[i] = 0.0f;
      scaledMax[i] = 1.0f;
      scales[i + 1] = rangeMax[i] - rangeMin[i];
    } else {
      // The entry is a divisor below and in ToScaled, so zero ends the initialisation.
      if (scales[i + 1] == 0.0f) {
        outText += " Error in subroutine NA_initialize \n";
        outText += platform::StrFormat(
            " Input a priori model co-variance is equal to zero for parameter %d \n", i);
        outText += " This is not valid \n";
        outText += " Remedy - check and adjust inputa priori co-variances \n";
        lastError = platform::StrFormat(
            "The a-priori co-variance of parameter %d is zero; check and adjust the a-priori "
            "co-variances.",
            i);
        FlushReports();
        return false;
      }
      scaledMin[i] = 0.0f;
      scaledMax[i] = (rangeMax[i] - rangeMin[i]) / scales[i + 1];
    }
  }
  for (int i = 0; i < nd; ++i) walk[i] = (scaledMin[i] + scaledMax[i]) * 0.5f;
  ntot = 0;

  sumText += "Parameter space details:\n";
  sumText += platform::StrFormat(" Number of dimensions           : %d\n", nd);
  sumText +=
      " Parameter ranges  Number   Minimum     Maximum  A-prior cov Scaled min  Scaled max\n";
  for (int i = 0; i < nd; ++i)
    sumText += platform::StrFormat("   %4d  %11.4f %11.4f %11.4f %11.4f %11.4f \n", i, rangeMin[i],
                                   rangeMax[i], scales[i + 1], scaledMin[i], scaledMax[i]);
  sumText += kNaDashes;
  if (!FlushReports()) return false;
  // Set last, so that a failure above leaves the search unable to start.
  initialised = true;
  return true;
}

double QZ_NA::Uniform01() { return RandomUniform(0.0, 1.0); }

void QZ_NA::QuasiInit(int slots) {
  quasiSlots = slots;
  // Slot 0 and column 0 stay unused: sequences count from 1 and direction numbers from 1 to 30,
  // which needs 31 columns.
  quasiV.assign((size_t)(slots + 1) * 31, 0u);
  quasiValue.assign((size_t)slots + 1, 0u);
  quasiCount.assign((size_t)slots + 1, 0u);
  for (int k = 1; k <= slots; ++k) {
    int degree, enc;
    if (k <= 10) {
      degree = 5;
      enc = kNaPoly5[k % 6];
    } else {
      degree = 6;
      enc = kNaPoly6[(k - 10) % 6];
    }
    uint32_t* V = &quasiV[(size_t)k * 31];
    for (int p = 1; p <= degree; ++p) {
      uint32_t m = 1;
      // Starting numbers must be odd, and a draw below 1 keeps them under 2^p so that they fit the
      // top p of 30 bits. For p = 3 a draw of 0.6 gives 2 * 2 + 1 = 5. Since the few polynomials
      // repeat across slots, these random starts are what sets the sequences apart.
      if (p > 1) m = 2u * (uint32_t)(std::pow(2.0, p - 1) * Uniform01()) + 1u;
      V[p] = m << (30 - p);
    }
    for (int p = degree + 1; p <= 30; ++p) {
      // The Sobol recurrence: the number degree places back, XORed with its own shift and with
      // those the polynomial bits select. For degree 6 and enc 13 (1101 in binary) these are the
      // ones 5, 3 and 2 places back.
      uint32_t v = V[p - degree] ^ (V[p - degree] >> degree);
      int e = enc;
      for (int l = degree - 1; l >= 1; --l) {
        if (e & 1) v ^= V[p - l];
        e >>= 1;
      }
      V[p] = v;
    }
  }
}

// Sequences have their own counters and advance independently, so one can be drawn from without
// disturbing another. A number outside the prepared slots falls back to the pseudo-random
// generator.
double QZ_NA::QuasiNext(int sequence) {
  const int k = sequence + 1;
  if (k < 1 || k > quasiSlots) return Uniform01();
  const uint32_t n = quasiCount[k]++;
  int c = 1 + NaTrailingOnes(n);
  if (c > 30) c = 30;
  quasiValue[k] ^= quasiV[(size_t)k * 31 + c];
  // Dividing the 30-bit value by 2^30 gives a number from 0 up to but not including 1; the first
  // draw of a sequence is 0.5.
  return quasiValue[k] * (1.0 / 1073741824.0);
}

// Prepares a separate six-dimensional Sobol generator from fixed starting numbers, so its draws
// repeat from run to run. Its recurrence is the one in QuasiInit, with the dimension as the second
// index.
void QZ_NA::SobolReset() {
  static const int kDeg[6] = {1, 2, 3, 3, 4, 4};
  static const int kPoly[6] = {0, 1, 1, 2, 1, 4};
  static const int kInit[4][6] = {
      {1, 1, 1, 1, 1, 1}, {3, 1, 3, 3, 1, 1}, {5, 7, 7, 3, 3, 5}, {15, 11, 5, 15, 13, 9}};
  for (int d = 0; d < 6; ++d) {
    const int m = kDeg[d];
    for (int p = 1; p <= m; ++p) sobolV[p][d] = (uint32_t)kInit[p - 1][d] << (30 - p);
    for (int p = m + 1; p <= 30; ++p) {
      int e = kPoly[d];
      uint32_t v = sobolV[p - m][d];
      v ^= v >> m;
      for (int l = m - 1; l >= 1; --l) {
        if (e & 1) v ^= sobolV[p - l][d];
        e >>= 1;
      }
      sobolV[p][d] = v;
    }
    sobolX[d] = 0;
  }
  sobolN = 0;
}

// All six dimensions advance together on one counter, though just the first is returned. Its first
// three values are 0.5, 0.25 and 0.75.
double QZ_NA::Sobol6First() {
  int c = 1 + NaTrailingOnes(sobolN++);
  if (c > 30) c = 30;
  for (int d = 0; d < 6; ++d) sobolX[d] ^= sobolV[c][d];
  return sobolX[0] * (1.0 / 1073741824.0);
}

// In pseudo-random mode the sequence number has no effect.
float QZ_NA::Deviate(float x1, float x2, int sequence) {
  if (quasiRandom) return x1 + (x2 - x1) * (float)QuasiNext(sequence);
  return (float)RandomUniform(x1, x2);
}

int QZ_NA::RandomIndex(int a, int b) {
  if (b <= a) return a;
  if (!quasiRandom) return (int)RandomUniform(a, b);
  return a + (int)((b - a) * Sobol6First());
}

// Inverse of ToReal. Each element depends on its own input alone, so in and out may be the same
// array, as InitialSample uses it.
void QZ_NA::ToScaled(const float* in, float* out) const {
  const float s0 = scales.empty() ? 0.0f : scales[0];
  for (int i = 0; i < nd; ++i) {
    if (s0 == 0.0f)
      out[i] = in[i];
    else if (s0 == -1.0f)  // a fixed parameter (no span) sits at 0
      out[i] =
          rangeMax[i] > rangeMin[i] ? (in[i] - rangeMin[i]) / (rangeMax[i] - rangeMin[i]) : 0.0f;
    else
      out[i] = (in[i] - rangeMin[i]) / scales[i + 1];
  }
}

void QZ_NA::ToReal(const float* in, float* out) const {
  const float s0 = scales.empty() ? 0.0f : scales[0];
  for (int i = 0; i < nd; ++i) {
    if (s0 == 0.0f)
      out[i] = in[i];
    else if (s0 == -1.0f)
      out[i] = rangeMin[i] + (rangeMax[i] - rangeMin[i]) * in[i];
    else
      out[i] = scales[i + 1] * in[i] + rangeMin[i];
  }
}

float QZ_NA::Misfit(float*, bool) { return 0.0f; }

// Stored models stay scaled: with fromScaled the real values go into the batch rows, and Misfit
// sees those. The first batch is still in real units and is passed directly.
void QZ_NA::EvaluateBatch(int first, int n, bool fromScaled) {
  if (fromScaled)
    for (int i = 0; i < n; ++i) ToReal(Model(first + i), BatchRow(i));
#pragma omp parallel for schedule(static)
  // Iterations may run on several threads, each writing its own misfit entry, so an implementation
  // of Misfit must not change shared state without protection.
  for (int i = 0; i < n; ++i) {
    float* m = fromScaled ? BatchRow(i) : Model(first + i);
    misfits[(size_t)(first + i)] = Misfit(m, false);
  }
}

void QZ_NA::InitialSample() {
  if (!initialised) return;
  ntot = 0;
  history.clear();
  iteration = 0;
  for (int i = 0; i < nsi; ++i) {
    float* m = Model(i);
    for (int j = 0; j < nd; ++j) {
      const double u = quasiRandom ? QuasiNext(j) : Uniform01();
      m[j] = (float)((1.0 - u) * rangeMin[j] + u * rangeMax[j]);
    }
  }
  // The order matters: the batch is evaluated and the best model copied while the values are still
  // real, and scaled afterwards. The zero iteration count makes RankBatch accept this batch's best
  // whatever an earlier run left.
  EvaluateBatch(0, nsi, false);
  RankBatch(0, nsi);
  std::copy(Model(bestIndex), Model(bestIndex) + nd, bestModel.begin());
  for (int i = 0; i < nsi; ++i) ToScaled(Model(i), Model(i));
  history.push_back(bestIndex);
  ntot = nsi;
  iteration = 1;
  OnBatchReported(0, nsi);
  FlushReports();
}

int QZ_NA::Iterate() {
  // InitialSample already counts as iteration 1, so itmax = 10 allows nine further batches.
  if (!initialised || iteration >= itmax) return 0;
  if (monteCarlo)
    MonteCarloStep();
  else
    SampleCells();
  EvaluateBatch(ntot, ns, true);
  RankBatch(ntot, ns);
  // The best index changes only on a strictly lower misfit, so the history holds one entry per
  // improvement.
  if (history.empty() || bestIndex != history.back()) {
    history.push_back(bestIndex);
    // Row 0 of the batch serves as scratch space, which is possible because the evaluation is
    // over.
    ToReal(Model(bestIndex), BatchRow(0));
    std::copy(BatchRow(0), BatchRow(0) + nd, bestModel.begin());
  }
  // ntot must not grow before this point: sampling, evaluation and ranking treat it as the start
  // of the new batch.
  const int first = ntot;
  ntot += ns;
  iteration += 1;
  OnBatchReported(first, ns);
  FlushReports();
  return 1;
}

void QZ_NA::MonteCarloStep() {
  for (int i = 0; i < ns; ++i) {
    float* m = Model(ntot + i);
    for (int j = 0; j < nd; ++j) {
      const double u = quasiRandom ? QuasiNext(j) : Uniform01();
      m[j] = (float)((1.0 - u) * scaledMin[j] + u * scaledMax[j]);
    }
  }
}

void QZ_NA::RankBatch(int first, int n) {
  int bmin = first;
  double sum = 0;
  for (int i = first; i < first + n; ++i) {
    sum += misfits[i];
    if (misfits[i] < misfits[bmin]) bmin = i;
  }
  batchMin = misfits[bmin];
  meanMisfit = n > 0 ? (float)(sum / n) : 0.0f;
  if (bestMisfit > batchMin || iteration == 0) {
    bestMisfit = batchMin;
    bestIndex = bmin;
  }
  if (nr == 1) {
    cells[0] = bestIndex;
    return;
  }
  const int N = first + n;
  rankWork.resize((size_t)N);
  for (int i = 0; i < N; ++i) rankWork[i] = {misfits[i], i};
  // Shuffling first lets chance decide which of several equal misfits enter the selection, where
  // the index order might otherwise favour the same models.
  for (int i = 0; i < N; ++i) {
    int j = (int)RandomUniform(0.0, N - 1);
    j = std::clamp(j, 0, N - 1);
    std::swap(rankWork[i], rankWork[j]);
  }
  const int k = std::min(nr, N);
  auto less = [](const std::pair<float, int>& a, const std::pair<float, int>& b) {
    return a.first < b.first;
  };
  // Partitions the k lowest misfits to the front and sorts just those, which is cheaper than
  // sorting the full list after each batch. cells[0] then holds the lowest.
  std::nth_element(rankWork.begin(), rankWork.begin() + (k - 1), rankWork.end(), less);
  std::sort(rankWork.begin(), rankWork.begin() + k, less);
  for (int i = 0; i < k; ++i) cells[i] = rankWork[i].second;
}

void QZ_NA::SampleCells() {
  int axis = RandomIndex(0, nd - 1);
  ++samplerCalls;
  // Partial updates below add and subtract squares in float, so rounding errors build up; a full
  // recomputation is forced at this interval.
  bool fullDue = samplerCalls % fullUpdateInterval == 0;
  // Rounded up, with the better-ranked cells taking the remainder: ns = 10 and nr = 4 give 3, 3, 2
  // and 2 samples.
  const int per = ns / nr + (ns % nr ? 1 : 0);
  const int rem = ns % nr;
  lastCellCounts.assign((size_t)nr, 0);
  std::vector<int> cellOf((size_t)ns);
  {
    int s = 0;
    for (int k = 0; k < nr && s < ns; ++k) {
      const int cnt = (rem == 0 || k < rem) ? per : per - 1;
      for (int c = 0; c < cnt && s < ns; ++c) cellOf[(size_t)s++] = k;
      lastCellCounts[k] = cnt;
    }
  }
  if (debug)
    outText +=
        platform::StrFormat(" nSample     = %d nsampercell = %d nCellResamp = %d", ns, per, nr);
  int prevCell = -1;
  for (int s = 0; s < ns; ++s) {
    const int k = cellOf[(size_t)s];
    const int c = cells[k];
    // The walk starts at the cell's own model and goes on from sample to sample within the cell.
    // The jump to another cell changes all coordinates, so the stored distances must be rebuilt.
    if (s == 0 || k != prevCell) {
      std::copy(Model(c), Model(c) + nd, walk.begin());
      restart = true;
    }
    prevCell = k;
    for (int iw = 0; iw < walkLength; ++iw) {
      for (int step = 0; step < nd; ++step) {
        const int a = axis;
        int node = 0;
        if (restart || fullDue) {
          float dmin = 0;
          for (int m = 0; m < ntot; ++m) {
            const float* x = Model(m);
            float d = 0;
            for (int j = 0; j < nd; ++j)
              if (j != a) {
                const float t = walk[j] - x[j];
                d += t * t;
              }
            // distList holds the squared distance from the walk to model m without axis a, the
            // form the boundary formula needs. The full distance serves to find the nearest model,
            // whose cell the walk is in.
            distList[m] = d;
            const float t = walk[a] - x[a];
            const float full = d + t * t;
            if (m == 0 || full < dmin) {
              dmin = full;
              node = m;
            }
          }
          restart = false;
          fullDue = false;
          ++fullUpdates;
        } else {
          const int b = previousAxis;
          float dmin = 1e15f;
          for (int m = 0; m < ntot; ++m) {
            const float* x = Model(m);
            const float tb = walk[b] - x[b];
            // Since the last step moved the walk along axis b alone, adding that term back gives
            // the new full distance, and removing the term of axis a prepares this step. This
            // costs two terms per model instead of nd.
            const float full = distList[m] + tb * tb;
            if (full < dmin) {
              dmin = full;
              node = m;
            }
            const float ta = walk[a] - x[a];
            distList[m] = full - ta * ta;
          }
          ++partialUpdates;
        }
        previousAxis = a;
        float x1 = scaledMin[a], x2 = scaledMax[a];
        const float v = Model(node)[a];
        const float dn = distList[node];
        // Finds the stretch of the axis line inside the current cell, starting from the whole
        // range and cutting it at the boundary with every other model. Models of the batch being
        // drawn are not yet counted, so the cells stay fixed until it is complete.
        for (int m = 0; m < ntot; ++m) {
          if (m == node) continue;
          const float w = Model(m)[a];
          // With equal coordinates the boundary runs parallel to the axis and sets no limit, and
          // the division below would be by zero.
          if (w == v) continue;
          // The point where both models are equally far from the line: v = 2, w = 6, dn = 1 and
          // distList 9 give 0.5 * (8 + 2) = 5, where both squared distances are 10. A neighbour
          // below v can raise x1, one above can lower x2.
          const float xi = 0.5f * (v + w + (dn - distList[m]) / (v - w));
          if (xi > scaledMin[a] && xi < scaledMax[a]) {
            if (xi > x1 && v > w)
              x1 = xi;
            else if (xi < x2 && v < w)
              x2 = xi;
          }
        }
        walk[a] = Deviate(x1, x2, k * nd + a);
        axis = (axis + 1) % nd;
      }
    }
    std::copy(walk.begin(), walk.end(), Model(ntot + s));
  }
}

// Fills column 0 with model indices and column 1 with misfits, either for the latest models or for
// the improvements. The return value is 2 on every path, so it does not tell whether rows were
// written; dataRowCount does when the table was filled.
int QZ_NA::FillMisfitTable(QZ_MultiVarObj* table, int bestOnly) {
  if (!table) return 2;
  const int R = table->GetRowCapacity();
  if (R < 1 || table->GetColumnCapacity() < 2 || misfits.empty()) return 2;
  double** col = table->GetColumns();
  QZ_Var1D* v = table->GetVariables();
  int rows = 0;
  if (!bestOnly) {
    // A table too small for the run shows its end: 1000 models in 400 rows start at model 600.
    const int start = std::max(0, ntot - R);
    for (int j = start; j < ntot; ++j, ++rows) {
      col[0][rows] = j;
      col[1][rows] = misfits[j];
    }
    v[0].Set(rows, start, ntot, "Model#", " ", 1);
    v[1].SetRounded(rows, "Misfit", " ", 2);
    table->header[0] = platform::StrFormat("Best mistfit (model=%d): %f", bestIndex,
                                           ntot > 0 ? (double)misfits[bestIndex] : 0.0);
  } else {
    const int H = (int)history.size();
    const int start = std::max(0, 2 * H - R);
    if (H > 0) {
      col[0][0] = history[0];
      col[1][0] = misfits[history[0]];
      rows = 1;
      for (int e = std::max(start, 1); e < H && rows + 1 < R; ++e) {
        const int h = history[e];
        // An improvement takes two rows at the same model, the old misfit and then the new one,
        // which draws a staircase. Misfit 5 at model 0 and 3 at model 12 give (0, 5), (12, 5),
        // (12, 3).
        col[0][rows] = h;
        col[1][rows] = col[1][rows - 1];
        col[0][rows + 1] = h;
        col[1][rows + 1] = misfits[h];
        rows += 2;
      }
    }
    // Keeps the upper end of the axis at 1 or more before rounding, even without rows or when
    // model 0 is still the best.
    const double last = rows > 0 ? col[0][rows - 1] : 1.0;
    v[0].Set(rows, H > 0 ? col[0][0] : 0.0, QZ_Math::CeilOneDigit(std::max(last, 1.0)), "Model#",
             " ", 1);
    v[1].SetRounded(rows, "Misfit", " ", 2);
    table->header[0] = "Mistfit of the best models";
  }
  table->columnCount = 2;
  table->dataRowCount = rows;
  return 2;
}
