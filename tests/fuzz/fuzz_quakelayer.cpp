// The catalogue layer's readers: a catalogue loaded into the model
// container (QZ_Mesh::LoadQuakeLayer, plain and short-filter kinds, the
// mechanism kind for "cmt"/"emt"), read with a map projection's region, and
// more catalogues appended (directly and through the "Add events" dialog).
// The parts of the input are the catalogues (FuzzFolder.h); their names
// choose the layouts.
// fuzz-program: Lunavex
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/Mesh.h"
#include "platform/FileDialog.h"
#include "platform/Profile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::Profile::SetFolderForTests(lv_fuzz::PartsFolder() + "profile");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "events.eqt");
  if (parts.empty()) return 0;
  const std::string& first = parts[0].path;
  for (bool variant : {false, true}) {
    QZ_Mesh mesh;
    mesh.LoadQuakeLayer(first, false, variant);
    if (parts.size() > 1) mesh.LoadQuakeLayer(parts[1].path, true, !variant);
  }
  QZ_GeoProj proj(138, 36);
  proj.SetRegion(128, 148, 26, 46, -1000, 0);
  std::string why;
  std::unique_ptr<QZ_GmapPs_EQ> layer = QZ_CreateQuakeLayer(first, &proj, &why);
  if (!layer) layer = QZ_CreateQuakeLayer(first, nullptr, &why);
  if (!layer) return 0;
  layer->ReadFileWithProjection(&proj);
  for (std::size_t k = 1; k < parts.size(); ++k) {
    layer->AppendCatalogue(parts[k].path, (k & 1) ? &proj : nullptr);
    platform::FileDialogRecorder dialog;
    dialog.Answer(parts[k].path);
    layer->ImportFile(&proj, int(k & 1));
  }
  return 0;
}
