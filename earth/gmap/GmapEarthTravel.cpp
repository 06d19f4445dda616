// Travel-time tables of the earth-model layer: P and S times and take-off
// angles of the two travel-time routines side by side, the five terms of the
// FK engine's routine, and the derivatives of the P time.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/StrFormat.h"

using platform::StrFormat;

namespace {

// Tops and slownesses of every layer and the half-space.
struct TravelModel {
  // The three arrays run in parallel: entry i describes layer record i, from the top downwards.
  std::vector<double> tops, slowP, slowS;
  // Number of entries in each array, the half-space included.
  int n = 0;
};

// Lays the layer records out as the plain arrays that First_Arrival takes, so one conversion
// serves all depths and distances of a table.
TravelModel TravelArrays(const QZ_Earth_LayEHS& m) {
  TravelModel t;
  t.n = std::min<int>(m.layerCount + 1, int(m.layers.size()));
  for (int i = 0; i < t.n; ++i) {
    const QZ_EarthLayer& L = m.layers[size_t(i)];
    t.tops.push_back(L.topDepth);
    // A velocity of 6 km/s becomes 0.1667 s/km. Zero or negative velocities are stored as slowness
    // 0, which avoids the division.
    t.slowP.push_back(L.vp[2] > 0 ? 1.0 / L.vp[2] : 0);
    t.slowS.push_back(L.vs[2] > 0 ? 1.0 / L.vs[2] : 0);
  }
  return t;
}

// Returns the first-arrival time for one source, receiver and phase (1 for P, 2 for S). The three
// output pointers may be null, and callers pass null for what they don't need. The err and row
// results are dropped here, so callers do not see them.
double TravelFirst(TravelModel& t, double r, double hs, double hr, int phase, double* takeoff,
                   double* p, double* dz) {
  int err = 0, row = 0;
  double a = 0, b = 0, c = 0;
  const double v = QZ_Vmodel::First_Arrival(r, hs, hr, phase, t.tops.data(), t.slowP.data(),
                                            t.slowS.data(), t.n, &err, &row, &a, &b, &c, nullptr);
  if (takeoff) *takeoff = a;
  if (p) *p = b;
  if (dz) *dz = c;
  return v;
}

// Depths at a layer top move 1 m below it.
void TravelShiftDepths(const QZ_Earth_LayEHS& m, std::vector<float>& depths) {
  const int n = std::min<int>(m.layerCount + 1, int(m.layers.size()));
  for (float& h : depths)
    for (int i = 0; i < n; ++i)
      if (std::fabs(h - m.layers[size_t(i)].topDepth) < 1e-4) {
        // The new depth is measured from the layer top and not from the given depth, so 9.99995
        // and 10.00005 both become 10.001 for a top at 10. The 0.001 km shift exceeds the 1e-4
        // tolerance, so a list that has already been shifted is left alone when it is passed in
        // again.
        h = float(m.layers[size_t(i)].topDepth + 0.001);
        break;
      }
}

// Writes four header lines starting at index first and sets headerCount to end after them; the
// caller fills the lines before. With first = 2 they take indices 2 to 5 and the count becomes 6.
// At most ten layers are listed, and the half-space is not among them.
void TravelModelNotes(const QZ_Earth_LayEHS& m, QZ_MultiVarObj& t, int first) {
  const int n = std::min(10, m.layerCount);
  std::string top = "top:  ", vp = " Vp:  ", vs = " Vs:  ", ratio = "Vp/Vs:";
  for (int i = 0; i < n; ++i) {
    const QZ_EarthLayer& L = m.layers[size_t(i)];
    top += StrFormat(" %4.0f", L.topDepth);
    vp += StrFormat(" %4.2f", L.vp[2]);
    vs += StrFormat(" %4.2f", L.vs[2]);
    ratio += StrFormat(" %4.2f", L.vs[2] > 0 ? L.vp[2] / L.vs[2] : 0.0);
  }
  t.header[size_t(first)] = top;
  t.header[size_t(first + 1)] = vp;
  t.header[size_t(first + 2)] = vs;
  t.header[size_t(first + 3)] = ratio;
  t.headerCount = first + 4;
}

}  // namespace

