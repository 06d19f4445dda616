// Continuous miniSEED records of the map's stations turned into SAC files in
// day folders: one-hour pieces with 100 s of overlap, or one file a trace.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Tokens.h"
#include "core/Vector.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "platform/FileDialog.h"
#include "platform/JobControl.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSeed.h"

namespace {

// An empty name stays empty and does not become "/", so ConvertSeedFiles can still see that no
// folder was given.
std::string SeisSeedFolder(std::string f) {
  if (!f.empty() && f.back() != '/' && f.back() != '\\') f += '/';
  return f;
}

// The day folder "YYYYMMDD/" under output, made when the day of year is not
// the one made last; empty when it cannot be made.
std::string SeisSeedDayFolder(const std::string& output, int year, int month, int day,
                              int dayOfYear, int* lastDay) {
  const std::string folder =
      platform::StrFormat("%s%04d%02d%02d/", output.c_str(), year, month, day);
  if (dayOfYear != *lastDay) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // lastDay is left as it was on failure, so the next call for this day tries again.
    if (ec) {
      platform::Log(platform::LogLevel::Error, "Cannot make the folder %s", folder.c_str());
      return {};
    }
    *lastDay = dayOfYear;
  }
  return folder;
}

// The SEED files of the chosen one's folder with its extension, by name.
std::vector<std::string> SeisSeedEntries(const std::string& first) {
  const std::filesystem::path chosen(first);
  const std::string ext = chosen.extension().string();
  std::vector<std::string> names;
  std::error_code ec;
  // A bare file name has no parent path and means the current folder.
  const std::filesystem::path folder = chosen.has_parent_path() ? chosen.parent_path() : ".";
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A separate error code, so that one entry that cannot be examined does not end the walk,
    // which stops on ec.
    std::error_code fec;
    if (name.empty() || name[0] == '.' || it->is_directory(fec)) continue;
    // The comparison is exact, so choosing a ".seed" file leaves ".SEED" files out.
    if (it->path().extension().string() != ext) continue;
    names.push_back(it->path().string());
  }
  // Directory order is not defined; sorting gives the same order of work on each run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Marks the stations inside both the region and the polygon and returns how many there are. A null
// p or polygon, or a polygon of fewer than three points, sets no limit. The marks live in the
// shared station list and are what SelectedSeedStations reads later.
int QZ_GmapSeisEvt::SelectStationsInRegion(const QZ_GeoProj* p,
                                           const std::vector<QZ_Vector2D>* polygon) {
  if (!net_ || net_->stations.empty()) {
    platform::MessageBox::Show("Station list is empty!");
    return 0;
  }
  int n = 0;
  for (auto& s : net_->stations) {
    // Cleared first, so that a mark from an earlier choice does not survive either test.
    s->selected = 0;
    if (p && !p->InRegionF(s->longitude, s->latitude)) continue;
    if (polygon && polygon->size() > 2 && QZ_InsidePolygon(*polygon, s->longitude, s->latitude) < 0)
      continue;
    s->selected = 1;
    ++n;
  }
  return n;
}

