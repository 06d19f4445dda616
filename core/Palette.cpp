/*
 * Turns a number into a colour in two stages. The value is clamped to its range and scaled to a
 * position 0..1, then the position picks hue, saturation and brightness, which the free functions
 * convert to COLORREF, bytes or floating channels. Some palettes skip the hue stage in certain
 * output forms and compute the channels directly, so a change to ValueToHSV does not reach every
 * form. The scaling uses factors cached by UpdateRange, which has to run after limits change and
 * before a colour is asked for. The converters treat hues of 360 and more differently, so they are
 * not interchangeable.
 */
#include "core/Palette.h"
#include "platform/DC.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kPalNames[QZ_Pal1C::kPaletteCount] = {"0: jet",
                                                        "1: Grey",
                                                        "2: Purple",
                                                        "3: Rainbow",
                                                        "4: R-Y-B",
                                                        "5: B-Y-W",
                                                        "6: B-Y",
                                                        "7: B-Y-R",
                                                        "8: W-Y-R",
                                                        "9: B-R-B-G-B",
                                                        "10: jet)",
                                                        "11: Gray(20 ranks)",
                                                        "12: Purple(20 ranks)",
                                                        "13: Rainbow(20 ranks)",
                                                        "14: R-Y-B(20 ranks)",
                                                        "15: B-Y-W(20 ranks)",
                                                        "16: B-Y(20 ranks)",
                                                        "17: B-Y-R(20 ranks)",
                                                        "18: W-Y-R(20 ranks)",
                                                        "19: B-R-B-G-B(20 ranks)"};

// The six sectors shared by every member of the family; false outside 0..5.
template <typename T>
bool PalSector(int i, T f, T v, T s, T& r, T& g, T& b) {
  // p is the lowest channel and v the highest; q falls and t rises as f goes from 0 to 1. Hue 90
  // with full s and v gives i = 1 and f = 0.5, so p = 0, q = 0.5 and the colour is (0.5, 1, 0).
  const T p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      r = v;
      g = t;
      b = p;
      return true;
    case 1:
      r = q;
      g = v;
      b = p;
      return true;
    case 2:
      r = p;
      g = v;
      b = t;
      return true;
    case 3:
      r = p;
      g = q;
      b = v;
      return true;
    case 4:
      r = t;
      g = p;
      b = v;
      return true;
    case 5:
      r = v;
      g = p;
      b = q;
      return true;
    // Negative hues land here too, since floor makes -10 / 60 into -1. The channels are set to
    // black so that callers that ignore the result still read defined values.
    default: r = g = b = 0; return false;
  }
}

// hue/60 of 6 or more becomes 0.
template <typename T>
void PalReduce(T h, int& i, T& f) {
  T x = h / T(60);
  // Hues past the full circle are not wrapped: 390 gives 6.5, which becomes 0 and so red, not the
  // colour of hue 30.
  if (x >= T(6)) x = 0;
  i = int(std::floor(x));
  f = x - T(i);
}

}  // namespace

COLORREF HsvToColorRef(float h, float s, float v) {
  int i;
  float f, r, g, b;
  PalReduce(h, i, f);
  if (!PalSector(i, f, v, s, r, g, b)) return 0;
  return platform::RGB(int(r * 255), int(g * 255), int(b * 255));
}

COLORREF HsvToColorRefD(double h, double s, double v) {
  int i;
  double f, r, g, b;
  PalReduce(h, i, f);
  if (!PalSector(i, f, v, s, r, g, b)) return 0;
  return platform::RGB(int(r * 255), int(g * 255), int(b * 255));
}

void HsvToBytes(double h, double s, double v, unsigned char rgb[3]) {
  // One turn is taken off, so 390 becomes 30 here where PalReduce would make it 0. A hue of 720 or
  // more is still outside the sectors after that and comes out black.
  if (h >= 360) h -= 360;
  const double x = h / 60;
  const int i = int(std::floor(x));
  double r, g, b;
  PalSector(i, x - i, v, s, r, g, b);
  rgb[0] = (unsigned char)int(r * 255);
  rgb[1] = (unsigned char)int(g * 255);
  rgb[2] = (unsigned char)int(b * 255);
}

void HsvToRgbD(double h, double s, double v, double rgb[3]) {
  int i;
  double f;
  PalReduce(h, i, f);
  PalSector(i, f, v, s, rgb[0], rgb[1], rgb[2]);
}

void HsvToRgbF(float h, float s, float v, float rgb[3]) {
  int i;
  float f;
  PalReduce(h, i, f);
  PalSector(i, f, v, s, rgb[0], rgb[1], rgb[2]);
  for (int k = 0; k < 3; ++k) rgb[k] = std::clamp(rgb[k], 0.0f, 1.0f);
}

