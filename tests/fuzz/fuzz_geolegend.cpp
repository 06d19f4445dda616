// Geological legend files (the ".pal" beside a map picture) with the text
// pattern file they may name: the first two bytes give the pattern file's
// length, the pattern text follows (written as "legend.txt"), the legend is
// the rest (FuzzPair.h). The legend is read, then asked for colours of
// values, units of colours, entries by number, and drawn as a bar; then
// edited, written and read back.
#include <QGuiApplication>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "FuzzPair.h"
#include "maplayers/GeoPal.h"
#include "platform/DC.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::WritePair(data, size, "legend", "pal", "txt");
  QZ_GeoPal legend(path);
  const int n = legend.GetColorCount();
  if (n < 0 || n > QZ_GeoPal::kMaxEntries) std::abort();
  double hsv[3];
  unsigned char rgb[3];
  for (double v :
       {-1e300, legend.GetMinValue(), 0.5 * (legend.GetMinValue() + legend.GetMaxValue()),
        legend.GetMaxValue(), 1e300})
    legend.ValueToHSV3(v, hsv), legend.ShadedColour(v, 0.5, 0.5, rgb);
  for (int i = -1; i <= n; ++i) {
    (void)legend.GetEntryName(i, false);
    (void)legend.GetEntryNote(i, true);
    (void)legend.UnitTextForColour(legend.GetEntryCode(i));
  }
  for (int k : {-1, 0, 1279, 1280, 40000}) (void)legend.GetEntryName(k, true);
  QImage image(64, 64, QImage::Format_RGB32);
  {
    platform::DC dc(&image);
    legend.DrawBar(dc, 0, 0, 60, 20, 1);
    legend.DrawBar(dc, 0, 0, 20, 60, 0);
  }
  // Edited and written as the palette dialog does, the written table reads
  // back with the same entries.
  if (n > 0) {
    legend.SetEntryColor(0, 1, 2, 3);
    legend.SetEntryMark(n - 1, 0);
    (void)legend.TogglePatternPixel(0, 0);
    const std::string text = legend.PaletteTableText();
    const std::string back =
        lv_fuzz::ScratchFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), ".pal");
    QZ_GeoPal again(back);
    if (!again.Load(back) || again.GetColorCount() != n) std::abort();
    for (int i = 0; i < n; ++i)
      if (again.GetEntry(i).r != legend.GetEntry(i).r ||
          again.GetEntry(i).b != legend.GetEntry(i).b)
        std::abort();
  }
  return 0;
}
