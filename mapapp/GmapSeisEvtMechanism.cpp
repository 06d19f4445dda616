// First-motion mechanisms of the event layer: the polarities of the shown
// events (or of the current one) at the network's stations, with take-off
// angles through the layer's earth model, and the polarity search on them.
// The picks are only read; predicted polarities go to the copies.
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "core/GreatCircle.h"
#include "core/Tokens.h"
#include "earth/PointSource.h"
#include "mapapp/EqLocation.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "waveform/WaveData.h"

// Gathers signed first motions with azimuth and take-off angle, then passes them to the polarity
// search. mechanismFlag starts at 1, the value for no solution, so an early return leaves it
// there. Strike, dip and rake change on success alone; after a failure they still hold the
// previous solution.
int QZ_GmapSeisEvt::SolveMechanism(int allEvents) {
  error_.clear();
  mechanismPicks.clear();
  mechanismFlag = 1;
  mechanismAll = allEvents ? 1 : 0;
  if (!net_ || !earthModel) {
    error_ = !net_ ? "no station layer is linked" : "no earth model is linked";
    return 0;
  }
  // After this, bit 1 of m selects P and bit 2 selects S, and values above 3 mean predicted
  // polarities. mechanismData 4 gives m = 5, hence synthetic with m = 2: S alone.
  int m = mechanismData + 1;
  const bool synthetic = m > 3;
  if (synthetic) m -= 3;
  double own[3][3];
  BuildMomentTensor(locationSettings[7], locationSettings[8], locationSettings[4],
                    locationSettings[5], locationSettings[6], own);
  std::unordered_map<std::string, const CStationObj*> byKey;
  for (const auto& s : net_->stations) {
    const std::string key = QZ_GmapSeisNet::StationKey(s->network, s->station);
    if (!key.empty() && !byKey.count(key)) byKey.emplace(key, s.get());
  }
  QZ_EqLocation tt;
  tt.SetEarthModel(earthModel);
  // The limit counts observations for the search, not the entries of mechanismPicks.
  const std::size_t limit = allEvents ? 1000 : 100;
  std::vector<QZ_FmObservation> obs;
  auto collect = [&](std::size_t i) {
    const QZ_EqEvent& e = quakes[i];
    for (const QZ_PhasePick& p : seis[i].picks) {
      if (obs.size() >= limit) return;
      const auto st = byKey.find(UpperAscii(p.station));
      if (st == byKey.end()) continue;
      const CStationObj& s = *st->second;
      const QZ_DistAz da = DistanceAzimuth(e.latitude, e.longitude, s.latitude, s.longitude);
      if (da.km > mechanismMaxDistance) continue;
      const int phase = p.phase[0] == 'P' ? 1 : 2;
      double takeoff = 0, dtdr = 0, dtdz = 0;
      int err = 0;
      // Depths are positive downwards: a negative event depth is raised to 0, and a station at 500
      // m enters as -0.5 km.
      tt.TravelTime(da.km, std::max(double(e.depth), 0.0), -s.elevation / 1000.0, phase, &takeoff,
                    &dtdr, &dtdz, &err);
      if (err) continue;
      float value = p.polarity;
      if (synthetic)
        value =
            float(QZ_SourcePar::RadiationAmplitude(own, takeoff, da.azimuth, phase == 1 ? 1 : 2));
      // A value near zero has no usable sign. Written as a negated comparison, the test also drops
      // NaN.
      if (!(std::fabs(value) > 0.0001f)) continue;
      MechanismPick k;
      k.phase = phase == 1 ? 'P' : 'S';
      k.value = value, k.azimuth = float(da.azimuth), k.takeoff = float(takeoff);
      k.used = (m & (phase == 1 ? 1 : 2)) != 0;
      mechanismPicks.push_back(k);
      // Picks of a phase not selected are still listed in mechanismPicks, with used false, but
      // stay out of the search.
      if (!k.used) continue;
      QZ_FmObservation o;
      o.phase = k.phase;
      o.sKind = phase == 1 ? 0 : 'v';
      o.time = p.time, o.value = value, o.azimuth = k.azimuth, o.takeoff = k.takeoff;
      obs.push_back(o);
    }
  };
  if (allEvents) {
    for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
      if (quakes[i].state == -2) break;
      if (quakes[i].state != 0) continue;
      collect(i);
    }
  } else if (GetCurrentEvent()) {
    collect(std::size_t(currentEvent));
  }
  // A single event needs five observations; the joint solution has no minimum here.
  if (!allEvents && obs.size() <= 4) {
    error_ = "the event has " + std::to_string(obs.size()) + " usable first motions, fewer than 5";
    return 0;
  }
  QZ_FmResult r;
  double misfit = 0, d2[6];
  mechanismFlag = QZ_SourcePar::FocalMechanismPolaritySearch(obs.data(), int(obs.size()), &r,
                                                             &misfit, d2, 0.1f);
  if (mechanismFlag == 1) {
    error_ = "no mechanism fits the first motions";
    return 0;
  }
  mechanismStrike = r.strike, mechanismDip = r.dip, mechanismRake = r.rake;
  return 1;
}
