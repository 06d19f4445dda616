// The CAP input file the earth-model layer writes for one inversion, and the
// station lines a finished run gives back to an input file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/Rounding.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "earth/CAP.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;
using platform::StrFormat;

namespace {

// Station names longer than a SAC base name can carry are cut, with a note.
// A code as the station's file names carry it (a file-name token), cut to
// `limit` characters.
std::string CapInputCode(const std::string& code, size_t limit, const char* what) {
  // The limit applies to the raw code, before CapFileToken turns it into a file-name token. A code
  // that already fits passes without a log line.
  if (code.size() <= limit) return CapFileToken(code);
  platform::Log(platform::LogLevel::Warning, "%s code \"%s\" cut to %zu characters", what,
                code.c_str(), limit);
  return CapFileToken(code.substr(0, limit));
}

// Builds the time part of a station name, with seconds and milliseconds joined in one five-digit
// field. An origin at 03:04 and 7.5 s ends in "_03_04_07500". CapEventTime takes this field apart
// again when it reads a result.
std::string CapInputStamp(const QZ_WaveData& set) {
  // The zeros stay in place for date or time parts that cannot be scanned, so the stamp keeps its
  // fixed shape.
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  platform::ScanC(set.setHeader.acqDate, "%4d/%2d/%2d", &y, &mo, &d);
  platform::ScanC(set.setHeader.acqTime, "%2d:%2d:%2d", &h, &mi, &s);
  // The product is cut down, not rounded, so 59.9996 s gives 59999 and the field never grows to
  // 60000.
  const long ms = long(std::floor((s + set.setHeader.acqMicroseconds * 1e-6) * 1000));
  return StrFormat("%04d_%02d_%02d_%02d_%02d_%05ld", y, mo, d, h, mi, ms);
}

}  // namespace

std::string QZ_GmapEarth::CapModelId() const {
  std::string id = earthModel->name;
  // The id is the part of the model name before the first colon. A name without a colon is used
  // whole.
  const size_t c = id.find(':');
  if (c != std::string::npos) id = id.substr(0, c);
  while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.pop_back();
  // Blanks in front of the colon are trimmed before the token is made, so "abc : note" and "abc:
  // note" give the same id.
  return CapFileToken(id);
}

// Interactive entry to WriteCapInputWith. An empty string means the folder was missing and could
// not be made, or the station list could not be opened; "null" means the input file itself was not
// written; any other value is the bare file name without its folder.
std::string QZ_GmapEarth::WriteCapInputFile(const std::string& folder, float depth,
                                            QZ_WaveData* set) {
  if (folder.empty()) return {};
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (!fs::create_directory(folder, ec) || ec) {
      platform::MessageBox::Show("Problem creating directory for CAP\n",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return {};
    }
  }
  // The rows are copied before the writer runs, because the writer takes its settings from
  // capInversion->params and not from the sheet.
  CopyRowsToInversion();
  // The last argument is `quiet`: false lets the writer show its own message box on a folder
  // problem.
  return WriteCapInputWith(folder, depth, set, GreenFolder(), header.rows[23].kind, false);
}

namespace {
// A broadband channel takes part with its waveforms ("BH?", and "HH?" of a
// high-rate broadband sensor); the others only with their first motions.
bool CapBroadband(const std::string& component) {
  // The size test guards the two-letter comparison, and an empty component counts as not
  // broadband.
  return !component.empty() &&
         (component[0] == 'B' || (component.size() >= 2 && component.compare(0, 2, "HH") == 0));
}
}  // namespace

