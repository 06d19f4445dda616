// Placeholder of the survey disc readers until their implementation comes
// in: every reader refuses with a message that says so.
#include "maplayers/GsiMesh.h"

namespace gsi_mesh {

namespace {
constexpr const char* kNotBuilt =
    "the readers of the survey's elevation mesh files are not built yet";
}

bool Parse(std::string_view, QZ_GsiMeshFile& out, std::string* why) {
  out = QZ_GsiMeshFile{};
  if (why) *why = kNotBuilt;
  return false;
}

bool ReadFile(const std::string& path, QZ_GsiMeshFile& out, std::string* why) {
  (void)path;
  return Parse({}, out, why);
}

std::vector<std::string> ReadIndex(const std::string& path, std::string* why) {
  if (why) *why = path + ": " + kNotBuilt;
  return {};
}

bool PrimaryMeshBox(const std::string&, double&, double&, double&, double&) { return false; }

int AssembleSheet(const std::string&, const std::string&, std::vector<std::int16_t>& grid) {
  grid.clear();
  return 0;
}

bool WriteShortLem(const std::string&, int, int, int, const std::vector<std::int16_t>&,
                   std::string* why) {
  if (why) *why = kNotBuilt;
  return false;
}

}  // namespace gsi_mesh
