// Cut-and-paste moment-tensor inversion: the input file, the preparation of
// the windows of every station, the grid search and the result files.
// This file holds the object, its log and defaults and the kinds of run; the
// input file is read in CapInput.cpp, the search is in CapSearch.cpp, and
// one inversion with its result files in CapInversion.cpp.
#include "earth/CAP.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>

#include "earth/CapRunSetup.h"
#include "earth/PointSource.h"
#include "core/DateTime.h"
#include "core/TextReader.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "waveform/WaveData.h"

namespace fs = std::filesystem;

// A distance of -1 leaves the distance rule of SetDefaults unused, so the windows follow from
// magnitude 5 alone.
QZ_CAP::QZ_CAP() : source(std::make_unique<QZ_SourcePar>()) { SetDefaults(5.0f, -1); }

// Commits logs that are still open, so a run's log is kept when the object goes away.
QZ_CAP::~QZ_CAP() { CloseLogs(); }

void QZ_CAP::CloseLogs() {
  if (log_) {
    log_->Commit();
    log_.reset();
  }
  if (boot_) {
    boot_->Commit();
    boot_.reset();
  }
  // The two raw pointers came from the file objects released above and must not outlive them. With
  // logFile null, Logf does nothing.
  logFile = nullptr;
  bootFile = nullptr;
}

// Replaces all parameters, so settings made earlier are lost and individual changes must come
// after this call. The magnitude picks one of three classes, and a known distance may then
// override part of that choice.
void QZ_CAP::SetDefaults(float mw, float distance) {
  QZ_CapParams& p = params;
  p = QZ_CapParams{};
  p.mw = mw;
  // The comparisons are made in double, which decides the limits: 3.9 held as a float is slightly
  // above 3.9 and so falls in the largest class, as 2.9 falls in the middle one.
  const double m = mw;
  if (m > 3.9) {
    p.pnlWindow = 35, p.surfaceWindow = 70, p.pnlShift = 4, p.surfaceShift = 8, p.dt = 0.16f;
    p.pnlCorners[0] = 0.05f, p.pnlCorners[1] = 0.15f, p.surfaceCorners[0] = 0.02f,
    p.surfaceCorners[1] = 0.1f;
  } else if (m > 2.9) {
    p.pnlWindow = 15, p.surfaceWindow = 30, p.pnlShift = 2, p.surfaceShift = 4, p.dt = 0.08f;
    p.pnlCorners[0] = 0.1f, p.pnlCorners[1] = 0.5f, p.surfaceCorners[0] = 0.1f,
    p.surfaceCorners[1] = 0.5f;
  } else {
    p.pnlWindow = 10, p.surfaceWindow = 20, p.pnlShift = 1, p.surfaceShift = 2, p.dt = 0.04f;
    p.pnlCorners[0] = 0.5f, p.pnlCorners[1] = 2.0f, p.surfaceCorners[0] = 0.5f,
    p.surfaceCorners[1] = 2.0f;
  }
  // Distance changes only the windows and shifts; the sampling interval and filter corners stay
  // with the magnitude. Magnitude 5 at distance 50 gets windows of 15 and 30 but keeps dt = 0.16.
  // A distance of 1 or less changes nothing.
  if (distance > 100)
    p.pnlWindow = 35, p.surfaceWindow = 70, p.pnlShift = 4, p.surfaceShift = 8;
  else if (distance > 20)
    p.pnlWindow = 15, p.surfaceWindow = 30, p.pnlShift = 2, p.surfaceShift = 4;
  else if (distance > 1)
    p.pnlWindow = 10, p.surfaceWindow = 20, p.pnlShift = 1, p.surfaceShift = 2;
  p.mwGrid[0] = mw - 0.5f, p.mwGrid[1] = mw + 0.5f, p.mwGrid[2] = 0.01f;
  p.duration = static_cast<float>(std::pow(10.0, (mw - 5.0) / 2));
  p.riseTime = p.duration / 4;
  // Both times are rounded up to whole samples. For magnitude 5 the duration of 1 s is 6.25
  // samples of 0.16 s and becomes 7 samples, 1.12 s; the rise time, a quarter of the unrounded
  // duration, goes from 0.25 to 0.32 s.
  if (p.dt > 0) {
    p.duration = static_cast<float>(std::ceil(p.duration / p.dt) * p.dt);
    p.riseTime = static_cast<float>(std::ceil(p.riseTime / p.dt) * p.dt);
  }
}