namespace {
void PalHsvExact(const QZ_HSV& c, double& r, double& g, double& b) {
  double x = c.h / 60;
  // Only exactly 6 is folded back to 0, because RgbToHsv reports pure red as hue 360. Hue 361
  // falls in sector 6 and gives black.
  if (x == 6) x = 0;
  const int i = int(std::floor(x));
  PalSector(i, x - i, c.v, c.s, r, g, b);
}
}  // namespace

void HsvToRgb(const QZ_HSV& hsv, int* r, int* g, int* b) {
  double R, G, B;
  PalHsvExact(hsv, R, G, B);
  *r = int(R * 255);
  *g = int(G * 255);
  *b = int(B * 255);
}

void HsvToRgbBytes(const QZ_HSV& hsv, unsigned char rgb[3]) {
  int r, g, b;
  HsvToRgb(hsv, &r, &g, &b);
  rgb[0] = (unsigned char)r;
  rgb[1] = (unsigned char)g;
  rgb[2] = (unsigned char)b;
}

// Finds the hue in sixths of the circle from which channel is largest and which smallest. For
// (255, 128, 0) red is largest and blue smallest, gg is 0.498, so h = 1 - 0.498 = 0.502 and the
// hue is about 30.1. Pure red has G == mn and bb = 1 and yields 360, not 0.
void RgbToHsv(int r, int g, int b, QZ_HSV& hsv) {
  const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
  const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  if (mx <= 0) {
    hsv = {0, 0, 0};
    return;
  }
  // Greys have to return before the divisions below, where d would be 0.
  if (mx == mn) {
    hsv = {0, 0, mx};
    return;
  }
  const double d = mx - mn;
  const double rr = (mx - R) / d, gg = (mx - G) / d, bb = (mx - B) / d;
  double h;
  if (R == mx)
    h = (G == mn) ? 5 + bb : 1 - gg;
  else if (G == mx)
    h = (B == mn) ? 1 + rr : 3 - bb;
  else
    h = (R == mn) ? 3 + gg : 5 - rr;
  hsv = {60 * h, d / mx, mx};
}

// ---------------------------------------------------------------------------

QZ_Pal1C::QZ_Pal1C() {
  for (int i = 0; i < kPaletteCount; ++i) paletteNames[i] = kPalNames[i];
  // Set calls the virtual UpdateRange, but during construction that call stays in this class even
  // for a QZ_Pal3C, so the derived constructor calls its own UpdateRange again.
  Set(0, 1, 20, 240, 0);
}

void QZ_Pal1C::UpdateRange() { SetValueRange(vmin, vmax); }

void QZ_Pal1C::Set(double lo, double hi, double h1, double h2, int t) {
  vmin = lo;
  vmax = hi;
  hue1 = h1;
  hue2 = h2;
  type = t;
  UpdateRange();
}

void QZ_Pal1C::SetValueRange(double lo, double hi) {
  // Ends that nearly coincide would make invSpan huge or infinite, so 5 and 5 become 4 and 6 and
  // the value 5 sits at position 0.5. Ends in falling order are kept: invSpan is then negative and
  // positions still run from 0 at vmin to 1 at vmax.
  if (std::fabs(hi - lo) < 1e-10) {
    lo -= 1;
    hi += 1;
  }
  vmin = lo;
  vmax = hi;
  invSpan = 1.0 / (vmax - vmin);
}

void QZ_Pal1C::SetHueRange(double h1, double h2) {
  hue1 = h1;
  hue2 = h2;
}

int QZ_Pal1C::SetType(int t) {
  const int old = type;
  type = t;
  return old;
}

double QZ_Pal1C::RawPosition(double v) const {
  // std::clamp needs its lower bound first, so a falling range is put in order before the call.
  const double lo = std::min(vmin, vmax), hi = std::max(vmin, vmax);
  v = std::clamp(v, lo, hi);
  // A value that is not a number (a NaN sample of a grid) takes the low end:
  // every colour form below turns positions into whole numbers.
  const double t = (v - vmin) * invSpan;
  return std::isnan(t) ? 0.0 : t;
}

double QZ_Pal1C::Position(double v) const {
  double t = RawPosition(v);
  // Floors to steps of a twentieth: 0.37 becomes 7 * 0.05 = 0.35. Position 1 stays 1, so the top
  // value has a step of its own.
  if (type >= 10) t = std::floor(20 * t) * 0.05;
  return t;
}

