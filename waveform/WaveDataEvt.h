#pragma once
// Waveform sets of the acoustic-emission family and EVT event files: one
// recorded event of a multi-station network, a header, a record per
// recording unit with its components, then the samples second by second.
#include <string>

#include "waveform/WaveData.h"

// The acoustic-emission set, base of the SEG-2 set.
class QZ_WaveDataAE : public QZ_WaveData {
public:
  QZ_WaveDataAE() { dataKind = 1; }
  ~QZ_WaveDataAE() override = default;
};

class QZ_WaveDataEVT : public QZ_WaveData {
public:
  QZ_WaveDataEVT() { dataKind = 0; }
  ~QZ_WaveDataEVT() override = default;
  // Reads an EVT file; 1 when read, 0 (with a logged message, the set as it
  // was) when the file cannot be opened or is not an EVT file.
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;
  int ReadEvtBytes(const uint8_t* data, size_t size, const std::string& path, int clear);

  int largestRate = 0;  // samples per second, of the file read last
};
