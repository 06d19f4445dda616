// The series tables of a result table: the "Trace" column, power spectra of
// columns and the FFT table of a waveform window, against direct sums.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"

namespace {

// A table whose columns 0 (abscissa 0..n-1) and 1 (values) are in use.
void TraceTablesFill(QZ_MultiVarObj& t, const std::vector<double>& y) {
  // A failed ASSERT returns from this helper alone, so a test that calls it would carry on with an
  // unfilled table.
  ASSERT_EQ(t.Allocate(20, 2000), 1);
  const int n = int(y.size());
  for (int i = 0; i < n; ++i) {
    t.Column(0)[i] = i;
    t.Column(1)[i] = y[size_t(i)];
  }
  // The values go in through raw column pointers, so the row counts and the number of columns in
  // use have to be set by hand before the table methods are called.
  t.GetVariables()[0].Set(n, 0, n - 1, "x", " ", 1);
  t.GetVariables()[1].Set(n, -1, 1, "y", " ", 2);
  t.columnCount = 2;
}

// Direct transform with the exp(+2 pi i jk/n) kernel.
std::vector<std::complex<double>> TraceTablesDft(const std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> out(n);
  // Taking j*k modulo n keeps the angle below one full turn, where sine and cosine lose no
  // accuracy to a large argument: for n = 1024 and j = k = 1000, the index 1000000 becomes 576.
  // The sum is not divided by n.
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j)
      out[k] += x[j] * std::polar(1.0, 2 * M_PI * double(j * k % n) / double(n));
  return out;
}

}  // namespace

TEST(TraceTables, TraceColumnSumsDeviationsToTheEnd) {
  QZ_MultiVarObj t;
  TraceTablesFill(t, {1, 2, 3});
  // The return value is the new number of columns, not of rows; the 1000-sample case further down
  // also expects 3.
  EXPECT_EQ(t.AppendTraceColumn(1), 3);
  const QZ_Var1D& v = t.GetVariables()[2];
  EXPECT_EQ(v.name, "Trace");
  EXPECT_EQ(v.count, 3);
  EXPECT_EQ(v.plotXY, 2);
  // The mean of 1, 2, 3 is 2 and the deviations are -1, 0, 1. Each row sums the deviations from
  // itself to the last row: -1+0+1 = 0, then 0+1 = 1, then 1.
  EXPECT_DOUBLE_EQ(t.Column(2)[0], 0);
  EXPECT_DOUBLE_EQ(t.Column(2)[1], 1);
  EXPECT_DOUBLE_EQ(t.Column(2)[2], 1);
  EXPECT_EQ(t.AppendTraceColumn(3), 0) << "a column not in use";
  EXPECT_EQ(t.AppendTraceColumn(-1), 0);
  EXPECT_EQ(t.GetColumnCount(), 3) << "refusals change nothing";
}

