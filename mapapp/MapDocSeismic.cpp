// The map document's seismic layers: the event layer ("Seismic Events") and
// the station-network layer ("Seis Net"), made on demand, linked to each
// other, and the files that go to them.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Tokens.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "waveform/WaveDataSac.h"

namespace {
constexpr const char* kSeisEvtKind = "seismic event";
constexpr const char* kSeisNetKind = "station network";
}  // namespace

namespace {
template <class T>
T* MapSeismicFind(const std::vector<QZ_MapLayer>& list) {
  for (const QZ_MapLayer& l : list)
    if (auto* g = dynamic_cast<T*>(l.layer.get())) return g;
  return nullptr;
}
// The SAC files of a folder by name, at most 1023.
std::vector<std::string> MapSeismicSacFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code fec;
    if (EndsWithNoCase(name, "SAC") && it->is_regular_file(fec))
      names.push_back(it->path().string());
  }
  std::sort(names.begin(), names.end());
  if (names.size() > 1023) names.resize(1023);
  return names;
}
}  // namespace

// The object maps' layer first (a file gave it), else the built-in one.
QZ_GmapSeisEvt* CTerrovaDoc::SeismicEventLayer() const {
  if (auto* g = MapSeismicFind<QZ_GmapSeisEvt>(lists_[kObjectMaps])) return g;
  return MapSeismicFind<QZ_GmapSeisEvt>(builtIn_);
}

QZ_GmapSeisNet* CTerrovaDoc::StationNetworkLayer() const {
  if (auto* g = MapSeismicFind<QZ_GmapSeisNet>(lists_[kObjectMaps])) return g;
  return MapSeismicFind<QZ_GmapSeisNet>(builtIn_);
}

QZ_GmapSeisNet* CTerrovaDoc::EnsureStationNetworkLayer() {
  if (auto* n = MapSeismicFind<QZ_GmapSeisNet>(lists_[kObjectMaps])) return n;
  std::unique_ptr<QZ_GmapSeisNet> net = TakeBuiltIn<QZ_GmapSeisNet>();
  if (!net) net = std::make_unique<QZ_GmapSeisNet>("", "Seis Net");
  net->SetTitle("Seis Net");
  return PlaceStationNetwork(std::move(net), "");
}

QZ_GmapSeisNet* CTerrovaDoc::PlaceStationNetwork(std::unique_ptr<QZ_GmapSeisNet> net,
                                                 const std::string& path) {
  QZ_GmapSeisNet* raw = net.get();
  const QZ_MapEntry* reading = reading_;
  reading_ = nullptr;
  QZ_Gmap* active = active_;
  if (!Place(std::move(net), kSeisNetKind, "[SEISNET_MAP]", path, "Seis Net", 1)) raw = nullptr;
  active_ = active;
  reading_ = reading;
  if (QZ_GmapSeisEvt* e = SeismicEventLayer()) e->SetSeisNetLayer(raw);
  return raw;
}

QZ_GmapEarth* CTerrovaDoc::EarthModelLayer() {
  // The built-in earth-model layer when the map has one.
  if (QZ_GmapEarth* built = GetEarthLayer()) return built;
  if (!earthLayer_) {
    earthLayer_ = std::make_shared<QZ_GmapEarth>();
    earthLayer_->host = this;
  }
  return earthLayer_.get();
}

QZ_WaveDataSAC_Ex* CTerrovaDoc::MakeStationSynthetics(QZ_GeoProj* region, QZ_SourcePar* source,
                                                      float Mw, float strike, float dip, float rake,
                                                      double longitude, double latitude,
                                                      float depth) {
  QZ_GmapSeisNet* net = GetSeisNetLayer();
  if (!net) return new QZ_WaveDataSAC_Ex;
  return net->MakeSyntheticSet(region ? region : HostProjection(), source, Mw, strike, dip, rake,
                               longitude, latitude, depth);
}

void CTerrovaDoc::LinkEarthModel(QZ_GmapSeisEvt* layer) {
  if (!layer) return;
  QZ_GmapEarth* earth = EarthModelLayer();
  layer->SetEarthLayer(earth);
  layer->earthModel = earth->GetEarthModel();
}

int CTerrovaDoc::AddPhaseFile(const std::string& path, const std::string& title, int shown) {
  // Both layers join the map only when the file gives events.
  // The built-in layers take the file's data and join the object maps.
  QZ_GmapSeisNet* net = MapSeismicFind<QZ_GmapSeisNet>(lists_[kObjectMaps]);
  std::unique_ptr<QZ_GmapSeisNet> newNet;
  if (!net) {
    newNet = TakeBuiltIn<QZ_GmapSeisNet>();
    if (!newNet) newNet = std::make_unique<QZ_GmapSeisNet>("", "Seis Net");
    newNet->SetTitle("Seis Net");
    net = newNet.get();
  }
  QZ_GmapSeisEvt* layer = MapSeismicFind<QZ_GmapSeisEvt>(lists_[kObjectMaps]);
  std::unique_ptr<QZ_GmapSeisEvt> made;
  if (!layer) {
    made = TakeBuiltIn<QZ_GmapSeisEvt>();
    if (!made) made = std::make_unique<QZ_GmapSeisEvt>(path, "Seismic Events");
    layer = made.get();
  }
  layer->SetSeisNetLayer(net);
  if (!layer->ReadEventsAndPhases(path, nullptr)) {
    Tell(layer->LastError().empty() ? "no event in " + path : layer->LastError());
    // The built-in layers go back as they were.
    const std::string netTitle = newNet ? newNet->GetTitle() : std::string();
    const bool netTaken = newNet != nullptr;
    ReturnBuiltIn(std::move(newNet), netTitle);
    if (!made && netTaken) layer->SetSeisNetLayer(StationNetworkLayer());
    if (made) {
      made->SetSeisNetLayer(StationNetworkLayer());
      ReturnBuiltIn(std::move(made), "Eq Phase");
    }
    return 0;
  }
  if (!layer->LastError().empty()) Tell(layer->LastError());
  if (newNet) {
    const std::string stations = newNet->GetPath();
    net = PlaceStationNetwork(std::move(newNet), stations.empty() ? "" : StoredPath(stations));
  }
  if (made) {
    made->SetPath(path);
    const std::string name = title.empty() ? std::string("Seismic Events") : title;
    if (!Place(std::move(made), kSeisEvtKind, "[EQPHASE_MAP]", StoredPath(path), name, shown))
      return 0;
    layer->SetTitle(name);
  }
  layer->SetSeisNetLayer(net);
  LinkEarthModel(layer);
  active_ = layer;
  return 1;
}

