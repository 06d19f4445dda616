// The catalogue's event folders from continuous SEED records: for every
// selected event the record that starts at its time (within 2 s, searched in
// whole tenths of a second), copied into a folder of the event with its
// phase file, the raw SAC traces, the traces rotated and resampled for the
// moment-tensor inversion and the inversion's input.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "core/DateTime.h"
#include "earth/CAP.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/MapDoc.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GmapPsEq.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSeed.h"

namespace {

namespace fs = std::filesystem;

struct SeedsTime {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  int tenths = 0;  // of the minute, 0 .. 599
};

// The UTC time of a midnight's Julian day plus a count of tenths of a
// second from it, carried into days, months and years.
SeedsTime SeedsTimeAt(double jdMidnight, long long tenths) {
  const long long perDay = 864000;
  const long long days = tenths >= 0 ? tenths / perDay : -((-tenths + perDay - 1) / perDay);
  const long long rest = tenths - days * perDay;
  SeedsTime t;
  int h = 0, mi = 0;
  float s = 0;
  // Noon of the day: its date whatever the rounding.
  JulianDayToDate(jdMidnight + double(days) + 0.5, t.y, t.mo, t.d, h, mi, s, 0);
  t.h = int(rest / 36000);
  t.mi = int(rest / 600 % 60);
  t.tenths = int(rest % 600);
  return t;
}

std::string SeedsFileName(const SeedsTime& t) {
  return platform::StrFormat("%04d%02d%02d%02d%02d%03d.DIZ.SEED", t.y, t.mo, t.d, t.h, t.mi,
                             t.tenths);
}

std::string SeedsStamp(const SeedsTime& t) {
  return platform::StrFormat("%04d_%02d_%02d_%02d_%02d_%05d", t.y, t.mo, t.d, t.h, t.mi,
                             t.tenths * 100);
}

bool SeedsCopy(const std::string& from, const std::string& to, std::string* why) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    *why = from + " cannot be read";
    return false;
  }
  return platform::WriteFileAtomically(to, bytes, why);
}

bool SeedsMakeFolder(const std::string& folder, std::string* why) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (fs::is_directory(folder, ec)) return true;
  *why = folder + " cannot be made" + (ec ? ": " + ec.message() : std::string());
  return false;
}

int SeedsSacCount(const std::string& folder) {
  int n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    n += it->path().extension() == ".sac";
  return n;
}

}  // namespace

bool CTerrovaDoc::SeedRecordOfEvent(const std::string& seedFolder, double jd, std::string* name,
                                    std::string* stamp) {
  // The event's tenth of a second counted from its UTC midnight, in double
  // precision (a little slack keeps 12.3 s from reading as 12.2999 s).
  const double jdMidnight = std::floor(jd + 0.5) - 0.5;
  const long long base = (long long)std::floor((jd - jdMidnight) * 864000.0 + 1e-3);
  std::error_code ec;
  for (int k = -20; k < 20; ++k) {
    const SeedsTime t = SeedsTimeAt(jdMidnight, base + k);
    const std::string n = SeedsFileName(t);
    if (!fs::is_regular_file(seedFolder + n, ec)) continue;
    if (name) *name = n;
    if (stamp) *stamp = SeedsStamp(t);
    return true;
  }
  return false;
}

int CTerrovaDoc::OrganiseEventSeeds(QZ_GmapPs_EQ* layer, QZ_GeoProj*, const std::string& seedIn,
                                    const std::string& outIn, const std::vector<QZ_Vector2D>*,
                                    std::string* report, platform::JobControl* job) {
  QZ_GmapEarth* earth = EarthModelLayer();
  static const std::vector<QZ_EqEvent> none;
  return OrganiseEventSeedsOf(layer ? layer->quakes.Read() : none,
                              layer ? layer->GetTimeZone() : 0.0f, layer ? earth : nullptr, seedIn,
                              outIn, report, job, nullptr);
}

