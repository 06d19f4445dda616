#pragma once
// The text header (".hdr") beside a BIL elevation grid, read by one rule for
// every reader of this program: each line is a key, blanks and a value, in
// any order; unknown keys and lines without a value are passed over.
//
// XDIM and YDIM are the cell sizes, as published BIL headers have them.
// Some older headers give the extent of the whole grid there instead; such a
// header is told by XDIM x NCOLS (or YDIM x NROWS) leaving the globe, and
// then the cell size is XDIM / NCOLS (YDIM / NROWS).
#include <string>
#include <string_view>

struct QZ_BilHeader {
  bool bigEndian = true;  // a BYTEORDER value starting with "M" (the default)
  long long rows = 0, cols = 0, bands = 1, bits = 16, totalRowBytes = 0, skipBytes = 0;
  bool haveRows = false, haveCols = false;
  std::string layout = "BIL";
  double ulx = 0, uly = 0;    // centre of the north-west cell (ULXMAP, ULYMAP)
  double xdim = 0, ydim = 0;  // as written
  double descale = 1.0;       // factor of every sample
  bool haveNoData = false;
  long long noData = 0;
  bool wholeExtent = false;  // XDIM / YDIM were the grid's extent

  // Cell sizes in degrees (or the header's map unit).
  double CellX() const;
  double CellY() const;
  // Edges of the grid: west, east, south, north of the outer cells' edges.
  void Box(double& west, double& east, double& south, double& north) const;
};

namespace bil_header {

// The header name of a grid file: the path up to its last "." (in the file
// name part) followed by ".hdr"; a name without "." gets ".hdr" appended.
std::string PathOf(const std::string& gridPath);
// Parses header text; always succeeds (missing keys keep the defaults).
QZ_BilHeader Parse(std::string_view text);
// Reads and parses a header file of at most 64 KiB; false (and *why) when
// it cannot be read.
bool Read(const std::string& path, QZ_BilHeader& out, std::string* why);

}  // namespace bil_header