void QZ_Pal1C::ValueToHSV(double v, double* H, double* S, double* V) const {
  const double t = Position(v);
  double h = 0, s = 1, b = 1;
  if (type < 0) {
    h = 0;
    s = 0;
    b = t;
  } else {
    switch (type % 10) {
      case 0: {
        // Two hues fade to white in the middle: t = 0.25 gives hue1 at saturation 0.5, t = 0.5
        // saturation 0, t = 0.75 hue2 at 0.5.
        const double u = 2 * t;
        if (u <= 1) {
          h = hue1;
          s = 1 - u;
        } else {
          h = hue2;
          s = u - 1;
        }
        break;
      }
      case 1:
        h = 0;
        s = 0;
        b = t;
        break;
      case 2:
        h = std::fabs(hue2 - hue1) <= 0.001 ? hue1 : 299;
        s = t * t;
        break;
      case 3:
        // Hue climbs from 20 to 150, restarts at 130 just above the middle and ends at 290. The
        // split keeps the base of each power from going negative, which would give NaN.
        h = t <= 0.5 ? 150 - 130 * std::pow(1 - 2 * t, 0.5) : 130 + 160 * std::pow(2 * t - 1, 0.75);
        break;
      case 4:
        // Hue jumps from 80 to 165 at the middle, where saturation is down to 0.05, so the jump
        // falls in a near-white colour. Palette 7 is this curve read from the other end.
        h = t <= 0.5 ? 80 + 150 * (t - 0.5) : 165 + 150 * (t - 0.5);
        s = 0.05 + 0.95 * std::pow(std::fabs(2 * t - 1), 0.5);
        break;
      case 5:
        h = t < 0.5 ? 165 + 150 * (0.5 - t) : 90 + 150 * (0.5 - t);
        s = 0.8 * std::fabs(2 * t - 1) + (t <= 0.5 ? 0.1 : 0.2);
        // The factor falls from 1 at 0.8 to 0 at 1, so the upper end fades to white.
        if (t > 0.8) s *= 5 * (1 - t);
        break;
      case 6:
        if (t < 0.25)
          h = 130 - 200 * (0.25 - t);
        else if (t < 0.5) {
          h = 180;
          s = 1 - 4 * (t - 0.25);
        } else if (t < 0.75) {
          h = 90;
          s = 4 * (t - 0.5);
        } else
          h = 20 + 200 * (t - 0.75);
        break;
      case 7:
        h = t < 0.5 ? 165 + 150 * (0.5 - t) : 80 + 150 * (0.5 - t);
        s = 0.05 + 0.95 * std::pow(std::fabs(2 * t - 1), 0.5);
        break;
      case 8:
        h = 120 * (1 - t);
        if (t < 0.4) s = 2.5 * t;
        break;
      case 9:
        h = t < 0.5 ? 20 + 400 * std::fabs(0.25 - t) : 240 - 400 * std::fabs(t - 0.75);
        if (t > 0.25 && t < 0.75) b = 0.8;
        break;
    }
  }
  *H = h;
  *S = s;
  *V = b;
}

void QZ_Pal1C::ValueToHSV3(double v, double hsv[3]) const {
  ValueToHSV(v, &hsv[0], &hsv[1], &hsv[2]);
}

namespace {
// The sign test matters because -10 % 10 is 0 in C++, and a negative grey type would pass for
// palette 0.
bool PalIsType(int type, int k) { return type >= 0 && type % 10 == k; }

void PalJet(double t, double c[3]) {
  // The four pieces run blue, cyan, green, yellow, red, with one channel moving in each. At t =
  // 0.625 red is 4 * 0.125 = 0.5, green 1 and blue 0.
  if (t < 0.25) {
    c[0] = 0;
    c[1] = 4 * t;
    c[2] = 1;
  } else if (t < 0.5) {
    c[0] = 0;
    c[1] = 1;
    c[2] = 1 - 4 * (t - 0.25);
  } else if (t < 0.75) {
    c[0] = 4 * (t - 0.5);
    c[1] = 1;
    c[2] = 0;
  } else {
    c[0] = 1;
    c[1] = 1 - 4 * (t - 0.75);
    c[2] = 0;
  }
}
double PalBlueYellow(double t) { return (1 - std::cos(M_PI * t)) / 2; }
}  // namespace

COLORREF QZ_Pal1C::ValueToColor(double v, double c) const {
  if (PalIsType(type, 6)) {
    const int k = int(PalBlueYellow(Position(v)) * 255);
    return platform::RGB(k, k, 255 - k);
  }
  double h, s, b;
  // Palette 0 has no shortcut in this form: it takes the hue route through white, unlike the byte
  // and double forms, which use PalJet.
  ValueToHSV(v, &h, &s, &b);
  return HsvToColorRef(float(h), float(s), float(b * c));
}

