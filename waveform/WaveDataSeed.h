#pragma once
// Waveform sets read from SEED volumes (control headers with stations,
// channels, units and sensitivities, then data records) and from data-only
// miniSEED files: one trace per network, station, location and channel, its
// records placed by their start times whatever their order and length in the
// file; gaps and overlaps are reported.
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

// One channel of a volume's station headers (blockette 52), with its
// sensitivity (blockette 58, stage 0) and the station it belongs to.
struct QZ_SeedChannel {
  std::string location, channel;
  int subchannel = 0, instrument = 0;
  std::string comment;
  int signalUnit = 0, calibrationUnit = 0;
  double latitude = 0, longitude = 0;
  float elevation = 0, depth = 0, azimuth = 0, dip = 0;
  int formatCode = 0, recordExponent = 0;
  float sampleRate = 0, clockDrift = 0;
  int comments = 0;
  double sensitivity = 1.0;
  float sensitivityFrequency = 1.0f;
  std::string network, station;  // trailing blanks removed
  std::string key;               // network + station
  bool bigEndian = true;         // word order of the station's data
};

class QZ_WaveDataSeed : public QZ_WaveData {
public:
  QZ_WaveDataSeed() { dataKind = 2; }

  // Reads a miniSEED file; clear > 0 empties the set first, 0 appends the
  // file's traces. Returns 1 when at least one trace was read; 0 with a
  // logged message otherwise (the set keeps what it held).
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;

  // Reads the file (the set emptied first) and keeps of every trace the
  // window of `length` seconds from `start` seconds after the set's start;
  // returns how many such windows, each half a length after the one before,
  // the data hold from `start` on (the next call may start half a length
  // later), or 0 (the set as it was) when the file cannot be read or the
  // window holds no sample.
  int ScanWindows(const std::string& path, float start, float length) override;

  // Decodes a miniSEED image held in memory into new traces of the set.
  // name is used in messages and the set note.
  int DecodeMiniSeed(const uint8_t* data, size_t size, const std::string& name);
  // Decodes a SEED volume held in memory: its control headers, then its
  // data records, each tied to the channel its station header gives.
  int DecodeVolume(const uint8_t* data, size_t size, const std::string& name);
  // True when data begins with a volume's control header (V, A, S or T).
  static bool LooksLikeVolume(const uint8_t* data, size_t size);

  // Index from base on of the first channel whose code is `channel` and
  // whose station key begins with `key`; the channel count when none.
  int FindChannel(int base, const std::string& key, const std::string& channel) const;

  // Channels of the last volume read (none for a miniSEED file).
  std::vector<QZ_SeedChannel> channels;

  // Breaks found by the last read, and records refused by it.
  std::vector<QZ_SeedBreak> breaks;
  int refusedRecords = 0;
  int decodedRecords = 0;
};
