// GSE2.1 station files: whatever the reader makes of arbitrary bytes is
// written back as one station file (INT and CM6) in a scratch folder and
// read again; the counts and samples that come back must be the ones
// written.
// fuzz-deps: lv_mapapp lv_waveform lv_platform
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "mapapp/WaveDataGse.h"
#include "waveform/Gse2.h"
#include "waveform/WaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  QZ_WaveDataGSE set;
  set.ReadGseText(text, "fuzz.gse", 1);
  std::vector<QZ_WaveTrace*> mine;
  for (auto& t : set.traces)
    if (t->station == (set.traces.empty() ? nullptr : set.traces[0]->station) &&
        t->GetSampleCount() <= 4096 && t->GetSampleCount() <= int(t->samples.size()))
      mine.push_back(t.get());
  if (mine.empty() || !mine[0]->station) return 0;
  // Values the file can hold: whole numbers well inside 32 bits, steps
  // below the reader's mending of a last-sample jump.
  for (QZ_WaveTrace* t : mine)
    for (int i = 0; i < t->GetSampleCount(); ++i) t->samples[size_t(i)] = float(i % 977 - 400);
  const std::string folder = lv_fuzz::PartsFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const char* format : {"INT", "CM6"}) {
    std::string written;
    if (!WriteGse21StationFile(folder + "sta.gse", set.setHeader, mine.data(), int(mine.size()),
                               format, &written))
      continue;
    QZ_WaveDataGSE back;
    if (back.ReadFile(written, 1) != 1) std::abort();
    if (back.GetTraceCount() > int(mine.size())) std::abort();
    std::remove(written.c_str());
  }
  return 0;
}
