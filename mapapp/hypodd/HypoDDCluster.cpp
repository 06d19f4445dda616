// Relocation of one cluster: local coordinates, travel times and partial
// derivatives, weighting, the iterations and the result lines.
#include <algorithm>
#include <cmath>
#include <set>

#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MathUtil.h"
#include "earth/FK.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "platform/AtomicFile.h"
#include "platform/JobControl.h"

namespace {
// Radians per degree, for arguments given in degrees; latitudes kept in minutes are divided by 60
// first.
constexpr double kClusterRad = 0.017453292519943295;
// One minute of arc in radians (a sixtieth of kClusterRad), the step with which SetOrigin measures
// the length of a minute at the origin.
constexpr double kClusterMinute = 0.0002908882086657216;
}  // namespace

// Fixes the state that GeoToLocal and LocalToGeo share, so it must run before either. The origin
// is held in minutes, and aa_ and bb_ are kilometres per minute of latitude and of longitude, the
// latter still to be multiplied by the cosine of the latitude.
void QZ_HypoDD::SetOrigin(float lat, float lon, float rot) {
  olat_ = 60.0 * lat;
  olon_ = 60.0 * lon;
  const double phi = lat * kClusterRad;
  // At the equator the factor is its limit (tan of both sides tends to 0).
  rlatc_ = std::fabs(std::tan(phi)) < 1e-9
               ? 1.0 - 2.0 / 298.26
               : std::tan(phi - std::sin(2 * phi) / 298.26) / std::tan(phi);
  // dlt1 and dlt2 are the geocentric latitudes of the origin and of a point one minute north;
  // their difference times the radius is aa_. At the equator that is about 1.843 km, or 110.6 km
  // per degree.
  const double dlt1 = std::atan(rlatc_ * std::tan(phi));
  const double dlt2 = std::atan(rlatc_ * std::tan(phi + kClusterMinute));
  // The radius shrinks with latitude: 6378.135 km at the equator, about 6356.75 km at a pole.
  const double r = 6378.135 * (1 - std::sin(dlt1) * std::sin(dlt1) / 298.26);
  aa_ = r * (dlt2 - dlt1);
  const double c = std::cos(dlt1);
  // The arc between two points one minute of longitude apart on the origin's parallel. The min
  // keeps rounding from pushing the argument above 1, where acos gives NaN; dividing by c takes
  // out the latitude, which GeoToLocal puts back for each point.
  bb_ =
      r *
      std::acos(std::min(1.0, c * c * std::cos(kClusterMinute) + std::sin(dlt1) * std::sin(dlt1))) /
      c;
  sint_ = std::sin(rot * kClusterRad);
  cost_ = std::cos(rot * kClusterRad);
}

// Gives kilometres from the origin, x to the east and y to the north when the rotation is 0.
// Longitude is scaled by the cosine of the mean geocentric latitude of origin and point, so the
// scale differs from point to point.
void QZ_HypoDD::GeoToLocal(double lat, double lon, float* x, float* y) const {
  const double dy = 60.0 * lat - olat_;
  const double g1 = std::atan(rlatc_ * std::tan(lat * kClusterRad));
  const double g0 = std::atan(rlatc_ * std::tan(olat_ / 60.0 * kClusterRad));
  const double x0 = std::cos((g0 + g1) / 2) * bb_ * (60.0 * lon - olon_);
  const double y0 = dy * aa_;
  *x = float(x0 * cost_ - y0 * sint_);
  *y = float(y0 * cost_ + x0 * sint_);
}

