// The seismic-event layer's readers on arbitrary bytes: the first byte picks
// the file name the rest is read under (the phase file, the seven bulletin
// layouts, the relocation layouts) or a station file of the station layer
// (plain list, text map, corrections); the event layer then runs its filter
// pass, the writers' selection and the statistics tables over what it read.
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "FuzzInput.h"
#include "core/MultiVar.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size == 0) return 0;
  static const char* const kinds[] = {
      "_events.pha",    "_CEDC_L_SC.txt",  "_CEDC_S1_.txt",
      "_CEDC_S_.txt",   "_CEDC_[SC]_.txt", "_x_HB.txt",
      "_x_BUL.txt",     "_deck.txt",       "_Timezone+0530_TIME_C3_new_SB.pha",
      "_hypoDD.reloc",  "_velest.cnv",     "_reloc.18",
      "_station.dat",   "_stations.txt",   "_stacor.13",
      "_CEDC_S_ERR.txt"};
  const int kind = data[0] % 16;
  const std::string path = lv_fuzz::ScratchFile(data + 1, size - 1, kinds[kind]);
  QZ_GmapSeisNet net("", "Seis Net");
  QZ_StationList one;
  one.push_back(std::make_unique<CStationObj>("SC", "ABC"));
  net.MergeStations(one);
  if (kind == 12 || kind == 13) {
    net.ReadStationFile(path);
    net.WriteFile(path + ".out");
    std::remove((path + ".out").c_str());
    return 0;
  }
  if (kind == 14) {
    net.LoadStationCorrections(path);
    return 0;
  }
  QZ_GmapSeisEvt layer("", "Seismic Events");
  layer.SetSeisNetLayer(&net);
  if (kind >= 9 && kind <= 11) {
    // Relocations onto a small catalogue of the ids 0 to 3.
    static const std::string seed =
        "# 2010 05 01 12 00 00.30 30.0 104.0 10.0 2.0 0.1 0.2 0.05 0\nSCABC 1.5 1.0 P\n"
        "# 2010 05 01 13 00 00.30 30.1 104.1 11.0 2.0 0.1 0.2 0.05 1\nSCABC 2.5 1.0 S\n";
    const std::string pha = lv_fuzz::ScratchFile(reinterpret_cast<const uint8_t*>(seed.data()),
                                                 seed.size(), "_seed.pha");
    layer.ReadEventsAndPhases(pha, nullptr);
    layer.ReadRelocationFile(path);
    layer.ApplyRelocation();
  } else {
    const float box[4] = {180, -180, 90, -90};
    layer.ReadEventsAndPhases(path, (data[0] & 16) ? box : nullptr);
  }
  layer.FilterEvents(nullptr);
  QZ_MultiVarObj table;
  layer.VpVsHistogram(nullptr, &table, nullptr);
  layer.PhaseTimeTable(nullptr, &table, nullptr);
  layer.RelocationErrorHistogram(nullptr, &table, 1000.0f, 20);
  layer.RelocationShiftHistogram(nullptr, &table, 10000.0f, 50);
  layer.RelocationShiftTable(nullptr, &table);
  return 0;
}
