/*
 * Both boxes keep their value as the masked text itself and share three helpers: one splits
 * decimal degrees into parts, one writes the parts as text, one reads the text back. The classes
 * differ in their letters and in the number of degree digits. The sign lives in the letter alone;
 * the numbers in the text are written without it.
 */
#include "mapapp/ui/DegreeEdit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/CLocale.h"

namespace {

// Splits |v| into degrees, minutes and seconds.
void DegreeEditSplit(double v, int* d, int* m, float* s) {
  v = std::fabs(v);
  *d = int(v);
  // The small addition below keeps a product such as 29.99999999999999 from becoming 29 minutes
  // and 60 seconds. The seconds can then fall just below zero, hence the clamp.
  const double b = (v - *d) * 60;
  *m = int(b + 1e-11);
  *s = float((b - *m) * 60);
  if (*s < 0) *s = 0;
}

// The text of the mask: the letter, then degrees (width w), minutes, whole
// seconds and hundredths.
QString DegreeEditText(char letter, int width, int d, int m, float s) {
  // Hundredths are cut, not rounded, so 59.999 becomes 59.99 and seconds below 60 are not written
  // as 60.
  const int whole = int(s), hundredths = int(s * 100) % 100;
  char buf[48];
  platform::SPrintC(buf, sizeof buf, width == 3 ? "%c%03dd%02dm%02d.%02ds" : "%c%02dd%02dm%02d.%02ds",
                    letter, std::abs(d) % (width == 3 ? 1000 : 100), std::abs(m) % 100,
                    std::abs(whole) % 100, std::abs(hundredths));
  return QString::fromLatin1(buf);
}

double DegreeEditRead(const QString& text, int* d, int* m, float* s) {
  const std::string t = text.toStdString();
  int dd = 0, mm = 0;
  float ss = 0;
  if (t.size() > 1) {
    // The read format of the masked text after its letter; the C locale's
    // decimal point.
    const char* p = t.c_str() + 1;
    char* end = nullptr;
    dd = int(std::strtol(p, &end, 10));
    if (end && *end == 'd') {
      mm = int(std::strtol(end + 1, &end, 10));
      if (end && *end == 'm') ss = float(platform::AtoF(end + 1));
    }
  }
  if (d) *d = dd;
  if (m) *m = mm;
  if (s) *s = ss;
  const double v = dd + mm / 60.0 + ss / 3600.0;
  // W135d30m00.00s gives -135.5, while d, m and s receive the positive parts 135, 30 and 0.
  return !t.empty() && (t[0] == 'W' || t[0] == 'S') ? -v : v;
}

}  // namespace

COXEWddmmssssEdit::COXEWddmmssssEdit(QWidget* parent) : QLineEdit(parent) {
  // Letters E or W, three degree digits, two of minutes, seconds to 1/100.
  setInputMask(QStringLiteral(">A999\\d99m99.99s;_"));
  setText(QStringLiteral("E000d00m00.00s"));
}

void COXEWddmmssssEdit::SetDegMinSec(int degrees, int minutes, float seconds) {
  setText(DegreeEditText(degrees < 0 ? 'W' : 'E', 3, degrees, minutes, seconds));
}

void COXEWddmmssssEdit::SetDegrees(double v) {
  if (v > 180) v -= 360;
  int d, m;
  float s;
  DegreeEditSplit(v, &d, &m, &s);
  setText(DegreeEditText(v < 0 ? 'W' : 'E', 3, d, m, s));
}

double COXEWddmmssssEdit::GetDegrees(int* d, int* m, float* s) const {
  return DegreeEditRead(text(), d, m, s);
}

COXNSddmmssssEdit::COXNSddmmssssEdit(QWidget* parent) : QLineEdit(parent) {
  // The d is escaped because a bare d in a Qt mask stands for a digit; > makes the letter upper
  // case, as DegreeEditRead expects.
  setInputMask(QStringLiteral(">A99\\d99m99.99s;_"));
  setText(QStringLiteral("N00d00m00.00s"));
}

void COXNSddmmssssEdit::SetDegMinSec(int degrees, int minutes, float seconds) {
  setText(DegreeEditText(degrees < 0 ? 'S' : 'N', 2, degrees, minutes, seconds));
}

void COXNSddmmssssEdit::SetDegrees(double v) {
  if (v > 180) v -= 360;
  int d, m;
  float s;
  DegreeEditSplit(v, &d, &m, &s);
  setText(DegreeEditText(v < 0 ? 'S' : 'N', 2, d, m, s));
}

double COXNSddmmssssEdit::GetDegrees(int* d, int* m, float* s) const {
  return DegreeEditRead(text(), d, m, s);
}
