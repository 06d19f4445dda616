#include "platform/Dib.h"

#include <QImage>
#include <cstring>
#include <limits>

namespace platform {
namespace {

std::int32_t DibGet32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::int32_t(std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
                      (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24));
}
int DibGet16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return int(std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8));
}
void DibPut32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void DibPut16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
bool DibFail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

Dib Dib::Create(int width, int height, int bitCount) {
  Dib d;
  if (width <= 0 || height <= 0 || (bitCount != 8 && bitCount != 24 && bitCount != 32)) return d;
  const std::int64_t stride = ((std::int64_t(width) * bitCount + 31) / 32) * 4;
  const int colours = bitCount == 8 ? 256 : 0;
  const std::int64_t total = kHeaderSize + 4 * colours + stride * height;
  if (total > std::int64_t(std::numeric_limits<std::int32_t>::max())) return d;
  d.bytes_.assign(std::size_t(total), 0);
  DibPut32(d.bytes_, 0, kHeaderSize);
  DibPut32(d.bytes_, 4, std::uint32_t(width));
  DibPut32(d.bytes_, 8, std::uint32_t(height));
  DibPut16(d.bytes_, 12, 1);
  DibPut16(d.bytes_, 14, std::uint32_t(bitCount));
  DibPut32(d.bytes_, 20, std::uint32_t(stride * height));
  DibPut32(d.bytes_, 24, 3780);  // 96 dots per inch
  DibPut32(d.bytes_, 28, 3780);
  DibPut32(d.bytes_, 32, std::uint32_t(colours));
  for (int i = 0; i < colours; ++i) {
    std::uint8_t* e = &d.bytes_[kHeaderSize + 4 * i];
    e[0] = e[1] = e[2] = std::uint8_t(i);
  }
  return d;
}

bool Dib::FromPacked(std::vector<std::uint8_t> bytes, Dib& out, std::string* error) {
  if (bytes.size() < std::size_t(kHeaderSize)) return DibFail(error, "bitmap header is truncated");
  const std::int32_t size = DibGet32(bytes, 0);
  const std::int32_t w = DibGet32(bytes, 4);
  const std::int32_t h = DibGet32(bytes, 8);
  const int bits = DibGet16(bytes, 14);
  const std::int32_t compression = DibGet32(bytes, 16);
  std::int32_t used = DibGet32(bytes, 32);
  if (size < kHeaderSize || std::size_t(size) > bytes.size())
    return DibFail(error, "bitmap header size is wrong");
  if (compression != 0) return DibFail(error, "compressed bitmaps are not supported");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return DibFail(error, "unsupported bits per pixel");
  if (w <= 0 || h == 0 || h == std::numeric_limits<std::int32_t>::min() || w > 1000000 ||
      std::abs(h) > 1000000)
    return DibFail(error, "bitmap size is out of range");
  if (bits <= 8 && (used <= 0 || used > (1 << bits))) used = 1 << bits;
  if (bits > 8) used = std::max(0, std::min(used, 256));
  const std::int64_t stride = ((std::int64_t(w) * bits + 31) / 32) * 4;
  const std::int64_t need = std::int64_t(size) + 4 * std::int64_t(used) + stride * std::abs(h);
  if (need > std::int64_t(bytes.size())) return DibFail(error, "bitmap data is truncated");
  if (size != kHeaderSize) {
    // Newer headers carry more fields; keep only the classic ones so that
    // offsets stay fixed.
    std::vector<std::uint8_t> packed(bytes.begin(), bytes.begin() + kHeaderSize);
    DibPut32(packed, 0, kHeaderSize);
    packed.insert(packed.end(), bytes.begin() + size, bytes.begin() + std::size_t(need));
    bytes.swap(packed);
  } else {
    bytes.resize(std::size_t(need));
  }
  DibPut32(bytes, 32, std::uint32_t(used));
  out.bytes_ = std::move(bytes);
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
  return file;
}

bool Dib::FromBmpFile(const std::vector<std::uint8_t>& file, Dib& out, std::string* error) {
  if (file.size() < std::size_t(kFileHeaderSize + kHeaderSize) || file[0] != 'B' || file[1] != 'M')
    return DibFail(error, "not a BMP file");
  return FromPacked(std::vector<std::uint8_t>(file.begin() + kFileHeaderSize, file.end()), out,
                    error);
}

int Dib::Width() const { return bytes_.empty() ? 0 : DibGet32(bytes_, 4); }
int Dib::Height() const { return bytes_.empty() ? 0 : std::abs(DibGet32(bytes_, 8)); }
bool Dib::IsTopDown() const { return !bytes_.empty() && DibGet32(bytes_, 8) < 0; }
int Dib::BitCount() const { return bytes_.empty() ? 0 : DibGet16(bytes_, 14); }
int Dib::Stride() const { return ((Width() * BitCount() + 31) / 32) * 4; }
int Dib::ColourCount() const { return bytes_.empty() ? 0 : DibGet32(bytes_, 32); }
std::size_t Dib::BitsOffset() const { return kHeaderSize + 4 * std::size_t(ColourCount()); }

std::uint8_t* Dib::Row(int yFromTop) {
  const int row = IsTopDown() ? yFromTop : Height() - 1 - yFromTop;
  return bytes_.data() + BitsOffset() + std::size_t(row) * Stride();
}
const std::uint8_t* Dib::Row(int yFromTop) const {
  const int row = IsTopDown() ? yFromTop : Height() - 1 - yFromTop;
  return bytes_.data() + BitsOffset() + std::size_t(row) * Stride();
}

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
    case 4: index = (r[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF; break;
    case 1: index = (r[x / 8] >> (7 - (x & 7))) & 1; break;
    default: return 0;
  }
  if (index >= ColourCount()) return 0;
  const std::uint8_t* e = bytes_.data() + kHeaderSize + 4 * index;
  return RGB(e[2], e[1], e[0]);
}

QImage Dib::ToImage() const {
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return QImage();
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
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
  Dib d = Create(image.width(), image.height(), 24);
  if (d.IsEmpty()) return d;
  const QImage src = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    std::uint8_t* p = d.Row(y);
    for (int x = 0; x < src.width(); ++x, p += 3) {
      p[0] = std::uint8_t(qBlue(line[x]));
      p[1] = std::uint8_t(qGreen(line[x]));
      p[2] = std::uint8_t(qRed(line[x]));
    }
  }
  return d;
}

}  // namespace platform