// Builds the whole text in memory, fills in the station counts last and writes the file in one go.
// Stations come from `set`, or from sac_list.txt when `set` is null. Callers must check for two
// failure values, the empty string and "null".
std::string QZ_GmapEarth::WriteCapInputWith(const std::string& folder, float depth,
                                            QZ_WaveData* set, const std::string& greenFolder,
                                            const std::string& sacFolder, bool quiet,
                                            bool paramGrids) {
  std::error_code ec;
  if (folder.empty()) return {};
  if (!fs::is_directory(folder, ec)) {
    // create_directory makes one level only, so the parent folder must already exist.
    // PrepareCapFolders sees to that by creating the SAC folder beside it first.
    if (!fs::create_directory(folder, ec) || ec) {
      platform::Log(platform::LogLevel::Warning, "Problem creating directory for CAP: %s",
                    folder.c_str());
      if (!quiet)
        platform::MessageBox::Show("Problem creating directory for CAP\n",
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return {};
    }
  }
  const QZ_CAP& cap = *capInversion;
  const QZ_CapParams& p = cap.params;
  const std::string id = CapModelId();
  // The depth goes into the name in tenths of a kilometre, cut down: 12.5 km gives
  // CAP_inp_0125.txt. Two depths within the same tenth share one name, and the later file replaces
  // the earlier.
  const std::string name = StrFormat("CAP_inp_%04d.txt", int(depth * 10));
  std::string t = "# Input file for qzCAP\n# EQ: ";
  // The event record is preferred. Without one, the first trace's SAC header gives the place and
  // the magnitude comes from the parameters. With neither, the comment line ends after "EQ:".
  if (set && set->event) {
    t += StrFormat("%.4f %.4f %.2f M%.2f", set->event->latitude, set->event->longitude,
                   set->event->depth, set->event->magnitude);
  } else if (set && !set->traces.empty() && set->traces[0]->hdr.sac) {
    const QZ_SacHeader& h = *set->traces[0]->hdr.sac.get();
    t += StrFormat("%.4f %.4f %.2f M%.2f", h.evla, h.evlo, h.evdp, p.mw);
  }
  t += "\n";
  t += StrFormat("path_grn=\"%s\"    \t! Path of green functions\n", greenFolder.c_str());
  t += StrFormat("path_sac=\"%s\"    \t! Path of sac files of observed seismograms\n",
                 sacFolder.c_str());
  t += StrFormat("ID_VELMD=\"%s\"    \t! ID of velocity model\n", id.c_str());
  t += "\n";
  t += StrFormat(" %.2f  \t! Source depth, km\n", depth);
  t += StrFormat(" %.2f  \t! Station depth, km\n", 0.0);
  t += "\n";
  t += StrFormat("  %1d    \t! [0/1] Directivity\n", p.directivity);
  // The line is written in both cases and put behind "! " when directivity is off, which makes it
  // a comment in the input file.
  t += StrFormat(
      "%s 5.2 3.0 0.4 1.0 180 \t Vp, Vs, Rise time, duratun, Rupture direction on "
      "the faults\n",
      p.directivity ? "" : "! ");
  t += StrFormat(" %.0f  \t! the maximum time windows length for Pnl\n", p.pnlWindow);
  t += StrFormat(" %.0f  \t! the maximum time windows length for surface waves\n", p.surfaceWindow);
  t += StrFormat(" %.0f  \t! the maximum shift for Pnl\n", p.pnlShift);
  t += StrFormat(" %.0f  \t! the maximum shift for surface wave\n", p.surfaceShift);
  t += StrFormat(" %.2f  \t! threshold of 1st motion, >1 do not use fm data\n", p.fmThreshold);
  t += StrFormat(" %.1f  \t! tie between SV and SH\n", p.tie);
  t += StrFormat(" %1d   \t! [0/1] 1 for repeat\n", p.repeat);
  // The cutoffs are likewise commented out unless repeat is on. They are written from index 4 down
  // to 0, so the order in the file is the reverse of the array.
  t += p.repeat ? "" : "! ";
  for (int i = 4; i >= 0; --i) t += StrFormat(" %.0f", p.cutoff[i]);
  t += "\n\n";
  t += StrFormat(" %1d   \t! [0/1] 1 for Bootstrap\n", p.bootstrap);
  t += "\n";
  t += StrFormat("%.2f  \t! Vp/Vs\n", p.vpVs);
  t += StrFormat("%.2f  \t! Mu\n", p.mu);
  t += StrFormat("%.2f  \t! Apparent velocity of P\n", p.vP);
  t += StrFormat("%.2f  \t! Apparent velocity of Love\n", p.vLove);
  t += StrFormat("%.2f  \t! Apparent velocity of Rayleigh\n", p.vRayleigh);
  t += "\n";
  t += StrFormat("%.1f  \t! Power of body(1)\n", p.powerBody);
  t += StrFormat("%.1f  \t! Power of surface(0.5)\n", p.powerSurface);
  t += StrFormat("%.1f  \t! Weight of Pnl(2)\n", p.weightPnl);
  t += StrFormat("%.1f  \t! Number of freedom per sample(1)\n", p.dofPerSample);
  t += "\n";
  t += "1     \t! [1/2] use velocy/displacement data\n";
  t += "0     \t! [0/1] 1:output other minimum whose misfit-min<n*sigma\n";
  t += "\n";
  // Just one of the two source descriptions is written: a SAC file name, or the dt, duration and
  // rise time of a source function.
  if (p.sourceFromSac == 1)
    t += "SAC=Sourc.SAC\n";
  else
    t += StrFormat("TAP= %.2f %.2f %.2f  \t! dt, duration and rising time of source function\n",
                   p.dt, p.duration, p.riseTime);
  t += "\n";
  t += StrFormat(
      "%.2f %.2f %.2f %.2f \t! Corner frequencies (Hz) of BPF for body and surface "
      "waves\n",
      p.pnlCorners[0], p.pnlCorners[1], p.surfaceCorners[0], p.surfaceCorners[1]);
  t += "\n";
  if (paramGrids) {
    // The grids as the sheet gives them: Mw, ISO and CLVD as start, end and
    // step, strike, dip and rake from their start, step and count.
    t += StrFormat("m0=  %g %g %g     \t! grid-search range of Mw magnitude\n", p.mwGrid[0],
                   p.mwGrid[1], p.mwGrid[2]);
    t += StrFormat("iso=  %g %g %g     \t! (step=~0.01) grid-search range of ISO component\n",
                   p.isoGrid[0], p.isoGrid[1], p.isoGrid[2]);
    t += StrFormat("clvd= %g %g %g     \t! (step=~0.01) grid-search range of CLVD component\n",
                   p.clvdGrid[0], p.clvdGrid[1], p.clvdGrid[2]);
    static const char* const kSdr[3] = {"strike=", "dip=   ", "rake=  "};
    // The end value is not stored but worked out as start + step * count. A start of 0, a step of
    // 5 and a count of 72 give "0 360 5".
    for (int k = 0; k < 3; ++k)
      t += StrFormat("%s  %g %g %g     \t! grid-search range of %s\n", kSdr[k], p.sdrStart[k],
                     p.sdrStart[k] + p.sdrStep[k] * p.sdrCount[k], p.sdrStep[k],
                     k == 0   ? "strike"
                     : k == 1 ? "dip"
                              : "rake");
  } else {
    // Without the sheet's grids the magnitude range hangs on the set magnitude, reaching further
    // down than up: Mw 5.0 searches 4.5 to 5.1. The remaining ranges in this branch are fixed
    // text.
    t += StrFormat("m0=  %.1f %.1f 0.01     \t! grid-search range of Mw magnitude\n", p.mw - 0.5,
                   p.mw + 0.1);
    t += "iso=  -0.1 0.1  0.0     \t! (step=~0.01) grid-search range of ISO component\n";
    t += "clvd= -0.1 0.1  0.0     \t! (step=~0.01) grid-search range of CLVD component\n";
    t += "strike=    0 360  5     \t! grid-search range of strike\n";
    t += "dip=       0  90  5     \t! grid-search range of dip\n";
    t += "rake=   -180 180  5     \t! grid-search range of rake\n";
  }
  t += "\n";
  // The station counts are known only after the station lines are written, so their place is
  // remembered here. They start at the fifth of the 14 blanks that follow, which leaves room for
  // ten characters.
  const size_t countAt = t.size() + 4;
  t += std::string(14, ' ') + "\t! nSta\x81\x43" +
       "dist, U(+)/D(-){P(1) Sv(2) Sh(3)} On(1)/Off(0){Pz Pr Sz Sr Sh}\n";
  int broadband = 0, polarity = 0;
  if (set) {
    const std::string stamp = CapInputStamp(*set);
    // One station line: the name (stamp, distance, azimuth, code), the distance, the P first
    // motion with zeros for Sv and Sh, five window switches all on, and the P time. Distance and
    // azimuth are cut to whole numbers in the name, so 123.9 km gives "_d0123", while the distance
    // column keeps two decimals.
    auto line = [&](const CStationObj& s) {
      const std::string code =
          CapInputCode(s.network, 2, "Network") + CapInputCode(s.station, 5, "Station");
      std::string l = StrFormat("%s_d%04d_a%03d_%s", stamp.c_str(), TruncToInt(s.distance),
                                TruncToInt(s.azimuth), code.c_str());
      if (code.size() == 4) l += " ";
      // Only the sign of the first motion counts; its size is reduced to +1, 0 or -1.
      const int sign = s.signs[0] > 0 ? 1 : s.signs[0] < 0 ? -1 : 0;
      l += sign > 0   ? StrFormat(", %7.2f +1  0  0 ", s.distance)
           : sign < 0 ? StrFormat(", %7.2f -1  0  0 ", s.distance)
                      : StrFormat(", %7.2f  0  0  0 ", s.distance);
      l += StrFormat("1 1 1 1 1 %.1f 0.0 \n", s.pTime);
      return l;
    };
    // Two passes over the same list put the broadband stations ahead of the polarity stations, in
    // the same order as the two numbers on the count line.
    for (const auto& s : set->GetStationList())
      if (s->selected && CapBroadband(s->component)) {
        t += line(*s);
        ++broadband;
      }
    // A channel that is not broadband and has no first motion has nothing to add, so it is left
    // out and not counted.
    for (const auto& s : set->GetStationList())
      if (s->selected && !CapBroadband(s->component) && s->signs[0] != 0) {
        t += line(*s);
        ++polarity;
      }
  } else {
    // The folder and the relative part are simply joined, so sacFolder must end with a slash here.
    const std::string list = sacFolder + "../sac_list.txt";
    QZ_TextReader r;
    // Failing to open the list is reported as an empty name, even though the part written so far
    // may be on disk.
    if (!r.Open(list, QZ_TextReader::kReadText)) {
      // What was written up to the count line stays for the user to see.
      platform::AtomicFile out;
      if (out.Open((fs::path(folder) / name).string(), "w")) {
        out.Write(t);
        out.Commit();
      }
      return {};
    }
    char b[256];
    while (r.ReadDataLine(b, sizeof b)) {
      std::string text = b;
      const size_t c = text.find(',');
      // The station name is the text before the first comma, or the whole line when there is none.
      std::string head = text.substr(0, c);
      std::string l = head + ", ";
      if (head.size() == 4) l += " ";
      // The list carries distance and P time behind "d=" and "tp=", each taken as 0 when absent.
      // No first motion is taken from it, so the three polarities are 0 and all five windows are
      // on.
      l += StrFormat("%.2f 0 0 0 1 1 1 1 1 %.1f 0.0 \n", GetKeyFloat(b, "d=", 0),
                     GetKeyFloat(b, "tp=", 0));
      t += l;
      ++broadband;
    }
  }
  // Above magnitude 3.9 the two kinds are counted apart, for example "12 3". At or below it, all
  // stations go into the first number, giving "15 0".
  const std::string counts = p.mw > 3.9f ? StrFormat("%d %d", broadband, polarity)
                                         : StrFormat("%d %d", broadband + polarity, 0);
  // As many blanks are replaced as characters are put in, so the text behind the counts does not
  // move. Anything past ten characters would run into the tab, hence the cut.
  t.replace(countAt, std::min<size_t>(counts.size(), 10), counts.substr(0, 10));
  platform::AtomicFile out;
  if (!out.Open((fs::path(folder) / name).string(), "w")) return "null";
  out.Write(t);
  if (!out.Commit()) return "null";
  return name;
}

// Adds the stations of the last result as input lines at the end of a file the user picks. It
// returns 1 only when the new file was committed. The source mechanism in capInversion is updated
// on the way, and stays updated even if a later step returns 0.
int QZ_GmapEarth::SaveCapResultsToInput() {
  if (capOutPath.empty()) return 0;
  const std::string target = AskOpenPath("CAP input file", "CAP_inp*.txt(*.txt)|*CAP_inp*.txt||");
  if (target.empty()) return 0;
  QZ_TextReader r;
  if (!r.Open(capOutPath, QZ_TextReader::kReadText)) return 0;
  char b[256];
  std::string l1, l2;
  if (!r.ReadDataLine(b, sizeof b)) return 0;
  l1 = b;
  if (!r.ReadDataLine(b, sizeof b)) return 0;
  l2 = b;
  QZ_SourcePar& src = *capInversion->source;
  const size_t fm = l2.find("FM");
  if (fm != std::string::npos) {
    float s = 0, d = 0, k = 0;
    // The three angles are taken together or not at all, so a damaged line leaves the former
    // mechanism in place.
    if (platform::ScanC(l2.c_str() + fm + 2, "%f %f %f", &s, &d, &k) == 3)
      src.strike = s, src.dip = d, src.rake = k;
  }
  src.iso = GetKeyFloat(l2.c_str(), "ISO", 0);
  src.clvd = GetKeyFloat(l2.c_str(), "CLVD", 0);
  // Steps over the rest of the head. Without an "Event-" line three lines are skipped, so the
  // stations begin at the sixth line the reader delivers; an "Event-" line costs one more read.
  if (l2.find("Event-") != std::string::npos) r.ReadDataLine(b, sizeof b);
  r.ReadDataLine(b, sizeof b);
  r.ReadDataLine(b, sizeof b);
  if (std::strstr(b, "Event-")) r.ReadDataLine(b, sizeof b);
  r.ReadDataLine(b, sizeof b);
  std::string add;
  while (r.ReadDataLine(b, sizeof b)) {
    QZ_CapResultStation s;
    // The first line that does not parse as a station ends the list.
    if (!ParseCapStationLine(b, s)) break;
    int on[5] = {};
    // A window stays on only if the run used it and its correlation reached 50; one at 49 is
    // written as 0. A three-window result leaves the last two at 0.
    for (int w = 0; w < s.windows; ++w) on[w] = s.on[w] && s.correlation[w] >= 50 ? 1 : 0;
    add += StrFormat("%s, %.2f %-d %-d %-d %1d %1d %1d %1d %1d %.1f 0.0\n", s.name.c_str(),
                     s.distance, s.polarity[0], s.polarity[1], s.polarity[2], on[0], on[1], on[2],
                     on[3], on[4], s.tp);
  }
  if (add.empty()) return 0;
  // The target is written anew with the lines added: a failed write keeps it.
  std::string old;
  // The old content is read and written back as raw bytes, so the existing lines keep their line
  // endings.
  if (!CapReadForRewrite(target, old)) return 0;
  platform::AtomicFile out;
  if (!out.Open(target, "wb")) return 0;
  out.Write(old);
  out.Write(add);
  return out.Commit() ? 1 : 0;
}

// Turns each SAC set of a folder into an event folder with its SAC files and a CAP input file. It
// returns the number of events completed, or -1 when the folder cannot be listed. An event that
// fails is noted and skipped. capInversion is used as working state, so its parameters and folders
// are left as the last processed event set them.
int QZ_GmapEarth::PrepareCapFolders(const std::string& folderIn, const std::string& rootIn,
                                    float minMagnitude, platform::JobControl* job,
                                    std::string* notes) {
  std::string folder = folderIn, root = rootIn;
  // Paths below are built by plain joining and need the closing slash. An empty folder stays
  // empty, which means the current directory.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
  std::error_code ec;
  std::vector<std::string> names;
  // The error-code forms keep a listing problem from throwing. Such an error ends the loop and is
  // returned as -1 below.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string n = it->path().filename().string();
    std::error_code e2;
    // A separate error code is used for the single entry, so one unreadable entry is skipped
    // without ending the listing.
    if (n.empty() || n[0] == '.' || !it->is_regular_file(e2)) continue;
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".sacs") == 0) names.push_back(n);
  }
  if (ec) return -1;
  // Directory order is not defined; sorting makes progress and notes come in the same order on
  // each run.
  std::sort(names.begin(), names.end());
  auto note = [&](const std::string& text) {
    platform::Log(platform::LogLevel::Info, "%s", text.c_str());
    if (notes) *notes += text + "\n";
  };
  QZ_CAP& cap = *capInversion;
  int count = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (job) {
      // Stopping is checked between events only, so an event once begun is finished. The events
      // completed so far are still counted.
      if (job->StopRequested()) break;
      job->SetProgress(static_cast<long long>(i), static_cast<long long>(names.size()));
      job->SetText("CAP folders: " + names[i]);
    }
    const std::string& n = names[i];
    QZ_WaveDataSAC_Ex set;
    if (set.ReadFile(folder + n, 1) <= 0 || set.traces.empty() || !set.traces[0]->GetSacHeader()) {
      note(n + ": not readable as a SAC set, passed over");
      continue;
    }
    // A batch has no user's choice: every station of the set takes part.
    for (auto& st : set.stations)
      if (st) st->selected = 1;
    const QZ_SacHeader& h = *set.traces[0]->GetSacHeader();
    const std::string label = SacGetText(h.kuser0, 8);
    const float m = h.user0;
    // USER0 is taken as the magnitude only when KUSER0 says so, and it must be a finite number
    // because it chooses the defaults and names the folder.
    if (label.find("mag") == std::string::npos || !std::isfinite(m)) {
      note(n + ": no \"mag\" label in KUSER0, passed over");
      continue;
    }
    // Events below the limit are left out without a note, unlike the failures.
    if (m < minMagnitude) continue;
    // The defaults are set before dt is read, so the resampling, the folder names and the input
    // file all use the same sampling step.
    cap.SetDefaults(m, -1);
    const float dt = cap.params.dt;
    set.RotateToRT();
    set.Resample(dt);
    set.RemoveMean(5, 25, -1);
    set.SortStations(2);
    // The small addition guards against a float dt just below its decimal value: 0.01f times 1000
    // is 9.9999998, which would be cut to 9 instead of 10.
    const int ms = static_cast<int>(std::floor(double(dt) * 1000 + 1e-3));
    const std::string eventFolder = StrFormat(
        "%s%s_M%3.1f/", root.c_str(), CapFileToken(n.substr(0, n.size() - 5)).c_str(), double(m));
    const std::string sacFolder = StrFormat("%sSAC_RTZ%02d/", eventFolder.c_str(), ms);
    const std::string capFolder = StrFormat("%sCAP%02d_DC/", eventFolder.c_str(), ms);
    std::error_code e3;
    // This also creates the event folder above it, which the input writer relies on when it makes
    // the CAP folder.
    fs::create_directories(sacFolder, e3);
    if (e3 || !fs::is_directory(sacFolder, e3)) {
      note(n + ": cannot make " + sacFolder);
      continue;
    }
    cap.workingFolder = eventFolder;
    cap.sacFolder = sacFolder;
    if (WriteTracesToSac(&set, sacFolder, 0, false, true) <= 0) {
      note(n + ": no selected three-component station written into " + sacFolder);
      continue;
    }
    // The batch writes one starting file at 5 km, CAP_inp_0050.txt, and passes quiet so that no
    // message box halts the run.
    const std::string name =
        WriteCapInputWith(capFolder, 5.0f, &set, GreenFolder(), sacFolder, true);
    if (name.empty() || name == "null") {
      note(n + ": the CAP input file could not be written in " + capFolder);
      continue;
    }
    ++count;
  }
  if (job)
    job->SetProgress(static_cast<long long>(names.size()), static_cast<long long>(names.size()));
  return count;
}