// Undoes GeoToLocal: the rotation is turned back and the latitude found first, because the
// longitude scale needs the mean of that latitude and the origin's.
void QZ_HypoDD::LocalToGeo(float x, float y, double* lat, double* lon) const {
  // Where the conversion has no result the coordinates stay as they were.
  if (std::fabs(aa_) <= 1e-7) return;
  const double la = ((y * cost_ - x * sint_) / aa_ + olat_) / 60.0;
  const double g1 = std::atan(rlatc_ * std::tan(la * kClusterRad));
  const double g0 = std::atan(rlatc_ * std::tan(olat_ / 60.0 * kClusterRad));
  const double c = std::cos((g0 + g1) / 2);
  if (std::fabs(bb_ * c) <= 1e-6) return;
  *lat = la;
  *lon = ((y * sint_ + x * cost_) / (c * bb_) + olon_) / 60.0;
}

// Fills the P and S tables for every station and source, discarding what they held; an entry is
// found only with the nsrc of this call. RelocateCluster repeats the call in each iteration
// because the sources have moved.
int QZ_HypoDD::TravelTimesAndPartials(int nsrc, const double* lat, const double* lon,
                                      const float* depth) {
  const int nl = int(model.top.size());
  std::vector<double> top(nl), sp(nl), ss(nl);
  for (int k = 0; k < nl; ++k) {
    top[k] = model.top[k];
    sp[k] = 1.0 / model.vp[k];
    // S slowness is Vp/Vs over the P velocity: 1.73 / 6.0 gives 0.288 s/km. The per-layer ratios
    // count only when there is exactly one for each layer; otherwise the single ratio serves all.
    ss[k] = (ratios.size() == std::size_t(nl) ? ratios[k] : ratio) / model.vp[k];
  }
  const int nst = int(sta.size());
  const std::size_t size = std::size_t(nst) * nsrc;
  for (std::vector<float>* t : {&ttP, &ttS, &dPx, &dPy, &dPz, &dSx, &dSy, &dSz}) t->assign(size, 0);
  nsrcTables = nsrc;
  // Each worker fills its own station rows.
#pragma omp parallel for schedule(dynamic) if (size > 2000)
  for (int s = 0; s < nst; ++s) {
    // Each station works on its own copies of the layer arrays, so parallel iterations never share
    // the pointers given to First_Arrival.
    std::vector<double> t2(top), p2(sp), s2(ss);
    for (int p = 0; p < nsrc; ++p) {
      const QZ_DistAz da = DistanceAzimuth(lat[p], lon[p], sta[s].lat, sta[s].lon);
      // The horizontal slowness pr is split by this angle: cos(az - 90°) is sin(az) and gives the
      // x part, cos(az) the y part. An azimuth of 90 degrees puts all of pr into x.
      const double az = da.azimuth * kClusterRad;
      for (int phase = 1; phase <= 2; ++phase) {
        int err = 0, row = 0;
        double takeoff = 0, pr = 0, q = 0, t = 0;
        if (straightRays) {
          // The straight path from the source to the station at the
          // surface, as the published program traces it (its example of
          // stations above and below the sources fits only so); pr and q are
          // the slowness along and across the surface.
          const double slow = phase == 1 ? p2[0] : s2[0];
          const double dz = double(depth[p]);
          // With 3 km distance, 4 km depth and slowness 0.2 s/km, r is 5 km, t 1.0 s, pr 0.12 and
          // q 0.16. The tests on r below avoid 0/0 for a source exactly at the station.
          const double r = std::sqrt(da.km * da.km + dz * dz);
          t = r * slow;
          pr = r > 0 ? slow * da.km / r : 0;
          q = r > 0 ? slow * dz / r : 0;
        } else {
          // Depth counts downwards and elevation upwards, hence the minus: a station 0.5 km high
          // is at depth -0.5.
          t = QZ_Vmodel::First_Arrival(da.km, depth[p], -sta[s].elev, phase, t2.data(), p2.data(),
                                       s2.data(), nl, &err, &row, &takeoff, &pr, &q, nullptr);
        }
        const std::size_t k = std::size_t(s) * nsrc + p;
        // The tables hold the derivatives of the time with respect to the
        // station side of the path (the negative of the source derivative).
        (phase == 1 ? ttP : ttS)[k] = float(t);
        (phase == 1 ? dPx : dSx)[k] = float(std::cos(az - M_PI / 2) * pr);
        (phase == 1 ? dPy : dSy)[k] = float(std::cos(az) * pr);
        (phase == 1 ? dPz : dSz)[k] = float(-q);
      }
    }
  }
  // Written after the parallel loop so that the lines keep station and source order. The distances
  // are computed again because the tables do not hold them.
  if (ouopt >= 5 && log_)
    for (int s = 0; s < nst; ++s)
      for (int p = 0; p < nsrc; ++p) {
        const std::size_t k = std::size_t(s) * nsrc + p;
        const QZ_DistAz da = DistanceAzimuth(lat[p], lon[p], sta[s].lat, sta[s].lon);
        Log("%5d %8.3f %8.3f %8.3f %s, %6.2f, r=%6.2f, a=%4.0f, %5.2f, %5.2f, %5.2f, %5.2f\n",
            p < int(src.size()) ? src[p].id : p, lat[p], lon[p], depth[p], sta[s].name.c_str(),
            sta[s].elev, da.km, da.azimuth, ttP[k], ttS[k], dPx[k], dPy[k]);
      }
  return 1;
}

