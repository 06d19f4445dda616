/*
 * Turns SAC records between their file form and host memory, and fills, edits and interprets the
 * header around them. A read scores the header in both byte orders, brings its number words to
 * host order, checks npts against the file size and only then loads the samples; a write goes the
 * other way and produces little-endian files. The double versions convert and pass through the
 * float ones. Header preparation builds on the text, unit and geometry helpers, and depends on its
 * swap coming before any number word is used.
 */
#include "waveform/SacHeader.h"

#include "waveform/BinaryFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/DateTime.h"
#include "core/TextReader.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace {

// Copies at most 15 characters, so the last byte of the zeroed 16-byte name stays a terminator.
constexpr QZ_SacField F(const char* n, int kind, int pos) {
  QZ_SacField f{};
  for (int i = 0; i < 15 && n[i]; ++i) f.name[i] = n[i];
  f.kind = kind;
  f.position = pos;
  return f;
}

}  // namespace

// A position is the word or slot index plus one: stla at 32 is float word 31, byte 124, and kcmpnm
// at 21 is byte 440 + 20 * 8 = 600. The initialisers name 64 fields; the remaining entries have an
// empty name and kind 0, so a search must not take them for fields.
const QZ_SacField SacFieldTable[SAC_FIELD_COUNT] = {
    F("delta", 1, 1),   F("depmin", 1, 2),  F("depmax", 1, 3),  F("scale", 1, 4),
    F("odelta", 1, 5),  F("b", 1, 6),       F("e", 1, 7),       F("o", 1, 8),
    F("a", 1, 9),       F("t0", 1, 11),     F("t1", 1, 12),     F("t2", 1, 13),
    F("t3", 1, 14),     F("t4", 1, 15),     F("t5", 1, 16),     F("t6", 1, 17),
    F("t7", 1, 18),     F("t8", 1, 19),     F("t9", 1, 20),     F("f", 1, 21),
    F("stla", 1, 32),   F("stlo", 1, 33),   F("stel", 1, 34),   F("stdp", 1, 35),
    F("evla", 1, 36),   F("evlo", 1, 37),   F("evel", 1, 38),   F("evdp", 1, 39),
    F("dist", 1, 51),   F("az", 1, 52),     F("baz", 1, 53),    F("gcarc", 1, 54),
    F("depmen", 1, 57), F("cmpaz", 1, 58),  F("cmpinc", 1, 59), F("nzyear", 2, 1),
    F("nzjday", 2, 2),  F("nzhour", 2, 3),  F("nzmin", 2, 4),   F("nzsec", 2, 5),
    F("nzmsec", 2, 6),  F("nvhdr", 2, 7),   F("npts", 2, 10),   F("iftype", 2, 16),
    F("idep", 2, 17),   F("iztype", 2, 18), F("iinst", 2, 20),  F("ievtyp", 2, 23),
    F("iqual", 2, 24),  F("isynth", 2, 25), F("leven", 2, 36),  F("lpspol", 2, 37),
    F("lovrok", 2, 38), F("lcalda", 2, 39), F("kstnm", 3, 1),   F("khole", 3, 4),
    F("ko", 3, 5),      F("ka", 3, 6),      F("kf", 3, 17),     F("kcmpnm", 3, 21),
    F("knetwk", 3, 22), F("kdatrd", 3, 23), F("kinst", 3, 24),  F("kevnm", 4, 2),
};

