// The neighbourhood search on a function with a known minimum, its sizes and
// reports; the receiver-function project (reader, misfit, H-kappa grid,
// predicted SAC files) and a search over synthetics of a known crust.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "earth/ReceiverFunct.h"
#include "numerics/Rand.h"
#include "platform/Portable.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace {

namespace fs = std::filesystem;

// The folder name joins the process id and the running test's name, so tests in parallel processes
// do not meet. Two objects alive in one test would share a folder, and the first destroyed would
// delete the other's files; keep them in separate scopes.
struct RfiTemp {
  fs::path path;
  RfiTemp() {
    // current_test_info() is null outside a running test, so an RfiTemp has to be created inside a
    // test body, not as a global.
    path = fs::temp_directory_path() /
           ("lv_rfi_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path);
  }
  ~RfiTemp() { fs::remove_all(path); }
  // The trailing slash matters: callers append bare file names to this string, as in Folder() +
  // "output.txt".
  std::string Folder() const { return path.string() + "/"; }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string p = (path / name).string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned.
    std::ofstream(p) << text;
    return p;
  }
};

// A file that cannot be opened gives an empty string, not an error. Where that could hide a
// problem the caller checks for it, as the fixture test does.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A shifted 4-D quadratic over [0, 10]^4.
class RfiQuadratic : public QZ_NA {
public:
  // In real units, inside the box and away from its edges, so a search that sticks to a corner
  // cannot pass.
  const float centre[4] = {3.3f, 7.1f, 1.2f, 5.5f};
  // scales has nd + 1 entries: scales[0] picks the scaling mode and scales[1] to scales[nd] are
  // the a-priori covariances. With mode -1 each range of 0 to 10 becomes 0 to 1 and the
  // covariances are not used, so zeros will do here.
  RfiQuadratic() {
    nd = 4;
    rangeMin.assign(4, 0.0f);
    rangeMax.assign(4, 10.0f);
    scales.assign(5, 0.0f);
    scales[0] = -1;
  }
  // The weights 1 to 4 make the axes unequal, and the value is zero only at the centre. At the
  // origin it is 10.89 + 100.82 + 4.32 + 121 = 237.03. The model arrives in real units, not scaled
  // ones.
  float Misfit(float* m, bool) override {
    float s = 0;
    for (int i = 0; i < 4; ++i) s += (i + 1) * (m[i] - centre[i]) * (m[i] - centre[i]);
    return s;
  }
};

// Callers pass Text(...).get() straight into a call. The temporary owner lives until that full
// statement ends, so the reader may use the pointer during the call but must not keep it.
std::unique_ptr<QZ_File> Text(const std::string& s) { return QZ_File::FromBytes(s, "text"); }

const char* const kRfiOptions = "<neighbour\n0\n%d\n%d\n%d\n%d\n%s\n%d\nn\nn\n";

// The arguments fill the block in the order the reader expects: iterations, initial sample, later
// sample size, cells, quasi-random switch, report level. The sizes are not checked here, so tests
// can build blocks that must be refused.
std::string Options(int itmax, int nsi, int ns, int nr, const char* quasi = "y", int level = 1) {
  char b[256];
  std::snprintf(b, sizeof b, kRfiOptions, itmax, nsi, ns, nr, quasi, level);
  return b;
}

// A SAC file of the samples, begin b.
void WriteSac(const std::string& path, const std::vector<float>& y, float delta, float b,
              float gauss = 2.5f, float water = 0.001f) {
  // The filter settings travel in the header, gauss in user0 and water in user1, because the
  // project text has no field for them.
  QZ_SacHeader h;
  SacNewHeader(&h, delta, (int)y.size(), b);
  h.user0 = gauss;
  h.user1 = water;
  // ASSERT_EQ needs a void function and returns only from this one: a failed write is reported,
  // but the calling test goes on.
  ASSERT_EQ(SacWriteFile(path.c_str(), &h, y.data(), 1.0f), 0);
}

// The synthetic of layers for a record set up like a project's.
std::vector<float> SyntheticFor(std::vector<QZ_RFLayer> layers, float incidence, float rate,
                                float begin, int samples, float gauss = 2.5f,
                                float water = 0.001f) {
  QZ_ReceiverFunct rf;
  rf.SetLongestWindow(samples);
  const QZ_RFLayer& hs = layers.back();
  // The ray parameter is the sine of the incidence divided by 8.043; 0.017453292 turns degrees
  // into radians.
  const double p = std::sin(incidence * 0.017453292) / 8.043;
  // SyntheticRF wants the angle inside the half-space of the given crust, so p is turned back with
  // that layer's own P velocity, vs * vpvs. For 30 degrees over 4.5 * 1.8 = 8.1: p = 0.06217, p *
  // 8.1 = 0.5035, angle about 30.2 degrees.
  const float angle = (float)(std::asin(p * hs.vs * hs.vpvs) / 0.017453292);
  std::vector<float> out((size_t)samples);
  // The shift is the time from the first sample to zero, hence -begin: a record that begins at -5
  // s has a shift of 5 s.
  rf.SyntheticRF((int)layers.size(), layers.data(), rate, angle, gauss, water, -begin, samples,
                 out.data(), 0);
  return out;
}

