// The map document's seismic layers: the event layer ("Seismic Events") and
// the station-network layer ("Seis Net"), made on demand, linked to each
// other, and the files that go to them.
#include <memory>

#include "core/Tokens.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "platform/Log.h"

namespace {
constexpr const char* kSeisEvtKind = "seismic event";
constexpr const char* kSeisNetKind = "station network";
}  // namespace

QZ_GmapSeisEvt* CTerrovaDoc::SeismicEventLayer() const {
  for (const QZ_MapLayer& l : lists_[kObjectMaps])
    if (auto* g = dynamic_cast<QZ_GmapSeisEvt*>(l.layer.get())) return g;
  return nullptr;
}

QZ_GmapSeisNet* CTerrovaDoc::StationNetworkLayer() const {
  for (const QZ_MapLayer& l : lists_[kObjectMaps])
    if (auto* g = dynamic_cast<QZ_GmapSeisNet*>(l.layer.get())) return g;
  return nullptr;
}

QZ_GmapSeisNet* CTerrovaDoc::EnsureStationNetworkLayer() {
  if (QZ_GmapSeisNet* n = StationNetworkLayer()) return n;
  return PlaceStationNetwork(std::make_unique<QZ_GmapSeisNet>("", "Seis Net"), "");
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

int CTerrovaDoc::AddPhaseFile(const std::string& path, const std::string& title, int shown) {
  // Both layers join the map only when the file gives events.
  QZ_GmapSeisNet* net = StationNetworkLayer();
  std::unique_ptr<QZ_GmapSeisNet> newNet;
  if (!net) {
    newNet = std::make_unique<QZ_GmapSeisNet>("", "Seis Net");
    net = newNet.get();
  }
  QZ_GmapSeisEvt* layer = SeismicEventLayer();
  std::unique_ptr<QZ_GmapSeisEvt> made;
  if (!layer) {
    made = std::make_unique<QZ_GmapSeisEvt>(path, "Seismic Events");
    layer = made.get();
  }
  layer->SetSeisNetLayer(net);
  if (!layer->ReadEventsAndPhases(path, nullptr)) {
    if (made == nullptr && newNet) layer->SetSeisNetLayer(StationNetworkLayer());
    Tell(layer->LastError().empty() ? "no event in " + path : layer->LastError());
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
  active_ = layer;
  return 1;
}

int CTerrovaDoc::AddStationFile(const std::string& path, const std::string& title, int shown) {
  QZ_GmapSeisNet* net = StationNetworkLayer();
  if (!net) {
    auto fresh = std::make_unique<QZ_GmapSeisNet>(path, "Seis Net");
    if (!fresh->ReadStationFile(path)) {
      Tell(fresh->LastError().empty() ? "no station in " + path : fresh->LastError());
      return 0;
    }
    fresh->SetVisible(shown);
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

int CTerrovaDoc::LoadSacFileSet(const std::vector<std::string>& paths) {
  return paths.empty() ? 0 : LoadWaves(paths, true);
}

int CTerrovaDoc::LoadWaves(const std::vector<std::string>& paths, bool sacSet) {
  // The layers join the map only when the file gives traces.
  QZ_GmapSeisEvt* layer = SeismicEventLayer();
  std::unique_ptr<QZ_GmapSeisEvt> made;
  if (!layer) {
    // The layer of a waveform load keeps no catalogue file of its own.
    made = std::make_unique<QZ_GmapSeisEvt>("", "Seismic Events");
    layer = made.get();
  }
  // A loaded record links to the catalogue event it holds, if any.
  const int traces = sacSet ? layer->LoadSacFileSet(paths)
                            : layer->LinkWaveformsToEvent(paths.front(), 1023, 0, 0);
  if (traces <= 0) {
    Tell(layer->LastError());
    return 0;
  }
  QZ_GmapSeisNet* net = EnsureStationNetworkLayer();
  if (made) {
    QZ_Gmap* active = active_;
    if (!Place(std::move(made), kSeisEvtKind, "[EQPHASE_MAP]", "", "Seismic Events", 1)) return 0;
    active_ = active;
    layer->SetTitle("Seismic Events");
  }
  layer->SetSeisNetLayer(net);
  return traces;
}
