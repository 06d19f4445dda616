#pragma once
// Waveform sets read from SAC files: one file as one trace with its station
// (whole, a time window, or a window around a time), and the ".sacs" set of
// many SAC records in one file.
#include <memory>
#include <string>
#include <vector>

#include "waveform/WaveData.h"

// SAC files kept open between window reads, for one thread: many windows cut
// from the same records open each file and read its header once. The files
// are closed by Clear and at the end; at most 256 are kept (a read of
// another file opens it for that read alone).
class QZ_SacOpenFiles {
public:
  QZ_SacOpenFiles();
  ~QZ_SacOpenFiles();
  QZ_SacOpenFiles(const QZ_SacOpenFiles&) = delete;
  QZ_SacOpenFiles& operator=(const QZ_SacOpenFiles&) = delete;
  void Clear();
  struct Files;
  std::unique_ptr<Files> files;
};

class QZ_WaveDataSAC : public QZ_WaveData {
public:
  QZ_WaveDataSAC() { dataKind = 2; }

  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;
  int ExtractWindow(const std::string& path, int clear, double start, float length) override;
  int ExtractAroundTime(const std::string& path, int clear, double reference, float lead,
                        float length) override;
  // The same, the file taken from (or kept in) open.
  int ExtractAroundTime(const std::string& path, int clear, double reference, float lead,
                        float length, QZ_SacOpenFiles& open);

protected:
  int ReadWindow(const std::string& path, int clear, double start, float lead, float length,
                 bool around, QZ_SacOpenFiles* open = nullptr);
};

// A SAC set in memory (headers and sample arrays) besides the waveform set.
// Sample arrays are allocated with malloc and released with free, so callers
// that put their own arrays into the table allocate them the same way.
class QZ_WaveDataSAC_Ex : public QZ_WaveDataSAC {
public:
  QZ_WaveDataSAC_Ex() = default;
  ~QZ_WaveDataSAC_Ex() override;

  void AllocSacSet(int n);
  void FreeSacSet();
  int ReadSacsFile(const std::string& path);
  int WriteSacsFile(const std::string& path) const;
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;

  int recordCount = 0;
  std::vector<QZ_SacHeader> sacHeaders;
  std::vector<float*> sacData;
};
