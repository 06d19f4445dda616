/*
 * Checks the general helpers of QZ_Math: rounding and number texts, time conversion, byte order,
 * row-pointer tables, array tools, sorting, random numbers and two model formulas. Most tests run
 * a table of inputs with the wanted results, while sorting and random numbers are judged by
 * properties such as order, range and mean. Some helpers keep state between calls, namely the
 * quicksort stack limit and the random generators, so these tests set it themselves before use.
 * Tables and windows are allocated by the library and released by the caller.
 */
#include "core/MathUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/Portable.h"

// Rounds up or down to a number with one significant digit. The step is the power of ten of the
// leading digit: 101 lies between 100 and 200, 12345 between 10000 and 20000. Numbers that already
// have one digit stay, negative ones follow the number line (-0.23 goes up to -0.2), and tiny ones
// such as 1e-26 become 0.
TEST(MathRounding, OneSignificantDigit) {
  struct Case {
    double x, ceil, floor;
  };
  const Case cases[] = {
      {0.23, 0.3, 0.2},     {100, 100, 100},       {101, 200, 100}, {999, 1000, 900},
      {-0.23, -0.2, -0.3},  {1e-26, 0, 0},         {-1e-26, 0, 0},  {7, 7, 7},
      {0.0451, 0.05, 0.04}, {12345, 20000, 10000}, {1, 1, 1},
  };
  for (const Case& c : cases) {
    // The tolerance grows with the result for values above 1 and stays absolute below.
    EXPECT_NEAR(QZ_Math::CeilOneDigit(c.x), c.ceil, 1e-12 * std::max(1.0, std::fabs(c.ceil)))
        << c.x;
    EXPECT_NEAR(QZ_Math::FloorOneDigit(c.x), c.floor, 1e-12 * std::max(1.0, std::fabs(c.floor)))
        << c.x;
    EXPECT_NEAR(QZ_Math::CeilOneDigitF(static_cast<float>(c.x)), c.ceil,
                1e-5 * std::max(1.0, std::fabs(c.ceil)));
    EXPECT_NEAR(QZ_Math::FloorOneDigitF(static_cast<float>(c.x)), c.floor,
                1e-5 * std::max(1.0, std::fabs(c.floor)));
  }
  // the multiples come from repeated addition: 0.1 + 0.1 + 0.1
  EXPECT_EQ(QZ_Math::CeilOneDigit(0.23), 0.1 + 0.1 + 0.1);
  // a ceiling is never below its argument, a floor never above it
  for (double x = 0.0137; x < 5e6; x *= 1.37) {
    EXPECT_GE(QZ_Math::CeilOneDigit(x), x * (1 - 1e-15));
    EXPECT_LE(QZ_Math::FloorOneDigit(x), x * (1 + 1e-15));
  }
}

