// The joint hypocentre determination of the event layer: the station,
// phase, velocity and control files of a run, the run itself through the
// layer's locator, and the relocated hypocentres read back.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

#include "core/Tokens.h"
#include "earth/LayeredEarth.h"
#include "mapapp/EqLocation.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

namespace {

// An event block lists at most this many stations.
constexpr std::size_t kJhdWriterStations = 1000;

// Weight code of a pick: the integer part of (1 - weight) x 4, within 0..4.
int SeisEvtJhdCode(float weight) {
  // Weight 1 gives 0, 0.75 gives 1, 0.5 gives 2 and 0 gives 4. The small addend keeps a product
  // that rounding left just under a whole number from falling to the code below. Weights outside 0
  // to 1 are clamped, so 1.5 gives -2 and then 0.
  const int c = int((1.0f - weight) * 4.0f + 1e-5f);
  return std::clamp(c, 0, 4);
}

// A count over the placeholder at the start of a line.
bool SeisEvtJhdPatch(platform::AtomicFile& out, long at, int count) {
  char digits[16];
  // Just the digits are written, without a terminator, so the rest of the placeholder line
  // survives. The placeholder must be at least as wide as the count: the station file leaves six
  // blanks, the phase file ten.
  const int n = platform::SPrintC(digits, sizeof digits, "%d", count);
  return n > 0 && out.WriteAt(at, digits, std::size_t(n));
}

}  // namespace

// Returns the station count, or 0. As in the hypoDD export, an empty error_ beside 0 means that no
// station matched, and WriteJhdInputs relies on this to choose its message.
int QZ_GmapSeisEvt::WriteJhdStationFile(const std::string& file, const QZ_GeoProj* p,
                                        const std::vector<QZ_Vector2D>* polygon) {
  error_.clear();
  if (!net_) {
    error_ = "no station layer is linked";
    return 0;
  }
  FilterEvents(p);
  // The stations that selected events of four picks or more picked.
  std::set<std::string> picked;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    // This counts picks, whereas the phase file asks for four different stations. An event with P
    // and S at two stations passes here but gets no block there.
    if (seis[i].picks.size() < 4) continue;
    const int t = SelectionTest(i, p, polygon, false);
    if (t == kSelStop) break;
    if (t != kSelPass) continue;
    for (const QZ_PhasePick& k : seis[i].picks) picked.insert(UpperAscii(k.station));
  }
  double centre[2] = {0, 0}, reach = 1e300;
  if (p) {
    const float* r = p->GetRegionF();
    p->ToMapXYF(0.5f * (r[0] + r[1]), 0.5f * (r[2] + r[3]), centre);
    double ext[2];
    p->GetExtentKm(ext);
    // Metres, as the map coordinates are: the largest distance of the velocity settings plus half
    // the longer side of the map.
    reach = velEst.dMax * 1000.0 + 0.5 * std::max(ext[0], ext[1]) * 1000.0;
  }
  platform::AtomicFile out(file, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + file;
    return 0;
  }
  platform::CNumericScope c;
  out.Printf("' STATIONS for JHD. ELEVETION in km.'\n");
  // The count is known after the loop, so the offset of the blank line is kept and filled in at
  // the end.
  const long at = std::ftell(out.Get());
  out.Printf("      \n");
  int n = 0;
  for (const auto& s : net_->stations) {
    if (p) {
      double xy[2];
      p->ToMapXYF(s->longitude, s->latitude, xy);
      if (std::hypot(xy[0] - centre[0], xy[1] - centre[1]) > reach) continue;
    }
    const std::string key = QZ_GmapSeisNet::StationKey(s->network, s->station);
    if (key.empty() || !picked.count(key)) continue;
    picked.erase(key);  // the first station of a key is written
    // Elevation goes from metres to kilometres, as the title line states: 1500 is written as
    // 1.500.
    out.Printf("'%s' %.6lf %.6lf %.3lf  0 0\n", key.c_str(), double(s->latitude),
               double(s->longitude), double(s->elevation) / 1000.0);
    ++n;
  }
  // The count has to be in place before the commit; if patching fails, the commit is not
  // attempted.
  if (!SeisEvtJhdPatch(out, at, n) || !out.Commit()) {
    error_ = "cannot write " + file;
    return 0;
  }
  stationsWritten = n;
  return n;
}

