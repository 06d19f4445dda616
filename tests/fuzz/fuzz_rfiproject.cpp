// The receiver-function project on arbitrary bytes: the project text (first
// part) with the SAC files it names (further parts, FuzzFolder.h), read as
// the document reads it (two data lines, then the rest; "RFI_S" chooses the
// gradient layers); a project that reads is measured once at its ranges'
// midpoint with its predicted traces shown, and its H-kappa grid of a few
// points is run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "earth/ReceiverFunct.h"
#include "platform/Log.h"
#include "platform/Portable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "p.inv");
  if (parts.empty()) return 0;
  QZ_TextReader reader;
  QZ_File* f = reader.Open(parts[0].path);
  if (!f) return 0;
  char a[256], b[256];
  if (!ReadDataLine(a, f, 256) || !ReadDataLine(b, f, 256)) return 0;
  std::unique_ptr<QZ_ReceiverFunct> rf;
  if (std::strstr(b, "RFI_S"))
    rf = std::make_unique<QZ_ReceiverFunct_S>();
  else
    rf = std::make_unique<QZ_ReceiverFunct>();
  rf->projectPath = parts[0].path;
  rf->outputFolder = lv_fuzz::PartsFolder();
  if (!rf->ReadProject(f)) return 0;
  std::vector<float> mid((size_t)rf->nd);
  for (int i = 0; i < rf->nd; ++i) mid[i] = 0.5f * (rf->rangeMin[i] + rf->rangeMax[i]);
  rf->Misfit(mid.data(), true);
  rf->CopyPredictedToObserved();
  QZ_MultiVarObj table;
  if (table.Allocate(4, 4)) {
    QZ_RFLayer in[2] = {{0, 0, 0, 1450, 600}, {0, 4.5f, 1.8f, 1450, 600}};
    in[0].vp = 6.2f;
    rf->HKappaGrid(&table, in, "H=30, 40, 5", "K=1.7, 1.8, 0.05");
  }
  return 0;
}