TEST(MathTexts, NumbersAndDegrees) {
  char buf[64];
  struct Short {
    double x;
    const char* text;
  };
  // Values very close to an integer print without a point, so 3.00000000001 gives "3". 150.04 is
  // not close enough and is rounded to "150.", where the point remains. The return value is the
  // length of the text.
  const Short shorts[] = {
      {3.00000000001, "3"}, {150.0, "150"},      {150.26, "150.3"},
      {0.005, "0.005"},     {12.5, "12.500000"}, {-4, "-4"},
      {25000.5, "3e+04"},   {150.04, "150."},    {3e12, "3000000000000"},
  };
  for (const Short& s : shorts) {
    int n = QZ_Math::FormatShortNumber(s.x, buf);
    EXPECT_STREQ(buf, s.text) << s.x;
    EXPECT_EQ(n, static_cast<int>(std::strlen(s.text)));
  }
  struct Text {
    double x;
    const char* text;
  };
  // Here the zero before the point is dropped, whole numbers other than 0 keep a trailing point,
  // and very large or small values switch to an exponent.
  const Text texts[] = {
      {0.25, ".25"},  {100, "100."},   {0, "0"},           {123456, "1.235e+05"},
      {-2.5, "-2.5"}, {1e-7, "1e-07"}, {0.5e-4, ".00005"}, {10.75, "10.75"},
  };
  for (const Text& t : texts) EXPECT_EQ(QZ_Math::NumberText(t.x), t.text) << t.x;

  EXPECT_EQ(QZ_Math::FormatInt(-305, buf), 4);
  EXPECT_STREQ(buf, "-305");

  struct Deg {
    double x;
    int style;
    const char* text;
  };
  // Styles 11 and 12 are the short longitude and latitude forms, which leave out trailing parts
  // that are zero. Styles 1 and 2 print each part with the same letters, and style 0 uses a sign.
  // Degrees are padded to three places for longitude ("E 35") and two for latitude, minutes to two
  // ("N10: 2").
  const Deg degs[] = {
      {-135.5, 11, "W135:30"},
      {35.0, 12, "N35"},
      {35.0, 11, "E 35"},
      {-12.5 - 15.0 / 3600, 12, "S12:30:15"},
      {139.0 + 59.0 / 60 + 59.995 / 3600, 11, "E140"},  // 59.995 s rolls over to the next minute
      {10.0 + 1.0 / 60 + 59.9999 / 3600, 12, "N10: 2"},
      {-135.5, 1, "W135:30: 0.0000"},
      {35.25, 2, "N35:15: 0.0000"},
      {-135.5, 0, "-135:30: 0.0000"},
  };
  for (const Deg& d : degs) {
    QZ_Math::FormatDegrees(d.x, buf, d.style);
    EXPECT_STREQ(buf, d.text) << d.x << " style " << d.style;
  }
}

TEST(MathTime, YearsDaysMinutesSeconds) {
  int y, d, m;
  float s;
  // A year has 365.25 days: half of it is 182.625 days, and the remaining 0.625 day is 900
  // minutes. There is no hours field, so minutes run up to a full day.
  QZ_Math::YearsToYdms(1.5, &y, &d, &m, &s);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(d, 182);
  EXPECT_EQ(m, 900);
  EXPECT_NEAR(s, 0, 1e-3);

  // 3.15576e7 is 365.25 * 86400, the length of this year in seconds.
  EXPECT_DOUBLE_EQ(QZ_Math::YdmsToSeconds(1, 2, 3, 4.5), 3.15576e7 + 2 * 86400 + 180 + 4.5);
  EXPECT_DOUBLE_EQ(QZ_Math::YdmsToYears(2, 0, 0, 0), 2.0);
  EXPECT_DOUBLE_EQ(QZ_Math::YdmsToYears(0, 365, 360, 0), 1.0);  // 365.25 days

  QZ_Math::SecondsToYdms(3.15576e7 * 3 + 86400 * 10 + 60 * 7 + 12.25, &y, &d, &m, &s);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(d, 10);
  EXPECT_EQ(m, 7);
  EXPECT_NEAR(s, 12.25f, 1e-5);
}

TEST(MathBytes, BigEndianData) {
  std::int16_t s = 0x1234;
  QZ_Math::SwapBytes16(&s);
  EXPECT_EQ(s, 0x3412);
  QZ_Math::ReverseBytes16(&s);
  EXPECT_EQ(s, 0x1234);
  // 1.0f has the bits 0x3F800000. The swapped pattern is compared as an integer, copied out with
  // memcpy, because as a float it is only a meaningless tiny number.
  float f = 1.0f;
  QZ_Math::SwapBytes32(&f);
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  EXPECT_EQ(bits, 0x0000803Fu);
  // Each hexadecimal digit is read as one decimal digit.
  EXPECT_EQ(QZ_Math::BcdToInt16(0x1234), 1234);
  EXPECT_EQ(QZ_Math::BcdToInt16(0x0907), 907);

  std::FILE* file = std::tmpfile();
  ASSERT_TRUE(file);
  // A 16-bit 0x1234, a 32-bit -2 and one byte too few for another number. That last read must fail
  // without touching v32, which the 77 shows.
  const unsigned char bytes[] = {0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE, 0x01};
  std::fwrite(bytes, 1, sizeof bytes, file);
  std::rewind(file);
  std::int16_t v16 = 0;
  std::int32_t v32 = 0;
  EXPECT_TRUE(QZ_Math::ReadInt16BigEndian(file, &v16));
  EXPECT_EQ(v16, 0x1234);
  EXPECT_TRUE(QZ_Math::ReadInt32BigEndian(file, &v32));
  EXPECT_EQ(v32, -2);
  v32 = 77;
  EXPECT_FALSE(QZ_Math::ReadInt32BigEndian(file, &v32));  // one byte left
  EXPECT_EQ(v32, 77);
  std::fclose(file);
}

