// The container's lists, ownership and the loading of layers by file type.
#include "maplayers/Mesh.h"

#include <algorithm>

#include "core/Tokens.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapVyrs.h"
#include "maplayers/LayerKinds.h"
#include "platform/Log.h"

namespace {

// The utility and tide layers come from their folders when those register
// them; until then plain layers with their titles hold their places.
std::unique_ptr<QZ_Gmap> MakeOwnLayer(const char* kind, const std::string& first,
                                      const std::string& second) {
  QZ_LayerRequest r;
  r.path = first;
  r.name = second;
  QZ_LayerMade made = QZ_LayerKinds::CreateKind(kind, r);
  if (made.layer) return std::move(made.layer);
  auto g = std::make_unique<QZ_Gmap>(first);
  if (first.empty()) g->SetTitle(kind);
  return g;
}

// A path shorter than three characters is used whole, as size() - 3 would wrap round and make
// substr throw. "a/B.EQU" gives "equ".
std::string TypeOf(const std::string& path) {
  return LowerAscii(path.size() >= 3 ? path.substr(path.size() - 3) : path);
}

}  // namespace

// The axis tables get their full size here. The container's two layers enter the extra list as raw
// pointers, utility first and tide second, while the unique_ptr members own them.
QZ_Mesh::QZ_Mesh() {
  xAxis.assign(kMaxX, 0.0);
  yTable.assign(kMaxY, 0.0);
  zAxis.assign(kMaxZ, 0.0);
  view_.projection = new QZ_GeoProj(view_.centreLon, view_.centreLat, "WGS 84");
  utility_ = std::make_unique<QZ_GmapVyrs>("GmapVyrs++", "");
  utility_->SetVisible(1);
  // The positive count marks the layer as kept, so emptying the extra list unlinks it without
  // deleting what utility_ owns.
  utility_->keepCount = 1;
  extraLayers_.push_back(utility_.get());
  tide_ = MakeOwnLayer(QZ_LayerKinds::kTide, "", "");
  tide_->keepCount = 1;
  extraLayers_.push_back(tide_.get());
  currentLayer = tide_.get();
}

QZ_Mesh::~QZ_Mesh() { Clear(); }

// Can run again from the destructor after an explicit call: the projection is nulled after its
// delete and the lists are left empty. The utility and tide layers leave the extra list here but
// live on until the members are destroyed.
void QZ_Mesh::Clear() {
  dem_.reset();
  delete view_.projection;
  view_.projection = nullptr;
  series1_.reset();
  series2_.reset();
  ReleaseObjects();
  ClearDemLayers();
  DeleteLayers(false);
  nodes.clear();
  nodes.shrink_to_fit();
}

// A count of zero or less reuses nodeCount, and extra nodes are never added to it: AllocNodes(100,
// 20) makes 120 nodes with nodeCount 100, and AllocNodes(0, 0) then makes 100. Earlier node values
// are lost either way.
int QZ_Mesh::AllocNodes(int n, int extra) {
  if (n > 0)
    nodeCount = n;
  else
    n = nodeCount;
  nodes.assign(std::size_t(std::max(0, n) + std::max(0, extra)), QZ_Point3F());
  return 1;
}

// ---- references and disposal ----

void QZ_Mesh::Forget(const QZ_Gmap* layer) {
  if (!layer) return;
  if (currentLayer == layer) currentLayer = nullptr;
  if (pickedLayer == layer) pickedLayer = nullptr;
  if (selectedLayer1 == layer) selectedLayer1 = nullptr;
  if (selectedLayer2 == layer) selectedLayer2 = nullptr;
  // This dereferences every layer still listed, so callers must take layers out of the lists
  // before deleting them.
  for (QZ_Gmap* g : layers_)
    if (g->nextLayer == layer) g->nextLayer = nullptr;
  for (QZ_Gmap* g : extraLayers_)
    if (g->nextLayer == layer) g->nextLayer = nullptr;
}

void QZ_Mesh::Dispose(QZ_Gmap* layer) {
  if (!layer) return;
  Forget(layer);
  // A kept layer survives its removal from the list, so whoever else holds it is then responsible
  // for it. Its link is cut because the next layer may be about to be deleted.
  if (layer->keepCount > 0 || layer == utility_.get() || layer == tide_.get()) {
    layer->nextLayer = nullptr;
    return;
  }
  delete layer;
}