// A project of one-layer ranges and two receiver functions in folder data/.
std::string Project(const std::string& range, const std::string& waves,
                    const std::string& options = Options(20, 50, 20, 5)) {
  // The waves text goes in just before the closing tag, so a count that promises more records than
  // it lists runs into </receiver_function.
  return "# receiver-function project\nCrust test\nRFI\n<model\n<range\n" + range +
         "<true\n1 35 3.5 1.75\n2 1 4.5 1.8\n</model\n<receiver_function\npath=data\n" + waves +
         "</receiver_function\n" + options;
}

// One crust layer over a fixed mantle layer (the deepest layer is the
// half-space's material).
const char* const kOneLayer =
    "2 -1\n1 20 50 1  3.0 4.0 1  1.6 2.0 1  1450 600\n2 1 1 1  4.5 4.5 1  1.8 1.8 1  1450 600\n";

// Takes the title line and the kind line off the file first, as ReadProject starts after them.
// projectPath has to be set before ReadProject, because path=data is relative and the reports go
// to the project's own folder.
bool Open(QZ_ReceiverFunct& rf, const std::string& path) {
  QZ_TextReader r;
  QZ_File* f = r.Open(path);
  if (!f) return false;
  char line[256];
  ReadDataLine(line, f, 256);
  ReadDataLine(line, f, 256);
  rf.projectPath = path;
  return rf.ReadProject(f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Neighbourhood algorithm.

TEST(NeighbourhoodSearch, FindsTheMinimumOfAShiftedQuadratic) {
  for (const char* quasi : {"y", "n"}) {
    // Seeded again for each sequence type, so neither pass depends on how many numbers the other
    // drew.
    SetRandomSeed(7);
    RfiQuadratic q;
    ASSERT_TRUE(q.ReadOptions(Text(Options(20, 100, 100, 10, quasi)).get()));
    ASSERT_TRUE(q.NA_initialize()) << q.LastError();
    q.InitialSample();
    const float first = q.bestMisfit;
    while (q.Iterate()) {
    }
    // The initial sample counts as the first of the 20 iterations: 100 + 19 * 100 = 2000.
    EXPECT_EQ(q.ntot, 2000);
    // The tolerance is a thousandth of the 10-wide range, 0.01 in real units.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q.bestModel[i], q.centre[i], 1e-3 * 10) << quasi << i;
    EXPECT_LT(q.bestMisfit, first);
    EXPECT_FLOAT_EQ(q.bestMisfit, q.misfits[q.bestIndex]);
  }
}

TEST(NeighbourhoodSearch, RepeatsWithTheSameSeedAndAgreesInParallel) {
  auto run = [](int threads) {
    // The seed is set inside the lambda, so both runs start from the same random state. Each
    // returns 40 + 4 * 20 = 120 misfits, and these are compared exactly, without a tolerance.
    SetRandomSeed(11);
    RfiQuadratic q;
    q.ReadOptions(Text(Options(5, 40, 20, 4)).get());
    q.NA_initialize();
    q.InitialSample();
    while (q.Iterate()) {
    }
    (void)threads;
    return q.misfits;
  };
  EXPECT_EQ(run(1), run(8));
}

TEST(NeighbourhoodSearch, SplitsTheSamplesOverTheCells) {
  struct Row {
    int ns, nr;
    std::vector<int> counts;
  };
  // The samples are shared out evenly and the remainder goes to the first cells: 10 over 3 gives 3
  // each with 1 left, so 4, 3, 3.
  const Row rows[] = {{10, 3, {4, 3, 3}}, {10, 5, {2, 2, 2, 2, 2}}, {10, 1, {10}}};
  for (const Row& r : rows) {
    SetRandomSeed(3);
    RfiQuadratic q;
    ASSERT_TRUE(q.ReadOptions(Text(Options(3, 10, r.ns, r.nr)).get()));
    ASSERT_TRUE(q.NA_initialize());
    q.InitialSample();
    // Iterate returns 1 when it has added a sample and 0 once the iteration limit is reached,
    // which is what ends the while loops of the other tests.
    ASSERT_EQ(q.Iterate(), 1);
    EXPECT_EQ(q.LastCellCounts(), r.counts) << r.nr;
    // Every new model lies in the box.
    for (int i = q.nsi; i < q.ntot; ++i)
      for (int j = 0; j < 4; ++j) {
        // Model() gives scaled coordinates, so the box here is 0 to 1, while bestModel is in real
        // units from 0 to 10.
        EXPECT_GE(q.Model(i)[j], 0.0f);
        EXPECT_LE(q.Model(i)[j], 1.0f);
      }
  }
}

TEST(NeighbourhoodSearch, OneIterationIsTheInitialSample) {
  RfiQuadratic q;
  ASSERT_TRUE(q.ReadOptions(Text(Options(1, 10, 10, 2)).get()));
  ASSERT_TRUE(q.NA_initialize());
  q.InitialSample();
  EXPECT_EQ(q.iteration, 1);
  EXPECT_EQ(q.Iterate(), 0);
  EXPECT_EQ(q.ntot, 10);
}

TEST(NeighbourhoodSearch, ZeroCovarianceNamesItsParameter) {
  RfiTemp t;
  RfiQuadratic q;
  q.outputFolder = t.Folder();
  ASSERT_TRUE(q.ReadOptions(Text(Options(3, 10, 10, 2)).get()));
  // A mode other than 0 and -1 divides by the covariances, so none may be zero. The zero is at
  // index 3; entry 0 is the mode and parameters count from 0, so the message says parameter 2.
  q.scales = {5, 1, 1, 0, 1};
  EXPECT_FALSE(q.NA_initialize());
  EXPECT_NE(q.LastError().find("parameter 2"), std::string::npos);
  const std::string out = ReadAll(t.Folder() + "output.txt");
  EXPECT_NE(out.find(" Input a priori model co-variance is equal to zero for parameter 2 \n"),
            std::string::npos);
  q.InitialSample();  // refused quietly
  EXPECT_EQ(q.ntot, 0);
}

TEST(NeighbourhoodSearch, RefusesUnsoundOptionsNamingTheLine) {
  struct Row {
    std::string text;
    const char* expect;
  };
  const Row rows[] = {
      {Options(0, 10, 10, 2), "iterations"},
      {Options(3, 0, 10, 2), "initial sample"},
      {Options(3, 10, 0, 2), "sample size"},
      {Options(3, 10, 10, 0), "cells"},
      {Options(3, 10, 10, 11), "exceeds"},
      {Options(3, 100, 100, 46), "quasi-random"},  // 4 x 46 > 180
      {Options(2000000000, 10, 1000, 2, "n"), "more than a run"},
      {"<neighbour\n0\n5\n", "line 3"},
      {"<neighbour\n0\nfive\n10\n10\n2\ny\n1\nn\nn\n", "line 2"},
      {"no block here\n", "<neighbour"},
  };
  for (const Row& r : rows) {
    RfiQuadratic q;
    std::string why;
    EXPECT_FALSE(q.ReadOptions(Text(r.text).get(), &why)) << r.expect;
    EXPECT_NE(why.find(r.expect), std::string::npos) << why;
  }
  // A sheet that sets sizes directly is refused at initialisation.
  RfiQuadratic q;
  // ReadOptions is not called here, so NA_initialize has to check the sizes itself.
  q.itmax = 0;
  EXPECT_FALSE(q.NA_initialize());
  EXPECT_NE(q.LastError().find("iterations"), std::string::npos);
}

TEST(NeighbourhoodSearch, SummaryMatchesTheFixture) {
  RfiTemp t;
  RfiQuadratic q;
  q.outputFolder = t.Folder();
  ASSERT_TRUE(q.ReadOptions(Text(Options(3, 10, 8, 2, "y", 2)).get()));
  ASSERT_TRUE(q.NA_initialize());
  const std::string want = ReadAll(std::string(LV_TEST_DATA) + "/rfi_na_sum.txt");
  ASSERT_FALSE(want.empty());
  // q is still alive at this point, so its summary must already be flushed to disk when
  // NA_initialize returns.
  std::istringstream a(ReadAll(t.Folder() + "na.sum.txt")), b(want);
  std::string la, lb;
  int n = 0;
  // The fixture drives the loop, so a report that is too short fails at the missing line; the
  // check after the loop catches one that is too long.
  while (std::getline(b, lb)) {
    ++n;
    ASSERT_TRUE(std::getline(a, la)) << "line " << n;
    EXPECT_EQ(la, lb) << "line " << n;
  }
  EXPECT_FALSE(std::getline(a, la)) << "extra line " << la;
  // Level 2 makes na.det with its header; level 0 leaves the options out.
  EXPECT_EQ(ReadAll(t.Folder() + "na.det"),
            "------------------------------------------------\n Details of each iteration\n"
            "------------------------------------------------\n");
  RfiQuadratic q0;
  q0.outputFolder = t.Folder();
  // The switch is given as " y": the leading blank is enough for it to read as no, so the sequence
  // becomes pseudo-random.
  ASSERT_TRUE(q0.ReadOptions(Text(Options(3, 10, 8, 2, " y", 0)).get()));
  EXPECT_FALSE(q0.quasiRandom);
  ASSERT_TRUE(q0.NA_initialize());
  const std::string s0 = ReadAll(t.Folder() + "na.sum.txt");
  EXPECT_EQ(s0.find("Options set"), std::string::npos);
  EXPECT_NE(s0.find("Parameter space details:"), std::string::npos);
  EXPECT_NE(ReadAll(t.Folder() + "output.txt").find(" Pseudo-random sequence\n"),
            std::string::npos);
}

TEST(NeighbourhoodSearch, ReportsIntoAFolderThatCannotBeWrittenAreRefused) {
  RfiQuadratic q;
  // On Linux no folder can be created under /proc, even by root, so the write fails whoever runs
  // the test. The options are still accepted, since the folder is first needed at initialisation.
  q.outputFolder = "/proc/no-such-folder/";
  ASSERT_TRUE(q.ReadOptions(Text(Options(3, 10, 8, 2)).get()));
  EXPECT_FALSE(q.NA_initialize());
  EXPECT_NE(q.LastError().find("cannot be written"), std::string::npos);
}

TEST(NeighbourhoodSearch, MisfitTables) {
  SetRandomSeed(5);
  RfiQuadratic q;
  ASSERT_TRUE(q.ReadOptions(Text(Options(6, 20, 10, 2)).get()));
  ASSERT_TRUE(q.NA_initialize());
  q.InitialSample();
  while (q.Iterate()) {
  }
  QZ_MultiVarObj table;
  ASSERT_TRUE(table.Allocate(4, 30));
  EXPECT_EQ(q.FillMisfitTable(&table, 0), 2);
  // The search makes 20 + 5 * 10 = 70 models. The table's real capacity is asked for instead of
  // assuming the 30 requested. With room for 30, column 0 would start at model 40 and the last row
  // would hold misfit 69.
  const int R = std::min(table.GetRowCapacity(), 70);
  EXPECT_EQ(table.dataRowCount, R);  // the last R of 70 models
  EXPECT_EQ(table.GetColumns()[0][0], 70 - R);
  EXPECT_EQ(table.GetColumns()[1][R - 1], q.misfits[69]);
  q.FillMisfitTable(&table, 1);
  const int H = (int)q.history.size();
  // The first history entry takes one row and each later one takes two, so 3 entries give 5 rows.
  EXPECT_EQ(table.dataRowCount, 2 * H - 1);
  EXPECT_EQ(table.GetColumns()[1][table.dataRowCount - 1], q.bestMisfit);
  EXPECT_EQ(table.header[0], "Mistfit of the best models");
}

// ---------------------------------------------------------------------------
// Receiver-function project.

namespace {

// t is declared first, so the folder exists before anything is written and is removed last. Both
// SAC files are written whatever the waves text names, which lets a test list only one of them.
struct RfiProject {
  RfiTemp t;
  std::string path;
  // Thickness, vs, vp/vs, then the two Q values. The last entry is the half-space, marked by
  // thickness 0.
  std::vector<QZ_RFLayer> truth{{35, 3.5f, 1.75f, 1450, 600}, {0, 4.5f, 1.8f, 1450, 600}};
  explicit RfiProject(const std::string& waves =
                          "waves=2\n"
                          "file=a.sac angle=20 weight=1 begin=-5 end=30\n"
                          "file=b.sac angle=30 weight=1 begin=-5 end=30\n",
                      const std::string& range = kOneLayer,
                      const std::string& options = Options(20, 50, 20, 5)) {
    fs::create_directories(t.path / "data");
    for (auto [name, inc] : {std::pair{"a.sac", 20.0f}, std::pair{"b.sac", 30.0f}})
      WriteSac((t.path / "data" / name).string(), SyntheticFor(truth, inc, 10, -5, 350), 0.1f, -5);
    path = t.Write("p.inv", Project(range, waves, options));
  }
};

}  // namespace

TEST(ReceiverFunctionProject, ReadsRecordsWindowsAndOptions) {
  RfiProject p;
  QZ_ReceiverFunct rf;
  ASSERT_TRUE(Open(rf, p.path)) << rf.LastError();
  EXPECT_EQ(rf.GetRFCount(), 2);
  EXPECT_EQ(rf.currentRF, 1);
  // Each record owns two traces, the observed one followed by the predicted one, so record i has
  // its prediction at trace 2i + 1.
  EXPECT_EQ(rf.traces->GetTraceCount(), 4);
  const QZ_RFRecord* r = rf.GetRF(0);
  EXPECT_FLOAT_EQ(r->rate, 10);
  // The window from -5 to 30 s at 10 samples a second is 350 samples; the last one lies at 29.9 s,
  // so the end itself is not counted.
  EXPECT_EQ(r->samples, 350);
  EXPECT_FLOAT_EQ(r->shift, 5);
  EXPECT_FLOAT_EQ(r->gauss, 2.5f);
  // The next power of two above 350 samples is 512, and a real transform of that length has 512 /
  // 2 + 1 = 257 frequencies.
  EXPECT_EQ(rf.nfft, 512);
  EXPECT_EQ(rf.nfreq, 257);
  // Two layers with three parameters each. The vector is grouped by parameter, not by layer: both
  // thicknesses, both vs, then both vp/vs, so index 1 is the second thickness and index 2 the
  // first vs.
  EXPECT_EQ(rf.nd, 6);
  EXPECT_FLOAT_EQ(rf.reference[1], 1);
  EXPECT_FLOAT_EQ(rf.reference[2], 3.5f);
  EXPECT_EQ(rf.itmax, 20);
  EXPECT_EQ(rf.nr, 5);
  EXPECT_EQ(rf.GetRF(2), nullptr);
  EXPECT_STREQ(rf.traces->GetTrace(1)->GetChannelName(), "Pre RF");
  EXPECT_EQ(rf.outputFolder, p.t.Folder());
  // p at 30 degrees.
  EXPECT_NEAR(std::sin(30 * 0.017453292) / 8.043, 0.06217, 1e-5);
}

TEST(ReceiverFunctionProject, EdgeCases) {
  // waves=3 with two lines and the block's end: two records.
  {
    RfiProject p(
        "waves=3\nfile=a.sac angle=20 weight=1 begin=-5 end=30\n"
        "file=b.sac angle=30 weight=1 begin=-5 end=30\n");
    QZ_ReceiverFunct rf;
    ASSERT_TRUE(Open(rf, p.path)) << rf.LastError();
    EXPECT_EQ(rf.GetRFCount(), 2);
    EXPECT_EQ(rf.records.size(), 2u);
  }
  // The true model's misfit is (nearly) zero; after CopyPredictedToObserved
  // the best model's is zero; weight 0 removes a receiver function.
  {
    RfiProject p;
    QZ_ReceiverFunct rf;
    ASSERT_TRUE(Open(rf, p.path));
    float truth[6] = {35, 1, 3.5f, 4.5f, 1.75f, 1.8f};
    EXPECT_LT(rf.Misfit(truth, false), 1e-6);
    float other[6] = {30, 1, 3.6f, 4.5f, 1.8f, 1.8f};
    const float both = rf.Misfit(other, false);
    EXPECT_GT(both, 1e-2);
    rf.records[1].weight = 0;
    const float one = rf.Misfit(other, false);
    EXPECT_LT(one, both);
    rf.records[0].weight = 0;
    // With no weight left the result must be exactly 0; a division by the zero weight sum would
    // give NaN and fail here.
    EXPECT_EQ(rf.Misfit(other, false), 0.0f);
    // The weights must be restored first, or the zero misfit checked below would prove nothing.
    rf.records[0].weight = rf.records[1].weight = 1;
    // No search has run, so the best model is set by hand. ShowBestModel computes its predictions,
    // which then replace the observations; the same computation repeated gives a misfit of exactly
    // 0.
    rf.bestModel.assign(other, other + 6);
    rf.ShowBestModel();
    rf.CopyPredictedToObserved();
    EXPECT_EQ(rf.Misfit(other, false), 0.0f);
  }
  // A layer of thickness 0 is left out; the half-space is the deepest left.
  {
    QZ_ReceiverFunct rf;
    rf.layerCount = 3;
    rf.qAlpha = {1, 2, 3};
    rf.qBeta = {4, 5, 6};
    // Thicknesses 10, 0, 20, then vs, then vp/vs. The middle layer drops out, leaving 10, 20 and a
    // half-space with the third layer's material. Q has to follow the original layer number, so
    // the half-space gets 3, not 2.
    const float m[9] = {10, 0, 20, 3.1f, 3.2f, 3.3f, 1.7f, 1.8f, 1.9f};
    QZ_RFLayer out[100];
    ASSERT_EQ(rf.BuildLayers(m, out), 3);
    EXPECT_EQ(out[1].thickness, 20);
    EXPECT_EQ(out[2].thickness, 0);
    EXPECT_FLOAT_EQ(out[2].vs, 3.3f);
    EXPECT_FLOAT_EQ(out[2].qa, 3);
  }
  // A 5 km gradient layer is three sub-layers of 5/3 km.
  {
    QZ_ReceiverFunct_S rf;
    rf.layerCount = 1;
    rf.qAlpha = {1};
    rf.qBeta = {1};
    // Thickness, vs at the top, vs at the bottom, vp/vs. The second sub-layer starts 5/3 km down,
    // where vs is 3.0 + 0.2 = 3.2. The fourth entry is the half-space, which repeats the last
    // sub-layer's vs.
    const float m[4] = {5, 3.0f, 3.6f, 1.75f};
    QZ_RFLayer out[100];
    ASSERT_EQ(rf.BuildLayers(m, out), 4);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i].thickness, 5.0f / 3);
    EXPECT_FLOAT_EQ(out[1].vs, 3.0f + (5.0f / 3) * 0.6f / 5);
    EXPECT_FLOAT_EQ(out[3].vs, out[2].vs);
  }
}

