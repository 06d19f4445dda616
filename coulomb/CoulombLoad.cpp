// The engine's side of projects: reading into a fresh project and taking it
// over on success, the new receiver fault and the vertical-fault profile.
#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "core/Vector.h"
#include "core/Tokens.h"
#include "coulomb/Coulomb.h"
#include "earth/Earth.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/GeoProj.h"
#include "platform/StrFormat.h"
#include "platform/UrlReader.h"
#include "porepressure/SurfaceLoad.h"

namespace {
constexpr double kLoadPi = 3.14159265358979323846;
}

void QZ_Coulomb::ClearSurfaceLoads() { surfaceLoads.clear(); }

// The file is parsed into a local project, and the engine takes it over only after both Read and
// AcceptProject succeed. On any earlier return AdoptProject has not run, so the engine's faults,
// loads and receiver are not replaced.
int QZ_Coulomb::ReadProject(platform::File* file, int, const std::string& path,
                            std::string* error) {
  if (!file) {
    if (error) *error = "no file";
    return 0;
  }
  QZ_CoulombProject p;
  p.path = path;
  p.remote = platform::IsWebAddress(path);
  if (!path.empty()) {
    p.folder = GetFolderPart(path);
    if (p.remote) {
      // The folder of a web address is the part up to its last '/'.
      const size_t slash = path.rfind('/');
      // The slash is kept, so a path ending in "/a/b.txt" gives a folder ending in "/a/" and a
      // file name can be appended directly.
      p.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
  }
  QZ_CoulombProjectReader reader(p);
  if (!reader.Read(file, error)) return 0;
  if (!AcceptProject(p, error)) return 0;
  AdoptProject(p);
  return 1;
}

int QZ_Coulomb::LoadProject(const std::string& path, std::string* error) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) {
    if (error)
      *error =
          "cannot open " + path + (reader.LastError().empty() ? "" : ": ") + reader.LastError();
    return 0;
  }
  if (!ReadProject(f, 0, path, error)) return 0;
  // Set last, so that a failed load leaves the path of the project still held.
  projectPath = path;
  return 1;
}

std::unique_ptr<QZ_Coulomb> QZ_Coulomb::OpenProject(const std::string& path, std::string* error) {
  auto engine = std::make_unique<QZ_Coulomb>();
  if (!engine->LoadProject(path, error)) return nullptr;
  return engine;
}

// Moves the parts of p into the engine and replaces what it held, so p must already have been
// accepted. The caller's p ends up blank.
void QZ_Coulomb::AdoptProject(QZ_CoulombProject& p) {
  faults = std::move(p.faults);
  surfaceLoads = std::move(p.loads);
  domain = p.domain;
  geoProj = std::move(p.projection);
  geoMapper = std::move(p.mapper);
  // This raw pointer looks into geoMapper, whose former object the move has just destroyed. The
  // two must change together, or drawing and field calls would use a dangling projection.
  projection = geoMapper.get();
  regional = p.regional;
  // Just these five receiver values come from the project; other fields of the record keep what
  // the engine had.
  receiver.strike = p.receiver.strike;
  receiver.dip = p.receiver.dip;
  receiver.rake = p.receiver.rake;
  receiver.depth = p.receiver.depth;
  receiver.friction = p.receiver.friction;
  // The mechanism is derived from the receiver's angles and has to be set again whenever they
  // change.
  receiverMechanism.SetStrikeDipRake(receiver.strike, receiver.dip, receiver.rake);
  title = p.title;
  author = p.author;
  notFollowed = std::move(p.notFollowed);
  projectTruncation = std::move(p.truncation);
  if (earth) earth->surfaceElevation = p.groundElevation;
  p = QZ_CoulombProject();
}

void QZ_Coulomb::AddSurfaceLoadField(double x, double y, double z, double time, QZ_Vector3D& u,
                                     double* strain) {
  for (auto& load : surfaceLoads) {
    if (!load->active) continue;
    // Loads taken from a project may still hold another projection, so each active one is brought
    // to the engine's before its field is evaluated.
    if (projection && load->Projection() != projection) load->SetProjection(projection);
    // The load is prepared for this time first, since FieldAtPoint is given no time of its own.
    load->PrepareAt(time);
    load->FieldAtPoint(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), u,
                       strain, earth.get());
  }
}

