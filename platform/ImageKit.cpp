/*
 * Reads and writes picture files by extension, and copies, crops and paints pictures in memory.
 * Loading goes from the format table through a whole-file read to a decoder, which fills the
 * caller's Dib only after the pixels have been decoded. Saving runs the other way: an encoder
 * builds the complete file in memory, an empty result meaning failure, and only then is the file
 * written. TGA and PCX are coded by hand in both directions, GIF and EPS for writing only; TIFF
 * goes through libtiff on memory callbacks, and Qt handles JPEG, PNG and the reading of GIF.
 */
#include "platform/ImageKit.h"

#include <tiffio.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace platform {
namespace {

// 1 GiB; a larger file is refused before any buffer is made for it.
constexpr std::int64_t kKitMaxFileBytes = 1ll << 30;

std::string KitLower(std::string s) {
  // The cast matters: tolower is undefined for the negative values a plain char can have.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool KitFileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the whole file or fails. A missing file, a folder and a short read all give
// kImgCannotOpen, while an empty file succeeds with no bytes and is left for the decoder to
// refuse.
int KitReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kImgCannotOpen;
  if (st.st_size > kKitMaxFileBytes) return kImgTooLarge;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return kImgCannotOpen;
  out.resize(std::size_t(st.st_size));
  const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  if (got != out.size()) return kImgCannotOpen;
  return kImgOk;
}

int KitWriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // An encoder returns no bytes when it fails, so an existing file is never replaced by an empty
  // one.
  if (bytes.empty()) return kImgUnsupported;
  const bool ok = WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!ok) Log(LogLevel::Warning, "image kit: cannot write %s", path.c_str());
  return ok ? kImgOk : kImgWriteFailed;
}

// TGA and PCX store 16-bit numbers low byte first; putting them together from bytes keeps this
// independent of the machine's byte order and of alignment.
unsigned KitGet16(const std::uint8_t* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
void KitPut16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}

// Checks a picture's size against the limits and the bytes it comes from:
// a coded picture cannot hold more pixel bytes than ratio times its file.
int KitCheckSize(std::int64_t w, std::int64_t h, int bytesPerPixel, std::size_t fileSize,
                 std::int64_t ratio) {
  // The side limit also keeps the products below within 64 bits: 1000000 x 1000000 is 10^12.
  if (w <= 0 || h <= 0 || w > 1000000 || h > 1000000) return kImgBadData;
  if (w * h > kMaxImagePixels) return kImgTooLarge;
  // The 4096 spare bytes let tiny files through. With ratio 128 a file of 1000 bytes may claim
  // 132096 pixel bytes, so 209 x 209 at 3 bytes (131043) passes and 210 x 210 (132300) does not.
  if (w * h * bytesPerPixel > std::int64_t(fileSize) * ratio + 4096) return kImgBadData;
  return kImgOk;
}

// An 8-bit picture with its colour table, or a 24-bit one.
Dib KitIndexed(int w, int h, const std::uint8_t (*pal)[3], int count) {
  // The palette comes in as red, green, blue, but a DIB colour table holds blue, green, red and a
  // spare byte for each entry. Entries from count on are set to black. An empty Dib means the
  // buffer could not be made, which callers must test.
  Dib d = Dib::Create(w, h, 8);
  if (d.IsEmpty()) return d;
  auto& bytes = d.MutablePacked();
  for (int i = 0; i < 256; ++i) {
    std::uint8_t* e = &bytes[Dib::kHeaderSize + 4 * i];
    if (i < count) {
      e[0] = pal[i][2];
      e[1] = pal[i][1];
      e[2] = pal[i][0];
    } else {
      e[0] = e[1] = e[2] = 0;
    }
  }
  return d;
}

// ------------------------------------------------------------------ TGA