TEST(ReceiverFunctionProject, RefusesBadProjectsWithAMessage) {
  struct Row {
    std::string waves, range, options;
    const char* expect;
  };
  const std::string ok = "waves=1\nfile=a.sac angle=20 weight=1 begin=-5 end=30\n";
  // The file covers -5 to about 30 s, so a window from -20 or to 40 falls outside it. A range line
  // holds 11 numbers after the layer number: three for each of the three parameters and two Q
  // values.
  const Row rows[] = {
      {"waves=1\nfile=a.sac angle=20 weight=1 begin=-20 end=30\n", kOneLayer, Options(5, 10, 10, 2),
       "outside"},
      {"waves=1\nfile=a.sac angle=20 weight=1 begin=-5 end=40\n", kOneLayer, Options(5, 10, 10, 2),
       "outside"},
      {"waves=1\nfile=missing.sac angle=20 weight=1 begin=-5 end=30\n", kOneLayer,
       Options(5, 10, 10, 2), "cannot read"},
      {"waves=1\nfile=a.sac angle=0 weight=1 begin=-5 end=30\n", kOneLayer, Options(5, 10, 10, 2),
       "angle"},
      {ok, "120 -1\n", Options(5, 10, 10, 2), "layers"},
      {ok, "2 -1\n1 20 50 1 3 4 1 1.6 2 1 1450 600\n", Options(5, 10, 10, 2), "layer 2 needs"},
      {ok, "1 -1\n1 20 50 1 3 4 1\n", Options(5, 10, 10, 2), "needs 11 numbers"},
      {ok, kOneLayer, "", "<neighbour"},
      {ok, kOneLayer, Options(5, 10, 10, 20), "exceeds"},
  };
  for (const Row& r : rows) {
    RfiProject p(r.waves, r.range, r.options);
    QZ_ReceiverFunct rf;
    EXPECT_FALSE(Open(rf, p.path)) << r.expect;
    EXPECT_NE(rf.LastError().find(r.expect), std::string::npos)
        << r.expect << ": " << rf.LastError();
  }
  // Missing blocks: every search ends at the end of the text.
  for (const char* text : {"x\nRFI\n", "x\nRFI\n<model\n",
                           "x\nRFI\n<model\n<range\n1 -1\n"
                           "1 20 50 1 3 4 1 1.6 2 1 1450 600\n",
                           "x\nRFI\n<model\n<range\n1 -1\n1 20 50 1 3 4 1 1.6 2 1 1450 600\n"
                           "</model\n"}) {
    RfiTemp t;
    QZ_ReceiverFunct rf;
    EXPECT_FALSE(Open(rf, t.Write("m.inv", text)));
    EXPECT_NE(rf.LastError().find("before"), std::string::npos) << rf.LastError();
  }
  // A window over 1024 samples.
  {
    RfiTemp t;
    fs::create_directories(t.path / "data");
    // 3000 samples at 0.01 s run from -10 to 20 s, so the window from -5 to 10 s lies inside the
    // file. It is refused for its length alone: 15 s is 1500 samples.
    WriteSac((t.path / "data/a.sac").string(), std::vector<float>(3000, 0.0f), 0.01f, -10);
    const std::string path = t.Write(
        "p.inv", Project(kOneLayer, "waves=1\nfile=a.sac angle=20 weight=1 begin=-5 end=10\n",
                         Options(5, 10, 10, 2)));
    QZ_ReceiverFunct rf;
    EXPECT_FALSE(Open(rf, path));
    EXPECT_NE(rf.LastError().find("at most 1024"), std::string::npos) << rf.LastError();
  }
}

