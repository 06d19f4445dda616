// fuzz-deps: lv_app
// Texts of a layer's option rows as the layer-option sheet reads them: the
// numbers typed into a cell (hexadecimal, dates, ranges) and the "fmt="
// display formats that come from layer files.
#include <QApplication>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "app/GeoModelSheets.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    CGridLayOpt::ParseOptionNumber(line.c_str());
    CGridLayOpt::FormatOptionNumber(line, 1.5e300);
    CGridLayOpt::FormatOptionNumber(line, -0.25);
    start = end + 1;
  }
  return 0;
}