// Column 0 holds the distance and each depth adds a block of eight: P time and angle, then S time
// and angle, first from QZ_FK and then from QZ_Vmodel. Depth index 1 thus fills columns 9 to 16.
// Returns 0 if there is nothing to plot or the table cannot be allocated; earthModel must be set.
int QZ_GmapEarth::PlotTravelTimes(QZ_MultiVarObj* table, float* depthList, int depthCount,
                                  const float* distances, float receiverDepth, int distanceCount) {
  if (!table || depthCount < 1 || distanceCount < 1) return 0;
  const int m = distanceCount;
  if (!table->Allocate(8 * depthCount + 1, m)) return 0;
  std::vector<float> depths(depthList, depthList + depthCount);
  TravelShiftDepths(*earthModel, depths);
  // Hands the shifted depths back, so the caller's list shows the values really used.
  std::copy(depths.begin(), depths.end(), depthList);
  double** c = table->GetColumns();
  TravelModel tm = TravelArrays(*earthModel);
  QZ_FK fk;
  for (int i = 0; i < depthCount; ++i) {
    const float hs = depths[size_t(i)];
    fk.SetModel(*earthModel);
    // The engine is given the model and this depth before the calls of the inner loop.
    fk.SetSourceReceiver(hs, receiverDepth);
    for (int k = 0; k < m; ++k) {
      const float r = distances[k];
      c[0][k] = r;
      float out[5];
      fk.Do_TravTime(hs, receiverDepth, r, 1, out);
      // Of the five results only the time, out[0], and the take-off angle, out[4], go into this
      // table.
      c[8 * i + 1][k] = out[0];
      c[8 * i + 2][k] = out[4];
      fk.Do_TravTime(hs, receiverDepth, r, 2, out);
      c[8 * i + 3][k] = out[0];
      c[8 * i + 4][k] = out[4];
      double a = 0;
      c[8 * i + 5][k] = TravelFirst(tm, r, hs, receiverDepth, 1, &a, nullptr, nullptr);
      c[8 * i + 6][k] = a;
      c[8 * i + 7][k] = TravelFirst(tm, r, hs, receiverDepth, 2, &a, nullptr, nullptr);
      c[8 * i + 8][k] = a;
    }
  }
  table->columnCount = 8 * depthCount + 1;
  table->dataRowCount = m;
  // All time columns share one upper limit, the S time of the first depth at the last distance. S
  // arrives later than P, so taking column 3 leaves room for the P curves as well.
  const double T = QZ_Math::CeilOneDigit(c[3][m - 1]);
  const float D = QZ_Math::CeilOneDigitF(distances[m - 1]);
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(m, 0, D, "R", "km", 1);
  static const char* const kNames[8] = {"Tp(1,H%3.1f)", "Ap(1,H%3.1f)", "Ts(1,H%3.1f)",
                                        "As(1,H%3.1f)", "Tp(2,H%3.1f)", "Ap(2,H%3.1f)",
                                        "Ts(2,H%3.1f)", "As(2,H%3.1f)"};
  for (int i = 0; i < depthCount; ++i)
    for (int j = 0; j < 8; ++j) {
      // Within a block the even places are times and the odd ones angles, which run to 180.
      const bool time = j % 2 == 0;
      v[8 * i + 1 + j].Set(m, 0, time ? T : 180, StrFormat(kNames[j], depths[size_t(i)]).c_str(),
                           time ? "s" : "", 2);
    }
  table->header[0] = "Travel time by 1:QZ_FK::>Do_TravTime(fHs, fHr, fR, 1/2, *fOut)";
  table->header[1] = StrFormat(
      "           and 2:QZ_Vmodel::Travel_Time(...).  Hr: %.2f. Take off angle: down(0), up(180)",
      receiverDepth);
  TravelModelNotes(*earthModel, *table, 2);
  return 1;
}

