// The radiation of the rows' source at the surface as a grid layer of the
// map: P, SV and SH amplitudes at the take-off angles of the first arrivals
// in the layer's velocity model.
#include <cmath>
#include <vector>

#include "core/Palette.h"
#include "core/Vector.h"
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
#pragma omp parallel
  {
    // The engine's travel-time routine keeps its ray in the object.
    QZ_FK fk(base);
#pragma omp for schedule(static)
    for (int i = 0; i < ny; ++i)
      for (int j = 0; j < nx; ++j) {
        const double x = west + (j + 0.5) * dx, y = south + (i + 0.5) * dy;
        const double az = QZ_Math::GreatCircleAzimuth(float(lon0), lat0, x, y);
        const double r = QZ_Math::GreatCircleDistance(float(lon0), lat0, x, y) * 0.001;
        float p[5], sv[5];
        fk.Do_TravTime(hs, 0, float(r), 1, p);
        fk.Do_TravTime(hs, 0, float(r), 2, sv);
        const size_t k = size_t(i) * size_t(nx) + size_t(j);
        values[0][k] = QZ_SourcePar::RadiationAmplitude(M, p[4], az, 1);
        values[1][k] = QZ_SourcePar::RadiationAmplitude(M, sv[4], az, 2);
        values[2][k] = QZ_SourcePar::RadiationAmplitude(M, sv[4], az, 3);
      }
  }
  for (int v = 0; v < 3; ++v) grid->CopySolutionVariable(values[v].data(), cells, v);
  return grid.release();
}
