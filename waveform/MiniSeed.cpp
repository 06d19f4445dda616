/*
 * Turns a miniSEED record held in memory into header fields and float samples. MseedParseHeader
 * settles the header's byte order from the start time, fills an MseedRecord and walks the
 * blockette chain, which may replace the sample rate and the data's byte order. MseedDecode then
 * relies on that record for encoding, offset, length and count, and passes Steim data to
 * MseedDecodeSteim, which picks one of four compiled variants. When parsing leaves the record
 * length at 0, the caller must set it before decoding. The calendar functions at the top convert
 * between dates and day counts.
 */
#include "waveform/MiniSeed.h"
#include "platform/CLocale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lv_wave {

namespace {

uint16_t U16(const uint8_t* p, bool big) {
  return big ? (uint16_t)((p[0] << 8) | p[1]) : (uint16_t)((p[1] << 8) | p[0]);
}
uint32_t U32(const uint8_t* p, bool big) {
  // Each byte is widened before its shift; as a plain int, a top byte of 128 or more would be
  // shifted into the sign bit.
  return big ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]
             : ((uint32_t)p[3] << 24) | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
}
uint64_t U64(const uint8_t* p, bool big) {
  uint64_t a = U32(p, big), b = U32(p + 4, big);
  return big ? (a << 32) | b : (b << 32) | a;
}

// The start time's fields in one byte order. The 0.0001 s field is not
// bounded: writers put 10000 there for a time rounded up to the next second,
// and it then reads as that second (as libmseed reads it); only the year and
// the day tell the byte order.
bool TimeValid(const uint8_t* p, bool big) {
  // For example, the year bytes 07 E8 read 2024 in big-endian order but 59399 in little-endian
  // order, so the wrong order falls outside the range.
  unsigned year = U16(p + 20, big), doy = U16(p + 22, big);
  return year >= 1900 && year <= 2100 && doy >= 1 && doy <= 366 && p[24] <= 23 && p[25] <= 59 &&
         p[26] <= 60;
}

// dst needs n + 1 bytes for the closing zero. Blanks inside a code are kept, and an all-blank
// field gives an empty string.
void Code(char* dst, const uint8_t* src, int n) {
  // Trailing and leading blanks removed.
  int a = 0, b = n;
  while (a < b && (src[a] == ' ' || src[a] == 0)) ++a;
  while (b > a && (src[b - 1] == ' ' || src[b - 1] == 0)) --b;
  int k = 0;
  for (int i = a; i < b; ++i) dst[k++] = (char)src[i];
  dst[k] = 0;
}

// The values are passed on as long, so every format must use %ld, even for arguments that were int
// at the call.
std::string Fmt(const char* fmt, long a, long b = 0, long c = 0) {
  char buf[200];
  platform::SPrintC(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

}  // namespace

// Counts years from March, so that a leap day is the last day of its year, and groups them in eras
// of 400 years or 146097 days. 1970-01-01 becomes year 1969: era 4, year of era 369, day of year
// 306, together 719468 days, which the last line brings to 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // The shift by 399 makes the division round down for negative years: -1 gives era -1 and year of
  // era 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (int64_t)doe - 719468;
}

void CivilFromDays(int64_t z, int& year, unsigned& month, unsigned& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  // The corrections take out the leap days before dividing by 365. On the last day of an era,
  // 146096, they give 145999 / 365 = 399; without them the result would be year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  // Month 0 is March here, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = (int)((int64_t)yoe + era * 400 + (month <= 2));
}

double JulianDayOfEpochNs(int64_t ns) {
  // Whole days and the fraction separately keep the sub-millisecond digits.
  int64_t day = ns / 86400000000000LL, rest = ns % 86400000000000LL;
  // Division truncates toward zero, so a time before 1970 leaves a negative rest: -1 ns becomes
  // day -1 with 86399999999999 ns.
  if (rest < 0) rest += 86400000000000LL, --day;
  return (2440587.5 + (double)day) + (double)rest / 86400e9;
}