// Cuts one trace at the full hours and writes each piece under its own start time. Returns the
// number of pieces written, which is 0 for fewer than 1000 samples, null data or a sample interval
// that is not positive. lastDay is carried from trace to trace by the caller.
int QZ_GmapSeisEvt::WriteHourlySacPieces(const QZ_SacHeader& source, const float* data,
                                         const std::string& output, int* lastDay) {
  // A working copy whose start time moves on with each piece; the source header stays unchanged.
  QZ_SacHeader h = source;
  const int npts = source.npts;
  const double delta = source.delta;
  if (npts < 1000 || !data || !(delta > 0)) return 0;
  int year = h.nzyear, month = 1, day = 1, hour = h.nzhour, minute = h.nzmin;
  // The header holds the day of the year, while folder and file names need month and day.
  DayOfYearToDate(h.nzjday, year, month, day);
  float second = float(h.nzsec + h.nzmsec * 0.001);
  double jd = JulianDayOfDate(year, month, day, hour, minute, second, 0);
  // The first piece runs to the next full hour; each later one an hour;
  // every piece takes 100 s more.
  double toHour = 3600 - (minute * 60 + second);
  // In samples. A start at 10:20:30 leaves 2370 s to the hour, so at 0.01 s an interval the step
  // is 237000 samples and the first piece, with its 100 s more, has 247000.
  int64_t step = int64_t(toHour / delta);
  int64_t s = 0;
  int written = 0;
  while (s < npts - 1000) {
    // The last piece is cut to the samples left, so data + s is never read past npts.
    const int64_t n = int64_t(std::min((toHour + 100) / delta, double(npts - s)));
    // Pieces under 10 s are dropped. This matters at high rates: at 200 samples a second the
    // loop's 1000 samples are only 5 s.
    if (double(n) < 10 / delta) break;
    const std::string folder = SeisSeedDayFolder(output, year, month, day, h.nzjday, lastDay);
    if (folder.empty()) break;
    const std::string file =
        platform::StrFormat("%s%04d%02d%02d%02d.%s.%s.%s.sac", folder.c_str(), year, month, day,
                            hour, SacGetText(h.knetwk, 8).c_str(), SacGetText(h.kstnm, 8).c_str(),
                            SacGetText(h.kcmpnm, 8).c_str());
    // Length and end time are set on a second copy, so they do not carry over to the next piece.
    QZ_SacHeader piece = h;
    piece.npts = int(n);
    piece.e = float(n * delta + h.b);
    piece.o = 0;
    if (SacWriteFile(file.c_str(), &piece, data + s, 1.0f) != 0) break;
    ++written;
    // Moves on by the step without the extra 100 s; that is what makes neighbouring pieces
    // overlap.
    s += step;
    // The small addition leans the new time to the far side of the full hour, because the hour in
    // the next file name is taken from it.
    jd += (toHour + 0.00001) / 86400;
    JulianDayToDate(jd, year, month, day, hour, minute, second, 0);
    // Rounding may give a second just below zero, which must not reach the header's integer
    // fields.
    if (second < 0) second = 0;
    h.nzyear = year;
    // Keeps the day of the year in step with the date, so a piece that starts after midnight gets
    // a new day folder.
    h.nzjday = DayOfYear(year, month, day);
    h.nzhour = hour;
    h.nzmin = minute;
    h.nzsec = int(second);
    h.nzmsec = std::max(0, int((second - int(second)) * 1000));
    // From the second piece on, each one starts at a full hour.
    toHour = 3600;
    step = int64_t(3600 / delta);
  }
  return written;
}

// Returns copies of the codes, so the list can be used away from the layer. It is empty when there
// is no network or no station is marked.
std::vector<QZ_GmapSeisEvt::SeedStation> QZ_GmapSeisEvt::SelectedSeedStations() const {
  std::vector<SeedStation> out;
  if (!net_) return out;
  for (const auto& st : net_->stations)
    if (st->selected) out.push_back({st->network, st->station});
  return out;
}

// Runs the conversion at once, without job control. With no station list it passes null, which
// means no station test; an empty list would let nothing through.
int QZ_GmapSeisEvt::ConvertSeedFolder(const std::string& firstSeed, const std::string& outFolder,
                                      bool hourly) {
  const bool withStations = net_ && !net_->stations.empty();
  const std::vector<SeedStation> wanted = SelectedSeedStations();
  return ConvertSeedFiles(firstSeed, outFolder, hourly, withStations ? &wanted : nullptr, nullptr);
}

