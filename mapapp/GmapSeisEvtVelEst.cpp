// The VelEst run of the event layer: its station, phase, model and control
// files, the start of the outside program in the working folder, and the
// initial three-dimensional velocity model made from the layered model.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "core/Range.h"
#include "core/Tokens.h"
#include "earth/LayeredEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DynamicLibrary.h"
#include "platform/Log.h"
#include "platform/Profile.h"
#include "platform/Shell.h"

namespace {

// Upper limit on the stations written. The selection loop in WriteVelEstInputs stops at the first
// matching station past it, so stations further down the network's list are left out.
constexpr std::size_t kVelEstStations = 1000;

int VelEstCode(float weight) { return std::clamp(int((1.0f - weight) * 4.0f + 1e-5f), 0, 4); }

// The six-character station name of a key: its last six characters, padded
// on the right; a name an earlier station took gets its last characters
// replaced by a counter, so that every written station keeps its own name.
std::string VelEstName(const std::string& key, std::set<std::string>& taken) {
  std::string n = key.size() > 6 ? key.substr(key.size() - 6) : key;
  n.resize(6, ' ');
  if (taken.insert(n).second) return n;
  for (int k = 1; k < 1000000; ++k) {
    std::string c = std::to_string(k);
    std::string m = n;
    // Counters go over the padding first, then over the name's tail.
    std::size_t end = m.find_last_not_of(' ');
    end = end == std::string::npos ? 0 : end + 1;
    // The counter goes right behind the name while both fit into six characters, else over the
    // tail. A second "AB" becomes "AB1", a second "ABCDEF" becomes "ABCDE1", and counter 10 gives
    // "ABCD10".
    const std::size_t at = end + c.size() <= 6 ? end : 6 - c.size();
    m.replace(at, c.size(), c);
    if (taken.insert(m).second) return m;
  }
  return n;
}

}  // namespace

