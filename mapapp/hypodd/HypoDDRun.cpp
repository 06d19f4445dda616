// The relocation run: its log, its control file and the loop over clusters.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Log.h"

// Gives the text before the last slash: "runs/a.inp" gives "runs". A bare name gives an empty
// string, which HypoDDJoin takes as no folder and so leaves names relative as they are.
std::string HypoDDFolderOf(const std::string& path) {
  const std::size_t k = path.find_last_of('/');
  return k == std::string::npos ? std::string() : path.substr(0, k);
}

// An absolute name wins over the folder, so a control file may mix names beside it with full
// paths. The separator is added here, so folder comes without a trailing slash.
std::string HypoDDJoin(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name[0] == '/')) return name;
  return folder + "/" + name;
}

// Does nothing while no log is open, so callers need not test for one. A message is formatted into
// 1024 bytes and cut at 1023 characters, which is why long input text is shortened before it is
// passed in.
void QZ_HypoDD::Log(const char* fmt, ...) {
  if (!log_ || !log_->IsOpen()) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  log_->Write(std::string_view(buf));
}

// Writes the closing line with the time, then commits and drops the log. Anything passed to Log
// afterwards is lost until a run opens a new one, so this comes last on a path.
void QZ_HypoDD::EndLog(const char* text) {
  Log("%s: %s\n", text, NowText(false).c_str());
  CloseLog();
}

void QZ_HypoDD::CloseLog() {
  // The commit has to come before the reset, which destroys the file object. A failure goes to the
  // platform log because the relocation log is the very file that could not be written.
  if (log_ && log_->IsOpen() && !log_->Commit())
    platform::Log(platform::LogLevel::Warning, "relocation log could not be written");
  log_.reset();
}

