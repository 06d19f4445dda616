// Longitude, latitude and value tables: the extent pass, then the gridding
// of the rows into the box of their extent (small grids only).
#include <string>

#include "FuzzInput.h"
#include "maplayers/Dem.h"
#include "maplayers/XyzGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".csv");
  xyz_grid::Extent e;
  std::string why;
  if (!xyz_grid::ScanFile(path, e, &why) || e.rows == 0) return 0;
  xyz_grid::Box box;
  box.west = e.west, box.east = e.east, box.south = e.south, box.north = e.north;
  box.xInterval = box.yInterval = 30;
  box.zCoefficient = xyz_grid::ProposedCoefficient(e.vmin);
  box.vmin = float(e.vmin), box.vmax = float(e.vmax);
  box.valueName = e.valueName;
  int ngx = 0, ngy = 0;
  if (!xyz_grid::GridCounts(box, ngx, ngy, &why)) return 0;
  if (std::int64_t(ngx) * ngy > (1 << 20)) box.xInterval = box.yInterval = 600;
  if (!xyz_grid::GridCounts(box, ngx, ngy, &why) || std::int64_t(ngx) * ngy > (1 << 22)) return 0;
  QZ_Dem dem;
  std::int64_t placed = 0;
  if (xyz_grid::GridFile(path, box, dem, &placed, &why) && placed > e.rows) __builtin_trap();
  return 0;
}
