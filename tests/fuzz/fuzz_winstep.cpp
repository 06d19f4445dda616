// Stepping through WIN and WIN32 files: a recorder's minute files
// (<station>/DATA/SHORT/YYMMDD/YYMMDDhh/YYMMDDhh.mm with the station's
// channel table), the minutes of several station folders merged, and WIN32
// files named by their minute (YYYYMMDDhhmm...cnt beside their ".ch"),
// read and then stepped on (next file, the next and the previous event).
// The parts of the input make the folder (FuzzFolder.h); the first part is
// the file opened first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "platform/Log.h"
#include "waveform/WaveDataWin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::LogRecorder quiet;
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts =
      lv_fuzz::WriteParts(data, size, "ST01/DATA/SHORT/260101/26010100/26010100.00");
  if (parts.empty()) return 0;
  const std::string& first = parts[0].path;
  if (first.size() >= 3 && first.compare(first.size() - 3, 3, "cnt") == 0) {
    QZ_WaveDataW32 set;
    if (set.ReadFile(first, 1)) {
      set.LoadNextFile();
      set.LoadEvent(1, 0);
      set.LoadEvent(-2, 0);
    }
    return 0;
  }
  {
    QZ_WaveDataWin set;
    if (set.ReadFile(first, 1)) {
      set.LoadNextFile();
      set.LoadNextFile();
      set.LoadEvent(1, 0);
      set.LoadEvent(-1, 0);
    }
  }
  // The same minute from every station folder: the minute of the file's
  // name (YYMMDDhh.mm).
  if (first.size() >= 11) {
    std::string minute = first.substr(first.size() - 11);
    minute.erase(8, 1);
    QZ_WaveDataWin merged;
    std::string root = lv_fuzz::PartsFolder();
    if (merged.GetDataFilePath(root, minute, 2)) {
      merged.LoadNextFile();
      merged.LoadEvent(1, 0);
      merged.LoadEvent(-1, 0);
    }
  }
  return 0;
}
