#pragma once
// Palettes: a number inside a value range becomes a colour. QZ_Pal1C maps one
// value by one of twenty built-in palettes; QZ_Pal3C maps up to three values
// onto hue, saturation and brightness. Colours come as COLORREF for the
// device context, three bytes for bitmaps, doubles or floats for OpenGL.
// Hues are in degrees, saturation and value 0..1.
#include <string>

#include "platform/DCTypes.h"

namespace platform {
class DC;
}

using platform::COLORREF;

// Hue, saturation, value record of the int/byte conversions.
struct QZ_HSV {
  double h = 0, s = 0, v = 0;
};

COLORREF HsvToColorRef(float h, float s, float v);
COLORREF HsvToColorRefD(double h, double s, double v);
void HsvToBytes(double h, double s, double v, unsigned char rgb[3]);
void HsvToRgbD(double h, double s, double v, double rgb[3]);
void HsvToRgbF(float h, float s, float v, float rgb[3]);
void HsvToRgb(const QZ_HSV& hsv, int* r, int* g, int* b);
void HsvToRgbBytes(const QZ_HSV& hsv, unsigned char rgb[3]);
void RgbToHsv(int r, int g, int b, QZ_HSV& hsv);

class QZ_Pal1C {
public:
  enum { kPaletteCount = 20 };
  QZ_Pal1C();
  virtual ~QZ_Pal1C() = default;
  QZ_Pal1C(const QZ_Pal1C&) = default;
  QZ_Pal1C& operator=(const QZ_Pal1C&) = default;

  virtual void UpdateRange();
  virtual void ValueToHSV(double v, double* hue, double* saturation, double* brightness) const;
  virtual void ValueToHSV3(double v, double hsv[3]) const;
  virtual void ValueToRGBBytes(double v, unsigned char rgb[3], double brightness) const;
  virtual void ValueToGLColor(float v, float rgb[3], float brightness) const;
  virtual void ValueToRGBFloat(double v, double rgb[3], double brightness) const;
  virtual COLORREF ValueToColor(double v, double brightness) const;
  // Colour bars (legends); return 1.
  virtual int DrawVerticalBar(platform::DC& dc, int x, int y, int height, int width,
                              double brightness);
  virtual int DrawHorizontalBar(platform::DC& dc, int x, int y, int height, int width,
                                double brightness);
  // orientation 1 vertical, otherwise horizontal.
  virtual int DrawBar(platform::DC& dc, int x, int y, int height, int width, int orientation);

  void Set(double vmin, double vmax, double hue1, double hue2, int type);
  void SetValueRange(double vmin, double vmax);
  void SetHueRange(double hue1, double hue2);
  int SetType(int type);
  void SetName(const std::string& text) { name = text; }
  const std::string& GetPaletteName(int i) const { return paletteNames[i]; }

  // A triangle filled with colour bands between its corner values.
  void FillTriangle(platform::DC& dc, const platform::POINT corners[3], const double values[3]);
  // grid[row][column] as cells of width x height with the base at y - height;
  // smoothing 2 or more refines each space between cell centres by a spline.
  void DrawGridImage(platform::DC& dc, int x, int y, int height, int width, float** grid,
                     int columns, int rows, int smoothing);

  // Position 0..1 of a value (clamped; quantised to twenty ranks for types 10..19).
  double Position(double v) const;
  double RawPosition(double v) const;  // not quantised

  double invSpan = 1.0;
  std::string name;
  std::string paletteNames[kPaletteCount];
  double vmin = 0.0, vmax = 1.0;
  double hue1 = 20.0, hue2 = 240.0;
  int type = 0;
  // Cells at or below this value are left undrawn by the grid drawings that
  // honour it (result-table colour maps, property-model images).
  double noValue = -9.9e29;
};

class QZ_Pal3C : public QZ_Pal1C {
public:
  struct Channel {
    std::string name;
    double inMin = 0, inMax = 1;
    double reference = 0;
    double outMin = 0, outMax = 1;
    double factor = 1;
    double Map(double v) const;
  };

  QZ_Pal3C();
  ~QZ_Pal3C() override = default;

  void UpdateRange() override;
  // Hue from channel 1 (first), saturation from channel 2 (second),
  // brightness the output max of channel 3.
  COLORREF ValueToColor(double first, double second) const override;
  COLORREF ValuesToColor(double first, double second) const { return ValueToColor(first, second); }
  void Set(double in1, double ax1, double ref1, double out1, double oax1, double in2, double ax2,
           double ref2, double out2, double oax2, double in3, double ax3, double ref3, double out3,
           double oax3);
  void ValuesToRGBBytes(double first, double second, double third, unsigned char rgb[3]) const;
  void HueToRGBBytes(double v, unsigned char rgb[3]) const;

  Channel channel[3];
};
