// fuzz-deps: lv_app
// Texts of a layer's option rows as the layer-option sheet reads them: the
// numbers typed into a cell (hexadecimal, dates, ranges) and the "fmt="
// display formats that come from layer files, and the choice lists and
// button texts from which a pressed option button takes its command.
#include <QApplication>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "app/GeoModelSheets.h"
#include "app/LayerCommand.h"
#include "maplayers/Gmap.h"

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
    QZ_OptionRow row;
    row.kind = line;
    row.value = CGridLayOpt::ParseOptionNumber(line.c_str());
    row.value2 = line.empty() ? -2e50 : 1e300 * double(line[0]);
    row.type = std::int16_t(line.size());
    const std::string entry = QZ_ChoiceLine(text, row.value);
    for (int col = 0; col < 2; ++col) {
      const QZ_ButtonCommand c = QZ_CommandOfButton(row, col, long(size), entry);
      QZ_RouteOfButton(c.code);
    }
    start = end + 1;
  }
  return 0;
}
