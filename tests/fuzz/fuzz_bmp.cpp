// BMP files and packed DIBs from any bytes: refused or read, never a crash
// or an allocation beyond what the bytes hold.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  platform::Dib dib;
  if (platform::Dib::FromBmpFile(bytes, dib)) {
    // Whatever was read can be drawn and written again.
    (void)dib.ToImage();
    (void)dib.ToBmpFile();
    (void)dib.GetPixel(dib.Width() - 1, dib.Height() - 1);
  }
  platform::Dib packed;
  if (platform::Dib::FromPacked(bytes, packed)) {
    platform::SortDibColorsByLuminance(packed);
    (void)platform::ShrinkDib8(packed, 3);
  }
  return 0;
}
