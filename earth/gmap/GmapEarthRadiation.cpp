// The radiation of the rows' source at the surface as a grid layer of the
// map: P, SV and SH amplitudes at the take-off angles of the first arrivals
// in the layer's velocity model.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GreatCircle.h"
#include "core/Palette.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"

QZ_Gmap* QZ_GmapEarth::MakeRadiationGrid(QZ_GeoProj* proj, int nx, int ny) {
  if (!proj || nx < 2 || ny < 2) return nullptr;
  const float* region = proj->GetRegionF();
  const float west = region[QZ_GeoProj::kWest], east = region[QZ_GeoProj::kEast];
  const float south = region[QZ_GeoProj::kSouth], north = region[QZ_GeoProj::kNorth];
  auto grid = std::make_unique<QZ_GmapMesh>("");
  if (!grid->CreateGrid(west, east, nx, south, north, ny, 0, 0, 1, 3)) return nullptr;
  grid->SetTitle("Radiation");
  static const char* const kNames[3] = {"P", "Sv", "Sh"};
  for (int v = 0; v < 3; ++v) grid->SetVariableInfo(v, kNames[v], "", -1, 1);
  if (grid->palette) grid->palette->SetType(6);
  const QZ_SourcePar& s = *capInversion->source;
  double M[3][3];
  BuildMomentTensor(0, 0, s.strike, s.dip, s.rake, M);
  QZ_FK base;
  base.SetModel(*earthModel);
  base.SetSourceReceiver(float(s.sourceDepth), 0);
  const double dx = double(east - west) / (nx - 1), dy = double(north - south) / (ny - 1);
  const size_t cells = size_t(nx) * size_t(ny);
  std::vector<double> values[3];
  for (auto& v : values) v.assign(cells, 0.0);
  const double lon0 = s.longitude, lat0 = s.latitude;
  const float hs = float(s.sourceDepth);
  // The take-off angles depend on the distance alone: they are computed on
  // a table of distances 50 m apart and interpolated, except across a change
  // of the first arrival (a jump between two entries), where the cell gets
  // its own exact computation.
  std::vector<double> dist(cells), azim(cells);
  double rmax = 0;
#pragma omp parallel for schedule(static) reduction(max : rmax)
  for (int i = 0; i < ny; ++i)
    for (int j = 0; j < nx; ++j) {
      const double x = west + (j + 0.5) * dx, y = south + (i + 0.5) * dy;
      const size_t k = size_t(i) * size_t(nx) + size_t(j);
      azim[k] = QZ_Math::GreatCircleAzimuth(float(lon0), lat0, x, y);
      dist[k] = QZ_Math::GreatCircleDistance(float(lon0), lat0, x, y) * 0.001;
      rmax = std::max(rmax, dist[k]);
    }
  const double step = 0.05;
  // A table longer than the grid saves nothing: every cell is then exact.
  const bool useTable = rmax / step + 2 < double(cells) / 4;
  const int nt = useTable ? int(rmax / step) + 2 : 2;
  std::vector<float> tabP(static_cast<size_t>(nt), 0.0f), tabS(static_cast<size_t>(nt), 0.0f);
#pragma omp parallel
  {
    // The engine's travel-time routine keeps its ray in the object.
    QZ_FK fk(base);
#pragma omp for schedule(static)
    for (int k = 0; k < nt; ++k) {
      float p[5], q[5];
      fk.Do_TravTime(hs, 0, float(k * step), 1, p);
      fk.Do_TravTime(hs, 0, float(k * step), 2, q);
      tabP[size_t(k)] = p[4];
      tabS[size_t(k)] = q[4];
    }
#pragma omp for schedule(static)
    for (long k = 0; k < long(cells); ++k) {
      const double r = dist[size_t(k)];
      const int t = std::min(int(r / step), nt - 2);
      const double w = r / step - t;
      double ap = 0, as = 0;
      const bool jump = !useTable || std::fabs(tabP[size_t(t + 1)] - tabP[size_t(t)]) > 1.0f ||
                        std::fabs(tabS[size_t(t + 1)] - tabS[size_t(t)]) > 1.0f;
      if (jump) {
        float p[5], q[5];
        fk.Do_TravTime(hs, 0, float(r), 1, p);
        fk.Do_TravTime(hs, 0, float(r), 2, q);
        ap = p[4], as = q[4];
      } else {
        ap = tabP[size_t(t)] + w * (tabP[size_t(t + 1)] - tabP[size_t(t)]);
        as = tabS[size_t(t)] + w * (tabS[size_t(t + 1)] - tabS[size_t(t)]);
      }
      const double az = azim[size_t(k)];
      values[0][size_t(k)] = QZ_SourcePar::RadiationAmplitude(M, ap, az, 1);
      values[1][size_t(k)] = QZ_SourcePar::RadiationAmplitude(M, as, az, 2);
      values[2][size_t(k)] = QZ_SourcePar::RadiationAmplitude(M, as, az, 3);
    }
  }
  for (int v = 0; v < 3; ++v) grid->CopySolutionVariable(values[v].data(), cells, v);
  return grid.release();
}
