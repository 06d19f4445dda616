#pragma once
// The layer kinds a model container can open: a registry that maps a file to
// the kind of map layer that reads it, and each kind to the factory that the
// folder defining the layer registers. The container (QZ_Mesh) never names a
// layer class; a folder adds its layers without an edit here.
//
// Every kind the container knows is listed in the registry from the start
// (name, file types, path tests, how a failed read is treated), so a file of
// a kind whose layer is not built yet gets a clear message naming the kind
// instead of being taken for an unknown type. A registration only supplies
// the factory of a listed kind, or adds a new kind.
//
// How a folder registers its layer, at namespace scope of one of its sources:
//
//   namespace {
//   std::unique_ptr<QZ_Gmap> MakeGps(const QZ_LayerRequest& r, std::string* why) {
//     auto layer = std::make_unique<QZ_GmapGPS>(r.path, "");
//     layer->ReadFile(0);  // the kind is appended whatever the read gives
//     return layer;
//   }
//   const QZ_LayerKindRegistration kGpsKind(QZ_LayerKinds::kGps, MakeGps);
//   }  // namespace
//
// A factory creates the layer and reads it (with r.proj for the kinds read
// with a projection, r.mode for point-set modes); it returns null, with the
// reason in *why, when the layer could not be read (the container then drops
// it). Kinds whose table says "kept whatever the read gives" return the layer
// anyway. The registration object must be kept by the linker: a static
// library drops a source file nothing else refers to. Put the registrations
// of layers reached only through this registry in a module of their own with
// REGISTERS (lv_module, e.g. a sub-folder "kinds/" of the layer folder: the
// maplayers library itself is linked plainly by the shell), or in a source
// file the program uses otherwise. Registering a kind twice replaces the
// first factory.
#include <memory>
#include <string>
#include <vector>

class QZ_Gmap;
class QZ_GeoProj;

// What a factory is asked to make.
struct QZ_LayerRequest {
  std::string path;                  // file of the layer; empty for computed layers
  std::string name;                  // file-name part of the path (or a given title)
  const QZ_GeoProj* proj = nullptr;  // region for layers read with a projection; may be null
  int mode = 0;                      // point-set mode (simulation layers), else 0
  // The model-file line that named the layer (map blocks); structure lines
  // take their survey origin "X=", "Y=", "Z=" and "lo=", "la=" from it.
  std::string line;
};

using QZ_LayerFactory = std::unique_ptr<QZ_Gmap> (*)(const QZ_LayerRequest& request,
                                                     std::string* why);

// What a creation gave.
struct QZ_LayerMade {
  enum Status {
    kCreated,     // layer holds the new layer
    kReadFailed,  // the factory could not read the file (message says why)
    kNotBuilt,    // the kind is known but no factory is registered yet
    kUnknown      // no kind takes this file (message says so)
  };
  Status status = kUnknown;
  std::unique_ptr<QZ_Gmap> layer;
  std::string kind;     // the kind's name; empty for kUnknown
  std::string message;  // empty for kCreated
};

class QZ_LayerKindRegistration {
public:
  // Supplies the factory of a kind listed in the registry (by name).
  QZ_LayerKindRegistration(const char* kind, QZ_LayerFactory factory);
  // Adds a new kind for files whose type (the last three characters of the
  // path, any case) is one of `types`; with `pathTests`, only for paths whose
  // file name (not the folders) contains one of those texts (case-sensitive).
  // Kinds with path tests are tried before kinds without for the same type;
  // otherwise the order of registration holds.
  QZ_LayerKindRegistration(const char* kind, std::vector<std::string> types,
                           QZ_LayerFactory factory, std::vector<std::string> pathTests = {});
};

namespace QZ_LayerKinds {

// The kinds the container knows (names as shown in messages).
inline constexpr const char* kTriangleMesh = "triangle mesh";      // txt, "tri_mesh"
inline constexpr const char* kGps = "GPS mesh";                    // txt, "GPS_" / "gps_"
inline constexpr const char* kSar = "SAR mesh";                    // txt, "SAR_" / "sar_"
// txt, "STRESS_" / "tress_" / "_STRINV" / "_strinv"
inline constexpr const char* kStress = "stress mesh";
inline constexpr const char* kTextMap = "geo-object text map";     // txt
inline constexpr const char* kMif = "MIF map";                     // mif
inline constexpr const char* kStructureLines = "structure lines";  // str
inline constexpr const char* kGriddedMesh = "gridded mesh";        // lem, xyz
inline constexpr const char* kImage = "image";                     // jpg, tif
inline constexpr const char* kMechanisms = "focal mechanisms";     // cmt, emt, ndk
// Kinds the container asks for by name (no file-type entry of their own).
inline constexpr const char* kQuakes = "earthquake catalogue";  // equ eqt ypo loc
inline constexpr const char* kQuakesMs = "earthquake catalogue (M.SEIS)";
inline constexpr const char* kPointSet = "point set";  // ps0
inline constexpr const char* kRiver = "river system";
inline constexpr const char* kUtility = "utility layer";
inline constexpr const char* kTide = "earth-tide layer";

// The kind that takes `path` by its type and path tests; empty when none.
std::string KindOf(const std::string& path);
// Creates and reads the layer for a file by its type; kUnknown when no kind
// takes it, kNotBuilt ("<kind> layers are not built yet: <path>") when the
// kind has no factory, kReadFailed when the factory refused the file.
QZ_LayerMade Create(const std::string& path, const QZ_GeoProj* proj = nullptr);
// The same for a kind named directly (the request is passed unchanged).
QZ_LayerMade CreateKind(const std::string& kind, const QZ_LayerRequest& request);
// True when the kind has a factory.
bool IsBuilt(const std::string& kind);
// Names of all kinds, in trial order (tests, help texts).
std::vector<std::string> Names();

}  // namespace QZ_LayerKinds
