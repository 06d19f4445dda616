#pragma once
// Device context: the drawing surface of every 2-D picture (views, cached
// bitmaps, printers, SVG and PDF pictures). Coordinates are logical ints
// mapped to the device by the mapping mode; colours are COLORREF
// (0x00BBGGRR). Pens, brushes and fonts are small values: selecting one
// returns the previous one, and the *Select guards below put it back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DCTypes.h"

class QPaintDevice;
class QPainter;
class QImage;

namespace platform {

class Dib;

// Mapping modes.
enum : int { MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };
// Pen styles.
enum : int {
  PS_SOLID = 0,
  PS_DASH = 1,
  PS_DOT = 2,
  PS_DASHDOT = 3,
  PS_DASHDOTDOT = 4,
  PS_NULL = 5,
  PS_INSIDEFRAME = 6
};
// Hatch styles.
enum : int {
  HS_HORIZONTAL = 0,
  HS_VERTICAL = 1,
  HS_FDIAGONAL = 2,
  HS_BDIAGONAL = 3,
  HS_CROSS = 4,
  HS_DIAGCROSS = 5
};
// Text alignment bits.
enum : unsigned {
  TA_NOUPDATECP = 0,
  TA_UPDATECP = 1,
  TA_LEFT = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_TOP = 0,
  TA_BOTTOM = 8,
  TA_BASELINE = 24
};
// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// Raster operations of lines and fills.
enum : int {
  R2_BLACK = 1,
  R2_NOTMERGEPEN = 2,
  R2_MASKNOTPEN = 3,
  R2_NOTCOPYPEN = 4,
  R2_MASKPENNOT = 5,
  R2_NOT = 6,
  R2_XORPEN = 7,
  R2_NOTMASKPEN = 8,
  R2_MASKPEN = 9,
  R2_NOTXORPEN = 10,
  R2_NOP = 11,
  R2_MERGENOTPEN = 12,
  R2_COPYPEN = 13,
  R2_MERGEPENNOT = 14,
  R2_MERGEPEN = 15,
  R2_WHITE = 16
};
// Font weights.
enum : int {
  FW_DONTCARE = 0,
  FW_THIN = 100,
  FW_LIGHT = 300,
  FW_NORMAL = 400,
  FW_MEDIUM = 500,
  FW_SEMIBOLD = 600,
  FW_BOLD = 700,
  FW_HEAVY = 900
};
// Device capability indices.
enum : int {
  TECHNOLOGY = 2,
  HORZSIZE = 4,
  VERTSIZE = 6,
  HORZRES = 8,
  VERTRES = 10,
  BITSPIXEL = 12,
  PLANES = 14,
  NUMCOLORS = 24,
  RASTERCAPS = 38,
  LOGPIXELSX = 88,
  LOGPIXELSY = 90,
  PHYSICALWIDTH = 110,
  PHYSICALHEIGHT = 111,
  PHYSICALOFFSETX = 112,
  PHYSICALOFFSETY = 113
};
enum : int { DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_METAFILE = 5 };

struct Pen {
  int style = PS_SOLID;
  int width = 0;  // logical units; 0 is always one device pixel
  COLORREF colour = 0;
  Pen() = default;
  Pen(int s, int w, COLORREF c) : style(s), width(w), colour(c) {}
  static Pen Null() { return Pen(PS_NULL, 0, 0); }
};

// A bitmap brush made once (DC.cpp): shared by the brushes copied from it.
struct BrushPattern;

struct Brush {
  enum class Kind { Solid, Hatched, Hollow, Pattern };
  Kind kind = Kind::Solid;
  int hatch = HS_HORIZONTAL;
  COLORREF colour = RGB(255, 255, 255);
  std::shared_ptr<const BrushPattern> pattern;  // Kind::Pattern only
  Brush() = default;
  // A brush that tiles the picture from the device's origin (as the
  // platform's pattern brushes do); a solid white brush for an empty one.
  static Brush FromDib(const Dib& tile);
  explicit Brush(COLORREF c) : kind(Kind::Solid), colour(c) {}
  Brush(int hatchStyle, COLORREF c) : kind(Kind::Hatched), hatch(hatchStyle), colour(c) {}
  static Brush Hollow() {
    Brush b;
    b.kind = Kind::Hollow;
    return b;
  }
};

struct Font {
  int height = 0;      // logical units; negative = character height, positive = cell height,
                       // 0 = the device's default size
  int width = 0;       // 0 = the face's own proportions
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int orientation = 0;
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  std::string face;  // empty = the default sans-serif face
};

class DC {
public:
  // Draws on a paint device the caller keeps alive (a widget inside its
  // paint event, a QImage, a printer).
  explicit DC(QPaintDevice* device);
  // Draws through a painter the caller has already begun.
  explicit DC(QPainter* painter);
  ~DC();
  DC(const DC&) = delete;
  DC& operator=(const DC&) = delete;