// The end time belongs to the last sample, not to one past it: npts 1001, delta 0.01 and b 0 give
// e = 10. Returns the caller's own record.
QZ_SacHeader* SacNewHeader(QZ_SacHeader* hdr, float delta, int npts, float b) {
  float* fw = hdr->Floats();
  int32_t* iw = hdr->Ints();
  hdr->delta = delta;
  hdr->depmin = hdr->depmax = hdr->scale = hdr->odelta = SAC_UNDEF_F;
  hdr->b = b;
  hdr->e = (float)(npts - 1) * delta + b;
  hdr->o = 0.0f;
  // Starts at word 8 because words 0 to 7, delta to o, are already set above.
  for (int k = 8; k < 70; ++k) fw[k] = SAC_UNDEF_F;
  // The whole integer block is made undefined first; the named integers must follow, or this loop
  // would wipe them.
  for (int k = 0; k < 40; ++k) iw[k] = SAC_UNDEF_I;
  hdr->nvhdr = 6;
  hdr->npts = npts;
  hdr->iftype = 1;
  hdr->iztype = 11;
  hdr->leven = 1;
  char* t = hdr->Texts();
  std::memcpy(t, "-12345  ", 8);
  // The event name is the one 16-byte text, so it is filled apart from the 8-byte ones: 8 + 16 +
  // 21 * 8 = 192 bytes. No terminators are stored.
  std::memcpy(t + 8, "-12345          ", 16);
  for (int k = 0; k < 21; ++k) std::memcpy(t + 24 + 8 * k, "-12345  ", 8);
  return hdr;
}

// Swapping twice restores the record, so one routine serves both reading and writing. 110 words
// are the 70 floats and 40 integers.
void SacSwapHeader(QZ_SacHeader* hdr) {
  auto* p = reinterpret_cast<unsigned char*>(hdr);
  for (int w = 0; w < 110; ++w, p += 4) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}

void SacSwapSamples(float* data, size_t n) {
  auto* p = reinterpret_cast<unsigned char*>(data);
  for (size_t w = 0; w < n; ++w, p += 4) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}

namespace {

// A header read in one byte order is plausible when its version is 6 (or at
// least a small positive number), npts fits the file and delta is a positive
// finite number.
int Plausibility(const QZ_SacHeader& h, int64_t fileSize) {
  // The score runs from 0 to 7, with the version weighing more than the other two tests together.
  // Version 6 read in the wrong order is 100663296, which earns nothing.
  int score = 0;
  if (h.nvhdr == 6)
    score += 4;
  else if (h.nvhdr >= 1 && h.nvhdr <= 20)
    score += 1;
  if (h.npts >= 0) {
    // Computed in 64 bits, since four times a large npts overflows an int. For 1000 samples the
    // need is 632 + 4000 = 4632 bytes; a longer file also passes.
    int64_t need = kSacHeaderBytes + 4 * (int64_t)h.npts;
    if (fileSize < 0 || need <= fileSize) score += 2;
  }
  if (std::isfinite(h.delta) && h.delta > 0.0f && h.delta < 1e7f) score += 1;
  return score;
}

constexpr bool kSacHostLittle = std::endian::native == std::endian::little;

}  // namespace

SacByteOrder SacDetectByteOrder(const QZ_SacHeader& raw, int64_t fileSize) {
  QZ_SacHeader swapped = raw;
  SacSwapHeader(&swapped);
  const QZ_SacHeader& asLittle = kSacHostLittle ? raw : swapped;
  const QZ_SacHeader& asBig = kSacHostLittle ? swapped : raw;
  int l = Plausibility(asLittle, fileSize), b = Plausibility(asBig, fileSize);
  if (l == 0 && b == 0) return SacByteOrder::Unknown;
  // A tie goes to little-endian; Unknown is left for headers that score 0 in both orders.
  return b > l ? SacByteOrder::Big : SacByteOrder::Little;
}

namespace {

// Reads a header and brings it to host order; fills order and the file size.
bool ReadHeaderHost(lv_wave::BinaryFile& f, QZ_SacHeader* hdr, SacByteOrder* order) {
  if (!f.ReadAt(0, hdr, sizeof(QZ_SacHeader))) return false;
  SacByteOrder o = SacDetectByteOrder(*hdr, f.Size());
  if (order) *order = o;
  // An Unknown order is handled as little-endian here, and the sample swap in SacReadFile makes
  // the same choice, so header and samples cannot disagree.
  bool fileLittle = o != SacByteOrder::Big;
  if (fileLittle != kSacHostLittle) SacSwapHeader(hdr);
  return true;
}

}  // namespace