// Builds all weights anew from the set's factors and the data quality, then tapers them by
// separation and residual. Returns 1, and counts one skip, when at least one weight falls below
// minWeight. d.res must be current, since the residual limits come from it.
int QZ_HypoDD::Weighting(int nair, const int* airIds, int setIndex) {
  const Set& s = sets[setIndex];
  std::set<int> air(airIds, airIds + std::max(nair, 0));
  for (Datum& d : dt) {
    // Indexed by data type: 1 and 2 are cross-correlation P and S, 3 and 4 catalogue P and S. Any
    // other type gets weight 0.
    const float w[5] = {0, s.wtccp, s.wtccs, s.wtctp, s.wtcts};
    d.wt = (d.type >= 1 && d.type <= 4 ? w[d.type] : 0) * d.qual;
    if (nair > 0 && (air.count(d.id1) || air.count(d.id2))) d.wt = 0;
  }
  const bool reweight = ((idat & 1) && (s.wrcc > -990 || s.wdcc > -999)) ||
                        ((idat & 2) && (s.wrct > -990 || s.wdct > -999));
  if (reweight) {
    // Spread as the median absolute deviation over 0.67449, which estimates the standard deviation
    // of normal data and is hardly moved by outliers. Residuals 1, 2, 9 have median 2, deviations
    // 1, 0, 7 and so 1 / 0.67449 = 1.48. The vector is overwritten.
    auto mad = [](std::vector<float>& r) {
      if (r.empty()) return 0.0f;
      const float med = QZ_Math::MedianFloat(r.data(), int(r.size()));
      for (float& v : r) v = std::fabs(v - med);
      return QZ_Math::MedianFloat(r.data(), int(r.size())) / 0.67449f;
    };
    float madcc = 0, madct = 0;
    std::vector<float> r;
    if (idat == 3) {
      // The spread of the cross-correlation data is that of both phases,
      // P and S, as the catalogue's is that of its P and S.
      if (s.wrcc >= 1) {
        for (const Datum& d : dt)
          if (d.type <= 2) r.push_back(d.res);
        madcc = mad(r);
      }
      r.clear();
      if (s.wrct >= 1) {
        for (const Datum& d : dt)
          if (d.type >= 3) r.push_back(d.res);
        madct = mad(r);
      }
    } else if ((idat == 1 && s.wrcc >= 1) || (idat == 2 && s.wrct >= 1)) {
      for (const Datum& d : dt) r.push_back(d.res);
      (idat == 1 ? madcc : madct) = mad(r);
    }
    // A residual limit of 1 or more is a multiple of the spread, a smaller one is seconds as it
    // stands: 6 with a spread of 0.05 s cuts at 0.3 s, while 0.12 cuts at 0.12 s.
    const float cutcc = ((idat & 1) && s.wrcc >= 1) ? s.wrcc * madcc : s.wrcc;
    const float cutct = ((idat & 2) && s.wrct >= 1) ? s.wrct * madct : s.wrct;
    for (Datum& d : dt) {
      if (d.type <= 2) {
        if (s.wdcc > -999) {
          // Separation is in metres and the limit in kilometres. Beyond the limit a is negative,
          // and the odd power keeps the sign, so the weight falls below minWeight.
          const float a = 1 - std::pow(d.sep / (s.wdcc * 1000), 5.0f);
          d.wt *= a * a * a * a * a;
        }
        // A residual limit of 0 (all residuals equal) keeps the weight.
        if (s.wrcc > 0 && cutcc > 0 && d.wt > 1e-6f) {
          const float a = 1 - std::pow(std::fabs(d.res) / cutcc, 3.0f);
          d.wt *= a * a * a;
        }
      } else {
        if (s.wdct > -999) {
          // With a limit of 10 km, a pair 5 km apart gets a = 1 - 0.125 = 0.875 and a factor of
          // 0.67; at 12 km the factor is negative and the datum counts as low.
          const float a = 1 - std::pow(d.sep / (s.wdct * 1000), 3.0f);
          d.wt *= a * a * a;
        }
        // The test on d.wt matters beyond saving work: a weight already negative from the distance
        // taper, times a negative residual factor, would turn positive and bring a rejected datum
        // back.
        if (s.wrct > 0 && cutct > 0 && d.wt > 1e-6f) {
          const float a = 1 - std::pow(std::fabs(d.res) / cutct, 3.0f);
          d.wt *= a * a * a;
        }
      }
    }
  }
  bool low = false;
  for (const Datum& d : dt)
    if (d.wt < minWeight) low = true;
  if (low) ++skipCount;
  return low ? 1 : 0;
}

