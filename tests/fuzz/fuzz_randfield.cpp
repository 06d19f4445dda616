// Attribute texts of the correlated random field come from model files: any
// text must build a field whose generators run without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "numerics/Rand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  QZ_Rand_SpatialCorrelated field(text.c_str());
  std::vector<double> out(37);
  field.GenerateSeries(3.0, out.data(), int(out.size()));
  std::vector<double> rows(9 * 7);
  std::vector<double*> r(9);
  for (int i = 0; i < 9; ++i) r[i] = rows.data() + i * 7;
  field.GenerateField(2.0, r.data(), 9, 7);
  QZ_Rand_SpatialCorrelated again(field.text);
  again.ApplyToValues(out.data(), int(out.size()), nullptr);
  return 0;
}
