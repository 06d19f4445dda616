// fuzz-deps: lv_app
// The online samples' list file, read by the samples dialog.
#include <QApplication>
#include <cstdlib>

#include "FuzzInput.h"
#include "app/DialogList.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  CDialogList dlg;
  dlg.ReadList(path);
  return 0;
}
