// Colour rank tables, and the bar, labels and colours drawn from their levels.
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

#include "FuzzInput.h"
#include "core/ColorRank.h"
#include "core/PlotHelpers.h"
#include "platform/DC.h"

// Sets up one offscreen Qt application for the whole process, then reads each input as a rank
// table and, if it is accepted, formats, colours and draws its levels.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The final 0 keeps a platform already chosen in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".rgb");
  QZ_ColorRank ranks;
  if (ranks.ReadFile(path.c_str())) {
    // The bound is inclusive: 3 ranks ask for indexes 0 to 3.
    for (int i = 0; i <= ranks.GetRankCount(); ++i) {
      NumberLabelText(ranks.GetLevel(i), "");
      ranks.RankColor(i);
      ranks.ValueColor(ranks.GetLevel(i));
    }
    NumberLabelText(ranks.blank, " m");
    QImage image(60, 120, QImage::Format_RGB32);
    platform::DC dc(&image);
    ranks.DrawBar(dc, 2, 110, 100, 1, 10);
  }
  return 0;
}