// Converts each file that SeisSeedEntries finds and returns the number of SAC files written. job
// may be null. Files that cannot be read are skipped and the rest still done.
int QZ_GmapSeisEvt::ConvertSeedFiles(const std::string& firstSeed, const std::string& outFolder,
                                     bool hourly, const std::vector<SeedStation>* wanted,
                                     platform::JobControl* job) {
  const std::vector<std::string> entries = SeisSeedEntries(firstSeed);
  std::string output = SeisSeedFolder(outFolder);
  if (output.empty()) {
    const std::filesystem::path parent = std::filesystem::path(firstSeed).parent_path();
    output = SeisSeedFolder(parent.empty() ? std::string(".") : parent.string());
  }
  const bool withStations = wanted != nullptr;
  // Shared by all files, so a folder is made only when the day changes; -1 equals no day of the
  // year.
  int lastDay = -1, written = 0;
  long done = 0;
  for (const std::string& path : entries) {
    if (job) {
      // A stop is noticed between files, so a file once begun is finished.
      if (job->StopRequested()) break;
      job->SetProgress(done, long(entries.size()));
      job->SetText(std::to_string(written) + " SAC file(s) written");
    }
    ++done;
    // The name is tested before reading, which saves loading files of other stations. Network AA
    // and station B01 need "AA.B01" somewhere in the name, in the same case.
    if (hourly && withStations) {
      // Only the files of a selected station.
      const std::string name = std::filesystem::path(path).filename().string();
      bool take = false;
      for (const SeedStation& st : *wanted)
        if (name.find(st.network + "." + st.station) != std::string::npos) {
          take = true;
          break;
        }
      if (!take) continue;
    }
    auto set = std::make_unique<QZ_WaveDataSeed>();
    if (set->ReadFile(path, 1) <= 0) continue;
    set->UpdateStations(1);
    // Must come before the traces are walked, as both ways below work from each trace's SAC
    // header.
    set->MakeSacHeaders();
    if (hourly) {
      for (int i = 0; i < set->GetTraceCount(); ++i) {
        QZ_WaveTrace* t = set->GetTrace(i);
        const QZ_SacHeader* h = t ? t->GetSacHeader() : nullptr;
        // A header that claims more samples than the trace holds would lead the writer past the
        // end of the data.
        if (!h || h->npts < 1000 || h->npts > t->GetSampleCount()) continue;
        written += WriteHourlySacPieces(*h, t->GetSamples(), output, &lastDay);
      }
      continue;
    }
    // Done only for whole traces; the hourly pieces are written without this step.
    set->RemoveMean(5, 25, -1);
    // The file is named after the nearest full hour of its start.
    const QZ_WaveSetHeader& sh = set->GetSetHeader();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0;
    // Without a date there is no folder to write to, so the file is skipped. A time that cannot be
    // read leaves its zeros in place.
    if (platform::ScanC(sh.acqDate, "%4d/%2d/%2d", &year, &month, &day) != 3) continue;
    platform::ScanC(sh.acqTime, "%2d:%2d:%f", &hour, &minute, &second);
    second += float(sh.acqMicroseconds * 0.000001);
    // Going through the Julian day carries the hour into the date: 10:42 is named 11, and 23:45
    // goes to hour 00 in the next day's folder. Only the name changes, not the header's start
    // time.
    if (minute > 30) {
      const double jd = JulianDayOfDate(year, month, day, hour, minute, second, 0) + 1.0 / 24;
      JulianDayToDate(jd, year, month, day, hour, minute, second, 0);
    }
    const std::string folder =
        SeisSeedDayFolder(output, year, month, day, DayOfYear(year, month, day), &lastDay);
    if (folder.empty()) continue;
    for (int i = 0; i < set->GetTraceCount(); ++i) {
      QZ_WaveTrace* t = set->GetTrace(i);
      const QZ_SacHeader* h = t ? t->GetSacHeader() : nullptr;
      if (!h || h->npts < 1000 || h->npts > t->GetSampleCount()) continue;
      const std::string network = SacGetText(h->knetwk, 8), station = SacGetText(h->kstnm, 8);
      // Here the codes come from the trace's own header and are compared without regard to case.
      if (withStations) {
        bool take = false;
        for (const SeedStation& st : *wanted)
          if (UpperAscii(st.network) == UpperAscii(network) &&
              UpperAscii(st.station) == UpperAscii(station)) {
            take = true;
            break;
          }
        if (!take) continue;
      }
      const std::string file = platform::StrFormat(
          "%s%04d%02d%02d%02d.%s.%s.%s.sac", folder.c_str(), year, month, day, hour,
          network.c_str(), station.c_str(), SacGetText(h->kcmpnm, 8).c_str());
      // A failed write ends this file's traces only; the next file is still tried.
      if (SacWriteFile(file.c_str(), h, t->GetSamples(), 1.0f) != 0) break;
      ++written;
    }
  }
  return written;
}