int TgaDecode(const std::uint8_t* data, std::size_t size, Dib& out) {
  // The fixed TGA header is 18 bytes; the reads up to data[17] below rely on this test.
  if (size < 18) return kImgBadData;
  const int idLen = data[0], cmapType = data[1], type = data[2];
  const unsigned cmapFirst = KitGet16(data + 3), cmapLen = KitGet16(data + 5);
  const int cmapBits = data[7];
  const int w = int(KitGet16(data + 12)), h = int(KitGet16(data + 14));
  const int bpp = data[16], desc = data[17];
  const bool rle = type >= 9;
  // Run-length types are the plain types plus 8: 9, 10 and 11 become 1 (indexed), 2 (true colour)
  // and 3 (grey). Anything else is refused on the next line.
  const int base = rle ? type - 8 : type;
  if (base != 1 && base != 2 && base != 3) return kImgUnsupported;
  if (cmapType > 1) return kImgBadData;
  std::size_t pos = 18 + std::size_t(idLen);
  std::uint8_t pal[256][3] = {};
  // A colour map may be present even with true-colour pixels. It has to be stepped over in that
  // case too, or the pixels would be read from the wrong place.
  if (cmapType == 1) {
    if (cmapBits != 24 && cmapBits != 32) return kImgUnsupported;
    const std::size_t entry = std::size_t(cmapBits / 8);
    if (pos + entry * cmapLen > size) return kImgBadData;
    for (unsigned i = 0; i < cmapLen; ++i) {
      const unsigned idx = cmapFirst + i;
      // The first index and the length come from the file and can run past 255, so entries beyond
      // the table are ignored.
      if (idx < 256) {
        pal[idx][0] = data[pos + entry * i + 2];
        pal[idx][1] = data[pos + entry * i + 1];
        pal[idx][2] = data[pos + entry * i + 0];
      }
    }
    pos += entry * cmapLen;
  }
  if (base == 1 && (bpp != 8 || cmapType != 1)) return kImgUnsupported;
  if (base == 2 && bpp != 24 && bpp != 32) return kImgUnsupported;
  if (base == 3 && bpp != 8) return kImgUnsupported;
  const int pb = bpp / 8;
  // The best run-length packet turns one head byte and one pixel into 128 pixels, hence the ratio
  // of 128; plain pixels cannot exceed the file itself.
  if (const int r = KitCheckSize(w, h, pb, size, rle ? 128 : 1); r != kImgOk) return r;
  // The pixels in file order, decoded first so that nothing is allocated
  // beyond what the data hold.
  const std::size_t n = std::size_t(w) * std::size_t(h);
  std::vector<std::uint8_t> px;
  if (!rle) {
    if (pos + n * pb > size) return kImgBadData;
    px.assign(data + pos, data + pos + n * pb);
  } else {
    px.reserve(n * pb);
    while (px.size() < n * pb) {
      if (pos >= size) return kImgBadData;
      const int head = data[pos++];
      // The low seven bits hold the count less one, so a packet covers 1 to 128 pixels: 0x82
      // followed by one pixel repeats it 3 times, 0x02 is followed by 3 separate pixels.
      const std::size_t count = std::size_t(head & 0x7F) + 1;
      if (head & 0x80) {
        if (pos + pb > size) return kImgBadData;
        // The second condition cuts off a run that goes past the last pixel, so px ends at exactly
        // n * pb bytes. Packets may cross row ends, because px is one continuous sequence.
        for (std::size_t k = 0; k < count && px.size() < n * pb; ++k)
          px.insert(px.end(), data + pos, data + pos + pb);
        pos += pb;
      } else {
        if (pos + count * pb > size) return kImgBadData;
        // Only the pixels still needed are copied, but pos moves over the whole packet.
        const std::size_t take = std::min(count * pb, n * pb - px.size());
        px.insert(px.end(), data + pos, data + pos + take);
        pos += count * pb;
      }
    }
  }
  Dib d;
  if (base == 1) {
    d = KitIndexed(w, h, pal, 256);
  } else if (base == 3) {
    d = Dib::Create(w, h, 8);
  } else {
    d = Dib::Create(w, h, 24);
  }
  if (d.IsEmpty()) return kImgTooLarge;
  const bool topDown = (desc & 0x20) != 0;
  for (int y = 0; y < h; ++y) {
    // Row(y) counts from the top, while a TGA without the 0x20 bit starts with its bottom row:
    // with h = 10, row 0 is then taken from file row 9.
    const int fileRow = topDown ? y : h - 1 - y;
    const std::uint8_t* src = px.data() + std::size_t(fileRow) * w * pb;
    std::uint8_t* dst = d.Row(y);
    if (pb == 1) {
      std::memcpy(dst, src, std::size_t(w));
    } else {
      // TGA and DIB both store blue, green, red, so three bytes are copied as they stand; the
      // fourth byte of a 32-bit pixel is dropped.
      for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + pb * x, 3);
    }
  }
  out = std::move(d);
  return kImgOk;
}

// ------------------------------------------------------------------ PCX

int PcxDecode(const std::uint8_t* data, std::size_t size, Dib& out) {
  if (size < 128 || data[0] != 10 || data[2] > 1) return kImgBadData;
  const int bits = data[3];
  // The header holds the first and last column and row, both included: 0 to 639 is 640 wide.
  // Reversed corners give a size of zero or less, which KitCheckSize refuses.
  const int w = int(KitGet16(data + 8)) - int(KitGet16(data + 4)) + 1;
  const int h = int(KitGet16(data + 10)) - int(KitGet16(data + 6)) + 1;
  const int planes = data[65];
  const int bpl = int(KitGet16(data + 66));
  if (bits != 8 || (planes != 1 && planes != 3)) return kImgUnsupported;
  // bpl is the stored length of one plane's line, which may be padded. It must reach w, since the
  // row loop below reads w bytes from each plane.
  if (bpl < w || bpl > w + 64) return kImgBadData;
  if (const int r = KitCheckSize(w, h, planes, size, data[2] ? 64 : 1); r != kImgOk) return r;
  // A scan line holds its planes one after another: all red bytes, then green, then blue, each bpl
  // long.
  const std::size_t scan = std::size_t(bpl) * planes;
  const std::size_t total = scan * std::size_t(h);
  std::vector<std::uint8_t> px;
  px.reserve(total);
  std::size_t pos = 128;
  while (px.size() < total) {
    if (pos >= size) return kImgBadData;
    std::uint8_t b = data[pos++];
    // Two set top bits mark a run whose low six bits are the count: 0xC5 0x07 stands for five
    // bytes of 7. Any other byte stands for itself.
    if (data[2] == 1 && (b & 0xC0) == 0xC0) {
      const std::size_t count = b & 0x3F;
      if (pos >= size) return kImgBadData;
      b = data[pos++];
      // A run that would go past the picture is cut, so the row loop can rely on exactly total
      // bytes. A count of zero adds nothing but still uses up its two bytes.
      px.insert(px.end(), std::min(count, total - px.size()), b);
    } else {
      px.push_back(b);
    }
  }
  Dib d;
  if (planes == 1) {
    std::uint8_t pal[256][3] = {};
    // The 256-colour palette is the last 768 bytes of the file, announced by a 12 just before it.
    // Without that mark the indexes are taken as grey levels.
    if (size >= 769 && data[size - 769] == 12) {
      std::memcpy(pal, data + size - 768, 768);
    } else {
      for (int i = 0; i < 256; ++i) pal[i][0] = pal[i][1] = pal[i][2] = std::uint8_t(i);
    }
    d = KitIndexed(w, h, pal, 256);
  } else {
    d = Dib::Create(w, h, 24);
  }
  if (d.IsEmpty()) return kImgTooLarge;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = px.data() + scan * std::size_t(y);
    std::uint8_t* dst = d.Row(y);
    if (planes == 1) {
      std::memcpy(dst, src, std::size_t(w));
    } else {
      for (int x = 0; x < w; ++x) {
        // Gathers one pixel from the three planes and turns red, green, blue into the DIB's blue,
        // green, red.
        dst[3 * x + 2] = src[x];
        dst[3 * x + 1] = src[bpl + x];
        dst[3 * x + 0] = src[2 * bpl + x];
      }
    }
  }
  out = std::move(d);
  return kImgOk;
}

