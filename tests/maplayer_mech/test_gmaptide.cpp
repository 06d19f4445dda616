// The earth-tide layer: its rows and summary, the tidal stress of its series
// against Hooke's law on the solid tide's strain, the tide it adds to the
// Coulomb engine's point report, the 3-D mesh, and the converter program of
// the ocean models started with an argument list (our stand-in).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <filesystem>
#include <sstream>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "earth/Earth.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/mech/GmapTide.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "maplayers/LayerJob.h"
#include "platform/JobControl.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"

namespace {

TEST(TideLayer, RowsSummaryAndSourceChoice) {
  QZ_GmapTide tide;
  EXPECT_EQ(tide.GetOptionRowCount(), 21);
  EXPECT_EQ(tide.GetTitle(), "Earth tides");
  EXPECT_EQ(tide.GetOptionRow(18)->label, "S. CFS");
  EXPECT_EQ(tide.GetOptionRow(20)->value2, 22);
  // With selection 1 the ocean row has no effect on the text. With selection 2 it decides: 1 names
  // both tides, 2 the solid tide, 3 the load, 0 nothing. Meshes and wave group follow only where
  // the load takes part, so {2, 2, 1, 1, 1} still gives plain "Solid tides, ".
  struct Case {
    int selection, ocean, wave;
    double mesh3, mesh4;
    const char* text;
  } cases[] = {
      {0, 1, 1, 1, 0, "Earth tide not selected!"},
      {1, 1, 1, 1, 0, "Solid tides, "},
      {2, 1, 1, 1, 1,
       "Solid tides and ocean load, 3rd Mesh, 4th Mesh, Major(M2,S2,K1,O1,N2,P1,K2,Q1)"},
      {2, 2, 1, 1, 1, "Solid tides, "},
      {2, 3, 4, 0, 0, "Ocean load, All 21 waves"},
      {2, 0, 7, 0, 0, "Not selected."},
  };
  // The cases share one layer, so each writes all five rows and inherits nothing from the case
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tide.GetOptionRow(18)->value = c.selection;
    tide.GetOptionRow(11)->value = c.ocean;
    tide.GetOptionRow(10)->value = c.wave;
    tide.GetOptionRow(7)->value = c.mesh3;
    tide.GetOptionRow(8)->value = c.mesh4;
    // Only rows 18 and 11 are announced. The wave group and the meshes must reach the summary
    // without a call for their own rows.
    tide.OnOptionChanged(18);
    tide.OnOptionChanged(11);
    EXPECT_EQ(tide.SelectionSummary(), c.text);
  }
  // The time rows recompute the Moon age.
  tide.GetOptionRow(3)->value = JulianDayOfDate(2024, 1, 11, 20, 57, 0, 0);
  // Zone 0 makes the date in row 3 UT. The age comes back in value2 of this same row, so writing
  // value here does not disturb it.
  tide.GetOptionRow(4)->value = 0;
  EXPECT_EQ(tide.OnOptionChanged(3), 1);
  // The age is in days and must restart at the new moon: a value near the end of the cycle, about
  // 29.5, would fail.
  EXPECT_NEAR(tide.GetOptionRow(4)->value2, 0.0, 0.6);  // new moon of 2024-01-11
}