// The header may already be filled when null is returned, so the pointer alone tells success.
float* SacReadFile(const char* path, QZ_SacHeader* hdr) {
  lv_wave::BinaryFile f;
  if (!f.Open(path)) return nullptr;
  SacByteOrder order;
  if (!ReadHeaderHost(f, hdr, &order)) return nullptr;
  // Ends a three-letter component such as "BHZ" with a zero, so it also reads as a C string.
  if (hdr->kcmpnm[3] == ' ') hdr->kcmpnm[3] = 0;
  // An undefined origin time, -12345, becomes 0; the threshold avoids an exact float comparison.
  if (hdr->o < -12340.0f) hdr->o = 0.0f;
  if (hdr->npts < 0 || kSacHeaderBytes + 4 * (int64_t)hdr->npts > f.Size()) {
    platform::Log(platform::LogLevel::Warning, "SAC file %s is shorter than its %d samples", path,
                  hdr->npts);
    return nullptr;
  }
  // At least one element is requested, so a file with npts 0 does not depend on what malloc(0)
  // returns, and null keeps meaning failure.
  auto* data = (float*)std::malloc(sizeof(float) * std::max<size_t>(1, (size_t)hdr->npts));
  if (!data) return nullptr;
  if (hdr->npts > 0 && !f.ReadAt(kSacHeaderBytes, data, sizeof(float) * (size_t)hdr->npts)) {
    std::free(data);
    return nullptr;
  }
  if ((order == SacByteOrder::Big) == kSacHostLittle) SacSwapSamples(data, (size_t)hdr->npts);
  return data;
}

// Returns 1 or 0. Unlike SacReadFile it leaves kcmpnm and o as stored and does not hold npts
// against the file size.
int SacReadHeader(const char* path, QZ_SacHeader* hdr) {
  lv_wave::BinaryFile f;
  if (!f.Open(path)) return 0;
  return ReadHeaderHost(f, hdr, nullptr) ? 1 : 0;
}

double* SacReadFileAsDouble(const char* path, QZ_SacHeader* hdr) {
  float* data = SacReadFile(path, hdr);
  if (!data) return nullptr;
  size_t n = (size_t)std::max(0, hdr->npts);
  auto* out = (double*)std::malloc(sizeof(double) * std::max<size_t>(1, n));
  if (out)
    for (size_t i = 0; i < n; ++i) out[i] = data[i];
  // The float array is released on both paths; if the second allocation failed, null is returned.
  std::free(data);
  return out;
}

int SacWriteFile(const char* path, const QZ_SacHeader* hdr, const float* data, float scale) {
  int64_t npts = std::max(0, hdr->npts);
  // An x-y file (iftype 4) holds two values per point: npts 100 gives 200 floats, the scaled
  // samples first and the other 100 left at zero.
  size_t words = (size_t)(hdr->iftype == 4 ? 2 * npts : npts);
  std::vector<float> buf;
  try {
    buf.assign(words, 0.0f);
  } catch (const std::bad_alloc&) {
    platform::Log(platform::LogLevel::Error, "Error in allocating memory for writing %s", path);
    return -1;
  }
  for (int64_t i = 0; i < npts; ++i) buf[(size_t)i] = data[i] * scale;
  // The independent values of an x-y file are not supplied by callers: zeros.
  platform::AtomicFile out;
  if (!out.Open(path)) {
    platform::Log(platform::LogLevel::Error, "Error in opening file for writing %s", path);
    return -1;
  }
  // The swap works on a copy, because the caller's header is const and must stay in host order.
  QZ_SacHeader h = *hdr;
  if (!kSacHostLittle) SacSwapHeader(&h);
  if (!out.Write(&h, sizeof h)) {
    platform::Log(platform::LogLevel::Error, "Error in writing SAC header for writing %s", path);
    return -1;
  }
  if (!kSacHostLittle) SacSwapSamples(buf.data(), buf.size());
  if (!buf.empty() && !out.Write(buf.data(), buf.size() * sizeof(float))) {
    platform::Log(platform::LogLevel::Error, "Error in writing SAC data for writing %s", path);
    return -1;
  }
  if (!out.Commit()) {
    platform::Log(platform::LogLevel::Error, "Error in writing SAC data for writing %s", path);
    return -1;
  }
  return 0;
}