// ----------------------------------------------------------------- TIFF

struct TiffMemory {
  std::vector<std::uint8_t>* bytes = nullptr;
  const std::uint8_t* in = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  if (n < 0 || m->pos >= m->size) return 0;
  const std::size_t take = std::min<std::size_t>(std::size_t(n), m->size - m->pos);
  std::memcpy(buf, (m->in ? m->in : m->bytes->data()) + m->pos, take);
  m->pos += take;
  return tmsize_t(take);
}
tmsize_t TiffWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(h);
  // A null bytes marks a picture opened for reading, which must not be written to.
  if (!m->bytes || n < 0) return -1;
  // libtiff also goes back to fill in offsets, so a write may overlap earlier bytes, and the
  // buffer grows only when the write reaches past its end. A gap left by a seek is filled with
  // zeros by resize.
  if (m->pos + std::size_t(n) > m->bytes->size()) m->bytes->resize(m->pos + std::size_t(n));
  std::memcpy(m->bytes->data() + m->pos, buf, std::size_t(n));
  m->pos += std::size_t(n);
  m->size = m->bytes->size();
  return n;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  // toff_t is unsigned; the signed conversion lets a backward offset work from the current
  // position or the end.
  std::int64_t p = whence == SEEK_SET   ? std::int64_t(off)
                   : whence == SEEK_CUR ? std::int64_t(m->pos) + std::int64_t(off)
                                        : std::int64_t(m->size) + std::int64_t(off);
  // Positions are held to 2 GiB, so a wild offset in the data cannot lead to an enormous resize in
  // TiffWrite.
  if (p < 0 || p > (1ll << 31)) return toff_t(-1);
  m->pos = std::size_t(p);
  return toff_t(p);
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return toff_t(static_cast<TiffMemory*>(h)->size); }
// Returning 0 tells libtiff that no mapping is available, so it reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

void TiffQuiet() {
  static bool done = false;
  if (done) return;
  done = true;
  // The handlers belong to the whole process, not to one picture: other users of libtiff in this
  // program go quiet as well. Failures are reported through the result codes instead.
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
}

int TiffDecode(const std::uint8_t* data, std::size_t size, Dib& out) {
  TiffQuiet();
  TiffMemory m;
  m.in = data;
  m.size = size;
  TIFF* tif = TIFFClientOpen("memory", "rm", &m, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                             TiffMap, TiffUnmap);
  if (!tif) return kImgBadData;
  // Both stay 0 when the tag is missing, and KitCheckSize then refuses the picture.
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // A compressed strip of deflate can expand about a thousandfold.
  int r = KitCheckSize(w, h, 4, size, 1100);
  if (r != kImgOk) {
    TIFFClose(tif);
    return r;
  }
  // libtiff converts every supported layout to one 32-bit value per pixel, which is why the size
  // was checked with 4 bytes per pixel. The result loses its alpha and becomes 24-bit.
  std::vector<std::uint32_t> rgba(std::size_t(w) * h);
  if (!TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
    TIFFClose(tif);
    return kImgBadData;
  }
  TIFFClose(tif);
  Dib d = Dib::Create(int(w), int(h), 24);
  if (d.IsEmpty()) return kImgTooLarge;
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint8_t* dst = d.Row(int(y));
    const std::uint32_t* src = rgba.data() + std::size_t(y) * w;
    for (std::uint32_t x = 0; x < w; ++x) {
      dst[3 * x + 0] = std::uint8_t(TIFFGetB(src[x]));
      dst[3 * x + 1] = std::uint8_t(TIFFGetG(src[x]));
      dst[3 * x + 2] = std::uint8_t(TIFFGetR(src[x]));
    }
  }
  out = std::move(d);
  return kImgOk;
}

// The format table: extension, reader, writer.
enum class Fmt { Tiff, Pcx, Gif, Tga, Bmp, Jpg, Bif, Png, Eps };
struct FmtRow {
  const char* ext;
  Fmt fmt;
};
// Order matters: KitFindFormat looks only at the first rows it is told to. Loading asks for 10 and
// so leaves out .eps, which has to stay last; saving asks for all 11.
constexpr FmtRow kFormats[] = {{".cb", Fmt::Tiff}, {".ct", Fmt::Tiff}, {".tif", Fmt::Tiff},
                               {".pcx", Fmt::Pcx}, {".gif", Fmt::Gif}, {".tga", Fmt::Tga},
                               {".bmp", Fmt::Bmp}, {".jpg", Fmt::Jpg}, {".bif", Fmt::Bif},
                               {".png", Fmt::Png}, {".eps", Fmt::Eps}};

