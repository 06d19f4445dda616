#include "numerics/FftwPlans.h"

#include "platform/Log.h"

#include <fftw3.h>
#include <omp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>

namespace {

#include "numerics/FftwWisdom.inc"

// Plans are found by everything that makes FFTW choose differently: the kind of
// transform, its precision, its shape and where the arrays sit relative to the
// SIMD alignment (FFTW requires new arrays to share the plan's alignment).
struct PlanKey {
  static constexpr int kMaxRank = 8;
  int kind = 0;
  int precision = 0;
  int rank = 0;
  int dims[kMaxRank] = {};
  int inOffset = 0;
  int outOffset = 0;
  bool operator==(const PlanKey& o) const { return std::memcmp(this, &o, sizeof(PlanKey)) == 0; }
  bool operator<(const PlanKey& o) const { return std::memcmp(this, &o, sizeof(PlanKey)) < 0; }
};

enum Kind : int {
  kComplexFwd,
  kComplexBwd,
  kR2C,
  kC2R,
  kC2RPadded,  // in place, each row of reals padded to 2 (n/2 + 1) values
  // The parts of the 2-D real transforms (see realTransform2D): dims = {n, count}.
  kColumnsFwd,     // count transforms of n complex values, dims[2] = the input's row
  kColumnsBwd,     // pitch (value j of transform t at j * pitch + t), out of place into
                   // interleaved values (at j * count + t), destroying the input
  kRowsR2C,        // count rows of n reals (apart by n) to half spectra (apart by n/2 + 1)
  kRowsC2R,        // and back
  kRowsC2RPadded,  // and back in place, each row of reals padded to 2 (n/2 + 1) values
};

constexpr std::size_t kAlign = 64;

int offsetOf(const void* p) {
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(p) % kAlign);
}

// Estimated plans: made in microseconds and the same in every run, so results
// repeat to the last bit. Measured plans run up to 2x faster at some sizes
// but take seconds to make and vary from run to run, so they are never made
// here: they come as wisdom measured once and stored (see readStoredWisdom),
// which the estimating planner takes up for the shapes it covers; the same
// stored wisdom gives the same plans every run.
constexpr unsigned kPlannerFlags = FFTW_ESTIMATE;

// What the planner reads before its first plan: the wisdom measured once on
// the build's reference machine and stored with the code (FftwWisdom.inc, made
// by scripts/make-fftw-wisdom), then FFTW's system wisdom (/etc/fftw/wisdom and
// wisdomf, as FFTW's fftw-wisdom tool writes them), then the files named by
// LV_FFTW_WISDOM (double) and LV_FFTWF_WISDOM (single); later sources add to
// and replace earlier ones. FFTW refuses stored wisdom of another FFTW or of a
// processor without the vector units it names; the plans are then estimated.
// A file that cannot be read is reported and changes nothing.
void readStoredWisdom() {
  if (kStoredWisdomDouble[0] && !fftw_import_wisdom_from_string(kStoredWisdomDouble))
    platform::Log(platform::LogLevel::Info,
                  "FFT plans: stored double wisdom not for this FFTW or processor");
  if (kStoredWisdomSingle[0] && !fftwf_import_wisdom_from_string(kStoredWisdomSingle))
    platform::Log(platform::LogLevel::Info,
                  "FFT plans: stored single wisdom not for this FFTW or processor");
  fftw_import_system_wisdom();
  fftwf_import_system_wisdom();
  const struct {
    const char* variable;
    int (*import)(const char*);
  } files[] = {{"LV_FFTW_WISDOM", fftw_import_wisdom_from_filename},
               {"LV_FFTWF_WISDOM", fftwf_import_wisdom_from_filename}};
  for (const auto& f : files) {
    const char* path = std::getenv(f.variable);
    if (!path || !*path) continue;
    if (f.import(path))
      platform::Log(platform::LogLevel::Info, "FFT plans: wisdom read from %s", path);
    else
      platform::Log(platform::LogLevel::Warning,
                    "FFT plans: %s (%s) is not FFTW wisdom of this FFTW; plans estimated", path,
                    f.variable);
  }
}

// Once, before the first plan, under the planner lock.
void importStoredWisdom() {
  static bool done = false;
  if (done) return;
  done = true;
  readStoredWisdom();
}

std::mutex& plannerMutex() {
  static std::mutex m;
  return m;
}

