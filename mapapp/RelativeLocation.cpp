/*
 * Relocates an event set by an offset in km (dx east, dy north, dz down) found from the arrival
 * picks of its selected stations. One way compares the picks with a reference event and uses
 * travel-time derivatives, one turns a sine fitted to surface-wave differences into an offset, and
 * one traces rays from each node of a grid. The two grid methods share the station gathering, the
 * misfit, the choice of the best node and the grid file. Results go to the table, the set's
 * headers and note, and the result record; a failure returns 0 with a text in its error field.
 */
#include "mapapp/RelativeLocation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/DataVar.h"
#include "core/GreatCircle.h"
#include "core/Lm3Header.h"
#include "core/MultiVar.h"
#include "core/Transform3D.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

// One degree is taken as about 111.13 km.
constexpr double kRelLocDegPerKm = 0.008998237;
constexpr double kRelLocDeg = 57.29577951308232;

// One station taking part: its picks in the event set (o) and the
// reference (r), the geometry and the travel-time derivatives.
struct RelLocStation {
  // Borrowed from the set, so it is valid as long as the set keeps its traces.
  QZ_WaveTrace* trace = nullptr;
  double dist = 0, az = 0;
  // The surface-wave method puts Love picks in the tp fields and Rayleigh picks in the ts fields.
  double tpO = 0, tsO = 0, tpR = 0, tsR = 0;
  double TP = 0, TS = 0, dPdr = 0, dPdz = 0, dSdr = 0, dSdz = 0;
};

// The first trace of the station that has a SAC header, or null; callers can therefore use the
// header of a result without testing it again.
QZ_WaveTrace* RelLocTraceOf(QZ_WaveData* set, const std::string& key) {
  for (auto& t : set->traces)
    if (t->station && t->station->key == key && t->GetSacHeader()) return t.get();
  return nullptr;
}

// T, numerical dT/dz and dT/dr (from the call at z - 0.1) for one phase.
double RelLocTimes(QZ_FK& fk, double z, double r, int phase, double* dtdr, double* dtdz) {
  // Near the surface the lower bound stops at 0, so the slope divides by the real span: z = 0.05
  // gives depths 0 and 0.15 and a divisor of 0.15.
  const double zl = std::max(z - 0.1, 0.0), zh = z + 0.1;
  double p = 0;
  const double tl = fk.TravelTime(float(zl), 0, float(r), phase, nullptr, &p, nullptr);
  const double th = fk.TravelTime(float(zh), 0, float(r), phase, nullptr, nullptr, nullptr);
  *dtdr = p;
  *dtdz = (th - tl) / (zh - zl);
  return fk.TravelTime(float(z), 0, float(r), phase, nullptr, nullptr, nullptr);
}

// Writes the azimuth and the distance into the header as well as into s. The header's epicentre
// must be up to date before the call.
void RelLocGeometry(QZ_SacHeader& h, RelLocStation& s) {
  h.az = QZ_Math::GreatCircleAzimuth(h.evlo, h.evla, h.stlo, h.stla);
  h.dist = QZ_Math::GreatCircleDistance(h.evlo, h.evla, h.stlo, h.stla) / 1000.0f;
  s.az = h.az, s.dist = h.dist;
}

// The travel-time engine of the model for sources at depth z.
void RelLocEngineAt(QZ_FK& fk, const QZ_Earth_LayEHS& model, float z) {
  fk.SetModel(model);
  fk.SetSourceReceiver(z, 0);
}

// The selected stations that have a trace in the set (and, with a reference
// set, in the reference too): the picks of the set's trace (t1 P, t2 S), the
// reference's picks, and the geometry and the travel times at the base depth
// z0 from the reference's trace (without one, the set's), whose header takes
// the derivatives (t6-t9).
std::vector<RelLocStation> RelLocStations(QZ_WaveData* set, QZ_WaveData* reference, QZ_FK& fk,
                                          double z0) {
  std::vector<RelLocStation> st;
  for (auto& s : set->stations) {
    if (!s->selected) continue;
    QZ_WaveTrace* to = RelLocTraceOf(set, s->key);
    // Without a reference both pointers name the same trace, so the derivatives below land in the
    // set's own header.
    QZ_WaveTrace* tr = reference ? RelLocTraceOf(reference, s->key) : to;
    if (!to || !tr) continue;
    RelLocStation x;
    x.trace = to;
    QZ_SacHeader& hr = *tr->GetSacHeader();
    RelLocGeometry(hr, x);
    x.tpO = to->GetSacHeader()->t1, x.tsO = to->GetSacHeader()->t2;
    // Without a reference the two reference picks stay 0.
    if (reference) x.tpR = hr.t1, x.tsR = hr.t2;
    x.TP = RelLocTimes(fk, z0, x.dist, 1, &x.dPdr, &x.dPdz);
    x.TS = RelLocTimes(fk, z0, x.dist, 2, &x.dSdr, &x.dSdz);
    hr.t6 = float(x.dPdr), hr.t7 = float(x.dPdz), hr.t8 = float(x.dSdr), hr.t9 = float(x.dSdz);
    st.push_back(x);
  }
  return st;
}