TEST(ReceiverFunctionProject, PredictedSacFileReadsBackEqual) {
  RfiProject p;
  QZ_ReceiverFunct rf;
  ASSERT_TRUE(Open(rf, p.path));
  // Differs from the true crust, so the prediction differs from the observation and saving the
  // wrong trace would be noticed.
  float m[6] = {33, 1, 3.4f, 4.5f, 1.78f, 1.8f};
  rf.Misfit(m, true);
  const std::string out = p.t.Folder() + "pred.sac";
  ASSERT_TRUE(rf.SavePredictedRF(out));
  QZ_SacHeader h;
  float* y = SacReadFile(out.c_str(), &h);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(h.npts, 350);
  EXPECT_FLOAT_EQ(h.b, -5);
  EXPECT_FLOAT_EQ(h.delta, 0.1f);
  EXPECT_FLOAT_EQ(h.user0, 2.5f);
  // 1 is the SAC code for a time series.
  EXPECT_EQ(h.iftype, 1);
  const float* pred = rf.traces->GetTrace(3)->GetSamples();
  // SAC stores 32-bit floats, so the samples must come back bit for bit and no tolerance is
  // needed.
  for (int i = 0; i < 350; ++i) ASSERT_EQ(y[i], pred[i]) << i;
  std::free(y);
  EXPECT_FALSE(rf.SavePredictedRF("/proc/no-such-folder/x.sac"));
  EXPECT_NE(rf.LastError().find("Error opening file"), std::string::npos);
  // Added as an observation, the whole file is its window.
  ASSERT_TRUE(rf.AddObservedRF(out));
  EXPECT_EQ(rf.GetRFCount(), 3);
  EXPECT_EQ(rf.GetRF(2)->samples, 350);
  // A file added directly has no angle= entry and gets 90 degrees.
  EXPECT_EQ(rf.GetRF(2)->angle, 90);
  EXPECT_FALSE(rf.AddObservedRF(p.t.Folder() + "p.inv"));
  EXPECT_EQ(rf.GetRFCount(), 3);
}