namespace {

// Blank-separated numbers of a line; at most n are taken.
int HypoDDRunFloats(const char* line, float* out, int n) {
  int k = 0;
  const char* p = line;
  while (k < n) {
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    // strtof leaves end at p when it converts nothing; without this test the loop would store
    // zeros for missing values.
    if (end == p) break;
    out[k++] = v;
    p = end;
  }
  return k;
}

// Every number of a line, up to a -9 that ends a list (not kept).
std::vector<float> HypoDDRunList(const std::string& line) {
  std::vector<float> out;
  const char* p = line.c_str();
  for (;;) {
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    if (end == p) break;
    if (std::fabs(v + 9) < 1e-6f) break;
    out.push_back(v);
    p = end;
    // Bounds the list on a runaway line. The caller refuses more than 50 values, so stopping at
    // 1001 still ends in its error message.
    if (out.size() > 1000) break;
  }
  return out;
}

bool HypoDDRunBlank(const std::string& s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// A comment line, as the data-line reader of the tree skips them, except
// that a single '/' begins an absolute file name ("//" stays a comment).
bool HypoDDRunComment(const std::string& s) {
  std::size_t k = 0;
  while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
  if (k < s.size() && s[k] == '/') return k + 1 < s.size() && s[k + 1] == '/';
  return k < s.size() && std::strchr("!#%*", s[k]) != nullptr;
}

// Whatever follows the first blank is ignored, so a file name in the control file cannot contain
// blanks. A blank line gives an empty string, which stands for a name left out.
std::string HypoDDRunFirstWord(const std::string& s) {
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  std::size_t b = a;
  while (b < s.size() && s[b] != ' ' && s[b] != '\t' && s[b] != '\r') ++b;
  return s.substr(a, b - a);
}

// The line that ends the file names: it begins with three numbers.
bool HypoDDRunIsDataTypeLine(const std::string& s) {
  float v[3];
  return HypoDDRunFloats(s.c_str(), v, 3) == 3;
}

}  // namespace

// Reads the control file into the members and returns 1, or logs the reason and returns 0. Members
// are filled as lines are read, so after a 0 they may hold part of the new file and must not be
// used. The file names stay as written; RunDoubleDifferenceRelocation joins them to the folder
// afterwards.
int QZ_HypoDD::Load_HypoDD_inp(const std::string& path) {
  controlPath = path;
  // These are set only in some branches below, so they are cleared first; otherwise a second load
  // on the same object would keep the layout or ratios of the previous file.
  publishedLayout = false;
  ratios.clear();
  straightRays = false;
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) return 0;
  // The whole file, line by line (a control file is a few kilobytes).
  constexpr std::size_t kMaxLines = 100000;
  std::vector<std::string> lines;
  {
    std::string raw;
    while (lines.size() < kMaxLines && f->ReadString(raw)) {
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (raw.compare(0, 5, "[END]") == 0) break;
      lines.push_back(raw);
    }
  }
  if (lines.size() >= kMaxLines) {
    Log("Error in %s: more than %zu lines; this is no control file\n", path.c_str(), kMaxLines);
    return 0;
  }
  if (lines.empty()) {
    Log("The control file %s is empty\n", path.c_str());
    return 0;
  }
  // Capacities the first line names; those it does not name follow the data.
  const std::string& first = lines[0];
  numevt = GetKeyInt(first, "vt=", 0);
  numsta = GetKeyInt(first, "ta=", 0);
  numdat = GetKeyInt(first, "at=", 0);
  numcluster = GetKeyInt(first, "ster=", 0);
  ouopt = GetKeyInt(first, "opt=", 1);
  if (numevt < 0 || numevt == 1 || numsta < 0 || numdat < 0 || numcluster < 0 || numcluster == 1) {
    Log("Capacities out of range in %s line 1: numevt=%d, numsta=%d, numdat=%d, numcluster=%d\n",
        path.c_str(), numevt, numsta, numdat, numcluster);
    return 0;
  }
  // Logs what was expected and returns 0, so a caller can write "return bad(...)". Line numbers
  // count from 1, and 0 means the file ended first, which is what next() reports when it runs out.
  // The quoted line is cut to 80 characters to leave room in the log buffer.
  auto bad = [&](int lineNo, const char* what) {
    if (lineNo > 0 && lineNo <= int(lines.size()))
      Log("Error in %s line %d: expected %s, found \"%.80s\"\n", path.c_str(), lineNo, what,
          lines[lineNo - 1].c_str());
    else
      Log("Error in %s: expected %s, the file ends before it\n", path.c_str(), what);
    return 0;
  };
  // The file names: five in the engine's layout (cross-correlation,
  // catalogue, event, station, output base), nine in the published one
  // (the four inputs, then the loc, reloc, sta, res and src outputs; a blank
  // line there is a name left out).
  std::size_t at = 1;
  // Indices into lines, kept twice: fileLines counts blank lines as well, because the published
  // layout uses them as empty names, while filledLines holds only the lines with text, for the
  // engine's layout.
  std::vector<int> fileLines, filledLines;
  for (; at < lines.size(); ++at) {
    const std::string& s = lines[at];
    if (HypoDDRunComment(s)) continue;
    // A line of three numbers ends the names only once four lines have been collected, since both
    // layouts begin with four inputs. On leaving the loop, at is the index of that line.
    if (!HypoDDRunBlank(s) && HypoDDRunIsDataTypeLine(s) && fileLines.size() >= 4) break;
    fileLines.push_back(int(at));
    if (!HypoDDRunBlank(s)) filledLines.push_back(int(at));
  }
  if (at >= lines.size())
    return bad(0, "the IDAT IPHA DIST line (three numbers) after the file names");
  auto name = [&](int lineIndex) { return HypoDDRunFirstWord(lines[lineIndex]); };
  if (fileLines.size() == 9) {
    publishedLayout = true;
    ccFile = name(fileLines[0]);
    ctFile = name(fileLines[1]);
    eventFile = name(fileLines[2]);
    stationFile = name(fileLines[3]);
    // Results are named after the relocation output, without its extension.
    std::string reloc = name(fileLines[5]);
    const std::size_t dot = reloc.rfind('.');
    // Cuts only an extension of the last path part: "out/run1.reloc" becomes "out/run1", while
    // "out.d/run1" keeps its dot because a slash follows it. A name that is only a dot and a
    // suffix is kept too.
    if (dot != std::string::npos && dot > 0 && reloc.find('/', dot) == std::string::npos)
      reloc.resize(dot);
    outBase = reloc.empty() ? "hypoDD" : reloc;
  } else if (filledLines.size() == 5) {
    std::string* names[5] = {&ccFile, &ctFile, &eventFile, &stationFile, &outBase};
    for (int k = 0; k < 5; ++k) *names[k] = name(filledLines[k]);
  } else {
    char what[200];
    std::snprintf(what, sizeof what,
                  "5 file names (engine layout) or 9 (four inputs and five outputs) before it, "
                  "not %d",
                  int(fileLines.size()));
    return bad(int(at) + 1, what);
  }
  // The settings that follow, on data lines.
  auto next = [&](int* lineNo) -> const std::string* {
    for (++at; at < lines.size(); ++at) {
      if (HypoDDRunBlank(lines[at]) || HypoDDRunComment(lines[at])) continue;
      *lineNo = int(at) + 1;
      return &lines[at];
    }
    *lineNo = 0;
    return nullptr;
  };
  --at;  // the data-type line is the next one
  int no = 0;
  const std::string* l = next(&no);
  if (!l || std::sscanf(l->c_str(), "%d %d %f", &idat, &ipha, &dist) != 3)
    return bad(no, "IDAT IPHA DIST (two integers and a distance)");
  if (idat < 0 || idat > 3 || ipha < 1 || ipha > 3)
    return bad(no, "IDAT between 0 and 3 and IPHA between 1 and 3");
  l = next(&no);
  if (!l || std::sscanf(l->c_str(), "%d %d %f %f %f", &obscc, &obsct, &minds, &maxds, &maxgap) != 5)
    return bad(no, "OBSCC OBSCT MINDS MAXDS MAXGAP (five numbers)");
  l = next(&no);
  if (!l || std::sscanf(l->c_str(), "%d %d %d %d", &istart, &isolv, &iaq, &nset) != 4)
    return bad(no, "ISTART ISOLV IAQ NSET (four integers)");
  if (nset < 1 || nset > 10) return bad(no, "NSET between 1 and 10");
  sets.assign(nset, Set());
  int cumulative = 0;
  for (int k = 0; k < nset; ++k) {
    Set& s = sets[k];
    l = next(&no);
    if (!l || std::sscanf(l->c_str(), "%d %f %f %f %f %f %f %f %f %f", &s.niter, &s.wtccp, &s.wtccs,
                          &s.wrcc, &s.wdcc, &s.wtctp, &s.wtcts, &s.wrct, &s.wdct, &s.damp) != 10)
      return bad(no, "an iteration set: NITER WTCCP WTCCS WRCC WDCC WTCTP WTCTS WRCT WDCT DAMP");
    // Values below -8 all become -999, so the -9 a control file uses and any lower number share
    // one marker for the code that reads the sets.
    for (float* v : {&s.wrcc, &s.wrct, &s.wdcc, &s.wdct, &s.wtccp, &s.wtccs, &s.wtctp, &s.wtcts})
      if (*v < -8) *v = -999;
    if (std::abs(s.niter) > 1000) return bad(no, "NITER of at most 1000");
    cumulative += std::abs(s.niter);
    // The file gives a count for each set, and the set keeps the number of its last iteration
    // instead. Two sets with NITER 5 and 5 are stored as 5 and 10, and totalIterations becomes 10.
    // The sign of NITER is dropped.
    s.niter = cumulative;
  }
  totalIterations = cumulative;
  l = next(&no);
  if (!l || std::sscanf(l->c_str(), "%d", &imod) != 1) return bad(no, "IMOD (an integer)");
  // Lists for each layer are read only in the published layout. In the engine's layout IMOD is
  // read, but the model that follows has the NLAY RATIO form whatever its value.
  const bool perLayerLists = publishedLayout && (imod == 1 || imod == 5);
  if (publishedLayout && imod != 0 && !perLayerLists) {
    char what[160];
    std::snprintf(what, sizeof what,
                  "IMOD 0 (layers, one Vp/Vs), 1 (layers, Vp/Vs per layer) or 5 (straight rays); "
                  "this engine has no IMOD %d",
                  imod);
    return bad(no, what);
  }
  if (perLayerLists) {
    // TOP, VEL and RATIO lines, each ended by -9 or by the line's end.
    std::vector<float> lists[3];
    const char* what[3] = {"the TOP line (layer top depths, km)",
                           "the VEL line (one P velocity per layer)",
                           "the RATIO line (one Vp/Vs ratio per layer)"};
    // Line numbers are kept because a wrong length shows only after all three lists are read, when
    // no already points at the RATIO line. VEL is blamed first, and RATIO only if VEL matches TOP.
    int listLine[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      l = next(&no);
      listLine[k] = no;
      if (!l) return bad(no, what[k]);
      lists[k] = HypoDDRunList(*l);
      if (lists[k].empty() || lists[k].size() > 50) return bad(no, what[k]);
    }
    if (lists[1].size() != lists[0].size() || lists[2].size() != lists[0].size())
      return bad(listLine[lists[1].size() != lists[0].size() ? 1 : 2],
                 "as many values as the TOP line holds layers");
    model.top = lists[0];
    model.vp = lists[1];
    ratios = lists[2];
    // The single ratio is filled here too, from the first layer. In the other branch ratios stays
    // empty and only ratio is set.
    ratio = ratios[0];
    straightRays = imod == 5;
    if (straightRays) {
      // One velocity: the first layer's.
      model.top.assign(1, 0.0f);
      model.vp.resize(1);
      ratios.resize(1);
    }
  } else {
    int nlay = 0;
    l = next(&no);
    if (!l || std::sscanf(l->c_str(), "%d %f", &nlay, &ratio) != 2)
      return bad(no, "NLAY RATIO (layer count and Vp/Vs)");
    if (nlay < 1 || nlay > 50) return bad(no, "NLAY between 1 and 50");
    model.top.assign(nlay, 0);
    model.vp.assign(nlay, 0);
    l = next(&no);
    // All NLAY values must stand on this one line; fewer is an error, and extra ones are not read.
    if (!l || HypoDDRunFloats(l->c_str(), model.top.data(), nlay) != nlay)
      return bad(no, "a TOP line of NLAY values");
    l = next(&no);
    if (!l || HypoDDRunFloats(l->c_str(), model.vp.data(), nlay) != nlay)
      return bad(no, "a VEL line of NLAY values");
  }
  // Written as a negated comparison so that NaN, which strtof accepts as text, is refused along
  // with zero and negative values.
  for (std::size_t k = 0; k < model.vp.size(); ++k)
    if (!(model.vp[k] > 0)) return bad(no, "positive layer velocities");
  for (float r : ratios)
    if (!(r > 0)) return bad(no, "positive Vp/Vs ratios");
  // A cidFirst of -1 selects all clusters, and empty ids name no single events. Both hold when the
  // file ends before its CID line, which is therefore optional.
  cidFirst = cidLast = -1;
  ids.clear();
  if ((l = next(&no))) {
    int a = -1, b = -1;
    const int n = std::sscanf(l->c_str(), "%d %d", &a, &b);
    if (n < 1) a = -1;
    if (n < 2) b = -1;
    // Cluster numbers count from 1 in the file and from 0 here. "2 4" gives 1 and 3; "3" alone
    // gives 2 and 2, because the missing second number falls below the first; "0" gives -1,
    // meaning all.
    cidFirst = a - 1;
    cidLast = std::max(a - 1, b - 1);
    if (a <= 0) cidFirst = -1;
    // Appends the integers of one line to ids, stopping at the first word that is no number or
    // when limit IDs are held.
    auto take = [&](const std::string& s, std::size_t limit) {
      const char* p = s.c_str();
      while (ids.size() < limit) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        ids.push_back(int(v));
        p = end;
      }
    };
    if (publishedLayout) {
      // The IDs follow the CID line directly, on as many lines as needed.
      while ((l = next(&no))) take(*l, std::size_t(-1));
    } else {
      int nid = 0;
      if ((l = next(&no)) && std::sscanf(l->c_str(), "%d", &nid) == 1 && nid > 0) {
        // Checks NID against the size of the file before any ID is read, so a mistyped count is
        // reported as such.
        if (std::size_t(nid) > lines.size() * 256)
          return bad(no, "NID no larger than the IDs the file can hold");
        while (int(ids.size()) < nid && (l = next(&no))) take(*l, std::size_t(nid));
      }
    }
  }
  return 1;
}

