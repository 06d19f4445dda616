/*
 * Holds an elevation grid as one block of float samples with a table of row pointers, and fills it
 * from a file. ReadAny offers the path to ReadForeign first, and otherwise decodes the native
 * header, checks its counts against the file length, allocates, and then expands or widens the
 * samples to float. The header drives the allocation, so it must be set before Allocate or
 * AllocateForOverwrite runs. A failed allocation zeroes the header again, so that it agrees with
 * the empty sample block. ReadGridHeader takes the same header steps without loading samples.
 */
#include "core/Tokens.h"
#include "maplayers/Dem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/TextReader.h"
#include "maplayers/GeoProj.h"
#include "platform/Log.h"

namespace {

std::string BaseName(const std::string& p) {
  const std::size_t k = p.find_last_of("/\\");
  return k == std::string::npos ? p : p.substr(k + 1);
}

// Reads the 20- or 512-byte header of an open native file; false when the
// marks are not there.
bool ReadNativeHeader(QZ_File* f, QZ_LemHeader& h, const std::string& path) {
  unsigned char raw[QZ_LemHeader::kSize] = {};
  if (f->Read(raw, QZ_LemHeader::kShortSize) != std::size_t(QZ_LemHeader::kShortSize)) {
    h = QZ_ZeroLemHeader();
    return false;
  }
  // The version sits in bytes 4 and 5, low byte first, and decides whether the longer header has
  // to follow. Only then are more bytes read, so a short file of an older version is still
  // accepted.
  const std::int16_t version = std::int16_t(raw[4] | (raw[5] << 8));
  int have = QZ_LemHeader::kShortSize;
  if (version >= 2) {
    have += int(
        f->Read(raw + QZ_LemHeader::kShortSize, QZ_LemHeader::kSize - QZ_LemHeader::kShortSize));
    if (have < QZ_LemHeader::kSize) {
      h = QZ_ZeroLemHeader();
      return false;
    }
  }
  if (!h.Decode(raw, have)) {
    h = QZ_ZeroLemHeader();
    return false;
  }
  h.bands = 1;
  h.frameCount = 1;
  if (version >= 2) {
    h.frameCount = std::int16_t(raw[44] | (raw[45] << 8));
    h.bands = std::int16_t(raw[46] | (raw[47] << 8));
  } else {
    // The short header yields no box here. It is zeroed first so that a file name that does not
    // match leaves an empty box rather than stale edges.
    h.x0 = h.x1 = h.y0 = h.y1 = 0;
    QZ_DemBoxFromName(path, h);
  }
  return true;
}

}  // namespace

// The bytes are cleared directly, so QZ_LemHeader must not gain members that own memory, such as
// strings. The zero header also stands for "no grid" throughout this class.
QZ_LemHeader QZ_ZeroLemHeader() {
  QZ_LemHeader h;
  std::memset(static_cast<void*>(&h), 0, sizeof(h));
  return h;
}

// Derives a box 40 degrees wide and 50 high from a name giving its north-west corner. "w100n40"
// gives x0 -100, x1 -60, y1 40 and y0 -10; "w180s60" would reach -110, so y0 stops at -90. The
// letters must be lower case, and a name that does not match leaves h unchanged.
bool QZ_DemBoxFromName(const std::string& path, QZ_LemHeader& h) {
  const std::string n = BaseName(path);
  if (n.size() < 5) return false;
  if ((n[0] != 'w' && n[0] != 'e') || (n[4] != 'n' && n[4] != 's')) return false;
  const int lon = std::atoi(n.c_str() + 1), lat = std::atoi(n.c_str() + 5);
  h.x0 = float(n[0] == 'w' ? -lon : lon);
  h.y1 = float(n[4] == 's' ? -lat : lat);
  h.x1 = h.x0 + 40.0f;
  h.y0 = std::max(h.y1 - 50.0f, -90.0f);
  return true;
}

QZ_Dem::QZ_Dem() : header(QZ_ZeroLemHeader()) {}
QZ_Dem::~QZ_Dem() = default;