bool MseedLooksLikeHeader(const uint8_t* p, size_t avail) {
  if (avail < 48) return false;
  for (int i = 0; i < 6; ++i)
    if (!((p[i] >= '0' && p[i] <= '9') || p[i] == ' ' || p[i] == 0)) return false;
  if (p[6] != 'D' && p[6] != 'R' && p[6] != 'Q' && p[6] != 'M') return false;
  if (p[7] != ' ' && p[7] != 0) return false;
  return TimeValid(p, true) || TimeValid(p, false);
}

bool MseedParseHeader(const uint8_t* p, size_t avail, MseedRecord& r, std::string& error) {
  r = MseedRecord{};
  if (avail < 48) {
    error = Fmt("a record header needs 48 bytes, only %ld are left", (long)avail);
    return false;
  }
  if (!MseedLooksLikeHeader(p, avail)) {
    error = "not a miniSEED data record header";
    return false;
  }
  // The check above has already accepted at least one order, so a failed big-endian test means
  // little-endian. Big-endian wins when both fit.
  const bool big = TimeValid(p, true);
  r.headerBigEndian = big;
  r.dataBigEndian = big;
  r.quality = (char)p[6];
  Code(r.station, p + 8, 5);
  Code(r.location, p + 13, 2);
  Code(r.channel, p + 15, 3);
  Code(r.network, p + 18, 2);

  int year = U16(p + 20, big), doy = U16(p + 22, big);
  int64_t days = DaysFromCivil(year, 1, 1) + doy - 1;
  // Counted in units of 0.0001 s: 01:00:00.5 gives 36000000 + 5000. Because the fields are simply
  // summed, a second of 60 or a fraction of 10000 carries over by itself.
  int64_t tenthMs = (int64_t)p[24] * 36000000LL + (int64_t)p[25] * 600000LL +
                    (int64_t)p[26] * 10000LL + U16(p + 28, big);
  int64_t ns = days * 86400000000000LL + tenthMs * 100000LL;

  r.sampleCount = U16(p + 30, big);
  int factor = (int16_t)U16(p + 32, big), mult = (int16_t)U16(p + 34, big);
  uint8_t activity = p[36];
  int nblockettes = p[39];
  int32_t correction = (int32_t)U32(p + 40, big);
  r.dataOffset = U16(p + 44, big);
  int next = U16(p + 46, big);

  // A positive number multiplies and a negative one divides: 20 and 1 give 20 per second, -10 and
  // 1 give 0.1, 1000 and -10 give 100. If either is 0, the rate stays 0.
  if (factor > 0 && mult > 0)
    r.rate = (double)factor * mult;
  else if (factor > 0 && mult < 0)
    r.rate = -(double)factor / mult;
  else if (factor < 0 && mult > 0)
    r.rate = -(double)mult / factor;
  else if (factor < 0 && mult < 0)
    r.rate = 1.0 / ((double)factor * mult);

  // Blockettes: each must lie after the one before it and inside the
  // record; the record length is not known until blockette 1000, so the
  // chain is first checked against the bytes available.
  int lastOffset = 47, seen = 0;
  int microseconds = 0;
  int limit = (int)std::min<size_t>(avail, 65536);
  while (next != 0) {
    // Offsets must rise strictly, so a chain cannot loop. Starting from 47 lets the first
    // blockette sit right behind the 48-byte header.
    if (next <= lastOffset || next + 4 > limit) {
      error = Fmt("blockette offset %ld points outside the record (after %ld, record end %ld)",
                  next, lastOffset, limit);
      return false;
    }
    if (++seen > 64 || (nblockettes > 0 && seen > nblockettes + 8)) {
      error = "too many blockettes in one record";
      return false;
    }
    const uint8_t* b = p + next;
    int type = U16(b, big), following = U16(b + 2, big);
    // Bytes needed for the fields read below; other types need just their type and next offset,
    // and are skipped.
    int need = type == 1000 ? 8 : type == 1001 ? 8 : type == 100 ? 12 : 4;
    if (next + need > limit) {
      error = Fmt("blockette %ld at offset %ld reaches past the record", type, next);
      return false;
    }
    if (type == 1000) {
      r.hasB1000 = true;
      r.encoding = b[4];
      r.dataBigEndian = b[5] != 0;
      int exponent = b[6];
      // The range also bounds the shift below: 9 gives 512 bytes, 16 gives 65536.
      if (exponent < 7 || exponent > 16) {
        error = Fmt("record length exponent %ld is outside 7..16", exponent);
        return false;
      }
      r.recordLength = 1 << exponent;
      // From here on, later blockettes are held to the record itself. Those already passed are
      // covered by the check after the loop, which needs just the last offset because offsets
      // rise.
      limit = std::min(limit, r.recordLength);
      if ((size_t)r.recordLength > avail) {
        error = Fmt("record of %ld bytes is cut short: only %ld bytes are left", r.recordLength,
                    (long)avail);
        return false;
      }
    } else if (type == 1001) {
      // Signed, so a byte of 0xFF moves the start back by 1 microsecond.
      microseconds = (int8_t)b[5];
    } else if (type == 100) {
      uint32_t bits = U32(b + 4, big);
      float rate;
      std::memcpy(&rate, &bits, 4);
      // A usable rate here replaces the one from factor and multiplier; zero, infinity or NaN
      // leaves that one in place.
      if (std::isfinite(rate) && rate != 0) r.rate = rate;
    }
    lastOffset = next;
    next = following;
  }
  if (r.recordLength && lastOffset + 4 > r.recordLength) {
    error = "a blockette lies outside the record its blockette 1000 gives";
    return false;
  }
  // Bit 1 says the correction is already part of the start time, and adding it again would count
  // it twice. It is in 0.0001 s units: 25 adds 2.5 ms.
  if (!(activity & 0x02)) ns += (int64_t)correction * 100000LL;
  ns += (int64_t)microseconds * 1000LL;
  r.startNs = ns;
  if (r.sampleCount > 0) {
    // Checked only when there are samples; a record without any may carry a data offset of 0.
    if (r.dataOffset < 48) {
      error =
          Fmt("record holds %ld samples but its data offset is %ld", r.sampleCount, r.dataOffset);
      return false;
    }
    if (r.recordLength && r.dataOffset >= r.recordLength) {
      error =
          Fmt("data offset %ld lies outside the record of %ld bytes", r.dataOffset, r.recordLength);
      return false;
    }
  }
  return true;
}

