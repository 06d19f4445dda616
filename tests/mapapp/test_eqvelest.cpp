// The event layer's files for the joint run and for VelEst on a small
// network: columns against the published formats (the VelEst user's guide
// layouts, the JHD station and phase cards), weight codes, the reference
// station, six-character names kept apart, a model written from a copy of
// the earth model; the outside VelEst (our stand-in) started in its folder
// with its output in out.txt, a missing program reported; and the initial
// 3-D model over the map region.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "earth/LayeredEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/Profile.h"
#include "waveform/WaveData.h"

namespace {

// A file that is absent or still empty comes back as an empty vector, so the size checks below
// fail cleanly and the wait for the outside program can call this repeatedly.
std::vector<std::string> EqVelEstLines(const std::string& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Five stations (the third nearest the centre, one south of the equator
// and one with a ten-character key whose last six characters another
// station's key ends with) and two events: one picked at all five, one at
// three stations only.
struct EqVelEstFixture {
  // The event layer is given the addresses of its sibling members net and model, so a fixture has
  // to stay where it was built; a copy would still point into the first one.
  QZ_GmapSeisNet net{"", "Seis Net"};
  QZ_GmapSeisEvt evt{"", "Seismic Events"};
  QZ_Earth_LayEHS model{3e10, 3e10};
  QZ_GeoProj proj{104.0, 0.2};
  EqVelEstFixture() {
    model.SetModelFourLayer();
    evt.SetSeisNetLayer(&net);
    evt.earthModel = &model;
    proj.SetCentre(104.0, 0.2);
    proj.SetRegion(103.5, 104.5, -0.3, 0.7, 0, 0);
    struct S {
      const char *net, *sta;
      float lon, lat, elev;
    };
    // Elevations are in metres. MID lies about 0.014 degrees from the centre and the others 0.2
    // degrees or more, so the reference choice is unambiguous. SCLONGNAME and XXLONGNAME both end
    // in NGNAME, which forces the name clash.
    const S st[] = {{"SC", "AAA", 103.8f, 0.5f, 120.4f},
                    {"SC", "LONGNAME", 104.3f, 0.4f, 10},
                    {"SC", "MID", 104.01f, 0.21f, 350.2f},
                    {"XX", "LONGNAME", 103.9f, -0.1f, 0},
                    {"SC", "EEE", 104.2f, -0.2f, 50}};
    for (const S& s : st) {
      auto c = std::make_unique<CStationObj>(s.net, s.sta);
      c->longitude = s.lon, c->latitude = s.lat, c->elevation = s.elev;
      c->tpCor = 0.11f, c->tsCor = 0.22f;
      net.stations.push_back(std::move(c));
    }
    for (int e = 0; e < 2; ++e) {
      // The minute differs per event, so insertion by time has a definite order: id 11 at 04:05,
      // then id 12 at 04:06.
      QZ_EqEvent q;
      q.year = 2009, q.month = 7, q.day = 3, q.hour = 4, q.minute = 5 + e, q.second = 6.5f;
      q.latitude = 0.2, q.longitude = 104.05, q.depth = 8, q.magnitude = 2.5f;
      QZ_SeisEvtData d;
      d.id = 11 + e;
      const int n = e == 0 ? 5 : 3;
      for (int k = 0; k < n; ++k) {
        for (int ph = 0; ph < 2; ++ph) {
          // This leaves event 11 with nine picks, four P and five S, and the last station without
          // a P time.
          if (k == 4 && ph == 0) continue;  // station 5 picked for S only
          QZ_PhasePick p;
          std::snprintf(p.station, sizeof p.station, "%s%s", st[k].net, st[k].sta);
          p.phase[0] = ph ? 'S' : 'P';
          // Each time identifies its pick: P at station k comes at 1 + k seconds and S one second
          // later, so MID (k = 2) has 3.00 and 4.00.
          p.time = 1.0f + k + ph;
          p.weight = k == 1 ? 0.7f : (k == 2 ? 0.5f : 1.0f);
          d.picks.push_back(p);
        }
      }
      evt.InsertEventByTime(q, std::move(d));
    }
  }
};

}  // namespace

TEST(EqVelEst, JhdInputFilesFollowTheirCards) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString() + "/";
  EqVelEstFixture f;
  EXPECT_EQ(f.evt.WriteJhdStationFile(d + "station.txt", &f.proj, nullptr), 5);
  const auto st = EqVelEstLines(d + "station.txt");
  ASSERT_EQ(st.size(), 7u);
  EXPECT_EQ(st[0], "' STATIONS for JHD. ELEVETION in km.'");
  EXPECT_EQ(st[1], "5     ");
  // Latitude comes before longitude, and 120.4 m becomes 0.120 km. The tail of 103.800003 is the
  // float value of 103.8 printed to six decimals.
  EXPECT_EQ(st[2], "'SCAAA' 0.500000 103.800003 0.120  0 0");
  EXPECT_EQ(f.evt.WriteJhdPhaseFile(d + "phase.txt", &f.proj, nullptr), 1)
      << "an event at three stations is not written";
  const auto ph = EqVelEstLines(d + "phase.txt");
  // Two heading lines, the event's own line, one row for each of its five stations and the closing
  // hypocentre row.
  ASSERT_EQ(ph.size(), 2u + 1 + 5 + 1);
  EXPECT_EQ(ph[1], "1         !number of earthquakes");
  EXPECT_EQ(ph[2], " 11 5");
  EXPECT_EQ(ph[4], "'SCLONGNAME' 2.00 1  3.00 1") << "weight 0.7 gives code 1";
  EXPECT_EQ(ph[5], "'SCMID' 3.00 2  4.00 2") << "weight 0.5 gives code 2";
  // The missing P keeps its columns, filled with time -1.00 and code 4, so that S stays in second
  // place.
  EXPECT_EQ(ph[7], "'SCEEE' -1.00 4  6.00 0") << "an S-only station";
  // The hypocentre row puts longitude before latitude, the reverse of the station card.
  EXPECT_EQ(ph[8], "0.0 104.0500 0.2000 8.0000  0");
  // A cancelled folder writes nothing.
  EXPECT_EQ(f.evt.WriteJhdInputs("", &f.proj, 1), 0);
}

TEST(EqVelEst, VelEstFilesFollowTheGuideFormats) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  EqVelEstFixture f;
  const std::string cwd = std::filesystem::current_path().string();
  // Taken before the write, because the velocity file starts from a raised first top; a writer
  // that adjusted the model in place would show up in the comparison.
  const double top0 = f.model.layers[0].topDepth;
  ASSERT_EQ(f.evt.WriteVelEstInputs(d, &f.proj, nullptr), 1) << f.evt.LastError();
  EXPECT_EQ(f.model.layers[0].topDepth, top0) << "the earth model itself stays as it was";
  // The reference is an index counted from 0, so 2 is MID, the third station.
  EXPECT_EQ(f.evt.velEstReference, 2);
  const auto st = EqVelEstLines(d + "/VelEst_in_station.txt");
  // The format line, five stations and a closing blank line.
  ASSERT_EQ(st.size(), 7u);
  EXPECT_EQ(st[0], "(a6,f7.4,a1,1x,f8.4,a1,1x,i4,1x,i1,1x,i3,1x,f5.2,2x,f5.2) ");
  // (a6,f7.4,a1,1x,f8.4,a1,1x,i4,1x,i1,1x,i3,1x,f5.2,2x,f5.2)
  EXPECT_EQ(st[1], "SCAAA  0.5000N 103.8000E 0120 1 001  0.11   0.22   1");
  EXPECT_EQ(st[2], "NGNAME 0.4000N 104.3000E 0010 1 002  0.11   0.22   1");
  EXPECT_EQ(st[3], "SCMID  0.2100N 104.0100E 0350 1 006  0.11   0.22   1") << "the reference";
  EXPECT_EQ(st[4].substr(0, 6), "NGNAM1") << "six-character names stay apart";
  // The hemisphere letter carries the sign: latitude -0.1 is written as 0.1000 with S.
  EXPECT_EQ(st[4].substr(6, 8), " 0.1000S");
  EXPECT_EQ(st[6], std::string(16, ' '));
  const auto ph = EqVelEstLines(d + "/VelEst_in_phase.txt");
  ASSERT_GE(ph.size(), 4u);
  EXPECT_EQ(ph[0], "090703 0405  6.50  0.2000N 104.0500E    8.00   2.50   0    11");
  // A pick takes 14 characters (name 6, phase 1, weight code 1, time 6) and a line holds six
  // picks, so the nine picks of event 11 split into six and three.
  EXPECT_EQ(ph[1],
            "SCAAA P0  1.00SCAAA S0  2.00NGNAMEP1  2.00NGNAMES1  3.00SCMID P2  3.00SCMID S2  "
            "4.00");
  // Picks use the same altered name as the station file; with NGNAME here they would be matched to
  // the wrong station.
  EXPECT_EQ(ph[2], "NGNAM1P0  4.00NGNAM1S0  5.00SCEEE S0  6.00");
  EXPECT_EQ(ph[3], "    ");
  EXPECT_EQ(ph.back(), "9999");
  const auto vel = EqVelEstLines(d + "/VelEst_in_velocity.txt");
  const int L = f.model.layerCount;
  // One heading, then a P block and an S block, each with one line ahead of its L layer rows;
  // vel[2] is therefore the first P layer.
  ASSERT_EQ(int(vel.size()), 1 + 2 * (L + 1));
  EXPECT_EQ(vel[0], " " + std::string() + " Ref.station 2");
  EXPECT_EQ(vel[2].substr(vel[2].size() - 1), "P");
  // The first top above the highest station, 350.2 m taken up to 351 m.
  EXPECT_NE(vel[2].find("  -0.35    001.00 P"), std::string::npos) << vel[2];
  const auto cmn = EqVelEstLines(d + "/VelEst.cmn");
  ASSERT_GE(cmn.size(), 60u);
  // East longitude is written negative in this file, so the centre 104.0 appears as -104.0000.
  EXPECT_EQ(cmn[6], "  0.2000     -104.0000      0            0.000      0     0.00       0");
  // The leading 2 counts both events, including the one the joint run's phase file leaves out.
  EXPECT_EQ(cmn[8], "    2     0      0.0") << "three stations are enough here";
  EXPECT_EQ(cmn[12], "   200.0     0       -0.20       0.20    5.00       0");
  EXPECT_EQ(cmn[16], "      0.01    0.01      0.01     1.00     0.01");
  EXPECT_EQ(cmn[18], "       1       0       0           1            0");
  EXPECT_EQ(cmn[24], "    0.010      5          1");
  EXPECT_EQ(cmn.back(), "******* END OF THE CONTROL-FILE FOR PROGRAM  V E L E S T  *******");
  // nSP 0: no S phase.
  f.evt.velEst.nSP = 0;
  ASSERT_EQ(f.evt.WriteVelEstInputs(d, &f.proj, nullptr), 1);
  // Without S the station SCEEE drops out entirely, and the four remaining picks fit on one line.
  EXPECT_EQ(EqVelEstLines(d + "/VelEst_in_phase.txt")[1],
            "SCAAA P0  1.00NGNAMEP1  2.00SCMID P2  3.00NGNAM1P0  4.00");
  EXPECT_EQ(f.evt.WriteVelEstInputs("", &f.proj, nullptr), 0);
  EXPECT_EQ(std::filesystem::current_path().string(), cwd) << "the current folder stays";
  std::filesystem::current_path(cwd);
}

