#pragma once
// The base map of the samples (made-up coastlines and a boundary of the Kanto
// plain) and a writer of base-map data files, shared by the base-map tests
// and the fuzz seeds. The files under samples/map are this writer's output:
// a test compares them, and LV_REGENERATE_SAMPLES=<source folder> makes it
// write them again (with the fuzz seeds).
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"

namespace basemap_sample {

// One polyline to write: its line class and its points (longitude, latitude).
struct Line {
  int cls = 0;
  std::vector<std::pair<double, double>> pts;
};

inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
  const std::uint32_t u = std::uint32_t(v);
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(u >> (8 * i));
}
inline void Add16(std::vector<std::uint8_t>& b, int v) {
  const std::uint16_t u = std::uint16_t(std::int16_t(v));
  b.push_back(std::uint8_t(u & 0xff));
  b.push_back(std::uint8_t(u >> 8));
}

// A data file over the box (degrees) with blocks of `block` and sub-blocks
// of `sub` degrees: every polyline is cut where it passes into another
// sub-block (each piece ends at the first point of the next one), and the
// pieces are stored in the sub-block of their first point.
inline std::vector<std::uint8_t> EncodeDataFile(double west, double south, double east,
                                                double north, double block, double sub,
                                                const std::vector<Line>& lines) {
  auto units = [](double deg) { return std::int32_t(std::lround(deg * 10000)); };
  const std::int32_t W = units(west), S0 = units(south), B = units(block), S = units(sub);
  const int nx = int(std::ceil((east - west) / block - 1e-9));
  const int ny = int(std::ceil((north - south) / block - 1e-9));
  const int k = B / S;
  // Pieces per sub-block: index (block row, block column, sub row, sub column).
  struct Piece {
    int cls;
    std::vector<std::pair<std::int32_t, std::int32_t>> pts;  // lon, lat units
  };
  std::vector<std::vector<Piece>> cells(std::size_t(nx * ny * k * k));
  auto cellOf = [&](std::int32_t lon, std::int32_t lat) {
    const int gx = std::min(nx * k - 1, std::max(0, int((lon - W) / S)));
    const int gy = std::min(ny * k - 1, std::max(0, int((lat - S0) / S)));
    return ((gy / k) * nx + gx / k) * k * k + (gy % k) * k + gx % k;
  };
  for (const Line& l : lines) {
    std::vector<std::pair<std::int32_t, std::int32_t>> u;
    for (const auto& p : l.pts) u.push_back({units(p.first), units(p.second)});
    std::size_t i = 0;
    while (i + 1 < u.size()) {
      const int c = cellOf(u[i].first, u[i].second);
      Piece piece{l.cls, {u[i]}};
      std::size_t j = i + 1;
      while (j < u.size() && cellOf(u[j].first, u[j].second) == c) piece.pts.push_back(u[j++]);
      if (j < u.size()) piece.pts.push_back(u[j]);  // joins the next piece
      cells[std::size_t(c)].push_back(std::move(piece));
      i = j < u.size() ? j : u.size();
    }
  }
  std::vector<std::uint8_t> b(36 + 4 * std::size_t(nx * ny), 0);
  Put32(b, 8, W);
  Put32(b, 12, S0);
  Put32(b, 16, units(east));
  Put32(b, 20, units(north));
  Put32(b, 24, B);
  Put32(b, 28, S);
  b[32] = std::uint8_t(nx), b[34] = std::uint8_t(ny);
  for (int by = 0; by < ny; ++by)
    for (int bx = 0; bx < nx; ++bx) {
      const int first = (by * nx + bx) * k * k;
      bool any = false;
      for (int c = 0; c < k * k; ++c) any = any || !cells[std::size_t(first + c)].empty();
      if (!any) continue;
      const std::size_t table = b.size();
      Put32(b, 36 + 4 * std::size_t(by * nx + bx), std::int32_t(table));
      b.resize(table + 4 * std::size_t(k * k), 0);
      for (int c = 0; c < k * k; ++c) {
        const std::vector<Piece>& pieces = cells[std::size_t(first + c)];
        if (pieces.empty()) continue;
        Put32(b, table + 4 * std::size_t(c), std::int32_t(b.size()));
        const int sr = c / k, sc = c % k;
        const std::int32_t clon = W + (bx * k + sc) * S + S / 2;
        const std::int32_t clat = S0 + (by * k + sr) * S + S / 2;
        Add16(b, int(pieces.size()));
        for (const Piece& p : pieces) {
          Add16(b, p.cls);
          Add16(b, 2);
          b.push_back('c'), b.push_back('l');
          Add16(b, int(p.pts.size()));
          Add16(b, 0);
          for (const auto& q : p.pts) {
            Add16(b, q.second - clat);
            Add16(b, q.first - clon);
          }
        }
      }
    }
  return b;
}