void QZ_Pal1C::ValueToRGBBytes(double v, unsigned char rgb[3], double c) const {
  if (PalIsType(type, 0)) {
    double j[3];
    PalJet(RawPosition(v), j);
    // Truncated before and after the brightness: a channel of 0.5 with c = 0.5 gives 127, then 63.
    // The position is not quantised, so type 10 gives the same bytes as type 0.
    for (int k = 0; k < 3; ++k) rgb[k] = (unsigned char)int(int(255 * j[k]) * c);
    return;
  }
  if (PalIsType(type, 6)) {
    const int k = int(PalBlueYellow(Position(v)) * 255);
    rgb[0] = rgb[1] = (unsigned char)int(c * k);
    rgb[2] = (unsigned char)int(c * (255 - k));
    return;
  }
  double h, s, b;
  ValueToHSV(v, &h, &s, &b);
  HsvToBytes(h, s, b * c, rgb);
}

void QZ_Pal1C::ValueToRGBFloat(double v, double rgb[3], double c) const {
  if (PalIsType(type, 0)) {
    PalJet(RawPosition(v), rgb);
    for (int k = 0; k < 3; ++k) rgb[k] *= c;
    return;
  }
  if (PalIsType(type, 6)) {
    const double e = PalBlueYellow(Position(v));
    rgb[0] = rgb[1] = c * e;
    rgb[2] = c * (1 - e);
    return;
  }
  double h, s, b;
  ValueToHSV(v, &h, &s, &b);
  HsvToRgbD(h, s, b * c, rgb);
}

void QZ_Pal1C::ValueToGLColor(float v, float rgb[3], float c) const {
  double h, s, b;
  ValueToHSV(double(v), &h, &s, &b);
  HsvToRgbF(float(h), float(s), float(b * c), rgb);
}

int QZ_Pal1C::DrawBar(platform::DC& dc, int x, int y, int height, int width, int orientation) {
  if (orientation == 1) return DrawVerticalBar(dc, x, y, height, width, 1.0);
  return DrawHorizontalBar(dc, x, y, height, width, 1.0);
}

// ---------------------------------------------------------------------------

double QZ_Pal3C::Channel::Map(double v) const {
  // With input 0..10 and output 0..110 the factor is 11; 12 is clamped to 10 and gives 110. Either
  // pair of limits may run downwards.
  return outMin + factor * (std::clamp(v, std::min(inMin, inMax), std::max(inMin, inMax)) - inMin);
}

QZ_Pal3C::QZ_Pal3C() {
  channel[0].outMax = 110;
  UpdateRange();
}

void QZ_Pal3C::UpdateRange() {
  // The input limits of a channel must differ, as their difference is the divisor. vmin, vmax and
  // invSpan of the base class are not touched.
  for (Channel& c : channel) c.factor = (c.outMax - c.outMin) / (c.inMax - c.inMin);
}

COLORREF QZ_Pal3C::ValueToColor(double first, double second) const {
  // The second argument is a data value here, while the base class takes a brightness in that
  // place.
  return HsvToColorRefD(channel[0].Map(first), channel[1].Map(second), channel[2].outMax);
}

void QZ_Pal3C::Set(double in1, double ax1, double ref1, double out1, double oax1, double in2,
                   double ax2, double ref2, double out2, double oax2, double in3, double ax3,
                   double ref3, double out3, double oax3) {
  channel[0].inMin = in1;
  channel[0].inMax = ax1;
  channel[0].reference = ref1;
  channel[0].outMin = out1;
  channel[0].outMax = oax1;
  channel[1].inMin = in2;
  channel[1].inMax = ax2;
  channel[1].reference = ref2;
  channel[1].outMin = out2;
  channel[1].outMax = oax2;
  channel[2].inMin = in3;
  channel[2].inMax = ax3;
  channel[2].reference = ref3;
  channel[2].outMin = out3;
  channel[2].outMax = oax3;
  UpdateRange();
}

void QZ_Pal3C::ValuesToRGBBytes(double first, double second, double third,
                                unsigned char rgb[3]) const {
  HsvToBytes(channel[0].Map(first), channel[1].Map(second), channel[2].Map(third), rgb);
}

void QZ_Pal3C::HueToRGBBytes(double v, unsigned char rgb[3]) const {
  // Tested before Map, which would clamp the value to the end hue. With rising limits, white thus
  // marks values above the range, and values below it take the outMin hue.
  if (v > channel[0].inMax) {
    rgb[0] = rgb[1] = rgb[2] = 255;
    return;
  }
  HsvToBytes(channel[0].Map(v), channel[1].outMax, channel[2].outMax, rgb);
}