std::map<PlanKey, void*>& sharedPlans() {
  static std::map<PlanKey, void*> plans;
  return plans;
}

// A block for planning with the given byte offset from the alignment (the
// estimating planner reads and writes none of it).
struct PlanningBuffer {
  void* base = nullptr;
  char* at = nullptr;
  PlanningBuffer(std::size_t bytes, int offset) {
    base = std::aligned_alloc(kAlign, (bytes + 2 * kAlign) / kAlign * kAlign);
    at = static_cast<char*>(base) + offset;
  }
  ~PlanningBuffer() { std::free(base); }
  PlanningBuffer(const PlanningBuffer&) = delete;
  PlanningBuffer& operator=(const PlanningBuffer&) = delete;
};

template <class T>
struct Api;

template <>
struct Api<double> {
  using Plan = fftw_plan;
  using Cpx = fftw_complex;
  static constexpr int kPrecision = 2;
  static Plan Dft(int rank, const int* n, double* in, double* out, int sign, unsigned f) {
    return fftw_plan_dft(rank, n, reinterpret_cast<Cpx*>(in), reinterpret_cast<Cpx*>(out), sign, f);
  }
  static Plan R2C(int rank, const int* n, double* in, double* out, unsigned f) {
    return fftw_plan_dft_r2c(rank, n, in, reinterpret_cast<Cpx*>(out), f);
  }
  static Plan C2R(int rank, const int* n, double* in, double* out, unsigned f) {
    return fftw_plan_dft_c2r(rank, n, reinterpret_cast<Cpx*>(in), out, f);
  }
  static Plan ManyDft(int n, int count, int inStride, int outStride, double* in, double* out,
                      int sign, unsigned f) {
    return fftw_plan_many_dft(1, &n, count, reinterpret_cast<Cpx*>(in), nullptr, inStride, 1,
                              reinterpret_cast<Cpx*>(out), nullptr, outStride, 1, sign, f);
  }
  static Plan ManyR2C(int n, int count, double* in, double* out, unsigned f) {
    return fftw_plan_many_dft_r2c(1, &n, count, in, nullptr, 1, n, reinterpret_cast<Cpx*>(out),
                                  nullptr, 1, n / 2 + 1, f);
  }
  static Plan ManyC2R(int n, int count, double* in, double* out, unsigned f) {
    return fftw_plan_many_dft_c2r(1, &n, count, reinterpret_cast<Cpx*>(in), nullptr, 1, n / 2 + 1,
                                  out, nullptr, 1, n, f);
  }
  static Plan ManyC2RPadded(int n, int count, double* data, unsigned f) {
    return fftw_plan_many_dft_c2r(1, &n, count, reinterpret_cast<Cpx*>(data), nullptr, 1, n / 2 + 1,
                                  data, nullptr, 1, 2 * (n / 2 + 1), f);
  }
  static void ExecDft(void* p, double* in, double* out) {
    fftw_execute_dft(static_cast<Plan>(p), reinterpret_cast<Cpx*>(in), reinterpret_cast<Cpx*>(out));
  }
  static void ExecR2C(void* p, double* in, double* out) {
    fftw_execute_dft_r2c(static_cast<Plan>(p), in, reinterpret_cast<Cpx*>(out));
  }
  static void ExecC2R(void* p, double* in, double* out) {
    fftw_execute_dft_c2r(static_cast<Plan>(p), reinterpret_cast<Cpx*>(in), out);
  }
};