const FmtRow* KitFindFormat(const std::string& ext, int rows) {
  const std::string e = KitLower(ext);
  for (int i = 0; i < rows; ++i)
    if (e == kFormats[i].ext) return &kFormats[i];
  return nullptr;
}

std::vector<std::uint8_t> KitQtEncode(const Dib& dib, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, format);
  // A quality of zero or less leaves the choice to Qt, as the PNG case does with -1.
  if (quality > 0) writer.setQuality(quality);
  if (!writer.write(dib.ToImage())) return {};
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

const char* ImageResultText(int code) {
  switch (code) {
    case kImgOk: return "no error";
    case kImgWriteFailed: return "the file could not be written";
    case kImgCannotOpen: return "the file could not be opened";
    case kImgTooLarge: return "the picture is too large";
    case kImgNoFile: return "the file does not exist";
    case kImgBadData: return "the file is not a readable picture";
    case kImgUnsupported: return "this kind of picture is not supported";
    case kImgBadArea: return "the selected area lies outside the picture";
    case kImgUnknownExt: return "the file name has no known picture extension";
    default: return "unknown error";
  }
}

int DecodeBmp(const std::uint8_t* data, std::size_t size, Dib& out) {
  std::string error;
  Dib d;
  // The bytes are copied because the call takes a vector.
  if (!Dib::FromBmpFile(std::vector<std::uint8_t>(data, data + size), d, &error))
    return kImgBadData;
  // Deep pictures get a 24-bit buffer.
  if (d.BitCount() > 15 && d.BitCount() != 24) d = Dib::FromImage(d.ToImage());
  out = std::move(d);
  return out.IsEmpty() ? kImgTooLarge : kImgOk;
}

int DecodeTga(const std::uint8_t* data, std::size_t size, Dib& out) {
  return TgaDecode(data, size, out);
}
int DecodePcx(const std::uint8_t* data, std::size_t size, Dib& out) {
  return PcxDecode(data, size, out);
}
int DecodeTiff(const std::uint8_t* data, std::size_t size, Dib& out) {
  return TiffDecode(data, size, out);
}

int DecodeQt(const std::uint8_t* data, std::size_t size, const char* format, Dib& out) {
  // fromRawData does not copy: data must stay valid until this function returns, which holds as
  // the buffer and the reader are local.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, format);
  // The format named by the caller decides, not what the content looks like.
  reader.setDecideFormatFromContent(false);
  // Gets the size before the pixels are decoded, so that an oversized picture is refused first. A
  // reader that cannot tell the size counts as bad data.
  const QSize s = reader.size();
  if (!s.isValid()) return kImgBadData;
  if (const int r = KitCheckSize(s.width(), s.height(), 3, size, 1100); r != kImgOk) return r;
  QImage img;
  if (!reader.read(&img) || img.isNull()) return kImgBadData;
  out = Dib::FromImage(img);
  return out.IsEmpty() ? kImgTooLarge : kImgOk;
}