TEST(TideLayer, StressSeriesIsHookesLawOnTheSolidTideStrain) {
  QZ_GmapTide tide;
  QZ_Coulomb model;
  // The layer takes its elastic constants from this model. The test reads lambda and mu from the
  // same model below, so both sides use the same rock.
  tide.coulomb = &model;
  const double base = JulianDayOfDate(2016, 4, 15, 0, 0, 0, 0);
  tide.GetOptionRow(3)->value = base;
  tide.GetOptionRow(4)->value = 0;
  tide.GetOptionRow(5)->value = 0;  // 0 days: a one-day series
  // The step is in minutes: one day at 60 gives 1440 / 60 = 24 rows.
  tide.GetOptionRow(5)->value2 = 60;
  // Row 6 holds the item that command 1 runs. Item 2 is the own solid tide with the stress
  // columns.
  tide.GetOptionRow(6)->value = 2;
  QZ_MultiVarObj table;
  ASSERT_EQ(tide.RunOption(nullptr, 1, &table), -1);
  ASSERT_EQ(table.dataRowCount, 24);
  EXPECT_EQ(table.columnCount, 23);
  double** c = table.GetColumns();
  QZ_EarthLayer layer;
  model.GetEarth()->GetLayerAtDepth(-500, layer);
  const double lam = layer.lambda, mu = layer.mu;
  QZ_SolidTides own;
  double largest = 0;
  // Rows 0, 6, 12 and 18 are checked, six hours apart, so the samples fall in different parts of
  // the tidal cycle.
  for (int i = 0; i < 24; i += 6) {
    QZ_DateTime dt;
    JulianDayToDateTime(base + i / 24.0, dt, 0);
    QZ_TideRecord t;
    // Rows 1 and 2 were not set, so this latitude, longitude and height must equal the layer's
    // default site. Changing those defaults breaks the comparison.
    ASSERT_EQ(own.SolidTideAt(30.1901, 104.033, 500, dt, 0, t, 1), 1);
    const double exx = t.v[QZ_TideRecord::kEew], eyy = t.v[QZ_TideRecord::kEns],
                 ezz = t.v[QZ_TideRecord::kEzz];
    const double vol = exx + eyy + ezz;
    const double sxx = 2 * mu * exx + lam * vol, syy = 2 * mu * eyy + lam * vol;
    // The shear strain is the tensor component, half the engineering shear, hence the factor 2 mu.
    // Shear has no lambda term because it does not change the volume.
    const double sxy = 2 * mu * t.v[QZ_TideRecord::kExy];
    // The tolerance is relative with a small absolute floor. Without the floor a stress passing
    // through zero would demand an exact match. Columns 14, 15 and 17 are xx, yy and xy.
    EXPECT_NEAR(c[14][i], sxx, 1e-6 * std::fabs(sxx) + 1e-9);
    EXPECT_NEAR(c[15][i], syy, 1e-6 * std::fabs(syy) + 1e-9);
    EXPECT_NEAR(c[17][i], sxy, 1e-6 * std::fabs(sxy) + 1e-9);
    largest = std::max(largest, std::fabs(sxx));
  }
  // This lower bound is needed because the comparisons above would also pass if both sides were
  // zero.
  EXPECT_GT(largest, 10.0);  // tidal stresses are kPa-scale
  EXPECT_LT(largest, 20000.0);
  // 1000 days are cut to 400.
  tide.GetOptionRow(5)->value = 1000;
  // One row a day makes the row count equal the number of days kept: 400 here, where an uncut
  // series would give 1000.
  tide.GetOptionRow(5)->value2 = 1440;
  tide.GetOptionRow(6)->value = 0;
  ASSERT_EQ(tide.RunOption(nullptr, 1, &table), -1);
  EXPECT_EQ(table.dataRowCount, 400);
}

TEST(TideLayer, PointReportAddsTheTideOnlyWhenSelected) {
  QZ_GmapTide tide;
  QZ_Coulomb c;
  // The projection takes longitude first, while SolidTideAt takes latitude first. The centre is
  // the origin of x and y, so the report at (0, 0) is compared with the tide at 36 N, 140 E.
  c.geoProj = std::make_unique<QZ_GeoProj>(140.0, 36.0);
  std::vector<QZ_Gmap*> layers = {&tide};
  // The engine holds a pointer to this vector, so the vector and the layer in it must stay alive
  // during the reports.
  c.mapLayers = &layers;
  const double t = JulianDayOfDate(2011, 3, 11, 5, 46, 0, 0);
  QZ_Vector3D u;
  double strain[6], stress[6], result[4];
  // With no tide chosen the uplift is zero, so whatever the second report gives is the tide alone.
  c.PointReport(0, 0, -1000, nullptr, u, strain, stress, result, t, 1, "");
  EXPECT_EQ(u.z, 0);
  tide.GetOptionRow(18)->value = 1;
  tide.OnOptionChanged(18);
  c.PointReport(0, 0, -1000, nullptr, u, strain, stress, result, t, 1, "");
  QZ_SolidTides own;
  QZ_DateTime dt;
  JulianDayToDateTime(t, dt, 0);
  QZ_TideRecord r;
  own.SolidTideAt(36.0, 140.0, -1000, dt, 0, r, 1);
  EXPECT_NEAR(u.z, r.v[QZ_TideRecord::kUp], 1e-9);
  // Strains are far smaller than displacements, hence the much tighter tolerance. Index 0 is the
  // east-west strain and index 5 the horizontal shear.
  EXPECT_NEAR(strain[0], r.v[QZ_TideRecord::kEew], 1e-15);
  EXPECT_NEAR(strain[5], r.v[QZ_TideRecord::kExy], 1e-15);
  EXPECT_GT(std::fabs(u.z), 1e-3);
}