void QZ_Mesh::SetMessage(const std::string& text) {
  message_ = text;
  if (!text.empty()) platform::LogText(platform::LogLevel::Warning, text);
}

int QZ_Mesh::AppendLayer(std::unique_ptr<QZ_Gmap> layer, bool extra) {
  // From here the list owns the layer through a raw pointer.
  QZ_Gmap* g = layer.release();
  (extra ? extraLayers_ : layers_).push_back(g);
  currentLayer = g;
  message_.clear();
  return 1;
}

// ---- loading ----

int QZ_Mesh::LoadQuakeLayer(const std::string& path, bool append, bool magnitudeVariant) {
  const char* kind = QZ_LayerKinds::kQuakes;
  // The file ending wins over magnitudeVariant, so a CMT or EMT file is read as focal mechanisms
  // even when the variant is asked for.
  if (EndsWithNoCase(path, "CMT") || EndsWithNoCase(path, "EMT"))
    kind = QZ_LayerKinds::kMechanisms;
  else if (magnitudeVariant)
    kind = QZ_LayerKinds::kQuakesMs;
  QZ_LayerRequest r;
  r.path = path;
  r.name = GetFileNamePart(path, false);
  r.proj = view_.projection;
  QZ_LayerMade made = QZ_LayerKinds::CreateKind(kind, r);
  if (!made.layer) {
    // Nothing is cleared for a layer that could not be made.
    SetMessage(made.message);
    return 0;
  }
  // This empties the catalogue list even of layers with a positive keep count; the extra list is
  // untouched.
  if (!append) DeleteLayers(false);
  return AppendLayer(std::move(made.layer), false);
}

int QZ_Mesh::LoadPointSetLayer(const std::string& path, bool append) {
  QZ_LayerRequest r;
  r.path = path;
  r.name = GetFileNamePart(path, false);
  r.proj = view_.projection;
  QZ_LayerMade made = QZ_LayerKinds::CreateKind(QZ_LayerKinds::kPointSet, r);
  if (!made.layer) {
    SetMessage(made.message);
    return 0;
  }
  if (!append) DeleteLayers(false);
  return AppendLayer(std::move(made.layer), false);
}

int QZ_Mesh::AddPointSetLayer(bool append, int mode, const std::string& name) {
  QZ_LayerRequest r;
  // The path stays empty for a computed layer, so a failure message names it by its title instead.
  r.name = name;
  r.mode = mode;
  r.proj = view_.projection;
  QZ_LayerMade made = QZ_LayerKinds::CreateKind(QZ_LayerKinds::kPointSet, r);
  if (!made.layer) {
    SetMessage(made.message);
    return 0;
  }
  if (!append) DeleteLayers(false);
  return AppendLayer(std::move(made.layer), false);
}

int QZ_Mesh::AddExtraLayer(QZ_Gmap* layer) {
  if (!layer) return 0;
  // Add a pointer only once: ReleaseObjects disposes of each entry, and a repeated one would be
  // deleted twice. Unlike AppendLayer, this leaves currentLayer and the message alone.
  extraLayers_.push_back(layer);
  return 1;
}

int QZ_Mesh::LoadLayerFile(const std::string& path, bool append) {
  if (!::FileExists(path)) {
    SetMessage("Cannot open the layer file " + path);
    return 0;
  }
  // The built-in catalogue and point-set kinds list no file types, so these endings are routed by
  // name before the registry is asked. They join layers_, while files made through Create join
  // extraLayers_.
  const std::string type = TypeOf(path);
  if (type == "equ" || type == "eqt" || type == "ypo" || type == "loc")
    return LoadQuakeLayer(path, append, false);
  if (type == "ps0") return LoadPointSetLayer(path, append);

  // The layer is made and read before anything is released, so a file of an
  // unknown type, of a kind not built yet or one that cannot be read changes
  // nothing.
  QZ_LayerMade made = QZ_LayerKinds::Create(path, view_.projection);
  if (!made.layer) {
    SetMessage(made.message);
    return 0;
  }
  // Replacing also takes the utility and tide layers out of the extra list, though they are not
  // freed.
  if (!append) ReleaseObjects();
  return AppendLayer(std::move(made.layer), true);
}