TEST(MathTables, RowPointerLayout) {
  double** t = QZ_Math::Alloc2DDouble(3, 4);
  ASSERT_TRUE(t);
  for (int i = 0; i < 3; ++i) {
    // Because the rows follow each other without gaps, t[0] can also be used as a flat array of 12
    // values.
    EXPECT_EQ(t[i], t[0] + i * 4);  // one contiguous block in row order
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t[i][j], 0.0);
  }
  double** u = QZ_Math::Alloc2DDouble(3, 4);
  t[2][3] = 5;
  QZ_Math::Copy2D(t, u, 3, 4);
  EXPECT_EQ(u[2][3], 5);
  QZ_Math::Free2D(t);
  QZ_Math::Free2D(u);
  // The type has to be spelled out, since nullptr gives the template nothing to deduce it from.
  QZ_Math::Free2D<double>(nullptr);

  float*** v = QZ_Math::Alloc3DFloat(2, 3, 5);
  ASSERT_TRUE(v);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(v[i][j], v[0][0] + (i * 3 + j) * 5);
  // The 3D form needs its first dimension again when it is freed, the 4D form its first two.
  QZ_Math::Free3D(v, 2);

  std::int16_t**** w = QZ_Math::Alloc4DShort(2, 2, 3, 4);
  ASSERT_TRUE(w);
  w[1][1][2][3] = 9;
  EXPECT_EQ(w[1][1][2][3], 9);
  EXPECT_EQ(w[0][1][2][3], 0);
  QZ_Math::Free4D(w, 2, 2);

  // Six texts of 8 bytes each, terminator included, and empty at the start.
  char*** names = QZ_Math::matrix3_char(2, 3, 8);
  ASSERT_TRUE(names);
  std::strcpy(names[1][2], "STA01");
  EXPECT_STREQ(names[1][2], "STA01");
  EXPECT_STREQ(names[1][1], "");
  QZ_Math::Free3D(names, 2);

  // Zero or negative dimensions give nullptr.
  EXPECT_EQ(QZ_Math::Alloc2DFloat(0, 5), nullptr);
  EXPECT_EQ(QZ_Math::Alloc3DShortChecked(4, -1, 2), nullptr);
  EXPECT_EQ(QZ_Math::Alloc3DDouble(1 << 30, 1 << 30, 1 << 30), nullptr);  // cannot be had
  // About 2^62 doubles need about 2^65 bytes, more than a 64-bit size can hold, so the size must
  // not be allowed to wrap around to a small one.
  EXPECT_EQ(QZ_Math::Alloc2DDouble(INT_MAX, INT_MAX), nullptr);
  // The sizes hold only if the structs have no extra padding.
  EXPECT_EQ(sizeof(QZ_Math::Record12), 12u);
  EXPECT_EQ(sizeof(QZ_Math::Record16), 16u);
  EXPECT_EQ(sizeof(QZ_Math::Record24), 24u);
}