// Tables all five results of Do_TravTime for a single source depth. Unlike the two functions that
// take a depth list, it uses the depth as given, even when it falls on a layer top.
int QZ_GmapEarth::PlotTravelTimeTerms(QZ_MultiVarObj* table, float sourceDepth, float receiverDepth,
                                      const float* distances, int distanceCount) {
  if (!table || distanceCount < 1) return 0;
  const int m = distanceCount;
  if (!table->Allocate(11, m)) return 0;
  double** c = table->GetColumns();
  QZ_FK fk;
  fk.SetModel(*earthModel);
  fk.SetSourceReceiver(sourceDepth, receiverDepth);
  for (int k = 0; k < m; ++k) {
    c[0][k] = distances[k];
    float out[5];
    fk.Do_TravTime(sourceDepth, receiverDepth, distances[k], 1, out);
    // Results are regrouped by kind, P before S: out[0] and out[1] go to columns 1-2 and 3-4,
    // out[2] and out[3] to 5-6 and 7-8, and out[4] to 9 and 10. The names and ranges set below
    // depend on this order.
    c[1][k] = out[0], c[2][k] = out[1], c[5][k] = out[2], c[6][k] = out[3], c[9][k] = out[4];
    fk.Do_TravTime(sourceDepth, receiverDepth, distances[k], 2, out);
    c[3][k] = out[0], c[4][k] = out[1], c[7][k] = out[2], c[8][k] = out[3], c[10][k] = out[4];
  }
  table->columnCount = 11;
  table->dataRowCount = m;
  const double T = QZ_Math::CeilOneDigit(c[4][m - 1]);
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(m, 0, QZ_Math::CeilOneDigitF(distances[m - 1]), "R", "km", 1);
  static const char* const kNames[10] = {"p_t0", "p_td", "s_t0", "s_td", "p_p0",
                                         "p_pd", "s_p0", "s_pd", "pa",   "pa"};
  // Index j belongs to column j + 1, as column 0 is the distance. For example, j = 5 names column
  // 6 "p_pd", which holds out[3] of the P call.
  for (int j = 0; j < 10; ++j) {
    if (j < 4)
      v[j + 1].Set(m, 0, T, kNames[j], "s", 2);
    else if (j < 8)
      v[j + 1].Set(m, 0, 1, kNames[j], "1/km", 2);
    else
      v[j + 1].Set(m, 0, 180, kNames[j], "deg", 2);
  }
  table->header[0] =
      StrFormat("QZ_FK::Do_TravTime(fHs, fHr, fR, 1/2, *fOut). Hs=%.2f, Hr=%.2f, Velocity model:",
                sourceDepth, receiverDepth);
  TravelModelNotes(*earthModel, *table, 1);
  return 1;
}

// Gives three columns per depth: the distance and depth derivatives First_Arrival returns, then
// the depth derivative again from time differences, as a comparison.
int QZ_GmapEarth::PlotTravelTimeDerivatives(QZ_MultiVarObj* table, float* depthList, int depthCount,
                                            const float* distances, float receiverDepth,
                                            int distanceCount) {
  if (!table || depthCount < 1 || distanceCount < 1) return 0;
  const int m = distanceCount;
  if (!table->Allocate(3 * depthCount + 1, m)) return 0;
  std::vector<float> depths(depthList, depthList + depthCount);
  TravelShiftDepths(*earthModel, depths);
  std::copy(depths.begin(), depths.end(), depthList);
  double** c = table->GetColumns();
  TravelModel tm = TravelArrays(*earthModel);
  for (int i = 0; i < depthCount; ++i) {
    const double hs = depths[size_t(i)];
    for (int k = 0; k < m; ++k) {
      const double r = distances[k];
      c[0][k] = r;
      double p = 0, dz = 0;
      TravelFirst(tm, r, hs, receiverDepth, 1, nullptr, &p, &dz);
      c[3 * i + 1][k] = p;
      c[3 * i + 2][k] = dz;
      // Times for sources 0.05 km below and above, divided further down by their full spacing of
      // 0.1 km. Times of 2.010 and 2.005 s give 0.05, positive when a deeper source takes longer.
      // Near a layer top the two sources can lie in different layers, so this column may differ
      // from the one before it.
      const double below =
          TravelFirst(tm, r, hs + 0.05, receiverDepth, 1, nullptr, nullptr, nullptr);
      const double above =
          TravelFirst(tm, r, hs - 0.05, receiverDepth, 1, nullptr, nullptr, nullptr);
      c[3 * i + 3][k] = (below - above) / 0.1;
    }
  }
  table->columnCount = 3 * depthCount + 1;
  table->dataRowCount = m;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(m, 0, QZ_Math::CeilOneDigitF(distances[m - 1]), "R", "km", 1);
  for (int i = 0; i < depthCount; ++i) {
    const float h = depths[size_t(i)];
    v[3 * i + 1].Set(m, -1, 1, StrFormat("dt/dr(1,H%3.1f)", h).c_str(), "1/km", 2);
    v[3 * i + 2].Set(m, -1, 1, StrFormat("dt/dz(1,H%3.1f)", h).c_str(), "1/km", 2);
    // Has the same label as the column before; this second one is the difference quotient.
    v[3 * i + 3].Set(m, -1, 1, StrFormat("dt/dz(1,H%3.1f)", h).c_str(), "1/km", 2);
  }
  table->header[0] = "Travel time by QZ_Vmodel. Z: + down";
  TravelModelNotes(*earthModel, *table, 1);
  return 1;
}