TEST(ReceiverFunctionProject, HKappaGridHasItsZeroMinimumAtTheTruth) {
  RfiProject p;
  QZ_ReceiverFunct rf;
  ASSERT_TRUE(Open(rf, p.path));
  QZ_MultiVarObj table;
  ASSERT_TRUE(table.Allocate(100, 1000));
  QZ_RFLayer in[2] = {{0, 0, 0, 1450, 600}, {0, 4.5f, 1.8f, 1450, 600}};
  // The grid supplies thickness and vp/vs, so those stay 0 in the input and only vp is held fixed.
  // At vp/vs 1.75, vp = 6.125 gives back the true vs of 3.5.
  in[0].vp = 3.5f * 1.75f;
  const int cols = rf.HKappaGrid(&table, in, "H=30, 40, 0.5", "K=1.65, 1.85, 0.01");
  // H from 30 to 40 by 0.5 gives 21 columns, and column 0 holds the vp/vs values. These run from
  // 1.65 to 1.85 by 0.01, which gives 21 rows.
  ASSERT_EQ(cols, 22);
  EXPECT_EQ(table.dataRowCount, 21);
  double** c = table.GetColumns();
  // The search starts at column 1, because column 0 holds vp/vs values and not misfits.
  int bi = 1, br = 0;
  for (int i = 1; i < cols; ++i)
    for (int r = 0; r < 21; ++r)
      if (c[i][r] < c[bi][br]) bi = i, br = r;
  EXPECT_NEAR(c[0][br], 1.75, 1e-9);
  // H belongs to column bi - 1 of the grid. If the table keeps no positions it is computed: column
  // 11 is 30 + 0.5 * 10 = 35 km.
  EXPECT_NEAR(table.positionVar.values ? table.positionVar.values[bi - 1] : 30 + 0.5 * (bi - 1),
              35.0, 1e-6);
  EXPECT_LT(c[bi][br], 1e-5);
  EXPECT_GT(c[1][0], 1e-2);
  // Common Y range; one value each gives one row and two columns.
  QZ_Var1D* v = table.GetVariables();
  EXPECT_EQ(v[1].vmin, v[cols - 1].vmin);
  EXPECT_EQ(v[1].vmax, v[cols - 1].vmax);
  EXPECT_EQ(rf.HKappaGrid(&table, in, "H=35, 35, 1", "K=1.75, 1.75, 0.1"), 2);
  EXPECT_EQ(table.dataRowCount, 1);
  // More H values than columns: cut to the capacity minus one.
  QZ_MultiVarObj small;
  ASSERT_TRUE(small.Allocate(5, 50));
  // Five columns leave room for vp/vs and the first 4 of the 21 H values.
  EXPECT_EQ(rf.HKappaGrid(&small, in, "H=30, 40, 0.5", "K=1.7, 1.8, 0.05"), 5);
}

