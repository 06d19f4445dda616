// Registers the layers of this folder with the layer-kind registry, so that a
// model container opens them by file type: gridded meshes ("lem", "xyz"),
// earthquake catalogues ("eqt", "equ", "ypo", "loc" and the import's
// layouts, also the short-filter variant) and point series ("ps0", and the
// simulation layers a module adds by name), triangle meshes ("txt" files
// whose path holds "tri_mesh"), georeferenced pictures ("jpg", "tif"), MIF
// and KML line work ("mif", "kml"), structure lines ("str"), rivers (a model's
// "RIVER" lines and river files).
//
// The container's re-projection hook (QZ_Mesh::SetPointSetProjector) is left
// unset on purpose: the catalogue and point-set layers filter their events
// with the view's projection in their own Draw, so a hook would only repeat
// that pass for every drawing.
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GmapMif.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/GmapStr.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/GmapRiverSys.h"
#include "maplayers/GmapTriMesh.h"
#include "maplayers/LayerKinds.h"

namespace {

std::unique_ptr<QZ_Gmap> MakeGriddedMesh(const QZ_LayerRequest& r, std::string* why) {
  return makeMeshLayerFromFile(r.path, why);
}

std::unique_ptr<QZ_Gmap> MakeQuakes(const QZ_LayerRequest& r, std::string* why) {
  return QZ_CreateQuakeLayer(r.path, r.proj, why);
}

// The short-filter variant reads as the full catalogue layer does.
std::unique_ptr<QZ_Gmap> MakeQuakesMs(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapPs_EQ_Ms>(r.path, GetFileNamePart(r.path, false));
  const int ok = r.proj ? layer->ReadFileWithProjection(r.proj) : layer->ReadFile(0);
  if (!ok) {
    if (why) *why = layer->LastError().empty() ? "no event in " + r.path : layer->LastError();
    return nullptr;
  }
  return layer;
}

// A PSDATA01 point series; with an empty path the simulation layer of the
// given name and mode, whose read succeeds at once.
std::unique_ptr<QZ_Gmap> MakePointSeries(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapPs_>(r.path, r.name);
  layer->mode = r.mode;
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError().empty() ? "no point in " + r.path : layer->LastError();
    return nullptr;
  }
  return layer;
}

// Scattered-point text maps; an unreadable file or one without points is
// refused with the reader's reason instead of becoming an empty layer.
std::unique_ptr<QZ_Gmap> MakeTriangleMesh(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapTriMesh>(r.path);
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError().empty() ? "no point in " + r.path : layer->LastError();
    return nullptr;
  }
  return layer;
}

// A picture with its box; a damaged or unreadable one is refused with the
// reader's reason. Image layers carry the kind code 4 of image and grid
// layers, which sends them to a map's base images.
std::unique_ptr<QZ_Gmap> MakeImage(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapImg>(r.path);
  if (!layer->LoadImage()) {
    if (why) *why = layer->LastError();
    return nullptr;
  }
  layer->kind = 4;
  return layer;
}

// Station velocity files; one that cannot be read or holds no station is
// refused with the reader's reason instead of becoming an empty layer.
std::unique_ptr<QZ_Gmap> MakeGps(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapGPS>(r.path, "");
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError();
    return nullptr;
  }
  return layer;
}

// MIF (with its MID beside it) and KML line work.
std::unique_ptr<QZ_Gmap> MakeMif(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapMif>(r.path, r.name);
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError();
    return nullptr;
  }
  return layer;
}

// SAR line-of-sight points and stress-inversion stations, refused likewise.
template <class Layer>
std::unique_ptr<QZ_Gmap> MakeScattered(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<Layer>(r.path, "");
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError().empty() ? "no point in " + r.path : layer->LastError();
    return nullptr;
  }
  return layer;
}

// Structure lines; a model's map line may give the survey origin.
std::unique_ptr<QZ_Gmap> MakeStructureLines(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapStr>(r.path, r.name);
  if (!r.line.empty()) layer->TakeOriginKeys(r.line);
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError();
    return nullptr;
  }
  return layer;
}

// A river file, or a project naming river files.
std::unique_ptr<QZ_Gmap> MakeRiver(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_GmapRiverSys>(r.path);
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError();
    return nullptr;
  }
  return layer;
}

const QZ_LayerKindRegistration kGpsKind(QZ_LayerKinds::kGps, MakeGps);
const QZ_LayerKindRegistration kSarKind(QZ_LayerKinds::kSar, MakeScattered<QZ_GmapSAR>);
const QZ_LayerKindRegistration kStressKind(QZ_LayerKinds::kStress, MakeScattered<QZ_GmapStress>);
const QZ_LayerKindRegistration kImageKind(QZ_LayerKinds::kImage, MakeImage);
const QZ_LayerKindRegistration kRiverKind(QZ_LayerKinds::kRiver, MakeRiver);
const QZ_LayerKindRegistration kStrKind(QZ_LayerKinds::kStructureLines, MakeStructureLines);
const QZ_LayerKindRegistration kMifKind(QZ_LayerKinds::kMif, MakeMif);
const QZ_LayerKindRegistration kTriMeshKind(QZ_LayerKinds::kTriangleMesh, MakeTriangleMesh);
const QZ_LayerKindRegistration kMeshKind(QZ_LayerKinds::kGriddedMesh, MakeGriddedMesh);
const QZ_LayerKindRegistration kQuakeKind(QZ_LayerKinds::kQuakes, MakeQuakes);
const QZ_LayerKindRegistration kQuakeMsKind(QZ_LayerKinds::kQuakesMs, MakeQuakesMs);
const QZ_LayerKindRegistration kPointSetKind(QZ_LayerKinds::kPointSet, MakePointSeries);

}  // namespace