// The made-up lines, as control points joined by wiggling segments every
// `spacing` degrees.
inline std::vector<std::pair<double, double>> Trace(
    const std::vector<std::pair<double, double>>& control, double spacing) {
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = 0; i + 1 < control.size(); ++i) {
    const auto a = control[i], b = control[i + 1];
    const double len = std::hypot(b.first - a.first, b.second - a.second);
    const int n = std::max(1, int(std::ceil(len / spacing)));
    for (int s = 0; s < n; ++s) {
      const double t = double(s) / n;
      // A small wiggle across the segment, zero at its ends.
      const double w = 0.015 * std::sin(t * 3.14159265358979 * 4) * std::sin(t * 3.14159265358979);
      const double nx = -(b.second - a.second) / len, ny = (b.first - a.first) / len;
      const double lon = a.first + t * (b.first - a.first) + w * nx;
      const double lat = a.second + t * (b.second - a.second) + w * ny;
      out.push_back({std::round(lon * 10000) / 10000, std::round(lat * 10000) / 10000});
    }
  }
  out.push_back(control.back());
  return out;
}

inline const std::vector<std::pair<double, double>>& CoastControl() {
  static const std::vector<std::pair<double, double>> c = {
      {138.8, 35.15}, {139.15, 35.25}, {139.45, 35.3}, {139.65, 35.28}, {139.7, 35.45},
      {139.8, 35.62}, {139.98, 35.55}, {139.9, 35.3},  {139.82, 35.0},  {139.95, 34.9},
      {140.15, 35.0}, {140.4, 35.15},  {140.85, 35.7}, {140.7, 35.95},  {140.6, 36.3},
      {140.62, 36.7}, {140.8, 37.0},   {140.95, 37.2}};
  return c;
}
inline const std::vector<std::pair<double, double>>& BoundaryControl() {
  static const std::vector<std::pair<double, double>> c = {
      {139.3, 37.2}, {139.5, 36.6}, {139.7, 36.1}, {140.2, 36.15}, {140.55, 36.5}, {140.95, 37.2}};
  return c;
}

// Level k of the sample: points every 0.02 / 2^k degrees at most 0.005.
inline std::vector<Line> LinesOfLevel(int k, bool coast) {
  const double spacing = std::max(0.005, 0.04 / (1 << k));
  Line l;
  l.cls = coast ? 0 : 1;
  l.pts = Trace(coast ? CoastControl() : BoundaryControl(), spacing);
  return {l};
}

inline const char* GeoMapText() {
  return "GEO_MAP base map\n"
         "Kanto coast (made up)\n"
         "[PROPERTY]\n"
         "kanto_base.prp\n"
         "[DATA]\n"
         "0 3 1 140.0 36.0\n"
         "0 3.0 0.5 0.5 2\n"
         "1 2.0 0.5 0.25 1\n"
         "2 1.0 0.25 0.125 0.5\n"
         "3 0.5 0.125 0.0625 0.25\n"
         "0 2\ncoast_0.bin\nbound_0.bin\n"
         "1 2\ncoast_1.bin\nbound_1.bin\n"
         "2 2\ncoast_2.bin\nbound_2.bin\n"
         "3 2\ncoast_3.bin\nbound_3.bin\n";
}

inline const char* PropertyText() {
  return "2\n"
         "1 0 2 0 0 255 Coastline\n"
         "2 1 1 160 82 45 Boundary\n";
}

inline constexpr double kWest = 138.8, kSouth = 34.8, kEast = 141.2, kNorth = 37.2;

inline std::vector<std::uint8_t> DataFile(int level, bool coast) {
  return EncodeDataFile(kWest, kSouth, kEast, kNorth, 1.0, 0.25, LinesOfLevel(level, coast));
}

inline bool WriteBytes(const std::string& path, const void* data, std::size_t n) {
  platform::AtomicFile f(path, "wb");
  return f.IsOpen() && f.Write(data, n) && f.Commit();
}

// The named files and their bytes: the text file, the property file and
// the eight data files.
inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Files() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  auto text = [](const char* t) { return std::vector<std::uint8_t>(t, t + std::string(t).size()); };
  out.push_back({"kanto_base.geo", text(GeoMapText())});
  out.push_back({"kanto_base.prp", text(PropertyText())});
  for (int k = 0; k <= 3; ++k) {
    out.push_back({"coast_" + std::to_string(k) + ".bin", DataFile(k, true)});
    out.push_back({"bound_" + std::to_string(k) + ".bin", DataFile(k, false)});
  }
  return out;
}

// Writes the sample into a folder (ending in '/').
inline bool WriteSample(const std::string& folder) {
  for (const auto& f : Files())
    if (!WriteBytes(folder + f.first, f.second.data(), f.second.size())) return false;
  return true;
}

// A fuzz input: the lengths of the text and the property text (two bytes
// each, little-endian), the two texts, then the data file.
inline std::vector<std::uint8_t> FuzzInput(const std::string& text, const std::string& property,
                                           const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> b;
  Add16(b, int(text.size()));
  Add16(b, int(property.size()));
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), property.begin(), property.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace basemap_sample