// Writes 24-bit colour whatever the depth of dib, since GetPixel looks colours up. With rle each
// row is packed by itself, so no packet crosses a row end. Sides over 65535 do not fit the
// header's 16-bit fields and give an empty result.
std::vector<std::uint8_t> EncodeTga(const Dib& dib, bool rle) {
  const int w = dib.Width(), h = dib.Height();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return {};
  std::vector<std::uint8_t> b = {0, 0, std::uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  KitPut16(b, unsigned(w));
  KitPut16(b, unsigned(h));
  b.push_back(24);
  b.push_back(0);  // bottom-left origin, as the rows of a DIB
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  for (int fy = 0; fy < h; ++fy) {
    const int y = h - 1 - fy;
    for (int x = 0; x < w; ++x) {
      const COLORREF c = dib.GetPixel(x, y);
      row[3 * x + 0] = std::uint8_t(GetBValue(c));
      row[3 * x + 1] = std::uint8_t(GetGValue(c));
      row[3 * x + 2] = std::uint8_t(GetRValue(c));
    }
    if (!rle) {
      b.insert(b.end(), row.begin(), row.end());
      continue;
    }
    int x = 0;
    while (x < w) {
      int run = 1;
      // A run stops at 128 pixels, the most that seven bits holding the count less one can
      // express.
      while (x + run < w && run < 128 && std::memcmp(&row[3 * x], &row[3 * (x + run)], 3) == 0)
        ++run;
      if (run > 1) {
        // For a row A A A B C this writes 0x82 A, and the literal branch then writes 0x01 B C.
        b.push_back(std::uint8_t(0x80 | (run - 1)));
        b.insert(b.end(), row.begin() + 3 * x, row.begin() + 3 * x + 3);
        x += run;
      } else {
        int lit = 1;
        // A literal packet ends just before two equal pixels, which the next round packs as a run:
        // A B B becomes 0x00 A, then 0x81 B.
        while (
            x + lit < w && lit < 128 &&
            !(x + lit + 1 < w && std::memcmp(&row[3 * (x + lit)], &row[3 * (x + lit + 1)], 3) == 0))
          ++lit;
        b.push_back(std::uint8_t(lit - 1));
        b.insert(b.end(), row.begin() + 3 * x, row.begin() + 3 * (x + lit));
        x += lit;
      }
    }
  }
  return b;
}

std::vector<std::uint8_t> EncodePcx(const Dib& dib) {
  const int w = dib.Width(), h = dib.Height();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return {};
  const bool indexed = dib.BitCount() == 8;
  const int planes = indexed ? 1 : 3;
  // Rounds the line length up to an even number: 5 pixels take 6 bytes, the last one padding.
  const int bpl = (w + 1) & ~1;
  std::vector<std::uint8_t> b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  // The last column and row are stored, not the size; PcxDecode adds the 1 back.
  b[8] = std::uint8_t(w - 1);
  b[9] = std::uint8_t((w - 1) >> 8);
  b[10] = std::uint8_t(h - 1);
  b[11] = std::uint8_t((h - 1) >> 8);
  b[12] = b[14] = 96;
  b[65] = std::uint8_t(planes);
  b[66] = std::uint8_t(bpl);
  b[67] = std::uint8_t(bpl >> 8);
  b[68] = 1;
  std::vector<std::uint8_t> line(std::size_t(bpl) * planes);
  for (int y = 0; y < h; ++y) {
    // Clears the padding byte, which would otherwise keep a value from an earlier use of the
    // buffer.
    std::fill(line.begin(), line.end(), 0);
    const std::uint8_t* r = dib.Row(y);
    for (int x = 0; x < w; ++x) {
      if (indexed) {
        line[x] = r[x];
      } else {
        const COLORREF c = dib.GetPixel(x, y);
        // Same plane layout as PcxDecode expects: red, green and blue lines of bpl bytes each.
        line[x] = std::uint8_t(GetRValue(c));
        line[bpl + x] = std::uint8_t(GetGValue(c));
        line[2 * bpl + x] = std::uint8_t(GetBValue(c));
      }
    }
    // Runs never cross the end of a plane's line.
    for (int p = 0; p < planes; ++p) {
      const std::uint8_t* s = line.data() + std::size_t(p) * bpl;
      int x = 0;
      while (x < bpl) {
        int run = 1;
        while (x + run < bpl && run < 63 && s[x + run] == s[x]) ++run;
        // A single byte of 0xC0 or more also needs a count, or it would be read as one itself:
        // 0xC8 is written as 0xC1 0xC8. Six bits hold the count, so runs stop at 63.
        if (run > 1 || (s[x] & 0xC0) == 0xC0) b.push_back(std::uint8_t(0xC0 | run));
        b.push_back(s[x]);
        x += run;
      }
    }
  }
  if (indexed) {
    // The mark and 256 entries of 3 bytes make up the last 769 bytes, where PcxDecode looks for
    // them. Missing colours are filled with zeros to keep that length fixed.
    b.push_back(12);
    const auto& bytes = dib.Packed();
    for (int i = 0; i < 256; ++i) {
      if (i < dib.ColourCount()) {
        const std::uint8_t* e = &bytes[Dib::kHeaderSize + 4 * i];
        b.push_back(e[2]);
        b.push_back(e[1]);
        b.push_back(e[0]);
      } else {
        b.insert(b.end(), 3, 0);
      }
    }
  }
  return b;
}

// Writes the pixels as hexadecimal text behind a short PostScript program. The image matrix [w 0 0
// -h 0 h] turns the vertical axis over, so rows can be sent from the top down. picstr holds 3 * w
// bytes, one row.
std::vector<std::uint8_t> EncodeEps(const Dib& dib) {
  const int w = dib.Width(), h = dib.Height();
  if (w <= 0 || h <= 0) return {};
  std::string s;
  char line[512];
  std::snprintf(line, sizeof line,
                "%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 %d %d\n%%%%Creator: Lunavex\n"
                "%%%%EndComments\ngsave\n/picstr %d string def\n%d %d scale\n"
                "%d %d 8 [%d 0 0 -%d 0 %d]\n{currentfile picstr readhexstring pop}\n"
                "false 3 colorimage\n",
                w, h, 3 * w, w, h, w, h, w, h, h);
  s += line;
  static const char* hex = "0123456789abcdef";
  // Six digits for each pixel plus the line breaks, reserved at once to avoid repeated growth.
  s.reserve(s.size() + std::size_t(w) * h * 6 + std::size_t(h) * (w / 12 + 2));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = dib.GetPixel(x, y);
      for (int v : {GetRValue(c), GetGValue(c), GetBValue(c)}) {
        s += hex[v >> 4];
        s += hex[v & 15];
      }
      // Breaks the line after 12 pixels, that is 72 digits; readhexstring skips the breaks.
      if (x % 12 == 11) s += '\n';
    }
    s += '\n';
  }
  s += "grestore\nshowpage\n%%EOF\n";
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// compression is 1 for none, 2 for PackBits, 3 for deflate; any other value means LZW. The picture
// is written as 24-bit RGB from the top row down, whatever the depth of dib.
std::vector<std::uint8_t> EncodeTiff(const Dib& dib, int compression) {
  TiffQuiet();
  const int w = dib.Width(), h = dib.Height();
  if (w <= 0 || h <= 0) return {};
  std::vector<std::uint8_t> bytes;
  TiffMemory m;
  m.bytes = &bytes;
  TIFF* tif = TIFFClientOpen("memory", "w", &m, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                             TiffMap, TiffUnmap);
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  const int comp = compression == 1   ? COMPRESSION_NONE
                   : compression == 2 ? COMPRESSION_PACKBITS
                   : compression == 3 ? COMPRESSION_ADOBE_DEFLATE
                                      : COMPRESSION_LZW;
  TIFFSetField(tif, TIFFTAG_COMPRESSION, comp);
  // Comes after size, samples and compression, from which libtiff works out its default. The
  // fields have to be set before the first scanline is written.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = dib.GetPixel(x, y);
      row[3 * x + 0] = std::uint8_t(GetRValue(c));
      row[3 * x + 1] = std::uint8_t(GetGValue(c));
      row[3 * x + 2] = std::uint8_t(GetBValue(c));
    }
    ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) == 1;
  }
  // Closing writes the pending strip and the directory into bytes, so the vector is complete only
  // after this call. The handle is closed on failure too, before the partial bytes are thrown
  // away.
  TIFFClose(tif);
  if (!ok) return {};
  return bytes;
}