void QZ_CAP::Logf(const char* fmt, ...) {
  if (!logFile) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(logFile, fmt, ap);
  va_end(ap);
}

// Records an error but does not stop the run: the caller still has to return its failure. The log
// gets the text as formatted, while lastError loses the trailing line breaks and spaces. It also
// works with no log open.
void QZ_CAP::Fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = platform::StrFormatV(fmt, ap);
  va_end(ap);
  if (logFile) std::fputs(s.c_str(), logFile);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  lastError = s;
}

// ---------------------------------------------------------------------------
// The run.

int QZ_CAP::Run(const std::string& path, bool computeMissingGreen, float sourceDepth,
                float direction, float ruptureVelocity, QZ_CapSolution* result) {
  // The last argument selects the kind of run: 0 here, 1 for the full-wave run and 2 for the
  // doublet. RunOnWaveSet bypasses RunMode and uses 3.
  return RunMode(path, computeMissingGreen, sourceDepth, direction, ruptureVelocity, result, 0);
}

int QZ_CAP::RunFullWave(const std::string& path, bool computeMissingGreen, float sourceDepth) {
  return RunMode(path, computeMissingGreen, sourceDepth, -999.0f, -1.0f, nullptr, 1);
}

void QZ_CAP::InitDoublet() {
  SetDefaults(5.0f, -1);
  CloseLogs();
}

void QZ_CAP::DestroyDoublet() { CloseLogs(); }

int QZ_CAP::RunDoublet(const std::string& path, bool computeMissingGreen, float sourceDepth,
                       float delaySeconds, float share, QZ_CapSolution* result) {
  delay = delaySeconds;
  firstShare = share;
  // The two shares always add up to 1: a first share of 0.3 leaves 0.7 for the second source.
  secondShare = 1 - share;
  doubletMode_ = true;
  const int r = RunMode(path, computeMissingGreen, sourceDepth, -999.0f, -1.0f, result, 2);
  // The flag is on only while RunMode works, so a later ordinary run on the same object is not
  // treated as a doublet.
  doubletMode_ = false;
  return r;
}

// Takes the folder that holds the "GreenFun_" entry and keeps at most its last seven characters:
// "work/northmodel/GreenFun_10" gives "thmodel". Without that marker the whole path is used, less
// its trailing separators.
std::string QZ_CAP::WaveSetModelName(const std::string& greenBase) {
  std::string folder = greenBase.substr(0, greenBase.find("GreenFun_"));
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const size_t slash = folder.find_last_of("/\\");
  std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (name.size() > 7) name = name.substr(name.size() - 7);
  return name;
}

