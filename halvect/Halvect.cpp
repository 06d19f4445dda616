// The Green-function program's parameter text, depth lists, child texts,
// computations and Green-set joining.
#include "halvect/Halvect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/TextReader.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

// Tells whether one of the keys starts at position at. That position may be the very end of the
// text, when a ";" is its last character: compare accepts this and matches nothing.
bool StartsWithKey(const std::string& t, size_t at) {
  static const char* keys[] = {"Hs=", "R=", "Method=", "OutFmt=", "?"};
  for (const char* k : keys)
    if (t.compare(at, std::strlen(k), k) == 0) return true;
  return false;
}

// Gives 0, the default of both method and outFmt, when the key is absent or no number follows it.
// The clamp to a million either way comes before the cast, so a very long number cannot overflow
// the int.
int IntAfter(const std::string& t, const char* key) {
  const size_t p = t.find(key);
  if (p == std::string::npos) return 0;
  const char* s = t.c_str() + p + std::strlen(key);
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  return end == s ? 0 : static_cast<int>(std::clamp(v, -1000000L, 1000000L));
}

}  // namespace

HalvectParams ParseHalvectText(const std::string& text) {
  HalvectParams p;
  // The depth key comes first in every text this system writes.
  size_t semi = text.find(";Hs=");
  // Entered only when ";Hs=" was not found. In "a;b/FK_inp.txt;R=5,9" the first ";" is followed by
  // "b", which is no key, so the scan goes on and the path keeps that ";".
  for (size_t i = text.find(';'); semi == std::string::npos && i != std::string::npos;
       i = text.find(';', i + 1))
    if (StartsWithKey(text, i + 1)) {
      semi = i;
      break;
    }
  if (semi == std::string::npos) semi = text.find(';');
  if (semi == std::string::npos || semi == 0) {
    p.inputPath = text;
  } else {
    p.inputPath = text.substr(0, semi);
    const std::string tail = text.substr(semi);
    p.method = IntAfter(tail, "thod=");
    p.outFmt = IntAfter(tail, "Fmt=");
    const size_t hs = tail.find("Hs="), r = tail.find("R=");
    if (hs != std::string::npos) {
      // The depths run to the next key: a ";", the "?" that asks the user
      // to confirm them, or (in texts without the ";") the distance's "R".
      p.depthText = tail.substr(hs + 3);
      // For "Hs=2,5 R=1,9" the cut falls on the "R" and leaves "2,5 ", whose trailing blank
      // ReadDepthList ignores. The "R" counts as an end only when the tail really holds "R=".
      const size_t cut = p.depthText.find_first_of(r != std::string::npos ? ";?R" : ";?");
      if (cut != std::string::npos) {
        p.askDepths = p.depthText[cut] == '?';
        p.depthText.resize(cut);
      }
    }
    // The distance text runs to the end of the tail, with the keys that follow it.
    // RunFkForDistances stops at the first thing that is no number, so "R=5,100;Method=1" still
    // gives 5 and 100.
    if (r != std::string::npos) p.distanceText = tail.substr(r);
  }
  p.closeAfterRun = !p.inputPath.empty();
  return p;
}