std::unique_ptr<QZ_GmapEarth> CTerrovaDoc::EventSeedsEarth(QZ_GmapEarth& from) {
  auto copy = std::make_unique<QZ_GmapEarth>();
  copy->header = from.header;
  QZ_Earth_LayEHS* model = copy->GetEarthModel();
  const QZ_Earth_LayEHS* own = from.GetEarthModel();
  if (model && own) {
    // What the travel times, the SAC headers and the inversion input read.
    model->name = own->name;
    model->layerCount = own->layerCount;
    model->layers = own->layers;
    model->surfaceElevation = own->surfaceElevation;
  }
  if (copy->GetCapInversion() && from.GetCapInversion())
    copy->GetCapInversion()->params = from.GetCapInversion()->params;
  return copy;
}

int CTerrovaDoc::OrganiseEventSeedsOf(const std::vector<QZ_EqEvent>& events, float zone,
                                      QZ_GmapEarth* earth, const std::string& seedIn,
                                      const std::string& outIn, std::string* report,
                                      platform::JobControl* job, std::string* sacFolder) {
  std::string seeds = seedIn, out = outIn;
  if (!seeds.empty() && seeds.back() != '/') seeds += '/';
  if (!out.empty() && out.back() != '/') out += '/';
  std::vector<std::string> lines;
  auto finish = [&](int completed, const std::string& head) {
    if (report) {
      // The message names the first events; the log keeps every line.
      constexpr std::size_t kShown = 20;
      *report = head;
      for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) *report += "\n" + lines[i];
      if (lines.size() > kShown)
        *report +=
            platform::StrFormat("\n... %d more events in the log.", int(lines.size() - kShown));
    }
    for (const std::string& l : lines) platform::Log(platform::LogLevel::Info, "%s", l.c_str());
    return completed;
  };
  if (!earth || !earth->GetEarthModel())
    return finish(0, "No catalogue or earth model: no event folder was made.");
  // The output folder must take files before anything is copied.
  {
    std::string why;
    if (!SeedsMakeFolder(out, &why) ||
        !platform::WriteFileAtomically(out + ".lunavex_probe", "", &why)) {
      return finish(0, "The output folder " + out + " cannot be written (" + why +
                           "): no event folder was made.");
    }
    std::error_code ec;
    fs::remove(out + ".lunavex_probe", ec);
  }
  std::vector<const QZ_EqEvent*> chosen;
  for (const QZ_EqEvent& e : events) {
    if (e.state == -2) break;
    if (e.state != -1) chosen.push_back(&e);
  }
  int found = 0, completed = 0;
  long long done = 0;
  for (const QZ_EqEvent* ep : chosen) {
    if (job) {
      job->SetProgress(done, (long long)chosen.size());
      if (job->StopRequested()) {
        lines.push_back("Stopped by the user before the next event.");
        break;
      }
    }
    ++done;
    const QZ_EqEvent& e = *ep;
    const std::string when =
        platform::StrFormat("%04d/%02d/%02d %02d:%02d:%05.2f M%3.1f", e.year, e.month, e.day,
                            e.hour, e.minute, e.second, e.magnitude);
    const double T = EventJulianDay(e, zone);
    std::string name, stamp;
    if (!SeedRecordOfEvent(seeds, T, &name, &stamp)) {
      lines.push_back(when + ": no SEED record within 2 s");
      continue;
    }
    ++found;
    // Every name below is made of numbers: the folders stay in the output folder.
    const std::string folder = out + stamp + platform::StrFormat("_M%3.1f/", e.magnitude);
    const std::string copy = folder + stamp + ".seed";
    const std::string sacOrg = folder + "SAC_ORG/", sacRtz = folder + "SAC_RTZ16/",
                      cap = folder + "CAP16_DC/";
    std::string why;
    auto fail = [&](const std::string& step) {
      lines.push_back(when + ": " + step + (why.empty() ? std::string() : " (" + why + ")"));
    };
    if (!SeedsMakeFolder(folder, &why)) {
      fail("the event folder cannot be made");
      continue;
    }
    if (!SeedsCopy(seeds + name, copy, &why)) {
      fail("the SEED record cannot be copied");
      continue;
    }
    int ly = 0, lmo = 0, ld = 0, lh = 0, lmi = 0;
    float ls = 0;
    JulianDayToDate(T, ly, lmo, ld, lh, lmi, ls, zone);
    std::string phase;
    {
      platform::CNumericScope c;
      phase = platform::StrFormat("time_zone=%5.2f\n", zone) +
              platform::StrFormat("%04d %02d %02d %02d %02d %.2f %.4f %.4f %.2f %.2f\n", ly, lmo,
                                  ld, lh, lmi, ls, e.latitude, e.longitude, e.depth, e.magnitude);
    }
    if (!platform::WriteFileAtomically(folder + "phase.txt", phase, &why)) {
      fail("phase.txt cannot be written");
      continue;
    }
    if (!SeedsMakeFolder(sacOrg, &why) || !SeedsMakeFolder(sacRtz, &why) ||
        !SeedsMakeFolder(cap, &why)) {
      fail("the SAC and inversion folders cannot be made");
      continue;
    }
    QZ_WaveDataSeed set;
    if (set.ReadFile(copy, 1) <= 0 || set.traces.empty()) {
      why.clear();
      fail("the SEED record holds no trace");
      continue;
    }
    set.UpdateStations(1);
    set.RemoveMean(5, 25, -1);
    why.clear();
    earth->WriteSacWithPhases(&set, folder + "phase.txt", 1, 1, sacOrg);
    if (SeedsSacCount(sacOrg) == 0) {
      fail("no SAC trace could be written to SAC_ORG");
      continue;
    }
    // The traces for the inversion: R, T, Z at 0.16 s, the mean of samples
    // 5 to 25 removed, stations by distance.
    set.RotateToRT();
    set.UpdateStations(1);
    set.Resample(0.16f);
    set.RemoveMean(5, 25, -1);
    set.SortStations(2);
    earth->WriteTracesToSac(&set, sacRtz, 0, false, true);
    if (SeedsSacCount(sacRtz) == 0) {
      fail("no rotated traces could be written to SAC_RTZ16");
      continue;
    }
    // The inversion input names the folder of its traces (in the layer the
    // walk was given: the job's own copy, or the window's on its thread).
    earth->header.rows[23].kind = sacRtz;
    if (sacFolder) *sacFolder = sacRtz;
    const std::string input = earth->WriteCapInputFile(cap, 5.0f, &set);
    if (input.empty() || input == "null") {
      fail("the inversion input cannot be written to CAP16_DC");
      continue;
    }
    ++completed;
    lines.push_back(when + ": " + folder);
  }
  if (job) job->SetProgress(done, (long long)chosen.size());
  return finish(completed, platform::StrFormat(
                               "%d of %d selected events organised in %s (%d SEED records "
                               "found in %s).",
                               completed, int(chosen.size()), out.c_str(), found, seeds.c_str()));
}

namespace {
CTerrovaDoc::JobStarter& SeedsJobStarter() {
  static CTerrovaDoc::JobStarter start;
  return start;
}
}  // namespace

void CTerrovaDoc::SetJobStarter(JobStarter start) { SeedsJobStarter() = std::move(start); }

bool CTerrovaDoc::StartJob(const std::string& what, std::function<void(platform::JobControl&)> work,
                           std::function<void(bool stopped, const std::string& error)> done) {
  if (const JobStarter& start = SeedsJobStarter())
    return start(what, std::move(work), std::move(done));
  platform::JobControl job;
  std::string error;
  try {
    work(job);
  } catch (const platform::JobStopped&) {
    done(true, {});
    return true;
  } catch (const std::exception& x) {
    error = x.what();
  }
  done(job.StopRequested(), error);
  return true;
}
