/*
 * Converts LEM grid files to and from memory. Encode and Decode map the header to fixed byte
 * offsets through small little-endian helpers. A read decodes the header, takes the region from
 * the file name for versions below 2, lets QZ_LemLocate derive the frame layout from header and
 * file length, and then scales the values. Writing puts out header, time and values in that order
 * with the count left at -1, which SetLemFrameCount can replace later. The offsets in Encode,
 * Decode and SetLemFrameCount must agree.
 */
#include "core/LemFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DataVar.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"

namespace {

// Largest number of values a reader takes from one frame (2^26 doubles,
// 512 MB; docs/DECISIONS.md).
constexpr std::int64_t kLemMaxValues = std::int64_t(1) << 26;

// Goes through the unsigned type so that the shift is well defined for negative values: -30000 is
// 0x8AD0 and is stored as D0 8A. The byte order does not depend on the host.
void LemPut16(unsigned char* p, std::int16_t v) {
  std::uint16_t u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<unsigned char>(u & 0xFF);
  p[1] = static_cast<unsigned char>(u >> 8);
}
void LemPutF(unsigned char* p, float f) {
  std::uint32_t u;
  // Copying the bits avoids reading a float through an integer pointer, which the language does
  // not allow.
  std::memcpy(&u, &f, 4);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>((u >> (8 * k)) & 0xFF);
}
std::int16_t LemGet16(const unsigned char* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
float LemGetF(const unsigned char* p) {
  std::uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(p[k]) << (8 * k);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
double LemGetD(const unsigned char* p) {
  std::uint64_t u = 0;
  for (int k = 0; k < 8; ++k) u |= static_cast<std::uint64_t>(p[k]) << (8 * k);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

void LemStoreTitle(const std::string& t, char* field, std::int16_t& length) {
  // 63 characters leave room for the terminating zero, and clearing the field first leaves no
  // remains of a longer earlier title.
  std::size_t n = std::min<std::size_t>(t.size(), 63);
  std::memset(field, 0, 64);
  std::memcpy(field, t.data(), n);
  length = static_cast<std::int16_t>(n);
}

std::string LemBaseName(const char* path) {
  std::string p(path ? path : "");
  // Accepts both kinds of path separator; a null path gives an empty name.
  std::size_t k = p.find_last_of("/\\");
  return k == std::string::npos ? p : p.substr(k + 1);
}

}  // namespace

void QZ_LemHeader::SetTitle1(const std::string& t) { LemStoreTitle(t, title1, title1Length); }
void QZ_LemHeader::SetTitle2(const std::string& t) { LemStoreTitle(t, title2, title2Length); }

std::int64_t QZ_LemHeader::FrameBytes() const {
  // The cast comes first so that the whole product is formed in 64 bits.
  return static_cast<std::int64_t>(valueBytes) * nx * ny * bands;
}

void QZ_LemHeader::Encode(unsigned char out[kSize]) const {
  // Bytes 180 to 307 and those from 324 on are not set below, so this clearing defines them.
  std::memset(out, 0, kSize);
  LemPut16(out + 0, magic1);
  LemPut16(out + 2, magic2);
  LemPut16(out + 4, version);
  LemPut16(out + 6, valueBytes);
  LemPut16(out + 8, nx);
  LemPut16(out + 10, ny);
  LemPut16(out + 12, step);
  LemPut16(out + 14, runLength);
  LemPutF(out + 16, scale);
  LemPutF(out + 20, y0);
  LemPutF(out + 24, x0);
  LemPutF(out + 28, y1);
  LemPutF(out + 32, x1);
  LemPutF(out + 36, vmin);
  LemPutF(out + 40, vmax);
  LemPut16(out + 44, frameCount);
  LemPut16(out + 46, bands);
  LemPut16(out + 48, title1Length);
  std::memcpy(out + 50, title1, 64);
  // Keeps the stored title terminated even when the array was filled without SetTitle1.
  out[50 + 63] = 0;
  LemPut16(out + 114, title2Length);
  std::memcpy(out + 116, title2, 64);
  out[116 + 63] = 0;
  for (int k = 0; k < 4; ++k) LemPutF(out + 308 + 4 * k, bounds[k]);
}

bool QZ_LemHeader::Decode(const unsigned char* in, int length) {
  *this = QZ_LemHeader();
  // The short length is enough to read the magic numbers and the version; the full length is
  // demanded further down, once the version calls for it. Both failures clear the whole header,
  // magic numbers included.
  if (!in || length < kShortSize || LemGet16(in) != 20 || LemGet16(in + 2) != 37) {
    std::memset(this, 0, sizeof(*this));
    return false;
  }
  version = LemGet16(in + 4);
  valueBytes = LemGet16(in + 6);
  nx = LemGet16(in + 8);
  ny = LemGet16(in + 10);
  step = LemGet16(in + 12);
  runLength = LemGet16(in + 14);
  scale = LemGetF(in + 16);
  bands = 1;
  frameCount = 1;
  // The short form ends here: titles, corners and value range keep their zero defaults, with one
  // band and one frame.
  if (version < 2) return true;
  if (length < kSize) {
    std::memset(this, 0, sizeof(*this));
    return false;
  }
  y0 = LemGetF(in + 20);
  x0 = LemGetF(in + 24);
  y1 = LemGetF(in + 28);
  x1 = LemGetF(in + 32);
  vmin = LemGetF(in + 36);
  vmax = LemGetF(in + 40);
  frameCount = LemGet16(in + 44);
  bands = LemGet16(in + 46);
  title1Length = LemGet16(in + 48);
  std::memcpy(title1, in + 50, 64);
  title1[63] = 0;
  title2Length = LemGet16(in + 114);
  std::memcpy(title2, in + 116, 64);
  title2[63] = 0;
  for (int k = 0; k < 4; ++k) bounds[k] = LemGetF(in + 308 + 4 * k);
  if (bands < 1 || bands > 10) bands = 1;
  // frameCount is kept as stored (-1 while a run writes); QZ_LemLocate counts frames.
  return true;
}

bool QZ_LemLocate(const QZ_LemHeader& h, std::int64_t fileLength, QZ_LemLayout& layout) {
  layout = QZ_LemLayout();
  if (h.nx <= 0 || h.ny <= 0) return false;
  if (h.valueBytes != 1 && h.valueBytes != 2 && h.valueBytes != 4 && h.valueBytes != 8)
    return false;
  // Repeats Decode's rule because a header filled by hand may come in with other band counts.
  int bands = (h.bands >= 1 && h.bands <= 10) ? h.bands : 1;
  // Multiplied in 64 bits and checked before the sizes are used for reading, which bounds the
  // memory a header can ask for.
  if (static_cast<std::int64_t>(h.nx) * h.ny * bands > kLemMaxValues) return false;
  layout.dataStart = h.version < 2 ? QZ_LemHeader::kShortSize : QZ_LemHeader::kSize;
  std::int64_t payload = fileLength - layout.dataStart;
  if (payload < 0) return false;
  if (h.runLength >= 1 && (h.valueBytes == 1 || h.valueBytes == 2)) {
    layout.frames = 1;  // run-length data have no fixed frame size
    return true;
  }
  // Size of a frame without its time; a timed one takes 8 bytes more. A 10 x 10 grid of 4-byte
  // values has 400 and 408.
  std::int64_t fb = static_cast<std::int64_t>(h.valueBytes) * h.nx * h.ny * bands;
  if (h.version > 2) {
    int stored = h.frameCount;
    // Only whole timed frames count. With 408-byte frames, a payload of 816 fits exactly two.
    std::int64_t timedFrames = payload / (fb + 8);
    bool timedFits = payload % (fb + 8) == 0 && timedFrames >= 1;
    bool plainFits = payload % fb == 0 && payload / fb >= 1;
    if (stored > 1) {
      // The written rule: frames with times. A file cut short keeps its whole frames.
      layout.timed = true;
      // With a stored count of 5 and a payload of 1000 bytes, 408-byte frames give 2; the
      // incomplete third is left out.
      layout.frames = static_cast<int>(std::min<std::int64_t>(stored, timedFrames));
      if (layout.frames < 1) return false;
      return true;
    }
    // Count 1, 0 or -1: the length tells whether the frames carry times.
    if (timedFits && !(plainFits && stored == 1 && payload == fb)) {
      layout.timed = true;
      layout.frames = static_cast<int>(timedFrames);
      // A stored count of 1 limits the reader to the first frame, while 0 or -1 takes the number
      // found from the length.
      if (stored == 1) layout.frames = 1;
      return true;
    }
    // No whole number of timed frames fits, so the data are read as a single frame without time,
    // and bytes after it are ignored.
    if (payload >= fb) {
      layout.frames = 1;
      return true;
    }
    return false;
  }
  if (payload < fb) return false;
  layout.frames = 1;
  return true;
}

bool QZ_LemRegionFromName(const char* path, QZ_LemHeader& h) {
  std::string n = LemBaseName(path);
  // The letters are expected at positions 0 and 4, so the longitude needs three digits. On false
  // the header is left untouched.
  if (n.size() < 6) return false;
  char c0 = static_cast<char>(std::tolower(static_cast<unsigned char>(n[0])));
  char c4 = static_cast<char>(std::tolower(static_cast<unsigned char>(n[4])));
  if ((c0 != 'w' && c0 != 'e') || (c4 != 'n' && c4 != 's')) return false;
  double lon = platform::AtoF(n.c_str() + 1);
  double lat = platform::AtoF(n.c_str() + 5);
  h.x0 = static_cast<float>(c0 == 'w' ? -lon : lon);
  h.y1 = static_cast<float>(c4 == 's' ? -lat : lat);
  h.x1 = h.x0 + 40.0f;
  // w140n40 gives x from -140 to -100 and y from -10 to 40. For a top edge at -60 the bottom would
  // be -110 and is held at -90.
  h.y0 = std::max(h.y1 - 50.0f, -90.0f);
  return true;
}

bool QZ_LemRead(const char* path, int frame, QZ_LemHeader& header, std::vector<double>& values,
                double* time, std::string* error) {
  // Only sets the message and the result; it does not close the file, so failures after the open
  // must call fclose first.
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  std::string p(path ? path : "");
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return fail("Cannot open " + p);
  std::fseek(f, 0, SEEK_END);
  std::int64_t length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  unsigned char head[QZ_LemHeader::kSize] = {};
  std::size_t got = std::fread(head, 1, QZ_LemHeader::kSize, f);
  QZ_LemHeader h;
  if (!h.Decode(head, static_cast<int>(got))) {
    std::fclose(f);
    return fail(p + " is not a LEM grid file.");
  }
  // The result is not checked: a name of another pattern leaves the corners at 0 and the read goes
  // on.
  if (h.version < 2) QZ_LemRegionFromName(p.c_str(), h);
  QZ_LemLayout layout;
  if (!QZ_LemLocate(h, length, layout)) {
    std::fclose(f);
    return fail(p + ": the grid sizes in the header do not match the file.");
  }
  int bands = h.bands;
  std::int64_t n = static_cast<std::int64_t>(h.nx) * h.ny * bands;
  std::int64_t fb = static_cast<std::int64_t>(h.valueBytes) * n;
  std::int64_t pos = layout.dataStart;
  double t = 0.0;
  if (layout.timed) {
    // Negative or too large frame numbers select the last frame: with 3 frames both -1 and 7
    // become 2.
    int k = frame < 0 || frame >= layout.frames ? layout.frames - 1 : frame;
    pos += static_cast<std::int64_t>(k) * (fb + 8);
    unsigned char tb[8];
    std::fseek(f, static_cast<long>(pos), SEEK_SET);
    if (std::fread(tb, 1, 8, f) != 8) {
      std::fclose(f);
      return fail(p + " is truncated.");
    }
    t = LemGetD(tb);
    pos += 8;
  }
  std::fseek(f, static_cast<long>(pos), SEEK_SET);
  std::vector<double> out;
  bool rle = h.runLength >= 1 && (h.valueBytes == 1 || h.valueBytes == 2);
  if (!rle) out.reserve(static_cast<std::size_t>(n));  // the layout checked fb against the length
  // One-byte values stay unscaled. Two-byte values below -29000 become exactly -30000 whatever the
  // scale, so that the range search further down passes over them: with scale 0.5, 250 gives 125,
  // but -29500 gives -30000, not -14750.
  auto convert = [&](std::int64_t raw) -> double {
    if (h.valueBytes == 1) return static_cast<double>(raw);
    if (raw < -29000) return -30000.0;
    return static_cast<double>(raw) * h.scale;
  };
  if (rle) {
    // The pairs are counted before anything is allocated for the values they
    // stand for: a short file cannot announce a huge grid.
    const int vb = h.valueBytes;
    std::vector<unsigned char> runs(
        static_cast<std::size_t>(std::max<std::int64_t>(0, length - pos)));
    // Shrinks to what was really read, so that the pair count rests on bytes present.
    runs.resize(std::fread(runs.data(), 1, runs.size(), f));
    const std::size_t pairs = runs.size() / static_cast<std::size_t>(2 * vb);
    auto countAt = [&](std::size_t i) -> std::int64_t {
      // A pair is a value followed by its count, each vb bytes wide. The count is taken as
      // unsigned, so two-byte runs reach 65535: 05 00 03 00 stands for the value 5 three times.
      const unsigned char* q = runs.data() + i * 2 * vb;
      return vb == 1 ? q[1] : static_cast<std::uint16_t>(LemGet16(q + 2));
    };
    std::int64_t total = 0;
    for (std::size_t i = 0; i < pairs && total < n; ++i) total += countAt(i);
    if (total < n) {
      std::fclose(f);
      return fail(p + " is truncated.");
    }
    out.reserve(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < pairs && static_cast<std::int64_t>(out.size()) < n; ++i) {
      const unsigned char* q = runs.data() + i * 2 * vb;
      const double d = convert(vb == 1 ? q[0] : LemGet16(q));
      // Cuts the last run at the grid's size: for n = 10, runs of 7 and 6 yield 7 and 3 values.
      // Without it the result would be longer than n.
      const std::int64_t c = std::min(countAt(i), n - static_cast<std::int64_t>(out.size()));
      out.insert(out.end(), static_cast<std::size_t>(c), d);
    }
  } else {
    std::vector<unsigned char> raw(static_cast<std::size_t>(fb));
    if (static_cast<std::int64_t>(std::fread(raw.data(), 1, raw.size(), f)) != fb) {
      std::fclose(f);
      return fail(p + " is truncated.");
    }
    const unsigned char* q = raw.data();
    // Four- and eight-byte values are only multiplied by the scale; the -29000 limit applies to
    // two-byte data alone.
    for (std::int64_t k = 0; k < n; ++k, q += h.valueBytes) {
      switch (h.valueBytes) {
        case 1: out.push_back(*q); break;
        case 2: out.push_back(convert(LemGet16(q))); break;
        case 4: out.push_back(static_cast<double>(LemGetF(q)) * h.scale); break;
        default: out.push_back(LemGetD(q) * h.scale); break;
      }
    }
  }
  std::fclose(f);
  // Equal limits are taken as no range given, and the range is then found from the values. If none
  // reaches -29999, lo stays above hi and the header keeps its limits.
  if (h.vmin == h.vmax && h.valueBytes == 2) {
    double lo = 1e30, hi = -1e30;
    for (double v : out)
      if (v >= -29999.0) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    if (lo <= hi) {
      h.vmin = static_cast<float>(lo);
      h.vmax = static_cast<float>(hi);
    }
  }
  // The stored count may be -1 or exceed what the file holds, so the caller gets the located one.
  h.frameCount = static_cast<std::int16_t>(layout.frames);
  // The outputs are assigned after the last possible failure, so a failed read leaves header,
  // values and time as they were. The swap avoids copying a large grid.
  header = h;
  values.swap(out);
  if (time) *time = t;
  return true;
}

// ---------------------------------------------------------------- grid-variable writer

int QZ_Var2D::WriteLem(std::FILE* f, float x0, float x1, float y0, float y1, const char* title2,
                       double time, const char*, std::int16_t valueBytes) {
  if (!grid || !f) return 0;
  QZ_LemHeader h;
  h.version = 3;
  h.valueBytes = valueBytes;
  h.nx = static_cast<std::int16_t>(nx);
  h.ny = static_cast<std::int16_t>(ny);
  h.runLength = 0;
  // Cut to whole units: 0 to 10 over 5 columns is 2.5 and is stored as 2. A single column would
  // divide by zero and gets 0.
  h.step = nx > 1 ? static_cast<std::int16_t>(std::trunc((x1 - x0) / (nx - 1))) : 0;
  h.scale = static_cast<float>(scale);
  h.vmin = static_cast<float>(vmin);
  h.vmax = static_cast<float>(vmax);
  h.x0 = x0;
  h.x1 = x1;
  h.y0 = y0;
  h.y1 = y1;
  // The number of frames is not known at this point; -1 makes readers work it out from the file
  // length.
  h.frameCount = -1;
  h.bands = components > 0 ? 2 : 1;
  h.SetTitle1(name + ", " + unit);
  h.SetTitle2(title2 ? title2 : "");
  unsigned char buf[QZ_LemHeader::kSize];
  h.Encode(buf);
  std::fwrite(buf, 1, sizeof buf, f);
  // The time must stand directly before the values, because QZ_LemLocate counts 8 bytes ahead of
  // each timed frame.
  std::fwrite(&time, sizeof(double), 1, f);
  Write(f, 'b', valueBytes);
  return 1;
}

int QZ_Var2D::SaveLem(const char* path, float x0, float x1, float y0, float y1, const char* title2,
                      double time, const char* title1, std::int16_t valueBytes) {
  if (!grid || !path) return 0;
  platform::AtomicFile out;
  std::FILE* f = out.Open(path, "wb");
  if (!f) return 0;
  // The frame count stays -1 as the layout says; readers tell a single timed
  // frame by the file's length.
  int r = WriteLem(f, x0, x1, y0, y1, title2, time, title1, valueBytes);
  // Success is reported only once the commit has worked, whatever WriteLem returned.
  if (!out.Commit()) return 0;
  return r;
}

int QZ_Var2D::SetLemFrameCount(std::FILE* f, std::int16_t n) {
  if (!f) return 0;
  unsigned char b[2];
  LemPut16(b, n);
  // Byte 44 is where Encode puts frameCount. The file position is left just after the count, so a
  // caller that goes on writing frames must seek first. A stream opened for appending would put
  // the bytes at the end instead.
  std::fseek(f, 44, SEEK_SET);
  std::fwrite(b, 1, 2, f);
  std::fflush(f);
  return 1;
}
