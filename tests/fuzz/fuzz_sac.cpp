// One SAC file as a waveform set: whole, as a window, as a window around a
// time, and through the plain array readers.
#include <cstdlib>

#include "FuzzInput.h"
#include "core/DateTime.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".sac");
  QZ_SacHeader h;
  std::free(SacReadFile(path.c_str(), &h));
  std::free(SacReadFileAsDouble(path.c_str(), &h));
  {
    QZ_WaveDataSAC set;
    set.ReadFile(path, 1);
  }
  // Windows at a fixed date and at the file's own picks.
  const double when = JulianDayOfDate(2020, 3, 1, 12, 0, 0.0f, 0.0f);
  {
    QZ_WaveDataSAC set;
    set.ExtractWindow(path, 1, when, 60.0f);
    set.ExtractAroundTime(path, 0, when, 10.0f, 30.0f);
  }
  if (SacReadHeader(path.c_str(), &h)) {
    QZ_WaveDataSAC set;
    set.ExtractAroundTime(path, 1, when + h.t1 / 86400.0, h.t2, h.user2);
  }
  return 0;
}