// The engine's four requests: nothing and 0 while the layer is no source;
// once chosen, the tide of the middle node added to every node of a grid
// and every row of a table, the tide at each sample of an event window.
TEST(TideLayer, EveryRequestAddsTheTideOrNothing) {
  namespace R = QZ_ResultColumn;
  QZ_GmapTide tide;
  QZ_GeoProj proj(140.0, 36.0);
  const double t = JulianDayOfDate(2016, 4, 15, 16, 25, 0, 0);
  QZ_SolidTides own;
  // The expected uplift at the projection centre, 5 km down, computed without the layer. All four
  // requests are measured against it.
  auto up = [&](double time) {
    QZ_DateTime dt;
    JulianDayToDateTime(time, dt, 0);
    QZ_TideRecord r;
    own.SolidTideAt(36.0, 140.0, -5000, dt, 0, r, 1);
    return r.v[QZ_TideRecord::kUp];
  };
  for (int selection : {0, 1}) {
    SCOPED_TRACE(selection);
    tide.GetOptionRow(18)->value = selection;
    tide.OnOptionChanged(18);
    // A grid of 3 x 3 nodes around the centre, 5 km deep.
    float cells[R::Count][3][3] = {};
    float* rows[R::Count][3];
    float** grid[R::Count];
    // The request takes a table of pointers to rows of pointers, so both levels are built here
    // over the plain array. The values stay in cells, where the checks read them.
    for (int k = 0; k < R::Count; ++k) {
      for (int i = 0; i < 3; ++i) rows[k][i] = cells[k][i];
      grid[k] = rows[k];
    }
    // The nodes lie 1 km apart and node (1, 1) falls on the centre, so the middle node's tide is
    // exactly up(t).
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        cells[R::X][i][j] = 1000.0f * (i - 1), cells[R::Y][i][j] = 1000.0f * (j - 1),
        cells[R::Z][i][j] = -5000;
    QZ_CoulombSection section;
    section.table = grid, section.rows = 3, section.cols = 3, section.projection = &proj;
    section.time = t;
    // Each request returns 0 when the layer is no source and 1 when it added a tide, which is why
    // the selection itself is the expected value.
    EXPECT_EQ(tide.ComputeOnSection(section), selection);
    // A table of three points.
    double columns[R::Count][3] = {};
    double* table[R::Count];
    for (int k = 0; k < R::Count; ++k) table[k] = columns[k];
    // The x values are -500, 0 and 500 with y left at zero, so the middle row again sits on the
    // centre.
    for (int i = 0; i < 3; ++i) columns[R::X][i] = 500.0 * (i - 1), columns[R::Z][i] = -5000;
    QZ_CoulombPoint points;
    points.table = table, points.count = 3, points.projection = &proj, points.time = t;
    EXPECT_EQ(tide.ComputeAtPoint(points), selection);
    // One mesh receiver.
    QZ_Vector3D u;
    double strain[6] = {};
    QZ_CoulombMesh receiver;
    // x and y are not set, and the check expects the tide of the centre, so the test relies on
    // their defaults being zero.
    receiver.z = -5000, receiver.displacement = &u, receiver.strain = strain;
    receiver.projection = &proj, receiver.time = t;
    EXPECT_EQ(tide.ComputeOnMesh(receiver), selection);
    // An event window of three samples ten minutes apart.
    double window[10][3] = {{-10 / 1440.0, 0, 10 / 1440.0}};
    // Row 0 holds the sample times in days relative to the event time, so -10 / 1440 is ten
    // minutes before it. Row 3 receives the uplift. The other rows start at zero, so anything
    // found there was added by the request.
    double* windowRows[10];
    for (int k = 0; k < 10; ++k) windowRows[k] = window[k];
    QZ_CoulombEvents events;
    events.z = -5000, events.table = windowRows, events.count = 3, events.projection = &proj;
    events.time = t;
    EXPECT_EQ(tide.ComputeForEvents(events), selection);
    const double middle = selection ? up(t) : 0.0;
    for (int i = 0; i < 3; ++i) {
      // The corner nodes are about 1.4 km from the centre yet get the same value. The grid holds
      // floats, so its tolerance is wider than that of the double tables.
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(cells[R::Uz][i][j], middle, 1e-7);
      EXPECT_NEAR(columns[R::Uz][i], middle, 1e-9);
      // Unlike the grid and the table, each sample has its own instant, so the expected value is
      // computed again for each.
      EXPECT_NEAR(window[3][i], selection ? up(t + window[0][i]) : 0.0, 1e-9);
    }
    EXPECT_NEAR(u.z, middle, 1e-9);
    if (selection) {
      EXPECT_GT(std::fabs(middle), 1e-3);
      // The first and last samples are 20 minutes apart. Equal values would mean that one instant
      // had been used for the whole window.
      EXPECT_NE(window[3][0], window[3][2]);
    }
  }
}