int QZ_CAP::RunOnWaveSet(QZ_WaveData* set, float depth) {
  // Numbers are read and written with a decimal point for the whole run, whatever the user's
  // locale.
  platform::CNumericScope cLocale;
  lastError.clear();
  resultPath.clear();
  lastRun = QZ_CapRunSummary{};
  searches_ = 0;
  CloseLogs();
  for (auto& r : regions) r.clear();
  regionCount = 1;
  if (!set || set->traces.empty()) {
    // The log is not open yet, so errors up to that point go straight into lastError.
    lastError = "No waveform set is loaded: load an event set first.";
    return -1;
  }
  const QZ_SacHeader* first = set->traces[0]->GetSacHeader();
  if (!first) {
    lastError =
        "The first trace of the loaded set has no SAC header: the event position is unknown.";
    return -1;
  }
  const QZ_CapParams p = params;
  // The negated comparisons also reject NaN, and isfinite rejects infinity. This comes before the
  // depth is used to build the log's name.
  if (!(p.dt > 0) || !std::isfinite(p.dt) || !(depth > -10) || !std::isfinite(depth)) {
    lastError = platform::StrFormat("Unusable sampling interval %g s or source depth %g km.",
                                    double(p.dt), double(depth));
    return -1;
  }
  std::string work = workingFolder;
  if (!work.empty() && work.back() != '/' && work.back() != '\\') work += '/';
  // Relative Green folders are taken in the working folder.
  std::string& green = greenFolders[0];
  green = CapRunPath(work, green);
  modelId = WaveSetModelName(green);

  QZ_CapInput in;
  in.hasEvent = true;
  in.eventLon = first->evlo, in.eventLat = first->evla, in.eventDepth = first->evdp;
  in.sets.resize(1);
  in.sets[0].folder = green;
  in.sourceDepth = depth;
  in.stationDepth = 0;
  in.directivity = p.directivity;
  in.pnlWindow = p.pnlWindow, in.surfaceWindow = p.surfaceWindow;
  in.pnlShift = p.pnlShift, in.surfaceShift = p.surfaceShift;
  in.fmThreshold = p.fmThreshold, in.tie = p.tie, in.repeat = p.repeat;
  for (int k = 0; k < 5; ++k) in.cutoff[k] = p.cutoff[k];
  in.cutoff[4] = p.cutoff[0];  // the full-wave run takes T's threshold from there
  in.bootstrap = p.bootstrap;
  in.vpVs = p.vpVs, in.mu = p.mu, in.vP = p.vP, in.vLove = p.vLove, in.vRayleigh = p.vRayleigh;
  in.powerBody = p.powerBody, in.powerSurface = p.powerSurface, in.weightPnl = p.weightPnl;
  in.dofPerSample = p.dofPerSample;
  in.velocityCode = 1;
  in.dt = p.dt, in.srcDuration = p.duration, in.srcRise = p.riseTime;
  in.corners[0] = p.pnlCorners[0], in.corners[1] = p.pnlCorners[1];
  in.corners[2] = p.surfaceCorners[0], in.corners[3] = p.surfaceCorners[1];
  const float* g3[3] = {p.mwGrid, p.isoGrid, p.clvdGrid};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) in.range[k][j] = g3[k][j];
  QZ_CapRunSetup setup;
  for (int k = 0; k < 3; ++k) {
    if (p.sdrCount[k] < 1 || p.sdrCount[k] > 3600 || !(p.sdrStep[k] > 0)) {
      lastError = "The strike, dip and rake grids need a positive step and 1 to 3600 steps.";
      return -1;
    }
    in.range[3 + k][0] = p.sdrStart[k];
    // The end of the range is its last node, not one step beyond: start 0 with 36 steps of 10 ends
    // at 350.
    in.range[3 + k][1] = p.sdrStart[k] + p.sdrStep[k] * (p.sdrCount[k] - 1);
    in.range[3 + k][2] = p.sdrStep[k];
    // The counts are handed over as given, next to the ranges they were used to build.
    setup.gridCount[k] = p.sdrCount[k];
  }
  // The selected stations in list order; their traces by component letter.
  std::vector<CStationObj*> chosen;
  for (auto& st : set->stations)
    if (st && st->selected) {
      // The chosen list and in.stations grow together, because the observed callback below finds
      // its station by this common index.
      chosen.push_back(st.get());
      QZ_CapInput::StationLine line;
      line.name = st->station;
      line.polarity[0] = st->polarity;
      std::fill(line.flags, line.flags + 5, 1);
      in.stations.push_back(line);
    }
  in.listedStations = static_cast<int>(set->stations.size());
  in.waveformStations = static_cast<int>(in.stations.size());

  log_ = std::make_unique<platform::AtomicFile>();
  // The small addend keeps a depth that comes out as 72.99999 tenths from being cut to 72. A depth
  // of 7.3 puts 0073 in the file name.
  const int d10 = FloorToInt(depth * 10 + 1e-4);
  logFile = log_->Open(
      work + platform::StrFormat("CAP_log_%s%04d.txt", CapFileToken(modelId).c_str(), d10), "w");
  if (!logFile) {
    log_.reset();
    lastError = "cannot create the log in the working folder " + work;
    return -1;
  }
  Logf("CAP inversion Started: %s\n", NowText(false).c_str());
  setup.mode = 3;
  setup.base = work;
  setup.computeMissingGreen = true;
  setup.sourceDepth = depth;
  setup.stationDepth = 0;
  const double dt = p.dt;
  // Supplies the T, R and Z records of one station from memory. It captures local variables by
  // reference, so it is valid only until this function returns; Invert is called before that.
  setup.observed = [&](size_t index, const QZ_CapStation& s, std::vector<double>* obs,
                       QZ_SacHeader* hdr) {
    const char comps[3] = {'T', 'R', 'Z'};
    CStationObj* st = index < chosen.size() ? chosen[index] : nullptr;
    for (int c = 0; c < 3; ++c) {
      const QZ_WaveTrace* trace = nullptr;
      // A trace belongs to a component by the third letter of its channel name, so BHZ serves Z.
      // The length is tested before that letter is read, and the first match is used.
      for (auto& t : set->traces)
        if (t && t->station == st && std::strlen(t->hdr.channel) > 2 &&
            t->hdr.channel[2] == comps[c]) {
          trace = t.get();
          break;
        }
      if (!trace || !trace->GetSacHeader()) {
        Fail("failed to create data for %s_%c (no such trace with a SAC header)\n", s.name.c_str(),
             comps[c]);
        return false;
      }
      QZ_SacHeader& h = hdr[c];
      h = *trace->GetSacHeader();
      // The copied header takes its interval and sample count from the trace, so that it agrees
      // with the samples copied below.
      h.delta = static_cast<float>(trace->GetDelta());
      h.npts = trace->GetSampleCount();
      // The interval may differ from dt by one part in 10000, which is 0.000008 s at 0.08 s. The
      // negated form also rejects NaN.
      if (!(std::fabs(h.delta - dt) <= 1e-4 * dt)) {
        Fail("Unmatched sampling rate in %s_%s\n", s.name.c_str(), trace->hdr.channel);
        return false;
      }
      const int n = std::max(0, h.npts);
      const float* v = trace->GetSamples();
      try {
        // Running out of memory becomes an ordinary failure of the run instead of an exception
        // passing through the inversion.
        obs[c].assign(n, 0.0);
      } catch (const std::bad_alloc&) {
        Fail("failed to create data for %s_%s\n", s.name.c_str(), trace->hdr.channel);
        return false;
      }
      // The units of the SAC files the set writes (samples times its
      // amplitude factor in micro-units), scaled as the file run scales them.
      const double scale = trace->GetAmplitudeFactor() * 1e6 * 1e-7;
      for (int i = 0; i < n && v; ++i) obs[c][i] = v[i] * scale;
      const float o = CapDefined(h.o);
      if (o != 0) Logf("Event time in %s = %f\n", s.name.c_str(), o);
    }
    return true;
  };
  return Invert(in, setup, nullptr);
}

