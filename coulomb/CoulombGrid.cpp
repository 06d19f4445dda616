// Result sets of the Coulomb engine: deriving the output variables of point
// tables and grid sets from summed source fields, whole grids from the
// sources, horizontal longitude-latitude grids, and the pore pressure of
// surface loads by diffusion.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DateTime.h"
#include "core/LemFile.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "maplayers/Gmap.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "porepressure/SurfaceLoad.h"
#include "rockphysics/StressOps.h"

namespace {
namespace R = QZ_ResultColumn;
constexpr double kGridG = 9.81;
constexpr double kWaterPressurePerMetre = 9800.0;  // surface-load water, Pa per m
constexpr double kGridSecondsPerDay = 86400.0;
constexpr double kPoreReach = 50000.0;  // cells beyond this distance are skipped (m)

// Reads and writes one node of a result set, whatever its storage.
struct TableNode {
  double** t;
  int r;
  double Get(int c) const { return t[c][r]; }
  void Set(int c, double v) const { t[c][r] = v; }
};
struct GridNode {
  float*** g;
  int i, j;
  double Get(int c) const { return g[c][i][j]; }
  void Set(int c, double v) const { g[c][i][j] = static_cast<float>(v); }
};
}  // namespace

double QZ_Coulomb::HydrostaticPressure(double z) const {
  // Water of the fluid density stands to the surface: rho_w g depth.
  return z < 0 ? fluidDensity * kGridG * -z : 0.0;
}

namespace {
template <class Node>
void EvaluateNode(const QZ_Coulomb& c, const QZ_FaultRecord* rcv, const Node& p) {
  const double ux = p.Get(R::Ux), uy = p.Get(R::Uy), uz = p.Get(R::Uz);
  p.Set(R::Uh, p.Get(R::Uh) + std::sqrt(ux * ux + uy * uy));
  p.Set(R::U, p.Get(R::U) + std::sqrt(ux * ux + uy * uy + uz * uz));
  p.Set(R::Evol, p.Get(R::Evol) + p.Get(R::Exx) + p.Get(R::Eyy) + p.Get(R::Ezz));
  if (!rcv) return;
  const double x = p.Get(R::X), y = p.Get(R::Y), z = p.Get(R::Z);
  // Result columns hold xx, yy, zz, xy, xz, yz; the engine's order is
  // xx, yy, zz, yz, xz, xy.
  const double e[6] = {p.Get(R::Exx), p.Get(R::Eyy), p.Get(R::Ezz),
                       p.Get(R::Eyz), p.Get(R::Exz), p.Get(R::Exy)};
  double s[6], B[6], total[6];
  c.StrainToStress(e, s, z);
  p.Set(R::Txx, s[0]);
  p.Set(R::Tyy, s[1]);
  p.Set(R::Tzz, s[2]);
  p.Set(R::Txy, s[5]);
  p.Set(R::Txz, s[4]);
  p.Set(R::Tyz, s[3]);
  c.BackgroundStressAt(x, y, z, B, 0.0);
  for (int k = 0; k < 6; ++k) total[k] = B[k] - s[k];
  QZ_PrincipalAxis axes[3];
  c.PrincipalAxes(total, axes);
  p.Set(R::S1Azimuth, axes[0].azimuth);
  auto resolve = [&](const QZ_FaultRecord& pl, QZ_StressOnPlane& out) {
    if (pl.strike > 1000) {
      out = QZ_StressOnPlane();
      return;
    }
    ResolveStressOnFault(s, pl.strike, pl.dip, pl.rake, rcv->friction, out);
  };
  QZ_FaultRecord plane = *rcv;
  QZ_StressOnPlane r;
  switch (c.receiverMode) {
    case 1: resolve(plane, r); break;
    case 3:
      c.NearestFaultPlane(x, y, z, *rcv, plane);
      resolve(plane, r);
      break;
    case 4: {
      QZ_FaultRecord p2 = *rcv;
      QZ_StressOnPlane r2;
      c.NearestCmtPlane(x, y, z, *rcv, plane, 1);
      c.NearestCmtPlane(x, y, z, *rcv, p2, 2);
      resolve(plane, r);
      resolve(p2, r2);
      if (r2.coulomb > r.coulomb) {
        r = r2;
        plane = p2;
      }
      break;
    }
    default: c.OptimalPlane(axes, *rcv, plane); resolve(plane, r);
  }
  p.Set(R::Strike, plane.strike);
  p.Set(R::Dip, plane.dip);
  p.Set(R::Rake, plane.rake);
  p.Set(R::Shear, r.shear);
  p.Set(R::Normal, r.normal);
  p.Set(R::Cfs, r.coulomb);
  p.Set(R::SlipTendency, c.NodeSlipTendency(z, 0.0, rcv->friction, plane.strike, plane.dip));
}

template <class Node>
void AddPorePressure(QZ_Coulomb& c, const QZ_FaultRecord* rcv, const Node& p, double time) {
  float diffusivity = 0;
  const double x = p.Get(R::X), y = p.Get(R::Y), z = p.Get(R::Z);
  const double pp = c.LoadPorePressure(x, y, z, time, c.porePressureType, &diffusivity);
  p.Set(R::Pp, pp);
  p.Set(R::Diffusivity, diffusivity);
  if (!rcv) return;  // no plane to put the pressure on
  p.Set(R::Cfs, p.Get(R::Cfs) + pp * rcv->friction);
  p.Set(R::SlipTendency, c.NodeSlipTendency(z, pp, rcv->friction, p.Get(R::Strike), p.Get(R::Dip)));
}
}  // namespace