// Pairs ev and src by position, so both must be in the same order. A null f writes nothing, and
// errors not computed yet print as 0.
void QZ_HypoDD::WriteResultLines(std::FILE* f, int c) {
  if (!f) return;
  for (std::size_t i = 0; i < ev.size() && i < src.size(); ++i) {
    const Event& e = ev[i];
    const Source& s = src[i];
    float x = 0, y = 0;
    GeoToLocal(s.lat, s.lon, &x, &y);
    // Date and time are packed decimals: 20240315 gives 2024 3 15, and 13254278 gives 13 25 42.78,
    // the time ending in hundredths of a second.
    std::fprintf(
        f, "%d %.6f %.6f %.3f %.1f %.1f %.1f %.1f %.1f %.1f %4d %2d %2d %2d %2d %.3f %.2f %2d\n",
        e.id, s.lat, s.lon, s.depth, x * 1000, y * 1000, s.z, i < ex.size() ? ex[i] : 0.0f,
        i < ey.size() ? ey[i] : 0.0f, i < ez.size() ? ez[i] : 0.0f, e.date / 10000,
        (e.date % 10000) / 100, e.date % 100, e.time / 1000000, (e.time % 1000000) / 10000,
        (e.time % 10000) * 0.01, e.mag, c);
  }
}