TEST(MathArrays, WindowsEdgesResamplingColours) {
  const double src[5] = {1, 2, 3, 4, 5};
  struct Win {
    int start, count;
    std::vector<double> want;
  };
  // Positions outside the source read as 0: a window of 4 from -2 has two zeros and then 1, 2. The
  // window may also miss the source entirely.
  const Win wins[] = {
      {-2, 4, {0, 0, 1, 2}}, {3, 4, {4, 5, 0, 0}}, {1, 3, {2, 3, 4}}, {7, 2, {0, 0}}};
  for (const Win& w : wins) {
    double* p = QZ_Math::CopyWindow(src, 5, w.start, w.count);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::vector<double>(p, p + w.count), w.want) << w.start;
    // The window comes from the C allocator, so it goes back with free and not delete.
    std::free(p);
  }

  // Works in place, and n centers make n + 1 edges, so the array needs a spare element. Inner
  // edges are midpoints, 1.5 and 3; the outer ones mirror them about the end centers, 1 - 0.5 =
  // 0.5 and 4 + 1 = 5.
  float c[4] = {1, 2, 4, 0};
  EXPECT_EQ(QZ_Math::CentersToEdges(c, 3), 4);
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0.5f, 1.5f, 3, 5}));

  // growing a straight line by interpolation keeps it straight
  float y[9] = {0, 2, 4, 6};
  // Output i reads input position b * i with b = 4 / 8. Output 6 lands on the last input, at
  // position 3, and output 7 would lie beyond it. The array must have room for the longer result.
  QZ_Math::ResampleInPlace(y, 4, 8);
  const float b = 4.0f / 8.0f;
  for (int i = 1; i <= 6; ++i) EXPECT_FLOAT_EQ(y[i], 2 * b * i) << i;
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[7], 6);  // the last output is the last input
  // shrinking picks input floor(b i)
  float z[6] = {10, 11, 12, 13, 14, 15}, out[3];
  QZ_Math::Resample(z, out, 6, 3);
  EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{10, 12, 14}));

  double n01[4] = {2, 4, 6, 10};
  int n = 4;
  // The last argument turns the scale round: the value becomes (10 - x) / (10 - 2), so 4 gives
  // 0.75 and the upper limit gives 0.
  QZ_Math::Normalize01(n01, &n, 2, 10, 1);
  EXPECT_EQ(std::vector<double>(n01, n01 + 4), (std::vector<double>{1, 0.75, 0.5, 0}));

  EXPECT_EQ(QZ_Math::CurveColor(0), 0x000000u);
  EXPECT_EQ(QZ_Math::CurveColor(3), 0x0000FFu);  // red in 0x00BBGGRR
  EXPECT_EQ(QZ_Math::CurveColor(8), 0xFF0000u);  // wraps after seven: blue
  EXPECT_EQ(QZ_Math::CurveColor(6), 0xFF00FFu);

  double m[3] = {1, 2, 6};
  QZ_Math::RemoveMeanD(m, 3);
  EXPECT_EQ(std::vector<double>(m, m + 3), (std::vector<double>{-2, -1, 3}));
}

TEST(MathSorting, IndexHeapMedianAndSearch) {
  const float a[3] = {0.5f, -1, 2};
  int idx[3];
  // Only the index array is filled: a[1] = -1 is the smallest, then a[0], then a[2]. Indices count
  // from 0.
  QZ_Math::Indexx(3, a, idx);
  EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{1, 0, 2}));
  int one;
  QZ_Math::Indexx(1, a, &one);
  EXPECT_EQ(one, 0);

  double odd[3] = {3, 1, 2}, even[4] = {4, 1, 3, 2};
  EXPECT_EQ(QZ_Math::Median(odd, 3), 2);
  // An even count takes the mean of the two middle values, (2 + 3) / 2. Median sorts its input in
  // place, so the caller loses the original order.
  EXPECT_EQ(QZ_Math::Median(even, 4), 2.5);
  EXPECT_EQ(std::vector<double>(even, even + 4), (std::vector<double>{1, 2, 3, 4}));
  float fe[4] = {4, 1, 3, 2};
  EXPECT_EQ(QZ_Math::MedianFloat(fe, 4), 2.5f);

  std::int16_t ha[6] = {5, -3, 9, 0, -3, 2};
  std::uint16_t hb[6] = {0, 1, 2, 3, 4, 5};
  QZ_Math::HeapSortShortPair(6, ha, hb);
  for (int i = 0; i < 6; ++i) {
    if (i) {
      EXPECT_LE(ha[i - 1], ha[i]);
    }
    // Checks through the carried index, so the two equal values of -3 may end up in either order.
    const std::int16_t orig[6] = {5, -3, 9, 0, -3, 2};
    EXPECT_EQ(orig[hb[i]], ha[i]);  // b moved with a
  }

  const int sorted[] = {-5, 0, 3, 3, 8, 100};
  EXPECT_EQ(QZ_Math::FindSortedInt(6, sorted, 8), 4);
  EXPECT_EQ(QZ_Math::FindSortedInt(6, sorted, -5), 0);
  // A missing value gives -1, whether it falls between elements, beyond the end or into an empty
  // array.
  EXPECT_EQ(QZ_Math::FindSortedInt(6, sorted, 4), -1);
  EXPECT_EQ(QZ_Math::FindSortedInt(6, sorted, 101), -1);
  EXPECT_EQ(QZ_Math::FindSortedInt(0, sorted, 0), -1);
}

