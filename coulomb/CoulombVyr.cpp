// The Coulomb document's model: construction, reset, terrain, map region and
// the 3-D pore-pressure mode.
#include "coulomb/CoulombVyr.h"

#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "faults/GeoProfile.h"
#include "porepressure/PorePress3D.h"

QZ_DemLayer::QZ_DemLayer() = default;
QZ_DemLayer::~QZ_DemLayer() = default;

QZ_CoulombVyr::QZ_CoulombVyr(void* owner, QZ_Running* run)
    : QZ_Coulomb(), QZ_Mesh(), QZ_Solution(run), owner_(owner) {
  meshFlag = 1;
  SyncMeshFromDomain();
}

void QZ_CoulombVyr::AdoptProject(QZ_CoulombProject& p) {
  QZ_Coulomb::AdoptProject(p);
  SyncMeshFromDomain();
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
  nx = d.nx;
  ny = d.ny;
  nz = d.nz;
  modelPath = projectPath;
}

QZ_CoulombVyr::~QZ_CoulombVyr() = default;

void QZ_CoulombVyr::Reset() { QZ_Coulomb::Reset(); }

int QZ_CoulombVyr::LoadDem(const std::string&) { return 0; }

void QZ_CoulombVyr::SyncMapRegion(int direction) { QZ_Coulomb::SyncMapRegion(direction); }

float QZ_CoulombVyr::LoadPorePressure(double x, double y, double z, double time, int type,
                                      float* diffusivity) {
  return QZ_Coulomb::LoadPorePressure(x, y, z, time, type, diffusivity);
}

int QZ_CoulombVyr::SetupPorePressure3D(float, float, int, float, float, int, float, float, int) {
  return 0;
}

int QZ_CoulombVyr::AdvancePorePressure3D(double) { return 0; }

float QZ_CoulombVyr::PorePressure3DAt(float, float, float, float* diffusivity) {
  if (diffusivity) *diffusivity = 0;
  return 0;
}

void QZ_CoulombVyr::ClearResultGrids() { resultGrids_.clear(); }

int QZ_CoulombVyr::AddResultGrid(std::unique_ptr<QZ_DemEx> grid, int append, QZ_FaultPatch* tag) {
  if (!append) ClearResultGrids();
  auto e = std::make_unique<QZ_DemLayer>();
  e->grid = std::move(grid);
  e->fault = tag;
  resultGrids_.push_back(std::move(e));
  return 1;
}

int QZ_CoulombVyr::AddSectionGrid(std::unique_ptr<QZ_DemEx> grid, int append, const double*,
                                  const double*, float, float, float) {
  return AddResultGrid(std::move(grid), append, nullptr);
}

QZ_DemEx* QZ_CoulombVyr::HorizontalGrids(float, float, int, float, float, int, float,
                                         const QZ_FaultRecord*, int, double) {
  return nullptr;
}

QZ_DemEx* QZ_CoulombVyr::HorizontalGridsDeg(float, float, int, float, float, int, float,
                                            const QZ_FaultRecord*, int, double) {
  return nullptr;
}

QZ_DemEx* QZ_CoulombVyr::TerrainGrids(QZ_Dem*, float, const QZ_FaultRecord*, int, double) {
  return nullptr;
}

std::unique_ptr<QZ_DemEx> QZ_CoulombVyr::ElevationGrids(QZ_Dem*, int) { return nullptr; }

QZ_DemEx* QZ_CoulombVyr::VerticalGrids(float, float, float, float, int, float, float, int,
                                       const QZ_FaultRecord*, int, float, float, double) {
  return nullptr;
}

QZ_DemEx* QZ_CoulombVyr::FaultGridStress(QZ_FaultPatch*, float, float, int, int, float, float,
                                         double, float, float, QZ_MultiVarObj*) {
  return nullptr;
}

int QZ_CoulombVyr::DamageRate(float, float, float) { return 22; }

int QZ_CoulombVyr::ReadProject(platform::File* file, int flag, const std::string& path,
                               std::string* error) {
  return QZ_Coulomb::ReadProject(file, flag, path, error);
}

int QZ_CoulombVyr::LoadProject(const std::string& path, std::string* error) {
  return QZ_Coulomb::LoadProject(path, error);
}

void QZ_CoulombVyr::AddSamples() {}
