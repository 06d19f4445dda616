#pragma once
// Packed device-independent bitmap: a 40-byte BITMAPINFOHEADER, the colour
// table (8-bit images) and the pixel rows, bottom row first, each row padded
// to four bytes. Kept in this layout so that BMP files and the clipboard's
// DIB format are byte-exact.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DC.h"

class QImage;

namespace platform {

class Dib {
public:
  enum : int { kHeaderSize = 40, kFileHeaderSize = 14 };

  Dib() = default;
  // A zeroed (black) bitmap; bitCount 8 (grey colour table), 24 or 32.
  static Dib Create(int width, int height, int bitCount = 24);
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
  int Stride() const;       // bytes per row
  int ColourCount() const;  // entries of the colour table
  const std::vector<std::uint8_t>& Packed() const { return bytes_; }
  std::uint8_t* Row(int yFromTop);
  const std::uint8_t* Row(int yFromTop) const;

  // Pixels counted from the top-left corner.
  void SetPixel(int x, int yFromTop, COLORREF c);
  COLORREF GetPixel(int x, int yFromTop) const;

  QImage ToImage() const;
  static Dib FromImage(const QImage& image);  // 24-bit

private:
  std::vector<std::uint8_t> bytes_;
  std::size_t BitsOffset() const;
};

}  // namespace platform