template <>
struct Api<float> {
  using Plan = fftwf_plan;
  using Cpx = fftwf_complex;
  static constexpr int kPrecision = 1;
  static Plan Dft(int rank, const int* n, float* in, float* out, int sign, unsigned f) {
    return fftwf_plan_dft(rank, n, reinterpret_cast<Cpx*>(in), reinterpret_cast<Cpx*>(out), sign,
                          f);
  }
  static Plan R2C(int rank, const int* n, float* in, float* out, unsigned f) {
    return fftwf_plan_dft_r2c(rank, n, in, reinterpret_cast<Cpx*>(out), f);
  }
  static Plan C2R(int rank, const int* n, float* in, float* out, unsigned f) {
    return fftwf_plan_dft_c2r(rank, n, reinterpret_cast<Cpx*>(in), out, f);
  }
  static Plan ManyDft(int n, int count, int inStride, int outStride, float* in, float* out,
                      int sign, unsigned f) {
    return fftwf_plan_many_dft(1, &n, count, reinterpret_cast<Cpx*>(in), nullptr, inStride, 1,
                               reinterpret_cast<Cpx*>(out), nullptr, outStride, 1, sign, f);
  }
  static Plan ManyR2C(int n, int count, float* in, float* out, unsigned f) {
    return fftwf_plan_many_dft_r2c(1, &n, count, in, nullptr, 1, n, reinterpret_cast<Cpx*>(out),
                                   nullptr, 1, n / 2 + 1, f);
  }
  static Plan ManyC2R(int n, int count, float* in, float* out, unsigned f) {
    return fftwf_plan_many_dft_c2r(1, &n, count, reinterpret_cast<Cpx*>(in), nullptr, 1, n / 2 + 1,
                                   out, nullptr, 1, n, f);
  }
  static Plan ManyC2RPadded(int n, int count, float* data, unsigned f) {
    return fftwf_plan_many_dft_c2r(1, &n, count, reinterpret_cast<Cpx*>(data), nullptr, 1,
                                   n / 2 + 1, data, nullptr, 1, 2 * (n / 2 + 1), f);
  }
  static void ExecDft(void* p, float* in, float* out) {
    fftwf_execute_dft(static_cast<Plan>(p), reinterpret_cast<Cpx*>(in),
                      reinterpret_cast<Cpx*>(out));
  }
  static void ExecR2C(void* p, float* in, float* out) {
    fftwf_execute_dft_r2c(static_cast<Plan>(p), in, reinterpret_cast<Cpx*>(out));
  }
  static void ExecC2R(void* p, float* in, float* out) {
    fftwf_execute_dft_c2r(static_cast<Plan>(p), reinterpret_cast<Cpx*>(in), out);
  }
};

// Makes the plan of a key on planning buffers of the same alignment. Called
// with the planner lock held.
template <class T>
void* makePlan(const PlanKey& key, bool inPlace) {
  const bool part = key.kind >= kColumnsFwd;
  const int rank = part ? 2 : key.rank;
  // A part's dims are {n, count}: counted as the array of count rows of n.
  const int lengths[2] = {key.dims[1], key.dims[0]};
  const int* dims = part ? lengths : key.dims;
  long total = 1;
  for (int i = 0; i < rank; ++i) total *= dims[i];
  const long halfTotal = total / dims[rank - 1] * (dims[rank - 1] / 2 + 1);
  std::size_t inCount = 0, outCount = 0;
  switch (key.kind) {
    case kComplexFwd:
    case kComplexBwd: inCount = outCount = 2 * total; break;
    case kColumnsFwd:
    case kColumnsBwd:
      inCount = 2 * std::size_t(key.dims[0]) * std::size_t(key.dims[2]), outCount = 2 * total;
      break;
    case kR2C:
    case kRowsR2C: inCount = total, outCount = 2 * halfTotal; break;
    case kC2RPadded:
    case kRowsC2RPadded: inCount = 2 * halfTotal, outCount = 0; break;
    default: inCount = 2 * halfTotal, outCount = total; break;
  }
  const unsigned flags =
      kPlannerFlags | (key.kind == kColumnsFwd || key.kind == kColumnsBwd ? FFTW_DESTROY_INPUT : 0);
  PlanningBuffer in(inCount * sizeof(T), key.inOffset);
  PlanningBuffer out(inPlace ? 0 : outCount * sizeof(T), key.outOffset);
  if (!in.base || !out.base) return nullptr;
  T* pin = reinterpret_cast<T*>(in.at);
  T* pout = inPlace ? pin : reinterpret_cast<T*>(out.at);
  switch (key.kind) {
    case kComplexFwd: return Api<T>::Dft(rank, key.dims, pin, pout, FFTW_FORWARD, flags);
    case kComplexBwd: return Api<T>::Dft(rank, key.dims, pin, pout, FFTW_BACKWARD, flags);
    case kR2C: return Api<T>::R2C(rank, key.dims, pin, pout, flags);
    case kC2R: return Api<T>::C2R(rank, key.dims, pin, pout, flags);
    case kC2RPadded: return Api<T>::C2R(rank, key.dims, pin, pin, flags);
    case kColumnsFwd:
    case kColumnsBwd:
      return Api<T>::ManyDft(key.dims[0], key.dims[1], key.dims[2], key.dims[1], pin, pout,
                             key.kind == kColumnsFwd ? FFTW_FORWARD : FFTW_BACKWARD, flags);
    case kRowsR2C: return Api<T>::ManyR2C(key.dims[0], key.dims[1], pin, pout, flags);
    case kRowsC2RPadded: return Api<T>::ManyC2RPadded(key.dims[0], key.dims[1], pin, flags);
    default: return Api<T>::ManyC2R(key.dims[0], key.dims[1], pin, pout, flags);
  }
}

