// Every FFT family the programs call, at the sizes they call it with, against
// FFTW's own measured plan (FFTW_MEASURE) for the same transform, timed in the
// same loop: each iteration runs ours, then FFTW on its own copy of the data.
// Counters: ours and FFTW in microseconds per transform and their ratio (1 is
// FFTW's measured speed).
//
// Families (our call; the yardstick plan):
//  Four1 / Four1F       +1, -1          in-place complex, backward / forward
//  RealFFT / RealFFTF   +1, -1          real to half spectrum / half to real
//  TwoFFT / TwoFFTF                     two real-to-half transforms
//  FFTZ                 dt, inverse     in-place complex, forward / backward
//  FFTZ_Real            dt, inverse     real to half / half to real
//  Plans/...            the plan calls the map, CAP and FK code make directly
//                       on their own (std::vector) arrays
//  RealFFT2D, FourN     +1, -1          2-D real and complex
// 1-D sizes 2^8 .. 2^22 (spectra of a few hundred samples up to the longest
// records), 2-D 256^2 and 1024^2 (terrain, random fields, fault grids); the
// 2-D plan calls also at 512^2 and at sizes that are not powers of two (1000^2,
// 999 x 1001, 1200 x 800, 1500^2, 2000^2) for the terrain synthesis, which
// transforms the grid's own size. The 2-D real transforms are timed on one
// thread and on all the OpenMP threads (threads:1 and threads:N, N being
// OMP_NUM_THREADS or the cores the program may use), each against FFTW's
// measured plan on as many threads (FFTW's OpenMP planner, in this program
// only: the programs' plans are single-threaded FFTW plans that our code runs
// in parts on its threads). The other cases run on the environment's threads
// against FFTW's plan on one.
//
// Our plans are the programs' plans: estimated, or taken from the wisdom
// stored with the code (numerics/FftwWisdom.inc) and from the files the
// programs read (LV_FFTW_WISDOM, LV_FFTWF_WISDOM). The yardstick is measured
// in this run, apart from that stored wisdom (FFTW would otherwise take it up
// instead of measuring), and our plans never see its measurements. Yardstick
// plans are made once per shape and reused by every case in the run (and
// between runs with LV_FFT_BENCH_YARDSTICK, below).
#include "numerics/FFT.h"
#include "numerics/FFT2D.h"
#include "numerics/FFTZ.h"
#include "numerics/FftwPlans.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum YardKind { kForward, kBackward, kR2C, kC2R };

// The yardstick of a case: FFTW's measured plan of the same transform, run
// `times` times (TwoFFT makes two transforms).
struct Yard {
  YardKind kind = kForward;
  bool single = false;
  std::vector<int> dims;
  int times = 1;
  int threads = 1;  // FFTW's planner threads
};

struct YardPlan {
  void* plan = nullptr;
  void* in = nullptr;
  std::size_t inBytes = 0;
  bool single = false;
};

std::size_t Product(const std::vector<int>& d) {
  std::size_t p = 1;
  for (int v : d) p *= std::size_t(v);
  return p;
}

// The yardstick's measurements stay apart from our plans: FFTW measures with
// only what it measured before in this run (not the stored wisdom our plans
// use, so the yardstick is measured afresh), and afterwards its memory holds
// the stored wisdom alone again, as the programs' planner has it.
struct MeasuredWisdom {
  std::string d, f;
};

// The planners' wisdom now, into m.
void Export(MeasuredWisdom& m) {
  char* d = fftw_export_wisdom_to_string();
  char* f = fftwf_export_wisdom_to_string();
  m.d = d ? d : "";
  m.f = f ? f : "";
  std::free(d);
  std::free(f);
}

MeasuredWisdom& Measured() {
  static MeasuredWisdom m;
  return m;
}

