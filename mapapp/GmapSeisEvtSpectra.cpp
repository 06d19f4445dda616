// Source spectra and magnitudes of every event set of a library folder:
// one row of the fitted source parameters per event.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include <omp.h>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "mapapp/GmapSeisEvt.h"
#include "platform/AtomicFile.h"
#include "platform/JobControl.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveSpectrumPlot.h"

namespace {

// The column table, the row array of a run and the filled table all use this count. A new column
// needs an entry at the same position in kSrcSpecTable and in the initialiser of v; an entry left
// out would be filled with zeros or null pointers without a compile error.
constexpr int kSrcSpecColumns = 35;
// Upper limit on the rows of one run. The first good set beyond it is listed in run.skipped and
// the run ends there.
constexpr int kSrcSpecRows = 20000;

// The lo and hi members are the range given to the column's Set call. SourceSpectraTable copies
// the values without testing them against it.
struct SrcSpecColumn {
  const char* name;
  const char* unit;
  double lo, hi;
};

// The order is the order of the values in a result row. Each fitted parameter takes three
// neighbouring columns, filled from elements 0, 1 and 2 of its settings array. The upper ends of
// the first two entries are placeholders that SrcSpecFinish replaces.
const SrcSpecColumn kSrcSpecTable[kSrcSpecColumns] = {{"#", " ", 0, 1},
                                                      {"Time", "day", 0, 1},
                                                      {"Lo", "deg", -180, 180},
                                                      {"La", "deg", -90, 90},
                                                      {"H", "km", 0, 20},
                                                      {"M", " ", -1, 5},
                                                      {"ML(Lunavex)", " ", -1, 5},
                                                      {"Mw", " ", -1, 5},
                                                      {"Mw_mi", " ", -1, 5},
                                                      {"Mw_mx", " ", -1, 5},
                                                      {"Fc", "Hz", 0, 10},
                                                      {"Fc_mi", "Hz", 0, 10},
                                                      {"Fc_mx", "Hz", 0, 10},
                                                      {"n", " ", 0, 5},
                                                      {"n_mi", " ", 0, 5},
                                                      {"n_mx", " ", 0, 5},
                                                      {"Q0", " ", 0, 5},
                                                      {"Q0_mi", " ", 0, 5},
                                                      {"Q0_mx", " ", 0, 5},
                                                      {"Alf", " ", 0, 5},
                                                      {"Alf_mi", " ", 0, 5},
                                                      {"Alf_mx", " ", 0, 5},
                                                      {"rD", "km", 0, 10},
                                                      {"rD_mi", "km", 0, 10},
                                                      {"rD_mx", "km", 0, 10},
                                                      {"SD", "MPa", 0.01, 1000},
                                                      {"SD_mi", "MPa", 0.01, 1000},
                                                      {"SD_mx", "MPa", 0.01, 1000},
                                                      {"SN", " ", 0, 10},
                                                      {"SN_mi", " ", 0, 10},
                                                      {"SN_mx", " ", 0, 10},
                                                      {"SE", " ", 0, 10},
                                                      {"SE_mi", " ", 0, 10},
                                                      {"SE_mx", " ", 0, 10},
                                                      {"nS", " ", 0, 50}};

// A SAC header gives the date as year and day of the year, so month and day are worked out first.
// Milliseconds are folded into the seconds: nzsec 12 with nzmsec 345 becomes 12.345.
double SrcSpecJulian(const QZ_SacHeader& h) {
  int month = 1, day = 1;
  DayOfYearToDate(h.nzjday, h.nzyear, month, day);
  return JulianDayOfDate(h.nzyear, month, day, h.nzhour, h.nzmin, float(h.nzsec + 0.001 * h.nzmsec),
                         0.0f);
}

// Writes five caption lines from run.settings and sets headerCount to match. A negative row count
// selects the caption that names only the folder; zero or more also prints the count.
void SrcSpecHeader(QZ_MultiVarObj& t, const QZ_SourceSpectraRun& run, int rows) {
  using platform::StrFormat;
  const QZ_SpectrumSettings& s = run.settings;
  static const char* const kPhases[4] = {"--", "P-", "S-Lg", "All"};
  // The clamp keeps the index inside the four names, so a phase of 7 reads as "All" and one of -1
  // as "--".
  const char* phase = kPhases[std::clamp(s.phase, 0, 3)];
  t.header[0] = rows < 0 ? StrFormat("SACs folder: %s", run.folder.c_str())
                         : StrFormat("Path: %s, n=%d", run.folder.c_str(), rows);
  t.header[1] = StrFormat(
      "Option: Qp0=%.0f, Qp/Qs=%.2f, Q(f)=Q0*f^%.2f, Vp=%.2f, Vs=%.2f, Vg=%.2f, Vrup=%.2fVs, %s",
      s.qp0, s.qpQs, s.alpha, s.vp, s.vs, s.vg, s.vrVs, s.statistic == 1 ? "Median" : "Mean");
  // Fit model 2 prints n from the settings where the other models print Rbs, so the caption shows
  // the value that belongs to the chosen model.
  t.header[2] =
      s.fitModel == 2
          ? StrFormat(
                "Rmx=%.0f, Gama=%.1f, n=%.1f, S/N>=%.1f, Phase(Mo,Fc)=%s, F_fitting:[%.2f,%.2f]",
                s.rmx, s.gamma, s.n, s.snMin, phase, s.fitBandLow, s.fitBandHigh)
          : StrFormat(
                "Rmx=%.0f, Rbs=%.2f, Gama=%.1f, S/N>=%.1f, Phase(Mo,Fc)=%s, F_fitting:[%.2f,%.2f]",
                s.rmx, s.rbs, s.gamma, s.snMin, phase, s.fitBandLow, s.fitBandHigh);
  // Any value other than 1 or 2 is described as both component groups.
  std::string comp = s.componentBits == 1   ? "H-components, "
                     : s.componentBits == 2 ? "V-components, "
                                            : "H- and V-components, ";
  std::string kind =
      s.estimator == 0 ? "AR spectrum" : StrFormat("FFT spectrum, Smooth(%d)", s.smoothingPoints);
  // The taper is kept as a fraction and shown as a percentage: 0.05 prints as 5.00.
  t.header[3] = StrFormat("Time-windows, P[%.2f, %.2f], S[%.2f, %.2f]. ", s.pWindowStart,
                          s.pWindowEnd, s.sWindowStart, s.sWindowEnd) +
                comp + kind + StrFormat(" Taper = %.2f", s.taper * 100) +
                StrFormat(", Minimum number of traces = %d", s.minimumTraces);
  t.header[4] = "START_TIME: " + run.startText;
  t.headerCount = 5;
}

// Gives each column its range, name and unit once the row count is known; it does not touch the
// stored values. lastTime is the Time value of the last row.
void SrcSpecFinish(QZ_MultiVarObj& t, int rows, double lastTime) {
  for (int c = 0; c < kSrcSpecColumns; ++c) {
    const SrcSpecColumn& d = kSrcSpecTable[c];
    double hi = d.hi;
    // At least 1, so that an empty table still gets a range of non-zero width.
    if (c == 0) hi = std::max(1, rows);
    // The next whole day strictly above the last time: 3.7 gives 4, and exactly 4 gives 5, so the
    // last event does not lie on the edge.
    if (c == 1) hi = std::floor(lastTime) + 1;
    t.vars[size_t(c)].Set(rows, d.lo, hi, d.name, d.unit, c >= 2 ? 2 : (c == 1 ? 1 : 0));
    // Columns 25 to 27 are the three stress drop columns. Their lower limit in kSrcSpecTable is
    // 0.01 and not 0 because a logarithmic scale has no zero.
    if (c >= 25 && c <= 27) t.vars[size_t(c)].logMode = 1;
  }
  t.columnCount = kSrcSpecColumns;
  t.dataRowCount = rows;
}

// One set read and fitted: its results, or why it gives no row.
struct SrcSpecFit {
  // Empty means the set gives a row; the collecting loop decides by this string alone, so a
  // failure must put some text here.
  std::string why;
  // A private copy of the run's settings, into which the fit also writes its results.
  QZ_SpectrumSettings settings;
  QZ_SacHeader header{};
  double julian = 0;
  // Stays null unless a spectra table per set was asked for.
  std::unique_ptr<QZ_MultiVarObj> fit;
  // The value -9 marks a magnitude that could not be measured; the row is still written with it.
  float ml = -9;
  std::string mlWhy;  // why ml is -9
};

// The samples the local magnitude reads of a trace: up to the end of its
// noise window or of its S window, whichever is later (the integration
// and the band-pass run forward, so the samples before are the same as on
// the whole trace).
int SrcSpecMagnitudeSamples(const QZ_WaveTrace& t) {
  const int npts = t.GetSampleCount();
  const QZ_SacHeader* h = t.GetSacHeader();
  const double delta = t.GetDelta();
  // Without a header or a positive sample interval no window can be placed, so the whole trace is
  // kept. The negated test also catches a NaN interval.
  if (!h || !(delta > 0)) return npts;
  // Both are sample offsets from the trace begin b: the noise window starts 2 s before t1, the S
  // window at t2. With b=0, t1=10, t2=16 and delta=0.01 they are 800 and 1600.
  const double p = (h->t1 - h->b - 2) / delta, s = (h->t2 - h->b) / delta;
  // The S window lasts 2.5 times the t2-t1 interval, here 6 s * 2.5 / 0.01 = 1500 samples.
  const double sWindow = (h->t2 - h->t1) * 2.5 / delta;
  if (!std::isfinite(p) || !std::isfinite(s) || !std::isfinite(sWindow)) return npts;
  // Continues the example: the noise window ends at 1000, the S window at 3100, so 3102 samples
  // are kept with the margin of 2. The 5-sample term takes over when 2 s hold fewer than 5
  // samples, as at delta=0.5. Starts before the trace are moved to sample 0.
  const double end =
      std::max({std::max(p, 0.0) + 2 / delta, std::max(p, 0.0) + 5, std::max(s, 0.0) + sWindow}) +
      2;
  // The comparison comes before the cast, so a huge window length is never converted to int.
  return end < npts ? std::max(0, int(end)) : npts;
}

// The set's local magnitude, or -9 and why. It is measured on a light copy
// of each selected station's E and N traces, cut after the samples it
// reads.
void SrcSpecLocalMagnitude(QZ_WaveData& set, const QZ_SpectrumSettings& s, float snLimit,
                           SrcSpecFit& f) {
  QZ_WaveData light;
  for (const auto& st : set.stations) {
    if (!st->selected) continue;
    const QZ_WaveTrace* comp[2] = {nullptr, nullptr};
    for (const auto& t : set.traces) {
      // Traces belong to a station by pointer, not by name. The third channel letter gives the
      // direction, so shorter codes are passed over first. If a station has several E or N traces,
      // the last one is used.
      if (t->station != st.get() || std::strlen(t->hdr.channel) < 3) continue;
      if (t->hdr.channel[2] == 'E') comp[0] = t.get();
      if (t->hdr.channel[2] == 'N') comp[1] = t.get();
    }
    if (!comp[0] || !comp[1]) continue;
    // Only the fields set here and the two names are carried over to the copy; anything else a
    // later magnitude formula needs from the station must be added here.
    auto copy = std::make_unique<CStationObj>(st->network, st->station);
    copy->selected = 1;
    copy->elevation = st->elevation;
    copy->distance = st->distance;
    // The light set owns the copied station, and the copied traces must point to this one and not
    // to the station of the full set.
    CStationObj* at = light.AddStation(std::move(copy));
    for (const QZ_WaveTrace* t : comp) {
      QZ_WaveTraceHeader h = t->hdr;
      // Limited by the samples really held as well, since the copy below reads that many from the
      // source vector.
      h.sampleCount = std::min(SrcSpecMagnitudeSamples(*t), int(t->samples.size()));
      auto c = std::make_unique<QZ_WaveTrace>(h);
      if (int(c->samples.size()) < h.sampleCount) return;  // no memory: ML stays -9
      std::copy(t->samples.begin(), t->samples.begin() + h.sampleCount, c->samples.begin());
      c->station = at;
      light.AddTrace(std::move(c));
    }
  }
  if (light.stations.empty()) {
    f.mlWhy = "ML -9: no station has both an E and an N trace";
    return;
  }
  // The magnitude comes back through the pointer. The returned count is used only to choose the
  // explanation when there is none.
  const int used = QZ_GmapSeisEvt::EstimateLocalMagnitudeOf(light, s.bandPassLow, s.bandPassHigh,
                                                            snLimit, &f.ml);
  if (f.ml > -9) return;
  // Stations without a distance or an event depth take no part.
  auto defined = [](double v) { return std::isfinite(v) && v != double(SAC_UNDEF_F); };
  // One trace with a usable distance and depth is enough to rule out missing positions as the
  // reason.
  bool placed = false;
  for (const auto& t : light.traces)
    if (const QZ_SacHeader* h = t->GetSacHeader(); h && t->station)
      placed = placed ||
               (defined(h->evdp) && defined(t->station->distance) && t->station->distance >= 0);
  if (!placed) {
    f.mlWhy = "ML -9: no station has a defined distance and event depth (SAC dist, evdp)";
    return;
  }
  f.mlWhy = used == 0 ? platform::StrFormat("ML -9: no station's E and N passed S/N %.1f (nor 1.5)",
                                            double(snLimit))
                      : "ML -9: one station magnitude, 1.5 or more, is not taken alone";
}

// Runs on a worker thread, so it writes only to its own set and result and takes the input
// settings as const. The early returns leave a reason in why; a missing magnitude goes to mlWhy
// instead and does not cost the set its row.
SrcSpecFit SrcSpecFitSet(const std::string& path, const QZ_SpectrumSettings& input, bool perSet,
                         float mlSnLimit) {
  SrcSpecFit f;
  auto set = std::make_unique<QZ_WaveDataSAC_Ex>();
  if (set->ReadFile(path, 1) <= 0 || set->GetTraceCount() <= 0) {
    f.why = "not a readable SAC set";
    return f;
  }
  set->filePath = path;
  const QZ_WaveTrace* t0 = set->GetTrace(0);
  const QZ_SacHeader* h0 = t0 ? t0->GetSacHeader() : nullptr;
  if (!h0) {
    f.why = "its first trace has no SAC header";
    return f;
  }
  // Copied by value because the set, which owns the header, is destroyed when this function
  // returns.
  f.header = *h0;
  f.julian = SrcSpecJulian(*h0);
  // Velocity and acceleration are integrated to displacement by the
  // spectra; the high-pass at half the lower fit frequency keeps the
  // integration from drifting.
  if (QZ_UnitTimeDerivatives(t0->hdr.unit) > 0 && input.fitBandLow > 0)
    set->HighPass(0.5 * input.fitBandLow);
  set->SortStations(2);
  // Every station of the set takes part.
  for (auto& st : set->stations) st->selected = 1;
  f.settings = input;
  f.settings.traceIndex = -1;
  if (perSet) f.fit = std::make_unique<QZ_MultiVarObj>();
  const int k = set->SpectraQAndSiteTerms(f.settings, f.fit.get(), 0);
  // At least one trace is needed even when the setting is 0 or negative.
  const int need = std::max(1, input.minimumTraces);
  if (k < need) {
    f.why = platform::StrFormat("%d trace(s) passed the tests, %d needed", k, need);
    return f;
  }
  // Comes last, so that no magnitude is worked out for a set that gives no row.
  SrcSpecLocalMagnitude(*set, input, mlSnLimit, f);
  return f;
}

}  // namespace