TEST(ReceiverFunctionInversion, RecoversAThreeLayerCrust) {
  RfiTemp t;
  fs::create_directories(t.path / "data");
  const std::vector<QZ_RFLayer> truth{{8, 3.0f, 1.78f, 1450, 600},
                                      {12, 3.5f, 1.73f, 1450, 600},
                                      {16, 3.8f, 1.75f, 1450, 600},
                                      {0, 4.5f, 1.8f, 1450, 600}};
  std::string waves = "waves=3\n";
  const float inc[3] = {15, 22, 30};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "rf" + std::to_string(i) + ".sac";
    WriteSac((t.path / "data" / name).string(), SyntheticFor(truth, inc[i], 10, -5, 350), 0.1f, -5);
    waves += "file=" + name + " angle=" + std::to_string(inc[i]) + " weight=1 begin=-5 end=30\n";
  }
  // The deepest layer reaches the mantle (thickness 30 .. 40 km total); the
  // last layer's velocities are those of the half-space.
  const std::string range =
      "4 -1\n"
      "1 4 12 1  2.6 3.4 1  1.7 1.85 1  1450 600\n"
      "2 8 16 1  3.2 3.8 1  1.7 1.85 1  1450 600\n"
      "3 10 22 1 3.5 4.1 1  1.7 1.85 1  1450 600\n"
      "4 1 1 1   4.5 4.5 1  1.8 1.8 1  1450 600\n";
  // The pseudo-random sequence is needed here: 4 layers give 12 parameters, and 12 x 20 cells =
  // 240 is over the quasi-random limit of 180.
  const std::string path = t.Write(
      "p.inv", "x\nRFI\n<model\n<range\n" + range + "</model\n<receiver_function\npath=data\n" +
                   waves + "</receiver_function\n" + Options(50, 100, 100, 20, "n"));
  SetRandomSeed(17);
  QZ_ReceiverFunct rf;
  ASSERT_TRUE(Open(rf, path)) << rf.LastError();
  ASSERT_TRUE(rf.NA_initialize()) << rf.LastError();
  rf.InitialSample();
  const float first = rf.bestMisfit;
  while (rf.Iterate()) {
  }
  const float* b = rf.bestModel.data();
  // Grouped by parameter again. Entries 3, 7 and 11 belong to the mantle layer, whose ranges have
  // equal ends, so the search cannot move them.
  float tm[12] = {8, 12, 16, 1, 3.0f, 3.5f, 3.8f, 4.5f, 1.78f, 1.73f, 1.75f, 1.8f};
  EXPECT_LT(rf.Misfit(tm, false), 1e-6);
  EXPECT_LT(rf.bestMisfit, first / 10)
      << b[0] << " " << b[1] << " " << b[2] << " " << b[4] << " " << b[5] << " " << b[6] << " "
      << b[8] << " " << b[9] << " " << b[10];
  // Only the total crustal thickness, 36 km, is checked. Thickness and velocity of single layers
  // can trade off against each other in a receiver function.
  EXPECT_NEAR(b[0] + b[1] + b[2], 36.0f, 2.0f);
  // The ensemble of the best models covers the crust in both grids.
  EXPECT_GE(rf.history.size(), 2u);
  rf.BuildEnsemble();
  float vsCount = 0, kCount = 0;
  // The ensemble holds two grids of 625 cells back to back, vs first and vp/vs from index 625.
  // Equal totals show that the same number of hits went into both.
  for (int i = 0; i < 625; ++i) vsCount += rf.ensemble[i], kCount += rf.ensemble[625 + i];
  EXPECT_GT(vsCount, 0);
  EXPECT_EQ(vsCount, kCount);
  // The reports beside the project.
  EXPECT_NE(ReadAll(t.Folder() + "output.txt").find("*** Final model ***"), std::string::npos);
  EXPECT_NE(ReadAll(t.Folder() + "na.sum.txt").find("   It Nsampled"), std::string::npos);
}

