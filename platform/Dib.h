#pragma once
// Packed device-independent bitmap: a 40-byte BITMAPINFOHEADER, the colour
// table (8-bit images) and the pixel rows, bottom row first, each row padded
// to four bytes. Kept in this layout so that BMP files and the clipboard's
// DIB format are byte-exact.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/BigBuffer.h"
#include "platform/DCTypes.h"

class QImage;

namespace platform {

class DC;

class Dib {
public:
  enum : int { kHeaderSize = 40, kFileHeaderSize = 14 };

  Dib() = default;
  // A zeroed (black) bitmap; bitCount 8 (grey colour table), 24 or 32.
  static Dib Create(int width, int height, int bitCount = 24);
  // The same with the pixel rows left as they come (header and colour
  // table set): for writers that put every byte of every row, padding too.
  static Dib CreateForOverwrite(int width, int height, int bitCount = 24);
  // Takes packed bytes after checking the header against their length.
  static bool FromPacked(std::vector<std::uint8_t> bytes, Dib& out, std::string* error = nullptr);
  // BMP file bytes (14-byte file header + packed DIB) and back.
  std::vector<std::uint8_t> ToBmpFile() const;
  static bool FromBmpFile(const std::vector<std::uint8_t>& file, Dib& out,
                          std::string* error = nullptr);

  bool IsEmpty() const { return bytes_.empty(); }
  int Width() const;
  int Height() const;      // always positive
  bool IsTopDown() const;  // negative height in the header
  int BitCount() const;
  int Stride() const;  // bytes per row
  // Entries of the colour table: the colours-used field when it is set,
  // else 2, 16 or 256 by the bit count (0 for deeper pictures).
  int ColourCount() const;
  int PaletteSize() const { return 4 * ColourCount(); }
  int Compression() const;
  const Bytes& Packed() const { return bytes_; }
  // For writers of the header and colour table; the layout must stay valid.
  Bytes& MutablePacked() { return bytes_; }
  std::uint8_t* Row(int yFromTop);
  const std::uint8_t* Row(int yFromTop) const;

  // Pixels counted from the top-left corner.
  void SetPixel(int x, int yFromTop, COLORREF c);
  COLORREF GetPixel(int x, int yFromTop) const;

  QImage ToImage() const;
  static Dib FromImage(const QImage& image);  // 24-bit

private:
  Bytes bytes_;
  friend bool ReadBmpFile(const std::string&, Dib&, std::string*);
  std::size_t BitsOffset() const;
};

// Files. BMP readers check the header against the file before anything is
// allocated; web addresses (http, https, ftp) are read through the URL reader.
bool ReadBmpFile(const std::string& path, Dib& out, std::string* error = nullptr);
// Writes the BMP atomically (the old file stays when the write fails).
bool SaveDibToPath(const Dib& dib, const std::string& path);
// A ".bmp" path (any case) as BMP, any other through the image kit.
bool LoadDibFile(const std::string& path, Dib& out);

// A 40-byte information header for width x height at the bit count that
// holds bits (1, 4, 8 or 24), image size filled in.
void FillDibHeader(std::uint8_t header[40], int width, int height, int bits);
// Draws the picture into the logical rectangle dest; src (pixels from the
// top-left corner) or the whole picture. 0 for an empty picture.
int PaintDib(DC& dc, const RECT& dest, const Dib& dib, const RECT* src = nullptr);
// Puts palette entries (COLORREF) into the colour table; false when empty.
bool ApplyPaletteToDib(Dib& dib, const std::vector<COLORREF>& palette);
// Renumbers the pixels of an 8-bit picture by the brightness of their
// colours (0 the darkest); false when the table is already ordered.
bool SortDibColorsByLuminance(Dib& dib);
// Every factor-th pixel of an 8-bit picture; empty for other depths.
Dib ShrinkDib8(const Dib& dib, int factor);

// Bounds of a map picture: from the side file with the extension "hdr"
// (first line the title, then west north east south) or, without one, from
// a box of degrees, minutes and seconds in the file name, as in
// "(E1353000N352000E1360000N345500)". False when the picture cannot be read.
bool ReadImageGeoreference(const std::string& path, Dib& out, std::string& title, float& west,
                           float& east, float& south, float& north);
// The two halves of it, over texts (tests and fuzzing use them).
bool ParseGeoreferenceSideFile(const std::string& text, std::string& title, float& west,
                               float& east, float& south, float& north);
bool ParseDegreeBoxName(const std::string& path, float& west, float& east, float& south,
                        float& north);

}  // namespace platform
