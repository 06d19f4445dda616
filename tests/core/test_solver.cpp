/*
 * Checks the run settings in QZ_Running and the solution side in QZ_Solution: variable lookup,
 * snapshots, the history file and the tables filled from them. SolverReadBlock feeds project text
 * through a real file to ReadXml, and TwoVarSolution supplies a small solution with known nodes
 * and points. A solution keeps using the QZ_Running it was given, so tests set currentTime there
 * before storing a snapshot or adding a profile. Constructing a solution resets those settings, so
 * they have to be set afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Solver.h"
#include "core/TextReader.h"
#include "platform/MessageRecorder.h"

namespace {

std::string SolverTempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("lv_solver_" + name)).string();
}

// Reads the <solver> block of a small project text.
QZ_Running SolverReadBlock(const std::string& text, bool inside) {
  std::string p = SolverTempPath("project.xml");
  {
    std::ofstream o(p);
    o << text;
  }
  QZ_Running r;
  // A value no test expects, which shows whether a missing dt_max key is replaced by its default.
  r.dtMax = 77;
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p);
  EXPECT_NE(f, nullptr);
  r.ReadXml(f, inside);
  std::filesystem::remove(p);
  return r;
}

// A solution with two output variables over five nodes and three points.
class TwoVarSolution : public QZ_Solution {
public:
  explicit TwoVarSolution(QZ_Running* r) : QZ_Solution(r) {
    // Two variables, three points and one extra value; the record size in the history test, 2 * 3
    // + 1 floats, follows from these.
    AllocateOutputs(2, 3, 1);
    outputs.resize(2);
    // Sized before SetSeries takes their addresses. Resizing the vectors later could move the data
    // and leave the outputs pointing at freed memory.
    pressure.assign(5, 0.0);
    temperature.assign(5, 0.0);
    outputs[0].SetSeries("Pressure", "MPa", pressure.data(), nullptr, 5, 0, 0, 0);
    outputs[1].SetSeries("Temp", "K", temperature.data(), nullptr, 5, 0, 0, 0);
    outputs[0].SetPlotXY(1);
    outputs[1].SetPlotXY(1);
    for (int j = 0; j < 3; ++j) {
      // The points sit at nodes 0, 2 and 4, at distances 10, 20 and 30, so a mix-up of point and
      // node index changes the result.
      obs[j].node = 2 * j;
      obs[j].distance = 10.0f * (j + 1);
    }
    extraDesc.resize(1);
    extraDesc[0].SetAttributes("Q", "kg/s", 0, 0, 1, 1, 0, 0);
    extraValues.assign(1, 0.0);
  }
  std::vector<double> pressure, temperature;
};

}  // namespace

TEST(Solver, RunSettingsFromTheSolverBlock) {
  // The quoted unit and the blanks after the equals signs must both be accepted.
  QZ_Running r = SolverReadBlock(
      "<case>\n<solver>\n<running unit=\"hour\" dt= 0.5 T= 48 />\n<precision eps=1e-7 "
      "/>\n</solver>\n",
      false);
  EXPECT_EQ(r.timeUnit, 2);
  EXPECT_DOUBLE_EQ(r.dt, 0.5);
  EXPECT_DOUBLE_EQ(r.dtCurrent, 0.5);
  EXPECT_DOUBLE_EQ(r.dtMax, 1.0);  // the missing key's default, not the earlier value
  EXPECT_FLOAT_EQ(r.T, 48.0f);
  EXPECT_NEAR(r.eps, 1e-7, 1e-12);

  // The text starts after the opening tag, so the reader is told that it is already inside the
  // block.
  QZ_Running inside = SolverReadBlock("<running unit=sec dt=2 dt_max=4 T=9>\n</solver>\n", true);
  EXPECT_EQ(inside.timeUnit, 4);
  EXPECT_DOUBLE_EQ(inside.dtMax, 4.0);

  QZ_Running none = SolverReadBlock("<case>\n</case>\n<solver>\n<running unit=day dt=3>\n", false);
  EXPECT_EQ(none.timeUnit, 1);
  EXPECT_DOUBLE_EQ(none.dt, 0.01);  // the block after </case is not read
}

TEST(Solver, TimeUnitsAndOutputSteps) {
  QZ_Running r;
  r.timeUnit = 1;
  r.currentTime = 2.5f;
  // The number is padded to nine characters with four decimals, then comes the unit.
  EXPECT_EQ(r.FormatTime(0), "   2.5000 day");
  EXPECT_DOUBLE_EQ(r.ToYears(365.25), 1.0);
  EXPECT_STREQ(r.TimeUnitName(1), "day");
  r.timeUnit = 2;
  EXPECT_STREQ(r.TimeUnitName(0), "h");
  EXPECT_DOUBLE_EQ(r.ToSeconds(2), 7200.0);
  r.saveOutputs = 1;
  r.outputInterval = 10;
  for (int step : {0, 10, 20}) {
    r.stepCount = step;
    EXPECT_TRUE(r.IsOutputStep()) << step;
  }
  r.stepCount = 5;
  EXPECT_FALSE(r.IsOutputStep());
  // Interval 0 means no output, even at step 0; it has to be caught before any remainder is taken,
  // since a remainder by zero is undefined.
  r.outputInterval = 0;
  r.stepCount = 0;
  EXPECT_FALSE(r.IsOutputStep());
}

TEST(Solver, ConstructionResetsTheRunSettings) {
  QZ_Running r;
  // Set before the construction to show that the constructor overwrites the caller's settings
  // through the pointer.
  r.timeUnit = 4;
  r.stepCount = 9;
  TwoVarSolution s(&r);
  EXPECT_EQ(r.timeUnit, 1);
  EXPECT_DOUBLE_EQ(r.dt, 10.0);
  EXPECT_DOUBLE_EQ(r.dtMax, 1000.0);
  EXPECT_EQ(r.stepCount, 0);
  EXPECT_EQ(s.selectedObs, 1);
}

TEST(Solver, VariableLookup) {
  QZ_Running r;
  TwoVarSolution s(&r);
  // The beginning of a name is enough to find it. MESH has an answer of its own, -2, apart from
  // the -1 for an unknown name.
  EXPECT_EQ(s.FindVariable("Pres"), 0);
  EXPECT_EQ(s.FindVariable("temp"), 1);  // equal ignoring case
  EXPECT_EQ(s.FindVariable("MESH"), -2);
  EXPECT_EQ(s.FindVariable("rate"), -1);
  // The menu counts from one, so index 1 is shown as 02.
  EXPECT_EQ(s.VariableMenuText(1), "02:Temp");
  EXPECT_EQ(s.VariableMenuText(-1), "00: none");
  EXPECT_EQ(s.GetVariable(2), nullptr);
}

TEST(Solver, HistoryFileRoundTripAndMismatch) {
  QZ_Running r;
  TwoVarSolution s(&r);
  for (int k = 0; k < 3; ++k) {
    r.currentTime = static_cast<float>(k);
    // Each value encodes its snapshot and node: 22 can only be snapshot 2, node 2.
    for (int n = 0; n < 5; ++n) s.pressure[n] = k * 10 + n;
    s.extraValues[0] = k * 0.5;
    // The snapshot must copy the values, because the next pass overwrites the same vectors and the
    // same time.
    s.StoreSnapshot();
  }
  std::string p = SolverTempPath("history.bin");
  ASSERT_EQ(s.SaveSnapshots(p.c_str(), 1, 0), 1);  // t0 > t1: all
  // Each record is an 8-byte time and seven 4-byte floats, 36 bytes in all. Three of them make up
  // the whole 108 bytes, so the file has no room for counts of its own.
  EXPECT_EQ(std::filesystem::file_size(p), 3u * (8 + 4 * (2 * 3 + 1)));

  TwoVarSolution back(&r);
  ASSERT_EQ(back.LoadSnapshots(p.c_str()), 1);
  ASSERT_EQ(back.snapshots.size(), 3u);
  EXPECT_EQ(back.snapshots[2]->time, 2.0);
  EXPECT_EQ(back.snapshots[2]->values[0][1], 22.0f);  // point 1 reads node 2
  EXPECT_EQ(back.snapshots[1]->extra[0], 0.5f);

  // A solution with other counts refuses the file and keeps its snapshots.
  QZ_Solution other(&r);
  // One variable at four points would need records of 8 + 4 * 4 = 24 bytes, and 108 is not a
  // multiple of 24.
  other.AllocateOutputs(1, 4, 0);
  // The time 42 marks the snapshot that has to survive the refused load.
  other.NewSnapshot()->time = 42;
  platform::MessageRecorder rec;
  EXPECT_EQ(other.LoadSnapshots(p.c_str()), 0);
  EXPECT_TRUE(rec.Saw("does not match"));
  ASSERT_EQ(other.snapshots.size(), 1u);
  EXPECT_EQ(other.snapshots[0]->time, 42.0);

  // Only the snapshot at time 1 lies between 0.5 and 1.5, and the earlier file is replaced, which
  // leaves a single record.
  ASSERT_EQ(s.SaveSnapshots(p.c_str(), 0.5, 1.5), 1);
  EXPECT_EQ(std::filesystem::file_size(p), 1u * (8 + 4 * 7));
  std::filesystem::remove(p);
}

TEST(Solver, ProfileAndTimeSeriesTables) {
  QZ_Running r;
  TwoVarSolution s(&r);
  for (int n = 0; n < 5; ++n) s.pressure[n] = n;
  QZ_MultiVarObj t;
  t.Allocate(4, 10);
  r.currentTime = 1.5f;
  // With true the distances go in as the first column and the pressures as the second. Row 2 is
  // the point at distance 30, which reads node 4.
  EXPECT_EQ(s.AddProfileColumn(&t, true), 2);
  EXPECT_EQ(t.GetColumns()[0][2], 30.0);
  EXPECT_EQ(t.GetColumns()[1][2], 4.0);
  EXPECT_EQ(t.GetColumnVar(1)->name, "Pressure(t= 1.5day)");
  // With false only another column of values is added.
  EXPECT_EQ(s.AddProfileColumn(&t, false), 3);
  EXPECT_EQ(s.AddProfileColumn(&t, false), 3);  // count at capacity - 1: nothing added

  // The table starts over here instead of growing from the three columns already in it.
  EXPECT_EQ(s.FillProfileTable(&t), 3);
  EXPECT_EQ(t.headerCount, 2);
  EXPECT_EQ(t.header[1], "   1.5000 day");

  s.ClearSnapshots();
  for (int k = 0; k < 3; ++k) {
    r.currentTime = static_cast<float>(k);
    s.extraValues[0] = k * 2.0;
    s.StoreSnapshot();
  }
  EXPECT_EQ(s.FillTimeSeriesTable(&t), 2);
  EXPECT_EQ(t.GetColumns()[1][2], 4.0);
  EXPECT_EQ(t.GetColumnVar(0)->name, "time");
  // The two header lines left by the profile table must be gone.
  EXPECT_EQ(t.headerCount, 0);
}