int ReadDepthList(const std::string& text, std::vector<float>& depths, std::string* error) {
  depths.clear();
  size_t pos = 0;
  // A blank item adds no depth, so "2,,5" gives two depths, and an empty text returns 0 without
  // entering the loop. Callers take that 0 as the file's own depth.
  while (pos <= text.size() && !text.empty()) {
    size_t comma = text.find(',', pos);
    const std::string item =
        text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t b = item.find_first_not_of(" \t");
    if (b != std::string::npos) {
      char* end = nullptr;
      const float v = platform::StrToFloat(item.c_str() + b, &end);
      if (end == item.c_str() + b || !std::isfinite(v)) {
        if (error) *error = "Not a source depth: \"" + item + "\"";
        return -1;
      }
      depths.push_back(v);
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  if (static_cast<int>(depths.size()) > kHalvectMaxDepths) {
    if (error)
      *error = platform::StrFormat("At most %d source depths can be computed, %d were given",
                                   kHalvectMaxDepths, static_cast<int>(depths.size()));
    return -2;
  }
  return static_cast<int>(depths.size());
}

std::string ChildParameterText(const HalvectParams& p, float depth) {
  return platform::StrFormat("%s;Hs=%.2f%s%s;Method=%1d;OutFmt=%1d", p.inputPath.c_str(), depth,
                             p.distanceText.empty() ? "" : ";", p.distanceText.c_str(), p.method,
                             p.outFmt);
}

int RunFkForDistances(const std::string& inputPath, float sourceDepth, float receiverDepth,
                      const std::string& distanceText, std::string* error,
                      platform::JobControl* job) {
  std::vector<float> dist;
  int count = 0;
  if (distanceText.find("defined") != std::string::npos) {
    // Here count stays 0, which leaves the distances to the input file; the engine still receives
    // a buffer of 1000 zeros.
    dist.assign(1000, 0.0f);
  } else {
    const size_t eq = distanceText.find('=');
    const char* s = distanceText.c_str() + (eq == std::string::npos ? 0 : eq + 1);
    double v[3];
    int got = 0;
    while (got < 3) {
      while (*s == ' ' || *s == ',' || *s == '\t') ++s;
      char* end = nullptr;
      const double x = platform::StrToDouble(s, &end);
      if (end == s || !std::isfinite(x)) break;
      v[got++] = x;
      s = end;
    }
    // Start and end are required, the step is optional and must be above zero, since the loop
    // below could not advance without it. An end equal to the start is accepted and gives one
    // distance.
    if (got < 2 || (got == 3 && !(v[2] > 0)) || v[1] < v[0]) {
      if (error) *error = "Unreadable distances \"" + distanceText + "\" (start, end, step)";
      return 0;
    }
    const double step = got == 3 ? v[2] : 1.0;
    // The small tolerance keeps the end value when repeated adding overshoots it by a rounding
    // error: "R=10,30,5" gives 10, 15, 20, 25 and 30. The list is cut at 10000 distances.
    for (double x = v[0]; x <= v[1] + 1e-6 * step && dist.size() < 10000; x += step)
      dist.push_back(static_cast<float>(x));
    count = static_cast<int>(dist.size());
  }
  QZ_FK fk;
  fk.job = job;
  if (job) job->SetText(platform::StrFormat("source depth %.2f km", sourceDepth));
  const int r = fk.Run(inputPath, sourceDepth, receiverDepth, dist.data(), count, nullptr);
  // Thrown before the result is looked at, so that a run ended by Stop is not reported as an
  // engine failure.
  if (fk.stopped) throw platform::JobStopped{};
  if (r == 0 && error)
    *error = "The FK engine failed: " +
             (fk.lastError.empty() ? std::string("no reason was given") : fk.lastError);
  return r;
}

std::string GreenFolderOfFkInput(const std::string& inputPath) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(inputPath);
  if (!f) return {};
  QZ_FkInput in;
  std::string why;
  if (!ReadFkInput(f, in, &why)) return {};
  const size_t cut = inputPath.find_last_of('/');
  const std::string dir = cut == std::string::npos ? std::string() : inputPath.substr(0, cut + 1);
  // The time step becomes whole milliseconds, rounded to the nearest: 0.05 s gives
  // "GreenFun_dt0050ms/". Plain truncation could lose one when the float product lies just under a
  // whole number.
  return dir + platform::StrFormat(
                   "GreenFun_dt%04dms/",
                   static_cast<int>(std::floor(static_cast<float>(in.par.delt) * 1000.0f + 0.5f)));
}

int JoinGreenSets(const std::string& folderIn, std::string* last, platform::JobControl* job) {
  std::string folder = folderIn.empty() ? std::string("./") : folderIn;
  if (folder.back() != '/') folder += '/';
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    // Collects the candidates for a first component before anything is written or deleted, so the
    // joining below does not change the folder while it is being listed.
    if (n.size() >= 6 && it->is_regular_file(ec) && n.compare(n.size() - 5, 5, "0.sac") == 0)
      names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  std::string previous;
  int written = 0;
  const char comps[] = "012345678abc";
  if (job) job->SetText("joining component files into sets");
  long long looked = 0;
  for (const std::string& n : names) {
    if (job) {
      // Stop is looked at only here, so a base whose joining has begun is finished, with its
      // components deleted or kept as a whole.
      if (job->StopRequested()) break;
      job->SetProgress(looked++, static_cast<long long>(names.size()));
    }
    // Six characters, the length of "_0.sac", are cut off: "g_10_0.sac" gives the base "g_10". A
    // file named just "_0.sac" leaves nothing and is skipped.
    const std::string base = n.substr(0, n.size() - 6);
    if (base.empty()) continue;
    if (strcasecmp(base.c_str(), previous.c_str()) == 0) continue;
    previous = base;
    QZ_WaveDataSAC_Ex set;
    set.AllocSacSet(12);
    std::vector<std::string> paths;
    bool all = true;
    for (int k = 0; k < 12 && all; ++k) {
      paths.push_back(folder + base + "_" + comps[k] + ".sac");
      QZ_SacHeader h{};
      float* d = SacReadFile(paths.back().c_str(), &h);
      if (!d) {
        all = false;
        break;
      }
      set.sacHeaders[k] = h;
      set.sacData[k] = d;
    }
    if (!all) continue;
    const std::string out = folder + base + ".sacs";
    if (set.WriteSacsFile(out) != 0) continue;
    // Delete the components only when the set reads back whole.
    QZ_WaveDataSAC_Ex check;
    if (check.ReadSacsFile(out) != 12) continue;
    for (const std::string& p : paths) fs::remove(p, ec);
    ++written;
    if (last) *last = out;
  }
  return written;
}

HalvectOutcome HalvectCompute(const HalvectParams& p, float sourceDepth, float receiverDepth,
                              bool computeMissing, platform::JobControl* job) {
  HalvectOutcome o;
  const std::string& in = p.inputPath;
  // The name is searched in the whole path, folders included, and CAP is tested before FK, so a
  // path with both texts runs as CAP. The dialog makes the same choice in the same order.
  if (in.find("CAP_inp") != std::string::npos) {
    o.ran = true;
    auto cap = std::make_unique<QZ_CAP>();
    cap->job = job;
    cap->writeSac = p.outFmt == 1 ? 1 : 0;
    const size_t cut = in.find_last_of('/');
    cap->workingFolder = cut == std::string::npos ? std::string() : in.substr(0, cut + 1);
    if (!cap->workingFolder.empty() && cap->workingFolder[0] != '/')
      cap->workingFolder = (fs::current_path() / cap->workingFolder).string();
    // Without its first letter the text matches both "Doublet" and "doublet". A doublet file takes
    // this branch whatever the method is.
    if (in.find("oublet") != std::string::npos) {
      // Two events 2 s apart, the first with 0.4 of the moment.
      cap->InitDoublet();
      o.result = cap->RunDoublet(in, computeMissing, sourceDepth, 2.0f, 0.4f, nullptr);
      cap->DestroyDoublet();
    } else if (p.method == 1) {
      o.result = cap->RunFullWave(in, computeMissing, sourceDepth);
    } else {
      o.result = cap->Run(in, computeMissing, sourceDepth, -999.0f, -1.0f, nullptr);
    }
    // A positive result counts warnings, so ok is false for it although the run wrote its result;
    // the dialog tells the two apart by the sign.
    o.ok = o.result == 0;
    o.status = o.ok ? "Ended!" : "Ended with errors or warnings! Sea CAP_Log.txt for details!";
    if (!cap->LastError().empty()) o.detail = cap->LastError();
    if (!cap->ResultPath().empty()) {
      // Only the first line that starts with "FM " is taken from the result file, and it is put
      // above the engine's last message.
      std::ifstream r(cap->ResultPath());
      std::string line;
      while (std::getline(r, line))
        if (line.rfind("FM ", 0) == 0) {
          o.detail = o.detail.empty() ? line : line + "\n" + o.detail;
          break;
        }
    }
    return o;
  }
  if (in.find("FK_inp") != std::string::npos) {
    o.ran = true;
    std::string why;
    o.result = RunFkForDistances(in, sourceDepth, receiverDepth, p.distanceText, &why, job);
    o.ok = o.result == 1;
    o.status = o.ok ? "Completed!" : "Failed!";
    o.detail = why;
    return o;
  }
  // Nothing to run: say so, so that the status box does not keep saying
  // that a computation goes on.
  if (in.empty())
    o.status =
        "No input file: choose one with \"FK_inp File...\" or \"CAP_inp File...\" "
        "and click Run.. again.";
  else
    o.status =
        "The input file " + in + " is neither an FK_inp nor a CAP_inp file: nothing was computed.";
  return o;
}
