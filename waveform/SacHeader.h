#pragma once
// The SAC binary header (version 6) and the primitives that read and write
// whole SAC files. The record is the published 632-byte layout, byte for byte:
// 70 floats, 40 32-bit integers, then 192 bytes of blank-padded texts.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr float SAC_UNDEF_F = -12345.0f;
constexpr int32_t SAC_UNDEF_I = -12345;

struct QZ_SacHeader {
  // Float block, words 0..69 (bytes 0..279).
  float delta, depmin, depmax, scale, odelta;
  float b, e, o, a, fmt;
  float t0, t1, t2, t3, t4, t5, t6, t7, t8, t9;
  float f;
  float resp0, resp1, resp2, resp3, resp4, resp5, resp6, resp7, resp8, resp9;
  float stla, stlo, stel, stdp, evla, evlo, evel, evdp, mag;
  float user0, user1, user2, user3, user4, user5, user6, user7, user8, user9;
  float dist, az, baz, gcarc, sb, sdelta, depmen, cmpaz, cmpinc;
  float xminimum, xmaximum, yminimum, ymaximum;
  float unused63, unused64, unused65;  // the SAC sets keep three station values here
  float unused66, unused67, unused68, unused69;
  // Integer block, words 0..39 (bytes 280..439).
  int32_t nzyear, nzjday, nzhour, nzmin, nzsec, nzmsec;
  int32_t nvhdr, norid, nevid, npts, nsnpts, nwfid, nxsize, nysize, iunused14;
  int32_t iftype, idep, iztype, iunused18, iinst, istreg, ievreg, ievtyp, iqual, isynth;
  int32_t imagtyp, imagsrc;
  int32_t iunused27, iunused28, iunused29, iunused30, iunused31, iunused32, iunused33, iunused34;
  int32_t leven, lpspol, lovrok, lcalda, lunused39;
  // Texts (bytes 440..631), blank padded, not necessarily zero terminated.
  char kstnm[8];
  char kevnm[16];
  char khole[8], ko[8], ka[8];
  char kt0[8], kt1[8], kt2[8], kt3[8], kt4[8], kt5[8], kt6[8], kt7[8], kt8[8], kt9[8];
  char kf[8], kuser0[8], kuser1[8], kuser2[8], kcmpnm[8], knetwk[8], kdatrd[8], kinst[8];

  float* Floats() { return &delta; }
  const float* Floats() const { return &delta; }
  int32_t* Ints() { return &nzyear; }
  const int32_t* Ints() const { return &nzyear; }
  char* Texts() { return kstnm; }
  const char* Texts() const { return kstnm; }
};

static_assert(sizeof(QZ_SacHeader) == 632, "SAC header must be 632 bytes");
// Bytes of the header record in a file.
constexpr int kSacHeaderBytes = static_cast<int>(sizeof(QZ_SacHeader));
static_assert(offsetof(QZ_SacHeader, stla) == 124 && offsetof(QZ_SacHeader, user0) == 160);
static_assert(offsetof(QZ_SacHeader, dist) == 200 && offsetof(QZ_SacHeader, cmpaz) == 228);
static_assert(offsetof(QZ_SacHeader, unused63) == 252 && offsetof(QZ_SacHeader, nzyear) == 280);
static_assert(offsetof(QZ_SacHeader, nvhdr) == 304 && offsetof(QZ_SacHeader, npts) == 316);
static_assert(offsetof(QZ_SacHeader, iftype) == 340 && offsetof(QZ_SacHeader, leven) == 420);
static_assert(offsetof(QZ_SacHeader, kstnm) == 440 && offsetof(QZ_SacHeader, kevnm) == 448);
static_assert(offsetof(QZ_SacHeader, kt1) == 496 && offsetof(QZ_SacHeader, kuser0) == 576);
static_assert(offsetof(QZ_SacHeader, kcmpnm) == 600 && offsetof(QZ_SacHeader, knetwk) == 608);
static_assert(offsetof(QZ_SacHeader, kinst) == 624);