// The located epicentre: the base epicentre moved by the offset (km).
void RelLocMoveEpicentre(QZ_RelLocResult& r, double lo0, double la0) {
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees, 10 km east is
  // 0.18 degrees while 10 km north is 0.09.
  r.longitude = lo0 + r.dx * kRelLocDegPerKm / std::cos(la0 / kRelLocDeg);
  r.latitude = la0 + r.dy * kRelLocDegPerKm;
}

// The result table's first header line: the offset, its flag and the new
// hypocentre of the set.
std::string RelLocSummary(const QZ_RelLocResult& r, const std::string& setPath) {
  return platform::StrFormat(
      "dX=%.4f, dY=%.4f, dZ=%.4f(down +), Flag=%d, lo=%f, la=%f, dep=%f, sac=%s", r.dx, r.dy, r.dz,
      r.flag, r.longitude, r.latitude, r.depth, setPath.c_str());
}

// Best offset of the grid (node indices refined) and its flag. *found is
// false without a local minimum, *edge true when the best node lies on the
// outer face of an axis of more than one node.
void RelLocBest(const std::vector<double>& g, int c, int d, double a, double b, QZ_RelLocResult& r,
                bool* found = nullptr, bool* edge = nullptr) {
  // An axis with half count c has 2c + 1 nodes, and node c is the base hypocentre. The grid runs
  // fastest in x, then y, then z, as the callers fill it.
  const int nh = 2 * c + 1, nv = 2 * d + 1;
  QZ_GridRefinement ref{};
  int missing = 0, count = 0, best[QZ_GRID_MAX_MINIMA] = {};
  const double v = FindGridMinima3D(g.data(), {nh, nh, nv}, &ref, missing, count, best, g.size());
  std::size_t node = 0;
  if (v < 0 && missing == 1 && count == 0) {
    // No local minimum: the smallest node.
    const auto k = std::size_t(std::min_element(g.begin(), g.end()) - g.begin());
    // Undoes the index (z * nh + y) * nh + x: with nh = 21, k = 500 is x = 17, y = 2, z = 1.
    ref.x = double(k % nh), ref.y = double((k / nh) % nh), ref.z = double(k / (nh * nh));
    r.flag = 1;
    node = k;
    if (found) *found = false;
  } else {
    r.flag = missing;
    node = std::size_t(best[0]);
    if (found) *found = true;
  }
  if (edge) {
    // The edge test uses the whole node, not the refined position. Axes of one node are left out,
    // because their single node would always count as an edge.
    const int x = int(node % nh), y = int((node / nh) % nh), z = int(node / (nh * nh));
    *edge = (c > 0 && (x == 0 || x == nh - 1 || y == 0 || y == nh - 1)) ||
            (d > 0 && (z == 0 || z == nv - 1));
  }
  // A one-node axis has nothing to refine.
  if (c == 0) ref.x = ref.y = 0;
  if (d == 0) ref.z = 0;
  // Node units become km from the centre: with a = 0.5 and c = 10, ref.x = 12.4 gives dx = 1.2.
  r.dx = a * (ref.x - c), r.dy = a * (ref.y - c), r.dz = b * (ref.z - d);
}

// Weighted misfit of one node with its own origin-time term: the residuals
// less their weighted mean (the one origin shift that fits the node best,
// common to P and S), squared, weighted (P 1, S 0.5) and averaged. A shift
// fixed at the base hypocentre would leave a constant residual that the
// depth then trades against.
struct RelLocMisfit {
  // Running sums give the weighted variance in one pass. A P residual of 0.3 and an S residual of
  // 0.6 give sw = 1.5, swr = 0.6 and swrr = 0.27, so the mean is 0.4 and the misfit 0.18 - 0.16 =
  // 0.02. Adding the same time to both residuals leaves it at 0.02.
  double sw = 0, swr = 0, swrr = 0;
  void Add(double r, double w) { sw += w, swr += w * r, swrr += w * r * r; }
  double Value() const {
    if (!(sw > 0)) return 0;
    const double mean = swr / sw;
    // Rounding can take the difference of two nearly equal numbers just below 0, hence the floor.
    return std::max(swrr / sw - mean * mean, 0.0);
  }
};

// Node limits that keep a run on the window's thread well under a second:
// the linearised misfit of the relative location costs a few multiplications
// a node, the grid search a ray per node, station and phase.
constexpr long long kRelLocMaxLinearNodes = 101LL * 101 * 101;
constexpr long long kRelLocMaxTracedNodes = 41LL * 41 * 41;

