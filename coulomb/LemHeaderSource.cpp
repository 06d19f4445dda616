/*
 * Fills the bounds and elevation range from a grid's header and scans the heights when the
 * header's range is empty. A header that cannot be read is logged and leaves out untouched.
 */
#include "coulomb/LemHeaderSource.h"

#include <cstdint>

#include "maplayers/Dem.h"
#include "platform/Log.h"

bool QZ_LemHeaderSource::ReadGridHeader(const std::string& path, QZ_DemHeader& out) {
  QZ_LemHeader h;
  std::string error;
  if (!QZ_Dem::ReadGridHeader(path, &h, &error)) {
    platform::Log(platform::LogLevel::Warning, "elevation model %s: %s", path.c_str(),
                  error.c_str());
    return false;
  }
  double zmin = h.vmin, zmax = h.vmax;
  // A header without a range: the range of the heights, for grids of a
  // size that can be read for it.
  const long long samples = (long long)std::uint16_t(h.nx) * std::uint16_t(h.ny);
  // The negated test also catches equal limits and NaN. The sample limit equals a 4096 x 4096
  // grid; a larger one keeps the header's values.
  if (!(zmin < zmax) && samples > 0 && samples <= kMaxRangeSamples) {
    QZ_Dem dem;
    if (dem.ReadFile(path)) {
      bool any = false;
      const float* z = dem.GetHeights();
      for (long long i = 0; z && i < samples; ++i) {
        if (z[i] <= -29000.0f) continue;
        // The first kept height replaces the header's value outright; if none is kept, it stays.
        if (!any || z[i] < zmin) zmin = z[i];
        if (!any || z[i] > zmax) zmax = z[i];
        any = true;
      }
    }
  }
  out.west = h.x0, out.east = h.x1, out.south = h.y0, out.north = h.y1;
  out.zmin = zmin, out.zmax = zmax;
  return true;
}

QZ_LemHeaderSource* QZ_LemHeaderSource::Default() {
  static QZ_LemHeaderSource source;
  return &source;
}