// samples holds w * h values, row after row from the top without padding. They are stored
// uncompressed at their full 16 bits, with 0 as black.
std::vector<std::uint8_t> EncodeTiffGrey16(const std::uint16_t* samples, int w, int h) {
  TiffQuiet();
  if (!samples || w <= 0 || h <= 0) return {};
  std::vector<std::uint8_t> bytes;
  TiffMemory m;
  m.bytes = &bytes;
  TIFF* tif = TIFFClientOpen("memory", "w", &m, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                             TiffMap, TiffUnmap);
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  std::vector<std::uint16_t> row(static_cast<std::size_t>(w));
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    // libtiff takes a non-const buffer, so it is given a copy of the row and the caller's samples
    // stay untouched.
    std::memcpy(row.data(), samples + std::size_t(y) * std::size_t(w), row.size() * 2);
    ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) == 1;
  }
  TIFFClose(tif);
  if (!ok) return {};
  return bytes;
}

std::string ImageReadExtension(const std::string& path) {
  // Takes the first dot among the last 8 characters: "photo.tif" has 9, so the search starts at
  // index 1 and finds the dot at 5. Without a dot there the result is empty.
  const std::size_t from = path.size() > 8 ? path.size() - 8 : 0;
  const std::size_t dot = path.find('.', from);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// Decodes into a local Dib and touches image only after success, so on any error the caller still
// has the previous picture.
int LoadImageByExtension(const std::string& path, ImageDesc& image) {
  const std::string ext = ImageReadExtension(path);
  if (ext.empty()) return kImgUnknownExt;
  const FmtRow* row = KitFindFormat(ext, 10);
  if (!row) return kImgUnknownExt;
  // The format is known but has no decoder; the file is looked up just to tell a missing one from
  // an unsupported one.
  if (row->fmt == Fmt::Bif) return KitFileExists(path) ? kImgUnsupported : kImgNoFile;
  std::vector<std::uint8_t> bytes;
  if (const int r = KitReadFile(path, bytes); r != kImgOk) return r;
  Dib d;
  int r = kImgUnsupported;
  switch (row->fmt) {
    case Fmt::Tiff: r = DecodeTiff(bytes.data(), bytes.size(), d); break;
    case Fmt::Pcx: r = DecodePcx(bytes.data(), bytes.size(), d); break;
    case Fmt::Tga: r = DecodeTga(bytes.data(), bytes.size(), d); break;
    case Fmt::Bmp: r = DecodeBmp(bytes.data(), bytes.size(), d); break;
    case Fmt::Gif: r = DecodeQt(bytes.data(), bytes.size(), "gif", d); break;
    case Fmt::Jpg: r = DecodeQt(bytes.data(), bytes.size(), "jpg", d); break;
    case Fmt::Png: r = DecodeQt(bytes.data(), bytes.size(), "png", d); break;
    default: break;
  }
  if (r != kImgOk) {
    Log(LogLevel::Info, "image kit: %s: %s", path.c_str(), ImageResultText(r));
    return r;
  }
  image.Free();
  image.dib = std::move(d);
  image.SelectAll();
  return kImgOk;
}

namespace {

// GIF's LZW codes, packed from the low bit up into sub-blocks of at most 255
// bytes.
struct KitGifBits {
  std::vector<std::uint8_t>& out;
  std::uint8_t block[255];
  int blockLen = 0;
  std::uint32_t acc = 0;
  int accBits = 0;
  void Byte(std::uint8_t b) {
    block[blockLen++] = b;
    if (blockLen == 255) Flush();
  }
  void Flush() {
    // A block of length zero ends the image data in a GIF, so an empty one must not be written
    // here.
    if (blockLen == 0) return;
    out.push_back(std::uint8_t(blockLen));
    out.insert(out.end(), block, block + blockLen);
    blockLen = 0;
  }
  void Code(int code, int size) {
    // Fewer than 8 bits wait in acc between calls, so a 12-bit code fits easily. Code 256 at 9
    // bits into an empty acc writes byte 0x00 and leaves one set bit waiting.
    acc |= std::uint32_t(code) << accBits;
    accBits += size;
    while (accBits >= 8) {
      Byte(std::uint8_t(acc & 0xff));
      acc >>= 8;
      accBits -= 8;
    }
  }
  void Finish() {
    // The remaining bits go out as one byte, filled up with zeros.
    if (accBits > 0) Byte(std::uint8_t(acc & 0xff));
    acc = 0;
    accBits = 0;
    Flush();
  }
};

// The colour-cube index of a true-colour pixel for pictures without a
// colour table: 6 x 7 x 6 levels of red, green and blue.
int KitGifCubeIndex(int r, int g, int b) {
  // Each channel is rounded to its nearest level. Grey 128 gives level 3 three times and so index
  // (3 * 7 + 3) * 6 + 3 = 147. The largest index is 251; the formula must match the one that fills
  // the table in EncodeGif.
  const int ri = (r * 5 + 127) / 255, gi = (g * 6 + 127) / 255, bi = (b * 5 + 127) / 255;
  return (ri * 7 + gi) * 6 + bi;
}

}  // namespace

// Writes one still picture. 8-bit pictures keep their indexes and colours; 24-bit and 32-bit ones
// are reduced to the fixed colour cube without dithering. Other depths, and sides that do not fit
// 16 bits, give an empty result.
std::vector<std::uint8_t> EncodeGif(const Dib& dib) {
  std::vector<std::uint8_t> out;
  const int w = dib.Width(), h = dib.Height(), bits = dib.BitCount();
  if (dib.IsEmpty() || w < 1 || h < 1 || w > 65535 || h > 65535) return out;
  if (bits != 8 && bits != 24 && bits != 32) return out;
  // The colour table: the picture's own (8 bits) or the cube.
  std::uint8_t table[256 * 3] = {};
  if (bits == 8) {
    const int n = std::min(256, dib.ColourCount());
    const std::uint8_t* q = dib.Packed().data() + Dib::kHeaderSize;
    for (int i = 0; i < n; ++i) {
      table[3 * i] = q[4 * i + 2];
      table[3 * i + 1] = q[4 * i + 1];
      table[3 * i + 2] = q[4 * i];
    }
  } else {
    for (int ri = 0; ri < 6; ++ri)
      for (int gi = 0; gi < 7; ++gi)
        for (int bi = 0; bi < 6; ++bi) {
          const int i = (ri * 7 + gi) * 6 + bi;
          table[3 * i] = std::uint8_t(ri * 255 / 5);
          table[3 * i + 1] = std::uint8_t(gi * 255 / 6);
          table[3 * i + 2] = std::uint8_t(bi * 255 / 5);
        }
  }
  const char head[] = "GIF89a";
  out.insert(out.end(), head, head + 6);
  auto le16 = [&out](int v) {
    out.push_back(std::uint8_t(v & 0xff));
    out.push_back(std::uint8_t((v >> 8) & 0xff));
  };
  le16(w);
  le16(h);
  out.push_back(0xF7);  // a global table of 256 colours, 8 bits per primary
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), table, table + sizeof table);
  out.push_back(0x2C);
  le16(0);
  le16(0);
  le16(w);
  le16(h);
  out.push_back(0);
  out.push_back(8);  // the smallest code size

  constexpr int kClear = 256, kEnd = 257;
  // The dictionary as a tree: child[code * 256 + byte] (0: none).
  std::vector<std::uint16_t> child(4096u * 256u, 0);
  KitGifBits bitsOut{out};
  int codeSize = 9, maxCode = kEnd;
  // The stream opens with a clear code, so that a decoder starts from an empty dictionary.
  bitsOut.Code(kClear, codeSize);
  int cur = -1;
  const int pixelBytes = bits / 8;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = dib.Row(y);
    for (int x = 0; x < w; ++x) {
      const int v = bits == 8 ? row[x]
                              : KitGifCubeIndex(row[pixelBytes * x + 2], row[pixelBytes * x + 1],
                                                row[pixelBytes * x]);
      // cur is the code of the pixel string matched so far; the very first pixel only starts one.
      if (cur < 0) {
        cur = v;
        continue;
      }
      const std::uint16_t next = child[std::size_t(cur) * 256 + std::size_t(v)];
      if (next) {
        cur = next;
        continue;
      }
      // The longest known string ends here: its code is written, the string plus v becomes a new
      // entry, and v starts the next string. Pixels 5 5 5 write code 5, add 258 for "5 5" and end
      // with code 258.
      bitsOut.Code(cur, codeSize);
      child[std::size_t(cur) * 256 + std::size_t(v)] = std::uint16_t(++maxCode);
      // The width grows when the newest entry no longer fits: entry 512 moves from 9 to 10 bits. A
      // decoder builds its entries one code later, so the change must stay after the code has been
      // written.
      if (maxCode >= (1 << codeSize)) ++codeSize;
      if (maxCode == 4095) {
        // At entry 4095 the 12-bit codes are used up. The clear code still goes out at the old
        // width; then both sides start again with 9 bits. cur carries over, so no pixel is lost.
        bitsOut.Code(kClear, codeSize);
        std::fill(child.begin(), child.end(), std::uint16_t(0));
        codeSize = 9;
        maxCode = kEnd;
      }
      cur = v;
    }
  }
  if (cur >= 0) bitsOut.Code(cur, codeSize);
  bitsOut.Code(kEnd, codeSize);
  bitsOut.Finish();
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

