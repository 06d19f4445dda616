// Saving a waveform set by the last three letters of the path.
#include <cctype>
#include <cstdio>

#include "platform/Log.h"
#include "platform/Portable.h"
#include "waveform/WaveData.h"

int QZ_WaveData::ExportByExtension(const std::string& path, int /*option*/, int first, int count) {
  std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  for (char& c : ext) c = (char)std::toupper((unsigned char)c);
  int result;
  if (ext == "SAC") {
    int failures = 0;
    result = ExportSacFiles(platform::FolderOf(path), this, first, count, -1, &failures);
    if (failures) return result;  // the set stays modified
  } else if (ext == "ACS") {
    result = ExportSacs(path, this, first, count, -1, 1, 0);
    if (result != 0) return result;
  } else {
    // The text, GSE2.1 and SEG-2 writers are not part of this library yet.
    platform::Log(platform::LogLevel::Warning, "No writer for %s", path.c_str());
    return 0;
  }
  modified = 0;
  return result;
}
