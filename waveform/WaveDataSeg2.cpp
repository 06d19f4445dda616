// SEG-2 reading and writing, and the keyword text and tab-separated exports.
#include "waveform/WaveDataSeg2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "waveform/BinaryFile.h"
#include "waveform/CText.h"

using lv_wave::CFormat;
using platform::Log;
using platform::LogLevel;

namespace {

// Turns little-endian SEG-2 bytes into the traces and header of a waveform set, and a set back
// into SEG-2 or two text layouts. The reader loads the whole file into memory, follows the pointer
// table to each trace descriptor, and passes descriptor strings through one keyword matcher whose
// index selects the header field to fill. Samples are held as float whatever the stored format, so
// the reader converts on the way in and the writer on the way out. The writers build their output
// in a string and hand it over in one call at the end, so the offsets and sizes left blank in the
// SEG-2 image can be filled in later.
constexpr int64_t kMaxSeg2Bytes = int64_t(1) << 32;  // offsets are 32-bit

uint16_t WaveDataSeg2U16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t WaveDataSeg2U32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void Put16(std::string& b, uint16_t v) {
  b += (char)(v & 0xff);
  b += (char)(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, (uint16_t)v);
  Put16(b, (uint16_t)(v >> 16));
}
// Overwrites two bytes already in the buffer and never grows it, so at + 1 must be below b.size().
// The writer uses this for values known only after later bytes are appended.
void Set16(std::string& b, size_t at, uint16_t v) {
  b[at] = (char)(v & 0xff);
  b[at + 1] = (char)(v >> 8);
}
void Set32(std::string& b, size_t at, uint32_t v) {
  Set16(b, at, (uint16_t)v);
  Set16(b, at + 2, (uint16_t)(v >> 16));
}

// The keyword of the table that the text's first word is (case ignored), or
// -1. A keyword is the whole word before the first blank: a longer word that
// merely begins with a keyword ("ACQUISITION_TIME_MICROSECONDS_UTC") is none
// of ours. "NOTES" has always been read as NOTE, and files carry it so.
// value receives the text after that first blank.
int MatchKeyword(const char* text, const char* const* table, int n, const char** value) {
  // A text that starts with a blank gives a word of length 0 and matches nothing. Just one blank
  // is skipped after the keyword, so "NOTE  x" yields " x" with its second blank kept.
  const size_t word = std::strcspn(text, " \t");
  *value = text[word] ? text + word + 1 : text + word;
  for (int k = 0; k < n; ++k) {
    const size_t len = std::strlen(table[k]);
    if (word == len && strncasecmp(text, table[k], len) == 0) return k;
    // The length tests tie this exception to the five-letter word and the four-letter table entry,
    // so other plurals still fail to match.
    if (word == 5 && len == 4 && strncasecmp(table[k], "NOTE", 4) == 0 &&
        strncasecmp(text, "NOTES", 5) == 0)
      return k;
  }
  return -1;
}

// A 20-bit sample's mantissa word: negative mantissas are stored as the
// one's complement of their magnitude (recorded files decode to their
// published reference values only so), so 0xFFFC is -3 and 0xFFFF is -0.
int Seg2Mantissa20(uint16_t w) { return (w & 0x8000) ? -(int)(uint16_t)~w : (int)w; }

// Keeps at most width - 1 characters and always ends them with a zero: a 16-byte field holds 15
// characters of a longer text. width must be at least 1, and bytes after the zero keep their old
// contents.
void CopyCut(char* dst, size_t width, const char* src) {
  size_t n = strnlen(src, width - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// The position in this table is the case number in ParseSeg2FileString, and the count of 14 is
// passed there by hand. Insert, remove or reorder an entry only together with the switch and the
// count.
const char* const kFileKeys[] = {"ACQUISITION_DATE",
                                 "ACQUISITION_TIME",
                                 "INSTRUMENT",
                                 "TRACE_SORT",
                                 "UNITS",
                                 "NOTE",
                                 "TIMEUNITS",
                                 "WAVEUNITS",
                                 "COMMENTS",
                                 "RCV_NOTE",
                                 "NUMBER_SOURCES",
                                 "NUMBER_RECEIVERS",
                                 "ROTATION",
                                 "TIME_SEC_USEC"};
// Bound in the same way to the 16 cases of ParseSeg2TraceString. NOTE stands in both tables, and
// the table passed to MatchKeyword decides whether the set or the trace receives it.
const char* const kTraceKeys[] = {"CHANNEL_NUMBER",
                                  "DELAY",
                                  "DESCALING_FACTOR",
                                  "LINE_ID",
                                  "RECEIVER_LOCATION",
                                  "SAMPLE_INTERVAL",
                                  "SKEW",
                                  "SOURCE_LOCATION",
                                  "STACK",
                                  "PICKUP",
                                  "AMPPICKUP",
                                  "NSRATIO",
                                  "NOTE",
                                  "DRAW_SIZE_FACTOR",
                                  "UNIT",
                                  "TIME_BEGIN"};

// n numbers of a value, read in the C locale; missing ones stay as they were.
void Numbers(const char* v, double* out, int n) {
  for (int i = 0; i < n; ++i) {
    const char* end = nullptr;
    double x = lv_wave::CToDouble(v, &end);
    if (end == v) return;
    out[i] = x;
    v = end;
  }
}

// Keeps the low 16 bits of the number, so 70000 becomes 4464.
int16_t Int16Of(const char* v) { return (int16_t)lv_wave::CToLong(v); }

// Truncation toward zero kept in range (the file stores the low bits).
int64_t Truncated(float v) {
  if (!(std::fabs(v) < 9.0e18f)) return v > 0 ? INT64_MAX : (v < 0 ? INT64_MIN : 0);
  return (int64_t)v;
}

// Bounds the read by the field's width, so a field filled to its last byte without a closing zero
// is still read correctly.
std::string Str(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

}  // namespace

// Changes at most the fields of the one keyword found; unknown keywords leave the header as it
// was.
void ParseSeg2FileString(const char* text, QZ_WaveSetHeader& h) {
  const char* v = nullptr;
  switch (MatchKeyword(text, kFileKeys, 14, &v)) {
    case 0: CopyCut(h.acqDate, sizeof h.acqDate, v); break;
    case 1: CopyCut(h.acqTime, sizeof h.acqTime, v); break;
    case 2: CopyCut(h.instrument, sizeof h.instrument, v); break;
    case 3: CopyCut(h.traceSort, sizeof h.traceSort, v); break;
    case 4: CopyCut(h.units, sizeof h.units, v); break;
    case 5: CopyCut(h.note, sizeof h.note, v); break;
    case 6: CopyCut(h.timeUnits, sizeof h.timeUnits, v); break;
    case 7: CopyCut(h.waveUnits, sizeof h.waveUnits, v); break;
    case 8: CopyCut(h.comments, sizeof h.comments, v); break;
    case 9: CopyCut(h.rcvNote, sizeof h.rcvNote, v); break;
    case 10: h.numberSources = Int16Of(v); break;
    case 11: h.numberReceivers = Int16Of(v); break;
    case 12: {
      // Seeded with the present angles, so "ROTATION 30" changes the first and keeps the second.
      double r[2] = {(double)h.rotation[0], (double)h.rotation[1]};
      Numbers(v, r, 2);
      h.rotation[0] = (int16_t)r[0];
      h.rotation[1] = (int16_t)r[1];
      break;
    }
    case 13: {
      // One value carries two integers: end marks where the seconds stopped, and the microseconds
      // are read from there.
      const char* end = nullptr;
      h.acqSeconds = (int32_t)lv_wave::CToLong(v, &end);
      h.acqMicroseconds = (int32_t)lv_wave::CToLong(end);
      break;
    }
    default: break;
  }
}

// Fills the trace header from one descriptor string. When a keyword occurs twice in a descriptor
// the later string wins, since each case simply assigns.
void ParseSeg2TraceString(const char* text, QZ_WaveTrace& t) {
  QZ_WaveTraceHeader& h = t.hdr;
  const char* v = nullptr;
  double x[3] = {0, 0, 0};
  switch (MatchKeyword(text, kTraceKeys, 16, &v)) {
    case 0: h.traceNumber = Int16Of(v); break;
    case 1: h.startTime = lv_wave::CToDouble(v); break;
    case 2: h.ampFactor = lv_wave::CToDouble(v); break;
    case 3: CopyCut(h.lineId, sizeof h.lineId, v); break;
    case 4:
      // x starts as zeros, so coordinates missing from the text become 0 instead of keeping
      // earlier values: "RECEIVER_LOCATION 12.5" gives 12.5, 0, 0.
      Numbers(v, x, 3);
      h.rx = x[0], h.ry = x[1], h.rz = x[2];
      break;
    case 5: h.delta = lv_wave::CToDouble(v); break;
    case 6: h.skew = lv_wave::CToDouble(v); break;
    case 7:
      Numbers(v, x, 3);
      h.sx = x[0], h.sy = x[1], h.sz = x[2];
      break;
    case 8: h.stackCount = Int16Of(v); break;
    case 9: {
      const char* end = nullptr;
      h.pickP = (int32_t)lv_wave::CToLong(v, &end);
      h.pickS = (int32_t)lv_wave::CToLong(end);
      break;
    }
    case 10:
      h.ampPick = lv_wave::CToDouble(v);
      // The sign is set only outside a band of 1e-10 around zero; an amplitude inside it leaves
      // ampPickSign as it was.
      if (h.ampPick > 1e-10) h.ampPickSign = 1;
      if (h.ampPick < -1e-10) h.ampPickSign = -1;
      break;
    case 11: h.pickPValue = lv_wave::CToDouble(v); break;
    case 12: CopyCut(h.note, sizeof h.note, v); break;
    case 13: h.sizeFactor = lv_wave::CToDouble(v); break;
    case 14: CopyCut(h.unit, sizeof h.unit, v); break;
    case 15: h.beginJulian = lv_wave::CToDouble(v); break;
    default: break;
  }
}

// With clear > 0 the file is opened twice: first to test its two identifying bytes, then by
// ReadSeg2File after the set is emptied. With clear at 0 or below the traces are appended and
// ReadSeg2File makes the same test itself.
int QZ_WaveDataSeg2::ReadFile(const std::string& path, int clear, int64_t first, int64_t last) {
  if (clear > 0) {
    // Nothing is cleared for a file that cannot be read.
    lv_wave::BinaryFile probe;
    uint8_t id[2];
    if (!probe.Open(path) || !probe.ReadAt(0, id, 2) || WaveDataSeg2U16(id) != 0x3A55) {
      Log(LogLevel::Error, "%s is not a SEG-2 file", path.c_str());
      return 0;
    }
    Clear(false);
  }
  return ReadSeg2File(path, first, last);
}

// Appends traces first to last, counted from 1 with both ends included. It returns 0 when the file
// cannot be opened, loaded or recognised, and 1 once it is accepted as SEG-2, even if the trace
// loop stops early.
int QZ_WaveData::ReadSeg2File(const std::string& path, int64_t first, int64_t last) {
  lv_wave::BinaryFile file;
  if (!file.Open(path)) {
    Log(LogLevel::Error, "Cannot open %s", path.c_str());
    return 0;
  }
  const int64_t size = file.Size();
  // The fixed file header takes 32 bytes, so a shorter file could not supply the fields read
  // below.
  if (size < 32 || size > kMaxSeg2Bytes) {
    Log(LogLevel::Error, "%s is not a SEG-2 file (%lld bytes)", path.c_str(), (long long)size);
    return 0;
  }
  // The file's bytes, not zeroed first: every byte is read over.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[(size_t)size]);
  if (!bytes) {
    Log(LogLevel::Error, "Not enough memory to read %s", path.c_str());
    return 0;
  }
  const uint8_t* const b = bytes.get();
  if (!file.ReadAt(0, bytes.get(), (size_t)size)) {
    Log(LogLevel::Error, "Cannot read %s", path.c_str());
    return 0;
  }
  file.Close();
  const char* nm = path.c_str();
  if (WaveDataSeg2U16(&b[0]) != 0x3A55) {
    Log(LogLevel::Error, "%s is not a SEG-2 file", nm);
    return 0;
  }
  // M is the size in bytes of the pointer table that follows the 32-byte header, N the number of
  // traces. M may exceed 4 * N, which is why the strings are looked for at 32 + M and not right
  // after the last pointer.
  const int M = WaveDataSeg2U16(&b[4]), N = WaveDataSeg2U16(&b[6]);
  // Taken before any trace is added. Only a set that was empty takes its header from this file;
  // when appending, the strings are walked but the existing set header stays.
  const bool wasEmpty = GetTraceCount() == 0;
  if (wasEmpty) {
    setHeader = QZ_WaveSetHeader{};
    std::strcpy(setHeader.timeUnits, "Time(sec)");
    std::strcpy(setHeader.units, "NONE");
    std::strcpy(setHeader.waveUnits, " ");
  }
  // Two zeros ask for the whole file. Other pairs are used as given: 0 and 5 read traces 1 to 5,
  // while 3 and 0 read none.
  if (first == 0 && last == 0) first = 1, last = 9999;
  if (4 * N > M || 32 + (int64_t)M > size) {
    Log(LogLevel::Error, "%s: its %d trace pointers do not fit the file", nm, N);
    return 1;
  }
  std::vector<uint32_t> ptr((size_t)N);
  for (int i = 0; i < N; ++i) ptr[(size_t)i] = WaveDataSeg2U32(&b[32 + 4 * (size_t)i]);

  // File strings, up to the first trace descriptor.
  const int64_t stringsEnd = N > 0 ? std::min<int64_t>(ptr[0], size) : size;
  int64_t pos = 32 + M;
  std::string text;
  while (pos + 2 <= stringsEnd) {
    // The length counts its own two bytes, so the text has L - 2 bytes at most and the next string
    // starts L bytes on. A zero length ends the list; taken as signed, lengths from 0x8000 up turn
    // negative and end it too.
    int L = (int16_t)WaveDataSeg2U16(&b[(size_t)pos]);
    if (L <= 0 || L >= 256) break;
    if (pos + L > size) {
      Log(LogLevel::Warning, "%s: a file string reaches past the end of the file", nm);
      break;
    }
    text.assign((const char*)&b[(size_t)pos + 2],
                strnlen((const char*)&b[(size_t)pos + 2], (size_t)std::max(0, L - 2)));
    if (wasEmpty) ParseSeg2FileString(text.c_str(), setHeader);
    pos += L;
  }

  for (int i = 0; i < N; ++i) {
    const int64_t k = i + 1;
    if (k < first) continue;
    if (k > last) break;
    if (GetTraceCount() >= WAVE_MAX_TRACES) {
      platform::MessageBox::Format(platform::MB_OK, "To many channels, only %d will be loaded!",
                                   WAVE_MAX_TRACES);
      break;
    }
    const int64_t p = ptr[(size_t)i];
    // The bounds test must come first: the pointer is an arbitrary 32-bit number from the file,
    // and the descriptor's identifier may be read only once its 32 bytes are known to lie in the
    // buffer.
    if (p + 32 > size || WaveDataSeg2U16(&b[(size_t)p]) != 0x4422) {
      Log(LogLevel::Warning, "%s: trace %lld has no trace descriptor at byte %lld; reading stops",
          nm, (long long)k, (long long)p);
      break;
    }
    const int X = WaveDataSeg2U16(&b[(size_t)p + 2]);
    const int64_t n = WaveDataSeg2U32(&b[(size_t)p + 8]);
    const int code = b[(size_t)p + 12];
    if (X < 32 || p + X > size) {
      Log(LogLevel::Warning, "%s: trace %lld: its descriptor of %d bytes does not fit the file", nm,
          (long long)k, X);
      break;
    }
    // Size of the sample block by format code. Format 3 packs four samples into 10 bytes, hence 5
    // * n / 2; the other sizes are whole bytes per sample. The 64-bit arithmetic holds 8 * n for
    // the largest 32-bit count.
    int64_t bytes = code == 1                ? 2 * n
                    : code == 2 || code == 4 ? 4 * n
                    : code == 5              ? 8 * n
                    : code == 3              ? (5 * n) / 2
                                             : n;
    const int64_t room = size - (p + X);
    int64_t have = n;
    if (bytes > room) {
      // A cut file: keep the samples that are there, and say so.
      have = code == 1                ? room / 2
             : code == 2 || code == 4 ? room / 4
             : code == 5              ? room / 8
             : code == 3              ? (room / 10) * 4
                                      : room;
      Log(LogLevel::Warning,
          "%s: the file is cut short: trace %lld holds %lld of its %lld samples; reading stops", nm,
          (long long)k, (long long)have, (long long)n);
    }
    if (have > INT32_MAX - 256) have = 0;
    auto t = std::make_unique<QZ_WaveTrace>((int)have);
    // The sample array is compared with the requested count because the decoding loops below write
    // up to have elements through a bare pointer.
    if (have > 0 && (int64_t)t->samples.size() < have) {
      Log(LogLevel::Error, "%s: not enough memory for trace %lld", nm, (long long)k);
      break;
    }
    // The position in the file is the default number. It must be set before the strings are
    // parsed, so that a CHANNEL_NUMBER string can replace it.
    t->SetTraceNumber((int16_t)k);
    int64_t q = p + 32;
    while (q + 2 <= p + X) {
      int L = (int16_t)WaveDataSeg2U16(&b[(size_t)q]);
      // Unlike the file strings, a trace string must end inside its own descriptor, since the
      // sample block begins at p + X.
      if (L <= 0 || L >= 256 || q + L > p + X) break;
      text.assign((const char*)&b[(size_t)q + 2],
                  strnlen((const char*)&b[(size_t)q + 2], (size_t)std::max(0, L - 2)));
      ParseSeg2TraceString(text.c_str(), *t);
      q += L;
    }
    // A missing, zero or negative sample interval becomes 1.
    if (t->hdr.delta < 1e-20) t->hdr.delta = 1.0;
    t->SetDataFormat((int16_t)code);
    const uint8_t* d = &b[(size_t)(p + X)];
    float* x = t->samples.data();
    switch (code) {
      case 1:
        for (int64_t j = 0; j < have; ++j) x[j] = (float)(int16_t)WaveDataSeg2U16(d + 2 * j);
        break;
      case 2:
        // A float holds 24 significant bits, so integers beyond 16777216 in magnitude may be
        // rounded: 16777217 is stored as 16777216.
        for (int64_t j = 0; j < have; ++j) x[j] = (float)(int32_t)WaveDataSeg2U32(d + 4 * j);
        break;
      case 3:
        // Each group is one word of four 4-bit exponents, lowest bits first, then four mantissa
        // words. With exponents 0x0021 and mantissas 3 and 0xFFFC, the first two samples are 3 * 2
        // = 6 and -3 * 4 = -12.
        for (int64_t g = 0; 4 * g < have; ++g) {
          const uint8_t* w = d + 10 * g;
          if ((w - d) + 2 > room) break;
          uint16_t e = WaveDataSeg2U16(w);
          for (int s = 0; s < 4 && 4 * g + s < have; ++s) {
            // A last group that is not full can need more bytes than 5 * n / 2 counts: six samples
            // give 15, yet the second mantissa of the second group ends at byte 16. Each word is
            // therefore tested against the bytes left in the file.
            if ((w - d) + 4 + 2 * s > room) break;
            const int m = Seg2Mantissa20(WaveDataSeg2U16(w + 2 + 2 * s));
            x[4 * g + s] = std::ldexp((float)m, (e >> (4 * s)) & 15);
          }
        }
        break;
      case 4:
        if (have <= 0) break;  // a trace of no samples has no array to copy into
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(x, d, (size_t)have * 4);  // the file's byte order already
        } else {
          for (int64_t j = 0; j < have; ++j) {
            uint32_t u = WaveDataSeg2U32(d + 4 * j);
            std::memcpy(&x[j], &u, 4);
          }
        }
        break;
      case 5:
        for (int64_t j = 0; j < have; ++j) {
          uint64_t u = (uint64_t)WaveDataSeg2U32(d + 8 * j) | ((uint64_t)WaveDataSeg2U32(d + 8 * j + 4) << 32);
          double v;
          std::memcpy(&v, &u, 8);
          x[j] = (float)v;
        }
        break;
      default:
        Log(LogLevel::Warning,
            "%s: trace %lld has data format %d, which is not read; it holds zeros", nm,
            (long long)k, code);
        break;
    }
    // Must run after decoding, which supplies the values, and before AddTrace, after which t no
    // longer owns the trace.
    t->UpdateStatistics(false);
    AddTrace(std::move(t));
    if (have < n) break;
  }
  return 1;
}

// Writes every trace, limited to count samples from start when count is positive; otherwise start
// is ignored and whole traces go out. Codes other than 1 and 2 become 4, the float format. A path
// ending in SG2 adds the extra keywords guarded by full.
int QZ_WaveData::WriteSeg2File(const std::string& path, int start, int count, int code) {
  const bool full = EndsWithNoCase(path, "SG2");
  if (count <= 0) start = 0;
  if (start < 0) start = 0;
  if (code != 1 && code != 2) code = 4;
  const int N = GetTraceCount();
  std::string b;
  Put16(b, 0x3A55);
  Put16(b, 1);
  Put16(b, (uint16_t)(4 * N));
  Put16(b, (uint16_t)N);
  b += (char)1;
  b += '\0';
  b += '\0';
  b += (char)1;
  b += (char)0x0A;
  b += '\0';
  b.append(setHeader.reserved, 8);
  Put16(b, (uint16_t)setHeader.acqSeconds);
  Put32(b, (uint32_t)setHeader.acqMicroseconds);
  Put32(b, 0);
  // Reserves the pointer table as zeros right after the 32 header bytes; each trace stores its
  // offset here once it is known.
  b.append((size_t)4 * N, '\0');
  auto str = [&](const std::string& s) {
    // Kept below the 256-byte string length readers accept.
    std::string t = s.substr(0, 252);
    // The stored length covers the two length bytes, the text and its closing zero: 252 characters
    // give 255, the largest the reader accepts.
    Put16(b, (uint16_t)(t.size() + 3));
    b += t;
    b += '\0';
  };
  const QZ_WaveSetHeader& h = setHeader;
  str(CFormat("%s %s", "ACQUISITION_DATE", Str(h.acqDate, 16).c_str()));
  str(CFormat("%s %s", "ACQUISITION_TIME", Str(h.acqTime, 16).c_str()));
  str(CFormat("%s %s", "TRACE_SORT", Str(h.traceSort, 16).c_str()));
  str(CFormat("%s %s", "UNITS", Str(h.units, 32).c_str()));
  str(CFormat("%s %s", "NOTE", Str(h.note, 128).c_str()));
  if (full) {
    str(CFormat("%s %s", "TIMEUNITS", Str(h.timeUnits, 32).c_str()));
    str(CFormat("%s %s", "WAVEUNITS", Str(h.waveUnits, 16).c_str()));
    str(CFormat("%s %s", "COMMENTS", Str(h.comments, 256).c_str()));
    str(CFormat("%s %s", "RCV_NOTE", Str(h.rcvNote, 32).c_str()));
    str(CFormat("%s %d", "NUMBER_SOURCES", h.numberSources));
    str(CFormat("%s %d", "NUMBER_RECEIVERS", h.numberReceivers));
    str(CFormat("%s %d %d", "ROTATION", h.rotation[0], h.rotation[1]));
    str(CFormat("%s %ld %ld", "TIME_SEC_USEC", (long)h.acqSeconds, (long)h.acqMicroseconds));
  }
  // A zero length closes the string list, which is where the reader's loop stops.
  Put16(b, 0);
  const int size = code == 1 ? 2 : 4;
  for (int i = 0; i < N; ++i) {
    QZ_WaveTrace* t = GetTrace(i);
    t->UpdateStatistics(false);
    t->SetDataFormat((int16_t)code);
    const QZ_WaveTraceHeader& th = t->hdr;
    int n = count > 0 ? count : t->GetSampleCount();
    // Clips the window to each trace: from start 900, a count of 200 on a trace of 1000 samples
    // gives 100. A trace ending before start is still written, with no samples, so the pointer
    // table stays complete.
    n = std::max(0, std::min(n, t->GetSampleCount() - start));
    // The pointer field has 32 bits, so a trace starting beyond that cannot be addressed. Nothing
    // has been written to disk at this point.
    if (b.size() > UINT32_MAX) {
      Log(LogLevel::Error, "%s: the set is too large for a SEG-2 file", path.c_str());
      return 0;
    }
    const size_t p = b.size();
    Set32(b, 32 + 4 * (size_t)i, (uint32_t)p);
    Put16(b, 0x4422);
    // Only a placeholder for the descriptor size, replaced after the strings are appended.
    Put16(b, 1024);
    Put32(b, (uint32_t)((int64_t)n * size));
    Put32(b, (uint32_t)n);
    b += (char)code;
    b.append(19, '\0');
    str(CFormat("%s %u", "CHANNEL_NUMBER", (unsigned)i));
    // The delay moves with the window: start 200 at an interval of 0.005 adds 1.0 to the start
    // time.
    str(CFormat("%s %lf", "DELAY", th.startTime + start * th.delta));
    str(CFormat("%s %e", "DESCALING_FACTOR", th.ampFactor));
    str(CFormat("%s %s", "LINE_ID", Str(th.lineId, 32).c_str()));
    str(CFormat("%s %lf %lf %lf", "RECEIVER_LOCATION", th.rx, th.ry, th.rz));
    str(CFormat("%s %le", "SAMPLE_INTERVAL", th.delta));
    str(CFormat("%s %lf", "SKEW", th.skew));
    str(CFormat("%s %lf %lf %lf", "SOURCE_LOCATION", th.sx, th.sy, th.sz));
    str(CFormat("%s %u", "STACK", (unsigned)(uint16_t)th.stackCount));
    if (full) {
      // Picks are sample indexes, so they are counted from the window's first sample: pick 250
      // with start 200 is written as 50. One that lies before the window becomes 0.
      str(CFormat("%s %u %u", "PICKUP", (unsigned)std::max(0, th.pickP - start),
                  (unsigned)std::max(0, th.pickS - start)));
      str(CFormat("%s %lf", "AMPPICKUP", th.ampPick));
      str(CFormat("%s %lf", "NSRATIO", th.pickPValue));
      str(CFormat("%s %s", "NOTE", Str(th.note, 256).c_str()));
      str(CFormat("%s %lf", "DRAW_SIZE_FACTOR", th.sizeFactor));
      str(CFormat("%s %s", "UNIT", Str(th.unit, 8).c_str()));
      str(CFormat("%s %lf", "TIME_BEGIN", th.beginJulian));
    }
    Put16(b, 0);
    // The descriptor now has its full length, and the samples follow directly. The reader finds
    // them at the descriptor's offset plus this size, so nothing may be appended in between.
    Set16(b, p + 2, (uint16_t)(b.size() - p));
    const float* x = t->GetSamples();
    b.reserve(b.size() + (size_t)n * size);
    for (int j = 0; j < n; ++j) {
      float v = x[start + j];
      if (code == 1)
        Put16(b, (uint16_t)(uint64_t)Truncated(v));
      else if (code == 2)
        Put32(b, (uint32_t)(uint64_t)Truncated(v));
      else {
        uint32_t u;
        // Copies the float's bit pattern unchanged; Put32 then fixes the byte order, so the file
        // is the same on any host.
        std::memcpy(&u, &v, 4);
        Put32(b, u);
      }
    }
  }
  if (!platform::WriteFileAtomically(path, b)) {
    Log(LogLevel::Error, "Cannot write %s", path.c_str());
    return 0;
  }
  return 1;
}

// Writes one "KEYWORD value" line per field, then each trace with its own header lines and
// samples. start and count act as in WriteSeg2File, and traces may differ in length because each
// states its own SAMPLES count.
int QZ_WaveData::WriteTextFile(const std::string& path, int start, int count) {
  if (count < 1) start = 0;
  if (start < 0) start = 0;
  const QZ_WaveSetHeader& h = setHeader;
  std::string o;
  o += CFormat("%s %s\n", "ACQUISITION_DATE", Str(h.acqDate, 16).c_str());
  o += CFormat("%s %s\n", "ACQUISITION_TIME", Str(h.acqTime, 16).c_str());
  o += CFormat("%s %s\n", "TRACE_SORT", Str(h.traceSort, 16).c_str());
  o += CFormat("%s %s\n", "TIMEUNITS", Str(h.timeUnits, 32).c_str());
  o += CFormat("%s %s\n", "WAVEUNITS", Str(h.waveUnits, 16).c_str());
  o += CFormat("%s %s\n", "NOTE", Str(h.note, 128).c_str());
  o += CFormat("%s %s\n", "COMMENTS", Str(h.comments, 256).c_str());
  o += CFormat("%s %s\n", "RCV_NOTE", Str(h.rcvNote, 32).c_str());
  o += CFormat("CHANNELS %d\n", GetTraceCount());
  for (int i = 0; i < GetTraceCount(); ++i) {
    const QZ_WaveTrace* t = GetTrace(i);
    const QZ_WaveTraceHeader& th = t->hdr;
    o += CFormat("%s %u\n", "CHANNEL_NUMBER", (unsigned)i);
    o += CFormat("%s %lf\n", "DELAY", th.startTime + start * th.delta);
    o += CFormat("%s %lf\n", "DESCALING_FACTOR", th.ampFactor);
    o += CFormat("%s %s\n", "LINE_ID", Str(th.lineId, 32).c_str());
    o += CFormat("%s %lf %lf %lf\n", "RECEIVER_LOCATION", th.rx, th.ry, th.rz);
    o += CFormat("%s %le\n", "SAMPLE_INTERVAL", th.delta);
    o += CFormat("%s %lf\n", "SKEW", th.skew);
    o += CFormat("%s %lf %lf %lf\n", "SOURCE_LOCATION", th.sx, th.sy, th.sz);
    o += CFormat("%s %u\n", "STACK", (unsigned)(uint16_t)th.stackCount);
    o += CFormat("%s %u\n", "PICKUP", (unsigned)th.pickP);
    o += CFormat("%s %lf\n", "AMPPICKUP", th.ampPick);
    o += CFormat("%s %lf\n", "NSRATIO", th.pickPValue);
    o += CFormat("%s %s\n", "NOTE", Str(th.note, 256).c_str());
    o += CFormat("%s %lf\n", "DRAW_SIZE_FACTOR", th.sizeFactor);
    o += CFormat("%s %s\n", "UNIT", Str(th.unit, 8).c_str());
    o += CFormat("%s %lf\n", "TIME_BEGIN", th.beginJulian);
    int n = count >= 1 ? count : t->GetSampleCount();
    n = std::max(0, std::min(n, t->GetSampleCount() - start));
    o += CFormat("SAMPLES %d\n", n);
    for (int j = 0; j < n; ++j) {
      o += CFormat("%f ", (double)t->samples[(size_t)(start + j)]);
      // Breaks the line after every ninth value and after the last: 20 samples give lines of 9, 9
      // and 2.
      if (j % 9 == 8 || j == n - 1) o += '\n';
    }
  }
  if (!platform::WriteFileAtomically(path, o)) {
    Log(LogLevel::Error, "Cannot write %s", path.c_str());
    return 0;
  }
  return 1;
}

// Writes one column per trace, so a single row count must serve them all. Without a positive
// count, start returns to 0 and the limit is 999999 rows.
int QZ_WaveData::WriteTabTextFile(const std::string& path, int start, int count) {
  int limit = count;
  if (count < 1) start = 0, limit = 999999;
  if (start < 0) start = 0;
  const int N = GetTraceCount();
  int m = limit;
  // The shortest trace sets the row count: traces of 1000 and 800 samples with start 100 give at
  // most 700 rows. The sample loop relies on this to index every trace without a further test.
  for (int i = 0; i < N; ++i) m = std::min(m, GetTrace(i)->GetSampleCount() - start);
  m = std::max(0, m);
  const QZ_WaveSetHeader& h = setHeader;
  std::string o = CFormat("TXT-TAB\t%d\t%d\n", N, m);
  o += CFormat("DATE\t%s\n", Str(h.acqDate, 16).c_str());
  o += CFormat("TIME\t%s\n", Str(h.acqTime, 16).c_str());
  o += CFormat("UNIT\t%s\n", Str(h.units, 32).c_str());
  o += CFormat("PUNIT\t%s\n", Str(h.waveUnits, 16).c_str());
  o += CFormat("NOTES\t%s\n", Str(h.note, 128).c_str());
  o += CFormat("COMMENTS\t%s\n", Str(h.comments, 256).c_str());
  o += CFormat("RCV_NOTE\t%s\n", Str(h.rcvNote, 32).c_str());
  // The microseconds are padded to six digits so that they read as a decimal fraction: 5 s and 42
  // microseconds give 5.000042.
  o += CFormat("LAPSE\t%d.%06d\n", h.acqSeconds, h.acqMicroseconds);
  // Emits one header line: the label, then one cell per trace in set order, the same order as the
  // sample columns. Each cell function supplies its own leading tab.
  auto row = [&](const char* label, auto cell) {
    o += label;
    for (int i = 0; i < N; ++i) o += cell(GetTrace(i)->hdr);
    o += '\n';
  };
  row("LINE-ID", [](const QZ_WaveTraceHeader& t) { return "\t" + Str(t.lineId, 32); });
  row("RCV-X", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%lf", t.rx); });
  row("RCV-Y", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%lf", t.ry); });
  row("RCV-Z", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%lf", t.rz); });
  row("DESCALE", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%le", t.ampFactor); });
  // The three statistics are printed as the headers hold them; this method does not recompute them
  // for the chosen window.
  row("MAX", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%lf", t.maximum); });
  row("MIN", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%lf", t.minimum); });
  row("AVG", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%lf", t.mean); });
  row("S.INTERVAL", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%le", t.delta); });
  row("DELAY",
      [&](const QZ_WaveTraceHeader& t) { return CFormat("\t%lf", t.startTime + start * t.delta); });
  row("STACK", [](const QZ_WaveTraceHeader& t) { return CFormat("\t%d", t.stackCount); });
  row("SAMPLES", [&](const QZ_WaveTraceHeader&) { return CFormat("\t%d", m); });
  for (int r = 0; r < m; ++r) {
    // The row label counts from 0 within the window, while the samples are taken from start + r.
    o += CFormat("%5d", r);
    for (int i = 0; i < N; ++i)
      o += CFormat("\t%f", (double)GetTrace(i)->samples[(size_t)(start + r)]);
    o += '\n';
  }
  if (!platform::WriteFileAtomically(path, o)) {
    Log(LogLevel::Error, "Cannot write %s", path.c_str());
    return 0;
  }
  return 1;
}
