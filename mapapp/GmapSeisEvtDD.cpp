// Double-difference relocation of the seismic-event layer: its settings and
// the steps of the relocation page, and dt.cc from a folder of event sets.
#include <algorithm>
#include <filesystem>

#include "earth/LayeredEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/hypodd/HypoDD.h"
#include "mapapp/hypodd/HypoDDFiles.h"
#include "platform/Log.h"
#include "waveform/WaveXcorr.h"

QZ_D2* QZ_GmapSeisEvt::GetRelocationSettings() {
  if (!d2_) {
    d2_ = std::make_unique<QZ_D2>();
    d2Model_ = std::make_unique<QZ_HypoDDModel>();
    d2_->maxDist = maxDist;
  }
  // The files of Step-1 decide the working folder and the input names.
  if (!hypoddStationPath.empty()) {
    d2_->workingFolder = HypoDDFolderOf(hypoddStationPath);
    d2_->stationFile = hypoddStationPath.substr(hypoddStationPath.find_last_of('/') + 1);
    if (!hypoddPhasePath.empty())
      d2_->phaseFile = HypoDDFolderOf(hypoddPhasePath) == d2_->workingFolder
                           ? hypoddPhasePath.substr(hypoddPhasePath.find_last_of('/') + 1)
                           : hypoddPhasePath;
  }
  // The layered model of the linked earth model, as tops and P velocities.
  d2Model_->top.clear();
  d2Model_->vp.clear();
  if (earthModel) {
    const int n = std::min(earthModel->layerCount + 1, int(earthModel->layers.size()));
    for (int i = 0; i < n; ++i) {
      const QZ_EarthLayer& L = earthModel->layers[std::size_t(i)];
      if (!(L.vp[QZ_EarthLayer::kLayer] > 0)) continue;
      d2Model_->top.push_back(float(L.topDepth));
      d2Model_->vp.push_back(float(L.vp[QZ_EarthLayer::kLayer]));
    }
  }
  d2_->velocityModel = d2Model_->top.empty() ? nullptr : d2Model_.get();
  return d2_.get();
}

int QZ_GmapSeisEvt::RelocationStep1(const std::string& folder, const QZ_GeoProj* proj,
                                    const std::vector<QZ_Vector2D>* polygon) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    error_ = "No working folder: " + folder;
    return 0;
  }
  if (!WriteHypoDDStationFile(HypoDDJoin(folder, "station.dat"), proj, polygon)) return 0;
  if (!WriteHypoDDPhaseFile(HypoDDJoin(folder, "phase.pha"), proj, polygon)) return 0;
  GetRelocationSettings();
  return 1;
}

int QZ_GmapSeisEvt::RelocationStep2() {
  QZ_D2* d2 = GetRelocationSettings();
  std::string message;
  const int n =
      QZ_HypoDDSteps::PairEvents(*d2, eventsWritten, stationsWritten, largestPickCount, &message);
  if (n < 1) error_ = message;
  return n;
}

int QZ_GmapSeisEvt::RelocationStep3(const std::string& sacsFolder) {
  QZ_D2* d2 = GetRelocationSettings();
  const std::string control = HypoDDJoin(d2->workingFolder, "cc_2_dt.inp");
  std::error_code ec;
  if (!std::filesystem::exists(control, ec) && !WriteCc2DtInput(control, QZ_Cc2DtPar())) {
    error_ = "Cannot create " + control;
    return 0;
  }
  const int n = MakeCrossCorrelationDtFiles(control, sacsFolder);
  if (n < 1 && error_.empty()) error_ = "No dt.cc was made (no event sets or no event.sel)";
  return n;
}

int QZ_GmapSeisEvt::RelocationStep4a(int numdat) {
  QZ_D2* d2 = GetRelocationSettings();
  std::string message;
  if (!QZ_HypoDDSteps::WriteRelocationControl(*d2, eventsWritten, stationsWritten, numdat,
                                              &message)) {
    error_ = message;
    return 0;
  }
  return 1;
}

int QZ_GmapSeisEvt::RelocationStep4b(std::string* relocPath) {
  QZ_D2* d2 = GetRelocationSettings();
  std::string message;
  const int r = QZ_HypoDDSteps::Relocate(*d2, relocPath, &message);
  if (r < 1) error_ = message;
  return r;
}

int QZ_GmapSeisEvt::MakeCrossCorrelationDtFiles(const std::string& control,
                                                const std::string& folder) {
  error_.clear();
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || it->is_directory(ec)) continue;
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".sacs") != 0) continue;
    names.push_back(name);
  }
  // A stable order whatever the file system lists first.
  std::sort(names.begin(), names.end());
  if (names.size() > 5000) {
    platform::Log(platform::LogLevel::Warning, "%d event sets in %s: the first 5000 are used",
                  int(names.size()), folder.c_str());
    names.resize(5000);
  }
  if (names.empty()) {
    error_ = "No event sets (*.sacs) in " + folder;
    return 0;
  }
  QZ_Cc2DtPar par;
  ReadCc2DtInput(control, par);
  const std::string base = HypoDDFolderOf(control);
  QZ_WaveXcorr x;
  const int n = x.WriteDtCcPairs(folder, names, HypoDDJoin(base, "event.sel"),
                                 HypoDDJoin(base, "dt.cc"), par);
  if (n < 1) error_ = "Cannot read " + HypoDDJoin(base, "event.sel") + " or write dt.cc";
  return n;
}