int CTerrovaDoc::CreatePhaseLayer() {
  if (MapSeismicFind<QZ_GmapSeisEvt>(lists_[kObjectMaps])) {
    Tell("Already existing");
    return 0;
  }
  std::unique_ptr<QZ_GmapSeisEvt> made = TakeBuiltIn<QZ_GmapSeisEvt>();
  if (!made) made = std::make_unique<QZ_GmapSeisEvt>("", "Seismic Events");
  // No catalogue file: the map file lists the layer without one.
  made->SetPath("");
  QZ_GmapSeisEvt* layer = made.get();
  QZ_GmapSeisNet* net = EnsureStationNetworkLayer();
  if (!Place(std::move(made), kSeisEvtKind, "[EQPHASE_MAP]", "", "Seismic Events", 1)) return 0;
  layer->SetTitle("Seismic Events");
  layer->SetSeisNetLayer(net);
  LinkEarthModel(layer);
  active_ = layer;
  return 1;
}

int CTerrovaDoc::AddStationFile(const std::string& path, const std::string& title, int shown) {
  QZ_GmapSeisNet* net = MapSeismicFind<QZ_GmapSeisNet>(lists_[kObjectMaps]);
  if (!net) {
    // A fresh layer reads the file; it then stands in for the built-in one.
    auto fresh = std::make_unique<QZ_GmapSeisNet>(path, "Seis Net");
    if (!fresh->ReadStationFile(path)) {
      Tell(fresh->LastError().empty() ? "no station in " + path : fresh->LastError());
      return 0;
    }
    fresh->SetVisible(shown);
    TakeBuiltIn<QZ_GmapSeisNet>();
    net = PlaceStationNetwork(std::move(fresh), StoredPath(path));
    if (net && !title.empty()) net->SetTitle(title);
    return net ? 1 : 0;
  }
  if (!net->ReadStationFile(path)) {
    Tell(net->LastError().empty() ? "no station in " + path : net->LastError());
    return 0;
  }
  net->SetVisible(shown);
  if (!title.empty()) net->SetTitle(title);
  for (QZ_MapLayer& l : lists_[kObjectMaps])
    if (l.layer.get() == net) l.path = StoredPath(path);
  return 1;
}

int CTerrovaDoc::LoadWaveFile(const std::string& path) { return LoadWaves({path}); }

int CTerrovaDoc::LoadAndLinkWaveFile(const std::string& path) {
  return LoadWaves({path}, false, 1);
}

int CTerrovaDoc::LoadSacFileSet(const std::vector<std::string>& paths) {
  return paths.empty() ? 0 : LoadWaves(paths, true);
}

int CTerrovaDoc::LoadWaves(const std::vector<std::string>& paths, bool sacSet, int link) {
  // The layers join the map only when the file gives traces.
  QZ_GmapSeisEvt* layer = MapSeismicFind<QZ_GmapSeisEvt>(lists_[kObjectMaps]);
  std::unique_ptr<QZ_GmapSeisEvt> made;
  if (!layer) {
    // The layer of a waveform load keeps no catalogue file of its own.
    made = TakeBuiltIn<QZ_GmapSeisEvt>();
    if (!made) made = std::make_unique<QZ_GmapSeisEvt>("", "Seismic Events");
    made->SetPath("");
    layer = made.get();
  }
  // "*SACS*": the application's dropped names as one SAC set; a folder:
  // its SAC files as one set; the set is linked to the catalogue event it
  // records, and with link above 0 to an event made from it when there is
  // none.
  const std::string& path = paths.front();
  const bool folder = !sacSet && !path.empty() && (path.back() == '/' || path.back() == '\\');
  const bool dropped = !sacSet && path.find("*SACS*") != std::string::npos;
  const int traces = sacSet    ? layer->LoadSacFileSet(paths)
                     : dropped ? layer->LoadSacSet(DroppedFileNames())
                     : folder  ? layer->LoadSacSet(MapSeismicSacFiles(path))
                               : layer->LinkWaveformsToEvent(path, 1023, 0, link);
  if (traces <= 0) {
    const bool none = folder && MapSeismicSacFiles(path).empty();
    Tell(none ? "no waveform file in " + path : layer->LastError());
    if (made) ReturnBuiltIn(std::move(made), "Eq Phase");
    return 0;
  }
  // A dropped set or a folder is linked as a file is.
  if (dropped || folder) layer->LinkLoadedSetToEvent(link);
  QZ_GmapSeisNet* net = EnsureStationNetworkLayer();
  if (made) {
    QZ_Gmap* active = active_;
    if (!Place(std::move(made), kSeisEvtKind, "[EQPHASE_MAP]", "", "Seismic Events", 1)) return 0;
    active_ = active;
    layer->SetTitle("Seismic Events");
  }
  layer->SetSeisNetLayer(net);
  LinkEarthModel(layer);
  return traces;
}
