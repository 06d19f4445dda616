// Saving a waveform set by the last three letters of the path.
#include <cctype>

#include "core/Tokens.h"
#include "platform/Portable.h"
#include "waveform/Gse2.h"
#include "waveform/WaveData.h"

int QZ_WaveData::ExportByExtension(const std::string& path, int option, int first, int count) {
  const std::string ext = UpperAscii(path.size() >= 3 ? path.substr(path.size() - 3) : path);
  int result;
  // The set stays modified unless the writer reports success.
  if (ext == "TXT") {
    result = option == 1 ? WriteTextFile(path, first, count) : WriteTabTextFile(path, first, count);
    if (result == 0) return 0;
  } else if (ext == "GSE") {
    result = WriteGse21File(path, *this, first, count, "CM6");
    if (result == 0) return 0;
  } else if (ext == "SAC") {
    int failures = 0;
    result = ExportSacFiles(platform::FolderOf(path), this, first, count, -1, &failures);
    if (failures) return result;
  } else if (ext == "ACS") {
    result = ExportSacs(path, this, first, count, -1, 1, 0);  // 0 is success here
    if (result != 0) return result;
  } else {
    std::string sg2 = (path.size() >= 3 ? path.substr(0, path.size() - 3) : path) + "sg2";
    int code = outputFormat == 1 ? 1 : outputFormat == 2 ? 2 : 4;
    result = WriteSeg2File(sg2, first, count, code);
    if (result == 0) return 0;
  }
  modified = 0;
  return result;
}
