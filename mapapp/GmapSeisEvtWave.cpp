// The waveform sets of the event layer: the reader a file name chooses, the
// loaded set and its working copy.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "mapapp/GmapSeisEvt.h"
#include "mapapp/Hodogram.h"
#include "numerics/Wavelet.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataEvt.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSeed.h"
#include "waveform/WaveDataSeg2.h"
#include "waveform/WaveDataWin.h"

namespace {

std::string SeisWaveUpper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool SeisWaveEnds(const std::string& up, const char* tail) {
  const std::string t(tail);
  return up.size() >= t.size() && up.compare(up.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

std::unique_ptr<QZ_WaveData> QZ_GmapSeisEvt::MakeWaveSetFor(const std::string& path) {
  const std::string up = SeisWaveUpper(path);
  const std::string name = std::filesystem::path(path).filename().string();
  // Date-named WIN files end in a dot and six digits; numbered ones in ".NN".
  const bool winSeven = path.size() >= 7 && path[path.size() - 7] == '.' &&
                        std::all_of(path.end() - 6, path.end(),
                                    [](char c) { return std::isdigit((unsigned char)c) != 0; });
  const std::string ext = up.size() >= 3 ? up.substr(up.size() - 3) : up;
  const bool winNumber =
      ext[0] == '.' && std::isdigit((unsigned char)ext[1]) && std::isdigit((unsigned char)ext[2]);
  if (SeisWaveEnds(up, ".SACS")) return std::make_unique<QZ_WaveDataSAC_Ex>();
  if (SeisWaveEnds(up, "SAC")) return std::make_unique<QZ_WaveDataSAC>();
  if (winSeven || winNumber) return std::make_unique<QZ_WaveDataWin>();
  if (SeisWaveEnds(up, ".EVT") || SeisWaveEnds(up, ".CNT")) {
    if (name.size() == 16 || up.find("CEA") != std::string::npos ||
        up.find("CEQ") != std::string::npos)
      return std::make_unique<QZ_WaveDataEVT>();
    return std::make_unique<QZ_WaveDataW32>();
  }
  if (SeisWaveEnds(up, ".SEED") || SeisWaveEnds(up, ".MSEED"))
    return std::make_unique<QZ_WaveDataSeed>();
  if (SeisWaveEnds(up, ".SG2")) return std::make_unique<QZ_WaveDataSeg2>();
  return nullptr;
}

QZ_WaveletSettings& QZ_GmapSeisEvt::GetWaveletSettings() {
  if (!wavelet_) wavelet_ = std::make_unique<QZ_WaveletSettings>();
  return *wavelet_;
}

void QZ_GmapSeisEvt::DeleteHodogram() { hodogram_.reset(); }

bool QZ_GmapSeisEvt::CreateHodogram() {
  QZ_WaveData* set = wave_.get();
  CStationObj* st = set ? set->GetCurrentStation() : nullptr;
  if (!st) return false;
  std::vector<const QZ_WaveTrace*> three;
  for (const auto& t : set->traces)
    if (t->station == st && three.size() < 3) three.push_back(t.get());
  if (three.size() < 3) return false;
  std::unique_ptr<QZ_Wavelet> w(CreateWaveletByName(GetWaveletSettings()));
  if (!w) return false;
  const QZ_WaveDisplay& d = set->display;
  int64_t start = std::max<int64_t>(0, d.firstSample);
  int count = int(std::max<int64_t>(0, d.lastSample - start));
  for (const QZ_WaveTrace* t : three) count = std::min<int64_t>(count, t->GetSampleCount() - start);
  auto h = hodogram_ ? std::move(hodogram_) : std::make_unique<QZ_Hodogram>();
  if (!ComputeHodogram(*h, three[0], three[1], three[2], start, count, *w)) return false;
  hodogram_ = std::move(h);
  return true;
}

std::string QZ_GmapSeisEvt::EventTimeTag(const QZ_EqEvent& e) {
  char c[64];
  std::snprintf(c, sizeof c, "%04d_%02d_%02d_%02d_%02d_%05.0f", e.year, e.month, e.day, e.hour,
                e.minute, double(e.second));
  return c;
}

QZ_WaveData* QZ_GmapSeisEvt::GetWorkingWaveData(bool refresh) {
  (void)refresh;
  return working_.get();
}

int QZ_GmapSeisEvt::LoadWaveFile(const std::string& path) {
  error_.clear();
  std::unique_ptr<QZ_WaveData> set = MakeWaveSetFor(path);
  if (!set) {
    error_ = "no waveform reader takes " + path;
    return 0;
  }
  // A missing file is said before a reader looks for the files beside it.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error_ = "cannot open " + path;
    return 0;
  }
  int read = 0;
  if (dynamic_cast<QZ_WaveDataSAC_Ex*>(set.get()) == nullptr &&
      dynamic_cast<QZ_WaveDataSAC*>(set.get()) != nullptr)
    read = set->LoadSacFiles({path});
  else
    read = set->ReadFile(path, 1);
  if (read <= 0 || set->GetTraceCount() <= 0) {
    error_ = "no trace could be read from " + path;
    return 0;
  }
  set->filePath = path;
  set->UpdateStations(1);
  set->InitDisplay();
  working_.reset();
  wave_ = std::move(set);
  return wave_->GetTraceCount();
}
