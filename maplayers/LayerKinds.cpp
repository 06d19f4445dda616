#include "maplayers/LayerKinds.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/Tokens.h"
#include "maplayers/Gmap.h"

namespace {

struct Kind {
  std::string name;
  std::vector<std::string> types;      // lower case, three characters
  std::vector<std::string> pathTests;  // any one must be in the file name
  QZ_LayerFactory factory = nullptr;
};

// The geo-object text map is the base layer of this folder: it is built here.
std::unique_ptr<QZ_Gmap> MakeTextMap(const QZ_LayerRequest& r, std::string* why) {
  auto layer = std::make_unique<QZ_Gmap>(r.path);
  if (!layer->ReadFile(0)) {
    if (why) *why = layer->LastError().empty() ? "not a geo-object text map" : layer->LastError();
    return nullptr;
  }
  return layer;
}

// The kinds the container knows, in the order the file types are tried.
std::vector<Kind> MakeKinds() {
  using namespace QZ_LayerKinds;
  return {
      {kTriangleMesh, {"txt"}, {"tri_mesh"}, nullptr},
      {kGps, {"txt"}, {"GPS_", "gps_"}, nullptr},
      {kSar, {"txt"}, {"SAR_", "sar_"}, nullptr},
      // The stress inversion writes its stations as "<base>_uncert_STRINV.txt".
      {kStress, {"txt"}, {"STRESS_", "tress_", "_STRINV", "_strinv"}, nullptr},
      {kTextMap, {"txt"}, {}, MakeTextMap},
      {kMif, {"mif", "kml"}, {}, nullptr},
      {kStructureLines, {"str"}, {}, nullptr},
      {kGriddedMesh, {"lem", "xyz"}, {}, nullptr},
      {kImage, {"jpg", "tif"}, {}, nullptr},
      {kMechanisms, {"cmt", "emt", "ndk"}, {}, nullptr},
      {kQuakes, {}, {}, nullptr},
      {kQuakesMs, {}, {}, nullptr},
      {kPointSet, {}, {}, nullptr},
      {kRiver, {}, {}, nullptr},
      {kUtility, {}, {}, nullptr},
      {kTide, {}, {}, nullptr},
  };
}

// Registrations run during static initialisation in any order, so the table
// is made on first use.
std::vector<Kind>& Kinds() {
  static std::vector<Kind> kinds = MakeKinds();
  return kinds;
}

Kind* Find(const std::string& name) {
  for (Kind& k : Kinds())
    if (k.name == name) return &k;
  return nullptr;
}

const Kind* Match(const std::string& path) {
  if (path.size() < 3) return nullptr;
  const std::string type = LowerAscii(path.substr(path.size() - 3));
  // The name tests look at the file name only: a folder such as "Stress_2020/"
  // says nothing about the files in it.
  const std::string name = GetFileNamePart(path, false);
  // Kinds with path tests first, then the plain ones, each in table order.
  for (int pass = 0; pass < 2; ++pass)
    for (const Kind& k : Kinds()) {
      if ((pass == 0) == k.pathTests.empty()) continue;
      if (std::find(k.types.begin(), k.types.end(), type) == k.types.end()) continue;
      if (pass == 0 &&
          std::none_of(k.pathTests.begin(), k.pathTests.end(),
                       [&](const std::string& t) { return name.find(t) != std::string::npos; }))
        continue;
      return &k;
    }
  return nullptr;
}

QZ_LayerMade Make(const Kind& k, const QZ_LayerRequest& request) {
  QZ_LayerMade out;
  out.kind = k.name;
  const std::string what = request.path.empty() ? request.name : request.path;
  if (!k.factory) {
    out.status = QZ_LayerMade::kNotBuilt;
    out.message = k.name + " layers are not built yet: " + what;
    return out;
  }
  std::string why;
  out.layer = k.factory(request, &why);
  if (!out.layer) {
    out.status = QZ_LayerMade::kReadFailed;
    const bool vowel = !k.name.empty() && std::strchr("aeiouAEIOU", k.name[0]) != nullptr;
    out.message = "Cannot read " + what + (vowel ? " as an " : " as a ") + k.name + " layer" +
                  (why.empty() ? std::string() : ": " + why);
    return out;
  }
  out.status = QZ_LayerMade::kCreated;
  return out;
}

}  // namespace

QZ_LayerKindRegistration::QZ_LayerKindRegistration(const char* kind, QZ_LayerFactory factory) {
  if (!kind) return;
  if (Kind* k = Find(kind)) {
    k->factory = factory;
  } else {
    Kinds().push_back({kind, {}, {}, factory});
  }
}

QZ_LayerKindRegistration::QZ_LayerKindRegistration(const char* kind, std::vector<std::string> types,
                                                   QZ_LayerFactory factory,
                                                   std::vector<std::string> pathTests) {
  if (!kind) return;
  for (std::string& t : types) t = LowerAscii(t);
  if (Kind* k = Find(kind)) {
    k->types = std::move(types);
    k->pathTests = std::move(pathTests);
    k->factory = factory;
  } else {
    Kinds().push_back({kind, std::move(types), std::move(pathTests), factory});
  }
}

namespace QZ_LayerKinds {

std::string KindOf(const std::string& path) {
  const Kind* k = Match(path);
  return k ? k->name : std::string();
}

QZ_LayerMade Create(const std::string& path, const QZ_GeoProj* proj) {
  const Kind* k = Match(path);
  if (!k) {
    QZ_LayerMade out;
    out.status = QZ_LayerMade::kUnknown;
    out.message = "No map layer reads files of this type: " + path;
    return out;
  }
  QZ_LayerRequest request;
  request.path = path;
  request.name = GetFileNamePart(path, false);
  request.proj = proj;
  return Make(*k, request);
}

QZ_LayerMade CreateKind(const std::string& kind, const QZ_LayerRequest& request) {
  if (const Kind* k = Find(kind)) return Make(*k, request);
  QZ_LayerMade out;
  out.status = QZ_LayerMade::kUnknown;
  out.message = "No map layer kind \"" + kind + "\"";
  return out;
}

bool IsBuilt(const std::string& kind) {
  const Kind* k = Find(kind);
  return k && k->factory;
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const Kind& k : Kinds()) out.push_back(k.name);
  return out;
}

}  // namespace QZ_LayerKinds