// Finds (or makes) a plan: a few recent ones of this thread first, so that
// repeated transforms take no lock, then the shared map under the planner lock.
template <class T>
void* findPlan(int kind, const int* dims, int rank, const void* in, const void* out) {
  if (rank < 1 || rank > PlanKey::kMaxRank) return nullptr;
  PlanKey key;
  key.kind = kind;
  key.precision = Api<T>::kPrecision;
  key.rank = rank;
  for (int i = 0; i < rank; ++i) {
    if (dims[i] < 1) return nullptr;
    key.dims[i] = dims[i];
  }
  key.inOffset = offsetOf(in);
  key.outOffset = offsetOf(out);
  constexpr int kRecent = 8;
  struct Recent {
    PlanKey key;
    void* plan = nullptr;
  };
  thread_local Recent recent[kRecent];
  thread_local int next = 0, lastHit = 0;
  // Repeated transforms of one shape find their plan at the first comparison.
  if (recent[lastHit].plan && recent[lastHit].key == key) return recent[lastHit].plan;
  for (int r = 0; r < kRecent; ++r)
    if (recent[r].plan && recent[r].key == key) {
      lastHit = r;
      return recent[r].plan;
    }
  void* plan = nullptr;
  {
    std::lock_guard<std::mutex> lock(plannerMutex());
    auto& shared = sharedPlans();
    auto s = shared.find(key);
    if (s != shared.end()) {
      plan = s->second;
    } else {
      importStoredWisdom();
      plan = makePlan<T>(key, in == out);
      if (plan) shared.emplace(key, plan);
    }
  }
  if (plan) {
    recent[next] = {key, plan};
    lastHit = next;
    next = (next + 1) % kRecent;
  }
  return plan;
}

// Planning only fails when memory runs out; the caller is then told, and falls
// back to the transform that needs no plan.
template <class T>
bool complexInPlace(T* data, const int* dims, int rank, int sign) {
  void* p = findPlan<T>(sign < 0 ? kComplexFwd : kComplexBwd, dims, rank, data, data);
  if (p) Api<T>::ExecDft(p, data, data);
  return p != nullptr;
}

template <class T>
bool r2c(const T* in, T* out, const int* dims, int rank) {
  void* p = out ? findPlan<T>(kR2C, dims, rank, in, out) : nullptr;
  if (p) Api<T>::ExecR2C(p, const_cast<T*>(in), out);
  return p != nullptr;
}

template <class T>
bool c2r(T* in, T* out, const int* dims, int rank) {
  void* p = in ? findPlan<T>(kC2R, dims, rank, in, out) : nullptr;
  if (p) Api<T>::ExecC2R(p, in, out);
  return p != nullptr;
}

// Work areas of a few megabytes and more sit on huge pages where the system
// gives them (asked for, not required): the column transforms read a block of
// 8 columns with the row pitch, one 4 KB page per row.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct ScratchArea {
  void* p = nullptr;
  std::size_t bytes = 0;
  ~ScratchArea() { std::free(p); }
  void* get(std::size_t want) {
    if (want > bytes) {
      std::free(p);
      const std::size_t align = want >= 2 * kHugePage ? kHugePage : kAlign;
      bytes = (want + align - 1) / align * align;
      p = std::aligned_alloc(align, bytes);
      if (!p) bytes = 0;
#ifdef MADV_HUGEPAGE
      if (p && align == kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
#endif
    }
    return p;
  }
};

// The 2-D real transforms of more than kPartsAbove complex values go in parts:
// the rows' 1-D real transforms in runs of kRowRun rows, and the columns'
// complex transforms in blocks of kColumnBlock columns, each block gathered
// into a contiguous work area of the thread (in place, a column transform
// strides by a whole row: FFTW's estimated 2-D plans ran 1.6x slower than its
// measured ones at 1000^2 and 2.5x at 2000^2, and no stored wisdom covers
// every grid size). The blocks and runs are shared among the OpenMP threads;
// every one is transformed by a plan that depends on the shape alone, whichever
// thread takes it, so the results are the same on any number of threads.
constexpr long kPartsAbove = 32768;
constexpr int kRowRun = 32;      // a multiple of 8: every run starts at the same alignment
constexpr int kColumnBlock = 8;  // a multiple of 4: every block starts at the same alignment