  // A memory bitmap of w x h pixels filled with a colour; Image() gives it.
  static std::unique_ptr<DC> CreateBitmap(int w, int h, COLORREF fill = RGB(255, 255, 255));
  // Picture files of the given size in 0.01 mm. The file appears under its
  // name only when Close() succeeds; nullptr when it cannot be started.
  static std::unique_ptr<DC> CreateSvgFile(const std::string& path, int widthHimetric,
                                           int heightHimetric, const std::string& title = {});
  static std::unique_ptr<DC> CreatePdfFile(const std::string& path, int widthHimetric,
                                           int heightHimetric, const std::string& title = {});
  // An SVG picture's images (those of StretchImage) are PNG-coded into the
  // file, the slow part of a large map. With a list given before drawing,
  // each is drawn as a small stand-in and kept in the list; FillImages then
  // writes the PNG data in the stand-ins' places, byte for byte the file of
  // the direct drawing, on any thread (the list holds its own copies).
  struct DeferredImages;
  static std::shared_ptr<DeferredImages> NewDeferredImages();
  void DeferImages(std::shared_ptr<DeferredImages> into);
  static int DeferredCount(const DeferredImages& images);
  // False when a stand-in is not found or stop() asks to end; progress(i)
  // after each image.
  static bool FillImages(std::string& svg, const DeferredImages& images,
                         const std::function<bool()>& stop,
                         const std::function<void(int)>& progress);
  // Ends drawing; for a picture file writes it out. False when it could not.
  bool Close();

  const QImage* Image() const;  // the memory bitmap, or nullptr
  QPainter* Painter();          // for the ui's own additions

  // Mapping.
  int SetMapMode(int mode);
  int GetMapMode() const;
  POINT SetWindowOrg(int x, int y);
  POINT SetViewportOrg(int x, int y);
  SIZE SetWindowExt(int cx, int cy);
  SIZE SetViewportExt(int cx, int cy);
  POINT GetWindowOrg() const;
  POINT GetViewportOrg() const;
  SIZE GetWindowExt() const;
  SIZE GetViewportExt() const;
  POINT LPtoDP(POINT p) const;
  POINT DPtoLP(POINT p) const;
  // Logical length of n device pixels along x and y (magnitudes).
  double LogicalPerPixelX() const;
  double LogicalPerPixelY() const;

  // Device.
  int GetDeviceCaps(int index) const;
  bool IsPrinting() const;
  void SetPrinting(bool printing);
  // True where raster operations work exactly (bitmaps); elsewhere the ui
  // redraws instead of erasing a rubber band by a second XOR.
  bool HasExactRasterOps() const;

  // Selection; each returns the previous value.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  Font SelectFont(const Font& font);
  const Pen& GetPen() const;
  const Brush& GetBrush() const;
  const Font& GetFont() const;

  COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const;
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetBkColor() const;
  int SetBkMode(int mode);
  int GetBkMode() const;
  unsigned SetTextAlign(unsigned align);
  unsigned GetTextAlign() const;
  int SetROP2(int rop);
  int GetROP2() const;

  // State stack and clipping.
  int SaveDC();
  bool RestoreDC(int saved = -1);  // -1: the last saved state
  void IntersectClipRect(int left, int top, int right, int bottom);
  void SelectClipNone();

