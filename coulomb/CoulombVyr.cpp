// The Coulomb document's model: construction, reset, terrain, map region,
// the project reader's map part and the 3-D pore-pressure mode.
#include "coulomb/CoulombVyr.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "earth/Earth.h"
#include "earth/gmap/GmapEarth.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProfile.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPs.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "porepressure/PorePress3D.h"
#include "porepressure/SurfaceLoad.h"

namespace {
constexpr double kVyrPi = 3.14159265358979323846;
constexpr double kVyrDeg = kVyrPi / 180.0;
constexpr double kWaterPressure = 10000.0;  // Pa per metre of water in this model
}  // namespace

coulomb_model::QZ_DemLayer::QZ_DemLayer() = default;
coulomb_model::QZ_DemLayer::~QZ_DemLayer() = default;

QZ_CoulombVyr::QZ_CoulombVyr(void* owner, QZ_Running* run)
    : QZ_Coulomb(), QZ_Mesh(), QZ_Solution(run), owner_(owner) {
  receiver.strike = 180 * kVyrDeg;
  receiver.dip = 90 * kVyrDeg;
  receiver.rake = 180 * kVyrDeg;
  receiver.depth = -7.5;
  receiver.friction = 0.6;
  meshFlag = 1;
  // The engine's evaluations (line of sight, map-layer sources, the tide
  // source) look at the layers of the Gmaps page: the container's extra
  // layers, its own tide layer first among them.
  mapLayers = &QZ_Mesh::GetExtraLayers();
  // The earth-model layer stands in the extra-layer list; the model keeps it.
  earthOwned_ = std::make_unique<QZ_GmapEarth>();
  earthOwned_->keepCount = 1;
  earthLayer_ = earthOwned_.get();
  AddExtraLayer(earthLayer_);
  for (QZ_Gmap* g : QZ_Mesh::GetExtraLayers())
    if (g == tide_.get()) tideLayer_ = g;
  SyncMeshFromDomain();
  AddSamples();
}

QZ_CoulombVyr::~QZ_CoulombVyr() {
  ClearResultGrids();
  // The lists must not keep the earth-model layer past its owner.
  auto& extra = QZ_Mesh::GetExtraLayers();
  extra.erase(std::remove(extra.begin(), extra.end(), earthLayer_), extra.end());
}

void QZ_CoulombVyr::Reset() {
  // The map part: terrain, projection (a plain one at the centre stands in),
  // point data and the layer lists; the container's own layers and the
  // earth-model layer stay in the extra-layer list.
  SetDem(nullptr);
  SetPSdata(nullptr, nullptr);
  ClearDemLayers();
  DeleteLayers(false);
  std::vector<QZ_Gmap*> keep;
  std::vector<QZ_Gmap*> gone;
  for (QZ_Gmap* g : QZ_Mesh::GetExtraLayers())
    (g == earthLayer_ || g == utility_.get() || g == tide_.get() ? keep : gone).push_back(g);
  extraLayers_ = keep;
  for (QZ_Gmap* g : gone) Dispose(g);
  ReplaceProjection(new QZ_GeoProj(domain.centreLon, domain.centreLat, "WGS 84"));
  // The result grids outlive the faults: a fault grid forgets the fault it
  // was computed on rather than keep a pointer to a deleted one.
  for (auto& e : resultGrids_) e->fault = nullptr;
  QZ_Coulomb::Reset();
  pore3d_.reset();
}

void QZ_CoulombVyr::SyncMeshFromDomain() {
  const QZ_CoulombDomain& d = domain;
  QZ_MeshView& v = view_;
  v.centreLon = d.centreLon;
  v.centreLat = d.centreLat;
  const QZ_GeoProj* proj = GetProjection();
  ReplaceProjection(proj ? proj->Clone() : new QZ_GeoProj(d.centreLon, d.centreLat, "WGS 84"));
  v.domain = {float(d.xmin), float(d.xmax), float(d.ymin),
              float(d.ymax), float(d.zmin), float(d.zmax)};
  CopyDomainToProjection();
  v.lonWest = float(d.west);
  v.lonEast = float(d.east);
  v.latSouth = float(d.south);
  v.latNorth = float(d.north);
  v.gridLine = float(d.lineSpacing);
  v.scale = d.mapScale;
  v.ngridX = d.nx;
  v.ngridY = d.ny;
  v.ngridZ = d.nz;
  v.showTerrain = d.terrainShown;
  nx = d.nx;
  ny = d.ny;
  nz = d.nz;
  modelPath = projectPath;
}