// Builds the table from run.values alone, without fitting anything again. Returns false for a null
// table, a failed allocation or too small a capacity.
bool QZ_GmapSeisEvt::SourceSpectraTable(const QZ_SourceSpectraRun& run, QZ_MultiVarObj* table) {
  const int rows = int(run.values.size());
  if (!table || !table->Allocate(kSrcSpecColumns + 1, std::max(rows, 1)) ||
      table->GetRowCapacity() < rows)
    return false;
  double** col = table->GetColumns();
  // run.values is held row by row and the table column by column, so the indices change places.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kSrcSpecColumns; ++c) col[c][r] = run.values[size_t(r)][size_t(c)];
  SrcSpecFinish(*table, rows, rows > 0 ? run.values.back()[1] : 0.0);
  SrcSpecHeader(*table, run, rows);
  return true;
}

// Lists the sets, fits them in parallel blocks, collects the rows in name order and writes the
// optional files. Returns the number of rows, also when the run was stopped or a file could not be
// written; the caller has to look at run.stopped and run.error too.
int QZ_GmapSeisEvt::SourceSpectraAndMagnitudes(QZ_SourceSpectraRun& run, QZ_MultiVarObj* table,
                                               platform::JobControl* job) {
  namespace fs = std::filesystem;
  run.skipped.clear();
  run.mlNotes.clear();
  run.rows = run.sets = 0;
  run.error.clear();
  run.values.clear();
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(run.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || it->is_directory(ec)) continue;
    if (it->path().extension() == ".sacs") names.push_back(it->path().string());
  }
  // If the listing breaks off after some names were found, the run goes on with those.
  if (ec && names.empty()) {
    run.error = "cannot read the folder " + run.folder;
    return 0;
  }
  // A directory iterator gives no fixed order; sorting makes the row numbers and the choice under
  // a row limit repeatable.
  std::sort(names.begin(), names.end());
  // Every set starts from the same settings: no row depends on the one before.
  const QZ_SpectrumSettings input = run.settings;
  const std::string outFolder =
      run.ps0Path.empty() ? std::string() : fs::path(run.ps0Path).parent_path().string() + "/";
  std::string running;  // the running text, written when the run ends
  const int capacity = kSrcSpecRows;
  int rows = 0;
  // Tables per set need a negative mode and an output path, because they are placed in the folder
  // of run.ps0Path.
  const bool perSet = run.mode < 0 && !outFolder.empty();
  // The sets are fitted a block at a time, side by side (each set's fit
  // owns all its state, so a set gives the same row whatever runs beside
  // it); their rows go in in name order, so the row limit and Stop act
  // between blocks.
  const size_t threads = size_t(std::max(1, omp_get_max_threads()));
  bool full = false;
  for (size_t first = 0; first < names.size() && !full;) {
    if (job) {
      if (job->StopRequested()) {
        run.stopped = true;
        break;
      }
      job->SetProgress(long(first), long(names.size()));
      job->SetText(platform::StrFormat("Source spectra: set %d of %d, %d row(s)", int(first + 1),
                                       int(names.size()), rows));
    }
    // Two sets per thread let a thread that finishes early take another while a slow fit still
    // runs; 8 threads give blocks of 16.
    size_t block = 2 * threads;
    // Avoids fitting sets that cannot be used: with a limit of 10 and 7 rows present, the block
    // holds at most 3. If some of those fail, the next block makes up for them.
    if (run.rowLimit > 0) block = std::min(block, size_t(std::max(1, run.rowLimit - rows)));
    const size_t last = std::min(names.size(), first + block);
    // One slot per set. Each iteration writes only its own slot, so the threads need no lock.
    std::vector<SrcSpecFit> fits(last - first);
#pragma omp parallel for schedule(dynamic, 1)
    for (long i = long(first); i < long(last); ++i) {
      // An OpenMP loop cannot be left with break, so after a stop the remaining iterations run
      // through empty.
      if (job && job->StopRequested()) continue;
      // Nothing may leave a thread of the team: a set that fails this way
      // is passed over with the reason.
      try {
        fits[size_t(i) - first] = SrcSpecFitSet(names[size_t(i)], input, perSet, run.mlSnLimit);
      } catch (const std::exception& e) {
        fits[size_t(i) - first].why = std::string("its fit failed: ") + e.what();
      }
    }
    // The whole block is dropped on a stop. Slots that were passed over have an empty why and
    // would otherwise be taken for good fits with zero results.
    if (job && job->StopRequested()) {
      run.stopped = true;
      break;
    }
    for (size_t i = first; i < last; ++i) {
      SrcSpecFit& f = fits[i - first];
      ++run.sets;
      const std::string base = fs::path(names[i]).filename().string();
      auto skip = [&](const std::string& why) { run.skipped.push_back(base + ": " + why); };
      if (!f.why.empty()) {
        skip(f.why);
        continue;
      }
      if (rows >= capacity) {
        skip("the table is full");
        full = true;
        break;
      }
      const QZ_SpectrumSettings& s = f.settings;
      run.settings = s;  // the last set's results
      // Julian days begin at noon, so midnight lies at .5. A first event at 2460000.7 gives the
      // origin 2460000.5 and a Time of 0.2. An origin already given by the caller is kept.
      if (rows == 0 && run.timeOrigin == 0) run.timeOrigin = std::floor(f.julian - 0.5) + 0.5;
      const QZ_SacHeader& h0 = f.header;
      // Must follow the order of kSrcSpecTable. The rupture dimensions are divided by 1000 to
      // match the km of their columns.
      const std::array<double, kSrcSpecColumns> v = {double(rows),
                                                     f.julian - run.timeOrigin,
                                                     h0.evlo,
                                                     h0.evla,
                                                     h0.evdp,
                                                     h0.user0,
                                                     double(f.ml),
                                                     s.mw[0],
                                                     s.mw[1],
                                                     s.mw[2],
                                                     s.fc[0],
                                                     s.fc[1],
                                                     s.fc[2],
                                                     s.nFit[0],
                                                     s.nFit[1],
                                                     s.nFit[2],
                                                     s.q0[0],
                                                     s.q0[1],
                                                     s.q0[2],
                                                     s.alphaFit[0],
                                                     s.alphaFit[1],
                                                     s.alphaFit[2],
                                                     s.ruptureDimension[0] / 1000,
                                                     s.ruptureDimension[1] / 1000,
                                                     s.ruptureDimension[2] / 1000,
                                                     s.stressDrop[0],
                                                     s.stressDrop[1],
                                                     s.stressDrop[2],
                                                     s.sn[0],
                                                     s.sn[1],
                                                     s.sn[2],
                                                     s.se[0],
                                                     s.se[1],
                                                     s.se[2],
                                                     double(s.traceCount)};
      run.values.push_back(v);
      if (!f.mlWhy.empty()) run.mlNotes.push_back(base + ": " + f.mlWhy);
      ++rows;
      for (double x : v) running += platform::StrFormat("%f ", x);
      running += base + "\n";
      // A table that cannot be saved is reported through run.skipped, although its row stays in
      // the results.
      if (f.fit) {
        const std::string path = outFolder + base + ".ps0";
        if (!f.fit->SavePSData(path.c_str()))
          skip("its spectra table cannot be written to " + path);
      }
      if (run.rowLimit > 0 && rows >= run.rowLimit) {
        full = true;
        break;
      }
    }
    first = last;
  }
  run.rows = rows;
  if (job) job->SetProgress(long(names.size()), long(names.size()));
  // Stands in when the caller wants the file but passes no table. It is declared at this level
  // because table may point to it until the file is saved.
  QZ_MultiVarObj own;
  if (!table && !run.ps0Path.empty()) table = &own;
  if (table && !SourceSpectraTable(run, table)) {
    run.error = "the result table cannot hold the run";
    return rows;
  }
  if (!run.ps0Path.empty() && rows > 0) {
    if (!table->SavePSData(run.ps0Path.c_str())) run.error = "cannot write " + run.ps0Path;
    // Drops the last four characters, so out.ps0 leads to out_SACs_name.ps0. Shorter paths are
    // used whole.
    std::string runningPath =
        run.ps0Path.size() > 4 ? run.ps0Path.substr(0, run.ps0Path.size() - 4) : run.ps0Path;
    runningPath += "_SACs_name.ps0";
    platform::AtomicFile f(runningPath, "wb");
    if (!f.IsOpen() || !f.Write(running) || !f.Commit()) run.error = "cannot write " + runningPath;
  }
  return rows;
}