void QZ_Dem::Clear() {
  header = QZ_ZeroLemHeader();
  // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
  // capacity.
  decltype(heights_)().swap(heights_);
  std::vector<float*>().swap(rowTable_);
}

// The header is taken by value, so a caller may pass this object's own header although Clear
// zeroes it first.
int QZ_Dem::Create(QZ_LemHeader h) {
  QZ_Dem::Clear();
  header = h;
  return Allocate();
}

// Keeps the present block when the new grid has exactly as many samples, even in another shape:
// 100 x 200 can become 200 x 100. Old samples then remain, so the caller must write every one.
int QZ_Dem::CreateForOverwrite(QZ_LemHeader h) {
  const std::int64_t held = std::int64_t(heights_.size());
  header = h;
  const std::int64_t cols = GetColumnCount(), rows = GetRowCount(), bands = GetBandCount();
  if (held > 0 && cols > 0 && rows > 0 && bands > 0 && cols * rows * bands == held) {
    try {
      rowTable_.resize(std::size_t(rows));
    } catch (const std::bad_alloc&) {
      Clear();
      return 0;
    }
    // The row length may have changed although the total did not, so the pointers are set again.
    for (std::int64_t r = 0; r < rows; ++r) rowTable_[std::size_t(r)] = heights_.data() + r * cols;
    return 1;
  }
  // The old block is freed before the new one is requested, so the two are never held together.
  // Clear wipes the header, which is why it is assigned again.
  QZ_Dem::Clear();
  header = h;
  return AllocateForOverwrite();
}

int QZ_Dem::Allocate() {
  if (!AllocateForOverwrite()) return 0;
  // Zeroed in parallel: each thread touches its own pages first.
  float* z = heights_.data();
  const std::int64_t count = std::int64_t(heights_.size());
#pragma omp parallel for schedule(static) if (count >= (1 << 20))
  for (std::int64_t k = 0; k < count; ++k) z[k] = 0.0f;
  return 1;
}

int QZ_Dem::AllocateForOverwrite() {
  const std::int64_t cols = GetColumnCount(), rows = GetRowCount(), bands = GetBandCount();
  const std::int64_t count = cols * rows * bands;
  heights_.clear();
  rowTable_.clear();
  if (count <= 0 || count > kMaxSamples) {
    header = QZ_ZeroLemHeader();
    return 0;
  }
  try {
    heights_.resize(std::size_t(count));
    rowTable_.resize(std::size_t(rows));
  } catch (const std::bad_alloc&) {
    heights_.clear();
    rowTable_.clear();
    header = QZ_ZeroLemHeader();
    return 0;
  }
  // The pointers refer into heights_, so they are set after its resize and become invalid if it is
  // resized again. With 4 columns, row 2 starts at sample 8. The table has one entry per row, not
  // one per row and band.
  for (std::int64_t r = 0; r < rows; ++r) rowTable_[std::size_t(r)] = heights_.data() + r * cols;
  return 1;
}

int QZ_Dem::ReadFile(const std::string& p, const QZ_GeoWindow* window) {
  return ReadAny(p, window, 0, nullptr);
}