// The long long factors keep the product from overflowing an int before it is compared with a
// limit; c = d = 50 gives 1030301.
long long RelLocNodes(int c, int d) { return (2LL * c + 1) * (2LL * c + 1) * (2LL * d + 1); }

// Drops the last five characters whatever they are, so "ev.sacs" becomes "ev"; a path of five
// characters or fewer is kept whole.
std::string RelLocStem(const std::string& path) {
  return path.size() > 5 ? path.substr(0, path.size() - 5) : path;
}

// A note longer than the header's field is cut to fit and still ends with a NUL.
void RelLocSetNote(QZ_WaveData* set, const std::string& note) {
  char* n = set->GetSetHeader().note;
  std::snprintf(n, sizeof set->GetSetHeader().note, "%s", note.c_str());
}

}  // namespace

// Stores the grid as 16-bit samples scaled so that its largest value becomes 10000. The file
// therefore shows the shape of the misfit and not its absolute size.
bool WriteRelLocLm3(const std::string& path, const double* grid, int nx, int ny, int nz) {
  const long long n = 1LL * nx * ny * nz;
  // The header holds the counts as int16_t, so a larger one could not be written.
  if (nx < 1 || ny < 1 || nz < 1 || nx > 32767 || ny > 32767 || nz > 32767) return false;
  QZ_Mat3DHeader h;
  h.tag1 = kLm3Tag1, h.tag2 = kLm3Tag2, h.version = 3, h.valueSize = 3;
  h.nx = int16_t(nx), h.ny = int16_t(ny), h.nz = int16_t(nz), h.reserved = 1;
  h.dx = h.dy = h.dz = 1000.0f;
  if (Lm3SampleCount(h) < 0) return false;
  // Starting from 0 leaves mx at 0 for a grid of zeros, and the samples are then written as 0
  // instead of being divided by 0.
  double mx = 0;
  for (long long i = 0; i < n; ++i) mx = std::max(mx, grid[i]);
  std::vector<unsigned char> bytes(kLm3HeaderBytes + 2 * std::size_t(n));
  EncodeLm3Header(h, bytes.data());
  for (long long i = 0; i < n; ++i) {
    const double q = mx > 0 ? grid[i] * 10000.0 / mx : 0;
    const auto v = uint16_t(std::clamp(q, 0.0, 10000.0));
    // Low byte first on any machine: a value of 0.2 with a maximum of 0.8 scales to 2500, stored
    // as C4 09.
    bytes[kLm3HeaderBytes + 2 * i] = uint8_t(v & 0xff);
    bytes[kLm3HeaderBytes + 2 * i + 1] = uint8_t(v >> 8);
  }
  platform::AtomicFile f(path, "wb");
  return f.IsOpen() && f.Write(bytes.data(), bytes.size()) && f.Commit();
}

