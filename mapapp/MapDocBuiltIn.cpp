// The built-in layers every map has (utility, earth model, station network,
// events, earth tides, Coulomb stress, simulated events, navigation track)
// and the waveform entries of the map document.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Tokens.h"
#include "earth/gmap/GmapEarth.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapVyrs.h"
#include "maplayers/LayerKinds.h"
#include "platform/Log.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "mapapp/BaseMap.h"
#include "earth/LayeredEarth.h"
#include "waveform/WaveData.h"

namespace {
constexpr const char* kMapDocBuiltInKind = "built-in";

CTerrovaDoc::WaveWindowOpener& MapDocBuiltInOpener() {
  static CTerrovaDoc::WaveWindowOpener open;
  return open;
}

QZ_MapLayer MapDocBuiltInEntry(std::unique_ptr<QZ_Gmap> layer, const std::string& title, int keep) {
  if (keep) layer->keepCount = 1;
  QZ_MapLayer entry;
  entry.title = title.empty() ? layer->GetTitle() : title;
  entry.layer = std::move(layer);
  entry.kind = kMapDocBuiltInKind;
  return entry;
}
}  // namespace

void CTerrovaDoc::SetWaveWindowOpener(WaveWindowOpener open) {
  MapDocBuiltInOpener() = std::move(open);
}
void CTerrovaDoc::SendHint(long hint) { UpdateAllViews(nullptr, hint); }

void CTerrovaDoc::MakeBuiltInLayers() {
  builtIn_.clear();
  auto utility = std::make_unique<QZ_GmapVyrs>("GmapVyrs++", "");
  utility->SetVisible(1);
  builtIn_.push_back(MapDocBuiltInEntry(std::move(utility), "Utility", 1));
  auto earth = std::make_unique<QZ_GmapEarth>();
  QZ_GmapEarth* earthRaw = earth.get();
  earthRaw->host = this;
  builtIn_.push_back(MapDocBuiltInEntry(std::move(earth), "", 1));
  auto net = std::make_unique<QZ_GmapSeisNet>("SeismicNet", "Seis Net");
  QZ_GmapSeisNet* netRaw = net.get();
  builtIn_.push_back(MapDocBuiltInEntry(std::move(net), "Seis Net", 0));
  auto events = std::make_unique<QZ_GmapSeisEvt>("Eq Phase", "Eq Phase");
  events->SetSeisNetLayer(netRaw);
  events->SetEarthLayer(earthRaw);
  events->earthModel = earthRaw->GetEarthModel();
  // The reader's own path stays empty: the built-in layer names no file.
  events->SetPath("");
  netRaw->SetPath("");
  builtIn_.push_back(MapDocBuiltInEntry(std::move(events), "Eq Phase", 0));
  // The tide layer comes from its folder's registration (a program without
  // it has no tide layer).
  QZ_LayerRequest request;
  QZ_LayerMade tide = QZ_LayerKinds::CreateKind(QZ_LayerKinds::kTide, request);
  tideLayer_ = nullptr;
  if (tide.status == QZ_LayerMade::kCreated && tide.layer) {
    tideLayer_ = tide.layer.get();
    builtIn_.push_back(MapDocBuiltInEntry(std::move(tide.layer), "", 1));
  }
  // The Coulomb layer, empty until a project comes in.
  auto coulomb = std::make_unique<QZ_GmapCoulomb>("", "Lunavex_CFS");
  coulomb->host = this;
  builtIn_.push_back(MapDocBuiltInEntry(std::move(coulomb), "Lunavex_CFS", 1));
  auto sim = std::make_unique<QZ_GmapPs_>("", "SimEqs_ETAS");
  sim->SetTitle("SimEqs_ETAS");
  sim->SetVisible(0);
  builtIn_.push_back(MapDocBuiltInEntry(std::move(sim), "SimEqs_ETAS", 1));
  // The navigation track of the map (manual points, a live receiver).
  auto navi = std::make_unique<QZ_GmapNavi>("_new_");
  navi->SetVisible(0);
  builtIn_.push_back(MapDocBuiltInEntry(std::move(navi), "", 1));
}

