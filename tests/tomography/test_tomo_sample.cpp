// The shipped sample model (samples/tomography/crosshole.msd): a 12 x 12
// cross-hole survey whose times were traced through a 2 x 5 checkerboard of
// 3.0 +- 0.15 km/s; the model starts at 3.0 km/s. The test rebuilds it and
// compares; LV_WRITE_SAMPLES=1 writes it anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tomo_test_util.h"
#include "tomography/TomoEngine.h"

namespace {

// Rebuilds the sample model from scratch, compares it with the shipped file and runs two velocity
// steps on that file. BuildSample traces times through a checkerboard, stores them as observations
// and then writes mesh, stations, observations and draw parameters through one open file, in that
// order. The comparison is on the whole text, so a change in the tracer's results or in a number
// format shows up here.
std::string BuildSample() {
  QZ_Mesh2DSeis mesh;
  tomo_test::MakeMesh(mesh, -25, -60, 25, 60, 9, 21, 3.0f);
  mesh.SetCheckerboard(2, 2, 5, 3.0, 0.15);
  LObsData obs;
  tomo_test::MakeCrosshole(obs, -24.9f, 24.9f, -55, 55, 12);
  obs.LocateInMesh(mesh);
  QZ_RayGrid grid;
  grid.Init(&mesh, &obs, 20);
  grid.Trace(nullptr, 0, nullptr);
  obs.SetFromCalculated(grid.TravelTimes(), 1);
  // The reset must follow the trace and SetFromCalculated: the times keep the pattern, while the
  // model written to the file no longer shows it.
  mesh.SetAllVelocity(3.0);
  const std::string path = tomo_test::TempPath("sample_build.msd");
  std::FILE* f = std::fopen(path.c_str(), "w");
  mesh.WriteModel(f, 3);
  obs.WriteStations(f);
  obs.WriteObservations(f);
  std::fputs(
      "<DRAW_PARAMETERS>\nV=     2.700000 3.300000\nV-V0=  -0.200000 0.200000\n"
      "dAlfa= -0.020000 0.020000\nTrvTm= 15.000000 25.000000\nlnAmp= -1.000000 0.000000\n",
      f);
  std::fclose(f);
  return tomo_test::ReadText(path);
}

}  // namespace

TEST(TomoSample, ShippedCrossholeModelIsTheGeneratorsOutputAndOpens) {
  const auto sample = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "samples" / "tomography" / "crosshole.msd";
  const std::string built = BuildSample();
  // Writing comes before the comparison, so with the variable set the test compares the file it
  // has just written.
  if (const char* w = std::getenv("LV_WRITE_SAMPLES"); w && *w == '1') {
    std::filesystem::create_directories(sample.parent_path());
    std::FILE* f = std::fopen(sample.string().c_str(), "w");
    std::fputs(built.c_str(), f);
    std::fclose(f);
  }
  EXPECT_EQ(tomo_test::ReadText(sample.string()), built);
  QZ_Tomo2D e;
  ASSERT_TRUE(e.OpenModel(sample.string())) << e.LastError();
  EXPECT_EQ(e.GetObservations()->nSources, 12);
  double m0 = 0, m1 = 0;
  e.VelocityStep(&m0);
  e.VelocityStep(&m1);
  EXPECT_LT(m1, m0);
}