// Works from differences between the two events' picks. With grid below 1 it fills the station
// table and stops; otherwise it also searches the grid and moves the set's hypocentre. In both
// cases the reference's headers receive new geometry and derivatives.
int RelativeLocationToReference(QZ_WaveData* set, QZ_WaveData* reference, double a, double b, int c,
                                int d, int phases, const QZ_Earth_LayEHS* model,
                                QZ_MultiVarObj* table, int grid, QZ_RelLocResult* out) {
  QZ_RelLocResult local;
  QZ_RelLocResult& r = out ? *out : local;
  // Clears whatever the caller's record held, so an error text from an earlier run cannot remain.
  r = {};
  if (!set || !reference || !model || !table) {
    r.error = "Relative location needs the event set, the reference set and an earth model.";
    return 0;
  }
  // The first trace speaks for the whole reference: its hypocentre is the base of every offset.
  const QZ_SacHeader* h0 =
      reference->GetTraceCount() > 0 ? reference->GetTrace(0)->GetSacHeader() : nullptr;
  if (!h0) {
    r.error = "The reference set has no SAC header with its hypocentre.";
    return 0;
  }
  // Written as negations so that a NaN step is refused as well.
  if (grid >= 1 && (c < 0 || d < 0 || c > 200 || d > 200 || !(a > 0) || !(b > 0))) {
    r.error = "The grid needs positive steps and half counts from 0 to 200.";
    return 0;
  }
  if (grid >= 1 && RelLocNodes(c, d) > kRelLocMaxLinearNodes) {
    r.error = "The grid has more than 101 x 101 x 101 nodes: use fewer grids (N) in rows 1 and 2.";
    return 0;
  }
  const double lo0 = h0->evlo, la0 = h0->evla, z0 = h0->evdp;
  QZ_FK fk;
  RelLocEngineAt(fk, *model, float(z0));
  const std::vector<RelLocStation> st = RelLocStations(set, reference, fk, z0);
  if (st.empty()) {
    r.error = "No selected station has a trace in both the event set and the reference set.";
    return 0;
  }
  const int n = int(st.size());
  if (!table->Allocate(10, n)) {
    r.error = "The result table cannot hold the stations.";
    return 0;
  }
  double** col = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    const RelLocStation& x = st[i];
    // A pick difference divided by dT/dr is a change of distance: 0.2 s at 0.16 s/km is 1.25 km. A
    // zero derivative gives 0 instead of an infinite value.
    const double v[10] = {x.dist, x.az, x.dPdr != 0 ? (x.tpO - x.tpR) / x.dPdr : 0, x.tpO,
                          x.tpR,  x.TP, x.dSdr != 0 ? (x.tsO - x.tsR) / x.dSdr : 0, x.tsO,
                          x.tsR,  x.TS};
    for (int k = 0; k < 10; ++k) col[k][i] = v[k];
  }
  table->columnCount = 10, table->dataRowCount = n;
  QZ_Var1D* var = table->GetVariables();
  var[0].Set(n, 0, 300, "R", "km", 0);
  var[1].Set(n, 0, 360, "Az(E->Sta)", "deg", 1);
  var[2].Set(n, -10, 10, "dTp(O-Ref)/dtdr", "km", 2);
  var[3].Set(n, 0, 100, "tp_O", "s", 0);
  var[4].Set(n, 0, 100, "tp_R", "s", 0);
  var[5].Set(n, 0, 100, "tp_m", "s", 0);
  var[6].Set(n, -10, 10, "dTs(O-Ref)/dtdr", "km", 0);
  var[7].Set(n, 0, 100, "ts_O", "s", 0);
  var[8].Set(n, 0, 100, "ts_R", "s", 0);
  var[9].Set(n, 0, 100, "ts_m", "s", 0);
  table->headerCount = 0;
  r.stations = n;
  // Up to here the set's hypocentre and note are untouched.
  if (grid < 1) return 1;

  const int nh = 2 * c + 1, nv = 2 * d + 1;
  // Each node writes its own element and reads shared data without changing it, so the loops can
  // run in parallel.
  std::vector<double> g(std::size_t(nh) * nh * nv);
  const bool useP = phases & 1, useS = phases & 2;
#pragma omp parallel for collapse(2) schedule(static)
  for (int k = 0; k < nv; ++k)
    for (int j = 0; j < nh; ++j)
      for (int i = 0; i < nh; ++i) {
        const double dx = a * (i - c), dy = a * (j - c), dz = b * (k - d);
        RelLocMisfit m;
        for (const RelLocStation& x : st) {
          const double s = std::sin(x.az / kRelLocDeg), co = std::cos(x.az / kRelLocDeg);
          // Moving towards a station shortens the path: for a station due east (az = 90), dx = 1
          // gives dr = -1.
          const double dr = -(dx * s + dy * co);
          // The predicted pick is the reference's pick plus the linear changes with distance and
          // depth. The model enters through its derivatives alone, so the absolute times TP and TS
          // play no part in the misfit.
          if (useP) m.Add(x.tpO - (x.dPdr * dr + x.tpR + x.dPdz * dz), 1);
          if (useS) m.Add(x.tsO - (x.dSdr * dr + x.tsR + x.dSdz * dz), 0.5);
        }
        g[(std::size_t(k) * nh + j) * nh + i] = m.Value();
      }
  RelLocBest(g, c, d, a, b, r);
  // The bare file name of the reference: "/data/ev12.sacs" gives "ev12".
  const std::string refName = [&] {
    std::string p = reference->filePath;
    const auto slash = p.find_last_of("/\\");
    if (slash != std::string::npos) p = p.substr(slash + 1);
    const auto dot = p.find_last_of('.');
    return dot == std::string::npos ? p : p.substr(0, dot);
  }();
  r.lm3Path = RelLocStem(set->filePath) + "_Ref_" + refName + "_RelLoc.lm3";
  // A grid file that cannot be written clears the path but does not stop the location.
  if (!set->filePath.empty() && !WriteRelLocLm3(r.lm3Path, g.data(), nh, nh, nv)) r.lm3Path.clear();
  RelLocMoveEpicentre(r, lo0, la0);
  r.depth = z0 + r.dz;
  for (auto& t : set->traces)
    if (QZ_SacHeader* h = t->GetSacHeader())
      h->evlo = float(r.longitude), h->evla = float(r.latitude), h->evdp = float(r.depth);
  // The note keeps the base hypocentre beside the new one, since the headers now hold the latter.
  RelLocSetNote(
      set, platform::StrFormat("dX=%.4f, dY=%.4f, dZ=%.4f(down +), Flag=%d, lo=%f, la=%f, dep=%f, "
                               "ref=%s, lo=%f, la=%f, dep=%f,",
                               r.dx, r.dy, r.dz, r.flag, r.longitude, r.latitude, r.depth,
                               reference->filePath.c_str(), lo0, la0, z0));
  const double D = std::sqrt(r.dx * r.dx + r.dy * r.dy + r.dz * r.dz);
  table->header[0] = RelLocSummary(r, set->filePath);
  // atan2 counts anticlockwise from east, so 90 less that angle is an azimuth from north: due east
  // gives 90, due north 0. dz is positive downwards and enters negated, so an offset straight down
  // has a plunge of -90. A zero offset skips the division by D.
  table->header[1] = platform::StrFormat(
      " D=%.4f, Az=%.0f, Pl=%.0f, ref: lo=%f, la=%f, dep=%f, sacs=%s", D,
      90 - std::atan2(r.dy, r.dx) * kRelLocDeg, D > 0 ? std::asin(-r.dz / D) * kRelLocDeg : 0.0,
      lo0, la0, z0, reference->filePath.c_str());
  table->headerCount = 2;
  return 1;
}

