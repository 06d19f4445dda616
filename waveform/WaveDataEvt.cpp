// EVT event files as waveform sets.
#include "waveform/WaveDataEvt.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/Tokens.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "waveform/BinaryFile.h"

using platform::Log;
using platform::LogLevel;

namespace {

// Sizes in bytes of the file header, of one channel record and of one component block. They drive
// all the offset arithmetic in ReadEvtBytes, so each has to match the file layout exactly.
constexpr int kHeader = 276, kChannel = 120, kComponent = 12312;

// Builds the value from single bytes, low byte first, so neither the host's byte order nor the
// alignment of p matters. Bytes FE FF give -2.
int16_t I16(const uint8_t* p) { return (int16_t)(p[0] | (p[1] << 8)); }
int32_t I32(const uint8_t* p) {
  return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                   ((uint32_t)p[3] << 24));
}
float F32(const uint8_t* p) {
  uint32_t u = (uint32_t)I32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
// Stops at the first zero byte or at width, so a field filled to its end without a terminator is
// not read past.
std::string Text(const uint8_t* p, size_t width) {
  return std::string((const char*)p, strnlen((const char*)p, width));
}

// Bytes of one component's samples in one second.
int64_t SecondBytes(int bits, int64_t rate) {
  switch (bits) {
    // Two samples share a byte, and an odd count rounds up: 5 samples take 3 bytes.
    case 4: return (rate + 1) / 2;
    case 8: return rate;
    case 16: return 2 * rate;
    case 24:  // stored in four bytes each
    case 32: return 4 * rate;
    default: return -1;
  }
}

// Does no bounds check: p must hold SecondBytes(bits, n) bytes and out must have room for n
// floats. Callers also rule out other bit counts first, because the default branch reads four
// bytes a sample.
void Decode(const uint8_t* p, int bits, int n, float* out) {
  switch (bits) {
    case 4:
      for (int i = 0; i < n; ++i) {
        uint8_t b = p[i / 2];
        int v = (i % 2 == 0) ? (b >> 4) : (b & 15);
        // Sign-extends the four-bit value: 0 to 7 stay, 8 to 15 become -8 to -1. Byte 9F gives -7,
        // then -1.
        out[i] = (float)(v >= 8 ? v - 16 : v);
      }
      break;
    case 8:
      for (int i = 0; i < n; ++i) out[i] = (float)(int8_t)p[i];
      break;
    case 16:
      for (int i = 0; i < n; ++i) out[i] = (float)I16(p + 2 * i);
      break;
    default:
      for (int i = 0; i < n; ++i) out[i] = (float)I32(p + 4 * i);
      break;
  }
}

// Indexed by Chan::cls; slot 3 serves any class number outside 0 to 2.
const char* const kClassCode[4] = {"SH", "BH", "VH", "??"};
const char* const kClassName[4] = {"Short period", "Wide band", "Very wide band", "Unkown"};

// Cuts s to width - 1 bytes, so the zero fill always leaves a terminator. The width must be at
// least 1, or the subtraction wraps.
void CopyText(char* dst, size_t width, const std::string& s) {
  std::memset(dst, 0, width);
  std::memcpy(dst, s.data(), std::min(s.size(), width - 1));
}

}  // namespace

int ReadEvtSamples(const uint8_t* p, size_t avail, float* out, int n, int bits) {
  // SecondBytes works for any sample count, not just a rate; here it gives the bytes for n
  // samples.
  const int64_t bytes = SecondBytes(bits, n);
  if (n < 0 || bytes < 0 || (uint64_t)bytes > avail) return -1;
  Decode(p, bits, n, out);
  return (int)bytes;
}

int QZ_WaveDataEVT::ReadFile(const std::string& path, int clear, int64_t first, int64_t last) {
  return ReadEvtFile(path, clear, first, last);
}

int QZ_WaveDataEVT::ReadEvtTdFile(const std::string& path) {
  Log(LogLevel::Error, "Not a valid EVT(TD) format!: %s", path.c_str());
  return 0;
}

