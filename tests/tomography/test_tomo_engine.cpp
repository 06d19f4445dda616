// The tomography engine: the synthetic model, model files, steps,
// difference tomography and solutions.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/AtomicFile.h"
#include "core/DataVar.h"
#include "tomo_test_util.h"
#include "tomography/TomoEngine.h"

TEST(TomoEngine, NewModelIsTheSyntheticSurveyWithNoisyTimes) {
  QZ_Tomo2D e;
  // NewModel must also trace: the times compared below are read from the tracer with no Trace call
  // in between.
  ASSERT_TRUE(e.NewModel(""));
  QZ_Mesh2DSeis* m = e.GetMesh();
  // The counts agree with a regular 7 by 7 node grid: 7 * 7 = 49 nodes and 6 * 6 * 2 = 72
  // triangles.
  EXPECT_EQ(m->nodeCount, 49);
  EXPECT_EQ(m->triangleCount, 72);
  for (double v : m->cellValues->V) EXPECT_NEAR(v, 3.3, 1e-6);
  LObsData* o = e.GetObservations();
  ASSERT_EQ(o->nSources, 8);
  ASSERT_EQ(o->nReceivers, 8);
  double sum = 0, sum2 = 0;
  const TomoGrid& calc = e.GetTracer()->TravelTimes();
  for (std::size_t k = 0; k < 64; ++k) {
    // Observed minus calculated time leaves just the added noise, so its spread can be measured
    // without knowing the travel times themselves.
    const double d = o->Tobs.v[k] - calc.v[k];
    sum += d, sum2 += d * d;
    EXPECT_DOUBLE_EQ(o->Tread.v[k], calc.v[k]);  // the file keeps the noise-free times
  }
  // The mean is taken out, so a common shift of all times does not count as noise. With 64 samples
  // an estimated deviation scatters by roughly 9 % (1 / sqrt(128)), hence a band instead of one
  // value.
  const double sd = std::sqrt(sum2 / 64 - (sum / 64) * (sum / 64));
  EXPECT_GT(sd, 0.12);
  EXPECT_LT(sd, 0.28);
  EXPECT_EQ(e.GetVariableCount(), 16);
  // A label's number is the index plus one, padded to two digits: index 4 gives 05, -1 gives 00
  // for the mesh and -2 gives -1 for none.
  EXPECT_EQ(e.VariableLabel(4, true), "05: V-V0(Node)");
  EXPECT_EQ(e.VariableLabel(-1, true), "00: Mesh");
  EXPECT_EQ(e.VariableLabel(-2, true), "-1: None");
  EXPECT_EQ(e.GetVariable(14)->name, "Tm_Obs");
  EXPECT_EQ(e.GetTracer()->GetName(), "Ray_Grid");
}

TEST(TomoEngine, VelocityStepsLowerTheMisfitAndTheModelFileRoundTrips) {
  QZ_Tomo2D e;
  e.NewModel("");
  // At 3.0 instead of 3.3 the calculated times start about 10 % too long (3.3 / 3.0 = 1.1), far
  // more than the noise, so the steps have a misfit to remove.
  e.GetMesh()->SetAllVelocity(3.0);  // start away from the true 3.3
  double m0 = 0, m = 0;
  ASSERT_EQ(e.VelocityStep(&m0), 1);
  // Each step overwrites m, so the comparison is between the first step's misfit and the fifth's.
  for (int i = 0; i < 4; ++i) e.VelocityStep(&m);
  EXPECT_LT(m, 0.5 * m0);
  double a = 0;
  EXPECT_EQ(e.AttenuationStep(&a), 1);
  EXPECT_EQ(e.GetMesh()->cellValues->tracerName, "Ray_Grid");
  const std::string path = tomo_test::TempPath("engine.msd");
  ASSERT_TRUE(e.SaveModel(path, 0));
  const std::string text = tomo_test::ReadText(path);
  for (const char* marker : {"NODE 49", "Z_CELL_VALUES 72", "V_NODE_VALUES 49", "SOURCES 8",
                             "RECEIVERS 8", "<TRAVEL_TIME_OBS:  8 8 >", "<AMPLITUDE-LOG: 8 8 >",
                             "<DRAW_PARAMETERS>", "TrvTm= 10.000000 50.000000"})
    EXPECT_NE(text.find(marker), std::string::npos) << marker;
  QZ_Tomo2D r;
  ASSERT_TRUE(r.OpenModel(path)) << r.LastError();
  EXPECT_EQ(r.ModelName(), "engine");
  for (int c = 0; c < 72; ++c)
    EXPECT_NEAR(r.GetMesh()->cellValues->V[std::size_t(c)],
                e.GetMesh()->cellValues->V[std::size_t(c)], 1e-6);
  for (std::size_t k = 0; k < 64; ++k)
    EXPECT_NEAR(r.GetObservations()->Tread.v[k], e.GetObservations()->Tread.v[k], 1e-6);
  EXPECT_EQ(r.drawRanges, e.drawRanges);
  // Saved again, the file is the same.
  const std::string again = tomo_test::TempPath("engine2.msd");
  // This second save runs on values already rounded by the first, so equal text shows that reading
  // and printing lose nothing further.
  ASSERT_TRUE(r.SaveModel(again, 0));
  EXPECT_EQ(tomo_test::ReadText(again), text);
  // Handed to a writer (a save that waits for its file), the same bytes;
  // a writer that fails fails the save.
  const std::string handed = tomo_test::TempPath("engine3.msd");
  ASSERT_TRUE(r.SaveModel(handed, 0, [](const std::string& p, std::string_view b, std::string* w) {
    return platform::WriteFileAtomically(p, b, w);
  }));
  EXPECT_EQ(tomo_test::ReadText(handed), text);
  EXPECT_FALSE(r.SaveModel(
      handed, 0, [](const std::string&, std::string_view, std::string*) { return false; }));
}