// Meant for two calls with a fit between them. With solve at 0 or below it fills the table with
// Love and Rayleigh differences; with solve above 0 it reads the sine fit from the table's header
// lines and moves the epicentre.
int RelativeLocationBySurfaceWaves(QZ_WaveData* set, QZ_WaveData* reference,
                                   const QZ_Earth_LayEHS* model, QZ_MultiVarObj* table, int solve,
                                   QZ_RelLocResult* out) {
  QZ_RelLocResult local;
  QZ_RelLocResult& r = out ? *out : local;
  r = {};
  if (!set || !reference || !model || !table) {
    r.error = "Relative location needs the event set, the reference set and an earth model.";
    return 0;
  }
  const QZ_SacHeader* h0 =
      reference->GetTraceCount() > 0 ? reference->GetTrace(0)->GetSacHeader() : nullptr;
  const QZ_SacHeader* e0 = set->GetTraceCount() > 0 ? set->GetTrace(0)->GetSacHeader() : nullptr;
  if (!h0 || !e0) {
    r.error = "The event set and the reference set need SAC headers with their hypocentres.";
    return 0;
  }
  const double lo0 = h0->evlo, la0 = h0->evla, z0 = h0->evdp;
  const double vL = model->vLove, vR = model->vRayleigh;
  if (solve <= 0) {
    std::vector<RelLocStation> st;
    std::vector<double> tl[2], trr[2];
    for (auto& s : set->stations) {
      if (!s->selected) continue;
      QZ_WaveTrace* to = RelLocTraceOf(set, s->key);
      QZ_WaveTrace* tr = RelLocTraceOf(reference, s->key);
      if (!to || !tr) continue;
      RelLocStation x;
      RelLocGeometry(*tr->GetSacHeader(), x);
      x.tpO = to->GetSacHeader()->t3, x.tpR = tr->GetSacHeader()->t3;
      x.tsO = to->GetSacHeader()->t4, x.tsR = tr->GetSacHeader()->t4;
      st.push_back(x);
    }
    const int n = int(st.size());
    if (n == 0) {
      r.error = "No selected station has a trace in both the event set and the reference set.";
      return 0;
    }
    if (!table->Allocate(10, n)) {
      r.error = "The result table cannot hold the stations.";
      return 0;
    }
    double** c = table->GetColumns();
    for (int i = 0; i < n; ++i) {
      const RelLocStation& x = st[i];
      // A time difference times the wave speed is a path difference in km: 0.5 s at 4 km/s is 2
      // km.
      const double v[10] = {x.dist, x.az,        (x.tpO - x.tpR) * vL, x.tpO,
                            x.tpR,  x.dist / vL, (x.tsO - x.tsR) * vR, x.tsO,
                            x.tsR,  x.dist / vR};
      for (int k = 0; k < 10; ++k) c[k][i] = v[k];
    }
    table->columnCount = 10, table->dataRowCount = n;
    QZ_Var1D* var = table->GetVariables();
    var[0].Set(n, 0, 300, "R", "km", 0);
    var[1].Set(n, 0, 360, "Az(E->Sta)", "deg", 1);
    var[2].Set(n, -10, 10, "dT_L(O-Ref)*V_Love", "km", 2);
    var[3].Set(n, 0, 100, "tL_O", "s", 0);
    var[4].Set(n, 0, 100, "tL_R", "s", 0);
    var[5].Set(n, 0, 100, "tL_m", "s", 0);
    var[6].Set(n, -10, 10, "dT_R(O-Ref)*VRayl", "km", 0);
    var[7].Set(n, 0, 100, "tR_O", "s", 0);
    var[8].Set(n, 0, 100, "tR_R", "s", 0);
    var[9].Set(n, 0, 100, "tR_m", "s", 0);
    // Dropping the header lines also hides an earlier fit, because the solving call searches just
    // the counted lines.
    table->headerCount = 0;
    r.stations = n;
    return 1;
  }
  // The sine fit of the table: "... y= A * sin(x + B) + C", x in degrees.
  int line = -1;
  // The loop does not stop at a match, so the last fit line wins.
  for (int i = 0; i < std::min(table->headerCount, QZ_MultiVarObj::kHeaderSlots); ++i)
    if (table->header[i].find("Fitting") != std::string::npos &&
        table->header[i].find("sin(x") != std::string::npos)
      line = i;
  // A copy, because the header lines are rewritten below.
  const std::string fit = line >= 0 ? table->header[line] : std::string();
  const auto at = fit.find("y=");
  if (line < 0 || at == std::string::npos) {
    r.error =
        "Fit a sine to the Love or Rayleigh differences of the table first (\"Show "
        "dT(L,R)-Az\", then the table's fit): its line y= A * sin(x + B) + C gives the "
        "offset.";
    return 0;
  }
  // The constant C is not read: it is the same at every azimuth, as a shift of origin time would
  // be, and so points in no direction.
  double A = 0, B = 0;
  if (std::sscanf(fit.c_str() + at + 2, "%lf", &A) != 1) {
    r.error = "The table's fit line has no amplitude after \"y=\".";
    return 0;
  }
  // Without "x +" in the text the phase B stays 0.
  const auto plus = fit.find("x +", at);
  if (plus != std::string::npos) std::sscanf(fit.c_str() + plus + 3, "%lf", &B);
  // The distance to a station at azimuth az changes by -(dx sin az + dy
  // cos az) = A sin(az + B): dx = -A cos B, dy = -A sin B.
  r.dx = -A * std::cos(B / kRelLocDeg);
  // A = 2 and B = 30 give dx = -1.732 and dy = -1, a move to the south-west that lengthens the
  // path most for a station at azimuth 60.
  r.dy = -A * std::sin(B / kRelLocDeg);
  RelLocMoveEpicentre(r, lo0, la0);
  // Surface waves give no depth offset here, so the set's own depth is reported and its headers
  // keep it.
  r.depth = e0->evdp;
  for (auto& t : set->traces)
    if (QZ_SacHeader* h = t->GetSacHeader())
      h->evlo = float(r.longitude), h->evla = float(r.latitude);
  RelLocSetNote(
      set, platform::StrFormat(
               "dX=%.4f, dY=%.4f, lo=%f, la=%f, dep=%f, ref=%s, lo=%f, la=%f, dep=%f,", r.dx, r.dy,
               r.longitude, r.latitude, r.depth, reference->filePath.c_str(), lo0, la0, z0));
  // The fit line stays in the table, so solving again finds it; the offset still counts from the
  // reference's epicentre and does not add up.
  table->header[0] = fit;
  table->header[1] = platform::StrFormat("dX=%.4f, dY=%.4f, lo=%f, la=%f, sac=%s", r.dx, r.dy,
                                         r.longitude, r.latitude, set->filePath.c_str());
  table->header[2] = platform::StrFormat("ref: lo=%f, la=%f, dep=%f, sacs=%s", lo0, la0, z0,
                                         reference->filePath.c_str());
  table->header[3] = platform::StrFormat("V_Love = %f, V_Rayl = %f", vL, vR);
  table->headerCount = 4;
  return 1;
}