// Values are narrowed to float before the scale is applied, so the scaling itself runs in single
// precision.
int SacWriteFileFromDouble(const char* path, const QZ_SacHeader* hdr, const double* data,
                           float scale) {
  size_t n = (size_t)std::max(0, hdr->npts);
  std::vector<float> f(n);
  for (size_t i = 0; i < n; ++i) f[i] = (float)data[i];
  return SacWriteFile(path, hdr, f.data(), scale);
}

void SacDistAz(float lat1, float lon1, float lat2, float lon2, float* arcDeg, float* distKm,
               float* az2, float* az1) {
  const double rad = 0.01745329;
  // Geocentric colatitude in radians: latitude 45 becomes about 44.81 degrees, hence a colatitude
  // of 45.19.
  double th1 = 1.570796327 - std::atan(0.99330524 * std::tan(lat1 * rad));
  double th2 = 1.570796327 - std::atan(0.99330524 * std::tan(lat2 * rad));
  double ph1 = lon1 * rad, ph2 = lon2 * rad;
  if (ph1 < 0) ph1 += 6.283185307;
  if (ph2 < 0) ph2 += 6.283185307;
  double cdl = std::cos(ph1) * std::cos(ph2) + std::sin(ph1) * std::sin(ph2);
  double c = std::sin(th1) * std::sin(th2) * cdl + std::cos(th1) * std::cos(th2);
  // Rounding can push the cosine slightly past 1 for nearly equal points, and acos would then give
  // NaN.
  c = std::clamp(c, -1.0, 1.0);
  float arc = (float)(std::acos(c) * 57.29577951);
  *arcDeg = arc;
  *distKm = (float)(arc * 0.01745329252 * 6371.0);
  double s = std::sqrt(1.0 - c * c);
  if (s <= 0.0) {  // identical or antipodal points: no direction
    *az1 = *az2 = 0.0f;
    return;
  }
  // At point 2 toward point 1 (north is 0, clockwise).
  double a2 = std::clamp((std::sin(th2) * std::cos(th1) - std::sin(th1) * std::cos(th2) * cdl) / s,
                         -1.0, 1.0);
  a2 = std::acos(a2);
  // acos covers only 0 to 180 degrees; the sign of the longitude difference picks the western
  // half. On the equator, with point 1 at longitude 0 and point 2 at 10, a2 turns from 90 into 270
  // while a1 stays 90.
  if (std::sin(ph1 - ph2) < 0) a2 = 6.283185307 - a2;
  double a1 = std::clamp((std::sin(th1) * std::cos(th2) - std::sin(th2) * std::cos(th1) * cdl) / s,
                         -1.0, 1.0);
  a1 = std::acos(a1);
  if (std::sin(ph2 - ph1) < 0) a1 = 6.283185307 - a1;
  *az2 = (float)(a2 * 57.29577951);
  *az1 = (float)(a1 * 57.29577951);
}

const char* SacUnitText(int idep, bool microVolts) {
  static const char* units[6] = {"?", "mm", "mm/s", "mm/s/s", "V", "dyne*cm"};
  // Code 7 gives index 2, "mm/s"; 50 and 9 both give volts, and codes outside the range fall to
  // "?".
  int k = idep == 50 ? 4 : (idep >= 5 && idep <= 10 ? idep - 5 : 0);  // no overflow at INT_MIN
  if (k < 0 || k > 5) k = 0;
  if (k == 4 && microVolts) return "uV";
  return units[k];
}