namespace {

// m signed differences of `bits` bits each, taken from the high bits down.
template <int bits, int m>
inline int Unpack(uint32_t v, int32_t* d) {
  for (int k = 0; k < m; ++k) {
    // For three 10-bit fields the shifts are 20, 10 and 0. The left shift drops the bits above the
    // field, sub-code included, and the right shift copies its sign: 0x3FF becomes -1.
    const int shift = bits * (m - 1 - k);
    // Sign-extended by shifting the field to the top and back.
    d[k] = (int32_t)(v << (32 - bits - shift)) >> (32 - bits);
  }
  return m;
}

// The same, each difference added to the running sample and stored.
template <int bits, int m>
inline int Emit(uint32_t v, uint32_t& last, float* o) {
  for (int k = 0; k < m; ++k) {
    const int shift = bits * (m - 1 - k);
    // The sum is unsigned so that overflow wraps instead of being undefined.
    last += (uint32_t)((int32_t)(v << (32 - bits - shift)) >> (32 - bits));
    // A float holds integers exactly up to 2^24; larger samples are rounded in the output, while
    // the running sum stays exact.
    o[k] = (float)(int32_t)last;
  }
  return m;
}

// Walks 64-byte frames of sixteen words, word 0 holding a two-bit code for each word. The running
// sum carries across frames, so frames must be decoded in order from the first.
template <bool big, int version>
int DecodeSteimT(const uint8_t* frames, int nframes, float* out, int n, int32_t* reverseConstant,
                 int32_t* lastDecoded) {
  if (n <= 0 || nframes <= 0) return 0;
  int count = 0;
  uint32_t last = 0;
  bool first = true;
  const int32_t x0 = (int32_t)U32(frames + 4, big);
  if (reverseConstant) *reverseConstant = (int32_t)U32(frames + 8, big);
  int32_t d[7];
  for (int f = 0; f < nframes && count < n; ++f) {
    const uint8_t* fr = frames + 64 * f;
    const uint32_t ctrl = U32(fr, big);
    // In the first frame words 1 and 2 hold the forward and reverse integration constants, so
    // differences start at word 3.
    for (int w = (f == 0 ? 3 : 1); w < 16 && count < n; ++w) {
      const uint8_t* wp = fr + 4 * w;
      const int code = (int)((ctrl >> (30 - 2 * w)) & 3u);
      if (code == 0) continue;
      // Seven is the most a word can give, so this path needs no bounds check per sample. The
      // first data word must take the slower path, which sets up the running sum.
      if (!first && count + 7 <= n) [[likely]] {
        // Room for any word: samples written as they are unpacked.
        float* o = out + count;
        if (code == 1) {
          for (int k = 0; k < 4; ++k) {
            last += (uint32_t)(int32_t)(int8_t)wp[k];
            o[k] = (float)(int32_t)last;
          }
          count += 4;
          continue;
        }
        if constexpr (version == 1) {
          if (code == 2) {
            last += (uint32_t)(int32_t)(int16_t)U16(wp, big);
            o[0] = (float)(int32_t)last;
            last += (uint32_t)(int32_t)(int16_t)U16(wp + 2, big);
            o[1] = (float)(int32_t)last;
            count += 2;
          } else {
            last += U32(wp, big);
            o[0] = (float)(int32_t)last;
            count += 1;
          }
          continue;
        } else {
          const uint32_t v = U32(wp, big);
          // Code and sub-code form one switch value. Each continue moves on to the next word, and
          // an undefined pair adds no samples.
          switch ((code << 2) | (int)(v >> 30)) {
            case (2 << 2) | 1: count += Emit<30, 1>(v, last, o); continue;
            case (2 << 2) | 2: count += Emit<15, 2>(v, last, o); continue;
            case (2 << 2) | 3: count += Emit<10, 3>(v, last, o); continue;
            case (3 << 2) | 0: count += Emit<6, 5>(v, last, o); continue;
            case (3 << 2) | 1: count += Emit<5, 6>(v, last, o); continue;
            case (3 << 2) | 2: count += Emit<4, 7>(v, last, o); continue;
            default: continue;
          }
        }
      }
      int m = 0;
      if (code == 1) {
        // Bytes in the order they are stored, whatever the word order.
        d[0] = (int8_t)wp[0], d[1] = (int8_t)wp[1], d[2] = (int8_t)wp[2], d[3] = (int8_t)wp[3];
        m = 4;
      } else if constexpr (version == 1) {
        if (code == 2) {
          d[0] = (int16_t)U16(wp, big), d[1] = (int16_t)U16(wp + 2, big);
          m = 2;
        } else {
          d[0] = (int32_t)U32(wp, big);
          m = 1;
        }
      } else {
        // Steim-2: the sub-code in the top two bits gives the width; each
        // width is unpacked with its shifts known at compile time.
        const uint32_t v = U32(wp, big);
        switch ((code << 2) | (int)(v >> 30)) {
          case (2 << 2) | 1: m = Unpack<30, 1>(v, d); break;
          case (2 << 2) | 2: m = Unpack<15, 2>(v, d); break;
          case (2 << 2) | 3: m = Unpack<10, 3>(v, d); break;
          case (3 << 2) | 0: m = Unpack<6, 5>(v, d); break;
          case (3 << 2) | 1: m = Unpack<5, 6>(v, d); break;
          case (3 << 2) | 2: m = Unpack<4, 7>(v, d); break;
          default: continue;  // an undefined sub-code holds no differences
        }
      }
      // The first difference leads from the sample before this record, so it is subtracted here
      // and added back in the loop: with x0 = 100 and d[0] = 7 the sum starts at 93 and the first
      // sample is 100.
      if (first) {
        // The first sample is the forward integration constant.
        last = (uint32_t)x0 - (uint32_t)d[0];
        first = false;
      }
      // Differences beyond the n-th sample are dropped, which leaves the running sum at the last
      // wanted sample for comparison with the reverse constant.
      const int take = std::min(m, n - count);
      float* o = out + count;
      for (int k = 0; k < take; ++k) {
        last += (uint32_t)d[k];
        o[k] = (float)(int32_t)last;
      }
      count += take;
    }
  }
  if (lastDecoded) *lastDecoded = (int32_t)last;
  return count;
}

}  // namespace