// Every quicksort, on patterns that stress partitioning, gives a sorted array
// whose index array still points at the original positions.
TEST(MathSorting, QuicksortsAlwaysFinish) {
  platform::Rand15 r(7);
  auto patterns = [&](int n) {
    std::vector<std::vector<double>> p;
    std::vector<double> v(static_cast<size_t>(n));
    // Only 1000 distinct values, so a length of 5000 is certain to contain duplicates.
    for (int i = 0; i < n; ++i) v[i] = r.Next() % 1000;
    p.push_back(v);
    for (int i = 0; i < n; ++i) v[i] = i;
    p.push_back(v);
    for (int i = 0; i < n; ++i) v[i] = n - i;
    p.push_back(v);
    for (int i = 0; i < n; ++i) v[i] = 3;
    p.push_back(v);
    for (int i = 0; i < n; ++i) v[i] = std::min(i, n - i);  // organ pipe
    p.push_back(v);
    return p;
  };
  for (int limit : {50, 2, 4}) {  // small limits reach the heapsort path
    // This limit stays in force for later sorts until it is set again, which is why 0 is set after
    // the loops.
    QZ_Math::SetQuickSortStackLimitForTests(limit);
    for (int n : {0, 1, 2, 7, 8, 9, 100, 5000}) {
      for (const std::vector<double>& base : patterns(n)) {
        std::vector<double> want = base;
        std::sort(want.begin(), want.end());
        std::vector<int> ix(static_cast<size_t>(n));

        std::vector<double> d = base;
        // The index array has to start as 0, 1, 2, ... because the sort only moves its entries
        // along with the data.
        std::iota(ix.begin(), ix.end(), 0);
        QZ_Math::QuickSortDoubleIndex(n, d.data(), ix.data());
        EXPECT_EQ(d, want) << "n " << n << " limit " << limit;
        // Looks the value up through the index instead of comparing indices, so equal values may
        // come in any order.
        for (int i = 0; i < n; ++i) ASSERT_EQ(base[ix[i]], d[i]);

        // The patterns are whole numbers up to 5000, which float and int hold exactly; the
        // conversions neither merge nor reorder values.
        std::vector<float> f(base.begin(), base.end());
        std::iota(ix.begin(), ix.end(), 0);
        QZ_Math::QuickSortFloatIndex(n, f.data(), ix.data());
        EXPECT_TRUE(std::is_sorted(f.begin(), f.end()));
        for (int i = 0; i < n; ++i) ASSERT_EQ(static_cast<float>(base[ix[i]]), f[i]);

        std::vector<int> k(base.begin(), base.end());
        std::iota(ix.begin(), ix.end(), 0);
        QZ_Math::QuickSortIntIndex(n, k.data(), ix.data());
        EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
        for (int i = 0; i < n; ++i) ASSERT_EQ(static_cast<int>(base[ix[i]]), k[i]);

        d = base;
        QZ_Math::QuickSortDouble(n, d.data());
        EXPECT_EQ(d, want);
        f.assign(base.begin(), base.end());
        QZ_Math::QuickSortFloat(n, f.data());
        EXPECT_TRUE(std::is_sorted(f.begin(), f.end()));
        k.assign(base.begin(), base.end());
        QZ_Math::SortInt(n, k.data());
        EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
      }
    }
  }
  QZ_Math::SetQuickSortStackLimitForTests(0);
}

