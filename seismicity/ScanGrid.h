#pragma once
// The grids of the spatial scans of a point series: the local b-value and
// periodicity statistics, the Beta statistic and the z-test over the nodes
// of a longitude-latitude grid. The map program turns a grid into a layer.
#include <functional>
#include <string>
#include <vector>

struct QZ_ScanVariable {
  std::string name, unit;
  float vmin = 0, vmax = 1;
  std::vector<float> values;  // node (i, j) at j * nx + i
};

struct QZ_ScanGrid {
  // "Scan XY", "Beta static" or "z-test: <date>"; the path the layer is made with.
  std::string title, path;
  int nx = 0, ny = 0;
  double lon0 = 0, lon1 = 0, lat0 = 0, lat1 = 0;
  float z0 = 0, z1 = 0;  // depths (metres)
  // Nodes half a spacing inside the box (the b-value and Beta scans) or on it.
  bool halfInside = true;
  std::vector<QZ_ScanVariable> variables;
  std::vector<float> work;  // one value a node
  double NodeLon(int i) const {
    return lon0 + (i + (halfInside ? 0.5 : 0.0)) * (lon1 - lon0) / (nx - 1);
  }
  double NodeLat(int j) const {
    return lat0 + (j + (halfInside ? 0.5 : 0.0)) * (lat1 - lat0) / (ny - 1);
  }
};

// The settings of a scan: the events wanted at a node and the largest
// search radius (series units), the main-event time (Julian day), the bin
// width and the z-test window (series time units).
struct QZ_ScanSettings {
  int events = 100;
  float radius = 50;
  double mainJulianDay = 0;
  float timeBin = 1, window = 30;
  // Longitude and latitude of a node to the series' x, y (series units).
  std::function<void(double lon, double lat, double xy[2])> toSeries;
};

// A vertical or dipping profile scan: nh x nz cells (along the profile,
// down it), cell (j, i) at j * nz + i; cells without a result hold -32500.
struct QZ_ScanProfile {
  std::string title;  // "Scan profile" or "Beta profile"
  int nh = 0, nz = 0;
  std::vector<QZ_ScanVariable> variables;
  int currentVar = 0;
};

// The centre of a profile cell in series units (x, y and the height z).
struct QZ_ScanCell {
  double x = 0, y = 0, z = 0;
};
