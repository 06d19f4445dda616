#pragma once
// The image kit: raster pictures other than the packed DIB read and written
// by file extension, with the kit's result codes. BMP and TIFF (libtiff),
// PNG, JPEG and GIF reading (Qt's codecs), PCX, TGA, GIF and EPS writing are
// here; every reader checks the sizes a file gives against the file and the
// program's limits before anything is allocated. Writers build the file in
// memory and put it in place atomically, so a failed write leaves the old
// file as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Dib.h"

namespace platform {

// Result codes: 0 success, negative for errors.
enum : int {
  kImgOk = 0,
  kImgWriteFailed = -1,  // the file could not be written
  kImgCannotOpen = -2,   // the file could not be opened or read
  kImgTooLarge = -3,     // sizes beyond the file or the program's limits
  kImgNoFile = -4,       // the file does not exist
  kImgBadData = -5,      // not a picture of the kind its name says, or damaged
  kImgUnsupported = -6,  // a kind or feature this kit does not read or write
  kImgBadArea = -7,      // the selected area lies outside the picture
  kImgUnknownExt = -11,  // a file name without a known extension
};
// A short English text for a result code.
const char* ImageResultText(int code);

// Pictures larger than this many pixels are refused.
constexpr std::int64_t kMaxImagePixels = 64ll * 1024 * 1024;

// The image descriptor: the pixels with their header (a packed DIB) and the
// selected area, inclusive corners.
struct ImageDesc {
  Dib dib;
  int stx = 0, sty = 0, endx = -1, endy = -1;

  bool IsEmpty() const { return dib.IsEmpty(); }
  int Width() const { return dib.Width(); }
  int Height() const { return dib.Height(); }
  int Bits() const { return dib.BitCount(); }
  void Free() { *this = ImageDesc(); }
  void SelectAll() {
    stx = sty = 0;
    endx = Width() - 1;
    endy = Height() - 1;
  }
};

// The extension by the reader's rule: from the first "." among the last
// eight characters; empty when there is none.
std::string ImageReadExtension(const std::string& path);

int LoadImageByExtension(const std::string& path, ImageDesc& image);
int SaveImageByExtension(const std::string& path, const ImageDesc& image, int option);
// Frees the previous image and allocates width x height pixels (each at
// least 16); on failure a 512 x 480 8-bit buffer and the failure's code.
int AllocImageBuffer(ImageDesc& image, int width, int height, int bits);
// Null (empty) when the file cannot be read.
Dib LoadImageAsDib(const std::string& path);
// The writer's code: 0 when the picture was written.
int SaveDibAsImage(const std::string& path, const Dib& dib, int option);
// Draws the picture (or its source rectangle, counted from the top-left
// corner) into the destination rectangle; 0 for an empty picture.
int PaintImage(DC& dc, const RECT& dest, const ImageDesc& image, const RECT* src = nullptr);
ImageDesc CopyImageBlock(const ImageDesc& image, int x, int y, int width, int height);
ImageDesc ImageFromDib(const Dib& dib);
// The selected area as a new picture; empty when the area is not inside.
Dib CropImageToDib(const ImageDesc& image);

// Decoders and encoders over bytes (the file readers and writers use them).
int DecodeBmp(const std::uint8_t* data, std::size_t size, Dib& out);
int DecodeTga(const std::uint8_t* data, std::size_t size, Dib& out);
int DecodePcx(const std::uint8_t* data, std::size_t size, Dib& out);
int DecodeTiff(const std::uint8_t* data, std::size_t size, Dib& out);
// PNG, JPEG and GIF through Qt's codecs; format "png", "jpg" or "gif".
int DecodeQt(const std::uint8_t* data, std::size_t size, const char* format, Dib& out);
std::vector<std::uint8_t> EncodeTga(const Dib& dib, bool rle);
std::vector<std::uint8_t> EncodePcx(const Dib& dib);
std::vector<std::uint8_t> EncodeEps(const Dib& dib);
// GIF89a: an 8-bit picture with its colour table; a true-colour one through
// a 6 x 7 x 6 colour cube. Empty for other depths or sizes beyond 65535.
std::vector<std::uint8_t> EncodeGif(const Dib& dib);
// compression: 1 none, 2 PackBits, 3 Deflate, 4 LZW.
std::vector<std::uint8_t> EncodeTiff(const Dib& dib, int compression);
// A 16-bit grey TIFF (uncompressed, minimum is black) of w x h samples, rows
// from the top; empty on failure.
std::vector<std::uint8_t> EncodeTiffGrey16(const std::uint16_t* samples, int w, int h);

}  // namespace platform