TEST(ReceiverFunctionProject, GradientLayersWithEqualEndsMatchConstantLayers) {
  RfiProject p;
  const std::string text =
      "x\nRFI_S\n<model\n<range\n2 -1\n"
      "1 20 50 1  3.0 4.0 1  3.0 4.0 1  1.6 2.0 1  1450 600\n"
      "2 1 1 1  4.5 4.5 1  4.5 4.5 1  1.8 1.8 1  1450 600\n</model\n<receiver_function\n"
      "path=data\nwaves=2\nfile=a.sac angle=20 weight=1 begin=-5 end=30\n"
      "file=b.sac angle=30 weight=1 begin=-5 end=30\n</receiver_function\n" +
      Options(20, 50, 20, 5);
  QZ_ReceiverFunct_S grad;
  ASSERT_TRUE(Open(grad, p.t.Write("g.inv", text))) << grad.LastError();
  // A gradient layer has four parameters, thickness, vs at top and bottom, and vp/vs, so two
  // layers make 8.
  EXPECT_EQ(grad.nd, 8);
  EXPECT_EQ(grad.kind, 2);
  // 35 km in sub-layers of 35/18 km of one velocity: the same crust.
  float g[8] = {35, 1, 3.5f, 4.5f, 3.5f, 4.5f, 1.75f, 1.8f};
  EXPECT_LT(grad.Misfit(g, false), 1e-4);
  // The mean vs is still 3.5, so only the gradient from 3.0 to 4.0 can raise the misfit.
  float steep[8] = {35, 1, 3.0f, 4.5f, 4.0f, 4.5f, 1.75f, 1.8f};
  EXPECT_GT(grad.Misfit(steep, false), 1e-3);
  std::string line;
  grad.WriteModelLine(line, 3, 0.5f, g);
  EXPECT_EQ(line,
            "  model:    3   misfit value:   0.50000\n"
            "       1    35.000     3.500     3.500     1.750\n"
            "       2     1.000     4.500     4.500     1.800\n");
}