TEST(TomoEngine, AFailedOpenKeepsTheModel) {
  QZ_Tomo2D e;
  e.NewModel("");
  const std::string good = tomo_test::TempPath("keep.msd");
  e.SaveModel(good, 0);
  const std::string text = tomo_test::ReadText(good);
  // Replaces the text from the first occurrence of one marker up to the first of another, which is
  // kept. Both must occur, in that order; a missing end marker makes substr throw. With NODE and
  // LINE the node section shrinks to a header promising 30000 nodes, followed directly by the line
  // section.
  auto cut = [&](const char* from, const char* to, const std::string& with) {
    const std::size_t a = text.find(from), b = text.find(to);
    return text.substr(0, a) + with + text.substr(b);
  };
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing file", tomo_test::TempPath("no_such.msd")},
      {"node count beyond the file",
       tomo_test::WriteText("b1.msd", cut("NODE", "LINE", "NODE 30000\n"))},
      {"value section too short",
       tomo_test::WriteText("b2.msd",
                            cut("Z_CELL_VALUES", "V_NODE", "Z_CELL_VALUES 72\n1 0 3 0 0 0\n"))},
      {"source count beyond the lines",
       tomo_test::WriteText("b3.msd", cut("SOURCES", "RECEIVERS", "SOURCES 32000\n"))},
      {"observations for another survey",
       tomo_test::WriteText("b4.msd", cut("<TRAVEL", "_Source", "<TRAVEL_TIME_OBS:  8 9 >\n"))},
  };
  for (const auto& c : cases) {
    QZ_Tomo2D t;
    t.NewModel("");
    // The saved file holds 3.3, so 2.7 tells the kept model from one partly overwritten by the
    // failed read.
    t.GetMesh()->SetAllVelocity(2.7);
    QZ_Mesh2DSeis* before = t.GetMesh();
    EXPECT_FALSE(t.OpenModel(c.path)) << c.what;
    EXPECT_FALSE(t.LastError().empty()) << c.what;
    // The same pointer shows the mesh was not swapped; the value check after it shows it was not
    // filled in place either.
    EXPECT_EQ(t.GetMesh(), before) << c.what;
    EXPECT_DOUBLE_EQ(t.GetMesh()->cellValues->V[0], 2.7) << c.what;
    EXPECT_NE(t.GetTracer(), nullptr) << c.what;
  }
  // Without a draw block the constructor's ranges stay.
  QZ_Tomo2D d;
  ASSERT_TRUE(d.OpenModel(tomo_test::WriteText("nodraw.msd", text.substr(0, text.find("<DRAW")))));
  EXPECT_EQ(d.drawRanges[3][0], 1.0);
  EXPECT_EQ(d.drawRanges[3][1], -1.0);
}

TEST(TomoEngine, DifferenceTomographyNeedsAReference) {
  QZ_Tomo2D e;
  e.NewModel("");
  EXPECT_FALSE(e.MakeDifferenceData());
  ASSERT_TRUE(e.SetReference());
  LObsData* o = e.GetObservations();
  // A copy, since MakeDifferenceData overwrites Tobs and the expected values need the times from
  // before the shift.
  const TomoGrid before = o->Tobs;
  for (double& t : o->Tobs.v) t += 0.5;  // the target data are all later
  ASSERT_TRUE(e.MakeDifferenceData());
  // The result is target minus reference observation plus reference calculation. For example, with
  // 12.3 before, a reference observation of 12.3 and a calculated 12.1, the target 12.8 becomes
  // 12.6: the change is kept and the reference's own residual drops out.
  for (std::size_t k = 0; k < 64; ++k)
    EXPECT_NEAR(o->Tobs.v[k], before.v[k] + 0.5 - o->TrefObs.v[k] + o->TrefCalc.v[k], 1e-12);
}