// Chooses the stations first, then writes the station, phase, velocity and control files in that
// order, because the phases need the station names and the control file needs the event count.
// Returns 1 when all four are committed. A return of 0 comes with a text in error_, except for an
// empty folder name. The files are committed one by one, so a late failure leaves the earlier ones
// written. Without a projection there is no distance limit.
int QZ_GmapSeisEvt::WriteVelEstInputs(const std::string& folder, const QZ_GeoProj* p,
                                      const std::vector<QZ_Vector2D>* polygon) {
  error_.clear();
  if (folder.empty()) return 0;  // a cancelled folder dialog writes nothing
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    error_ = "no folder " + folder;
    return 0;
  }
  // Every file goes to the folder by its full path; the current folder of
  // the process stays as it is.
  if (!net_) {
    error_ = "no station layer is linked";
    return 0;
  }
  if (!earthModel) {
    error_ = "no earth model is linked";
    return 0;
  }
  const std::string dir = folder + "/";
  FilterEvents(p);
  // The station pass and the phase pass both ask this test, so that they agree on the events. It
  // counts picks, not stations: P and S at two stations make four picks and pass here, yet the
  // phase pass drops that event for having fewer than three stations.
  auto eventPasses = [&](std::size_t i) -> int {
    if (seis[i].picks.size() < 4) return kSelSkip;
    return SelectionTest(i, p, polygon, false);
  };
  std::set<std::string> picked;
  for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
    const int t = eventPasses(i);
    // A stop ends the whole scan, while any other result but a pass skips just this event.
    if (t == kSelStop) break;
    if (t != kSelPass) continue;
    // Picks meet network stations through this upper-case text, which has to equal what StationKey
    // returns for the station.
    for (const QZ_PhasePick& k : seis[i].picks) picked.insert(UpperAscii(k.station));
  }
  double centre[2] = {0, 0}, reach = 1e300;
  if (p) {
    const float* r = p->GetRegionF();
    p->ToMapXYF(0.5f * (r[0] + r[1]), 0.5f * (r[2] + r[3]), centre);
    double ext[2];
    p->GetExtentKm(ext);
    // Distance limit from the map centre in map units: dMax plus half the longer side of the map.
    // A dMax of 200 with an extent of 300 by 100 km gives 200000 + 150000 = 350000.
    reach = velEst.dMax * 1000.0 + 0.5 * std::max(ext[0], ext[1]) * 1000.0;
  }
  // Counted stations, the reference station nearest the centre.
  std::vector<const CStationObj*> chosen;
  std::set<std::string> seen;
  double nearest = 1e300;
  int reference = 0;
  for (const auto& s : net_->stations) {
    double d = 0;
    if (p) {
      double xy[2];
      p->ToMapXYF(s->longitude, s->latitude, xy);
      d = std::hypot(xy[0] - centre[0], xy[1] - centre[1]);
      if (d > reach) continue;
    }
    const std::string key = QZ_GmapSeisNet::StationKey(s->network, s->station);
    // The insert comes last, so a key counts as seen only once a station within reach has a pick.
    // Of several stations with one key, the first that gets this far is taken.
    if (key.empty() || !picked.count(key) || !seen.insert(key).second) continue;
    if (chosen.size() >= kVelEstStations) break;
    // The index is taken before the push, so it is the zero-based place in chosen. On equal
    // distances the earlier station stays the reference; without a projection all distances are 0
    // and the first one is it.
    if (d < nearest) nearest = d, reference = int(chosen.size());
    chosen.push_back(s.get());
  }
  // Also reached when no event passed the selection, since picked is then empty and no station can
  // match.
  if (chosen.empty()) {
    error_ = "no station of the network was picked within Dmax";
    return 0;
  }
  velEstReference = reference;
  // Lives until the method returns and so covers the Printf calls of all four files.
  platform::CNumericScope numbers;
  // ---- stations
  std::map<std::string, std::string> names;  // key -> six-character name
  std::set<std::string> taken;
  // Metres. The start value means that the level handed to the velocity model is never below -10,
  // however low the stations lie.
  float highest = -10;
  {
    platform::AtomicFile out(dir + "VelEst_in_station.txt", "w");
    out.Printf("(a6,f7.4,a1,1x,f8.4,a1,1x,i4,1x,i1,1x,i3,1x,f5.2,2x,f5.2) \n");
    const int n = int(chosen.size());
    for (int i = 0; i < n; ++i) {
      const CStationObj& s = *chosen[std::size_t(i)];
      const std::string key = QZ_GmapSeisNet::StationKey(s.network, s.station);
      const std::string name = VelEstName(key, taken);
      // The phase pass looks stations up here, so both files carry the same six characters for a
      // station.
      names[key] = name;
      highest = std::max(highest, s.elevation);
      // Latitude and longitude go out without sign, followed by the hemisphere letter. Stations
      // are numbered from 1, but the reference gets n + 1, the highest number: with five stations
      // and reference index 2 the numbers are 1, 2, 6, 4, 5.
      out.Printf("%s%7.4lf%1c %8.4lf%1c %04d %1d %03d %5.2f  %5.2f   %1d\n", name.c_str(),
                 std::fabs(double(s.latitude)), s.latitude < 0 ? 'S' : 'N',
                 std::fabs(double(s.longitude)), s.longitude < 0 ? 'W' : 'E', int(s.elevation), 1,
                 i == reference ? n + 1 : i + 1, double(s.tpCor), double(s.tsCor), 1);
    }
    out.Printf("                \n");
    if (!out.IsOpen() || !out.Commit()) {
      error_ = "cannot write " + dir + "VelEst_in_station.txt";
      return 0;
    }
  }
  velEstHighest = highest;
  // ---- phases
  int events = 0;
  {
    platform::AtomicFile out(dir + "VelEst_in_phase.txt", "w");
    // One station's readings for one event. Code 4 stands for a phase without a usable pick, so a
    // phase that is never filled in is not written.
    struct Row {
      std::string key;
      double tp = -1, ts = -1;
      int cp = 4, cs = 4;
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < quakes.size() && i < seis.size(); ++i) {
      const int t = eventPasses(i);
      if (t == kSelStop) break;
      if (t != kSelPass) continue;
      rows.clear();
      for (const QZ_PhasePick& k : seis[i].picks) {
        const std::string key = UpperAscii(k.station);
        auto r = std::find_if(rows.begin(), rows.end(), [&](const Row& x) { return x.key == key; });
        if (r == rows.end()) {
          if (!names.count(key)) break;  // the rest of this event's picks are not used
          rows.push_back({key});
          // The push may move the rows in memory and leave the old iterator invalid, so it is
          // taken anew.
          r = rows.end() - 1;
        }
        // The first letter decides, so "Pg" and "Pn" both count as P. A later pick of the same
        // kind replaces the earlier one.
        if (k.phase[0] == 'P' || k.phase[0] == 'p')
          r->tp = k.time, r->cp = VelEstCode(k.weight);
        else if (k.phase[0] == 'S' || k.phase[0] == 's')
          r->ts = k.time, r->cs = VelEstCode(k.weight);
      }
      // Leaves before the event is counted, so that events equals the number of event blocks in
      // the file; the control file passes that number on.
      if (rows.size() < 3) continue;
      const QZ_EqEvent& e = quakes[i];
      ++events;
      // The year goes out with two digits, 2024 as 24. A depth above -5 km is written as it is;
      // one below that value, such as -10, is replaced by 5.
      out.Printf("%02d%02d%02d %02d%02d %5.2f %7.4lf%1c %8.4lf%1c %7.2f %6.2f %3d %5d\n",
                 int(e.year) % 100, int(e.month), int(e.day), int(e.hour), int(e.minute),
                 double(e.second), std::fabs(e.latitude), e.latitude < 0 ? 'S' : 'N',
                 std::fabs(e.longitude), e.longitude < 0 ? 'W' : 'E',
                 e.depth < -5 ? 5.0 : double(e.depth), double(e.magnitude), 0, int(seis[i].id));
      int onLine = 0;
      // Puts six phases on a line. The count returns to zero after the sixth, so the line end
      // after the loop is written just for a line that is partly filled: eight phases give a line
      // of six and one of two.
      auto phase = [&](const Row& r, char letter, int code, double time) {
        out.Printf("%s%1c%1d%6.2lf", names[r.key].c_str(), letter, code, time);
        if (++onLine == 6) out.Printf("\n"), onLine = 0;
      };
      for (const Row& r : rows) {
        if (r.cp < 4) phase(r, 'P', r.cp, r.tp);
        if (velEst.nSP != 0 && r.cs < 4) phase(r, 'S', r.cs, r.ts);
      }
      if (onLine) out.Printf("\n");
      out.Printf("    \n");
    }
    out.Printf("9999\n");
    if (!out.IsOpen() || !out.Commit()) {
      error_ = "cannot write " + dir + "VelEst_in_phase.txt";
      return 0;
    }
  }
  // ---- model: a copy whose first top lies above every station
  {
    // The smaller of the stated count and the real length, so that the index stays inside the
    // vector.
    const int layers = std::min<int>(earthModel->layerCount, int(earthModel->layers.size()));
    std::vector<double> tops, vp, vs;
    for (int i = 0; i < layers; ++i) {
      const QZ_EarthLayer& L = earthModel->layers[std::size_t(i)];
      tops.push_back(L.topDepth);
      vp.push_back(L.vp[QZ_EarthLayer::kLayer]);
      vs.push_back(L.vs[QZ_EarthLayer::kLayer]);
    }
    // Depths run downwards in kilometres and elevations upwards in metres, hence the sign and the
    // division. A highest station at 1999.5 m is rounded up to 2000 and gives a first top of -2.0.
    // The linked earth model is not changed.
    if (!tops.empty()) tops[0] = -std::ceil(double(highest)) / 1000.0;
    platform::AtomicFile out(dir + "VelEst_in_velocity.txt", "w");
    const std::string layerFile = std::filesystem::path(GetPath()).filename().string();
    out.Printf(" %s Ref.station %d\n", layerFile.c_str(), reference);
    // Two blocks with the same tops, first the P velocities and then the S velocities.
    for (int w = 0; w < 2; ++w) {
      out.Printf(" %d      vel,depth,vdamp (f5.2,5x,f7.2,2x,f7.3,3x,a1)\n", layers);
      for (int i = 0; i < layers; ++i)
        out.Printf(" %4.2f     %7.2f    001.00 %c\n", w ? vs[std::size_t(i)] : vp[std::size_t(i)],
                   tops[std::size_t(i)], w ? 'S' : 'P');
    }
    if (!out.IsOpen() || !out.Commit()) {
      error_ = "cannot write " + dir + "VelEst_in_velocity.txt";
      return 0;
    }
  }
  // ---- control file
  {
    platform::AtomicFile f(dir + "VelEst.cmn", "w");
    const double olat = p ? p->CentreLat() : 0.0, olon = p ? p->CentreLon() : 0.0;
    const QZ_VelEstSettings& v = velEst;
    f.Printf("******* CONTROL-FILE FOR PROGRAM  VELEST created by Terrova *******\n");
    f.Printf("*** ( all lines starting with  *  are ignored! )\n");
    f.Printf("*** ( where no filename is specified, leave the line BLANK. Do NOT delete!)\n");
    f.Printf("*** next line contains a title (printed on output):\n");
    f.Printf("Events of the map, start model from the map's earth model\n");
    f.Printf("***  olat       olon   icoordsystem      zshift   itrial ztrial    ised\n");
    // The longitude goes out with its sign turned: 103.5 east is written as -103.5000.
    f.Printf("  %.4f     %.4f      0            0.000      0     0.00       0\n", olat, -olon);
    f.Printf("*** neqs   nshot   rotate\n");
    f.Printf("    %d     %d      0.0\n", events, 0);
    f.Printf("*** isingle   iresolcalc\n");
    f.Printf("      %1d            0\n", v.nMode);
    f.Printf("*** dmax    itopo    zmin     veladj    zadj   lowveloclay\n");
    f.Printf("   %.1f     0       -0.20       0.20    5.00       0\n", double(v.dMax));
    f.Printf("*** nsp    swtfac   vpvs       nmod\n");
    // The same setting decides above whether S phases are written, so the control file and the
    // phase file agree.
    f.Printf("     %1d      0.00    0.000        1\n", v.nSP);
    f.Printf("***   othet   xythet    zthet    vthet   stathet\n");
    f.Printf("      %4.2f    %4.2f      %4.2f     %4.2f     %4.2f\n", double(v.dampT),
             double(v.dampXY), double(v.dampZ), double(v.dampV), double(v.dampSC));
    f.Printf("*** nsinv   nshcor   nshfix     iuseelev    iusestacorr\n");
    f.Printf("       %d       0       0           1            0\n", v.stCor);
    f.Printf("*** iturbo    icnvout   istaout   ismpout\n");
    f.Printf("       1         1         2         0\n");
    f.Printf("*** irayout   idrvout   ialeout   idspout   irflout   irfrout   iresout\n");
    f.Printf("       0         0         0         0         0         0         0\n");
    f.Printf("*** delmin   ittmax   invertratio\n");
    f.Printf("    %5.3f      %d          %1d\n", double(v.delMin), v.maxIter, v.invRatio);
    // The inputs by the names they were written under: a file system that
    // tells case apart finds them too.
    f.Printf("*** Modelfile:\nVelEst_in_velocity.txt\n");
    f.Printf("*** Stationfile:\nVelEst_in_station.txt\n");
    // An empty line keeps the place of a name that is not given. Without it the names that follow
    // would move up into the wrong places.
    f.Printf("*** Seismofile:\n\n");
    f.Printf("*** File with region names:\n\n");
    f.Printf("*** File with region coordinates:\n\n");
    f.Printf("*** File #1 with topo data:\n%22s\n", "");
    f.Printf("*** File #2 with topo data:\n%28s\n", "");
    f.Printf("*** DATA INPUT files:\n");
    f.Printf("*** File with Earthquake data:\nVelEst_in_phase.txt\n");
    f.Printf("*** File with Shot data:\n%17s\n", "");
    f.Printf("*** OUTPUT files:\n");
    f.Printf("*** Main print output file:\nVelEst_out.txt\n");
    f.Printf("*** File with single event locations:\n\n");
    f.Printf("*** File with final hypocenters in *.cnv format:\nVelEst_out.CNV\n");
    f.Printf("*** File with new station corrections:\nVelEst_out_Stcor.txt\n");
    f.Printf("*** File with summary cards (e.g. for plotting):\n\n");
    f.Printf("*** File with raypoints:\n\n");
    f.Printf("*** File with derivatives:\n\n");
    f.Printf("*** File with ALEs:\n\n");
    f.Printf("*** File with Dirichlet spreads:\nVelEst_out_Dis.txt\n");
    f.Printf("*** File with reflection points:\n\n");
    f.Printf("*** File with refraction points:\n\n");
    f.Printf("*** File with residuals:\n\n");
    f.Printf("******* END OF THE CONTROL-FILE FOR PROGRAM  V E L E S T  *******\n");
    if (!f.IsOpen() || !f.Commit()) {
      error_ = "cannot write " + dir + "VelEst.cmn";
      return 0;
    }
  }
  // The counts change after all four files are written, so a failed run leaves those of the last
  // good one.
  eventsWritten = events;
  stationsWritten = int(chosen.size());
  return 1;
}