// option depends on the format: TIFF takes 1 to 4 as its compression and anything else as 4, TGA
// packs runs for 8, JPEG takes values above 5 as quality and otherwise uses 75. The remaining
// formats ignore it.
int SaveImageByExtension(const std::string& path, const ImageDesc& image, int option) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return kImgUnknownExt;
  const FmtRow* row = KitFindFormat(path.substr(dot), 11);
  if (!row) return kImgUnknownExt;
  if (image.IsEmpty()) return kImgBadData;
  std::vector<std::uint8_t> bytes;
  switch (row->fmt) {
    case Fmt::Tiff: bytes = EncodeTiff(image.dib, option >= 1 && option <= 4 ? option : 4); break;
    case Fmt::Pcx: bytes = EncodePcx(image.dib); break;
    case Fmt::Tga: bytes = EncodeTga(image.dib, option == 8); break;
    case Fmt::Bmp: bytes = image.dib.ToBmpFile(); break;
    case Fmt::Jpg: bytes = KitQtEncode(image.dib, "jpg", option > 5 ? option : 75); break;
    case Fmt::Png: bytes = KitQtEncode(image.dib, "png", -1); break;
    case Fmt::Eps: bytes = EncodeEps(image.dib); break;
    case Fmt::Gif: bytes = EncodeGif(image.dib); break;
    case Fmt::Bif: return kImgUnsupported;
  }
  // Encoders give no reason for an empty result, so each such failure is reported as too large.
  // Nothing has been written by then, and an existing file is unchanged.
  if (bytes.empty()) return kImgTooLarge;
  return KitWriteBytes(path, bytes);
}