template <class T>
T* columnArea(std::size_t count) {
  thread_local ScratchArea area;
  return static_cast<T*>(area.get(count * sizeof(T)));
}

bool inParts(int n1, int n2) { return n1 > 1 && long(n1) * (n2 / 2 + 1) > kPartsAbove; }

using ColumnTake = void (*)(void* context, int c0, int c1, const double* values, std::size_t pitch);

// Whether a block's column transforms read the rows directly (strided by the
// row pitch) or the block is first copied into a contiguous area. Read with the
// pitch, a block touches a page of memory per row (or per pitch), and FFTW's
// passes over it fall out of the TLB and caches once there are more than about
// 1400 of them, or from about 1100 rows when the pitch is within two cache lines
// above a multiple of 4 KB (every row then in the same cache sets): 2000 rows
// of 1001 values took 2.2x the time of the copied block, 1500 of 751 1.6x,
// while below that the copy cost 5-15 % (one thread, FFTW's estimated plans).
bool gatherColumns(int n1, int h2, std::size_t valueBytes) {
  const std::size_t pitch = 2 * std::size_t(h2) * valueBytes;
  const std::size_t pages = pitch >= 4096 ? std::size_t(n1) : std::size_t(n1) * pitch / 4096;
  return pages >= 1400 || (pitch >= 4096 && pitch % 4096 < 128 && n1 >= 1100);
}

// In place on n1 rows of h2 complex values: the h2 column transforms, each
// block transformed out of place from the rows into the thread's work area and
// copied back (FFTW copies the in-place transforms of some lengths into
// buffers of its own, allocated on every call). Long columns (gatherColumns)
// are first copied into a contiguous area of kColumnBlock columns (the last
// block padded with zeros), so every block of them runs on one plan of the
// column length alone. With `take` (forward only), each block goes to take
// instead, which unpacks it into the caller's array.
template <class T>
bool columnsInParts(T* half, int n1, int h2, int kind, ColumnTake take = nullptr,
                    void* context = nullptr) {
  const int blocks = (h2 + kColumnBlock - 1) / kColumnBlock;
  const int last = h2 - (blocks - 1) * kColumnBlock;
  const bool gather = gatherColumns(n1, h2, sizeof(T));
  const std::size_t areaCount = 2 * std::size_t(n1) * kColumnBlock;
  // A gathered block needs two areas: the copied block and the transform's.
  const std::size_t threadCount = gather ? 2 * areaCount : areaCount;
  // Taken bands leave the caller's array half written if a later one fails:
  // every thread's area is then one block made here, before the first band.
  const int team = take ? omp_get_max_threads() : 1;
  T* area = columnArea<T>(threadCount * team);
  if (!area) return false;
  const int full[3] = {n1, kColumnBlock, h2}, tail[3] = {n1, last, h2};
  const int packed[3] = {n1, kColumnBlock, kColumnBlock};
  T* tailBlock = half + 2 * std::size_t(blocks - 1) * kColumnBlock;
  void* pFull = nullptr;
  void* pTail = nullptr;
  if (gather) {
    pFull = pTail = findPlan<T>(kind, packed, 3, area, area + areaCount);
    if (!pFull) return false;
  } else {
    pFull = blocks > 1 ? findPlan<T>(kind, full, 3, half, area) : nullptr;
    pTail = findPlan<T>(kind, tail, 3, tailBlock, area);
    if ((blocks > 1 && !pFull) || !pTail) return false;
  }
  // A short last block read with the pitch costs less than a whole one: the
  // whole blocks are shared out as schedule(static) would and the short one
  // goes to the last thread, one of the fewest (schedule(static) over all the
  // blocks gave the first thread one whole block more: 9 of 65 blocks at
  // 1024^2, 3 of 17 at 256^2). Taken bands keep their order and threads.
  const bool shortLast = !take && !gather && last < kColumnBlock;
  const int shared = shortLast ? blocks - 1 : blocks;
  bool ok = true;
#pragma omp parallel reduction(&& : ok)
  {
    const int t = omp_get_thread_num(), count = omp_get_num_threads();
    // schedule(static)'s shares: the first shared % count threads one more.
    const int q = shared / count, r = shared % count;
    const int i0 = t * q + std::min(t, r), i1 = i0 + q + (t < r ? 1 : 0);
    const int end = i1 + (shortLast && t + 1 == count ? 1 : 0);
    for (int j = i0; j < end; ++j) {
      const int i = j < i1 ? j : blocks - 1;
      // Taken bands: the last first, so that the thread of the first takes it
      // (both write the first values of every row).
      const int b = take ? (i + blocks - 1) % blocks : i;
      const int width = b + 1 < blocks ? kColumnBlock : last;
      T* mine = take ? area + threadCount * t : columnArea<T>(threadCount);
      if (!mine) {
        ok = false;
        continue;
      }
      T* block = half + 2 * std::size_t(b) * kColumnBlock;
      const std::size_t bytes = 2 * std::size_t(width) * sizeof(T);
      T* done = mine;
      int pitch = width;
      if (gather) {
        done = mine + areaCount;
        pitch = kColumnBlock;
        const std::size_t rest = 2 * std::size_t(kColumnBlock - width) * sizeof(T);
        for (int r = 0; r < n1; ++r) {
          T* to = mine + 2 * std::size_t(r) * kColumnBlock;
          std::memcpy(to, block + 2 * std::size_t(r) * h2, bytes);
          if (rest) std::memset(to + 2 * width, 0, rest);
        }
        Api<T>::ExecDft(pFull, mine, done);
      } else {
        Api<T>::ExecDft(b + 1 < blocks ? pFull : pTail, block, done);
      }
      if constexpr (std::is_same_v<T, double>) {
        if (take) {
          take(context, b * kColumnBlock, b * kColumnBlock + width, done, std::size_t(pitch));
          continue;
        }
      }
      for (int r = 0; r < n1; ++r)
        std::memcpy(block + 2 * std::size_t(r) * h2, done + 2 * std::size_t(r) * pitch, bytes);
    }
  }
  return ok;
}

