#pragma once
// GSE2.1 waveform messages as this system writes them, with the samples
// packed by CM6 (second differences in six-bit characters) and the CHK2
// checksum. The GSE2.1 reader of the map program reads these files.
#include <cstddef>
#include <cstdint>
#include <string>

class QZ_WaveData;
class QZ_WaveTrace;
struct QZ_WaveSetHeader;

// Replaces every value from the second on by itself minus the one before.
void DifferenceInPlace(int32_t* x, int n);
// The inverse: adds to every value from the second on the new value before it.
void IntegrateInPlace(int32_t* x, int n);
// Appends the CM6 text of the n values after `passes` differencing passes;
// x is given back unchanged. False (text unchanged) when a difference of
// 2^29 or more cannot be held by six characters.
bool PackCm6(int32_t* x, int n, std::string& text, int passes = 2);
// Appends the CM6 lines (132 characters each, the last shorter) of n float
// samples truncated toward zero; returns the CM6 characters written, 0 (out
// unchanged) when the samples cannot be packed.
int WriteCm6Block(std::string& out, const float* x, int n);
// The GSE2.1 checksum of integer samples.
int32_t Gse2Checksum(const int32_t* x, int n);

// Writes count samples from sample start of every selected trace as one
// GSE2.1 message at path (count 0 writes sections without samples). Returns
// 1, or 0 with a logged message; the old file stays until the new one is whole.
int WriteGse21File(const std::string& path, QZ_WaveData& set, int start, int count,
                   const char* dataType = "CM6");

// Writes the given traces (the three of a station) whole, as one GSE2.1
// message named after the set's start minute and the path's file name
// ("YYYYMMDDhhmm_<name>" in the path's folder; *written gets it). Traces
// without a station are left out. 1, or 0 with a logged message; the old
// file stays until the new one is whole.
int WriteGse21StationFile(const std::string& path, const QZ_WaveSetHeader& header,
                          QZ_WaveTrace* const* traces, int count, const char* dataType = "CM6",
                          std::string* written = nullptr);
