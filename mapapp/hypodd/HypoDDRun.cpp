// The relocation run: its log, its control file and the loop over clusters.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

std::string HypoDDFolderOf(const std::string& path) {
  const std::size_t k = path.find_last_of('/');
  return k == std::string::npos ? std::string() : path.substr(0, k);
}

std::string HypoDDJoin(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name[0] == '/')) return name;
  return folder + "/" + name;
}

void QZ_HypoDD::Log(const char* fmt, ...) {
  if (!log_ || !log_->IsOpen()) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  log_->Write(std::string_view(buf));
}

void QZ_HypoDD::EndLog(const char* text) {
  Log("%s: %s\n", text, NowText(false).c_str());
  CloseLog();
}

void QZ_HypoDD::CloseLog() {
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
    if (end == p) break;
    out[k++] = v;
    p = end;
  }
  return k;
}

}  // namespace

int QZ_HypoDD::Load_HypoDD_inp(const std::string& path) {
  controlPath = path;
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) return 0;
  std::string first;
  if (!f->ReadString(first)) {
    Log("The control file %s is empty\n", path.c_str());
    return 0;
  }
  numevt = GetKeyInt(first, "vt=", 10000);
  numsta = GetKeyInt(first, "ta=", 100);
  numdat = GetKeyInt(first, "at=", 50000);
  numcluster = GetKeyInt(first, "ster=", 20);
  ouopt = GetKeyInt(first, "opt=", 1);
  if (numevt < 2 || numsta < 1 || numdat < 1 || numcluster < 2) {
    Log("Capacities out of range in %s: numevt=%d, numsta=%d, numdat=%d, numcluster=%d\n",
        path.c_str(), numevt, numsta, numdat, numcluster);
    return 0;
  }
  char line[512];
  auto next = [&](int size) { return reader.ReadDataLine(line, size); };
  auto bad = [&](const char* what) {
    Log("Error in %s: %s\n", path.c_str(), what);
    return 0;
  };
  std::string* names[5] = {&ccFile, &ctFile, &eventFile, &stationFile, &outBase};
  for (std::string* n : names) {
    char word[256];
    if (!next(256) || std::sscanf(line, "%255s", word) != 1) return bad("missing file name");
    *n = word;
  }
  if (!next(256) || std::sscanf(line, "%d %d %f", &idat, &ipha, &dist) != 3)
    return bad("IDAT IPHA DIST line");
  if (idat < 0 || idat > 3 || ipha < 1 || ipha > 3) return bad("IDAT or IPHA out of range");
  if (!next(256) ||
      std::sscanf(line, "%d %d %f %f %f", &obscc, &obsct, &minds, &maxds, &maxgap) != 5)
    return bad("OBSCC OBSCT MINDS MAXDS MAXGAP line");
  if (!next(256) || std::sscanf(line, "%d %d %d %d", &istart, &isolv, &iaq, &nset) != 4)
    return bad("ISTART ISOLV IAQ NSET line");
  if (nset < 1 || nset > 10) return bad("NSET must lie between 1 and 10");
  sets.assign(nset, Set());
  int cumulative = 0;
  for (int k = 0; k < nset; ++k) {
    Set& s = sets[k];
    if (!next(256) ||
        std::sscanf(line, "%d %f %f %f %f %f %f %f %f %f", &s.niter, &s.wtccp, &s.wtccs, &s.wrcc,
                    &s.wdcc, &s.wtctp, &s.wtcts, &s.wrct, &s.wdct, &s.damp) != 10)
      return bad("iteration set line");
    for (float* v : {&s.wrcc, &s.wrct, &s.wdcc, &s.wdct, &s.wtccp, &s.wtccs, &s.wtctp, &s.wtcts})
      if (*v < -8) *v = -999;
    if (std::abs(s.niter) > 1000) return bad("NITER above 1000");
    cumulative += std::abs(s.niter);
    s.niter = cumulative;
  }
  totalIterations = cumulative;
  int nlay = 0;
  if (!next(256) || std::sscanf(line, "%d", &imod) != 1) return bad("IMOD line");
  if (!next(256) || std::sscanf(line, "%d %f", &nlay, &ratio) != 2) return bad("NLAY RATIO line");
  if (nlay < 1 || nlay > 50) return bad("NLAY must lie between 1 and 50");
  model.top.assign(nlay, 0);
  model.vp.assign(nlay, 0);
  if (!next(512) || HypoDDRunFloats(line, model.top.data(), nlay) != nlay)
    return bad("TOP line holds fewer than NLAY values");
  if (!next(512) || HypoDDRunFloats(line, model.vp.data(), nlay) != nlay)
    return bad("VEL line holds fewer than NLAY values");
  for (int k = 0; k < nlay; ++k)
    if (!(model.vp[k] > 0)) return bad("a layer velocity is not positive");
  cidFirst = cidLast = -1;
  ids.clear();
  if (next(256)) {
    int a = -1, b = -1;
    const int n = std::sscanf(line, "%d %d", &a, &b);
    if (n < 1) a = -1;
    if (n < 2) b = -1;
    cidFirst = a - 1;
    cidLast = std::max(a - 1, b - 1);
    if (a <= 0) cidFirst = -1;
    int nid = 0;
    if (next(256) && std::sscanf(line, "%d", &nid) == 1 && nid > 0) {
      while (int(ids.size()) < nid && next(256)) {
        const char* p = line;
        while (int(ids.size()) < nid) {
          char* end = nullptr;
          const long v = std::strtol(p, &end, 10);
          if (end == p) break;
          ids.push_back(int(v));
          p = end;
        }
      }
    }
  }
  return 1;
}

int QZ_HypoDD::RunDoubleDifferenceRelocation(const std::string& path) {
  platform::CNumericScope cLocale;
  const std::string folder = HypoDDFolderOf(path);
  CloseLog();
  log_ = std::make_unique<platform::AtomicFile>();
  if (!log_->Open(HypoDDJoin(folder, "HypoDD_Lunavex.log"), "w")) log_.reset();
  Log("Started: %s\n", NowText(false).c_str());
  relocatedClusters = 0;
  if (!Load_HypoDD_inp(path)) {
    EndLog("Error in Load_HypoDD_inp()!");
    return 0;
  }
  ccFile = HypoDDJoin(folder, ccFile);
  ctFile = HypoDDJoin(folder, ctFile);
  eventFile = HypoDDJoin(folder, eventFile);
  stationFile = HypoDDJoin(folder, stationFile);
  outBase = HypoDDJoin(folder, outBase);
  Log("Start: %s\n", NowText(false).c_str());
  if (Load_data() < 1) {
    if (log_) EndLog("Error in Load_data()");
    return 0;
  }
  clusters.clear();
  isolated.clear();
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
  if (cidFirst >= 0 && cidFirst < nclust) {
    from = cidFirst;
    to = std::min(cidLast, nclust - 1);
  }
  const std::vector<int> selection = ids;
  dataFailed_ = false;
  for (int c = from; c <= to && !dataFailed_; ++c)
    RelocateCluster(c, all.IsOpen() ? all.Get() : nullptr);
  ids = selection;
  if (dataFailed_) {
    all.Abandon();
    return 0;
  }
  if (all.IsOpen() && !all.Commit()) Log("%s_All.reloc could not be written\n", outBase.c_str());
  EndLog("! Normally Ended.");
  return 1;
}
