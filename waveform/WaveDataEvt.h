#pragma once
// Waveform sets of the acoustic-emission family and EVT event files: one
// recorded event of a multi-station network, a header, a record per
// recording unit with its components, then the samples second by second.
#include <cstddef>
#include <cstdint>
#include <string>

#include "waveform/WaveData.h"

// The acoustic-emission set, base of the SEG-2 set.
class QZ_WaveDataAE : public QZ_WaveData {
public:
  QZ_WaveDataAE() { dataKind = 1; }
  ~QZ_WaveDataAE() override = default;
};

// Decodes n samples of `bits` bits (4: two a byte, high half first; 8, 16,
// 32; 24: four bytes each) from p, which holds avail bytes. Returns the bytes
// taken, or -1 for another bit count or too few bytes.
int ReadEvtSamples(const uint8_t* p, size_t avail, float* out, int n, int bits);

class QZ_WaveDataEVT : public QZ_WaveData {
public:
  QZ_WaveDataEVT() { dataKind = 0; }
  ~QZ_WaveDataEVT() override = default;
  // Reads an EVT file; 1 when read, 0 (with a logged message, the set as it
  // was) when the file cannot be opened or is not an EVT file.
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;
  int ReadEvtFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0);
  // Files whose identification is not "digital event": the TD variant,
  // which is refused with a message (0).
  int ReadEvtTdFile(const std::string& path);
  int ReadEvtBytes(const uint8_t* data, size_t size, const std::string& path, int clear);

  int largestRate = 0;  // samples per second, of the file read last
};