TEST(EqVelEst, StartsTheOutsideProgramInItsFolder) {
  // The settings get a folder of their own, apart from the one the program runs in.
  QTemporaryDir dir, home;
  platform::Profile::SetFolderForTests(home.path().toStdString());
  const std::string d = dir.path().toStdString();
  EqVelEstFixture f;
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(f.evt.WriteVelEstInputs(d, &f.proj, nullptr), 1);
  platform::Profile::SetString("Settings", "VelEstProgram", d + "/no-such-velest");
  EXPECT_EQ(f.evt.StartVelEst(d), 0);
  EXPECT_NE(f.evt.LastError().find("VelEstProgram"), std::string::npos) << f.evt.LastError();
  platform::Profile::SetString("Settings", "VelEstProgram", LV_VELEST_STANDIN);
  ASSERT_EQ(f.evt.StartVelEst(d), 1) << f.evt.LastError();
  std::string out;
  // The start does not wait for the program's output, so the file is polled every 50 ms, for about
  // 5 seconds at most.
  for (int i = 0; i < 100 && out.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto l = EqVelEstLines(d + "/out.txt");
    if (!l.empty()) out = l[0];
  }
  // The counts show that the program found and read the input files in its folder.
  EXPECT_EQ(out, "VelEst stand-in: 5 stations, 2 events, " + std::to_string(f.model.layerCount) +
                     " layers");
  EXPECT_TRUE(std::filesystem::exists(d + "/VelEst_out.txt"));
  EXPECT_EQ(std::filesystem::current_path().string(), cwd) << "the program got its folder at start";
  std::filesystem::current_path(cwd);
  platform::Profile::SetFolderForTests({});
}