int QZ_CoulombVyr::LoadDem(const std::string& path) {
  SetDem(nullptr);
  auto dem = std::make_shared<QZ_Dem>();
  if (path.empty() || !dem->ReadFile(path) || !dem->GetGrid()) {
    // Its callers say so in the window (the project's open, the sheet's
    // Load..): the reason here is a detail of the log.
    platform::Log(platform::LogLevel::Info, "The terrain model %s could not be read%s%s",
                  path.c_str(), dem->LastError().empty() ? "" : ": ", dem->LastError().c_str());
    return 0;
  }
  SetDem(std::move(dem));
  return 1;
}

void QZ_CoulombVyr::SyncMapRegion(int direction) {
  if (!geoProj) return;
  QZ_CoulombDomain& d = domain;
  if (direction != 0) {
    const double corners[4][2] = {
        {d.xmin, d.ymin}, {d.xmax, d.ymax}, {d.xmin, d.ymax}, {d.xmax, d.ymin}};
    for (int k = 0; k < 4; ++k) {
      double ll[2] = {0, 0};
      geoProj->ToLoLa(corners[k][0], corners[k][1], ll);
      if (k == 0) {
        d.west = d.east = ll[0];
        d.south = d.north = ll[1];
      }
      d.west = std::min(d.west, ll[0]), d.east = std::max(d.east, ll[0]);
      d.south = std::min(d.south, ll[1]), d.north = std::max(d.north, ll[1]);
    }
    geoProj->SetRegion(d.west, d.east, d.south, d.north, d.zmin, d.zmax);
  } else {
    const float* r = geoProj->GetRegionF();
    const double E = r[QZ_GeoProj::kEast], W = r[QZ_GeoProj::kWest], N = r[QZ_GeoProj::kNorth],
                 S = r[QZ_GeoProj::kSouth];
    const double corners[4][2] = {{E, N}, {W, S}, {W, N}, {E, S}};
    for (int k = 0; k < 4; ++k) {
      double xy[2] = {0, 0};
      geoProj->ToMapXY(corners[k][0], corners[k][1], xy);
      if (k == 0) {
        d.xmin = d.xmax = xy[0];
        d.ymin = d.ymax = xy[1];
      }
      d.xmin = std::min(d.xmin, xy[0]), d.xmax = std::max(d.xmax, xy[0]);
      d.ymin = std::min(d.ymin, xy[1]), d.ymax = std::max(d.ymax, xy[1]);
    }
  }
  SyncMeshFromDomain();
}

// ---------------------------------------------------------------------------
// Projects.

bool QZ_CoulombVyr::AcceptProject(QZ_CoulombProject& p, std::string* error) {
  // Without x and y ranges (given or from the projection's region) there is
  // no model domain to map.
  const QZ_CoulombDomain& box = p.domain;
  if (!(box.xmax - box.xmin >= 1) || !(box.ymax - box.ymin >= 1)) {
    if (error) *error = "the project has no model domain (x and y ranges)";
    return false;
  }
  if (p.projection) return true;
  // Neither a projection nor an area line nor a readable terrain: the map
  // gets a plain projection at the project's centre, so nothing later works
  // on a missing one, and the user is told.
  QZ_CoulombDomain& d = p.domain;
  platform::Log(platform::LogLevel::Warning,
                "The project gives no projection, area or readable terrain: a plain projection "
                "at its centre (%.4f, %.4f) is used",
                d.centreLon, d.centreLat);
  p.projection = std::make_unique<QZ_GeoProj>(d.centreLon, d.centreLat, "WGS 84");
  p.mapper = std::make_unique<QZ_GeoProjMapper>(p.projection.get());
  if (d.xmax - d.xmin >= 1 && d.ymax - d.ymin >= 1 && !(d.east > d.west)) {
    double a[2] = {0, 0}, b[2] = {0, 0};
    p.projection->ToLoLa(d.xmin, d.ymin, a);
    p.projection->ToLoLa(d.xmax, d.ymax, b);
    d.west = a[0], d.south = a[1], d.east = b[0], d.north = b[1];
  }
  p.projection->SetRegion(d.west, d.east, d.south, d.north, d.zmin, d.zmax);
  return true;
}