// One entry of the header field table: kind 1 float, 2 integer, 3 text of 8,
// 4 text of 16; position counted from 1 within its block (texts: 8-byte slot
// from byte 440). Entries past the named ones are zero.
struct QZ_SacField {
  char name[16];
  int32_t kind;
  int32_t position;
};
constexpr int SAC_FIELD_COUNT = 134;
extern const QZ_SacField SacFieldTable[SAC_FIELD_COUNT];

// Byte order of a SAC file.
enum class SacByteOrder { Little, Big, Unknown };

// Fills the record as a new header: delta, npts and b given, e from them, o 0,
// version 6, evenly spaced time series, everything else undefined.
QZ_SacHeader* SacNewHeader(QZ_SacHeader* hdr, float delta, int npts, float b);

// Reads a whole file; the returned array (npts floats, released by the
// caller with free) or null on failure. The header is given in host byte order whatever the
// file's; a file shorter than its header announces is refused.
float* SacReadFile(const char* path, QZ_SacHeader* hdr);
int SacReadHeader(const char* path, QZ_SacHeader* hdr);
double* SacReadFileAsDouble(const char* path, QZ_SacHeader* hdr);  // released with free
// 0 on success, -1 on failure (messages on stderr with the path).
int SacWriteFile(const char* path, const QZ_SacHeader* hdr, const float* data, float scale);
int SacWriteFileFromDouble(const char* path, const QZ_SacHeader* hdr, const double* data,
                           float scale);

// Spherical distance and azimuths with geocentric latitudes. az2 is the
// azimuth at point 2 toward point 1, az1 at point 1 toward point 2.
void SacDistAz(float lat1, float lon1, float lat2, float lon2, float* arcDeg, float* distKm,
               float* az2, float* az1);

// Decides the byte order of a header as read from a file of fileSize bytes
// (-1 when unknown): the version word first, then plausible npts and delta.
SacByteOrder SacDetectByteOrder(const QZ_SacHeader& raw, int64_t fileSize);
// Reverses the bytes of the 70 float and 40 integer words (texts untouched).
void SacSwapHeader(QZ_SacHeader* hdr);
void SacSwapSamples(float* data, size_t n);

// What header preparation gives besides the changed header.
struct QZ_SacPrepared {
  int year = 0, month = 0, day = 0;
  double second = 0.0;  // nzsec + 0.001 nzmsec
  std::string unit;     // from idep
  double amplitudeFactor = 1e-6;
};

// The unit texts by idep - 5 (volts at index 4); the file-list loader names
// volts "uV".
const char* SacUnitText(int idep, bool microVolts = false);

// The steps every waveform reader applies to a header just read (text ends,
// byte order, trailing separators, idep default, unit and factor, geometry,
// reference time). bigEndian swaps the number words first.
QZ_SacPrepared PrepareSacHeader(QZ_SacHeader* hdr, bool bigEndian);

// The date and time of a Julian day (shifted by zone hours) to the nearest
// millisecond, as a SAC reference time wants it.
struct QZ_SacTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  double Seconds() const { return second + 0.001 * msec; }
};
QZ_SacTime SacTimeOfJulianDay(double jd, float zone = 0.0f);

// Copies text into an 8- (or 16-) character header field, blank padded.
void SacSetText(char* field, size_t width, const char* text);
// The field as a zero-terminated text, trailing blanks and zeros removed.
std::string SacGetText(const char* field, size_t width);
// As SacGetText, but empty for SAC's undefined text "-12345" (a network code
// that no station has).
std::string SacGetDefinedText(const char* field, size_t width);
// As SacSetText, but an empty text is written as the undefined "-12345".
void SacSetDefinedText(char* field, size_t width, const char* text);
// The codes that name a trace, as every writer of SAC headers sets them:
// network (knetwk), station (kstnm) and, when given, component (kcmpnm); an
// empty code is written as the undefined "-12345", never as blanks.
void SacSetStationCodes(QZ_SacHeader* hdr, const std::string& network, const std::string& station,
                        const char* component = nullptr);