int QZ_WaveDataEVT::ReadEvtFile(const std::string& path, int clear, int64_t, int64_t) {
  lv_wave::BinaryFile file;
  if (!file.Open(path)) {
    Log(LogLevel::Error, "Cannot open %s", path.c_str());
    return 0;
  }
  std::vector<uint8_t> b;
  try {
    // A negative size becomes an empty buffer, which skips the read and is then refused by
    // ReadEvtBytes as too short.
    b.resize((size_t)std::max<int64_t>(0, file.Size()));
  } catch (const std::bad_alloc&) {
    Log(LogLevel::Error, "Not enough memory to read %s", path.c_str());
    return 0;
  }
  if (!b.empty() && !file.ReadAt(0, b.data(), b.size())) {
    Log(LogLevel::Error, "Cannot read %s", path.c_str());
    return 0;
  }
  return ReadEvtBytes(b.data(), b.size(), path, clear);
}

// Works in stages: parse and check the records, work out how many whole seconds are present,
// create stations and empty traces, fill them by walking the samples, then tidy the traces. The
// position left by the first stage is where the samples start.
int QZ_WaveDataEVT::ReadEvtBytes(const uint8_t* b, size_t size, const std::string& path,
                                 int clear) {
  const char* nm = path.c_str();
  if (size < (size_t)kHeader) {
    Log(LogLevel::Error, "%s is too short for an EVT header", nm);
    return 0;
  }
  std::string id = Text(b, 120);
  if (strcasecmp(id.c_str(), "digital event") != 0) return ReadEvtTdFile(path);
  std::string net = "TM";
  size_t at = path.find("_net_");
  // The two characters after the marker replace the default network: "x_net_AB.evt" gives AB. It
  // is used only for channels whose name carries no network of its own.
  if (at != std::string::npos) net = path.substr(at + 5, 2);
  const int32_t N = I32(b + 120);
  int year = I16(b + 260), month = I16(b + 262), day = I16(b + 264), hour = I16(b + 266),
      minute = I16(b + 268), second = I16(b + 270);
  const int32_t D = I32(b + 272);
  if (path.find("mon+1") != std::string::npos) ++month;

  // Every channel record and component block is checked against the file
  // before anything is made.
  struct Chan {
    std::string name, instrument;
    int bits, rate, comps, cls;
    float vpp, lat, lon, elev;
    std::vector<std::string> compNames;
    std::vector<float> sens;
  };
  std::vector<Chan> chans;
  int64_t pos = kHeader, perSecond = 0;
  // An early lower bound that keeps an absurd count out of the loop. Component blocks lie between
  // the channel records, so each record is checked again when reached.
  if (N < 0 || (int64_t)N * kChannel > (int64_t)size) {
    Log(LogLevel::Error, "%s: its %d channels do not fit the file", nm, N);
    return 0;
  }
  for (int c = 0; c < N; ++c) {
    if (pos + kChannel > (int64_t)size) {
      Log(LogLevel::Error, "%s: the record of channel %d is cut short", nm, c + 1);
      return 0;
    }
    const uint8_t* r = b + pos;
    Chan ch;
    ch.name = Text(r + 4, 30);
    ch.bits = I16(r + 34);
    ch.vpp = F32(r + 36);
    ch.rate = I32(r + 40);
    ch.comps = I32(r + 44);
    ch.lat = F32(r + 80);
    ch.lon = F32(r + 84);
    ch.elev = F32(r + 88);
    ch.instrument = Text(r + 108, 8);
    ch.cls = I16(r + 116);
    if (ch.cls < 0 || ch.cls > 2) ch.cls = 3;
    pos += kChannel;
    int64_t sb = SecondBytes(ch.bits, ch.rate);
    if (sb < 0) {
      Log(LogLevel::Error, "%s: channel %d has %d bits per sample, which is not read", nm, c + 1,
          ch.bits);
      return 0;
    }
    // The products are taken in 64 bits so a huge component count cannot wrap past the check. A
    // positive rate is also needed for the division that gives h.delta.
    if (ch.rate <= 0 || ch.rate > 32767 || ch.comps < 0 ||
        pos + (int64_t)ch.comps * kComponent > (int64_t)size) {
      Log(LogLevel::Error,
          "%s: channel %d announces %d components at %d samples per second, "
          "which the file cannot hold",
          nm, c + 1, ch.comps, ch.rate);
      return 0;
    }
    // Only the name and the sensitivity at the start of each block are used; the rest is stepped
    // over.
    for (int k = 0; k < ch.comps; ++k) {
      ch.compNames.push_back(Text(b + pos, 16));
      ch.sens.push_back(F32(b + pos + 16));
      pos += kComponent;
    }
    // Each channel's second is four bytes followed by its components' samples. Three components of
    // 16 bits at 100 samples per second add 4 + 3 * 200 = 604.
    perSecond += 4 + ch.comps * sb;
    chans.push_back(std::move(ch));
  }
  int64_t seconds = D < 0 ? 0 : D;
  const int64_t room = (int64_t)size - pos;
  if (perSecond > 0 && seconds * perSecond > room) {
    // Integer division keeps whole seconds only: with 604 bytes per second, 6100 remaining bytes
    // give 10, and the last 60 bytes are ignored.
    int64_t have = room / perSecond;
    Log(LogLevel::Warning, "%s: the file is cut short: it holds %lld of its %d seconds", nm,
        (long long)have, D);
    seconds = have;
  }
  if (perSecond == 0) seconds = 0;

  if (clear > 0) Clear(false);
  platform::SPrintC(setHeader.note, sizeof setHeader.note, "EVT File:%s",
                    GetFileNamePart(path, false).c_str());
  char text[80];
  platform::SPrintC(text, sizeof text, "%04d/%02d/%02d", year, month, day);
  CopyText(setHeader.acqDate, sizeof setHeader.acqDate, text);
  platform::SPrintC(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  CopyText(setHeader.acqTime, sizeof setHeader.acqTime, text);
  std::strcpy(setHeader.traceSort, "ASCHNNO");
  std::strcpy(setHeader.timeUnits, "Time(sec)");
  std::strcpy(setHeader.waveUnits, "AD");
  std::strcpy(setHeader.comments, "EVT->SEG2: using Quorin ");
  largestRate = 0;
  // Traces of each channel, in creation order (nullptr past the trace limit).
  std::vector<std::vector<QZ_WaveTrace*>> made(chans.size());
  bool full = false;
  for (size_t c = 0; c < chans.size(); ++c) {
    const Chan& ch = chans[c];
    largestRate = std::max(largestRate, ch.rate);
    auto st = std::make_unique<CStationObj>("", "");
    // A slash takes precedence over a dot: "AB/C.D" gives network AB and station C.D.
    size_t sep = ch.name.find('/');
    if (sep == std::string::npos) sep = ch.name.find('.');
    if (sep != std::string::npos) {
      st->network = ch.name.substr(0, sep);
      st->station = ch.name.substr(sep + 1);
    } else {
      st->network = net;
      st->station = ch.name;
    }
    st->key = st->network + st->station;
    st->longitude = ch.lon;
    st->latitude = ch.lat;
    st->elevation = ch.elev;
    st->sensor = std::string(kClassCode[ch.cls]) + "(" + kClassName[ch.cls] + ")";
    st->factor1 = 1.0f;
    st->unitText = "mm/s";
    st->factor2 = 0;
    st->instrument = ch.instrument;
    st->value16[1] = (int16_t)ch.bits;
    st->description = "Extract from EVT file";
    // Ownership passes to the set here, so the traces below link to the returned pointer.
    CStationObj* s = AddStation(std::move(st));
    for (int k = 0; k < ch.comps; ++k) {
      if (GetTraceCount() >= WAVE_MAX_TRACES) {
        if (!full)
          platform::MessageBox::Format(platform::MB_OK, "To many channels, only %d will be loaded!",
                                       WAVE_MAX_TRACES);
        full = true;
        // The placeholder keeps made[c] indexed by component, which the sample loop relies on.
        made[c].push_back(nullptr);
        continue;
      }
      auto t = std::make_unique<QZ_WaveTrace>((int)(seconds * ch.rate));
      // Decode writes through a raw pointer, so the trace must really have room for all its
      // seconds.
      if ((int64_t)t->samples.size() < seconds * ch.rate) {
        Log(LogLevel::Error, "%s: not enough memory for its samples", nm);
        return 0;
      }
      const std::string& cn = ch.compNames[(size_t)k];
      char letter;
      // Unnamed components cycle through N, E, Z by position. Otherwise U or Z wins over N, and
      // whatever is left counts as E.
      if (cn.empty())
        letter = "NEZ"[k % 3];
      else if (cn.find_first_of("UuZ") != std::string::npos)
        letter = 'Z';
      else if (cn.find_first_of("Nn") != std::string::npos)
        letter = 'N';
      else
        letter = 'E';
      QZ_WaveTraceHeader& h = t->hdr;
      h.traceNumber = (int16_t)GetTraceCount();
      std::string code = std::string(kClassCode[ch.cls]) + letter;
      CopyText(h.lineId, sizeof h.lineId, ch.name + ":" + code);
      // Names starting with EH or BH are kept as they are; others get the class code plus the
      // letter, so HHZ in class 0 becomes SHZ.
      if (cn.size() >= 2 && cn[1] == 'H' && (cn[0] == 'E' || cn[0] == 'B'))
        CopyText(h.channel, sizeof h.channel, cn);
      else
        CopyText(h.channel, sizeof h.channel, code);
      platform::SPrintC(h.note, sizeof h.note, "Vpp=%4.1fV, nBit=%2d", (double)ch.vpp, ch.bits);
      CopyText(h.unit, sizeof h.unit, "mm/s");
      float sens = ch.sens[(size_t)k];
      // A zero sensitivity would divide by zero, so it counts as 1. A sensitivity of 2 gives
      // 0.0005.
      h.ampFactor = sens != 0 ? 0.001 / sens : 0.001;
      h.rx = ch.lon, h.ry = ch.lat, h.rz = ch.elev;
      h.dataFormat = 4;
      h.delta = 1.0 / ch.rate;
      t->station = s;
      made[c].push_back(AddTrace(std::move(t)));
    }
  }
  // Samples, second by second.
  std::vector<float> scratch;
  for (int64_t sec = 0; sec < seconds; ++sec) {
    for (size_t c = 0; c < chans.size(); ++c) {
      const Chan& ch = chans[c];
      // Skips the four bytes that perSecond counts ahead of each channel's samples.
      pos += 4;
      const int64_t sb = SecondBytes(ch.bits, ch.rate);
      for (int k = 0; k < ch.comps; ++k) {
        QZ_WaveTrace* t = made[c][(size_t)k];
        if (t) Decode(b + pos, ch.bits, ch.rate, t->samples.data() + sec * ch.rate);
        // Advances even for a component without a trace, or all later samples would be read from
        // the wrong place.
        pos += sb;
      }
    }
  }
  GroupTracesByStation(0);
  // The index moves on only when a trace is kept, since after a deletion the next one takes its
  // place. Numbers therefore end up consecutive from 0.
  for (int i = 0; i < GetTraceCount();) {
    QZ_WaveTrace* t = GetTrace(i);
    if (t->GetSampleCount() <= 9) {
      DeleteTrace(i);
      continue;
    }
    t->SetTraceNumber((int16_t)i);
    // Brings slower channels up to the highest rate in the file. This comes before the statistics
    // and the range test, so both see the final samples.
    if (largestRate > 0 && t->GetSamplingRate() != largestRate) t->Resample(1.0f / largestRate);
    t->UpdateStatistics(false);
    float mn = 0, mx = 0;
    t->FindMinMax(0, t->GetSampleCount(), &mn, &mx);
    // Drops traces with no variation, such as a component that is all zeros.
    if (mx - mn < 1e-14) {
      DeleteTrace(i);
      continue;
    }
    ++i;
  }
  MakeSacHeaders();
  return 1;
}