// Runs everything from the control file to the combined result and returns 1 on a normal end, 0 on
// an error or a stop; stopped tells these two apart. A 1 does not mean that a cluster was
// relocated, so callers also look at relocatedClusters.
int QZ_HypoDD::RunDoubleDifferenceRelocation(const std::string& path) {
  // Must stand before the load: strtof, sscanf and the printed results need a decimal point,
  // whatever the user's locale.
  platform::CNumericScope cLocale;
  const std::string folder = HypoDDFolderOf(path);
  CloseLog();
  log_ = std::make_unique<platform::AtomicFile>();
  // A log that cannot be opened does not stop the run; with log_ reset, the Log calls are silent.
  if (!log_->Open(HypoDDJoin(folder, "HypoDD_Lunavex.log"), "w")) log_.reset();
  Log("Started: %s\n", NowText(false).c_str());
  relocatedClusters = 0;
  if (!Load_HypoDD_inp(path)) {
    EndLog("Error in Load_HypoDD_inp()!");
    return 0;
  }
  if (publishedLayout)
    Log("Control file in the published layout: results in %s_All.reloc; the .loc, .sta, .res "
        "and .src outputs it names are not written\n",
        outBase.c_str());
  if (straightRays) Log("Straight rays at Vp %.3f km/s\n", model.vp[0]);
  // Relative names are taken from the control file's folder, not from the process's current one.
  // This has to precede Load_data, which comes after the names are final.
  ccFile = HypoDDJoin(folder, ccFile);
  ctFile = HypoDDJoin(folder, ctFile);
  eventFile = HypoDDJoin(folder, eventFile);
  stationFile = HypoDDJoin(folder, stationFile);
  outBase = HypoDDJoin(folder, outBase);
  Log("Start: %s\n", NowText(false).c_str());
  if (job) job->SetText("reading the data");
  if (Load_data() < 1) {
    if (log_) EndLog("Error in Load_data()");
    return 0;
  }
  if (job && job->StopRequested()) {
    stopped = true;
    EndLog("Stopped by the user: no relocation was written");
    return 0;
  }
  if (job) job->SetText("clustering");
  clusters.clear();
  isolated.clear();
  // With no minimum of links for the chosen data there is nothing to cluster by, so all events
  // form one cluster. With OBSCC 0 and OBSCT 8, IDAT 1 lands here, while IDAT 2 and 3 go to
  // Cluster1.
  if ((idat == 1 && obscc == 0) || (idat == 2 && obsct == 0) || (idat == 3 && obscc + obsct == 0) ||
      idat == 0) {
    std::vector<int> all;
    for (const Event& e : ev) all.push_back(e.id);
    clusters.push_back(all);
    Log(" no clustering performed.\n");
  } else if (Cluster1() == 0) {
    EndLog("Error in Cluster1()!");
    return 0;
  }
  addedIterations = 0;
  platform::AtomicFile all;
  all.Open(outBase + "_All.reloc", "w");
  const int nclust = int(clusters.size());
  int from = 0, to = nclust - 1;
  // The selection is clipped to the clusters found: 1 to 3 with three clusters runs 1 and 2. With
  // cidFirst at -1 the full range stays.
  if (cidFirst >= 0 && cidFirst < nclust) {
    from = cidFirst;
    to = std::min(cidLast, nclust - 1);
  }
  // The selection from the control file is copied before the loop and put back after it, so ids
  // ends as it was loaded whatever the cluster runs do to it.
  const std::vector<int> selection = ids;
  dataFailed_ = false;
  stopped = false;
  for (int c = from; c <= to && !dataFailed_ && !stopped; ++c)
    RelocateCluster(c, all.IsOpen() ? all.Get() : nullptr);
  ids = selection;
  // A Stop seen inside a solve ends that cluster's iterations early: no
  // result either.
  if (job && job->StopRequested()) stopped = true;
  if (stopped) {
    // Abandoned rather than committed, so clusters finished before the stop are not published as a
    // complete result.
    all.Abandon();
    EndLog("Stopped by the user: no relocation was written");
    return 0;
  }
  if (dataFailed_) {
    all.Abandon();
    return 0;
  }
  if (all.IsOpen() && !all.Commit()) Log("%s_All.reloc could not be written\n", outBase.c_str());
  EndLog("! Normally Ended.");
  return 1;
}
