// Injection wells: the "*.inj" file and its "_Pres.txt" companion. Input
// layout: the first two bytes give the pressure file's length (little-endian,
// cut to what is there), its text follows, the injection file is the rest.
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "seismicity/PSdata.h"
#include "seismicity/Well.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  size_t n = size >= 2 ? size_t(data[0] | (data[1] << 8)) : 0;
  const uint8_t* p = data + (size >= 2 ? 2 : size);
  const size_t left = size >= 2 ? size - 2 : 0;
  if (n > left) n = left;
  const std::string base = lv_fuzz::PairFolder() + "/well";
  lv_fuzz::WriteBytes(base + "_Pres.txt", p, n);
  lv_fuzz::WriteBytes(base + ".inj", p + n, left - n);
  QZ_WellProjection proj;
  QZ_Well w;
  if (w.ReadFile(base + ".inj", proj, 0)) {
    double v;
    w.InjectedVolume(w.referenceTime, w.endTime, v);
  }
  QZ_PSdata s;
  s.AddWellFromFile(base + ".inj", proj, 2455000.0);
  return 0;
}