// A work area of `count` values whose start has the given byte offset from
// the alignment, so that plans made for an array of that offset run on it.
template <class T, int Which>
T* offsetArea(std::size_t count, int offset) {
  thread_local ScratchArea area;
  char* p = static_cast<char*>(area.get(count * sizeof(T) + kAlign));
  return p ? reinterpret_cast<T*>(p + offset) : nullptr;
}

// The n1 row transforms between n2 reals and n2/2 + 1 complex values (padded:
// in place, out == in), in runs of kRowRun rows on one plan of the row length
// alone: a shorter last run is copied into a run of kRowRun rows (the others
// zero) and back, so the stored wisdom of a row length serves every grid of
// it, unless the padding would add more than an eighth to the grid's rows
// (grids of fewer than 256 rows); the last run then has a plan of its own.
template <class T>
bool rowsInParts(T* in, T* out, int n1, int n2, int kind) {
  const std::size_t realRow = std::size_t(n2), halfRow = 2 * (std::size_t(n2) / 2 + 1);
  const std::size_t inRow = kind == kRowsR2C ? realRow : halfRow;
  const std::size_t outRow = kind == kRowsC2R ? realRow : halfRow;
  const int runs = (n1 + kRowRun - 1) / kRowRun, last = n1 - (runs - 1) * kRowRun;
  const std::size_t lastRow = std::size_t(runs - 1) * kRowRun;
  const int full[2] = {n2, kRowRun}, tail[2] = {n2, last};
  const bool padTail = runs > 1 && last < kRowRun && (kRowRun - last) * 8 <= n1;
  const bool inPlace = in == out;
  void* pFull = runs > 1 ? findPlan<T>(kind, full, 2, in, out) : nullptr;
  void* pTail =
      padTail ? pFull : findPlan<T>(kind, tail, 2, in + lastRow * inRow, out + lastRow * outRow);
  if ((runs > 1 && !pFull) || !pTail) return false;
  // The padded last run's areas, made here (none inside the threads).
  T* tailIn = nullptr;
  T* tailOut = nullptr;
  if (padTail) {
    tailIn = offsetArea<T, 0>(kRowRun * inRow, offsetOf(in));
    tailOut = inPlace ? tailIn : offsetArea<T, 1>(kRowRun * outRow, offsetOf(out));
    if (!tailIn || !tailOut) return false;
  }
#pragma omp parallel for schedule(static)
  for (int k = 0; k < runs; ++k) {
    const std::size_t row = std::size_t(k) * kRowRun;
    T* from = in + row * inRow;
    T* to = out + row * outRow;
    const bool padded = padTail && k + 1 == runs;
    if (padded) {
      std::memcpy(tailIn, from, last * inRow * sizeof(T));
      std::memset(tailIn + last * inRow, 0, (kRowRun - last) * inRow * sizeof(T));
      from = tailIn;
      to = tailOut;
    }
    void* p = k + 1 < runs ? pFull : pTail;
    if (kind == kRowsR2C)
      Api<T>::ExecR2C(p, from, to);
    else
      Api<T>::ExecC2R(p, from, to);
    if (padded) std::memcpy(out + row * outRow, tailOut, last * outRow * sizeof(T));
  }
  return true;
}

