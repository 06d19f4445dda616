#pragma once
// Small fixtures of the tomography tests: meshes with values, surveys.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "tomography/TomoMesh.h"
#include "tomography/TomoObs.h"
#include "tomography/TomoRay.h"

namespace tomo_test {

// A folder of this test process (ctest runs tests side by side), removed
// when the process ends.
inline const std::filesystem::path& TempFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      path = std::filesystem::temp_directory_path() /
             ("lv_tomo_tests_" + std::to_string(::getpid()));
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder f;
  return f.path;
}

inline std::string TempPath(const std::string& name) { return (TempFolder() / name).string(); }

inline std::string WriteText(const std::string& name, const std::string& text) {
  const std::string p = TempPath(name);
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A regular mesh over the box with n nodes across and m rows, all cells at v.
inline void MakeMesh(QZ_Mesh2DSeis& mesh, float x0, float y0, float x1, float y1, int n, int m,
                     float v) {
  mesh.GenerateRegular(x0, y0, x1, y1, n, m);
  mesh.InitValues(v, 0, 0);
}

// Sources at x = xs and receivers at x = xr, k of each, evenly over y0..y1.
inline void MakeCrosshole(LObsData& obs, float xs, float xr, float y0, float y1, int k) {
  std::vector<LObsPoint> s, r;
  for (int i = 0; i < k; ++i) {
    const float y = k > 1 ? y0 + (y1 - y0) * float(i) / float(k - 1) : (y0 + y1) / 2;
    s.push_back({xs, y, -1});
    r.push_back({xr, y, -1});
  }
  obs.SetStations(s, r);
}

// A travel-time record on the mesh's cell values, the observations and the
// tracer's times.
inline void BindCells(TomoParams& p, QZ_Mesh2DSeis& mesh, LObsData& obs, const QZ_RayGrid& grid) {
  p.observed = &obs.Tobs, p.weights = &obs.Wt, p.computed = &grid.TravelTimes();
  p.values = mesh.cellValues->V.data(), p.aniso = mesh.cellValues->dV.data();
  p.direction = mesh.cellValues->Dir.data(), p.fuzzy = mesh.cellValues->Fuzzy.data();
  p.valueKind = 1, p.slownessUpdate = 1;
}

}  // namespace tomo_test
