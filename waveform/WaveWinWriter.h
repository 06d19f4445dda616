#pragma once
// A waveform set written as one event in the WIN or WIN32 format, each with
// its WIN channel table (".ch") and hypocentre text (".txt") of the same
// stem. Every trace of a selected station is written; its channel number
// is the trace's WIN channel (QZ_WaveTraceHeader::winChannel). Samples are
// coded per second: the first as a 32-bit integer, then the differences
// (truncated toward zero) in 1, 2 or 4 bytes, all numbers big-endian.
#include <string>

class QZ_WaveData;

// The channel table of the set's selected traces; the channel lines
// written, 0 when the file cannot be written.
int WriteWinChannelTable(QZ_WaveData& set, const std::string& path);
// The six-line hypocentre text from trace 0's source; false when the file
// cannot be written.
bool WriteWinHypocentreFile(QZ_WaveData& set, const std::string& path);
// count samples from sample start (lowered to a whole second) as whole
// seconds, into the folder of outPath: WIN32 "D%04d%02d%02d%02d%02d%02d.evt"
// or WIN "%04d%02d%02d.%02d%02d%02d" (no extension) named by the first
// second written. True when the data file was written (its path in
// *written); false with a logged message. Traces whose rate is not 1 to
// 4095 samples a second are left out (logged).
bool WriteEvtEventFiles(const std::string& outPath, QZ_WaveData& set, int start, int count,
                        std::string* written = nullptr);
bool WriteTimeNamedEventFiles(const std::string& outPath, QZ_WaveData& set, int start, int count,
                              std::string* written = nullptr);
// The name of the data file the writers give an event from start.
std::string WinEventName(QZ_WaveData& set, int start, bool win32);