QZ_Gmap* CTerrovaDoc::GetCoulombLayer() { return MapCoulombLayer(); }

QZ_GmapCoulomb* CTerrovaDoc::MapCoulombLayer() {
  for (const auto* list : {&builtIn_, &lists_[kObjectMaps]})
    for (const QZ_MapLayer& l : *list)
      if (auto* g = dynamic_cast<QZ_GmapCoulomb*>(l.layer.get())) return g;
  return nullptr;
}

QZ_GmapEarth* CTerrovaDoc::GetEarthLayer() const {
  for (const auto* list : {&lists_[kObjectMaps], &builtIn_})
    for (const QZ_MapLayer& l : *list)
      if (auto* g = dynamic_cast<QZ_GmapEarth*>(l.layer.get())) return g;
  return nullptr;
}

template <class T>
std::unique_ptr<T> CTerrovaDoc::TakeBuiltIn() {
  for (auto it = builtIn_.begin(); it != builtIn_.end(); ++it) {
    if (!dynamic_cast<T*>(it->layer.get())) continue;
    std::unique_ptr<T> taken(static_cast<T*>(it->layer.release()));
    taken->keepCount = 0;
    builtIn_.erase(it);
    return taken;
  }
  return nullptr;
}
template std::unique_ptr<QZ_GmapSeisEvt> CTerrovaDoc::TakeBuiltIn<QZ_GmapSeisEvt>();
template std::unique_ptr<QZ_GmapSeisNet> CTerrovaDoc::TakeBuiltIn<QZ_GmapSeisNet>();

void CTerrovaDoc::PlaceTideSiteAtMapCentre() {
  // The layers are made before the map is read: the tide layer's site is
  // then the centre of the map's region (its projection's centre when the
  // region is none), which the user may type over afterwards.
  QZ_GeoProj* p = GetProjection();
  if (!tideLayer_ || !p || tideLayer_->GetOptionRowCount() < 2) return;
  const float* g = p->GetRegionF();
  double lon = (double(g[QZ_GeoProj::kWest]) + g[QZ_GeoProj::kEast]) / 2;
  double lat = (double(g[QZ_GeoProj::kSouth]) + g[QZ_GeoProj::kNorth]) / 2;
  if (!(g[QZ_GeoProj::kWest] < g[QZ_GeoProj::kEast]) ||
      !(g[QZ_GeoProj::kSouth] < g[QZ_GeoProj::kNorth]) || !std::isfinite(lon) ||
      !std::isfinite(lat)) {
    const QZ_LonLat c = p->GetCentre();
    lon = c.lon, lat = c.lat;
  }
  QZ_OptionRow& site = tideLayer_->header.rows[1];
  site.value = lon, site.value2 = lat;
}

void CTerrovaDoc::ReturnBuiltIn(std::unique_ptr<QZ_Gmap> layer, const std::string& title) {
  if (!layer) return;
  // Back in its place among the built-in layers (after the earth model for
  // the station layer, after the station layer for the events).
  const bool events = dynamic_cast<QZ_GmapSeisEvt*>(layer.get()) != nullptr;
  std::size_t at = std::min<std::size_t>(builtIn_.size(), 2);
  if (events && at < builtIn_.size() && dynamic_cast<QZ_GmapSeisNet*>(builtIn_[at].layer.get()))
    ++at;
  builtIn_.insert(builtIn_.begin() + long(at), MapDocBuiltInEntry(std::move(layer), title, 0));
}

QZ_WaveData* CTerrovaDoc::GetWaveData() {
  QZ_GmapSeisEvt* events = SeismicEventLayer();
  return events ? events->GetWaveData() : nullptr;
}