// Needs no reference event: it compares the picks with times traced through the model from each
// node, starting from the set's own hypocentre.
int RelativeLocationGridSearch(QZ_WaveData* set, double a, double b, int c, int d, int phases,
                               const QZ_Earth_LayEHS* model, QZ_MultiVarObj* table,
                               QZ_RelLocResult* out) {
  QZ_RelLocResult local;
  QZ_RelLocResult& r = out ? *out : local;
  r = {};
  if (!set || !model || !table) {
    r.error = "The grid location needs the event set and an earth model.";
    return 0;
  }
  const QZ_SacHeader* h0 = set->GetTraceCount() > 0 ? set->GetTrace(0)->GetSacHeader() : nullptr;
  if (!h0) {
    r.error = "The set has no SAC header with its hypocentre.";
    return 0;
  }
  // phases is a bit mask, 1 for P and 2 for S; at least one must be set, or no node would have a
  // misfit.
  if (c < 0 || d < 0 || c > 200 || d > 200 || !(a > 0) || !(b > 0) || phases < 1 || phases > 3) {
    r.error = "The grid needs positive steps and half counts from 0 to 200.";
    return 0;
  }
  if (RelLocNodes(c, d) > kRelLocMaxTracedNodes) {
    r.error =
        "The grid search traces rays at every node: at most 41 x 41 x 41 nodes (N up to 20 "
        "in rows 1 and 2).";
    return 0;
  }
  // Copied now, because h0 points into a header that is overwritten once the event moves.
  const double lo0 = h0->evlo, la0 = h0->evla, z0 = h0->evdp;
  QZ_FK fk;
  RelLocEngineAt(fk, *model, float(z0));
  std::vector<RelLocStation> st = RelLocStations(set, nullptr, fk, z0);
  if (st.empty()) {
    r.error = "No selected station of the set has a trace with picks.";
    return 0;
  }
  const int n = int(st.size());
  if (!table->Allocate(8, n)) {
    r.error = "The result table cannot hold the stations.";
    return 0;
  }
  double** col = table->GetColumns();
  for (int i = 0; i < n; ++i) {
    const RelLocStation& x = st[i];
    col[0][i] = x.dist, col[1][i] = x.az, col[2][i] = x.tpO, col[3][i] = x.tpO - x.TP;
    // The last two columns hold the residuals after the move and are filled once the new
    // hypocentre is known.
    col[4][i] = x.tsO, col[5][i] = x.tsO - x.TS, col[6][i] = col[7][i] = 0;
  }
  const int nh = 2 * c + 1, nv = 2 * d + 1;
  std::vector<double> g(std::size_t(nh) * nh * nv);
  const bool useP = phases & 1, useS = phases & 2;
  for (int k = 0; k < nv; ++k) {
    const double dz = b * (k - d);
    // The model has no sources above the surface, so nodes that would lie there are traced from
    // depth 0.
    const float zk = float(std::max(z0 + dz, 0.0));
    // The source depth is part of the engine's setup, so each depth gets an engine, prepared
    // before the threads start.
    QZ_FK fz;
    RelLocEngineAt(fz, *model, zk);
    // The engine's travel-time call reads its stack only.
#pragma omp parallel for schedule(static)
    for (int j = 0; j < nh; ++j)
      for (int i = 0; i < nh; ++i) {
        const double dx = a * (i - c), dy = a * (j - c);
        RelLocMisfit m;
        for (const RelLocStation& x : st) {
          const double s = std::sin(x.az / kRelLocDeg), co = std::cos(x.az / kRelLocDeg);
          // The distance is shortened by the part of the offset that points to the station, a flat
          // approximation for small offsets, and is kept from going below 0.
          const float R = float(std::max(x.dist - (dx * s + dy * co), 0.0));
          // These residuals still contain the error of the origin time; taking off their mean in
          // the misfit removes it.
          if (useP) m.Add(x.tpO - fz.TravelTime(zk, 0, R, 1, nullptr, nullptr, nullptr), 1);
          if (useS) m.Add(x.tsO - fz.TravelTime(zk, 0, R, 2, nullptr, nullptr, nullptr), 0.5);
        }
        g[(std::size_t(k) * nh + j) * nh + i] = m.Value();
      }
  }
  bool found = false, edge = false;
  RelLocBest(g, c, d, a, b, r, &found, &edge);
  r.lm3Path = RelLocStem(set->filePath) + "_LocGrd.lm3";
  // Written before the result is judged, so the grid can be looked at even when the event is not
  // moved.
  if (!set->filePath.empty() && !WriteRelLocLm3(r.lm3Path, g.data(), nh, nh, nv)) r.lm3Path.clear();
  // A minimum on the grid's edge (the misfit may go on falling beyond it) or
  // none at all places nothing: the event stays where it is.
  if (!found || edge) {
    r.error = !found ? "The grid search found no minimum of the misfit: the event is not moved."
                     : platform::StrFormat(
                           "The misfit's smallest node lies on the grid's edge (dX=%.3f, dY=%.3f, "
                           "dZ=%.3f km, Flag=%d): the event is not moved. Widen the grid (N of "
                           "rows 1 and 2) or its steps and search again.",
                           r.dx, r.dy, r.dz, r.flag);
    return 0;
  }
  RelLocMoveEpicentre(r, lo0, la0);
  r.depth = z0 + r.dz;
  // The new hypocentre and geometry into every trace and station.
  for (auto& t : set->traces) {
    QZ_SacHeader* h = t->GetSacHeader();
    if (!h) continue;
    // The new epicentre must be in the header before the geometry is worked out from it.
    h->evlo = float(r.longitude), h->evla = float(r.latitude), h->evdp = float(r.depth);
    RelLocStation g2;
    RelLocGeometry(*h, g2);
    if (t->station) t->station->azimuth = h->az, t->station->distance = h->dist;
  }
  QZ_FK fn;
  RelLocEngineAt(fn, *model, float(r.depth));
  double dT = 0;
  for (int i = 0; i < n; ++i) {
    RelLocStation& x = st[i];
    // The header now holds the distance from the new epicentre; x.dist is still the old one.
    QZ_SacHeader& h = *x.trace->GetSacHeader();
    x.TP = RelLocTimes(fn, r.depth, h.dist, 1, &x.dPdr, &x.dPdz);
    x.TS = RelLocTimes(fn, r.depth, h.dist, 2, &x.dSdr, &x.dSdz);
    h.t6 = float(x.dPdr), h.t7 = float(x.dPdz), h.t8 = float(x.dSdr), h.t9 = float(x.dSdz);
    col[6][i] = x.tpO - x.TP, col[7][i] = x.tsO - x.TS;
    // The shift comes from the P residuals, whichever phases the search used.
    dT += col[6][i];
  }
  dT /= n;
  r.dt = dT;
  // The origin time moves by dT: picks and begin times earlier by dT.
  for (auto& t : set->traces)
    if (QZ_SacHeader* h = t->GetSacHeader()) {
      // With dT = 0.4 a pick at 10.0 s becomes 9.6 s and the origin moves 0.4 s later, so the
      // arrival keeps its clock time.
      h->b -= float(dT), h->t1 -= float(dT), h->t2 -= float(dT);
    }
  QZ_WaveSetHeader& sh = set->GetSetHeader();
  int yy = 0, mo = 0, dd = 0, hh = 0, mi = 0;
  float ss = 0;
  // If the date or the time cannot be read, both stay as they are.
  if (std::sscanf(sh.acqDate, "%4d/%2d/%2d", &yy, &mo, &dd) == 3 &&
      std::sscanf(sh.acqTime, "%2d:%2d:%f", &hh, &mi, &ss) == 3) {
    double sec = hh * 3600.0 + mi * 60.0 + ss + sh.acqMicroseconds * 1e-6 + dT;
    // Whole days move the date; the civil calendar through days from 1970.
    long days = long(std::floor(sec / 86400.0));
    // Rounding down also serves negative times: -0.3 s becomes day -1 and 86399.7 s.
    sec -= days * 86400.0;
    // Years are counted from March, which puts the leap day last and lets one formula give the
    // month lengths. 1 January 1970 counts as day 306 of the year begun in March 1969 and comes
    // out as 0.
    auto toDays = [](int y, int m, int dday) {
      y -= m <= 2;
      const long era = (y >= 0 ? y : y - 399) / 400;
      const long yoe = y - era * 400;
      const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + dday - 1;
      return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    };
    // Adding 719468 returns to the count from 1 March of year 0 that the steps below take apart.
    long z = toDays(yy, mo, dd) + days + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    dd = int(doy - (153 * mp + 2) / 5 + 1);
    // mp is 0 for March, so 10 and 11 are January and February, which belong to the next calendar
    // year.
    mo = int(mp < 10 ? mp + 3 : mp - 9);
    yy = int(yoe + era * 400 + (mo <= 2));
    hh = int(sec / 3600), mi = int((sec - hh * 3600) / 60);
    const double s = sec - hh * 3600 - mi * 60;
    std::snprintf(sh.acqDate, sizeof sh.acqDate, "%4d/%02d/%02d", yy, mo, dd);
    std::snprintf(sh.acqTime, sizeof sh.acqTime, "%02d:%02d:%06.3f", hh, mi, s);
    // The microseconds are already in the seconds just written; keeping them would count them
    // twice.
    sh.acqMicroseconds = 0;
  }
  QZ_Var1D* var = table->GetVariables();
  table->columnCount = 8, table->dataRowCount = n;
  var[0].Set(n, 0, 300, "R", "km", 0);
  var[1].Set(n, 0, 360, "Az(E->Sta)", "deg", 1);
  var[2].Set(n, 0, 100, "tp_o", "s", 0);
  var[3].Set(n, -2, 2, "d_tp", "s", 0);
  var[4].Set(n, 0, 100, "ts_o", "s", 0);
  var[5].Set(n, -2, 2, "d_ts", "s", 0);
  var[6].Set(n, -2, 2, "d_tp", "s", useP ? 2 : 0);
  var[7].Set(n, -2, 2, "d_ts", "s", useS ? 2 : 0);
  RelLocSetNote(
      set, platform::StrFormat(
               "dX=%.4f, dY=%.4f, dZ=%.4f(down +), dT=%.2f, Flag=%d, lo=%f, la=%f, dep=%f", r.dx,
               r.dy, r.dz, dT, r.flag, r.longitude, r.latitude, r.depth));
  table->header[0] = RelLocSummary(r, set->filePath);
  table->headerCount = 1;
  r.stations = n;
  return 1;
}
