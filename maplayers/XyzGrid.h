#pragma once
// Tables of longitude, latitude and value rows ("x,y,z" text after one
// heading line) gridded into a 4-byte LEM grid: each row goes to the grid
// node nearest to it (the later row wins) and fills the void cells east and
// north-east of it. The text is read line by line through a fixed buffer,
// so no count from the file decides an allocation; the grid counts come
// from the box and the intervals and are checked against the 16-bit fields
// of the LEM header and the grid's memory limit before anything is made.
#include <cstdint>
#include <string>

#include "core/LemFile.h"

class QZ_Dem;

namespace xyz_grid {

// Cells below this take a row's value by the fill; new grids start at -30000.
constexpr float kFillBelow = -2900.0f;
constexpr float kVoid = -30000.0f;
// Grid counts the header's 16-bit fields hold.
constexpr int kMaxCount = 32767;

// What one pass over a table finds: the value name (the heading's third
// field, trimmed), the box of the rows and their value range. A table
// without rows keeps the starting values below.
struct Extent {
  std::string valueName;
  double west = 180, east = -180, north = -90, south = 90;
  double vmin = 1e10, vmax = -1e10;
  std::int64_t rows = 0;
};

// The grid to make: the output box (degrees), the intervals (arc-seconds),
// the factor the values are multiplied by, the input's value range and the
// value name for the header.
struct Box {
  double west = 0, east = 0, north = 0, south = 0;
  double xInterval = 30, yInterval = 30;
  double zCoefficient = 1;
  float vmin = 0, vmax = 0;
  std::string valueName;
};

// One data row "%f,%f,%f" (C locale, leading blanks allowed before each
// number, anything after the third ignored); false when the line does not
// start with three numbers.
bool ParseRow(const char* line, double& x, double& y, double& z);

// Reads the table's extent; false (and *why) when the file cannot be opened.
bool ScanFile(const std::string& path, Extent& extent, std::string* why);

// The factor proposed for a table whose smallest value is vmin: -29000 /
// vmin when vmin is below -30000 (so that it becomes -29000), else 1.
double ProposedCoefficient(double vmin);

// NGX = integer part of (east - west) * 3600 / xInterval + 1, NGY likewise
// from north - south. False (and *why, the counts left 0) when the intervals
// or the box are not usable or a count is below 1, above kMaxCount, or both
// together exceed the grid's memory limit.
bool GridCounts(const Box& box, int& ngx, int& ngy, std::string* why);

// The 512-byte header of the grid (full header, 4-byte values, scale
// 1 / zCoefficient, cell size yInterval * 1100 / 36 metres truncated, the
// value name and "NULL" as the titles).
QZ_LemHeader MakeHeader(const Box& box, int ngx, int ngy);

// Allocates the grid of the box (every cell kVoid); false (and *why) when
// the counts are refused or there is no memory.
bool MakeGrid(const Box& box, QZ_Dem& dem, std::string* why);

// One row into the grid made by MakeGrid: ix = trunc((x - west) * 3600 /
// xInterval + 0.5), iy likewise; rows outside 0..NGX-1 / 0..NGY-1 are
// ignored. The cell takes z * zCoefficient; so do the cells (iy, ix + 1)
// and (iy + 1, ix + 1) when they exist and are below kFillBelow. True when
// the row was placed.
bool PlaceRow(QZ_Dem& dem, const Box& box, double x, double y, double z);

// MakeGrid, then every row of the table (after its heading) placed; false
// (and *why) when the counts are refused or the file cannot be opened. The
// number of rows placed in *placed.
bool GridFile(const std::string& path, const Box& box, QZ_Dem& dem, std::int64_t* placed,
              std::string* why);

// The grid as a LEM file (its header as MakeHeader made it, the values row
// by row from the south), written atomically; false (and *why, any old file
// kept) when it could not be written or there is no grid.
bool WriteLem4(QZ_Dem& dem, const std::string& path, std::string* why);

}  // namespace xyz_grid
