#pragma once
// Waveform sets read from miniSEED files: one trace per network, station,
// location and channel, its records placed by their start times whatever
// their order and length in the file; gaps and overlaps are reported.
#include <cstdint>
#include <string>
#include <vector>

#include "waveform/WaveData.h"

// A break in a channel's record series: a gap (samples > 0, filled by
// interpolation), an overlap (samples < 0, the later copy dropped) or a
// gap too long to fill (the series goes on in a new trace; split true).
struct QZ_SeedBreak {
  std::string id;     // "NET.STA.LOC.CHA"
  double julian = 0;  // where the break begins
  int64_t samples = 0;
  bool split = false;
};

class QZ_WaveDataSeed : public QZ_WaveData {
public:
  QZ_WaveDataSeed() { dataKind = 2; }

  // Reads a miniSEED file; clear > 0 empties the set first, 0 appends the
  // file's traces. Returns 1 when at least one trace was read; 0 with a
  // logged message otherwise (the set keeps what it held).
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;

  // Decodes a miniSEED image held in memory into new traces of the set.
  // name is used in messages and the set note.
  int DecodeMiniSeed(const uint8_t* data, size_t size, const std::string& name);

  // Breaks found by the last read, and records refused by it.
  std::vector<QZ_SeedBreak> breaks;
  int refusedRecords = 0;
  int decodedRecords = 0;
};