// Folds the picks of each selected event into one row per station, since the format holds P and S
// side by side. Returns the number of event blocks, which WriteJhdInputs repeats in the control
// file.
int QZ_GmapSeisEvt::WriteJhdPhaseFile(const std::string& file, const QZ_GeoProj* p,
                                      const std::vector<QZ_Vector2D>* polygon) {
  error_.clear();
  if (!net_) {
    error_ = "no station layer is linked";
    return 0;
  }
  FilterEvents(p);
  platform::AtomicFile out(file, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + file;
    return 0;
  }
  platform::CNumericScope c;
  out.Printf("' Phase data for JHD'\n");
  const long at = std::ftell(out.Get());
  out.Printf("          !number of earthquakes\n");
  // The defaults stand for a phase that was not picked: time -1 with code 4, the lowest weight. A
  // station with just a P at 3.25 s and weight 1 prints as 3.25 0 -1.00 4.
  struct Row {
    std::string name;
    double tp = -1, ts = -1;
    int cp = 4, cs = 4;
  };
  std::vector<Row> rows;
  int n = 0, most = 0, picks = 0;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const int t = SelectionTest(i, p, polygon, true);
    if (t == kSelStop) break;
    if (t != kSelPass) continue;
    rows.clear();
    for (const QZ_PhasePick& k : seis[i].picks) {
      const std::string name = UpperAscii(k.station);
      auto r = std::find_if(rows.begin(), rows.end(), [&](const Row& x) { return x.name == name; });
      if (r == rows.end()) {
        // A full table refuses new stations, but the loop goes on, because later picks may still
        // belong to stations already listed.
        if (rows.size() >= kJhdWriterStations) continue;
        rows.push_back({name});
        r = rows.end() - 1;
      }
      // The first letter decides, in either case, so Pg and Pn share one slot and the later pick
      // in the list replaces the earlier.
      if (k.phase[0] == 'P' || k.phase[0] == 'p')
        r->tp = k.time, r->cp = SeisEvtJhdCode(k.weight);
      else if (k.phase[0] == 'S' || k.phase[0] == 's')
        r->ts = k.time, r->cs = SeisEvtJhdCode(k.weight);
    }
    // Tested after the folding and before any output for the event, so a rejected event leaves no
    // partial block.
    if (rows.size() < 4) continue;
    const QZ_EqEvent& e = quakes[i];
    out.Printf(" %d %d\n", int(seis[i].id), int(rows.size()));
    for (const Row& r : rows)
      out.Printf("'%s' %.2f %1d  %.2f %1d\n", r.name.c_str(), r.tp, r.cp, r.ts, r.cs);
    // The line closing a block has longitude before latitude, the reverse of the station file.
    out.Printf("0.0 %.4f %.4f %.4f  0\n", e.longitude, e.latitude, double(e.depth));
    ++n;
    most = std::max(most, int(rows.size()));
    picks += int(seis[i].picks.size());
  }
  if (!SeisEvtJhdPatch(out, at, n) || !out.Commit()) {
    error_ = "cannot write " + file;
    return 0;
  }
  eventsWritten = n;
  picksWritten = picks;
  return n;
}

// Overwrites these settings on the layer's shared locator, so values set there earlier do not
// carry into a run. WriteJhdInputs prints one fSDcut entry per iteration, so raising nIter needs
// as many cuts.
void QZ_GmapSeisEvt::ConfigureJhd(QZ_EqLocation& loc) {
  loc.nIter = 10, loc.bUseS = 1, loc.iCONDON = 2000, loc.bElevCorr = 1, loc.bInitCorr = 0;
  loc.nMaxGap = 10000;
  loc.ResetSdCuts();
  loc.fSV14mx = 150;
  loc.LAMBDA = 0.2;
}