// Frees the old picture first, even when the new one then fails. Each side is raised to at least
// 16, and depths become 8 or 24: a request for 10 x 200 at 16 bits gives 16 x 200 at 24.
int AllocImageBuffer(ImageDesc& image, int width, int height, int bits) {
  image.Free();
  width = std::max(width, 16);
  height = std::max(height, 16);
  const int b = bits <= 8 ? 8 : 24;
  int r = kImgOk;
  if (std::int64_t(width) * height > kMaxImagePixels) {
    r = kImgTooLarge;
  } else {
    image.dib = Dib::Create(width, height, b);
    if (image.dib.IsEmpty()) r = kImgTooLarge;
  }
  // On failure a small buffer of fixed size takes the place of the requested one, while the error
  // code is still returned. Callers must therefore read the size from image and not assume their
  // own.
  if (r != kImgOk) image.dib = Dib::Create(512, 480, 8);
  image.SelectAll();
  return r;
}

// An empty Dib stands for any failure; the result code is not passed on.
Dib LoadImageAsDib(const std::string& path) {
  ImageDesc image;
  if (LoadImageByExtension(path, image) != kImgOk) return Dib();
  return std::move(image.dib);
}

int SaveDibAsImage(const std::string& path, const Dib& dib, int option) {
  if (dib.IsEmpty()) return kImgBadData;
  return SaveImageByExtension(path, ImageFromDib(dib), option);
}

// src is the part of the picture to draw, with right and bottom excluded; null leaves the source
// area out of the call. Returns the picture's own height, not that of dest, and 0 for an empty
// picture.
int PaintImage(DC& dc, const RECT& dest, const ImageDesc& image, const RECT* src) {
  if (image.IsEmpty()) return 0;
  const int w = dest.right - dest.left, h = dest.bottom - dest.top;
  if (src) {
    dc.StretchDib(dest.left, dest.top, w, h, image.dib, src->left, src->top, src->right - src->left,
                  src->bottom - src->top);
  } else {
    dc.StretchDib(dest.left, dest.top, w, h, image.dib);
  }
  return image.Height();
}

// Copies a block into a new picture of exactly width x height, selected as a whole. An empty
// picture, a size of zero or less or one over the pixel limit gives an empty result.
ImageDesc CopyImageBlock(const ImageDesc& image, int x, int y, int width, int height) {
  ImageDesc out;
  if (image.IsEmpty() || width <= 0 || height <= 0 ||
      std::int64_t(width) * height > kMaxImagePixels)
    return out;
  out.dib = Dib::Create(width, height, image.Bits() == 8 ? 8 : 24);
  if (out.dib.IsEmpty()) return out;
  if (image.Bits() == 8) {
    // Same colour table, same indexes.
    auto& dst = out.dib.MutablePacked();
    const auto& srcBytes = image.dib.Packed();
    // Indexes mean nothing without their colours, so the table is copied first, 4 bytes for each
    // colour the source has.
    std::copy_n(srcBytes.begin() + Dib::kHeaderSize, 4 * std::min(256, image.dib.ColourCount()),
                dst.begin() + Dib::kHeaderSize);
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i)
        if (x + i >= 0 && y + j >= 0 && x + i < image.Width() && y + j < image.Height())
          out.dib.Row(j)[i] = image.dib.Row(y + j)[x + i];
  } else {
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) out.dib.SetPixel(i, j, image.dib.GetPixel(x + i, y + j));
  }
  out.SelectAll();
  return out;
}

ImageDesc ImageFromDib(const Dib& dib) {
  ImageDesc out;
  out.dib = dib;
  out.SelectAll();
  return out;
}

Dib CropImageToDib(const ImageDesc& image) {
  // The selection includes its end column and row, hence the + 1 below: stx 10 and endx 19 give 10
  // columns. A selection that is reversed or reaches outside gives an empty Dib and is not trimmed
  // to fit.
  if (image.IsEmpty() || image.stx < 0 || image.sty < 0 || image.endx < image.stx ||
      image.endy < image.sty || image.endx >= image.Width() || image.endy >= image.Height())
    return Dib();
  return CopyImageBlock(image, image.stx, image.sty, image.endx - image.stx + 1,
                        image.endy - image.sty + 1)
      .dib;
}

}  // namespace platform
