// The image kit's own readers (TGA, PCX, TIFF through libtiff, BMP, and
// Qt's PNG, JPEG and GIF) from any bytes. The first byte picks the reader.
#include <cstddef>
#include <cstdint>

#include "platform/ImageKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::uint8_t* p = data + 1;
  const std::size_t n = size - 1;
  platform::Dib out;
  switch (data[0] % 7) {
    case 0: platform::DecodeTga(p, n, out); break;
    case 1: platform::DecodePcx(p, n, out); break;
    case 2: platform::DecodeTiff(p, n, out); break;
    case 3: platform::DecodeBmp(p, n, out); break;
    case 4: platform::DecodeQt(p, n, "png", out); break;
    case 5: platform::DecodeQt(p, n, "jpg", out); break;
    default: platform::DecodeQt(p, n, "gif", out); break;
  }
  if (!out.IsEmpty()) (void)platform::EncodeTga(out, true);
  return 0;
}