void QZ_CoulombVyr::AdoptProject(QZ_CoulombProject& p) {
  const std::vector<QZ_CoulombProject::LayerFile> layerFiles = p.layerFiles;
  const bool terrainOff = p.terrainOff, fromTerrain = p.mapFromTerrain;
  const std::string title = p.title;
  Reset();
  QZ_Coulomb::AdoptProject(p);  // faults, loads, domain, projection, stress, receiver
  name = title;                 // the solution's name
  domain.terrainShown = terrainOff ? 0 : 1;
  if (!domain.demPath.empty() && LoadDem(domain.demPath)) {
    QZ_Dem* dem = QZ_Mesh::GetDem();
    if (domain.elevationMax > domain.elevationMin) {
      // The project's elevation colour range is the terrain's value range.
      dem->header.vmin = static_cast<float>(domain.elevationMin);
      dem->header.vmax = static_cast<float>(domain.elevationMax);
    }
    if (fromTerrain) {
      domain.lineSpacing = QZ_TerrainLineSpacing(
          std::max(dem->header.x1 - dem->header.x0, dem->header.y1 - dem->header.y0));
    }
    domain.elevationMin = dem->header.vmin;
    domain.elevationMax = dem->header.vmax;
  }
  SyncMeshFromDomain();
  if (QZ_Dem* dem = QZ_Mesh::GetDem()) {
    if (std::shared_ptr<QZ_DemEx> grid = ElevationGrids(dem, 0)) {
      grid->header.vmin = static_cast<float>(domain.elevationMin);
      grid->header.vmax = static_cast<float>(domain.elevationMax);
      AddDemLayer(std::move(grid), false);
    }
  }
  if (cmtList == &projectCmts) cmtList = nullptr;
  projectCmts.clear();
  for (const auto& f : layerFiles) {
    if (!LoadLayerFile(f.path, true) || !currentLayer) continue;  // skipped, logged
    currentLayer->SetVisible(f.hidden ? 0 : 1);
    // A mechanism catalogue's events become the run-time CMT list.
    const std::string ext =
        LowerAscii(f.path.size() >= 3 ? f.path.substr(f.path.size() - 3) : std::string());
    auto* ps = dynamic_cast<QZ_GmapPs*>(currentLayer);
    if (ps && (ext == "cmt" || ext == "emt" || ext == "ndk")) {
      projectCmts.clear();
      for (const QZ_EQMT* m : ps->GetEventList())
        if (m) projectCmts.push_back(*m);
      cmtList = &projectCmts;
    }
  }
  if (geoProj && earth) geoProj->GroundHeight = earth->surfaceElevation;
}

int QZ_CoulombVyr::ReadProject(platform::File* file, int flag, const std::string& path,
                               std::string* error) {
  return QZ_Coulomb::ReadProject(file, flag, path, error);
}

int QZ_CoulombVyr::LoadProject(const std::string& path, std::string* error) {
  return QZ_Coulomb::LoadProject(path, error);
}

// ---------------------------------------------------------------------------
// Result-grid list.

void QZ_CoulombVyr::ClearResultGrids() { resultGrids_.clear(); }

int QZ_CoulombVyr::AddResultGrid(std::unique_ptr<QZ_DemEx> grid, int append, QZ_FaultPatch* tag) {
  if (!grid) return 0;
  if (!append) ClearResultGrids();
  auto e = std::make_unique<coulomb_model::QZ_DemLayer>();
  const int gx = std::uint16_t(grid->header.nx), gy = std::uint16_t(grid->header.ny);
  if (gx < 2000 && gy < 2000) {
    e->work1.assign(std::size_t(gx) * gy * 3, 0.0f);
    e->work2.assign(std::size_t(gx) * gy * 3, 0.0f);
  }
  e->grid = std::move(grid);
  e->fault = tag;
  resultGrids_.push_back(std::move(e));
  return 1;
}