// Loads the cluster's events, sets local coordinates about their centroid, then iterates: travel
// times, residuals, weights, solution, shifts. Returns 0 only when the job was stopped; a cluster
// without data or without a solution still returns 1, and success shows in relocatedClusters.
int QZ_HypoDD::RelocateCluster(int c, std::FILE* all) {
  // Must come before Load_data, which loads for this event selection.
  ids = clusters[c];
  if (job)
    job->SetText("cluster " + std::to_string(c + 1) + " of " + std::to_string(clusters.size()) +
                 ", preparing");
  Log("Start of relocation cluster: %d, %d events. %s\n", c, int(ids.size()),
      NowText(false).c_str());
  const bool hadLog = log_ != nullptr;
  if (Load_data() < 1) {
    // A data file that failed has ended the log: the run fails with it.
    if (hadLog && !log_) dataFailed_ = true;
    return 1;
  }
  const int nev = int(ev.size());
  double clat = 0, clon = 0, cdep = 0;
  for (const Event& e : ev) {
    clat += e.lat;
    clon += e.lon;
    cdep += e.depth;
  }
  clat /= nev;
  clon /= nev;
  cdep /= nev;
  Log("Cluster (%d events) centroid at:(%.4f, %.4f, %.4f)\n", nev, clat, clon, cdep);
  SetOrigin(float(clat), float(clon), 0);
  src.assign(nev, Source());
  for (int i = 0; i < nev; ++i) {
    Source& s = src[i];
    s.id = ev[i].id;
    // Start at the centroid: x, y and z stay 0 and src is cut to one source standing for all
    // events. Otherwise the catalogue positions are used, in metres from the centroid: 4.5 km deep
    // in a cluster of mean depth 4.0 km gives z = 500.
    if (istart == 1) {
      s.lat = clat;
      s.lon = clon;
      s.depth = float(cdep);
    } else {
      s.lat = ev[i].lat;
      s.lon = ev[i].lon;
      s.depth = ev[i].depth;
      GeoToLocal(s.lat, s.lon, &s.x, &s.y);
      s.x *= 1000;
      s.y *= 1000;
      s.z = float((ev[i].depth - cdep) * 1000);
    }
    s.x0 = s.x;
    s.y0 = s.y;
    s.z0 = s.z;
    s.t0 = s.t;
  }
  if (istart == 1) src.resize(1);
  // The sets and the total are shared by all clusters, so the iterations added for air quakes in
  // an earlier cluster are taken off again before this one starts.
  for (Set& s : sets) s.niter -= addedIterations;
  totalIterations -= addedIterations;
  addedIterations = skipCount = 0;
  minWeight = 1e-5f;
  std::vector<int> air;
  int nair = 0;
  dx.assign(nev, 0);
  dy = dz = dtt = ex = ey = ez = et = dx;
  staStat.assign(sta.size(), StaStat());
  firstIteration = 1;
  platform::AtomicFile per;
  if (ouopt >= 3) {
    char name[32];
    std::snprintf(name, sizeof name, "_C%02d.reloc", c + 1);
    per.Open(outBase + name, "w");
  }
  int istop = 0;
  float wvar = -999;
  for (int iter = 0; iter < totalIterations; ++iter) {
    if (job) {
      if (job->StopRequested()) {
        stopped = true;
        return 0;
      }
      job->SetText("cluster " + std::to_string(c + 1) + " of " + std::to_string(clusters.size()) +
                   ", iteration " + std::to_string(iter + 1) + " of " +
                   std::to_string(totalIterations));
      job->SetProgress(iter, totalIterations);
    }
    // niter is the cumulative iteration count at which a set ends: with 5 and 10, iterations 0 to
    // 4 use the first set and 5 onwards the second. The last set serves whatever remains.
    int set = 0;
    while (set < nset - 1 && sets[set].niter <= iter) ++set;
    currentSet = set;
    const Set& st = sets[set];
    Log("===ITERATION %3d (%3d) Started: %s\n", iter + 1 - addedIterations, iter + 1,
        NowText(false).c_str());
    Log(" wt_ccp=%.2f, wt_ccs=%.2f, maxr_cc=%.2f, maxd_cc=%.2f\n", st.wtccp, st.wtccs, st.wrcc,
        st.wdcc);
    Log(" wt_ctp=%.2f, wt_cts=%.2f, maxr_ct=%.2f, maxd_ct=%.2f, damp=%.2f\n", st.wtctp, st.wtcts,
        st.wrct, st.wdct, st.damp);
    {
      const int ns = int(src.size());
      std::vector<double> la(ns), lo(ns);
      std::vector<float> de(ns);
      for (int i = 0; i < ns; ++i) {
        la[i] = src[i].lat;
        lo[i] = src[i].lon;
        de[i] = src[i].depth;
      }
      TravelTimesAndPartials(ns, la.data(), lo.data(), de.data());
    }
    // Each event has four unknowns, so 10 events need at least 40 data. Leaving with istop 0 keeps
    // the cluster out of the common result file.
    if (int(dt.size()) < 4 * int(ev.size())) {
      Log(">>> Warning: ndt < 4*nev, skipe relocation\n");
      istop = 0;
      break;
    }
    const int ns = int(src.size());
    std::vector<int> badTime;
    for (std::size_t k = 0; k < dt.size(); ++k) {
      Datum& d = dt[k];
      // A single common source has the same time for both events, so the computed difference is 0
      // and the residual is the observation itself.
      if (ns == 1) {
        d.cal = 0;
        d.res = d.obs;
        continue;
      }
      const std::vector<float>& tt = (d.type == 1 || d.type == 3) ? ttP : ttS;
      // Source times are shifts in milliseconds, the tables are in seconds.
      const float tt1 = tt[std::size_t(d.sta) * ns + d.ev1] - src[d.ev1].t / 1000;
      const float tt2 = tt[std::size_t(d.sta) * ns + d.ev2] - src[d.ev2].t / 1000;
      d.cal = tt1 - tt2;
      d.res = d.obs - d.cal;
      if (tt1 <= 0 || tt2 < 0) {
        Log(">>>FATAL ERROR in theor tt: %s ic1=%d, ic2=%d, tt1=%.4f, tt2=%.4f\n",
            d.station.c_str(), d.ev1, d.ev2, tt1, tt2);
        badTime.push_back(int(k));
      }
    }
    const bool low = Weighting(nair, air.data(), set) != 0;
    // Weighting sets every weight afresh, so the data with unusable times can be zeroed only after
    // it.
    for (int k : badTime) dt[k].wt = 0;
    if (ouopt >= 4) {
      Log(" dt_cal dt_obs, dr_res, weight\n");
      for (const Datum& d : dt) Log(" %.4f %.4f %.4f %.2f\n", d.cal, d.obs, d.res, d.wt);
    }
    if (!low && badTime.empty()) {
      Log("no data skipped.\n");
    } else {
      // Weighting has counted the skip already when it found low weights; here only bad times
      // caused it, so each iteration counts at most once.
      if (!low) ++skipCount;
      SkipData();
      if (ev.size() < 2) {
        Log(" Cluster has less than 2 events.\n");
        istop = 0;
        break;
      }
    }
    // The residual statistics before any shift, taken once after the first skipping, as the start
    // against which the solutions are compared.
    if (iter == 0) {
      wvar = -999;
      ResidualStatistics(&wvar);
    }
    istop = 0;
    if (isolv == 1 && ev.size() <= 100) {
      istop = SVDfit(&wvar);
    } else {
      if (isolv == 1) Log(">>> ISOLV 1 takes clusters of up to 100 events: LSQR is used\n");
      istop = LSQRfit(&wvar);
    }
    // No solution: the loop ends before any shift is applied, so the sources keep the positions of
    // the previous iteration.
    if (istop == 0) break;
    // Air quakes.
    air.clear();
    int count = 0;
    for (std::size_t i = 0; i < src.size(); ++i) {
      // An air quake is an event whose new depth would lie above the top of the model. With the
      // top at 0, a depth of 0.4 km and dz of -600 m lead to -0.2 km. Its ID is kept rather than
      // its index, since Weighting matches IDs.
      if (model.top[0] > src[i].depth + dz[i] / 1000) {
        air.push_back(ev[i].id);
        if (++count == 1001) Log(">>> More than 1000 air quakes.\n");
        dz[i] = 0;
      }
      // Events marked -1 keep their depth but still move in x, y and time.
      if (ev[i].fix == -1) dz[i] = 0;
    }
    // The sign chooses the treatment: negative (iaq 0) applies the step with the depth change of
    // the air quakes held at 0, positive discards the step and repeats the iteration with their
    // data at weight 0.
    nair = iaq == 0 ? -count : count;
    if (nair != 0) Log("Number of air quakes = %d\n", std::abs(nair));
    if (int(src.size()) - std::abs(nair) < 2) {
      Log("Warning: number of non-airquakes < 2\n");
      Log("   skipping this cluster\n");
      istop = 0;
      break;
    }
    // Every set end and the total move up by one so that the repeat costs no regular iteration:
    // ends of 5 and 10 become 6 and 11. The continue leaves all positions as they were.
    if (nair > 0) {
      for (Set& s : sets) s.niter += 1;
      totalIterations += 1;
      addedIterations += 1;
      continue;
    }
    if (iaq == 0) air.clear(), nair = 0;
    double mx = 0, my = 0, mz = 0, mt = 0;
    for (std::size_t i = 0; i < src.size(); ++i) {
      Source& s = src[i];
      s.id = ev[i].id;
      // Shifts are in metres and milliseconds, depth in kilometres. x and y must be updated before
      // LocalToGeo turns them into the latitude and longitude for the next travel times.
      s.x += dx[i];
      s.y += dy[i];
      s.z += dz[i];
      s.t += dtt[i];
      s.depth += dz[i] / 1000;
      LocalToGeo(s.x / 1000, s.y / 1000, &s.lat, &s.lon);
      mx += s.x - s.x0;
      my += s.y - s.y0;
      mz += s.z - s.z0;
      mt += s.t - s.t0;
    }
    const double n = double(src.size());
    Log("  mean centroid (origin) shift in x,y,z,t [m,ms]: %.4f, %.4f, %.4f, %.4f\n", mx / n,
        my / n, mz / n, mt / n);
    double coh = 0, qual = 0;
    int ncc = 0, nct = 0;
    for (Datum& d : dt) {
      const Source& a = src[d.ev1];
      const Source& b = src[d.ev2];
      // Separations follow the new positions, in metres, and steer the distance taper of the next
      // iteration.
      d.sep = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                        (a.z - b.z) * (a.z - b.z));
      if (d.type <= 2) {
        coh += std::sqrt(d.qual);
        ++ncc;
      } else {
        qual += d.qual;
        ++nct;
      }
    }
    Log("  mean phase coherency = %.3f\n", ncc > 1 ? coh / ncc : coh);
    Log("  mean pick quality    = %.3f\n", nct > 1 ? qual / nct : qual);
    staStat.assign(sta.size(), StaStat());
    for (const Datum& d : dt)
      if (d.sta >= 0 && d.type >= 1 && d.type <= 4) {
        staStat[d.sta].sum[d.type - 1] += double(d.res) * d.res;
        staStat[d.sta].n[d.type - 1] += 1;
      }
    int bestCc = -1, bestCt = -1;
    // Starting below 0 lets a station whose residuals are all exactly 0 still be chosen.
    double rmsCc = -1, rmsCt = -1;
    for (std::size_t k = 0; k < sta.size(); ++k) {
      const StaStat& q = staStat[k];
      const int ncck = q.n[0] + q.n[1], nctk = q.n[2] + q.n[3];
      if (ncck > 0) {
        const double r = std::sqrt((q.sum[0] + q.sum[1]) / ncck);
        if (r > rmsCc) rmsCc = r, bestCc = int(k);
      }
      if (nctk > 0) {
        const double r = std::sqrt((q.sum[2] + q.sum[3]) / nctk);
        if (r > rmsCt) rmsCt = r, bestCt = int(k);
      }
    }
    if ((idat & 1) && bestCc >= 0)
      Log("  station with largest cc rms: %s %.2f ms(RMSST)\n", sta[bestCc].name.c_str(),
          rmsCc * 1000);
    if ((idat & 2) && bestCt >= 0)
      Log("  station with largest ct rms: %s %.2f ms(RMSST)\n", sta[bestCt].name.c_str(),
          rmsCt * 1000);
    // One block of lines is added for each iteration whose shifts were applied, so the cluster
    // file shows the path of the events, while the common file gets only the final positions.
    if (per.IsOpen()) WriteResultLines(per.Get(), c);
  }
  if (per.IsOpen() && !per.Commit()) Log("The cluster file could not be written\n");
  // Every early break leaves istop at 0, so only a cluster whose last iteration was solved is
  // written and counted.
  if (istop > 0) {
    WriteResultLines(all, c);
    ++relocatedClusters;
  }
  Log("End of relocation cluster: %d, %d events. %s\n", c, int(ev.size()), NowText(false).c_str());
  return 1;
}

