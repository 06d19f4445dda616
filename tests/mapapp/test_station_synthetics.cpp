// Synthetics at the selected stations of the map: the earth-model layer's
// "Selected stations" items hand the source to the map that holds it, whose
// station layer makes one set of Z, R, T records per selected station inside
// the region, written as one SAC set named after the mechanism and the time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/GreatCircle.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "maplayers/LayerHost.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

// The part of the map document the earth layer reaches: its station layer.
struct StationSynHost : QZ_LayerHost {
  QZ_GmapSeisNet* net = nullptr;
  int AddSection(QZ_GeoProj*, double, double, double, double, float, float, double, int) override {
    return 0;
  }
  QZ_GeoProj* HostProjection() override { return nullptr; }
  int ShowLayerDrawing(DrawCallback, void*) override { return 0; }
  QZ_WaveDataSAC_Ex* MakeStationSynthetics(QZ_GeoProj* region, QZ_SourcePar* source, float Mw,
                                           float strike, float dip, float rake, double lon,
                                           double lat, float depth) override {
    return net->MakeSyntheticSet(region, source, Mw, strike, dip, rake, lon, lat, depth);
  }
};

// A Green set of nine records (three terms by three components) with one
// impulse each, at `dist` km for a source 10 km deep.
void StationSynGreen(const fs::path& folder, float dist) {
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(9);
  for (int k = 0; k < 9; ++k) {
    SacNewHeader(&set.sacHeaders[size_t(k)], 0.1f, 256, 0.0f);
    set.sacHeaders[size_t(k)].dist = dist;
    set.sacData[size_t(k)] = static_cast<float*>(std::calloc(256, sizeof(float)));
    set.sacData[size_t(k)][20 + k] = 1.0f;
  }
  ASSERT_EQ(
      set.WriteSacsFile((folder / (QZ_FK::GreenFileName(10, 0, dist, 0, 1) + ".sacs")).string()),
      0);
}

}  // namespace

TEST(StationSynthetics, SelectedStationsInsideTheMapGetOneSetOfThreeRecordsEach) {
  platform::LogRecorder quiet;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder files;
  const fs::path root = fs::temp_directory_path() / ("lv_stationsyn_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path green = root / "lib" / "GreenFun_dt0100ms";
  fs::create_directories(green);
  fs::create_directories(root / "syn");

  QZ_GmapSeisNet net("", "Seis Net");
  QZ_StationList list;
  const struct {
    const char* code;
    float lon, lat;
    bool selected;
  } sites[] = {{"AAA", 140.3f, 36.2f, true},
               {"BBB", 139.6f, 35.7f, true},
               {"CCC", 140.1f, 35.9f, false},  // not selected
               {"DDD", 145.0f, 36.0f, true}};  // outside the map
  for (const auto& s : sites) {
    auto st = std::make_unique<CStationObj>("XX", s.code);
    st->longitude = s.lon, st->latitude = s.lat, st->selected = s.selected ? 1 : 0;
    list.push_back(std::move(st));
  }
  net.MergeStations(list);
  QZ_GeoProj region(140.0, 36.0);
  region.SetRegion(139, 141, 35, 37, 0, 0);

  QZ_GmapEarth earth;
  StationSynHost host;
  host.net = &net;
  earth.host = &host;
  QZ_OptionRow* r = earth.header.rows;
  r[7].value = 0.1;
  r[12].kind = (root / "lib").string() + "/";
  r[14].value = 30;
  r[15].value = 60, r[15].value2 = 40;
  r[16].value = 140.0, r[16].value2 = 36.0;
  r[17].value = 10, r[17].value2 = 4.5;
  r[19].value = 1.0, r[19].value2 = 0.25;
  r[20].value = 6;  // selected stations, displacement
  auto sets = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(root / "syn"))
      if (e.path().extension() == ".sacs") found.push_back(e.path());
    return found;
  };

  // No Green functions yet: no set, and the user is told.
  files.Answer((root / "syn").string());
  EXPECT_EQ(earth.RunOption(&region, 12, nullptr), 0);
  EXPECT_TRUE(sets().empty());
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("No synthetic seismogram was made"), std::string::npos);

  // The Green sets at the two selected stations' distances.
  std::vector<QZ_DistAz> want;
  for (int i : {0, 1}) {
    want.push_back(DistanceAzimuth(36.0, 140.0, sites[i].lat, sites[i].lon));
    StationSynGreen(green, float(want.back().km));
  }
  files.Answer((root / "syn").string());
  EXPECT_EQ(earth.RunOption(&region, 12, nullptr), 0);
  const std::vector<fs::path> made = sets();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].filename().string().rfind("Syn_S030D60R040_", 0), 0u) << made[0];
  QZ_WaveDataSAC_Ex back;
  ASSERT_GT(back.ReadSacsFile(made[0].string()), 0);
  ASSERT_EQ(back.recordCount, 6);
  for (int k = 0; k < 6; ++k) {
    const QZ_SacHeader& h = back.sacHeaders[size_t(k)];
    const int s = k / 3;
    EXPECT_EQ(SacGetText(h.kstnm, 8), sites[s].code) << k;
    EXPECT_EQ(SacGetText(h.knetwk, 8), "XX");
    EXPECT_EQ(SacGetText(h.kuser0, 8), "mag");
    EXPECT_FLOAT_EQ(h.user0, 4.5f);
    EXPECT_FLOAT_EQ(h.mag, 4.5f);
    EXPECT_NEAR(h.dist, want[size_t(s)].km, 1e-3);
    EXPECT_NEAR(h.az, want[size_t(s)].azimuth, 1e-3);
    EXPECT_FLOAT_EQ(h.evla, 36.0f);
    EXPECT_FLOAT_EQ(h.evlo, 140.0f);
    EXPECT_FLOAT_EQ(h.evdp, 10.0f);
    EXPECT_GT(h.nzyear, 2000);
  }
  // The station records keep their distance and azimuth; the source keeps
  // no reference to them.
  EXPECT_NEAR(net.FindStation(net.stations[0]->key)->distance, want[0].km, 1e-3);
  EXPECT_EQ(earth.GetCapInversion()->source->station, nullptr);

  // Without a host that keeps stations (Lunavex), nothing after the source.
  fs::remove(made[0]);
  QZ_GmapEarth alone;
  alone.header.rows[20].value = 6;
  files.Answer((root / "syn").string());
  EXPECT_EQ(alone.RunOption(&region, 12, nullptr), 0);
  EXPECT_TRUE(sets().empty());
  fs::remove_all(root);
}
