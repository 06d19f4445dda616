// Raw CT slice files as the preparation dialog takes them: the side and the
// header length guessed from the file, the slice loaded, decoded by its kind
// letter, mapped through the levels and drawn.
// fuzz-deps: lv_tomography_ui lv_tomography lv_app lv_platform
#include <QApplication>
#include <cstdlib>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "tomography/ui/CtPrepDlg.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  // The slice and its neighbours in a folder of their own (FuzzFolder.h):
  // choosing a file lists the folder's files of the same kind.
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "slice0001.img");
  if (parts.empty()) return 0;
  static CPPCTimgDlg* dialog = new CPPCTimgDlg;
  (void)CPPCTimgDlg::SideForLength(static_cast<long long>(size));
  if (dialog->ChooseFile(parts[0].path)) dialog->LoadSlice();
  return 0;
}