  // Lines and shapes.
  POINT MoveTo(int x, int y);
  void LineTo(int x, int y);
  POINT GetCurrentPosition() const;
  void Polyline(const POINT* pts, int n);
  // n polylines of counts[i] points each, one after another in pts, in one
  // pass (each as Polyline draws it; the current position stays).
  void PolyPolyline(const POINT* pts, const int* counts, int n);
  void Polygon(const POINT* pts, int n);
  // n closed rings of counts[i] points each, one after another in pts,
  // filled as one shape by the even-odd rule (rings inside rings are holes)
  // and outlined by the pen.
  void PolyPolygon(const POINT* pts, const int* counts, int n);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  // Counter-clockwise on the device from the radial through (xs, ys) to the
  // radial through (xe, ye).
  void Arc(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
  void Pie(int left, int top, int right, int bottom, int xs, int ys, int xe, int ye);
  void SetPixel(int x, int y, COLORREF c);
  COLORREF GetPixel(int x, int y) const;  // bitmaps only; else 0xFFFFFFFF
  // Fills in one colour without pen; like the platform's own solid fill it
  // leaves that colour as the background colour.
  void FillSolidRect(int x, int y, int w, int h, COLORREF c);
  void FillRect(const RECT& r, const Brush& brush);

  // Text at the reference point given by the alignment.
  void TextOut(int x, int y, const std::string& text);
  SIZE GetTextExtent(const std::string& text) const;
  // Ascent + descent of the selected font, logical units.
  int GetTextHeight() const;

  // The whole image upright into the logical rectangle spanned by (x, y)
  // and (x + w, y + h); scaled to fit.
  void StretchDib(int x, int y, int w, int h, const Dib& dib);
  // Part of the image: the pixel rectangle (sx, sy, sw, sh) counted from its
  // top-left corner.
  void StretchDib(int x, int y, int w, int h, const Dib& dib, int sx, int sy, int sw, int sh);
  void StretchImage(int x, int y, int w, int h, const QImage& image);
  // Where an opaque picture of pw x ph pixels drawn by StretchImage into
  // the logical rectangle (x, y, w, h) lands pixel for pixel, for a caller
  // that writes those pixels itself: only on a bitmap of 32-bit pixels
  // (0xFFrrggbb is then what the copy leaves), drawn without a painter
  // transform, with full opacity and no clip but a rectangle, and only when
  // the rectangle covers exactly pw x ph device pixels. False otherwise.
  struct PixelWindow {
    std::uint32_t* bits = nullptr;       // device pixel (0, 0)
    std::int64_t stride = 0;             // pixels from one device row to the next
    int left = 0, top = 0;               // device pixel of the picture's first pixel
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the writable device pixels [x0, x1) x [y0, y1)
  };
  bool PicturePixels(int x, int y, int w, int h, int pw, int ph, PixelWindow* out);

  struct Impl;

private:
  std::unique_ptr<Impl> d;
};

// Scoped selections: the previous pen, brush or font returns at scope end.
class PenSelect {
public:
  PenSelect(DC& dc, const Pen& pen) : dc_(dc), old_(dc.SelectPen(pen)) {}
  ~PenSelect() { dc_.SelectPen(old_); }
  PenSelect(const PenSelect&) = delete;
  PenSelect& operator=(const PenSelect&) = delete;

private:
  DC& dc_;
  Pen old_;
};
class BrushSelect {
public:
  BrushSelect(DC& dc, const Brush& brush) : dc_(dc), old_(dc.SelectBrush(brush)) {}
  ~BrushSelect() { dc_.SelectBrush(old_); }
  BrushSelect(const BrushSelect&) = delete;
  BrushSelect& operator=(const BrushSelect&) = delete;

private:
  DC& dc_;
  Brush old_;
};
class FontSelect {
public:
  FontSelect(DC& dc, const Font& font) : dc_(dc), old_(dc.SelectFont(font)) {}
  ~FontSelect() { dc_.SelectFont(old_); }
  FontSelect(const FontSelect&) = delete;
  FontSelect& operator=(const FontSelect&) = delete;

private:
  DC& dc_;
  Font old_;
};
class TextColorSelect {
public:
  TextColorSelect(DC& dc, COLORREF c) : dc_(dc), old_(dc.SetTextColor(c)) {}
  ~TextColorSelect() { dc_.SetTextColor(old_); }
  TextColorSelect(const TextColorSelect&) = delete;
  TextColorSelect& operator=(const TextColorSelect&) = delete;

private:
  DC& dc_;
  COLORREF old_;
};

}  // namespace platform