// ---- lists ----

QZ_Gmap* QZ_Mesh::GetLayerAt(int i) {
  return i >= 0 && i < int(layers_.size()) ? layers_[std::size_t(i)] : nullptr;
}

QZ_Gmap* QZ_Mesh::GetExtraLayerAt(int i) {
  return i >= 0 && i < int(extraLayers_.size()) ? extraLayers_[std::size_t(i)] : nullptr;
}

QZ_Dem* QZ_Mesh::GetEntryObjectAt(int i) {
  return i >= 0 && i < int(demLayers_.size()) ? demLayers_[std::size_t(i)].get() : nullptr;
}

int QZ_Mesh::AddDemLayer(std::shared_ptr<QZ_Dem> dem, bool append) {
  if (!append) ClearDemLayers();
  demLayers_.push_back(std::move(dem));
  return 1;
}

void QZ_Mesh::ClearDemLayers() { demLayers_.clear(); }

void QZ_Mesh::DeleteLayers(bool keepMarked) {
  std::vector<QZ_Gmap*> gone;
  std::vector<QZ_Gmap*> stay;
  // With keepMarked and keep counts 1, 0, 2, the first and third layers stay in their order and
  // the second goes. Without it, all go.
  for (QZ_Gmap* g : layers_) (keepMarked && g->keepCount != 0 ? stay : gone).push_back(g);
  // The list is replaced before the first delete, since Forget walks layers_ and would otherwise
  // read layers already freed by this loop.
  layers_ = std::move(stay);
  for (QZ_Gmap* g : gone) {
    Forget(g);
    // Not kept: DeleteLayers (false) deletes every layer of the list.
    if (g != utility_.get() && g != tide_.get()) delete g;
  }
}

void QZ_Mesh::ReleaseObjects() {
  std::vector<QZ_Gmap*> gone;
  // Swapping first leaves extraLayers_ empty while Forget walks it, so no layer deleted earlier in
  // the loop is touched.
  gone.swap(extraLayers_);
  for (QZ_Gmap* g : gone) Dispose(g);
}

QZ_Gmap* QZ_Mesh::ChainVisibleExtraLayers() {
  QZ_Gmap* first = nullptr;
  QZ_Gmap* previous = nullptr;
  for (QZ_Gmap* g : extraLayers_) {
    if (!g->IsVisible()) continue;
    // The old link is cleared so that the last visible layer ends the chain. With A and C visible
    // and B hidden, the result is A, C, null; B keeps its old link.
    g->nextLayer = nullptr;
    if (previous)
      previous->nextLayer = g;
    else
      first = g;
    previous = g;
  }
  return first;
}

// Joins the hits of all visible layers into one list by relinking the objects themselves, extra
// layers before catalogue layers. The result is null without a hit.
QZ_GeoObj* QZ_Mesh::PickAll(int x, int y, int flags) {
  QZ_GeoObj* head = nullptr;
  QZ_GeoObj* tail = nullptr;
  for (const auto* list : {&extraLayers_, &layers_})
    for (QZ_Gmap* g : *list) {
      if (!g->IsVisible()) continue;
      QZ_GeoObj* chain = g->FindObjectsNear(x, y, flags);
      if (!chain) continue;
      if (!head) {
        // Set for the first layer with a hit; if nothing is hit, the earlier pick remains.
        pickedLayer = g;
        head = chain;
      } else {
        tail->SetNext(chain);
      }
      tail = chain;
      // A chain ends at its last object; guard against a loop back into it.
      int guard = 0;
      while (tail->GetNext() && tail->GetNext() != head && ++guard < 10000000)
        tail = tail->GetNext();
      // Ends the list at tail, which breaks a loop back to head and gives the next layer's chain a
      // place to be attached.
      tail->SetNext(nullptr);
    }
  return head;
}

void QZ_Mesh::SetPSdata(std::shared_ptr<QZ_PSdata> s1, std::shared_ptr<QZ_PSdata> s2) {
  // The former series are freed here unless someone still shares them through SharedPSdata1 or
  // SharedPSdata2.
  series1_ = std::move(s1);
  series2_ = std::move(s2);
}