// A result of 0 or more from ReadForeign is final, including its failure; a negative one passes
// the path on to the native reader. The window goes only to ReadForeign, so a native grid is read
// whole. A negative frame selects the last one.
int QZ_Dem::ReadAny(const std::string& p, const QZ_GeoWindow* window, int frame, double* time) {
  error_.clear();
  if (const int foreign = ReadForeign(p, window); foreign >= 0) return foreign;
  Clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p, QZ_File::modeRead | QZ_File::typeBinary);
  if (!f) {
    error_ = "cannot open the file";
    return 0;
  }
  path = p;
  frameIndex = frame;
  QZ_LemHeader h;
  if (!ReadNativeHeader(f, h, p)) {
    header = QZ_ZeroLemHeader();
    error_ = "not a LEM grid (marks 20 and 37 missing)";
    return 0;
  }
  SetUtmExtent(&h);
  if (h.bands < 1 || h.bands > 10) h.bands = 1;
  if (h.frameCount < 1) h.frameCount = 1;
  if (time) *time = 0.0;
  // The unsigned cast recovers sizes above 32767 from a signed 16-bit field: -25536 becomes 40000.
  const std::int64_t cols = std::uint16_t(h.nx), rows = std::uint16_t(h.ny);
  const std::int64_t count = cols * rows * h.bands;
  if (frame < 0) frame = h.frameCount - 1;
  const int vb = h.valueBytes;
  const bool known = vb == 1 || vb == 2 || vb == 4 || vb == 8;
  const bool rle = h.runLength >= 1 && (vb == 1 || vb == 2);
  const std::int64_t dataStart = h.version < 2 ? QZ_LemHeader::kShortSize : QZ_LemHeader::kSize;
  const std::int64_t length = std::int64_t(f->GetLength());
  // Every count is checked against the file before anything is allocated.
  if (count <= 0 || count > kMaxSamples) {
    error_ = "grid size " + std::to_string(cols) + " x " + std::to_string(rows) +
             " is empty or beyond the limit";
    header = QZ_ZeroLemHeader();
    return 0;
  }
  if (!known) {
    error_ = "sample width " + std::to_string(vb) + " is not a LEM sample width";
    header = QZ_ZeroLemHeader();
    return 0;
  }
  const std::int64_t payload = length - dataStart;
  std::int64_t start = dataStart;
  if (known && !rle) {
    const bool timed = h.version >= 3 && h.frameCount > 1;
    // A timed frame is an 8-byte time followed by its samples. For 5000 two-byte samples it takes
    // 10008 bytes, so frame 2 starts at 512 + 20016 = 20528.
    const std::int64_t frameBytes = vb * count + (timed ? 8 : 0);
    if (timed) start += frameBytes * frame;
    if (frame < 0 || frame >= h.frameCount || start + frameBytes > length) {
      error_ = "the file is shorter than its header says (frame " + std::to_string(frame) + ")";
      header = QZ_ZeroLemHeader();
      return 0;
    }
  } else if (rle) {
    // A pair expands to at most its largest repeat count.
    const std::int64_t items = payload / vb;
    // This bounds the allocation by what the file can hold: 1000 bytes of one-byte items make 500
    // pairs and at most 127500 samples.
    const std::int64_t most = (items / 2) * (vb == 1 ? 255 : 32767);
    if (count > most + 1) {
      error_ = "the run-length data cannot fill the grid its header describes";
      header = QZ_ZeroLemHeader();
      return 0;
    }
  }
  header = h;
  if (!Allocate()) {
    error_ = "no memory for the grid";
    return 0;
  }
  header.frameCount = h.frameCount;
  f->Seek(start, QZ_File::begin);
  // Reading the time also moves the file position on to the first sample, so it happens even when
  // the caller passes no time pointer.
  if (known && !rle && h.version >= 3 && h.frameCount > 1) {
    double t = 0;
    unsigned char b[8];
    if (f->Read(b, 8) == 8) std::memcpy(&t, b, 8);
    if (time) *time = t;
  }
  float* out = heights_.data();
  const float scale = h.scale;
  if (rle) {
    // Samples the runs do not reach stay at no data for two-byte grids, and at the zero from
    // Allocate for one-byte grids.
    if (vb == 2) std::fill(heights_.begin(), heights_.end(), kNoData);
    std::vector<unsigned char> items(std::size_t(std::max<std::int64_t>(payload, 0)));
    const std::size_t got = f->Read(items.data(), items.size());
    std::int64_t filled = 0;
    // Only whole pairs of value and repeat count are used. The bytes 7, 3 write 7 three times, and
    // a run that would pass the end of the grid is cut there.
    for (std::size_t k = 0; k + 2 * vb <= got && filled < count; k += 2 * vb) {
      float value;
      int repeat;
      if (vb == 1) {
        value = items[k];
        repeat = items[k + 1];
      } else {
        std::int16_t v, r;
        std::memcpy(&v, &items[k], 2);
        std::memcpy(&r, &items[k + 2], 2);
        value = v < -29000 ? kNoData : scale * v;
        repeat = r;
      }
      for (int q = 0; q < repeat && filled < count; ++q) out[filled++] = value;
    }
  } else if (known) {
    // Widened through a bounded buffer, not a second copy of the grid.
    constexpr std::int64_t kChunk = 1 << 16;
    std::vector<unsigned char> buf(std::size_t(kChunk * vb));
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t n = std::min(kChunk, count - done);
      if (f->Read(buf.data(), std::size_t(n * vb)) != std::size_t(n * vb)) break;
      const unsigned char* b = buf.data();
      for (std::int64_t i = 0; i < n; ++i) {
        float v = 0;
        switch (vb) {
          case 1: v = b[i]; break;
          case 2: {
            std::int16_t s;
            std::memcpy(&s, b + 2 * i, 2);
            // The no-data test uses the stored value and its marker is not scaled, so the scale
            // cannot turn it into an ordinary height.
            v = s < -29000 ? kNoData : scale * s;
            break;
          }
          case 4: {
            float x;
            std::memcpy(&x, b + 4 * i, 4);
            v = scale * x;
            break;
          }
          default: {
            double x;
            std::memcpy(&x, b + 8 * i, 8);
            v = float(scale * x);
          }
        }
        out[done + i] = v;
      }
      done += n;
    }
  }
  // Equal limits count as no stored range. The limits are then taken from the scaled heights,
  // leaving out values below -29999.
  if (header.vmin == header.vmax && vb == 2) {
    float lo = 30000, hi = -30000;
    for (float v : heights_) {
      if (v < -29999) continue;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    header.vmin = lo;
    header.vmax = hi;
  }
  // The stored scale has had its use during reading, and resetting it keeps later code from
  // applying it twice.
  header.scale = 1.0f;
  return 1;
}

