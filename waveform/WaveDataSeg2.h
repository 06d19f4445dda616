#pragma once
// Waveform sets read from SEG-2 files, the native binary form of a set.
#include <string>

#include "waveform/WaveDataEvt.h"

class QZ_WaveDataSeg2 : public QZ_WaveDataAE {
public:
  QZ_WaveDataSeg2() { dataKind = 1; }
  // clear > 0 empties the set (stations too) first; first and last are
  // 1-based trace numbers of the file (0, 0: all).
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;
};

// One keyword string of a file descriptor or a trace descriptor stored in
// the set header or the trace header; unknown keywords are ignored and
// values longer than their field are cut.
void ParseSeg2FileString(const char* text, QZ_WaveSetHeader& h);
void ParseSeg2TraceString(const char* text, QZ_WaveTrace& t);