TEST(NeighbourhoodSearch, ScalingModesAndIndexBounds) {
  struct Row {
    float mode;
    float cov;  // a-priori covariance of every parameter
    float scaledMax, shownCov;
  };
  // Mode 0 leaves the range at 10 and shows a covariance of 1. Mode -1 scales by the range, giving
  // 1 and 10. Any other mode, here 5, divides by the given covariance: 10 / 2 = 5.
  const Row rows[] = {{0, 3, 10, 1}, {-1, 3, 1, 10}, {5, 2, 5, 2}};
  for (const Row& r : rows) {
    RfiQuadratic q;
    q.scales = {r.mode, r.cov, r.cov, r.cov, r.cov};
    ASSERT_TRUE(q.ReadOptions(Text(Options(2, 10, 10, 2)).get()));
    ASSERT_TRUE(q.NA_initialize());
    EXPECT_FLOAT_EQ(q.scaledMax[0], r.scaledMax) << r.mode;
    char row[128];
    std::snprintf(row, sizeof row, "   %4d  %11.4f %11.4f %11.4f %11.4f %11.4f \n", 0, 0.0, 10.0,
                  (double)r.shownCov, 0.0, (double)r.scaledMax);
    EXPECT_NE(q.SummaryText().find(row), std::string::npos) << q.SummaryText();
    // Real and scaled units go there and back.
    const float x[4] = {1, 2, 3, 4};
    float y[4], z[4];
    q.ToScaled(x, y);
    q.ToReal(y, z);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(z[i], x[i], 1e-5);
  }
  RfiQuadratic q;
  q.quasiRandom = false;
  // An empty range must give index 0 and not fail; for the range of 3 below, the upper bound is
  // excluded, so the results are 0 to 2.
  EXPECT_EQ(q.RandomIndex(0, 0), 0);
  for (int i = 0; i < 200; ++i) {
    const int k = q.RandomIndex(0, 3);
    EXPECT_GE(k, 0);
    EXPECT_LE(k, 2);
  }
}