// Stations are selected first, so no dialog opens when none lies in the region. Cancelling either
// dialog returns 0.
int QZ_GmapSeisEvt::SeedToHourlySac(const QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  if (SelectStationsInRegion(p, polygon) < 1) return 0;
  const std::string first =
      platform::FileDialog::AskOpen("Select the 1st SEED file.", "(*.seed)|*.seed||");
  if (first.empty()) return 0;
  const std::string output =
      platform::FileDialog::AskFolder("Select output path for Hourly SAC files");
  if (output.empty()) return 0;
  return ConvertSeedFolder(first, output, true);
}

// Does the selection and the dialogs here and leaves only the conversion to the job. True means
// that the job was started, not that it has finished.
bool QZ_GmapSeisEvt::StartSeedToSacJob(const QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon,
                                       bool hourly) {
  if (platform::BackgroundJob::Refuse()) return false;
  if (SelectStationsInRegion(p, polygon) < 1) return false;
  const std::string first =
      platform::FileDialog::AskOpen("Select the 1st SEED file.", "(*.seed)|*.seed||");
  if (first.empty()) return false;
  const std::string output = platform::FileDialog::AskFolder(
      hourly ? "Select output path for Hourly SAC files" : "Select output path");
  // Hourly output needs a folder; for whole traces an empty one means beside the SEED files.
  if (hourly && output.empty()) return false;
  // The job works on the stations chosen now; the layer is left alone.
  const bool withStations = net_ && !net_->stations.empty();
  // Held by shared pointers because the functions given to the job outlive this call. The count is
  // also how the work passes its result to the closing message.
  auto wanted = std::make_shared<std::vector<SeedStation>>(SelectedSeedStations());
  auto written = std::make_shared<int>(0);
  const std::string what = hourly ? "SEED to hourly SAC" : "SEED to SAC";
  // Names the folder for the message, matching the choice ConvertSeedFiles makes when output is
  // empty.
  const std::string where = output.empty() ? GetFolderPart(first) : output;
  return platform::BackgroundJob::Start(
      what,
      [first, output, hourly, withStations, wanted, written](platform::JobControl& job) {
        *written =
            ConvertSeedFiles(first, output, hourly, withStations ? wanted.get() : nullptr, &job);
      },
      [what, where, written](const platform::JobOutcome& o) {
        std::string text =
            what + ": " + std::to_string(*written) + " SAC file(s) written into " + where;
        if (o.stopped) text += " (stopped by the user)";
        // An error replaces the whole text, including the note about a stop.
        if (!o.error.empty())
          text = what + " failed after " + std::to_string(*written) + " SAC file(s): " + o.error;
        platform::MessageBox::Show(text);
      });
}

// Unlike SeedToHourlySac, it goes on when the folder dialog returns nothing.
int QZ_GmapSeisEvt::SeedToSac(const QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  if (SelectStationsInRegion(p, polygon) < 1) return 0;
  const std::string first =
      platform::FileDialog::AskOpen("Select the 1st SEED file.", "(*.seed)|*.seed||");
  if (first.empty()) return 0;
  // No folder given: the day folders go beside the SEED files.
  const std::string output = platform::FileDialog::AskFolder("Select output path");
  return ConvertSeedFolder(first, output, false);
}
