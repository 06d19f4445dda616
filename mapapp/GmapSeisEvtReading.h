#pragma once
// What the seismic-event layer's readers share, private to them: the line
// source over a file or a buffer the caller holds, the date test, and the
// event being read with its origin, box test and work list of picks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "mapapp/GmapSeisEvt.h"

inline constexpr int kSeisReadLine = 256;  // lines are taken up to 255 characters

// The file's bytes served line by line from a window of a megabyte that
// moves along the file; 32 zero bytes follow the bytes held, so that
// lines are scanned a word at a time and short names copied whole.
struct SeisLineSource {
  static constexpr std::size_t kWindow = std::size_t(1) << 20, kPad = 32;
  QZ_TextReader* reader = nullptr;
  std::unique_ptr<char[]> data;
  // A part of a buffer the caller holds (View), at least kPad readable
  // bytes behind it; null while the source reads through its window.
  const char* fixed = nullptr;
  std::size_t pos = 0, end = 0;
  bool eof = false;
  // The kept start of a line longer than the window.
  char longLine[kSeisReadLine + 32] = {};

  const char* Base() const { return fixed ? fixed : data.get(); }
  void Load(QZ_TextReader& r) {
    reader = &r;
    fixed = nullptr;
    data.reset(new char[kWindow + kPad]);
    pos = end = 0;
    eof = false;
    std::memset(data.get(), 0, kPad);
  }
  // The n bytes at b, whole lines (the last ends the part or the buffer).
  void View(const char* b, std::size_t n) {
    reader = nullptr;
    fixed = b;
    pos = 0;
    end = n;
    eof = true;
  }
  // Moves the unread bytes to the front and reads more behind them; false
  // when nothing more came.
  bool Fill() {
    if (fixed) return false;
    if (pos > 0) {
      std::memmove(data.get(), data.get() + pos, end - pos);
      end -= pos;
      pos = 0;
    }
    std::size_t got = 0;
    if (!eof && end < kWindow) {
      got = reader->ReadBlock(data.get() + end, kWindow - end);
      if (got == 0) eof = true;
      end += got;
    }
    std::memset(data.get() + end, 0, kPad);
    return got > 0;
  }
  // The first line end and the first zero byte in [from, to), either null
  // when there is none.
  static void Scan(const char* from, const char* to, const char*& nl, const char*& zero) {
    nl = zero = nullptr;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: the lowest flagged byte of each test is exact.
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    for (const char* p = from; p < to; p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      const std::uint64_t a = w ^ (ones * '\n');
      const std::uint64_t mn = (a - ones) & ~a & highs, mz = (w - ones) & ~w & highs;
      if (mz && !zero) zero = p + (__builtin_ctzll(mz) >> 3);
      if (mn) {
        nl = p + (__builtin_ctzll(mn) >> 3);
        break;
      }
    }
    if (nl && nl >= to) nl = nullptr;
    if (zero && zero >= to) zero = nullptr;
#else
    nl = static_cast<const char*>(std::memchr(from, '\n', std::size_t(to - from)));
    zero = static_cast<const char*>(std::memchr(from, 0, std::size_t(to - from)));
#endif
  }
  // The next line, at most 255 characters (the rest of a longer line is
  // dropped); the line end is cut. False at the end.
  bool Next(char* buf) {
    const char* line;
    std::size_t len;
    if (!NextView(line, len)) return false;
    std::memcpy(buf, line, len);
    buf[len] = 0;
    return true;
  }
  // The same line in place (valid until the next call): at most 255
  // characters, the line end cut, ending at an embedded zero byte.
  bool NextView(const char*& line, std::size_t& len) {
    const char *nl, *zero;
    for (;;) {
      Scan(Base() + pos, Base() + end, nl, zero);
      if (nl || eof) break;
      if (end - pos < kWindow) {
        Fill();
        continue;
      }
      // A line longer than the window: its start is kept, the rest read
      // past up to its end.
      std::memcpy(longLine, data.get() + pos, kSeisReadLine - 1);
      pos = end;
      for (;;) {
        Fill();
        Scan(data.get() + pos, data.get() + end, nl, zero);
        if (nl || eof) break;
        pos = end;
      }
      pos = nl ? std::size_t(nl - data.get()) + 1 : end;
      return Cut(longLine, kSeisReadLine - 1, line, len);
    }
    if (pos >= end) return false;
    const char* const start = Base() + pos;
    const std::size_t all = std::size_t((nl ? nl : Base() + end) - start);
    pos += all + (nl ? 1 : 0);
    std::size_t keep = std::min<std::size_t>(all, kSeisReadLine - 1);
    while (keep > 0 && start[keep - 1] == '\r') --keep;
    if (zero && zero < start + keep) keep = std::size_t(zero - start);
    line = start;
    len = keep;
    return true;
  }
  // The kept start of a long line cut as a line is.
  static bool Cut(const char* start, std::size_t keep, const char*& line, std::size_t& len) {
    while (keep > 0 && start[keep - 1] == '\r') --keep;
    if (const void* z = std::memchr(start, 0, keep))
      keep = std::size_t(static_cast<const char*>(z) - start);
    line = start;
    len = keep;
    return true;
  }
};

inline bool SeisDateOk(int y, int mo, int d, int h, int mi, float s) {
  return y > 0 && y < 10000 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 24 &&
         mi >= 0 && mi <= 60 && s > -1 && s < 1000;
}

// The event being read with its work list of picks.
struct SeisEvtReading {
  QZ_EqEvent e;
  QZ_SeisEvtData d;
  double originJd = 0;
  bool active = false;  // an event is open and inside the box
  std::string network;  // its network code (layouts that give one)
  std::string lastStation, lastNetwork;
  int droppedNames = 0;
};

inline bool SeisSetOrigin(SeisEvtReading& r, int y, int mo, int d, int h, int mi, float s) {
  if (!SeisDateOk(y, mo, d, h, mi, s)) return false;
  r.e.year = std::int16_t(y);
  r.e.month = std::uint8_t(mo), r.e.day = std::uint8_t(d);
  r.e.hour = std::uint8_t(h), r.e.minute = std::uint8_t(mi);
  r.e.second = s;
  r.originJd = JulianDayOfDate(y, mo, d, h, mi, s, 0);
  return true;
}

inline bool SeisInBox(const float* box, double lat, double lon) {
  if (!box) return true;
  return !(lat < box[3] || lat > box[2] || lon < box[1] || lon > box[0]);
}

// Adds a pick to the work list: at most 1000 per event; with merge, a pick
// of a station and phase letter already held keeps the earlier time.
inline void SeisAddPick(SeisEvtReading& r, const std::string& name, const std::string& phase,
                        float time, float weight, float polarity, bool merge) {
  if (!r.active || name.empty() || phase.empty()) return;
  if (name.size() > 11) {
    ++r.droppedNames;
    return;
  }
  std::vector<QZ_PhasePick>& w = r.d.picks;
  if (merge)
    for (QZ_PhasePick& p : w)
      if (name == p.station && p.phase[0] == phase[0]) {
        p.time = std::min(p.time, time);
        return;
      }
  if (int(w.size()) >= kQZ_MaxPicksPerEvent) return;
  QZ_PhasePick p;
  std::memcpy(p.station, name.data(), name.size());
  std::memcpy(p.phase, phase.data(), std::min<std::size_t>(phase.size(), 3));
  p.time = time;
  p.weight = weight;
  p.polarity = polarity;
  w.push_back(p);
}
