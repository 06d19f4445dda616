// The "<formation" block: units of every key, defaults for missing keys and
// lines, the search for the block and where it gives up.
#include <gtest/gtest.h>

#include <string>

#include "platform/Portable.h"
#include "rockphysics/RockFluid.h"

namespace {
const char* kBlock =
    "<formation name=\"test\">\n"
    "porosity=0.15 K=20\n"
    "K=36 G=30 den=2650\n"
    "K=9 G=7\n"
    "K_u=12\n"
    "unused 5\n"
    "unused 6\n"
    "Water K=2.2 den=1010 visc=0.0009\n"
    "Gas K=0.04 den=1.2 visc=2e-5\n"
    "unused 9\n"
    "unused 10\n"
    "a=2 Hurst=0.6 x_0=0.5\n"
    "b=3\n"
    "unused 13\n"
    "unused 14\n"
    "Sw=0.7 Sw[]=\"0.0, 1.0, 0.05\"\n"
    "F=1000 F[]=\"0.01, 1e5, *=1.5\"\n"
    "</formation>\n";

struct Read {
  int result;
  QZ_RockFluidSet set;
};
Read ReadText(const std::string& text, int positioned) {
  Read r;
  SetDefaultSandstoneFluids(r.set);
  auto f = platform::File::FromBytes(text, "formation.txt");
  if (positioned) {  // as a caller that has just read the opening line
    char line[256];
    f->ReadString(line, sizeof line);
  }
  r.result = ReadFormationBlock(f.get(), r.set, positioned);
  return r;
}

TEST(FormationBlock, ReadsEveryKeyInItsUnit) {
  for (int positioned : {1, 0}) {
    const Read r =
        ReadText(positioned ? kBlock : std::string("# head\nother 1\n") + kBlock, positioned);
    SCOPED_TRACE(positioned);
    ASSERT_EQ(r.result, 1);
    const QZ_RockFluidSet& s = r.set;
    EXPECT_DOUBLE_EQ(s.porosity, 0.15);
    EXPECT_DOUBLE_EQ(s.permeability, 20e-15);
    EXPECT_DOUBLE_EQ(s.Ks, 36e9);
    EXPECT_DOUBLE_EQ(s.Gs, 30e9);
    EXPECT_DOUBLE_EQ(s.mineralDensity, 2650);
    EXPECT_DOUBLE_EQ(s.Kd, 9e9);
    EXPECT_DOUBLE_EQ(s.Gd, 7e9);
    EXPECT_DOUBLE_EQ(s.Ku, 12e9);
    EXPECT_DOUBLE_EQ(s.wetting.K, 2.2e9);
    EXPECT_DOUBLE_EQ(s.wetting.density, 1010);
    EXPECT_DOUBLE_EQ(s.wetting.viscosity, 0.0009);
    EXPECT_DOUBLE_EQ(s.nonWetting.K, 0.04e9);
    EXPECT_DOUBLE_EQ(s.nonWetting.density, 1.2);
    EXPECT_DOUBLE_EQ(s.nonWetting.viscosity, 2e-5);
    EXPECT_DOUBLE_EQ(s.correlationDistance, 0.02);
    EXPECT_DOUBLE_EQ(s.hurst, 0.6);
    EXPECT_DOUBLE_EQ(s.cutOff, 0.005);
    EXPECT_DOUBLE_EQ(s.shellRadius, 0.03);
    EXPECT_FLOAT_EQ(s.Sw, 0.7f);
    EXPECT_EQ(s.saturationRange, "0.0, 1.0, 0.05");
    EXPECT_FLOAT_EQ(s.frequency, 1000.0f);
    EXPECT_EQ(s.frequencyRange, "0.01, 1e5, *=1.5");
    // Fields the block does not name keep their values.
    EXPECT_EQ(s.third.name, "Oil");
    EXPECT_DOUBLE_EQ(s.residualNonWetting, 0.1);
  }
}

TEST(FormationBlock, DefaultsAndTheSearch) {
  // A block cut short after its first line: the rest takes the defaults.
  const Read shortBlock = ReadText("<formation\nporosity=0.3\n[END]\nK=99 G=99\n", 1);
  ASSERT_EQ(shortBlock.result, 1);
  const QZ_RockFluidSet& s = shortBlock.set;
  EXPECT_DOUBLE_EQ(s.porosity, 0.3);
  EXPECT_DOUBLE_EQ(s.permeability, 100e-15);
  EXPECT_DOUBLE_EQ(s.Ks, 35e9);  // line 2 lies past "[END]"
  EXPECT_DOUBLE_EQ(s.Kd, 6e9);
  EXPECT_DOUBLE_EQ(s.Ku, 8e9);
  EXPECT_DOUBLE_EQ(s.nonWetting.K, 0.05e9);
  EXPECT_DOUBLE_EQ(s.correlationDistance, 0.01);
  EXPECT_DOUBLE_EQ(s.hurst, 0.3);
  EXPECT_EQ(s.saturationRange, "1.0, 0.0, -0.01");
  EXPECT_EQ(s.frequencyRange, "0.001, 1e7, *=2");
  // The search gives up at the end of a case, the end of the document, or
  // the end of the text.
  for (const char* text : {"a\n</case>\n<formation\nporosity=0.3\n", "</Fenrik>\n<formation\n",
                           "nothing here\n", ""}) {
    const Read r = ReadText(text, 0);
    EXPECT_EQ(r.result, 0) << text;
    EXPECT_DOUBLE_EQ(r.set.porosity, 0.24) << text;  // untouched
  }
}
}  // namespace