// Takes the setting first and returns it without looking for the file, then a file beside the
// application, then the bare name for the start call to resolve.
std::string QZ_GmapSeisEvt::VelEstProgram() {
  const std::string set = platform::Profile::GetString("Settings", "VelEstProgram", "");
  if (!set.empty()) return set;
  const std::string own = platform::DynamicLibrary::ProgramFolder() + "VelEst";
  std::error_code ec;
  if (std::filesystem::is_regular_file(own, ec)) return own;
  return "VelEst";
}

// Checks the folder but not the input files in it. A return of 1 says that the start succeeded,
// not that the run gave a result.
int QZ_GmapSeisEvt::StartVelEst(const std::string& folder) {
  error_.clear();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    error_ = "no working folder: create the input files first";
    return 0;
  }
  // The program gets its working folder when it is started.
  std::string why;
  const std::string program = VelEstProgram();
  if (!platform::Shell::StartWithOutput(program, {}, folder, folder + "/out.txt", &why)) {
    error_ = "VelEst did not start (" + why +
             "); its path is the setting VelEstProgram of the Settings section";
    return 0;
  }
  return 1;
}

// Spreads the layered model sideways: each level of the mesh holds one layer's Vp and Vs in all
// its cells. Returns null without a projection, a model or a layer, or when the grid cannot be
// made.
std::unique_ptr<QZ_GmapMesh> QZ_GmapSeisEvt::Create3DVelocityModel(const QZ_GeoProj* p,
                                                                   const std::string& xGrid,
                                                                   const std::string& yGrid) {
  if (!p || !earthModel) return nullptr;
  const int L = std::min<int>(earthModel->layerCount, int(earthModel->layers.size()));
  if (L < 1) return nullptr;
  QZ_Range rx(xGrid, 100), ry(yGrid, 100);
  // An odd number of nodes puts one on the middle of the region: a count of 10 gives 21 nodes.
  const int nx = 2 * rx.count + 1, ny = 2 * ry.count + 1;
  const float* r = p->GetRegionF();  // east, west, north, south
  const float east = r[0], west = r[1], north = r[2], south = r[3];
  const float dx = (east - west) / float(nx - 1), dy = (north - south) / float(ny - 1);
  auto top = [&](int i) { return float(earthModel->layers[std::size_t(i)].topDepth); };
  auto mesh = std::make_unique<QZ_GmapMesh>("Beta");
  // Mesh heights run upwards in metres, so depths change sign. The last layer has no lower limit
  // and gets 10 km: tops of 0, 10 and 35 give -45000 for the floor and 0 for the roof.
  const float z0 = -(top(L - 1) + 10) * 1000, z1 = -top(0) * 1000;
  if (!mesh->CreateGrid(west - 0.5f * dx, east + 0.5f * dx, nx, south - 0.5f * dy,
                        north + 0.5f * dy, ny, z0, z1, L, 2))
    return nullptr;
  mesh->SetVariableInfo(0, "Vp", "km/s", 3, 8);
  mesh->SetVariableInfo(1, "Vs", "km/s", 3, 8);
  mesh->SetTitle("3D Velocity");
  // Edges lie half a step to each side of the nodes, so there is one more edge than nodes and the
  // outer nodes fall on the region's border.
  for (int i = 0; i <= nx; ++i) mesh->xEdges[std::size_t(i)] = west + (float(i) - 0.5f) * dx;
  for (int j = 0; j <= ny; ++j) mesh->yEdges[std::size_t(j)] = south + (float(j) - 0.5f) * dy;
  mesh->zEdges[0] = z0;
  // Inner edges lie halfway between neighbouring tops; 500 is 1000 m per km divided by two. Tops
  // of 0, 10 and 35 give the edges -45000, -22500, -5000 and 0, rising as the mesh counts.
  for (int k = 1; k < L; ++k) mesh->zEdges[std::size_t(k)] = -(top(L - k) + top(L - k - 1)) * 500;
  mesh->zEdges[std::size_t(L)] = z1;
  const std::size_t level = std::size_t(nx) * std::size_t(ny);
  for (int k = 0; k < L; ++k) {
    // Levels count from the bottom and layers from the top, so level 0 takes the deepest layer.
    const QZ_EarthLayer& layer = earthModel->layers[std::size_t(L - 1 - k)];
    for (std::size_t c = 0; c < level; ++c) {
      mesh->varData[0][std::size_t(k) * level + c] = float(layer.vp[QZ_EarthLayer::kLayer]);
      mesh->varData[1][std::size_t(k) * level + c] = float(layer.vs[QZ_EarthLayer::kLayer]);
    }
  }
  std::fill(mesh->reliability.begin(), mesh->reliability.end(), 0.1f);
  mesh->InitOptions();
  return mesh;
}