// Returns the version of a native header, or 0 on failure. The error pointer may be null.
int QZ_Dem::ReadGridHeader(const std::string& p, QZ_LemHeader* header, std::string* error) {
  if (!header) return 0;
  if (EndsWithNoCase(p, "TIF")) return ReadGeoTiffHeader(p, header, error);
  if (EndsWithNoCase(p, "ASC")) return ReadAscHeader(p, header, error);
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p, QZ_File::modeRead | QZ_File::typeBinary);
  if (!f) {
    if (error) *error = "cannot open the file";
    return 0;
  }
  QZ_LemHeader h;
  if (!ReadNativeHeader(f, h, p)) {
    *header = QZ_ZeroLemHeader();
    if (error) *error = "not a LEM grid (marks 20 and 37 missing)";
    return 0;
  }
  SetUtmExtent(&h);
  if (h.bands < 1) h.bands = 1;
  if (h.frameCount < 1) h.frameCount = 1;
  *header = h;
  return h.version;
}

// Projects the box about its midpoint and stores the resulting map rectangle in bounds as left,
// bottom, right and top.
void QZ_Dem::SetUtmExtent(QZ_LemHeader* h) {
  if (!h) return;
  const double w = h->x0, e = h->x1, s = h->y0, n = h->y1;
  const double lon = (w + e) / 2, lat = (s + n) / 2;
  QZ_GeoProj_UTM proj(lon, lat, -2, "WGS 84");
  proj.SetCentre(lon, lat);
  proj.SetRegion(w, e, s, n, h->vmin, h->vmax);
  double width = 0, height = 0, x0 = 0, y0 = 0;
  proj.MapExtent(w, e, s, n, &width, &height, &x0, &y0);
  h->bounds[0] = float(x0);
  h->bounds[1] = float(y0);
  h->bounds[2] = float(x0 + width);
  h->bounds[3] = float(y0 + height);
  const int cols = std::uint16_t(h->nx);
  // Without a box (a short header not named by its region) the cell size
  // the file stores is kept.
  if (cols > 0 && width > 0) {
    const double cell = (double(h->bounds[2]) - h->bounds[0]) / cols;
    // The clamp comes before the cast because converting an out-of-range double to a 16-bit
    // integer is undefined. The fraction is dropped, so a cell of 30.9 is stored as 30.
    h->step = std::int16_t(std::clamp(cell, -32768.0, 32767.0));
  }
}