TEST(TideLayer, MeshOfTheTideOverTheRegion) {
  QZ_GmapTide tide;
  tide.GetOptionRow(13)->value = 5, tide.GetOptionRow(13)->value2 = 4;
  tide.GetOptionRow(15)->value = 1;  // one level between Zd and Zu
  QZ_GeoProj proj(140.0, 36.0);
  proj.SetRegion(139, 141, 35, 37, -20000, 0);
  // CreateLayer hands over ownership, so the result goes straight into a unique_ptr. The mesh
  // pointer below only borrows it.
  std::unique_ptr<QZ_Gmap> g(tide.CreateLayer(&proj, 5));
  auto* mesh = dynamic_cast<QZ_GmapMesh*>(g.get());
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->nx, 5);
  EXPECT_EQ(mesh->ny, 4);
  EXPECT_EQ(mesh->nz, 1);
  EXPECT_EQ(mesh->varCount, 11);
  EXPECT_EQ(mesh->GetTitle().rfind("Tide at ", 0), 0u);
  QZ_SolidTides own;
  QZ_DateTime dt;
  // The base time is local, so the zone in hours is taken off as a fraction of a day to reach UT.
  JulianDayToDateTime(tide.baseTime - tide.zone / 24.0, dt, 0);
  QZ_TideRecord r;
  // Node (1, 1, 0) worked out by hand: 5 nodes over 2 degrees of longitude are 0.5 apart, giving
  // 139.5. 4 nodes over 2 degrees of latitude are 2/3 apart, giving 35.667. A single level lies
  // midway between -20000 and 0.
  own.SolidTideAt(35.0 + 2.0 / 3.0, 139.5, -10000, dt, 0, r, 1);
  // The mesh holds millimetres and the tide record metres, hence the factor 1000.
  EXPECT_NEAR(mesh->Var(3)[mesh->CellIndex(1, 1, 0)], r.v[QZ_TideRecord::kUp] * 1000, 1e-3);
  EXPECT_EQ(tide.CreateLayer(&proj, 4), nullptr);
}

TEST(TideLayer, OceanModelsConvertedByTheProgramOneByOne) {
  QTemporaryDir home, dir;
  // The settings folder is redirected before the first write, so the converter path goes into a
  // temporary folder.
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::Profile::SetString("Settings", "SpotlModcon", LV_MODCON_STANDIN);
  const std::string f = dir.path().toStdString();
  std::filesystem::create_directories(f + "/ascii");
  std::ofstream(f + "/ascii/m2.asc") << "M2 model\n";
  std::ofstream(f + "/ascii/o1 load.asc") << "O1 model\n";
  // A hidden file must be left out even though its ending matches. The count of 2 and the log both
  // depend on that.
  std::ofstream(f + "/ascii/.hidden.asc") << "x\n";
  QZ_GmapTide tide;
  EXPECT_EQ(tide.ConvertOceanModels(f), 2);
  std::ifstream log(f + "/modcon_standin.log");
  std::stringstream s;
  s << log.rdbuf();
  // The paths are relative to the chosen folder, the output keeps the input's name with the ending
  // .bin, and m2 comes before o1.
  EXPECT_EQ(s.str(), "f ascii/m2.asc ascii/m2.bin\nf ascii/o1 load.asc ascii/o1 load.bin\n");
  // The log separates its words with spaces, so it cannot show by itself that a name containing a
  // space stayed one argument. Finding the output under its full name does.
  std::ifstream bin(f + "/ascii/o1 load.bin");
  std::string first;
  std::getline(bin, first);
  EXPECT_EQ(first, "MODCON-STANDIN");
  // A converter that cannot be started is said.
  platform::Profile::SetString("Settings", "SpotlModcon", f + "/no-such-program");
  // A failed start gives -1, which stays distinct from a count of converted files.
  EXPECT_EQ(tide.ConvertOceanModels(f), -1);
  platform::Profile::SetFolderForTests({});
}

}  // namespace