TEST(TomoEngine, SolutionsAreOrderedSelectedAndSavedAsCsv) {
  QZ_Tomo2D e;
  e.NewModel("");
  e.SetModelName("first");
  e.AddCurrentSolution();
  e.GetMesh()->SetAllVelocity(3.5);
  e.GetMesh()->SetAllVelocity(3.5);
  const std::string b = tomo_test::TempPath("b_model.msd"), a = tomo_test::TempPath("a_model.msd");
  e.SaveModel(b, 0);
  e.GetMesh()->SetAllVelocity(4.0);
  e.SaveModel(a, 0);
  // The files are added b before a, so the order checked below cannot come from the order of
  // insertion. A dropped value file becomes a solution just like one added by name.
  ASSERT_TRUE(e.DropFile(b));
  ASSERT_TRUE(e.AddSolutionFromFile(a));
  ASSERT_EQ(e.GetSolutionCount(), 3);
  // "a_model" goes in front of "b_model", both in front of "first".
  EXPECT_EQ(e.GetSolutionList()[0]->name, "a_model");
  EXPECT_EQ(e.GetSolutionList()[1]->name, "b_model");
  EXPECT_EQ(e.GetSolutionList()[2]->name, "first");
  EXPECT_NEAR(e.GetSolutionList()[1]->meanVelocity, 3.5, 1e-6);
  // The last velocity set by hand was 4.0, so reading 3.5 shows that selecting copies the
  // solution's values into the mesh.
  ASSERT_TRUE(e.SelectSolution(1));
  EXPECT_NEAR(e.GetMesh()->nodeValues->V[0], 3.5, 1e-6);
  const std::string csv = tomo_test::TempPath("sol.csv");
  ASSERT_TRUE(e.SaveSolutionsCsv(csv));
  const std::string t = tomo_test::ReadText(csv);
  EXPECT_EQ(t.rfind("Xvert", 0), 0u);
  // Rows begin with the solution's index and hold differences from solution 0, so row 0 is zero
  // and row 1 is 3.5 - 4.0 = -0.5.
  const std::size_t vv0 = t.find("V-V0\n0, 0.000000, 0.000000");
  EXPECT_NE(vv0, std::string::npos);
  EXPECT_NE(t.find("\n1, -0.500000"), std::string::npos);  // b_model - a_model
  EXPECT_FALSE(QZ_Tomo2D().SaveSolutionsCsv(csv));
  // A file that is not a value file is refused and the values stay.
  EXPECT_FALSE(e.DropFile(tomo_test::WriteText("junk.txt", "Z_CELL_VALUES 3\n1 2 3\n")));
  EXPECT_NEAR(e.GetMesh()->nodeValues->V[0], 3.5, 1e-6);
}

TEST(TomoEngine, EachMethodMakesItsOwnTracer) {
  QZ_Tomo2D e;
  e.NewModel("");
  const struct {
    int kind;
    const char* name;
    int location;
  } cases[] = {{1, "Ray_WFM", 2}, {2, "Ray_Shooting", 2}, {0, "Ray_Grid", 1}, {7, "Ray_Grid", 1}};
  // Kind 7 is no known method and falls back to the grid tracer without a note. Location 1 means
  // values in cells, 2 values at nodes. One engine serves all cases, so switching between the two
  // locations is covered too.
  for (const auto& c : cases) {
    // The kind is read when the tracer is made, so it has to be set before CreateTracer.
    e.GetTimeParams()->tracerKind = c.kind;
    e.CreateTracer();
    ASSERT_NE(e.GetTracer(), nullptr);
    EXPECT_EQ(e.GetTracer()->GetName(), c.name);
    EXPECT_EQ(e.GetTracer()->ValueLocation(), c.location);
    EXPECT_TRUE(e.TracerNote().empty()) << e.TracerNote();
    // Every method traces the synthetic survey and its step lowers nothing
    // into nonsense: a finite misfit and positive times.
    double misfit = -1;
    // The step returns the location of the values it updated, which must match the tracer's own.
    EXPECT_EQ(e.VelocityStep(&misfit), c.location);
    EXPECT_TRUE(std::isfinite(misfit));
    int timed = 0;
    // A pair without a ray has time 0, which shooting may leave for some pairs, so one positive
    // time is enough here.
    for (double t : e.GetTracer()->TravelTimes().v) timed += t > 0;
    EXPECT_GT(timed, 0) << c.name;
  }
}

TEST(TomoEngine, BootstrapFillsTheCurvesAndKeepsTheObservations) {
  QZ_Tomo2D e;
  e.NewModel("");
  const TomoGrid obs = e.GetObservations()->Tobs;
  EXPECT_EQ(e.Bootstrap(3, 2), 1);
  EXPECT_EQ(e.GetTimeParams()->iterations, 3);
  // The comparison is exact, so the observations must come back bit for bit after the runs.
  EXPECT_EQ(e.GetObservations()->Tobs.v, obs.v);
  EXPECT_GT(e.GetTimeParams()->curves[100], 0);
  EXPECT_NE(e.GetTimeParams()->curves[0], 0);
}
