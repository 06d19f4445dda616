// The map program's table of file kinds on arbitrary bytes: the input's
// first line is the file's name (as a user's file may be called anything),
// the rest its content, which the table looks at only where the name does
// not decide; the layer and vector kinds of the same name and the bulletin
// layout follow.
// fuzz-deps: lv_mapapp lv_platform
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "mapapp/FileKinds.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "file.dat");
  for (const lv_fuzz::FolderPart& p : parts) {
    (void)QZ_FileKinds::KindOf(p.path);
    (void)QZ_FileKinds::LayerKind("", p.path);
    (void)QZ_FileKinds::VectorKind("", p.path, p.name);
    (void)QZ_FileKinds::IsNaviFile("", p.path);
    (void)QZ_FileKinds::EventLayout(p.name);
    (void)QZ_FileKinds::IsSacSetMember(p.path);
  }
  return 0;
}
