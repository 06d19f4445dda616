/*
 * Builds, checks, reads, writes and edits bitmaps kept as one packed block: a 40-byte header, an
 * optional colour table, then the pixel rows. Sizes and offsets are not stored apart; the
 * accessors read them from the header bytes at each call, so a change to the header moves where
 * the rows are sought. Packed or BMP bytes come in through Dib::FromPacked, which refuses them or
 * brings them to this layout. ReadBmpFile reaches it by way of Dib::FromBmpFile, and LoadDibFile
 * picks between that reader and the image kit. The last functions find a map picture's bounds in a
 * side file or in its name.
 */
#include "platform/Dib.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/UrlReader.h"

namespace platform {
namespace {

// Builds the value byte by byte, lowest first, so neither the machine's byte order nor alignment
// matters: 28 00 00 00 hex gives 40. Nothing checks the range; the caller makes sure that at + 3
// is inside.
template <class V>
std::int32_t DibGet32(const V& b, std::size_t at) {
  return std::int32_t(std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
                      (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24));
}
template <class V>
int DibGet16(const V& b, std::size_t at) {
  return int(std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8));
}
template <class V>
void DibPut32(V& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
template <class V>
void DibPut16(V& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
bool DibFail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

Dib Dib::Create(int width, int height, int bitCount) {
  Dib d = CreateForOverwrite(width, height, bitCount);
  if (d.IsEmpty()) return d;
  // Zeroed rows in parallel: each thread touches its own pages first.
  std::uint8_t* bits = d.bytes_.data() + d.BitsOffset();
  const std::int64_t stride = d.Stride();
  const bool parallel = stride * height >= (std::int64_t(1) << 22);
#pragma omp parallel for schedule(static) if (parallel)
  for (int r = 0; r < height; ++r) std::memset(bits + r * stride, 0, std::size_t(stride));
  return d;
}

// An empty Dib is the sign of failure: a side that is zero or negative, another bit count, or a
// total above the largest signed 32-bit value.
Dib Dib::CreateForOverwrite(int width, int height, int bitCount) {
  Dib d;
  if (width <= 0 || height <= 0 || (bitCount != 8 && bitCount != 24 && bitCount != 32)) return d;
  // Rounds the row's bits up to whole 32-bit words: width 5 at 24 bits is 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes, one of them padding.
  const std::int64_t stride = ((std::int64_t(width) * bitCount + 31) / 32) * 4;
  const int colours = bitCount == 8 ? 256 : 0;
  const std::int64_t total = kHeaderSize + 4 * colours + stride * height;
  if (total > std::int64_t(std::numeric_limits<std::int32_t>::max())) return d;
  d.bytes_.resize(std::size_t(total));
  std::memset(d.bytes_.data(), 0, std::size_t(kHeaderSize + 4 * colours));
  DibPut32(d.bytes_, 0, kHeaderSize);
  DibPut32(d.bytes_, 4, std::uint32_t(width));
  DibPut32(d.bytes_, 8, std::uint32_t(height));
  DibPut16(d.bytes_, 12, 1);
  DibPut16(d.bytes_, 14, std::uint32_t(bitCount));
  DibPut32(d.bytes_, 20, std::uint32_t(stride * height));
  DibPut32(d.bytes_, 24, 3780);  // 96 dots per inch
  DibPut32(d.bytes_, 28, 3780);
  DibPut32(d.bytes_, 32, std::uint32_t(colours));
  // A grey ramp, entry i being (i, i, i), so that the brightness SetPixel stores as an index reads
  // back as that grey.
  for (int i = 0; i < colours; ++i) {
    std::uint8_t* e = &d.bytes_[kHeaderSize + 4 * i];
    e[0] = e[1] = e[2] = std::uint8_t(i);
  }
  return d;
}

// Takes bytes by value because it rewrites them, and fills out only at the end, so a failed check
// leaves out as it was. What is stored has a 40-byte header, no compression and exactly the length
// that header, table and rows need.
bool Dib::FromPacked(std::vector<std::uint8_t> bytes, Dib& out, std::string* error) {
  if (bytes.size() < 12) return DibFail(error, "bitmap header is truncated");
  std::int32_t size = DibGet32(bytes, 0);
  if (size == 12) {
    // The older core header: 16-bit sizes and 3-byte colour entries. It is
    // widened to the information header so that one layout holds inside.
    const int w = DibGet16(bytes, 4), h = DibGet16(bytes, 6), bits = DibGet16(bytes, 10);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
      return DibFail(error, "unsupported bits per pixel");
    const int colours = bits <= 8 ? 1 << bits : 0;
    if (bytes.size() < std::size_t(12 + 3 * colours))
      return DibFail(error, "bitmap colour table is truncated");
    std::vector<std::uint8_t> wide(kHeaderSize, 0);
    DibPut32(wide, 0, kHeaderSize);
    DibPut32(wide, 4, std::uint32_t(w));
    DibPut32(wide, 8, std::uint32_t(h));
    DibPut16(wide, 12, 1);
    DibPut16(wide, 14, std::uint32_t(bits));
    for (int i = 0; i < colours; ++i) {
      // Each 3-byte entry gets a fourth zero byte: at 8 bits the table grows from 768 to 1024
      // bytes and the rows start at 1064 instead of 780.
      wide.insert(wide.end(), bytes.begin() + 12 + 3 * i, bytes.begin() + 15 + 3 * i);
      wide.push_back(0);
    }
    wide.insert(wide.end(), bytes.begin() + 12 + 3 * colours, bytes.end());
    bytes.swap(wide);
    size = kHeaderSize;
  }
  if (bytes.size() < std::size_t(kHeaderSize)) return DibFail(error, "bitmap header is truncated");
  const std::int32_t w = DibGet32(bytes, 4);
  const std::int32_t h = DibGet32(bytes, 8);
  const int bits = DibGet16(bytes, 14);
  const std::int32_t compression = DibGet32(bytes, 16);
  const std::int32_t used = DibGet32(bytes, 32);
  if (size < kHeaderSize || std::size_t(size) > bytes.size())
    return DibFail(error, "bitmap header size is wrong");
  if (compression != 0) return DibFail(error, "compressed bitmaps are not supported");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return DibFail(error, "unsupported bits per pixel");
  // The smallest 32-bit value is ruled out before abs, which cannot represent its opposite. The
  // limit of 1000000 a side keeps the 64-bit sum below far from overflowing, and Width() *
  // BitCount() within int.
  if (w <= 0 || h == 0 || h == std::numeric_limits<std::int32_t>::min() || w > 1000000 ||
      std::abs(h) > 1000000)
    return DibFail(error, "bitmap size is out of range");
  // An indexed picture may list fewer colours than its depth allows, not more. Deeper pictures may
  // carry a table of up to 256 entries, which is kept and counted in the offset of the rows.
  if (used < 0 || used > 256 || (bits <= 8 && used > (1 << bits)))
    return DibFail(error, "bitmap colour count is wrong");
  const int colours = used != 0 ? used : bits <= 8 ? 1 << bits : 0;
  const std::int64_t stride = ((std::int64_t(w) * bits + 31) / 32) * 4;
  const std::int64_t need = std::int64_t(size) + 4 * std::int64_t(colours) + stride * std::abs(h);
  if (need > std::int64_t(bytes.size())) return DibFail(error, "bitmap data is truncated");
  if (size != kHeaderSize) {
    // Newer headers carry more fields; keep only the classic ones so that
    // offsets stay fixed.
    std::vector<std::uint8_t> packed(bytes.begin(), bytes.begin() + kHeaderSize);
    DibPut32(packed, 0, kHeaderSize);
    // Table and rows move up to follow the 40 bytes: with a 124-byte header the table starts at
    // 124 and lands at 40. The copy ends at need, so trailing bytes are dropped.
    packed.insert(packed.end(), bytes.begin() + size, bytes.begin() + std::size_t(need));
    bytes.swap(packed);
  } else {
    bytes.resize(std::size_t(need));
  }
  out.bytes_.assign(bytes.begin(), bytes.end());
  return true;
}

std::vector<std::uint8_t> Dib::ToBmpFile() const {
  std::vector<std::uint8_t> file(kFileHeaderSize, 0);
  if (bytes_.empty()) return {};
  file[0] = 'B';
  file[1] = 'M';
  DibPut32(file, 2, std::uint32_t(kFileHeaderSize + bytes_.size()));
  DibPut32(file, 10, std::uint32_t(kFileHeaderSize + BitsOffset()));
  file.insert(file.end(), bytes_.begin(), bytes_.end());
  // The image size field always tells the true size of the rows.
  DibPut32(file, kFileHeaderSize + 20, std::uint32_t(std::size_t(Stride()) * Height()));
  return file;
}

bool Dib::FromBmpFile(const std::vector<std::uint8_t>& file, Dib& out, std::string* error) {
  if (file.size() < std::size_t(kFileHeaderSize + 12) || file[0] != 'B' || file[1] != 'M')
    return DibFail(error, "not a BMP file");
  std::vector<std::uint8_t> packed(file.begin() + kFileHeaderSize, file.end());
  // Pixels may start after a gap: the file header's offset tells where.
  const std::uint32_t off = std::uint32_t(DibGet32(file, 10));
  const std::int32_t hsize = DibGet32(packed, 0);
  if (hsize >= kHeaderSize && std::size_t(hsize) <= packed.size()) {
    const int bits = DibGet16(packed, 14);
    const std::int32_t used = DibGet32(packed, 32);
    const std::int64_t colours = used > 0 && used <= 256  ? used
                                 : bits >= 1 && bits <= 8 ? 1 << bits
                                                          : 0;
    const std::int64_t natural = kFileHeaderSize + std::int64_t(hsize) + 4 * colours;
    // With natural at 1078 (8 bits, 256 colours) and an offset of 1080, bytes 1064 and 1065 of
    // packed are removed, so that the rows follow the table directly. An offset at or before
    // natural, or not inside the file, is ignored.
    if (std::int64_t(off) > natural && off < file.size())
      packed.erase(packed.begin() + (natural - kFileHeaderSize),
                   packed.begin() + (std::int64_t(off) - kFileHeaderSize));
  }
  return FromPacked(std::move(packed), out, error);
}

int Dib::Width() const { return bytes_.empty() ? 0 : DibGet32(bytes_, 4); }
int Dib::Height() const { return bytes_.empty() ? 0 : std::abs(DibGet32(bytes_, 8)); }
bool Dib::IsTopDown() const { return !bytes_.empty() && DibGet32(bytes_, 8) < 0; }
int Dib::BitCount() const { return bytes_.empty() ? 0 : DibGet16(bytes_, 14); }
int Dib::Stride() const { return ((Width() * BitCount() + 31) / 32) * 4; }
int Dib::ColourCount() const {
  if (bytes_.empty()) return 0;
  const int used = DibGet32(bytes_, 32) & 0xFFFF;
  if (used != 0) return used;
  switch (BitCount()) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}
int Dib::Compression() const { return bytes_.empty() ? 0 : DibGet32(bytes_, 16); }
std::size_t Dib::BitsOffset() const { return kHeaderSize + 4 * std::size_t(ColourCount()); }

// yFromTop is not checked. In a bottom-up picture of height 10, row 0 is the tenth stored row; a
// top-down picture is taken in stored order. The pointer lasts only while the bytes stay where
// they are.
std::uint8_t* Dib::Row(int yFromTop) {
  const int row = IsTopDown() ? yFromTop : Height() - 1 - yFromTop;
  return bytes_.data() + BitsOffset() + std::size_t(row) * Stride();
}
const std::uint8_t* Dib::Row(int yFromTop) const {
  const int row = IsTopDown() ? yFromTop : Height() - 1 - yFromTop;
  return bytes_.data() + BitsOffset() + std::size_t(row) * Stride();
}

// At 8 bits the mean of the three parts is written as the index, without a look at the table:
// RGB(30, 60, 90) stores 60. That matches the grey ramp of a created picture. Points outside, and
// depths of 1 and 4 bits, are ignored.
void Dib::SetPixel(int x, int y, COLORREF c) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  std::uint8_t* r = Row(y);
  switch (BitCount()) {
    case 24:
    case 32: {
      std::uint8_t* p = r + x * (BitCount() / 8);
      p[0] = std::uint8_t(GetBValue(c));
      p[1] = std::uint8_t(GetGValue(c));
      p[2] = std::uint8_t(GetRValue(c));
      break;
    }
    case 8: r[x] = std::uint8_t((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3); break;
    default: break;
  }
}

COLORREF Dib::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  const std::uint8_t* r = Row(y);
  int index = 0;
  switch (BitCount()) {
    case 24:
    case 32: {
      const std::uint8_t* p = r + x * (BitCount() / 8);
      return RGB(p[2], p[1], p[0]);
    }
    case 8: index = r[x]; break;
    // Two pixels share a byte, the left one in the high half: x = 5 reads the low half of byte 2.
    case 4: index = (r[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF; break;
    case 1: index = (r[x / 8] >> (7 - (x & 7))) & 1; break;
    default: return 0;
  }
  // A table may be shorter than the depth allows; an index beyond it gives black instead of
  // reading pixel bytes as a colour.
  if (index >= ColourCount()) return 0;
  const std::uint8_t* e = bytes_.data() + kHeaderSize + 4 * index;
  return RGB(e[2], e[1], e[0]);
}

QImage Dib::ToImage() const {
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return QImage();
  QImage img(w, h, QImage::Format_RGB32);
  if (img.isNull()) return img;
  // Rows are converted in parallel for large pictures; the image's bits are
  // taken once (scanLine may detach and must not run on several threads).
  uchar* bits = img.bits();
  const qsizetype perLine = img.bytesPerLine();
  const bool parallel = std::int64_t(w) * h >= (std::int64_t(1) << 18);
#pragma omp parallel for schedule(static) if (parallel)
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(bits + y * perLine);
    if (BitCount() == 24 || BitCount() == 32) {
      const std::uint8_t* p = Row(y);
      const int step = BitCount() / 8;
      for (int x = 0; x < w; ++x, p += step) line[x] = qRgb(p[2], p[1], p[0]);
    } else {
      for (int x = 0; x < w; ++x) {
        const COLORREF c = GetPixel(x, y);
        line[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
      }
    }
  }
  return img;
}

Dib Dib::FromImage(const QImage& image) {
  // Create rather than CreateForOverwrite: the loop writes 3 * w bytes a row and would leave the
  // padding unset. A null image has zero size and ends as an empty Dib.
  Dib d = Create(image.width(), image.height(), 24);
  if (d.IsEmpty()) return d;
  const QImage src = image.convertToFormat(QImage::Format_RGB32);
  // Every new window's page picture passes here: the sizes are read once and
  // the rows of a large picture are shared out, as in ToImage.
  const int w = src.width(), h = src.height();
  const uchar* bits = src.constBits();
  const qsizetype perLine = src.bytesPerLine();
  const bool parallel = std::int64_t(w) * h >= (std::int64_t(1) << 18);
#pragma omp parallel for schedule(static) if (parallel)
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(bits + y * perLine);
    std::uint8_t* p = d.Row(y);
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = std::uint8_t(qBlue(line[x]));
      p[1] = std::uint8_t(qGreen(line[x]));
      p[2] = std::uint8_t(qRed(line[x]));
    }
  }
  return d;
}

// ------------------------------------------------------------ files

bool ReadBmpFile(const std::string& path, Dib& out, std::string* error) {
  // Emptied first, so a failure leaves out empty and not with an earlier picture.
  out = Dib();
  std::vector<std::uint8_t> bytes;
  if (IsWebAddress(path)) {
    UrlOptions opt;
    opt.maxBytes = 256u << 20;
    UrlResult r = ReadUrl(path, opt);
    if (!r.ok) return DibFail(error, "the picture cannot be fetched");
    bytes.assign(r.data.begin(), r.data.end());
  } else {
    // The file's own length bounds everything read from it: the header's
    // size fields are checked against what is there, never trusted.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return DibFail(error, "the file cannot be opened");
    if (st.st_size > (1ll << 30)) return DibFail(error, "the file is too large");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return DibFail(error, "the file cannot be opened");
    std::uint8_t head[Dib::kFileHeaderSize];
    // The first 14 bytes are read and tested before the buffer for the whole file is made, so
    // another kind of file costs no large allocation.
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    if (got < sizeof head || head[0] != 'B' || head[1] != 'M') {
      std::fclose(f);
      return DibFail(error, "not a BMP file");
    }
    bytes.resize(std::size_t(st.st_size));
    std::memcpy(bytes.data(), head, sizeof head);
    const std::size_t rest = bytes.size() - sizeof head;
    const std::size_t more = rest ? std::fread(bytes.data() + sizeof head, 1, rest, f) : 0;
    std::fclose(f);
    // A short read shrinks the buffer to the bytes that came, so the header is checked against
    // these and not against the expected length.
    bytes.resize(sizeof head + more);
  }
  Dib d;
  if (!Dib::FromBmpFile(bytes, d, error)) {
    Log(LogLevel::Info, "BMP %s: %s", path.c_str(), error ? error->c_str() : "not readable");
    return false;
  }
  out = std::move(d);
  return true;
}

bool SaveDibToPath(const Dib& dib, const std::string& path) {
  if (dib.IsEmpty() || dib.Compression() != 0) return false;
  const std::vector<std::uint8_t> file = dib.ToBmpFile();
  return WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

bool LoadDibFile(const std::string& path, Dib& out) {
  std::string lower = path;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".bmp") == 0)
    return ReadBmpFile(path, out);
  out = LoadImageAsDib(path);
  return !out.IsEmpty();
}

void FillDibHeader(std::uint8_t header[40], int width, int height, int bits) {
  std::vector<std::uint8_t> h(40, 0);
  const int count = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
  DibPut32(h, 0, 40);
  DibPut32(h, 4, std::uint32_t(width));
  DibPut32(h, 8, std::uint32_t(height));
  DibPut16(h, 12, 1);
  DibPut16(h, 14, std::uint32_t(count));
  DibPut32(h, 20, std::uint32_t(((std::int64_t(width) * count + 31) / 32) * 4 * height));
  std::memcpy(header, h.data(), 40);
}

// The result is the height of the whole picture, whatever part src selects and whatever the
// drawing does.
int PaintDib(DC& dc, const RECT& dest, const Dib& dib, const RECT* src) {
  if (dib.IsEmpty()) return 0;
  const int w = dest.right - dest.left, h = dest.bottom - dest.top;
  if (src)
    dc.StretchDib(dest.left, dest.top, w, h, dib, src->left, src->top, src->right - src->left,
                  src->bottom - src->top);
  else
    dc.StretchDib(dest.left, dest.top, w, h, dib);
  return dib.Height();
}

bool ApplyPaletteToDib(Dib& dib, const std::vector<COLORREF>& palette) {
  if (dib.IsEmpty()) return false;
  auto& b = dib.MutablePacked();
  // The shorter of the two sets the count: surplus palette entries are ignored, and table entries
  // beyond the palette keep their colours. Without a table nothing changes and the result is still
  // true.
  const int n = std::min<int>(dib.ColourCount(), int(palette.size()));
  for (int i = 0; i < n; ++i) {
    std::uint8_t* e = &b[Dib::kHeaderSize + 4 * i];
    e[0] = std::uint8_t(GetBValue(palette[i]));
    e[1] = std::uint8_t(GetGValue(palette[i]));
    e[2] = std::uint8_t(GetRValue(palette[i]));
  }
  return true;
}

bool SortDibColorsByLuminance(Dib& dib) {
  const int count = dib.ColourCount();
  if (dib.IsEmpty() || count == 0) return false;
  auto& b = dib.MutablePacked();
  std::vector<int> lum(count);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = &b[Dib::kHeaderSize + 4 * i];
    // Red, green and blue weigh 28, 59 and 11, so white comes to 98 * 255 = 24990. Whole numbers
    // keep the comparisons exact.
    lum[i] = 28 * e[2] + 59 * e[1] + 11 * e[0];
  }
  bool rising = true, falling = true;
  for (int i = 1; i < count; ++i) {
    if (lum[i] < lum[i - 1]) rising = false;
    if (lum[i] > lum[i - 1]) falling = false;
  }
  // A table that runs from bright to dark counts as ordered too, as does one with a single
  // brightness.
  if (rising || falling) return false;
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int c) { return lum[a] < lum[c]; });
  std::vector<std::uint8_t> rank(count);
  // order lists old indexes from dark to bright, equal ones in their old sequence; rank is its
  // inverse, from old index to new. Brightnesses 50, 10, 30 give the order 1, 2, 0 and the ranks
  // 2, 0, 1, so pixel value 0 becomes 2.
  for (int pos = 0; pos < count; ++pos) rank[order[pos]] = std::uint8_t(pos);
  if (dib.BitCount() != 8) return true;
  const int stride = (dib.Width() + 3) & ~3;
  std::uint8_t* px = b.data() + Dib::kHeaderSize + 4 * std::size_t(count);
  const std::size_t n = std::min(std::size_t(stride) * dib.Height(),
                                 b.size() - (Dib::kHeaderSize + 4 * std::size_t(count)));
  for (std::size_t i = 0; i < n; ++i)
    if (px[i] < count) px[i] = rank[px[i]];
  return true;
}

