// BMP files and packed bitmaps (the clipboard's form), and their pixels.
#include <vector>

#include "FuzzInput.h"
#include "platform/Dib.h"

// Tries the same bytes in both forms independently, so input refused as a file still reaches the
// packed reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  std::vector<uint8_t> bytes(data, data + size);
  platform::Dib d;
  std::string err;
  if (platform::Dib::FromBmpFile(bytes, d, &err) && !d.IsEmpty()) {
    d.GetPixel(0, 0);
    // Opposite corners touch both ends of the pixel storage, whichever way the rows run.
    d.GetPixel(d.Width() - 1, d.Height() - 1);
  }
  platform::Dib p;
  if (platform::Dib::FromPacked(bytes, p, &err) && !p.IsEmpty()) {
    p.GetPixel(p.Width() / 2, p.Height() / 2);
    p.ToBmpFile();
  }
  return 0;
}