int QZ_CAP::RunMode(const std::string& path, bool computeMissingGreen, float sourceDepthArg,
                    float direction, float ruptureVelocityArg, QZ_CapSolution* result, int mode) {
  const bool fullWave = mode == 1, doublet = mode == 2;
  platform::CNumericScope cLocale;
  lastError.clear();
  resultPath.clear();
  searches_ = 0;
  CloseLogs();
  for (auto& r : regions) r.clear();
  regionCount = 0;
  // Names of the run are taken in the input file's folder; the process's
  // current folder is left alone.
  std::string base;
  {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty()) {
      const fs::path a = fs::absolute(folder, ec);
      // If the absolute path cannot be formed, the folder is used as given. An input file named
      // without a folder leaves base empty.
      base = (ec ? folder : a).string() + "/";
    }
  }
  auto at = [&base](const std::string& name) { return CapRunPath(base, name); };
  // Paths in messages as the input file names them.
  auto shown = [&base](const std::string& p) {
    return !base.empty() && p.compare(0, base.size(), base) == 0 ? p.substr(base.size()) : p;
  };
  QZ_TextReader reader;
  platform::File* file = reader.Open(path);
  if (!file) {
    lastError = "cannot open " + path;
    return -1;
  }
  QZ_CapInput in;
  std::string why;
  const int read = ReadCapInput(file, in, &why);
  reader.Close();
  // A result of 0 ends the run before a log is created and with lastError empty. A negative result
  // is held back until the log is open, so that the reason can be written there too.
  if (read == 0) return 0;

  modelId = in.modelId;
  const std::string id = CapFileToken(modelId);
  sacFolder = at(in.sacFolder);
  if (in.sets.empty()) {
    lastError = "the CAP input names no Green-function set (grn=)";
    return -1;
  }
  // The full-wave run uses the first Green-function set alone.
  regionCount = fullWave || doublet ? 1 : static_cast<int>(in.sets.size());
  for (int k = 0; k < regionCount; ++k) {
    greenFolders[k] = at(in.sets[k].folder);
    regions[k] = in.sets[k].region;
  }
  float sourceDepth = in.sourceDepth;
  // An argument of -9 or below means that the depth in the input file applies: -10 keeps it, while
  // 0 or 12 replaces it.
  if (sourceDepthArg > -9) sourceDepth = sourceDepthArg;
  const float stationDepth = in.stationDepth;

  log_ = std::make_unique<platform::AtomicFile>();
  logFile = log_->Open(
      at(platform::StrFormat("CAP_log_%s%04d.txt", id.c_str(), CapRoundF(sourceDepth * 10))), "w");
  if (!logFile) {
    log_.reset();
    lastError = "cannot create the log";
    return -1;
  }
  Logf("CAP inversion Started: %s\n", NowText(false).c_str());
  // Closing commits the log, so the message that Fail has just written is kept on disk.
  auto fatal = [&]() {
    CloseLogs();
    return -1;
  };
  if (read < 0) {
    Fail("unreadable input: %s\n", why.c_str());
    return fatal();
  }
  QZ_CapRunSetup setup;
  setup.mode = mode;
  setup.base = base;
  setup.computeMissingGreen = computeMissingGreen;
  setup.sourceDepth = sourceDepth;
  setup.stationDepth = stationDepth;
  setup.direction = direction;
  setup.ruptureVelocity = ruptureVelocityArg;
  std::string sacBase = sacFolder;
  if (!sacBase.empty() && sacBase.back() != '/') sacBase += '/';
  // The records of a station are the SAC files <name>_T.sac, _R.sac and
  // _Z.sac of the input's SAC folder.
  setup.observed = [&](size_t, const QZ_CapStation& s, std::vector<double>* obs,
                       QZ_SacHeader* hdr) {
    const char comps[3] = {'T', 'R', 'Z'};
    const double dt = in.dt;
    for (int c = 0; c < 3; ++c) {
      std::string p = sacBase + s.name + "_T.sac";
      // The search runs from the end and meets the T of "_T.sac" first, so a T in the station name
      // or folder is left alone: "TAT_T.sac" becomes "TAT_R.sac".
      p[p.rfind('T')] = comps[c];
      QZ_SacHeader& h = hdr[c];
      double* d = SacReadFileAsDouble(p.c_str(), &h);
      if (!d) {
        Fail("failed to load %s\n", shown(p).c_str());
        return false;
      }
      if (!(std::fabs(h.delta - dt) <= 1e-4 * dt)) {
        // The samples come in a buffer that this code must release with free, on the failure path
        // as well as after the copy.
        std::free(d);
        Fail("Unmatched sampling rate in %s\n", shown(p).c_str());
        return false;
      }
      obs[c].assign(d, d + std::max(0, h.npts));
      std::free(d);
      // The same 1e-7 appears in the scaling of RunOnWaveSet; the two must change together, or the
      // same records would give different amplitudes in the two kinds of run.
      for (double& x : obs[c]) x *= 1e-7;
      const float o = CapDefined(h.o);
      // Logged for the first component only, so a station gets one line at most.
      if (o != 0 && c == 0) Logf("Event time in %s = %f\n", s.name.c_str(), o);
    }
    return true;
  };
  return Invert(in, setup, result);
}