int QZ_CoulombVyr::AddSectionGrid(std::unique_ptr<QZ_DemEx> grid, int append, const double* start,
                                  const double* end, float bottom, float top, float dip) {
  if (!AddResultGrid(std::move(grid), append, nullptr)) return 0;
  double a[2] = {0, 0}, b[2] = {0, 0};
  const QZ_GeoProj* proj = view_.projection;
  if (proj) {
    proj->ToLoLa(start[0], start[1], a);
    proj->ToLoLa(end[0], end[1], b);
  }
  auto profile = std::make_unique<QZ_GeoProfile>();
  const QZ_GeoProjMapper mapper(proj);
  profile->Set(a[0], a[1], b[0], b[1], 5000.0f, bottom, top, dip, &mapper);
  // The plane lies exactly on the section's trace, whatever the projection's
  // round trip gives.
  profile->xy1 = QZ_Vector2D(start[0], start[1]);
  profile->xy2 = QZ_Vector2D(end[0], end[1]);
  profile->UpdateGeometry(nullptr);
  resultGrids_.back()->profile = std::move(profile);
  return 1;
}

// ---------------------------------------------------------------------------
// Pore pressure.

float QZ_CoulombVyr::LoadPorePressure(double x, double y, double z, double time, int type,
                                      float* diffusivity) {
  if (type < 4) return QZ_Coulomb::LoadPorePressure(x, y, z, time, type, diffusivity);
  if (!pore3d_) {
    // No 3-D solver set up (or it went with a reset): no pressure, and the
    // user hears of it once.
    if (diffusivity) *diffusivity = 0;
    if (!warned3d_) {
      warned3d_ = true;
      const char* text =
          "Pore-pressure type 4 needs the 3-D pore-pressure volume to be set up first: the "
          "pore pressure is taken as 0.";
      platform::Log(platform::LogLevel::Warning, "%s", text);
      platform::MessageBox::Show(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
    return 0;
  }
  AdvancePorePressure3D(time);
  return PorePressure3DAt(float(x), float(y), float(z), diffusivity);
}

int QZ_CoulombVyr::SetupPorePressure3D(float x0, float x1, int cx, float y0, float y1, int cy,
                                       float z0, float z1, int cz) {
  pore3d_.reset();
  if (!running) return 0;
  auto s = std::make_unique<QZ_PorePress3D_InH>(0, running);
  const double C0 = hydraulicDiffusivity;
  if (!s->InitGrid(x0, x1, y0, y1, z0, z1, cx, cy, cz, float(C0))) {
    platform::Log(platform::LogLevel::Warning, "%s", s->LastError().c_str());
    return 0;
  }
  box3d_[0] = x0, box3d_[1] = x1, box3d_[2] = y0, box3d_[3] = y1, box3d_[4] = z0, box3d_[5] = z1;
  n3d_[0] = cx, n3d_[1] = cy, n3d_[2] = cz;
  const double dx = (x1 - x0) / (cx - 1), dy = (y1 - y0) / (cy - 1), dz = (z1 - z0) / (cz - 1);
  double*** D = s->Dijk.Cube();
  for (const auto& f : faults) {
    // Compared as the fault keeps it (a float): c_max equal to C0 adds nothing.
    if (!(f->damageCMax > float(C0)) || !(f->damageWidth > 0)) continue;
    const float w = f->damageWidth, saved = f->halfThickness;
    f->halfThickness = w;
    for (int i = 0; i < cx; ++i)
      for (int j = 0; j < cy; ++j)
        for (int k = 0; k < cz; ++k) {
          const double z = z0 + k * dz;
          double st[2];
          float d = 0;
          if (f->ToPlane(QZ_Vector3D(x0 + i * dx, y0 + j * dy, z), st, d) < 0) continue;
          D[i][j][k] += (1 - std::fabs(d) / w) * (f->damageCMax + f->damageGrad * z);
        }
    f->halfThickness = saved;
  }
  for (int i = 0; i < cx; ++i)
    for (int j = 0; j < cy; ++j) {
      QZ_BoundaryRecord& r = s->Face(3, i, j);
      r.alpha = 1, r.beta = 0, r.gamma = 0;
    }
  double T0 = 0;
  for (const auto& l : surfaceLoads)
    if (l->history.size() > 1) T0 = std::max(T0, l->history[1].time);
  pore3dStart_ = T0;
  pore3dNow_ = T0;
  running->currentTime = running->startTime = static_cast<float>(T0);
  running->timeUnit = 1;
  running->dt = running->dtCurrent = 1;
  // The solver's grid set-up chose its own output interval; the volume
  // advances in the run settings' default spans of 10 steps until the run
  // sheet sets its own.
  running->outputInterval = 10;
  pore3d_ = std::move(s);
  warned3d_ = false;
  return 1;
}

int QZ_CoulombVyr::AdvancePorePressure3D(double time) {
  if (!pore3d_ || !running) return 0;
  if (std::fabs(time - pore3dNow_) < 0.1) return 0;
  if (!std::isfinite(time)) return 0;
  if (time < pore3dNow_) {
    // Back in time: start again from the start time. A time before the
    // start is answered by the start state.
    pore3d_->Reset();
    pore3dNow_ = pore3dStart_;
    running->currentTime = static_cast<float>(pore3dStart_);
    if (time <= pore3dStart_) return 1;
    AdvancePorePressure3D(time);
    return 1;
  }
  const double span = std::max(1, running->outputInterval) * running->dt;
  if (!(span > 0)) return 0;
  bool water = false;
  for (const auto& l : surfaceLoads) water = water || (l->active && !l->history.empty());
  if (!water) {
    // No load can wet the top: the volume stays as it is, whatever the time.
    pore3dNow_ = time;
    running->currentTime = static_cast<float>(time);
    return 1;
  }
  if ((time - pore3dNow_) / span > 100000) {
    platform::Log(platform::LogLevel::Warning,
                  "The 3-D pore pressure would need %.0f output steps to reach the time asked: "
                  "it stays at its last state",
                  (time - pore3dNow_) / span);
    return 0;
  }
  const int cx = n3d_[0], cy = n3d_[1];
  const double dx = (box3d_[1] - box3d_[0]) / (cx - 1), dy = (box3d_[3] - box3d_[2]) / (cy - 1);
  const int maxPasses = 100000;
  int passes = 0;
  for (double s = pore3dNow_; s <= time && passes < maxPasses; s += span, ++passes) {
    for (int i = 0; i < cx; ++i)
      for (int j = 0; j < cy; ++j) {
        // The top takes the water standing on it now; a column the water has
        // left is closed again.
        QZ_BoundaryRecord& r = pore3d_->Face(3, i, j);
        r.alpha = 1, r.beta = 0, r.gamma = 0;
        for (const auto& l : surfaceLoads) {
          if (!l->active) continue;
          float base = 0, depth = 0;
          if (l->FindCell(box3d_[0] + i * dx, box3d_[2] + j * dy, box3d_[5], base, depth)) {
            r.alpha = 0, r.beta = 1, r.gamma = depth * kWaterPressure;
          }
        }
      }
    const double step = s - pore3dNow_;
    // Whole steps of at most dt that end at this time, not past it.
    if (step > 0) pore3d_->Advance(QZ_PorePress1D::EvenStep(running->dt, step), step);
    pore3dNow_ = s;
  }
  pore3dNow_ = time;
  running->currentTime = static_cast<float>(time);
  return 1;
}

float QZ_CoulombVyr::PorePressure3DAt(float x, float y, float z, float* diffusivity) {
  if (!pore3d_) {
    if (diffusivity) *diffusivity = 0;
    return 0;
  }
  auto index = [&](float v, float lo, float hi, int n) {
    if (!(hi > lo)) return 0;
    const int k = static_cast<int>(std::lround((v - lo) / (hi - lo) * (n - 1)));
    return std::clamp(k, 0, n - 1);
  };
  const int i = index(x, box3d_[0], box3d_[1], n3d_[0]);
  const int j = index(y, box3d_[2], box3d_[3], n3d_[1]);
  const int k = index(z, box3d_[4], box3d_[5], n3d_[2]);
  if (diffusivity) *diffusivity = static_cast<float>(pore3d_->Dijk.Cube()[i][j][k]);
  return static_cast<float>(pore3d_->p.Cube()[i][j][k]);
}

void QZ_CoulombVyr::AddSamples() {
  // Lengths in metres, elevations negative below the surface, angles in
  // degrees; a year of 0 keeps the fault's own origin time.
  struct Sample {
    int kind;  // 1 plane, 2 curved, 3 two-dip
    const char* title;
    float xl, yl, xr, yr, ht, hb, dip, rake, slip;
    double inflation;
    int source, receiver, index, year;
  };
  static const Sample kSamples[] = {
      {1, "An INFLATE source at 2000/01/01", 0, 100, 0, -100, -450, -550, 89.9f, 180, 0, 1e6, 0, 0,
       1, 2000},
      {1, "A R-L strike-slip Eq. at 2000/01/01", 0, 10000, 0, -10000, 0, -12000, 89.9f, 180, 1.5f,
       0, 1, 0, 2, 2000},
      {1, "D30,R=90 Eq. at 2005/01/01", 25000, 10000, 25000, -10000, -1000, -10000, 30, 90, 1.5f, 0,
       1, 0, 3, 2005},
      {1, "D60,R=90 Eq. at 2005/01/01", 5000, -10000, 6000, 0, -1000, -16600, 60, 90, 1.5f, 0, 1, 0,
       4, 2005},
      {1, "D60,R=90 Eq. at 2005/01/01", 6000, 0, 5000, 10000, -1000, -16600, 60, 90, 1.5f, 0, 1, 0,
       4, 2005},
      {1, "D60,R=90 Eq. at 2005/01/01", 5000, 10000, 5000, 15000, -1000, -16600, 60, 90, 1.5f, 0, 1,
       0, 4, 2005},
      {2, "Curved reverse fault", 20000, 30000, 20000, -10000, -2000, -20000, 55, 90, 0, 0, 0, 0, 5,
       0},
      {2, "Curved reverse fault", 20000, -10000, 23000, -30000, -2000, -20000, 55, 90, 0, 0, 0, 0,
       6, 0},
      {2, "Curved fault", -20000, -20000, -20000, 20000, 0, -25000, 55, 90, 0, 0, 0, 1, 7, 0},
      {3, "CN M6.1 at 2019/06/17", -8000, 5000, 8000, -5000, 0, -6000, 25, 40, 1.0f, 0, 1, 0, 8, 0},
  };
  const QZ_GeoProjMapper mapper(view_.projection);
  QZ_FaultCurved* previousCurved = nullptr;
  int n = 0;
  for (const Sample& s : kSamples) {
    std::unique_ptr<QZ_FaultPatch> f;
    if (s.kind == 3) {
      auto t = std::make_unique<QZ_FaultCurved_2Dip>();
      t->dipLower = static_cast<float>(75 * kVyrDeg);
      t->dipExponent = 1.0f;
      f = std::move(t);
    } else if (s.kind == 2) {
      auto c = std::make_unique<QZ_FaultCurved>();
      c->d0 = 40000;
      c->d1 = 50000;
      f = std::move(c);
    } else {
      f = std::make_unique<QZ_FaultPatch>();
    }
    f->name = s.title;
    f->xy1 = QZ_Vector2D(s.xl, s.yl);
    f->xy2 = QZ_Vector2D(s.xr, s.yr);
    f->topZ = s.ht;
    f->bottomZ = s.hb;
    f->dip = static_cast<float>(s.dip * kVyrDeg);
    f->slip.rake = s.rake * kVyrDeg;
    f->slip.amount = s.slip;
    f->slip.opening = 0;
    f->slip.inflation = s.inflation;
    if (s.year > 0) f->originTime = JulianDayOfDate(s.year, 1, 1, 0, 0, 0.0f, 0.0f);
    f->UpdateFault(1, nullptr);
    f->isSource = s.source;
    f->isReceiver = s.receiver;
    f->isVisible = 1;
    f->index = s.index;
    if (n++ > 0) {
      mapper.ToLonLat(f->xy1.x, f->xy1.y, f->lon1, f->lat1);
      mapper.ToLonLat(f->xy2.x, f->xy2.y, f->lon2, f->lat2);
    }
    if (s.kind == 3) static_cast<QZ_FaultCurved*>(f.get())->MakeNodeGrid(21, 21);
    if (s.kind == 2) {
      auto* c = static_cast<QZ_FaultCurved*>(f.get());
      // The second curved reverse segment continues the first.
      if (s.index == 6 && previousCurved) {
        previousCurved->nextCurved = c;
        c->prevCurved = previousCurved;
      }
      previousCurved = c;
    }
    AddFault(std::move(f));
  }
  auto load = std::make_unique<QZ_SurfLoad>();
  load->BuildSample(138.26, 36.5, 8000, 6000, &mapper);
  load->name = "Surface loading (10e8 t)";
  surfaceLoads.push_back(std::move(load));
  LinkFaultChain();
}