// The map rectangle is the bounding box of nine projected points: corners, edge midpoints and
// centre. The midpoints matter because a parallel or meridian can be curved on the map and bulge
// beyond the corners. Without a mapper the old rectangle stays.
void QZ_Coulomb::SyncMapRegion(int) {
  if (!geoMapper) return;
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  const double lons[3] = {domain.west, (domain.west + domain.east) / 2, domain.east};
  const double lats[3] = {domain.south, (domain.south + domain.north) / 2, domain.north};
  for (double lo : lons)
    for (double la : lats) {
      double x, y;
      geoMapper->ToMapXY(lo, la, x, y);
      xmin = std::min(xmin, x), xmax = std::max(xmax, x);
      ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  domain.xmin = xmin, domain.xmax = xmax, domain.ymin = ymin, domain.ymax = ymax;
}

int QZ_Coulomb::AddNewFault(const QZ_GeoProj* proj, double lon1, double lat1, double lon2,
                            double lat2, float bottom, float top, float dipDeg, float curvature) {
  std::unique_ptr<QZ_FaultPatch> f;
  if (curvature >= 0.001f) {
    auto c = std::make_unique<QZ_FaultCurved>();
    // Equal values at both ends give the new curved fault one uniform setting; below 0.001 a plain
    // patch is made instead.
    c->d0 = c->d1 = curvature;
    f = std::move(c);
  } else {
    f = std::make_unique<QZ_FaultPatch>();
  }
  f->name = "New fault";
  f->lon1 = lon1, f->lat1 = lat1, f->lon2 = lon2, f->lat2 = lat2;
  const QZ_GeoProjMapper m(proj);
  if (proj) {
    m.ToMapXY(lon1, lat1, f->xy1.x, f->xy1.y);
    m.ToMapXY(lon2, lat2, f->xy2.x, f->xy2.y);
  }
  f->bottomZ = bottom;
  f->topZ = top;
  // Patches keep the dip in radians: 45 degrees is stored as about 0.785.
  f->dip = static_cast<float>(dipDeg * kLoadPi / 180.0);
  f->slip.rake = receiver.rake;
  f->slip.amount = 0;
  f->slip.opening = 0;
  f->isSource = 0;
  f->isReceiver = 1;
  f->isVisible = 1;
  // Called once the end points, depths and dip are all in place, and before the list takes
  // ownership of the fault.
  f->UpdateFault(1);
  AddFault(std::move(f));
  return 1;
}

int QZ_Coulomb::VerticalFaultProfile(float Hb, float Ht, const float* p1, const float* p2, int n,
                                     QZ_MultiVarObj& t) const {
  const int rows = std::max(n, 1);
  if (!t.Allocate(5, rows)) return 0;
  const double d[3] = {double(p2[0]) - p1[0], double(p2[1]) - p1[1], double(p2[2]) - p1[2]};
  const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double u[3] = {L > 0 ? d[0] / L : 0, L > 0 ? d[1] / L : 0, L > 0 ? d[2] / L : 0};
  // Both ends are sampled: L = 10 with 5 rows gives a step of 2.5 and distances 0 to 10. One row,
  // or coinciding ends, leaves every sample at p1.
  const double step = rows > 1 ? L / (rows - 1) : 0;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int i = 0; i < rows; ++i) {
    const double s = i * step;
    double P[3];
    for (int k = 0; k < 3; ++k) {
      P[k] = p1[k] + u[k] * s;
      t.columnTable[k][i] = P[k];
      lo[k] = std::min(lo[k], P[k]);
      hi[k] = std::max(hi[k], P[k]);
    }
    t.columnTable[3][i] = s;
    // Only x enters, measured from a fault at x = 0. With Hb = 10 and Ht = 0, x = 10 gives 0.25
    // and x = -10 gives -0.25, so the sides move oppositely.
    t.columnTable[4][i] = (std::atan2(Hb, P[0]) - std::atan2(Ht, P[0])) / kLoadPi;
  }
  t.vars[0].Set(rows, lo[0], hi[0], "X", "km", 0);
  t.vars[1].Set(rows, lo[1], hi[1], "Y", "km", 0);
  t.vars[2].Set(rows, lo[2], hi[2], "Z", "km", 0);
  t.vars[3].Set(rows, 0, L, "Distance", "km", 1);
  t.vars[4].Set(rows, -1, 1, "Uy", "m", 2);
  t.columnCount = 5;
  t.dataRowCount = rows;
  t.header[0] = platform::StrFormat(
      "Uy due to a 2D vertical fault between (Hb=%6.2f, Ht=%6.2f, S=1.0m)", double(Hb), double(Ht));
  t.headerCount = std::max(t.headerCount, 1);
  return 0;
}
