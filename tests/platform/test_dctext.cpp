#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include "platform/DC.h"

using platform::DC;

namespace {

QImage Rendered(const std::string& text) {
  static int argc = 1;
  static char name[] = "test_platform";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  auto dc = DC::CreateBitmap(200, 40);
  dc->TextOut(2, 2, text);
  return dc->Image()->copy();
}

}  // namespace

// Japanese texts from files of the original platform arrive as Shift_JIS bytes
// and must look the same as the same text in UTF-8.
TEST(DCText, ShiftJisBytesShowAsTheirCharacters) {
  const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC km";  // "Nihon km"
  const std::string sjis = "\x93\xFA\x96\x7B km";
  const QImage a = Rendered(utf8);
  EXPECT_EQ(a, Rendered(sjis));
  // Bytes that are neither UTF-8 nor Shift_JIS still show, one to one.
  const QImage latin = Rendered("\xFF\xFE km");
  EXPECT_NE(latin, Rendered(" km"));
}
