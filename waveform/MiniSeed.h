#pragma once
// miniSEED data records: the fixed header with its blockettes (100, 1000,
// 1001) and the sample encodings (16/32-bit integers, 32/64-bit floats,
// Steim-1, Steim-2), decoded from a record held in memory. Every offset and
// count read from a record is checked against the record before it is used.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lv_wave {

struct MseedRecord {
  char network[3] = {}, station[6] = {}, location[3] = {}, channel[4] = {};
  char quality = 'D';
  int64_t startNs = 0;  // nanoseconds since 1970-01-01 00:00 UTC, corrections applied
  double rate = 0;      // samples per second (0: none)
  int sampleCount = 0;
  int encoding = -1;  // -1: no blockette 1000
  bool headerBigEndian = true;
  bool dataBigEndian = true;  // word order of the data
  int recordLength = 0;       // bytes (0: not known from the record)
  int dataOffset = 0;
  bool hasB1000 = false;
};

// True when the 48 bytes at p look like a data record's fixed header
// (sequence number, quality code and a valid start time in either byte order).
bool MseedLooksLikeHeader(const uint8_t* p, size_t avail);

// Reads the fixed header and blockettes of the record at p (avail bytes up to
// the end of the file). The record length comes from blockette 1000; when the
// record has none it stays 0 and the caller finds it. Returns false with a
// message in error when the record is malformed.
bool MseedParseHeader(const uint8_t* p, size_t avail, MseedRecord& r, std::string& error);

// Decodes the record's samples (p holds r.recordLength bytes) into out, which
// has room for r.sampleCount values. Returns the number of samples decoded
// (fewer leave zeros), or -1 with a message for an encoding that cannot be
// decoded or a sample count the record cannot hold. warning receives
// non-fatal findings (such as a last sample that differs from the reverse
// integration constant).
int MseedDecode(const uint8_t* p, const MseedRecord& r, float* out, std::string& error,
                std::string* warning = nullptr);

// Steim-1/2 decoding of frames (nframes of 64 bytes) into out (room for n).
// Returns the number of samples decoded; lastValue receives the reverse
// integration constant.
int MseedDecodeSteim(const uint8_t* frames, int nframes, bool bigEndian, int version, float* out,
                     int n, int32_t* reverseConstant = nullptr, int32_t* lastDecoded = nullptr);

// Days since 1970-01-01 of a Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
// The Gregorian date of a day count since 1970-01-01.
void CivilFromDays(int64_t days, int& year, unsigned& month, unsigned& day);
// Julian day of a time in nanoseconds since 1970.
double JulianDayOfEpochNs(int64_t ns);

}  // namespace lv_wave