template <class T>
bool realToHalf2D(const T* in, T* out, int n1, int n2, ColumnTake take = nullptr,
                  void* context = nullptr) {
  if (!in || !out || n2 < 1) return false;
  return rowsInParts(const_cast<T*>(in), out, n1, n2, kRowsR2C) &&
         columnsInParts(out, n1, n2 / 2 + 1, kColumnsFwd, take, context);
}

template <class T>
bool halfToReal2D(T* in, T* out, int n1, int n2) {
  if (!in || !out || n2 < 1) return false;
  return columnsInParts(in, n1, n2 / 2 + 1, kColumnsBwd) && rowsInParts(in, out, n1, n2, kRowsC2R);
}

}  // namespace

namespace lv::fftw {

bool Complex(double* data, int n, int sign) { return complexInPlace(data, &n, 1, sign); }
bool Complex(float* data, int n, int sign) { return complexInPlace(data, &n, 1, sign); }
bool ComplexN(double* data, const int* sizes, int ndim, int sign) {
  return complexInPlace(data, sizes, ndim, sign);
}
bool RealToHalf(const double* in, double* out, int n) { return r2c(in, out, &n, 1); }
bool RealToHalf(const float* in, float* out, int n) { return r2c(in, out, &n, 1); }
bool HalfToReal(double* in, double* out, int n) { return c2r(in, out, &n, 1); }
bool HalfToReal(float* in, float* out, int n) { return c2r(in, out, &n, 1); }
bool RealToHalf2D(const double* in, double* out, int n1, int n2) {
  if (inParts(n1, n2)) return realToHalf2D(in, out, n1, n2);
  const int dims[2] = {n1, n2};
  return r2c(in, out, dims, 2);
}
bool RealToHalf2DTaken(const double* in, double* out, int n1, int n2, ColumnTake take,
                       void* context) {
  if (!in || !out || !take || n2 < 1) return false;
  if (!inParts(n1, n2)) {
    if (!RealToHalf2D(in, out, n1, n2)) return false;
    take(context, 0, n2 / 2 + 1, out, std::size_t(n2 / 2 + 1));
    return true;
  }
  return realToHalf2D(in, out, n1, n2, take, context);
}
bool HalfToReal2D(double* in, double* out, int n1, int n2) {
  if (inParts(n1, n2)) return halfToReal2D(in, out, n1, n2);
  const int dims[2] = {n1, n2};
  return c2r(in, out, dims, 2);
}
bool HalfToReal2DInPlace(double* data, int n1, int n2) {
  if (!data) return false;
  if (inParts(n1, n2))
    return columnsInParts(data, n1, n2 / 2 + 1, kColumnsBwd) &&
           rowsInParts(data, data, n1, n2, kRowsC2RPadded);
  const int dims[2] = {n1, n2};
  void* p = findPlan<double>(kC2RPadded, dims, 2, data, data);
  if (p) Api<double>::ExecC2R(p, data, data);
  return p != nullptr;
}

void ReadStoredWisdom() {
  std::lock_guard<std::mutex> lock(plannerMutex());
  readStoredWisdom();
}

double* Scratch(std::size_t count) {
  thread_local ScratchArea area;
  return static_cast<double*>(area.get(count * sizeof(double)));
}
float* ScratchF(std::size_t count) {
  thread_local ScratchArea area;
  return static_cast<float*>(area.get(count * sizeof(float)));
}
double* Scratch2(std::size_t count) {
  thread_local ScratchArea area;
  return static_cast<double*>(area.get(count * sizeof(double)));
}

}  // namespace lv::fftw