int MseedDecodeSteim(const uint8_t* frames, int nframes, bool big, int version, float* out, int n,
                     int32_t* reverseConstant, int32_t* lastDecoded) {
  // Any version other than 1 is decoded as Steim-2.
  if (big)
    return version == 1
               ? DecodeSteimT<true, 1>(frames, nframes, out, n, reverseConstant, lastDecoded)
               : DecodeSteimT<true, 2>(frames, nframes, out, n, reverseConstant, lastDecoded);
  return version == 1
             ? DecodeSteimT<false, 1>(frames, nframes, out, n, reverseConstant, lastDecoded)
             : DecodeSteimT<false, 2>(frames, nframes, out, n, reverseConstant, lastDecoded);
}

int MseedDecode(const uint8_t* p, const MseedRecord& r, float* out, std::string& error,
                std::string* warning) {
  const int n = r.sampleCount;
  if (n <= 0) return 0;
  // An unset record length of 0 ends in the error below.
  const int room = r.recordLength - r.dataOffset;
  if (room <= 0) {
    error = "the record has no room for data";
    return -1;
  }
  const uint8_t* d = p + r.dataOffset;
  const bool big = r.dataBigEndian;
  auto needs = [&](int size) {
    // With 448 bytes of room, 112 four-byte samples pass and 113 are refused before anything is
    // read.
    if ((int64_t)n * size > room) {
      error =
          Fmt("record claims %ld samples of %ld bytes but holds room for %ld bytes", n, size, room);
      return false;
    }
    return true;
  };
  switch (r.encoding) {
    case 1:
      if (!needs(2)) return -1;
      for (int i = 0; i < n; ++i) out[i] = (float)(int16_t)U16(d + 2 * i, big);
      return n;
    case 3:
      if (!needs(4)) return -1;
      for (int i = 0; i < n; ++i) out[i] = (float)(int32_t)U32(d + 4 * i, big);
      return n;
    case 4:
      if (!needs(4)) return -1;
      for (int i = 0; i < n; ++i) {
        uint32_t u = U32(d + 4 * i, big);
        std::memcpy(&out[i], &u, 4);
      }
      return n;
    case 5:
      if (!needs(8)) return -1;
      for (int i = 0; i < n; ++i) {
        uint64_t u = U64(d + 8 * i, big);
        double v;
        std::memcpy(&v, &u, 8);
        out[i] = (float)v;
      }
      return n;
    case 10:
    case 11: {
      int nframes = room / 64;
      // Steim-1 holds at most 4 differences per word, Steim-2 at most 7.
      int most = nframes * 15 * (r.encoding == 10 ? 4 : 7);
      if (n > most) {
        error =
            Fmt("record claims %ld samples but its %ld frames hold at most %ld", n, nframes, most);
        return -1;
      }
      int32_t xn = 0, lastValue = 0;
      int got =
          MseedDecodeSteim(d, nframes, big, r.encoding == 10 ? 1 : 2, out, n, &xn, &lastValue);
      if (warning) {
        // A short decode is reported first, since its last value is not the record's last sample.
        // Both findings still return the decoded count rather than an error.
        if (got < n)
          *warning = Fmt("Steim frames hold %ld of the %ld samples the header gives", got, n);
        else if (lastValue != xn)
          *warning = Fmt("last sample %ld differs from the reverse integration constant %ld",
                         lastValue, xn);
      }
      return got;
    }
    default: error = Fmt("encoding %ld is not decoded", r.encoding); return -1;
  }
}

}  // namespace lv_wave
