// Elevation mesh files of the survey's data discs: a mesh file's text and
// the disc's mesh index, through their readers.
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "maplayers/GsiMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  QZ_GsiMeshFile mesh;
  std::string why;
  if (gsi_mesh::Parse(std::string_view(reinterpret_cast<const char*>(data), size), mesh, &why) &&
      mesh.values.size() != std::size_t(mesh.columns) * std::size_t(mesh.rows))
    __builtin_trap();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".CSV");
  gsi_mesh::ReadIndex(path, &why);
  return 0;
}