Dib ShrinkDib8(const Dib& dib, int factor) {
  if (dib.IsEmpty() || dib.BitCount() != 8 || factor <= 0) return Dib();
  const int nw = dib.Width() / factor, nh = dib.Height() / factor;
  Dib out = Dib::Create(nw, nh, 8);
  if (out.IsEmpty()) return out;
  auto& b = out.MutablePacked();
  const auto& src = dib.Packed();
  const int colours = std::min(256, dib.ColourCount());
  std::fill(b.begin() + Dib::kHeaderSize, b.begin() + Dib::kHeaderSize + 1024, 0);
  std::copy_n(src.begin() + Dib::kHeaderSize, 4 * colours, b.begin() + Dib::kHeaderSize);
  DibPut32(b, 20, 0);
  DibPut32(b, 24, 0);
  DibPut32(b, 28, 0);
  // With colours used at 0, ColourCount falls back to 256 by the depth, so the rows stay at 1064
  // however many colours were copied.
  DibPut32(b, 32, 0);
  // Rows as stored (bottom first) on both sides.
  const int h = dib.Height();
  // Sampling starts at the bottom row: height 10 and factor 3 give 3 rows, taken from rows 9, 6
  // and 3 counted from the top, while 0 to 2 are left out.
  for (int i = 0; i < nh; ++i)
    for (int j = 0; j < nw; ++j) out.Row(nh - 1 - i)[j] = dib.Row(h - 1 - i * factor)[j * factor];
  return out;
}