TEST(EqVelEst, InitialThreeDimensionalModel) {
  EqVelEstFixture f;
  auto mesh = f.evt.Create3DVelocityModel(&f.proj, "x=0, 50, +=5 km", "y=0, 50, +=5 km");
  ASSERT_NE(mesh, nullptr);
  const int L = f.model.layerCount;
  ASSERT_EQ(mesh->xEdges.size(), 24u) << "23 nodes";
  ASSERT_EQ(mesh->yEdges.size(), 24u);
  ASSERT_EQ(int(mesh->zEdges.size()), L + 1);
  // The 23 nodes span one degree in 22 steps and sit at cell centres, so the outer edges lie half
  // a step (about 0.023 degrees) beyond the region.
  const float dx = 1.0f / 22;
  EXPECT_NEAR(mesh->xEdges[0], 103.5f - 0.5f * dx, 1e-5);
  EXPECT_NEAR(mesh->xEdges[23], 104.5f + 0.5f * dx, 1e-5);
  // Edges rise from the bottom in negative metres. The deepest layer has no lower boundary, so it
  // is closed 10 km below its top: a top at 30 km would give -40000.
  EXPECT_NEAR(mesh->zEdges[0], -(f.model.layers[std::size_t(L - 1)].topDepth + 10) * 1000, 1e-2);
  EXPECT_NEAR(mesh->zEdges[std::size_t(L)], -f.model.layers[0].topDepth * 1000, 1e-2);
  // Level 0 is the deepest layer.
  EXPECT_FLOAT_EQ(mesh->varData[0][0], float(f.model.layers[std::size_t(L - 1)].vp[2]));
  // The first variable holds Vp and the second Vs; the last cell belongs to the shallowest layer.
  EXPECT_FLOAT_EQ(mesh->varData[1].back(), float(f.model.layers[0].vs[2]));
  EXPECT_EQ(mesh->GetTitle(), "3D Velocity");
  // Without a projection there is no region to cover, and the result is null.
  EXPECT_EQ(f.evt.Create3DVelocityModel(nullptr, "", ""), nullptr);
}