// Appends to dt and to the P and S counts. Three events at four stations with both phases give 2 x
// 4 x 2 = 16 data.
int QZ_HypoDD::MakeSyntheticTimes() {
  // Theoretical differences of every event with the next one of the file at
  // every station, from the control file's model at the catalogue positions.
  const int nev = int(ev.size());
  std::vector<double> la(nev), lo(nev);
  std::vector<float> de(nev);
  for (int i = 0; i < nev; ++i) {
    la[i] = ev[i].lat;
    lo[i] = ev[i].lon;
    de[i] = ev[i].depth;
  }
  TravelTimesAndPartials(nev, la.data(), lo.data(), de.data());
  platform::AtomicFile fp, fs;
  fp.Open(HypoDDJoin(HypoDDFolderOf(controlPath), "dtime.P.syn"), "w");
  fs.Open(HypoDDJoin(HypoDDFolderOf(controlPath), "dtime.S.syn"), "w");
  int np = 0, ns = 0;
  for (int i = 0; i + 1 < nev; ++i)
    for (int s = 0; s < int(sta.size()); ++s)
      for (int phase = 1; phase <= 2; ++phase) {
        // ipha 1 keeps P only, 2 keeps S only, any other value both.
        if ((phase == 1 && ipha == 2) || (phase == 2 && ipha == 1)) continue;
        const std::vector<float>& tt = phase == 1 ? ttP : ttS;
        Datum d;
        d.id1 = ev[i].id;
        d.id2 = ev[i + 1].id;
        d.station = sta[s].name;
        d.sta = s;
        d.type = phase;
        d.qual = 100;
        // First event minus second, the same sign as the computed difference in RelocateCluster.
        d.obs = tt[std::size_t(s) * nev + i] - tt[std::size_t(s) * nev + i + 1];
        const double dla = (ev[i].lat - ev[i + 1].lat) * 111.0;
        const double dlo = (ev[i].lon - ev[i + 1].lon) * std::cos(ev[i].lat * M_PI / 180) * 111.0;
        const double dzz = ev[i].depth - ev[i + 1].depth;
        d.sep = float(std::sqrt(dla * dla + dlo * dlo + dzz * dzz));
        Log("%s %f %f %d %d %f 0\n", d.station.c_str(), tt[std::size_t(s) * nev + i],
            tt[std::size_t(s) * nev + i + 1], d.id1, d.id2, d.obs);
        platform::AtomicFile& f = phase == 1 ? fp : fs;
        // A file that did not open only loses its lines; the datum still joins dt. The printing
        // has to come before the push_back, which moves the station name out of d.
        if (f.IsOpen())
          f.Printf("%s %d %d %f %f %f\n", d.station.c_str(), d.id1, d.id2,
                   tt[std::size_t(s) * nev + i], tt[std::size_t(s) * nev + i + 1], d.obs);
        dt.push_back(std::move(d));
        (phase == 1 ? np : ns)++;
      }
  nccp += np;
  nccs += ns;
  Log("# synthetic P dtimes %d\n", np);
  Log("# synthetic S dtimes %d\n", ns);
  // numdat 0 means no limit. Above the limit the function returns before either file is committed.
  if (numdat > 0 && int(dt.size()) > numdat) {
    Log(">>> Increase MAXDATA\n");
    return 0;
  }
  if (fp.IsOpen()) fp.Commit();
  if (fs.IsOpen()) fs.Commit();
  return 1;
}
