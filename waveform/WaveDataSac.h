#pragma once
// Waveform sets read from SAC files: one file as one trace with its station
// (whole, a time window, or a window around a time), and the ".sacs" set of
// many SAC records in one file.
#include <string>
#include <vector>

#include "waveform/WaveData.h"

class QZ_WaveDataSAC : public QZ_WaveData {
public:
  QZ_WaveDataSAC() { dataKind = 2; }

  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;
  int ExtractWindow(const std::string& path, int clear, double start, float length) override;
  int ExtractAroundTime(const std::string& path, int clear, double reference, float lead,
                        float length) override;

protected:
  int ReadWindow(const std::string& path, int clear, double start, float lead, float length,
                 bool around);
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