// Longer text is cut at width and then has no terminator; null gives all blanks. The text must not
// lie inside the field, which is blanked before the copy.
void SacSetText(char* field, size_t width, const char* text) {
  size_t n = text ? std::min(std::strlen(text), width) : 0;
  std::memset(field, ' ', width);
  if (n) std::memcpy(field, text, n);
}

std::string SacGetText(const char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n]) ++n;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\t')) --n;
  return std::string(field, n);
}

std::string SacGetDefinedText(const char* field, size_t width) {
  std::string s = SacGetText(field, width);
  return s == "-12345" ? std::string() : s;
}

void SacSetDefinedText(char* field, size_t width, const char* text) {
  SacSetText(field, width, text && *text ? text : "-12345");
}

void SacSetStationCodes(QZ_SacHeader* hdr, const std::string& network, const std::string& station,
                        const char* component) {
  SacSetDefinedText(hdr->knetwk, 8, network.c_str());
  SacSetDefinedText(hdr->kstnm, 8, station.c_str());
  if (component) SacSetDefinedText(hdr->kcmpnm, 8, component);
}

QZ_SacPrepared PrepareSacHeader(QZ_SacHeader* hdr, bool bigEndian) {
  QZ_SacPrepared p;
  // The texts keep all their bytes (8, 16 for kevnm): they are read through
  // SacGetText, never as zero-terminated strings.
  if (bigEndian == kSacHostLittle) SacSwapHeader(hdr);
  TrimTrailingSeparators(hdr->knetwk, 8);
  TrimTrailingSeparators(hdr->kstnm, 8);
  TrimTrailingSeparators(hdr->kcmpnm, 8);
  // An undefined idep, -12345, also passes this test, so a "BHZ" trace without a unit code becomes
  // 7, "mm/s".
  if (hdr->idep <= 5 && (hdr->kcmpnm[0] == 'B' || hdr->kcmpnm[0] == 'S')) hdr->idep = 7;
  p.unit = SacUnitText(hdr->idep);
  p.amplitudeFactor = 1e-6;
  if (hdr->idep == 5) {
    p.unit = "dyne*cm";
    p.amplitudeFactor = 1.0;
  }
  float arc, dist, az, baz;
  // The station is point 1 and the event point 2, so az is the direction at the event toward the
  // station.
  SacDistAz(hdr->stla, hdr->stlo, hdr->evla, hdr->evlo, &arc, &dist, &az, &baz);
  if (hdr->dist < 0) hdr->dist = dist;
  if (hdr->az < 0) hdr->az = az;
  if (hdr->stdp < 0) hdr->stdp = 0;
  // Two-digit years are taken as 19xx, 97 becoming 1997, before the day of year is turned into a
  // date.
  if (hdr->nzyear >= 0 && hdr->nzyear < 100) hdr->nzyear += 1900;
  p.year = hdr->nzyear;
  DayOfYearToDate(hdr->nzjday, hdr->nzyear, p.month, p.day);
  p.second = hdr->nzsec + 0.001 * hdr->nzmsec;
  return p;
}

QZ_SacTime SacTimeOfJulianDay(double jd, float zone) {
  // The calendar date comes from the civil day number; the time of day is
  // counted in whole milliseconds so that no single-precision step blurs it.
  double x = jd + zone / 24.0 + 0.5;
  double dayNumber = std::floor(x);
  long long ms = std::llround((x - dayNumber) * 86400000.0);
  // A time within half a millisecond of midnight rounds up to a full day; without the carry the
  // hour would be 24.
  if (ms >= 86400000LL) {
    ms -= 86400000LL;
    dayNumber += 1;
  }
  QZ_SacTime t;
  int h, m;
  float s;
  // Only the date is used from this call; the clock fields come from ms, where 45296789 gives
  // 12:34:56.789.
  JulianDayToDate(dayNumber, t.year, t.month, t.day, h, m, s, 0.0f);
  t.hour = (int)(ms / 3600000);
  t.minute = (int)(ms / 60000 % 60);
  t.second = (int)(ms / 1000 % 60);
  t.msec = (int)(ms % 1000);
  return t;
}