// LV_FFT_BENCH_YARDSTICK=file keeps the yardstick's measurements between runs
// (read at the start when the file exists, written at the end), so that two
// builds can be timed against the same measured plans, and a 1024^2 plan is
// measured once.
void ReadYardstickFile() {
  const char* path = std::getenv("LV_FFT_BENCH_YARDSTICK");
  if (!path || !*path) return;
  std::ifstream f(path, std::ios::binary);
  std::string d;
  if (!std::getline(f, d, '\0')) return;
  std::string single((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Measured().d = d;
  Measured().f = single;
}

void WriteYardstickFile() {
  const char* path = std::getenv("LV_FFT_BENCH_YARDSTICK");
  if (!path || !*path) return;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << Measured().d << '\0' << Measured().f;
}

// The programs' wisdom as our planner holds it. FFTW's threads add solvers to
// its planner and it then refuses wisdom exported without them (the stored
// wisdom), so the stored wisdom is read (by our first plan) before the threads
// are set up, and kept as exported after.
MeasuredWisdom& ProgramWisdom() {
  static MeasuredWisdom m;
  return m;
}

void SetUpThreads() {
  double probe[4] = {};
  lv::fftw::Complex(probe, 2, -1);
  fftw_init_threads();
  Export(ProgramWisdom());
}

void BeginMeasuring() {
  fftw_forget_wisdom();
  fftwf_forget_wisdom();
  if (!Measured().d.empty()) fftw_import_wisdom_from_string(Measured().d.c_str());
  if (!Measured().f.empty()) fftwf_import_wisdom_from_string(Measured().f.c_str());
}

void EndMeasuring() {
  Export(Measured());
  fftw_forget_wisdom();
  fftwf_forget_wisdom();
  if (!ProgramWisdom().d.empty()) fftw_import_wisdom_from_string(ProgramWisdom().d.c_str());
  if (!ProgramWisdom().f.empty()) fftwf_import_wisdom_from_string(ProgramWisdom().f.c_str());
}

YardPlan& PlanYard(const Yard& y) {
  static std::map<std::tuple<int, bool, std::vector<int>, int>, YardPlan> plans;
  auto key = std::make_tuple(int(y.kind), y.single, y.dims, y.threads);
  auto it = plans.find(key);
  if (it != plans.end()) return it->second;
  const int rank = int(y.dims.size());
  const std::size_t total = Product(y.dims);
  const std::size_t half = total / std::size_t(y.dims.back()) * std::size_t(y.dims.back() / 2 + 1);
  std::size_t inCount = 0, outCount = 0;  // reals
  switch (y.kind) {
    case kForward:
    case kBackward: inCount = outCount = 2 * total; break;
    case kR2C: inCount = total, outCount = 2 * half; break;
    case kC2R: inCount = 2 * half, outCount = total; break;
  }
  const std::size_t size = y.single ? sizeof(float) : sizeof(double);
  YardPlan p;
  p.single = y.single;
  p.inBytes = inCount * size;
  p.in = fftw_malloc(p.inBytes);
  const bool inPlace = y.kind == kForward || y.kind == kBackward;
  void* out = inPlace ? p.in : fftw_malloc(outCount * size);
  const unsigned flags = FFTW_MEASURE;
  BeginMeasuring();
  fftw_plan_with_nthreads(y.threads);
  const int sign = y.kind == kForward ? FFTW_FORWARD : FFTW_BACKWARD;
  if (y.single) {
    auto* in = static_cast<float*>(p.in);
    auto* o = static_cast<float*>(out);
    auto* ci = reinterpret_cast<fftwf_complex*>(in);
    auto* co = reinterpret_cast<fftwf_complex*>(o);
    if (inPlace)
      p.plan = fftwf_plan_dft(rank, y.dims.data(), ci, co, sign, flags);
    else if (y.kind == kR2C)
      p.plan = fftwf_plan_dft_r2c(rank, y.dims.data(), in, co, flags);
    else
      p.plan = fftwf_plan_dft_c2r(rank, y.dims.data(), ci, o, flags);
  } else {
    auto* in = static_cast<double*>(p.in);
    auto* o = static_cast<double*>(out);
    auto* ci = reinterpret_cast<fftw_complex*>(in);
    auto* co = reinterpret_cast<fftw_complex*>(o);
    if (inPlace)
      p.plan = fftw_plan_dft(rank, y.dims.data(), ci, co, sign, flags);
    else if (y.kind == kR2C)
      p.plan = fftw_plan_dft_r2c(rank, y.dims.data(), in, co, flags);
    else
      p.plan = fftw_plan_dft_c2r(rank, y.dims.data(), ci, o, flags);
  }
  fftw_plan_with_nthreads(1);  // our plans are made on one
  EndMeasuring();
  return plans.emplace(key, p).first->second;
}

void RunYard(const YardPlan& p) {
  if (p.single)
    fftwf_execute(static_cast<fftwf_plan>(p.plan));
  else
    fftw_execute(static_cast<fftw_plan>(p.plan));
}

// One case: our call on our arrays, `refill` restoring them; `src` is the data
// both sides start from (at least the yardstick's input).
struct Case {
  std::vector<void*> owned;
  std::vector<double> srcD;
  std::vector<float> srcF;
  std::function<void()> ours, refill;
  Yard yard;
  long values = 0;  // values per transform, for the run length
  int threads = 0;  // OpenMP threads for ours and FFTW's for the yardstick; 0: the environment's
  Case() = default;
  Case(const Case&) = delete;
  Case& operator=(const Case&) = delete;
  ~Case() {
    for (void* p : owned) fftw_free(p);
  }
  template <class T>
  T* Alloc(std::size_t n) {
    void* p = fftw_malloc(n * sizeof(T));
    owned.push_back(p);
    return static_cast<T*>(p);
  }
  template <class T>
  const T* Src(std::size_t n) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> u(-1, 1);
    if constexpr (sizeof(T) == sizeof(float)) {
      srcF.resize(n);
      for (auto& x : srcF) x = float(u(gen));
      return reinterpret_cast<const T*>(srcF.data());
    } else {
      srcD.resize(n);
      for (auto& x : srcD) x = u(gen);
      return reinterpret_cast<const T*>(srcD.data());
    }
  }
  const void* SrcBytes() const {
    return srcF.empty() ? static_cast<const void*>(srcD.data()) : srcF.data();
  }
  std::size_t SrcSize() const {
    return srcF.empty() ? srcD.size() * sizeof(double) : srcF.size() * sizeof(float);
  }
};

using Make = std::function<std::unique_ptr<Case>(int n)>;

template <class T>
void Copy(T* to, const T* from, std::size_t n) {
  std::memcpy(to, from, n * sizeof(T));
}

// n complex values in place.
template <class T>
Make Complex1D(void (*f)(T*, int, int), int sign) {
  return [f, sign](int n) {
    auto c = std::make_unique<Case>();
    const std::size_t m = 2 * std::size_t(n);
    const T* s = c->template Src<T>(m);
    T* d = c->template Alloc<T>(m);
    c->ours = [=] { f(d, n, sign); };
    c->refill = [=] { Copy(d, s, m); };
    c->yard = {sign > 0 ? kBackward : kForward, sizeof(T) == 4, {n}};
    c->values = n;
    return c;
  };
}

// n reals: forward to the packed spectrum, or back from it.
template <class T>
Make Real1D(void (*f)(T*, int, int), int sign) {
  return [f, sign](int n) {
    auto c = std::make_unique<Case>();
    const T* s = c->template Src<T>(std::size_t(n) + 2);
    T* d = c->template Alloc<T>(n);
    c->ours = [=] { f(d, n / 2, sign); };
    c->refill = [=] { Copy(d, s, n); };
    c->yard = {sign == 1 ? kR2C : kC2R, sizeof(T) == 4, {n}};
    c->values = n;
    return c;
  };
}

template <class T>
Make Two1D(void (*f)(const T*, const T*, T*, T*, int)) {
  return [f](int n) {
    auto c = std::make_unique<Case>();
    const T* s = c->template Src<T>(2 * std::size_t(n));
    T* fa = c->template Alloc<T>(2 * std::size_t(n));
    T* fb = c->template Alloc<T>(2 * std::size_t(n));
    c->ours = [=] { f(s, s + n, fa, fb, n); };
    c->refill = [] {};
    c->yard = {kR2C, sizeof(T) == 4, {n}, 2};
    c->values = 2L * n;
    return c;
  };
}

// Scales that keep the values growing over a run of repeats (no denormals):
// forward 0.5, inverse 2 per value.
Make Fftz(bool inverse) {
  return [inverse](int n) {
    auto c = std::make_unique<Case>();
    const std::size_t m = 2 * std::size_t(n);
    const double* s = c->Src<double>(m);
    double* d = c->Alloc<double>(m);
    auto* z = reinterpret_cast<QZ_Complex*>(d);
    const float scale = inverse ? -0.5f / float(n) : 0.5f;
    c->ours = [=] { QZ_FFTZ(z, n, scale); };
    c->refill = [=] { Copy(d, s, m); };
    c->yard = {inverse ? kBackward : kForward, false, {n}};
    c->values = n;
    return c;
  };
}

Make FftzReal(bool inverse) {
  return [inverse](int n) {
    auto c = std::make_unique<Case>();
    const double* s = c->Src<double>(std::size_t(n) + 2);
    double* d = c->Alloc<double>(n);
    auto* z = reinterpret_cast<QZ_Complex*>(d);
    const float scale = inverse ? -0.25f / float(n) : 0.5f;  // inverse: 1/(n |s|) = 4
    c->ours = [=] { QZ_FFTZ_Real(z, n / 2, scale); };
    c->refill = [=] { Copy(d, s, n); };
    c->yard = {inverse ? kC2R : kR2C, false, {n}};
    c->values = n;
    return c;
  };
}

// The plan calls made directly on std::vector arrays (the C library's
// alignment, not FFTW's), as the CAP, FK, DEM and terrain code make them.
struct VectorCase : Case {
  std::vector<double> a, b;
};

Make PlanRealToHalf() {
  return [](int n) {
    auto c = std::make_unique<VectorCase>();
    const double* s = c->Src<double>(std::size_t(n) + 2);
    c->a.assign(s, s + n);
    c->b.resize(std::size_t(n) + 2);
    double *in = c->a.data(), *out = c->b.data();
    c->ours = [=] { lv::fftw::RealToHalf(in, out, n); };
    c->refill = [] {};
    c->yard = {kR2C, false, {n}};
    c->values = n;
    return std::unique_ptr<Case>(std::move(c));
  };
}

Make PlanHalfToReal() {
  return [](int n) {
    auto c = std::make_unique<VectorCase>();
    const double* s = c->Src<double>(std::size_t(n) + 2);
    c->a.assign(s, s + n + 2);
    c->b.resize(std::size_t(n));
    double *in = c->a.data(), *out = c->b.data();
    c->ours = [=] { lv::fftw::HalfToReal(in, out, n); };
    c->refill = [=] { Copy(in, s, std::size_t(n) + 2); };
    c->yard = {kC2R, false, {n}};
    c->values = n;
    return std::unique_ptr<Case>(std::move(c));
  };
}

Make PlanComplex() {
  return [](int n) {
    auto c = std::make_unique<VectorCase>();
    const std::size_t m = 2 * std::size_t(n);
    const double* s = c->Src<double>(m);
    c->a.assign(s, s + m);
    double* d = c->a.data();
    c->ours = [=] { lv::fftw::Complex(d, n, +1); };
    c->refill = [=] { Copy(d, s, m); };
    c->yard = {kBackward, false, {n}};
    c->values = n;
    return std::unique_ptr<Case>(std::move(c));
  };
}

// n1 x n2 grids, square or not: the terrain synthesis transforms the grid's
// own size.
using Make2D = std::function<std::unique_ptr<Case>(int n1, int n2)>;

Make2D PlanRealToHalf2D() {
  return [](int n1, int n2) {
    auto c = std::make_unique<VectorCase>();
    const std::size_t total = std::size_t(n1) * n2;
    const double* s = c->Src<double>(total);
    c->a.assign(s, s + total);
    c->b.resize(std::size_t(n1) * (n2 / 2 + 1) * 2);
    double *in = c->a.data(), *out = c->b.data();
    c->ours = [=] { lv::fftw::RealToHalf2D(in, out, n1, n2); };
    c->refill = [] {};
    c->yard = {kR2C, false, {n1, n2}};
    c->values = long(total);
    return std::unique_ptr<Case>(std::move(c));
  };
}

Make2D PlanHalfToReal2D() {
  return [](int n1, int n2) {
    auto c = std::make_unique<VectorCase>();
    const std::size_t half = std::size_t(n1) * (n2 / 2 + 1) * 2;
    const double* s = c->Src<double>(half);
    c->a.assign(s, s + half);
    c->b.resize(std::size_t(n1) * n2);
    double *in = c->a.data(), *out = c->b.data();
    c->ours = [=] { lv::fftw::HalfToReal2D(in, out, n1, n2); };
    c->refill = [=] { Copy(in, s, half); };
    c->yard = {kC2R, false, {n1, n2}};
    c->values = long(std::size_t(n1) * n2);
    return std::unique_ptr<Case>(std::move(c));
  };
}

// n x n reals in rows of one block, as the random-field code holds them.
struct Real2DCase : Case {
  std::vector<double*> rows;
  std::vector<int> ip;
  std::vector<double> w;
  QZ_FFT2D f;
};

Make Real2D(int sign) {
  return [sign](int n) {
    auto c = std::make_unique<Real2DCase>();
    const std::size_t total = std::size_t(n) * n;
    const double* s = c->Src<double>(total + 2 * std::size_t(n));
    double* d = c->Alloc<double>(total);
    c->rows.resize(n);
    for (int i = 0; i < n; ++i) c->rows[i] = d + std::size_t(i) * n;
    c->ip.assign(2 + n, 0);
    c->w.assign(std::size_t(n) * 2, 0.0);
    Real2DCase* r = c.get();
    c->ours = [=] { r->f.RealFFT2D(n, n, sign, r->rows.data(), r->ip.data(), r->w.data()); };
    c->refill = [=] { Copy(d, s, total); };
    c->yard = {sign >= 0 ? kR2C : kC2R, false, {n, n}};
    c->values = long(total);
    return std::unique_ptr<Case>(std::move(c));
  };
}

Make Complex2D(int sign) {
  return [sign](int n) {
    auto c = std::make_unique<Case>();
    const std::size_t m = 2 * std::size_t(n) * n;
    const double* s = c->Src<double>(m);
    double* d = c->Alloc<double>(m);
    c->ours = [=] {
      const int sizes[2] = {n, n};
      QZ_FFT::FourN(d, sizes, 2, sign);
    };
    c->refill = [=] { Copy(d, s, m); };
    c->yard = {sign > 0 ? kBackward : kForward, false, {n, n}};
    c->values = long(m / 2);
    return c;
  };
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Small transforms are timed in runs of `reps` (about 2^16 values a run, no
// refill inside: the values only grow), so that the clock and the refill do
// not weigh on them.
void Paired(benchmark::State& st, const std::unique_ptr<Case>& c) {
  const int threadsBefore = omp_get_max_threads();
  if (c->threads > 0) {
    c->yard.threads = c->threads;
    omp_set_num_threads(c->threads);
  }
  const YardPlan& y = PlanYard(c->yard);
  const int reps = std::max<int>(1, int((1L << 16) / c->values));
  auto refill = [&] {
    c->refill();
    std::memcpy(y.in, c->SrcBytes(), std::min(y.inBytes, c->SrcSize()));
  };
  auto fftw = [&] {
    for (int t = 0; t < c->yard.times; ++t) RunYard(y);
  };
  refill();
  c->ours();  // first calls make our plan and touch every buffer of both sides
  fftw();
  double a = 0, b = 0;
  for (auto _ : st) {
    refill();
    const double ta = Seconds([&] {
      for (int r = 0; r < reps; ++r) c->ours();
    });
    refill();
    const double tb = Seconds([&] {
      for (int r = 0; r < reps; ++r) fftw();
    });
    a += ta;
    b += tb;
    st.SetIterationTime(ta / reps);
  }
  const double n = static_cast<double>(st.iterations()) * reps;
  st.counters["ours_us"] = 1e6 * a / n;
  st.counters["fftw_us"] = 1e6 * b / n;
  st.counters["ratio"] = a / b;
  omp_set_num_threads(threadsBefore);
}

struct Family {
  const char* name;
  Make make;
  bool twoD;
};

void Register() {
  const Family families[] = {
      {"Four1+", Complex1D<double>(QZ_FFT::Four1, 1), false},
      {"Four1-", Complex1D<double>(QZ_FFT::Four1, -1), false},
      {"Four1F+", Complex1D<float>(QZ_FFT::Four1F, 1), false},
      {"Four1F-", Complex1D<float>(QZ_FFT::Four1F, -1), false},
      {"RealFFT+", Real1D<double>(QZ_FFT::RealFFT, 1), false},
      {"RealFFT-", Real1D<double>(QZ_FFT::RealFFT, -1), false},
      {"RealFFTF+", Real1D<float>(QZ_FFT::RealFFTF, 1), false},
      {"RealFFTF-", Real1D<float>(QZ_FFT::RealFFTF, -1), false},
      {"TwoFFT", Two1D<double>(QZ_FFT::TwoFFT), false},
      {"TwoFFTF", Two1D<float>(QZ_FFT::TwoFFTF), false},
      {"FFTZ_dt", Fftz(false), false},
      {"FFTZ_inverse", Fftz(true), false},
      {"FFTZ_Real_dt", FftzReal(false), false},
      {"FFTZ_Real_inverse", FftzReal(true), false},
      {"Plans/RealToHalf", PlanRealToHalf(), false},
      {"Plans/HalfToReal", PlanHalfToReal(), false},
      {"Plans/Complex", PlanComplex(), false},
      {"RealFFT2D+", Real2D(1), true},
      {"RealFFT2D-", Real2D(-1), true},
      {"FourN2D+", Complex2D(1), true},
      {"FourN2D-", Complex2D(-1), true},
  };
  const int threads = omp_get_max_threads();
  for (const Family& f : families) {
    const bool real2D = f.twoD && std::strncmp(f.name, "RealFFT2D", 9) == 0;
    auto* b = benchmark::RegisterBenchmark(f.name, [make = f.make, real2D](benchmark::State& st) {
      auto c = make(int(st.range(0)));
      if (real2D) c->threads = int(st.range(1));
      Paired(st, c);
    });
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
    if (real2D) {
      b->ArgNames({"n", "threads"});
      for (int n : {256, 1024}) {
        b->Args({n, 1});
        if (threads > 1) b->Args({n, threads});
      }
    } else if (f.twoD) {
      b->Arg(256)->Arg(1024);
    } else {
      for (int e = 8; e <= 22; e += 2) b->Arg(1 << e);
    }
  }
  const struct {
    const char* name;
    Make2D make;
  } plans2D[] = {{"Plans/RealToHalf2D", PlanRealToHalf2D()},
                 {"Plans/HalfToReal2D", PlanHalfToReal2D()}};
  for (const auto& f : plans2D) {
    auto* b = benchmark::RegisterBenchmark(f.name, [make = f.make](benchmark::State& st) {
      auto c = make(int(st.range(0)), int(st.range(1)));
      c->threads = int(st.range(2));
      Paired(st, c);
    });
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
    b->ArgNames({"n1", "n2", "threads"});
    const int shapes[][2] = {{256, 256},  {512, 512},  {1024, 1024}, {1000, 1000},
                             {999, 1001}, {1200, 800}, {1500, 1500}, {2000, 2000}};
    for (const auto& d : shapes) {
      b->Args({d[0], d[1], 1});
      if (threads > 1) b->Args({d[0], d[1], threads});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  SetUpThreads();
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ReadYardstickFile();
  benchmark::RunSpecifiedBenchmarks();
  WriteYardstickFile();
  benchmark::Shutdown();
  return 0;
}