void QZ_Coulomb::EvaluateTable(const QZ_FaultRecord* rcv, double** t, int n) const {
  if (!t || n <= 0) return;
#pragma omp parallel for schedule(static) if (n > 256)
  for (int r = 0; r < n; ++r) EvaluateNode(*this, rcv, TableNode{t, r});
}

void QZ_Coulomb::EvaluateGrid(const QZ_FaultRecord* rcv, float*** g, int rows, int cols) const {
  if (!g || rows <= 0 || cols <= 0) return;
  const long long n = 1LL * rows * cols;
#pragma omp parallel for schedule(static) if (n > 256)
  for (long long k = 0; k < n; ++k)
    EvaluateNode(*this, rcv, GridNode{g, int(k / cols), int(k % cols)});
}

int QZ_Coulomb::ComputeGrid(float*** g, int rows, int cols, const QZ_FaultRecord* rcv,
                            double time) {
  if (!g || rows <= 0 || cols <= 0) return 0;
  // The sources are summed chunk by chunk of grid rows (a few thousand nodes
  // each, all sources in list order per chunk), so a node's sum does not
  // depend on the thread count and the scratch of each source call stays in
  // cache. Chunks run in parallel over the homogeneous half-space, whose
  // many-receiver solutions keep no state; other earth models run serially.
  const int chunkRows = std::max(1, 4096 / cols);
  const int chunks = (rows + chunkRows - 1) / chunkRows;
  constexpr int kChunksPerStep = 64;  // progress and stop granularity
  const int sweeps = (chunks + kChunksPerStep - 1) / kChunksPerStep;
  long long total = sweeps + 2, done = 0;
  for (const auto& l : surfaceLoads) total += l->active ? 1 : 0;
  auto step = [&]() { return !progress || progress->Continue(++done, total); };
  std::vector<const QZ_FaultPatch*> sources;
  for (const auto& f : faults)
    if (f->IsSource()) sources.push_back(f.get());
  QZ_Earth* e = earth.get();
  auto sumChunk = [&](int c) {
    const int i0 = c * chunkRows, n = std::min(chunkRows, rows - i0);
    float** sub[R::Count];
    for (int k = 0; k < R::Count; ++k) sub[k] = g[k] + i0;
    for (const QZ_FaultPatch* f : sources) f->FieldOnGrid(sub, n, cols, e, time);
  };
  const bool parallel = e->GetModelType() == 1;
  if (parallel && !sources.empty()) {
    // Sources that build lazy geometry on their first evaluation (curved
    // faults lay out their cells) do it here, on one scratch node at the
    // first grid node, before any parallel call; the grid itself is then
    // summed by all threads from its first chunk on.
    float node[R::Count] = {};
    float* nodeRow[R::Count];
    float** nodeTable[R::Count];
    for (int k = 0; k < R::Count; ++k) {
      nodeRow[k] = &node[k];
      nodeTable[k] = &nodeRow[k];
    }
    node[R::X] = g[R::X][0][0], node[R::Y] = g[R::Y][0][0], node[R::Z] = g[R::Z][0][0];
    for (const QZ_FaultPatch* f : sources) f->FieldOnGrid(nodeTable, 1, 1, e, time);
  }
  for (int s = 0; s < sweeps; ++s) {
    const int c0 = s * kChunksPerStep, c1 = std::min(chunks, c0 + kChunksPerStep);
#pragma omp parallel for schedule(dynamic, 1) if (parallel && c1 - c0 > 1)
    for (int c = c0; c < c1; ++c) sumChunk(c);
    if (!step()) return 0;
  }
  if (mapLayers)
    for (QZ_Gmap* layer : *mapLayers) {
      if (!layer || layer->SourceSelection < 1) continue;
      QZ_CoulombSection request;
      request.table = g;
      request.rows = rows;
      request.cols = cols;
      request.earth = e;
      request.projection = geoProj.get();
      request.time = time;
      layer->ComputeOnSection(request);
    }
  for (const auto& l : surfaceLoads) {
    if (!l->active) continue;
    l->PrepareAt(time);
    l->FieldOnGrid(g, rows, cols, earth.get());
    if (!step()) return 0;
  }
  EvaluateGrid(rcv, g, rows, cols);
  if (!step()) return 0;
  if (porePressureType >= 1) {
    // Serial: LoadPorePressure is virtual and may keep state of its own.
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) AddPorePressure(*this, rcv, GridNode{g, i, j}, time);
  }
  if (rcv) receiverMechanism.SetStrikeDipRake(rcv->strike, rcv->dip, rcv->rake);
  caption = earth->Describe(0) + BackgroundStressText() + SourcesText();
  if (time > 1) caption += "\nTime: " + FormatJulianDay(time, 0);
  return step() ? 1 : 0;
}

