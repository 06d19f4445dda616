// Measures FFTW's plans (FFTW_MEASURE) for the parts the 2-D real transforms of
// numerics/FftwPlans.cpp run in (their row runs and column blocks, on arrays
// aligned as the planner's) and adds them to a wisdom file. Built and run by
// scripts/make-fftw-wisdom:
//   fftw-part-wisdom FILE N1xN2...      the parts of those grids
//   fftw-part-wisdom FILE rows FROM TO  the row runs of every length FROM..TO
//                                       whose prime factors are 2, 3, 5 and 7
//   fftw-part-wisdom FILE columns FROM TO  the same for the column blocks
//                                       copied into a contiguous area
// The run and block sizes and the plan calls are those of FftwPlans.cpp. Every
// run adds to the wisdom of the file, so each problem keeps the one solution
// measured first and the planner's choices do not depend on which grids a
// program transforms first.
#include <fftw3.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kRowRun = 32;
constexpr int kColumnBlock = 8;
constexpr unsigned kFlags = FFTW_MEASURE;

double* alloc(std::size_t count) { return fftw_alloc_real(count + 8); }

// The three plans of a run of `count` rows of length n (forward, inverse,
// inverse in place on padded rows).
void rowPlans(int n, int count) {
  const int h = n / 2 + 1;
  double* r = alloc(std::size_t(count) * n);
  double* c = alloc(2 * std::size_t(count) * h);
  auto* z = reinterpret_cast<fftw_complex*>(c);
  fftw_plan p[] = {
      fftw_plan_many_dft_r2c(1, &n, count, r, nullptr, 1, n, z, nullptr, 1, h, kFlags),
      fftw_plan_many_dft_c2r(1, &n, count, z, nullptr, 1, h, r, nullptr, 1, n, kFlags),
      fftw_plan_many_dft_c2r(1, &n, count, z, nullptr, 1, h, c, nullptr, 1, 2 * h, kFlags)};
  for (fftw_plan q : p)
    if (q) fftw_destroy_plan(q);
  fftw_free(r);
  fftw_free(c);
}

void rows(int n1, int n2) {
  const int runs = (n1 + kRowRun - 1) / kRowRun, last = n1 - (runs - 1) * kRowRun;
  for (int count : {kRowRun, last}) {
    if (count == kRowRun && runs == 1) continue;
    rowPlans(n2, count);
  }
}

// A run of 32 rows of length n, the plan of every run of a grid with rows of
// that length (the last run is padded to 32 rows).
void rowRun(int n) { rowPlans(n, kRowRun); }

// A block of 8 columns of length n copied into a contiguous area, the plan of
// every block of a grid whose columns are copied (long columns).
void columnBlock(int n) {
  double* in = alloc(2 * std::size_t(n) * kColumnBlock);
  double* out = alloc(2 * std::size_t(n) * kColumnBlock);
  auto* zi = reinterpret_cast<fftw_complex*>(in);
  auto* zo = reinterpret_cast<fftw_complex*>(out);
  for (int sign : {FFTW_FORWARD, FFTW_BACKWARD}) {
    fftw_plan p = fftw_plan_many_dft(1, &n, kColumnBlock, zi, nullptr, kColumnBlock, 1, zo, nullptr,
                                     kColumnBlock, 1, sign, kFlags | FFTW_DESTROY_INPUT);
    if (p) fftw_destroy_plan(p);
  }
  fftw_free(in);
  fftw_free(out);
}

bool smooth(int n) {
  for (int p : {2, 3, 5, 7})
    while (n % p == 0) n /= p;
  return n == 1;
}

void columns(int n1, int n2) {
  const int h2 = n2 / 2 + 1;
  const int blocks = (h2 + kColumnBlock - 1) / kColumnBlock;
  const int last = h2 - (blocks - 1) * kColumnBlock;
  double* in = alloc(2 * std::size_t(n1) * h2);
  double* out = alloc(2 * std::size_t(n1) * kColumnBlock);
  auto* zi = reinterpret_cast<fftw_complex*>(in);
  auto* zo = reinterpret_cast<fftw_complex*>(out);
  for (int width : {kColumnBlock, last}) {
    if (width == kColumnBlock && blocks == 1) continue;
    for (int sign : {FFTW_FORWARD, FFTW_BACKWARD}) {
      fftw_plan p = fftw_plan_many_dft(1, &n1, width, zi, nullptr, h2, 1, zo, nullptr, width, 1,
                                       sign, kFlags | FFTW_DESTROY_INPUT);
      if (p) fftw_destroy_plan(p);
    }
  }
  fftw_free(in);
  fftw_free(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s wisdom-file N1xN2... | rows FROM TO\n", argv[0]);
    return 2;
  }
  fftw_import_wisdom_from_filename(argv[1]);
  const bool rowsOf = std::strcmp(argv[2], "rows") == 0;
  if (rowsOf || std::strcmp(argv[2], "columns") == 0) {
    const int from = argc > 3 ? std::atoi(argv[3]) : 0, to = argc > 4 ? std::atoi(argv[4]) : 0;
    if (from < 2 || to < from) {
      std::fprintf(stderr, "%s FROM TO: lengths 2 <= FROM <= TO\n", argv[2]);
      return 2;
    }
    for (int n = from; n <= to; ++n)
      if (smooth(n)) rowsOf ? rowRun(n) : columnBlock(n);
    return fftw_export_wisdom_to_filename(argv[1]) ? 0 : 1;
  }
  for (int i = 2; i < argc; ++i) {
    int n1 = 0, n2 = 0;
    if (std::sscanf(argv[i], "%dx%d", &n1, &n2) != 2 || n1 < 2 || n2 < 2) {
      std::fprintf(stderr, "not a grid size: %s\n", argv[i]);
      return 2;
    }
    rows(n1, n2);
    columns(n1, n2);
  }
  return fftw_export_wisdom_to_filename(argv[1]) ? 0 : 1;
}