int CTerrovaDoc::LoadWaveformData(const std::string& path, int mode) {
  const std::string name = ".." + (path.size() > 10 ? path.substr(path.size() - 10) : path);
  if (!StationNetworkLayer()) {
    auto net = std::make_unique<QZ_GmapSeisNet>("SeismicNet", name);
    net->SetPath("");
    builtIn_.insert(builtIn_.begin() + long(std::min<std::size_t>(builtIn_.size(), 2)),
                    MapDocBuiltInEntry(std::move(net), name, 0));
    SendHint(kMapHintStations);
  }
  if (!SeismicEventLayer()) {
    auto events = std::make_unique<QZ_GmapSeisEvt>("Seismic Events", name);
    events->SetPath("");
    events->SetSeisNetLayer(StationNetworkLayer());
    LinkEarthModel(events.get());
    ReturnBuiltIn(std::move(events), name);
  }
  if (mode == 2) {
    if (MapDocBuiltInOpener())
      MapDocBuiltInOpener()(this);
    else
      waveWindowWanted_ = true;
    return 1;
  }
  const int traces = LoadAndLinkWaveFile(path);
  if (traces > 0 && mode == 0) {
    if (MapDocBuiltInOpener())
      MapDocBuiltInOpener()(this);
    else
      waveWindowWanted_ = true;
  }
  return traces;
}

int CTerrovaDoc::LoadEventWaveform(int event) {
  // The event layer loads the record of that number of its event-file
  // series; it has nothing to load without a waveform set.
  QZ_GmapSeisEvt* events = SeismicEventLayer();
  if (events && events->LoadEventWaveform(event))
    SendHint(kMapHintEventWaves);
  else
    Tell("Can not found associated waveform data!");
  return 1;
}

int CTerrovaDoc::OpenWaveformsAsMap(const std::string& path) {
  const std::string name = ".." + (path.size() > 10 ? path.substr(path.size() - 10) : path);
  if (!StationNetworkLayer()) {
    auto net = std::make_unique<QZ_GmapSeisNet>("", "SeismicNet");
    builtIn_.insert(builtIn_.begin() + long(std::min<std::size_t>(builtIn_.size(), 2)),
                    MapDocBuiltInEntry(std::move(net), "SeismicNet", 0));
  }
  if (!SeismicEventLayer()) {
    auto events = std::make_unique<QZ_GmapSeisEvt>("", "Seismic Events");
    ReturnBuiltIn(std::move(events), "Seismic Events");
  }
  SeismicEventLayer()->SetSeisNetLayer(StationNetworkLayer());
  LinkEarthModel(SeismicEventLayer());
  if (QZ_GmapEarth* earth = GetEarthLayer()) {
    const std::string model = platform::FileDialog::AskOpen(
        "Select a velocity model, <Cancel> to use default!", "(*.vel)|*.vel||");
    if (!model.empty()) {
      if (earth->GetEarthModel() && earth->GetEarthModel()->ReadModelFile(model)) {
        earth->header.rows[4].hint = "Green function:: " + earth->GetEarthModel()->name;
        const std::size_t sep = model.find_last_of("/\\");
        earth->header.rows[12].kind = sep == std::string::npos ? "" : model.substr(0, sep + 1);
      } else {
        Tell("The velocity model could not be read: " + model);
      }
    }
  }
  if (LoadAndLinkWaveFile(path) <= 0) return 0;
  if (path.size() >= 4 && UpperAscii(path.substr(path.size() - 4)) == "SACS") {
    QZ_WaveData* set = GetWaveData();
    for (;;) {
      const std::string more =
          platform::FileDialog::AskOpen("Add another SACs", "(*.sacs)|*.sacs||");
      if (more.empty() || !set) break;
      // Added to the loaded set (not cleared first).
      if (set->ReadFile(more, 0) <= 0) Tell("no trace could be read from " + more);
    }
    if (set) {
      set->UpdateStations(1);
      QZ_GmapSeisEvt::InitWaveDisplay(*set);
    }
  }
  baseMap_ = std::make_unique<CBaseMap>("");
  baseMap_->SetRange(-180, 180, -90, 90, 9.0, 180.0, 0, 0, -1);
  baseMap_->SetVisible(1);
  baseMap_->SetProjection(0, 0, 0);
  KeepEmptyBaseMapEntry(-180, 180, -90, 90);
  title_ = path;
  note_ = name;
  SelectCurrentLayers();
  waveWindowWanted_ = true;
  return 1;
}