// ------------------------------------------------------ georeference

namespace {
// Reads a float in the C locale; advances p.
bool GeoFloat(const char*& p, float& v) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  char* end = nullptr;
  const double d = StrToDouble(p, &end);
  if (end == p || !std::isfinite(d)) return false;
  v = float(d);
  p = end;
  return true;
}
// The sign counts towards the width n, leading blanks do not. With n = 2, "353000" gives 35 and
// leaves p at "3000", which is how degrees, minutes and seconds written together are parted.
bool GeoDigits(const char*& p, int n, int& v) {
  // Like a fixed-width integer field: blanks first, a sign, then digits.
  while (*p == ' ' || *p == '\t') ++p;
  v = 0;
  int sign = 1, k = 0;
  if (*p == '-' || *p == '+') {
    sign = *p == '-' ? -1 : 1;
    ++p;
    ++k;
  }
  int digits = 0;
  for (; k < n && *p >= '0' && *p <= '9'; ++k, ++p, ++digits) v = v * 10 + (*p - '0');
  v *= sign;
  return digits > 0;
}
}  // namespace

// The title is the first line with its newline, at most 127 characters, and the numbers are read
// from right after it. Their order in the text is west, north, east, south, unlike the parameters.
// With fewer than four numbers the result is false, yet those found are stored and the others keep
// the caller's values.
bool ParseGeoreferenceSideFile(const std::string& text, std::string& title, float& west,
                               float& east, float& south, float& north) {
  const std::size_t nl = text.find('\n');
  std::string first =
      text.substr(0, std::min<std::size_t>(nl == std::string::npos ? text.size() : nl + 1, 127));
  title = first;
  const std::size_t rest = first.size();
  const std::string tail = text.substr(std::min(rest, text.size()));
  const char* p = tail.c_str();
  float v[4];
  int got = 0;
  while (got < 4 && GeoFloat(p, v[got])) ++got;
  if (got > 0) west = v[0];
  if (got > 1) north = v[1];
  if (got > 2) east = v[2];
  if (got > 3) south = v[3];
  return got == 4;
}