#include "maplayers/mech/GmapPsEqmt.h"

namespace {

// A mechanism at 36 N 140 E, 10 km deep, at Julian day jd (UT).
std::unique_ptr<QZ_EQMT> TidalEvent(double jd) {
  auto m = std::make_unique<QZ_EQMT>();
  int y, mo, d, h, mi;
  float s;
  JulianDayToDate(jd, y, mo, d, h, mi, s, 0);
  m->eventYear = std::int16_t(y), m->eventMonth = std::uint8_t(mo), m->eventDay = std::uint8_t(d);
  m->eventHour = std::uint8_t(h), m->eventMinute = std::uint8_t(mi), m->eventSecond = s;
  // Event and centroid get the same place, so the result does not depend on which of the two is
  // used.
  m->eventLongitude = 140, m->eventLatitude = 36, m->eventDepthKm = 10, m->Mw = 5;
  m->centroidLongitude = 140, m->centroidLatitude = 36, m->centroidDepthKm = 10;
  m->SetStrikeDipRake(0.3, 0.8, 1.2);
  return m;
}

TEST(TidalPhase, EventsAtPeaksTroughsAndRises) {
  QZ_GmapTide tide;
  QZ_Coulomb c;
  c.geoProj = std::make_unique<QZ_GeoProj>(140.0, 36.0);
  std::vector<QZ_Gmap*> layers = {&tide};
  c.mapLayers = &layers;
  std::vector<QZ_EQMT*> none;
  // The list is empty as well, but the missing source alone must give 0.
  EXPECT_EQ(c.EventsTidalPhaseByMechanism(none, 0, 0, 2), 0);  // no tide source yet
  tide.GetOptionRow(18)->value = 1;
  tide.OnOptionChanged(18);
  // The volume strain at the site, minute by minute over a day (own tide).
  const double t0 = JulianDayOfDate(2016, 4, 15, 0, 0, 0, 0);
  QZ_SolidTides own;
  std::vector<double> vol(1440);
  for (int k = 0; k < 1440; ++k) {
    QZ_DateTime dt;
    JulianDayToDateTime(t0 + k / 1440.0, dt, 0);
    QZ_TideRecord r;
    own.SolidTideAt(36.0, 140.0, -10000, dt, 0, r, 1);
    vol[std::size_t(k)] =
        r.v[QZ_TideRecord::kEew] + r.v[QZ_TideRecord::kEns] + r.v[QZ_TideRecord::kEzz];
  }
  // A peak and a trough well inside the day, and the mid-rise after the trough.
  int peak = 200, trough = 200;
  // The search keeps 200 minutes away from both ends of the day, because the first or last sample
  // could be the largest without being a real crest.
  for (int k = 200; k < 1240; ++k) {
    if (vol[std::size_t(k)] > vol[std::size_t(peak)]) peak = k;
    if (vol[std::size_t(k)] < vol[std::size_t(trough)]) trough = k;
  }
  int rise = trough;
  // Six hours after the trough is about half a semidiurnal cycle, near the next crest, so the mean
  // of the two values marks the middle of the rise. The min keeps the index inside the 1440
  // samples.
  const double mid =
      (vol[std::size_t(trough)] + vol[std::size_t(std::min(trough + 360, 1439))]) / 2;
  while (rise < 1439 && vol[std::size_t(rise)] < mid) ++rise;
  std::vector<std::unique_ptr<QZ_EQMT>> owned;
  owned.push_back(TidalEvent(t0 + peak / 1440.0));
  owned.push_back(TidalEvent(t0 + trough / 1440.0));
  owned.push_back(TidalEvent(t0 + rise / 1440.0));
  owned.push_back(TidalEvent(t0));
  owned.back()->eventYear = 300;  // out of range
  std::vector<QZ_EQMT*> events;
  for (auto& e : owned) events.push_back(e.get());
  // The event with the bad year must not stop the run: the call still returns 1 and that event
  // alone is marked -999.
  ASSERT_EQ(c.EventsTidalPhaseByMechanism(events, 0, 0, 2), 1);
  EXPECT_EQ(events[0]->eventTidalPhase, 0);
  // A trough is -180, not 180. The phase is negative while the strain rises, 0 at the crest and
  // positive while it falls.
  EXPECT_EQ(events[1]->eventTidalPhase, -180);
  // The middle of a rise would be -90 on a pure cosine. The real tide mixes several periods, so 30
  // degrees are allowed on either side.
  EXPECT_LT(events[2]->eventTidalPhase, -60);
  EXPECT_GT(events[2]->eventTidalPhase, -120);
  EXPECT_EQ(events[3]->eventTidalPhase, -999);
  // The phase rule on closed-form samples: a cosine cycle of 12 h.
  std::vector<double> q(180);
  // Samples are 10 minutes apart with the event at index 90, so a 720-minute cycle advances 5
  // degrees per sample. For phase -90 the crest comes 18 samples later, at index 108; for 45 it
  // came 9 earlier, at index 81.
  for (double phase : {-150.0, -90.0, -30.0, 45.0, 120.0}) {
    for (int k = 0; k < 180; ++k)
      q[std::size_t(k)] =
          std::cos((phase + (k - 90) * 10.0 / 720.0 * 360.0) * 3.141592653589793 / 180);
    EXPECT_NEAR(QZ_Coulomb::TidalPhaseOfSamples(q.data()), phase, 1.0) << phase;
  }
  // The table of every plane choice and quantity.
  QZ_MultiVarObj table;
  ASSERT_EQ(c.TidalPhaseTable(events, 0, table), 1);
  EXPECT_EQ(table.columnCount, 29);
  EXPECT_EQ(table.dataRowCount, 4);
  EXPECT_EQ(table.header[0], "Tidal pahse (Solid Earth tide)\n");
  EXPECT_EQ(table.GetColumns()[1][0], 0);  // TP(Ev:F0) of the peak event
}

TEST(TidalPhase, MechanismLayerCommandUsesTheHostModel) {
  QTemporaryDir dir;
  const std::string p = dir.path().toStdString() + "/one_csv.txt";
  std::ofstream(p) << "! CSV formatted file, time zone: 0\n"
                      "2016/04/15 16:25:00, 140.0, 36.0, 10, 7.0, 30, 60, 90\n";
  QZ_GmapPs_EQMT layer(p, "one");
  ASSERT_EQ(layer.ReadFile(0), 1);
  layer.GetOptionRow(17)->value = 2;
  platform::MessageRecorder messages;
  // Without a host model the command returns 0 and leaves exactly one message, caught by the
  // recorder made just before.
  EXPECT_EQ(layer.RunOption(nullptr, 17, nullptr), 0);  // no host model
  ASSERT_EQ(messages.texts.size(), 1u);
  QZ_GmapTide tide;
  tide.GetOptionRow(18)->value = 1;
  tide.OnOptionChanged(18);
  QZ_Coulomb c;
  c.geoProj = std::make_unique<QZ_GeoProj>(140.0, 36.0);
  std::vector<QZ_Gmap*> layers = {&tide};
  c.mapLayers = &layers;
  layer.coulomb = &c;
  EXPECT_EQ(layer.RunOption(nullptr, 17, nullptr), 1);
  // The range also excludes -999, the mark of an event without a phase.
  EXPECT_GE(layer.mechanisms[0]->eventTidalPhase, -180);
  EXPECT_LE(layer.mechanisms[0]->eventTidalPhase, 180);
  // The phase is kept both in the mechanism and in the quake list, and the two must agree.
  EXPECT_EQ(layer.quakes[0].tidalPhase, layer.mechanisms[0]->eventTidalPhase);
  EXPECT_EQ(layer.tidalFlag, 1);
}

// For a caller that runs jobs the row's tidal phases (the layer's own, item
// 0, and the host model's, items 1 to 4) wait as a job: the work on copies
// leaves the layer alone, and when it has ended the layer holds the phases
// (and the table) of the same command run directly; a stopped job changes
// nothing.
TEST(TidalPhase, MechanismLayerRowAsAJobMatchesTheDirectRun) {
  QTemporaryDir dir;
  const std::string p = dir.path().toStdString() + "/six_csv.txt";
  {
    // The inner scope closes the stream, so the file is completely written before a layer reads
    // it.
    std::ofstream f(p);
    f << "! CSV formatted file, time zone: 0\n";
    // Hour, longitude and dip change with i, so the events differ and a result stored under the
    // wrong index can show up.
    for (int i = 0; i < 6; ++i)
      f << "2016/04/15 " << 10 + i << ":25:00, " << 140.0 + 0.1 * i << ", 36.0, 10, 6.0, 30, "
        << 40 + 5 * i << ", 90\n";
  }
  QZ_GmapTide tide;
  tide.GetOptionRow(18)->value = 1;
  tide.OnOptionChanged(18);
  QZ_Coulomb c;
  c.geoProj = std::make_unique<QZ_GeoProj>(140.0, 36.0);
  std::vector<QZ_Gmap*> layers = {&tide};
  c.mapLayers = &layers;
  platform::MessageRecorder messages;
  for (int item = 0; item <= 4; ++item) {
    SCOPED_TRACE(item);
    QZ_GmapPs_EQMT direct(p, "direct"), asJob(p, "job");
    for (QZ_GmapPs_EQMT* l : {&direct, &asJob}) {
      ASSERT_GT(l->ReadFile(0), 0);
      ASSERT_EQ(l->mechanisms.size(), 6u);
      l->coulomb = &c;
      l->GetOptionRow(17)->value = item;
    }
    QZ_MultiVarObj directTable, jobTable;
    EXPECT_EQ(direct.RunOption(nullptr, 17, &directTable), 1);
    // The flag is raised only around the call. With it RunOption prepares a job and returns
    // kQZ_RunJob instead of computing.
    asJob.runsJobs = true;
    ASSERT_EQ(asJob.RunOption(nullptr, 17, &jobTable), kQZ_RunJob);
    asJob.runsJobs = false;
    QZ_LayerJob job;
    ASSERT_TRUE(asJob.TakeJob(job));
    QZ_LayerJob none;
    EXPECT_FALSE(asJob.TakeJob(none));  // taken once
    EXPECT_EQ(asJob.tidalFlag, 0);
    // A stopped run changes nothing.
    {
      QZ_LayerJob again;
      asJob.runsJobs = true;
      ASSERT_EQ(asJob.RunOption(nullptr, 17, &jobTable), kQZ_RunJob);
      asJob.runsJobs = false;
      ASSERT_TRUE(asJob.TakeJob(again));
      // The first argument says that the run was stopped. done then returns 0 and must leave the
      // layer untouched.
      EXPECT_EQ(again.done(true, ""), 0);
      EXPECT_EQ(asJob.tidalFlag, 0);
      // The job that was just ended as stopped replaces the first one and is run in full below.
      job = std::move(again);
    }
    platform::JobControl control;
    // work must come before done: it computes on copies, and done then moves the results into the
    // layer and into jobTable, which therefore has to outlive the job.
    job.work(control);
    EXPECT_EQ(job.done(false, ""), 1);
    EXPECT_EQ(asJob.tidalFlag, 1);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(asJob.mechanisms[i]->eventTidalPhase, direct.mechanisms[i]->eventTidalPhase) << i;
      EXPECT_EQ(asJob.quakes[i].tidalPhase, direct.quakes[i].tidalPhase) << i;
    }
    // The sizes are asserted first because the loops below index both tables by the direct table's
    // size.
    ASSERT_EQ(jobTable.columnCount, directTable.columnCount);
    ASSERT_EQ(jobTable.dataRowCount, directTable.dataRowCount);
    for (int col = 0; col < directTable.columnCount; ++col)
      for (int r = 0; r < directTable.dataRowCount; ++r)
        ASSERT_EQ(jobTable.GetColumns()[col][r], directTable.GetColumns()[col][r])
            << col << " " << r;
  }
}

}  // namespace