void QZ_Coulomb::HorizontalGridsHeader(double west, double east, int rows, double south,
                                       double north, int cols, unsigned char out[512]) {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 3;
  h.valueBytes = 4;  // the grids are floats (a file writer reads this)
  h.nx = static_cast<std::int16_t>(rows);
  h.ny = static_cast<std::int16_t>(cols);
  h.scale = 1.0f;
  h.y0 = static_cast<float>(south);
  h.x0 = static_cast<float>(west);
  h.y1 = static_cast<float>(north);
  h.x1 = static_cast<float>(east);
  h.vmin = 0.0f;
  h.vmax = 3.0f;
  h.frameCount = R::Count;
  h.bands = 1;
  h.SetTitle1("Horizontal grids(deg)");
  h.SetTitle2("--");
  h.Encode(out);
}

std::unique_ptr<QZ_DemEx> QZ_Coulomb::HorizontalGridsDeg(double west, double east, int rows,
                                                         double south, double north, int cols,
                                                         float z, const QZ_FaultRecord* rcv,
                                                         double time) {
  if (rows < 2 || cols < 2 || rows > 32767 || cols > 32767 || !geoProj) return nullptr;
  unsigned char bytes[512];
  HorizontalGridsHeader(west, east, rows, south, north, cols, bytes);
  QZ_LemHeader h;
  h.Decode(bytes, 512);
  auto mesh = std::make_unique<QZ_DemEx>();
  if (!mesh->Create(h) || mesh->GetFrameCount() != R::Count) return nullptr;
  std::vector<float**> g(R::Count);
  for (int k = 0; k < R::Count; ++k) g[k] = mesh->Frame(k);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const double lon = west + i * (east - west) / (rows - 1);
      const double lat = south + j * (north - south) / (cols - 1);
      double xy[2] = {0, 0};
      geoProj->ToMapXY(lon, lat, xy);
      g[R::X][i][j] = static_cast<float>(xy[0]);
      g[R::Y][i][j] = static_cast<float>(xy[1]);
      g[R::Z][i][j] = z;
      if (rcv) {
        g[R::Strike][i][j] = static_cast<float>(rcv->strike);
        g[R::Dip][i][j] = static_cast<float>(rcv->dip);
        g[R::Rake][i][j] = static_cast<float>(rcv->rake);
      }
    }
  if (!ComputeGrid(g.data(), rows, cols, rcv, time)) return nullptr;
  // Line of sight of every InSAR track layer at the nodes: -(U . look) with
  // the look vector of the layer's data point nearest to the node.
  if (mapLayers)
    for (QZ_Gmap* layer : *mapLayers) {
      const int track = layer ? QZ_LosTrackOfTitle(layer->GetTitle()) : -1;
      if (track < 0) continue;
      float** los = g[R::Los1 + track];
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
          const double lon = west + i * (east - west) / (rows - 1);
          const double lat = south + j * (north - south) / (cols - 1);
          QZ_GeoObj* q = layer->NearestPoint(lon, lat);
          if (!q || q->GetValueCount() < 10) continue;
          const float* v = q->GetValues();
          los[i][j] = -(v[7] * g[R::Ux][i][j] + v[8] * g[R::Uy][i][j] + v[9] * g[R::Uz][i][j]);
        }
    }
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) g[R::Z][i][j] = z;
  return mesh;
}

float QZ_Coulomb::LoadPorePressure(double x, double y, double z, double t, int type,
                                   float* diffusivity) {
  double result = 0;
  const double C = hydraulicDiffusivity;
  for (const auto& load : surfaceLoads) {
    if (!load->active || load->history.empty()) continue;
    for (const QZ_SurfLoadCell& cell : load->cells) {
      if (cell.state < 0) continue;
      const float dx = static_cast<float>(cell.x - x), dy = static_cast<float>(cell.y - y),
                  dz = static_cast<float>(cell.bottom - z);
      const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (dist > kPoreReach) continue;
      double h0 = std::max<double>(load->history[0].level, cell.bottom);
      double s = 0;
      for (std::size_t i = 1; i < load->history.size(); ++i) {
        const double dt = (t - load->history[i].time) * kGridSecondsPerDay;
        if (dt < 0) break;
        const double h = std::max<double>(load->history[i].level, cell.bottom);
        const double dp = (h - h0) * kWaterPressurePerMetre;
        h0 = h;
        if (std::fabs(dp) < 1) continue;
        if (type == 1) {
          // The step arrives in full at the cell itself once time has passed.
          const double arg =
              dt > 0 && C > 0 ? dist / (2 * std::sqrt(C * dt)) : (dist > 0 ? 1e30 : 0);
          s += dp * std::erfc(arg);
        } else if ((type == 2 || type == 3) && poreResponse) {
          // The response table; without one types 2 and 3 add nothing.
          s += dp * poreResponse->At(dist, dt);
        }
      }
      result = std::max(result, s);
    }
  }
  if (diffusivity) *diffusivity = static_cast<float>(C);
  return static_cast<float>(result);
}