// The relocated events are required, the station terms are optional: a missing correction file is
// logged and the result still counts as success. A message already set by the reader is kept in
// preference to the general one.
int QZ_GmapSeisEvt::ReadJhdResults(const std::string& folder) {
  error_.clear();
  const std::string dir = folder + "/";
  if (ReadRelocationFile(dir + "reloc.18") <= 0) {
    if (error_.empty()) error_ = "no event was relocated (see jhd_out.txt)";
    return 0;
  }
  // The station terms of the last iteration go to the station layer.
  if (!net_ || !net_->LoadStationCorrections(dir + "stacor.13"))
    platform::Log(platform::LogLevel::Warning, "JHD: cannot read %sstacor.13", dir.c_str());
  return 1;
}

// With passes at 0 or below, the files are written once and nothing runs. One pass runs the
// program and reads the results without applying them. With more, each pass ends in
// ApplyRelocation, the last one included, and the next pass writes all its input files afresh.
int QZ_GmapSeisEvt::WriteJhdInputs(const std::string& folder, const QZ_GeoProj* proj, int passes) {
  error_.clear();
  // A cancelled folder dialog writes nothing.
  if (folder.empty()) return 0;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    error_ = "no folder " + folder;
    return 0;
  }
  // Every file goes to the folder by its full path: the process's current
  // folder stays as it is (later relative paths would resolve there).
  if (!earthModel) {
    error_ = "no earth model is linked";
    return 0;
  }
  QZ_EqLocation& loc = *GetEqLocation();
  loc.SetEarthModel(earthModel);
  ConfigureJhd(loc);
  const std::string dir = folder + "/";
  for (int pass = 0; pass < std::max(passes, 0) || pass == 0; ++pass) {
    if (WriteJhdStationFile(dir + "station.txt", proj, nullptr) <= 0) {
      if (error_.empty()) error_ = "no station of the network was picked";
      return 0;
    }
    // The control file states this count, so the phase file has to be written first.
    const int events = WriteJhdPhaseFile(dir + "phase.txt", proj, nullptr);
    if (events < 1) {
      if (error_.empty()) error_ = "no event has picks at four stations";
      return 0;
    }
    {
      platform::AtomicFile v(dir + "velocity.txt", "w");
      platform::CNumericScope c;
      const int layers = std::min<int>(earthModel->layerCount, int(earthModel->layers.size()));
      for (int i = 0; i < layers; ++i) {
        const QZ_EarthLayer& L = earthModel->layers[std::size_t(i)];
        const double vp = L.vp[QZ_EarthLayer::kLayer], vs = L.vs[QZ_EarthLayer::kLayer];
        // The third column is the ratio of the velocities: 6.0 and 3.5 give 1.71. A layer without
        // shear velocity gets 0 instead of a division by zero.
        v.Printf(" %.2f %.2f %.2f\n", L.topDepth, vp, vs > 0 ? vp / vs : 0.0);
      }
      if (!v.IsOpen() || !v.Commit()) {
        error_ = "cannot write " + dir + "velocity.txt";
        return 0;
      }
    }
    {
      platform::AtomicFile f(dir + "for020.in", "w");
      platform::CNumericScope c;
      // Bare file names, without the folder; the folder is passed to RunJhd separately.
      f.Printf("'station.txt' 'phase.txt' 'velocity.txt'\n");
      f.Printf("%d %d %d\n", loc.nIter, events, loc.bUseS);
      f.Printf("%d\n", loc.iCONDON);
      f.Printf("%d %d\n", loc.bElevCorr, loc.bInitCorr);
      f.Printf("%d ", loc.nMaxGap);
      for (int i = 0; i < loc.nIter; ++i) f.Printf(" %.2f", loc.fSDcut[i]);
      f.Printf("\n");
      f.Printf("%.0f max sv(1)/sv(4)\n", loc.fSV14mx);
      f.Printf("%.2f\n", loc.LAMBDA);
      if (!f.IsOpen() || !f.Commit()) {
        error_ = "cannot write " + dir + "for020.in";
        return 0;
      }
    }
    if (passes < 1) return 1;
    // A failed run leaves no result that could pass for this one.
    if (!loc.RunJhd(folder)) {
      error_ = "JHD failed: " + loc.JhdError();
      return 0;
    }
    // ConfigureJhd is called once, before the loop, so the value is set again here for the control
    // file of the next pass, whatever the run left in it.
    loc.LAMBDA = 0.2;
    if (!ReadJhdResults(folder)) return 0;
    if (passes > 1) ApplyRelocation();
  }
  return 1;
}