TEST(MathRandom, SubtractiveGeneratorRepeatsAfterReseeding) {
  // A negative seed restarts the generator, which then sets the seed to 1. Later calls continue
  // from state kept inside, so the seed variable alone does not describe the position in the
  // sequence.
  int seed = -17;
  std::vector<float> first;
  for (int i = 0; i < 200; ++i) first.push_back(QZ_Math::SubtractiveRandom(&seed));
  EXPECT_EQ(seed, 1);
  seed = -17;
  for (int i = 0; i < 200; ++i) ASSERT_EQ(QZ_Math::SubtractiveRandom(&seed), first[i]);
  double sum = 0;
  for (int i = 0; i < 20000; ++i) {
    float u = QZ_Math::SubtractiveRandom(&seed);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    sum += u;
  }
  // The mean of 20000 uniform draws scatters by about 0.002, so 0.01 leaves ample room.
  EXPECT_NEAR(sum / 20000, 0.5, 0.01);
  seed = -18;
  EXPECT_NE(QZ_Math::SubtractiveRandom(&seed), first[0]);
}

TEST(MathRandom, GaussianNoiseStatisticsAndZeroDraws) {
  platform::Rand15Seed(3);
  std::vector<double> y(40001);
  // The third argument is the standard deviation, the fourth the mean. With 40001 values the
  // sample mean scatters by about 0.01, well within the 0.05 allowed below.
  QZ_Math::GaussianNoise(y.data(), static_cast<int>(y.size()), 2.0, 5.0);
  double s = 0, s2 = 0;
  for (double v : y) {
    ASSERT_TRUE(std::isfinite(v));
    s += v;
    s2 += v * v;
  }
  const double mean = s / y.size(), sd = std::sqrt(s2 / y.size() - mean * mean);
  EXPECT_NEAR(mean, 5.0, 0.05);
  EXPECT_NEAR(sd, 2.0, 0.05);

  // a seed whose first draw is 0: the logarithm must not see it
  std::uint32_t zeroSeed = 0;
  bool found = false;
  // The search uses local generators. Seeding the shared one with the seed found then has to start
  // the same sequence, with a 0 as its first draw.
  for (std::uint32_t seed = 1; seed < 2000000 && !found; ++seed) {
    platform::Rand15 t(seed);
    if (t.Next() == 0) {
      zeroSeed = seed;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  platform::Rand15Seed(zeroSeed);
  double pair[2];
  QZ_Math::GaussianNoise(pair, 2, 1.0, 0.0);
  // The logarithm of 0 is minus infinity and would show up here as a value that is not finite.
  EXPECT_TRUE(std::isfinite(pair[0]));
  EXPECT_TRUE(std::isfinite(pair[1]));
}

// Values worked out by hand from the model formulas.
TEST(MathNonextensive, CumulativeMagnitudeDistributions) {
  // q = 1.5: (2-q)/(1-q) = -1, (2-q)^(-(1-q)/(2-q)) = 0.5^1
  // logA = -3, m = 1: 1 - (-0.5)(0.5)(1e-3)(100) = 1.025
  EXPECT_NEAR(QZ_Math::NonextensiveLogNR(-3, 1.5f, 1), -std::log10(1.025), 1e-6);
  // a^(-2/3) = 100: 1 - (-1)(100)(100) = 10001
  EXPECT_NEAR(QZ_Math::NonextensiveLogNR3(-3, 1.5f, 1), -std::log10(10001.0), 1e-5);
}