TEST(TraceTables, PowerSpectraLengthsValuesAndFrequencies) {
  struct Case {
    // The transform length is the next power of two and at least 4, and half of it is kept: 1000
    // samples pad to 1024 and give 512 rows, 1024 stay as they are, and 1 or 3 samples pad to 4
    // and give 2.
    int samples, half;
  } cases[] = {{1000, 512}, {3, 2}, {1024, 512}, {1, 2}};
  for (const Case& c : cases) {
    QZ_MultiVarObj t;
    std::vector<double> y(size_t(c.samples));
    for (int i = 0; i < c.samples; ++i) y[size_t(i)] = std::sin(0.3 * i) + 0.1 * (i % 7);
    TraceTablesFill(t, y);
    ASSERT_EQ(t.AppendTraceColumn(1), 3);
    // Columns 1 to 2 give two spectra, but three columns are added because one shared frequency
    // column comes first: 3 + 1 + 2 = 6.
    ASSERT_EQ(t.AppendPowerSpectra(1, 2), 2) << c.samples;
    ASSERT_EQ(t.GetColumnCount(), 6);
    const QZ_Var1D& f = t.GetVariables()[3];
    EXPECT_EQ(f.name, "f");
    EXPECT_EQ(f.count, c.half);
    EXPECT_EQ(f.plotXY, 1);
    EXPECT_EQ(f.logMode, 1);
    // The abscissa runs from 0 to n-1, so 1000 samples span 999 and the frequencies run from 1/999
    // to 512/999. A single sample has a span of zero, and 1 takes its place as the divisor.
    const double span = c.samples > 1 ? c.samples - 1 : 1;
    EXPECT_DOUBLE_EQ(t.Column(3)[0], 1 / span);
    EXPECT_DOUBLE_EQ(t.Column(3)[c.half - 1], c.half / span);
    for (int s = 0; s < 2; ++s) {
      const QZ_Var1D& p = t.GetVariables()[4 + s];
      EXPECT_EQ(p.name, "PSD");
      EXPECT_EQ(p.count, c.half);
      EXPECT_EQ(p.logMode, 1);
      std::vector<std::complex<double>> x(size_t(2 * c.half));
      // Spectrum 0 belongs to the values and spectrum 1 to their Trace column. Entries past the
      // samples stay zero, which is the padding expected of the table.
      for (int i = 0; i < c.samples; ++i) x[size_t(i)] = t.Column(1 + s)[i];
      const auto want = TraceTablesDft(x);
      // About 16 rows are compared per spectrum. The lower bound of 1 keeps the loop moving when
      // half is 2 and half / 16 comes to 0.
      for (int r = 0; r < c.half; r += std::max(1, c.half / 16))
        EXPECT_NEAR(t.Column(4 + s)[r], std::norm(want[size_t(r)]),
                    1e-9 * (1 + std::norm(want[size_t(r)])))
            << c.samples << " spectrum " << s << " r " << r;
    }
  }
  QZ_MultiVarObj t;
  TraceTablesFill(t, {1, 2, 3});
  EXPECT_EQ(t.AppendPowerSpectra(5, 6), 0);
  EXPECT_EQ(t.AppendPowerSpectra(1, 0), 1) << "a last column below the first counts as it";
}

TEST(TraceTables, TraceSpectrumPadsTransformsAndReturns) {
  QZ_MultiVarObj t;
  TraceTablesFill(t, {5, 6});
  std::vector<float> s(40);
  for (int i = 0; i < 40; ++i) s[size_t(i)] = float(std::cos(0.7 * i) * (i % 3 + 1));
  // The window starts at sample 10 and holds 20 samples, padded with zeros to 32. The two columns
  // filled before are replaced, hence 4 columns afterwards and not 6.
  ASSERT_EQ(t.TraceSpectrum(s.data(), 10, 20), 1);
  EXPECT_EQ(t.GetColumnCount(), 4);
  EXPECT_EQ(t.header[0], "FFT using QZ_FFT::Four1()");
  EXPECT_EQ(t.headerCount, 1);
  const char* names[] = {"i", "Fun", "FFT(r,i)", "Fun"};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(t.GetVariables()[c].name, names[c]);
    EXPECT_EQ(t.GetVariables()[c].count, 32);
  }
  for (int i = 0; i < 32; ++i) {
    EXPECT_DOUBLE_EQ(t.Column(0)[i], i);
    EXPECT_DOUBLE_EQ(t.Column(1)[i], i < 20 ? double(s[size_t(10 + i)]) : 0.0) << i;
    EXPECT_NEAR(t.Column(3)[i], t.Column(1)[i], 1e-12) << "the back transform gives the window";
  }
  std::vector<std::complex<double>> x(16);
  // The 32 real rows are taken as 16 complex numbers, with the real part in the even row and the
  // imaginary part in the odd one. Column 2 holds its result in the same layout.
  for (int k = 0; k < 16; ++k) x[size_t(k)] = {t.Column(1)[2 * k], t.Column(1)[2 * k + 1]};
  const auto want = TraceTablesDft(x);
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(t.Column(2)[2 * k], want[size_t(k)].real(), 1e-9) << k;
    EXPECT_NEAR(t.Column(2)[2 * k + 1], want[size_t(k)].imag(), 1e-9) << k;
  }
  QZ_MultiVarObj small;
  ASSERT_EQ(small.Allocate(3, 100), 1);
  std::vector<float> big(300, 1.0f);
  ASSERT_EQ(small.TraceSpectrum(big.data(), 0, 300), 1) << "a small table grows";
  // 300 samples pad to 512 rows, more than the 100 asked for in Allocate.
  EXPECT_EQ(small.GetVariables()[1].count, 512);
  EXPECT_EQ(small.TraceSpectrum(nullptr, 0, 4), 0);
}