// Each of the four groups is a hemisphere letter and digits: up to three for degrees of longitude
// (even g) or two for latitude (odd g), then two each for minutes and seconds. E1353000 is 135 +
// 30 / 60 = 135.5. A failure leaves all four bounds at 0, since they are set only after the last
// group has parsed.
bool ParseDegreeBoxName(const std::string& path, float& west, float& east, float& south,
                        float& north) {
  west = east = south = north = 0;
  const std::size_t open = path.find('(');
  if (open == std::string::npos) return false;
  const char* p = path.c_str() + open + 1;
  char hemi[4];
  int deg[4], min[4], sec[4];
  for (int g = 0; g < 4; ++g) {
    if (!*p) return false;
    hemi[g] = *p++;
    if (!GeoDigits(p, g % 2 == 0 ? 3 : 2, deg[g]) || !GeoDigits(p, 2, min[g]) ||
        !GeoDigits(p, 2, sec[g]))
      return false;
  }
  float val[4];
  for (int g = 0; g < 4; ++g) {
    const char h = hemi[g];
    // Any letter but E for a longitude or N for a latitude, in either case, makes the value
    // negative.
    const bool positive = g % 2 == 0 ? (h == 'E' || h == 'e') : (h == 'N' || h == 'n');
    const float a = float(deg[g]) + float(min[g]) / 60.0f + float(sec[g]) / 3600.0f;
    val[g] = positive ? a : -a;
  }
  west = val[0];
  north = val[1];
  east = val[2];
  south = val[3];
  // North and south are put in order; west and east stay as written.
  if (north < south) std::swap(north, south);
  return true;
}

// The result tells only whether the picture loaded; the bounds may be incomplete. A side file,
// once found, settles the matter: the name is not tried even when the file gives fewer than four
// numbers.
bool ReadImageGeoreference(const std::string& path, Dib& out, std::string& title, float& west,
                           float& east, float& south, float& north) {
  if (!LoadDibFile(path, out)) return false;
  const std::string side = path.size() >= 3 ? path.substr(0, path.size() - 3) + "hdr" : "hdr";
  struct stat st {};
  if (::stat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A side file holds a title and four numbers: a few hundred bytes.
    std::string text;
    if (std::FILE* f = std::fopen(side.c_str(), "rb")) {
      char buf[4096];
      const std::size_t n = std::fread(buf, 1, sizeof buf, f);
      std::fclose(f);
      text.assign(buf, n);
    }
    if (!ParseGeoreferenceSideFile(text, title, west, east, south, north))
      Log(LogLevel::Warning, "%s: fewer than four bounds", side.c_str());
    return true;
  }
  ParseDegreeBoxName(path, west, east, south, north);
  return true;
}

}  // namespace platform
