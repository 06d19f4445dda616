/*
 * Turns the key-and-value text beside an elevation grid into a QZ_BilHeader and derives the grid's
 * cell size and edges from it. Read loads the file and hands its text to Parse, which starts from
 * the defaults and overwrites a field when its key is recognised. Parse decides last whether the
 * written dimensions are cell sizes or a whole extent, and CellX, CellY and through them Box
 * depend on that flag.
 */
#include "maplayers/BilHeader.h"
#include "core/Tokens.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

namespace {

constexpr std::streamoff kBilHeaderMaxBytes = 64 << 10;

// Takes the leading decimal number and ignores what follows, so "16.0" gives 16. Text without a
// number returns false and leaves out untouched, which keeps the default in Parse.
bool BilHeaderInt(const std::string& v, long long& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  const long long x = std::strtoll(v.c_str(), &end, 10);
  if (end == v.c_str()) return false;
  out = x;
  return true;
}

// The classic locale keeps "." as the decimal point even where the global C++ locale uses a comma.
bool BilHeaderDouble(const std::string& v, double& out) {
  if (v.empty()) return false;
  std::istringstream in(v);
  in.imbue(std::locale::classic());
  double x = 0;
  if (!(in >> x) || !std::isfinite(x)) return false;
  out = x;
  return true;
}

}  // namespace

// With an extent of 40 over 4800 columns the cell is 40 / 4800 = 0.00833. The count test prevents
// a division by zero.
double QZ_BilHeader::CellX() const { return wholeExtent && cols > 0 ? xdim / double(cols) : xdim; }
double QZ_BilHeader::CellY() const { return wholeExtent && rows > 0 ? ydim / double(rows) : ydim; }

void QZ_BilHeader::Box(double& west, double& east, double& south, double& north) const {
  const double cx = CellX(), cy = CellY();
  // The stored corner is a cell centre, so the edge lies half a cell outside it: ulx 0.5 with 10
  // cells of size 1 gives west 0 and east 10.
  west = ulx - 0.5 * cx;
  north = uly + 0.5 * cy;
  east = west + cx * double(cols);
  south = north - cy * double(rows);
}

namespace bil_header {

std::string PathOf(const std::string& p) {
  const std::size_t slash = p.find_last_of("/\\");
  const std::size_t dot = p.find_last_of('.');
  // A dot before the last slash belongs to a folder name, so "a.b/grid" becomes "a.b/grid.hdr".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return p + ".hdr";
  return p.substr(0, dot) + ".hdr";
}

QZ_BilHeader Parse(std::string_view text) {
  QZ_BilHeader h;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    std::size_t a = 0;
    while (a < line.size() && std::isspace(static_cast<unsigned char>(line[a]))) ++a;
    std::size_t b = a;
    while (b < line.size() && !std::isspace(static_cast<unsigned char>(line[b]))) ++b;
    if (b == a) continue;
    const std::string key = UpperAscii(std::string(line.substr(a, b - a)));
    while (b < line.size() && std::isspace(static_cast<unsigned char>(line[b]))) ++b;
    // Trimming the end also removes the carriage return of a CRLF line, since lines are split at
    // the newline alone.
    std::size_t e = line.size();
    while (e > b && std::isspace(static_cast<unsigned char>(line[e - 1]))) --e;
    const std::string value(line.substr(b, e - b));
    long long iv = 0;
    double dv = 0;
    if (key == "BYTEORDER") {
      if (!value.empty()) h.bigEndian = std::toupper(static_cast<unsigned char>(value[0])) == 'M';
    } else if (key == "LAYOUT" || key == "INTERLEAVING") {
      h.layout = UpperAscii(value.substr(0, value.find_first_of(" \t")));
    } else if (key == "NROWS" && BilHeaderInt(value, iv)) {
      h.rows = iv, h.haveRows = true;
    } else if (key == "NCOLS" && BilHeaderInt(value, iv)) {
      h.cols = iv, h.haveCols = true;
    } else if (key == "NBANDS" && BilHeaderInt(value, iv)) {
      h.bands = iv;
    } else if (key == "NBITS" && BilHeaderInt(value, iv)) {
      h.bits = iv;
    } else if (key == "TOTALROWBYTES" && BilHeaderInt(value, iv)) {
      h.totalRowBytes = iv;
    } else if (key == "SKIPBYTES" && BilHeaderInt(value, iv)) {
      h.skipBytes = iv;
    } else if (key == "NODATA" && BilHeaderInt(value, iv)) {
      h.noData = iv, h.haveNoData = true;
    } else if (key == "ULXMAP" && BilHeaderDouble(value, dv)) {
      h.ulx = dv;
    } else if (key == "ULYMAP" && BilHeaderDouble(value, dv)) {
      h.uly = dv;
    } else if (key == "XDIM" && BilHeaderDouble(value, dv)) {
      h.xdim = dv;
    } else if (key == "YDIM" && BilHeaderDouble(value, dv)) {
      h.ydim = dv;
    } else if (key == "DESCALE" && BilHeaderDouble(value, dv)) {
      h.descale = dv;
    }
  }
  // A geographic header whose cells would reach beyond the globe gave the
  // grid's extent in XDIM and YDIM.
  const bool geographic = std::fabs(h.ulx) <= 360 && std::fabs(h.uly) <= 90;
  // This waits until all lines are read because the keys come in any order. XDIM 40 with NCOLS
  // 4800 would span 192000 degrees, so it must be an extent.
  if (geographic && h.cols > 1 && h.rows > 1 && h.xdim > 0 && h.ydim > 0) {
    const double width = h.xdim * double(h.cols), height = h.ydim * double(h.rows);
    if (width > 360.0 + 1e-6 || height > 180.0 + 1e-6 || h.uly - height < -90.0 - 1e-6)
      h.wholeExtent = true;
  }
  return h;
}

bool Read(const std::string& path, QZ_BilHeader& out, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why) *why = "the header file " + path + " cannot be opened";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A failed tellg gives -1, which the first test catches. The size is checked before the buffer
  // is allocated.
  if (size < 0 || size > kBilHeaderMaxBytes) {
    if (why) *why = "the header file " + path + " is not a BIL header (too long)";
    return false;
  }
  in.seekg(0, std::ios::beg);
  std::string text(std::size_t(size), '\0');
  // An empty file skips the read and succeeds with the default header.
  if (size > 0 && !in.read(text.data(), size)) {
    if (why) *why = "the header file " + path + " cannot be read";
    return false;
  }
  out = Parse(text);
  return true;
}

}  // namespace bil_header
