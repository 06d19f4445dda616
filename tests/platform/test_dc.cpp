#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/DrawCheck.h"
#include "platform/Log.h"

using namespace platform;

namespace {

// Fonts need a gui application; the tests share one.
void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_platform";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

COLORREF Px(const DC& dc, int x, int y) {
  const QImage* img = dc.Image();
  const QRgb c = img->pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Bounding box of the pixels that differ from white.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
};
Box Ink(const DC& dc, int fx = 0, int fy = 0, int tx = -1, int ty = -1) {
  const QImage* img = dc.Image();
  if (tx < 0) tx = img->width();
  if (ty < 0) ty = img->height();
  Box b;
  for (int y = fy; y < ty; ++y)
    for (int x = fx; x < tx; ++x)
      if ((img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
        ++b.count;
      }
  return b;
}

// A bitmap in 0.01 mm with y up and the origin at its lower-left corner.
std::unique_ptr<DC> MetricBitmap(int w, int h) {
  auto dc = DC::CreateBitmap(w, h);
  dc->SetMapMode(MM_HIMETRIC);
  dc->SetViewportOrg(0, h);
  return dc;
}

}  // namespace

TEST(DCMapping, MetricModeHasYUpAndDeviceResolution) {
  auto dc = MetricBitmap(200, 200);
  const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
  ASSERT_GT(dpi, 0);
  // 2540 logical units are one inch.
  EXPECT_EQ(dc->LPtoDP({2540, 0}).x, dpi);
  EXPECT_EQ(dc->LPtoDP({0, 2540}).y, 200 - dc->GetDeviceCaps(LOGPIXELSY));
  EXPECT_EQ(dc->DPtoLP({dpi, 200}).x, 2540);
  EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 200);

  // A square drawn above the origin lands above the bottom edge.
  dc->FillSolidRect(1000, 1000, 1000, 1000, kRed);
  const int lo = dc->LPtoDP({0, 1000}).y, hi = dc->LPtoDP({0, 2000}).y;
  EXPECT_LT(hi, lo);  // larger logical y is higher up
  const int mid = (lo + hi) / 2, midx = dc->LPtoDP({1500, 0}).x;
  EXPECT_EQ(Px(*dc, midx, mid), kRed);
  EXPECT_EQ(Px(*dc, midx, 195), kWhite);
  EXPECT_EQ(dc->GetBkColor(), kRed);  // a solid fill leaves its colour as background
}

TEST(DCMapping, AnisotropicAndTextModes) {
  auto dc = DC::CreateBitmap(100, 100);
  EXPECT_EQ(dc->GetMapMode(), MM_TEXT);
  EXPECT_EQ(dc->LPtoDP({7, 9}), (POINT{7, 9}));
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(1000, 500);
  dc->SetViewportExt(100, -100);
  dc->SetWindowOrg(-500, 0);
  dc->SetViewportOrg(0, 100);
  EXPECT_EQ(dc->LPtoDP({-500, 0}), (POINT{0, 100}));
  EXPECT_EQ(dc->LPtoDP({500, 500}), (POINT{100, 0}));
  EXPECT_EQ(dc->DPtoLP({50, 50}), (POINT{0, 250}));
  // Extents are ignored outside the two scalable modes.
  dc->SetMapMode(MM_TEXT);
  dc->SetWindowExt(3, 3);
  EXPECT_EQ(dc->GetWindowExt().cx, 1);
}

TEST(DCPens, ZeroWidthIsOnePixelAndWidthsScale) {
  auto dc = MetricBitmap(200, 200);
  dc->SelectPen(Pen(PS_SOLID, 0, RGB(0, 0, 0)));
  dc->MoveTo(100, 2540);
  dc->LineTo(5000, 2540);
  Box thin = Ink(*dc);
  EXPECT_EQ(thin.y1 - thin.y0, 0);

  auto dc2 = MetricBitmap(200, 200);
  const int dpi = dc2->GetDeviceCaps(LOGPIXELSX);
  dc2->SelectPen(Pen(PS_SOLID, 254, RGB(0, 0, 0)));  // 0.1 inch
  dc2->MoveTo(1000, 2540);
  dc2->LineTo(4000, 2540);
  Box wide = Ink(*dc2, 60, 0, 80, 200);  // a column in the middle of the line
  EXPECT_NEAR(wide.y1 - wide.y0 + 1, dpi / 10.0, 1.01);

  // Null pen draws nothing; a dashed pen leaves gaps along the line.
  auto dc3 = DC::CreateBitmap(100, 20);
  dc3->SelectPen(Pen::Null());
  dc3->MoveTo(0, 10);
  dc3->LineTo(100, 10);
  EXPECT_EQ(Ink(*dc3).count, 0);
  dc3->SelectPen(Pen(PS_DOT, 0, 0));
  dc3->MoveTo(0, 10);
  dc3->LineTo(100, 10);
  const int dots = Ink(*dc3).count;
  EXPECT_GT(dots, 10);
  EXPECT_LT(dots, 90);
}

TEST(DCBrushes, SolidHatchedHollowAndBackgroundMode) {
  struct Case {
    Brush brush;
    int bkMode;
    bool anyInk;
    bool allInk;
  };
  const Case cases[] = {
      {Brush(kBlue), OPAQUE, true, true},
      {Brush(HS_CROSS, kBlue), TRANSPARENT, true, false},
      {Brush::Hollow(), OPAQUE, false, false},
  };
  for (const Case& c : cases) {
    auto dc = DC::CreateBitmap(60, 60);
    dc->SelectPen(Pen::Null());
    dc->SelectBrush(c.brush);
    dc->SetBkMode(c.bkMode);
    dc->Rectangle(5, 5, 55, 55);
    const Box inner = Ink(*dc, 15, 15, 45, 45);
    EXPECT_EQ(inner.count > 0, c.anyInk);
    EXPECT_EQ(inner.count == 30 * 30, c.allInk);
  }
  // A hatched brush on an opaque background fills its gaps with the
  // background colour.
  auto dc = DC::CreateBitmap(60, 60);
  dc->SelectPen(Pen::Null());
  dc->SelectBrush(Brush(HS_HORIZONTAL, kBlue));
  dc->SetBkMode(OPAQUE);
  dc->SetBkColor(kRed);
  dc->Rectangle(5, 5, 55, 55);
  int blue = 0, red = 0;
  for (int y = 15; y < 45; ++y) {
    const COLORREF c = Px(*dc, 30, y);
    blue += c == kBlue;
    red += c == kRed;
  }
  EXPECT_GT(blue, 0);
  EXPECT_GT(red, 0);
  EXPECT_EQ(blue + red, 30);
}

TEST(DCShapes, RectangleEdgesEllipsePolygonAndPixels) {
  auto dc = DC::CreateBitmap(40, 40);
  dc->SelectPen(Pen(PS_SOLID, 0, kRed));
  dc->SelectBrush(Brush::Hollow());
  dc->Rectangle(10, 10, 20, 20);
  // Right and bottom edges are left out, as on the platform.
  EXPECT_EQ(Px(*dc, 10, 10), kRed);
  EXPECT_EQ(Px(*dc, 19, 19), kRed);
  EXPECT_EQ(Px(*dc, 20, 15), kWhite);
  EXPECT_EQ(Px(*dc, 15, 15), kWhite);

  dc->SetPixel(2, 3, kBlue);
  EXPECT_EQ(dc->GetPixel(2, 3), kBlue);

  auto e = DC::CreateBitmap(40, 40);
  e->SelectPen(Pen::Null());
  e->SelectBrush(Brush(kBlue));
  e->Ellipse(0, 0, 40, 40);
  EXPECT_EQ(Px(*e, 20, 20), kBlue);
  EXPECT_EQ(Px(*e, 1, 1), kWhite);  // corner outside the circle

  auto g = DC::CreateBitmap(40, 40);
  g->SelectPen(Pen::Null());
  g->SelectBrush(Brush(kBlue));
  const POINT tri[] = {{0, 0}, {39, 0}, {0, 39}};
  g->Polygon(tri, 3);
  EXPECT_EQ(Px(*g, 5, 5), kBlue);
  EXPECT_EQ(Px(*g, 35, 35), kWhite);

  // A pie from 0 to 90 degrees fills the upper right quarter on the device.
  auto pie = DC::CreateBitmap(40, 40);
  pie->SelectPen(Pen::Null());
  pie->SelectBrush(Brush(kBlue));
  pie->Pie(0, 0, 40, 40, 40, 20, 20, 0);
  EXPECT_EQ(Px(*pie, 28, 12), kBlue);
  EXPECT_EQ(Px(*pie, 12, 12), kWhite);
  EXPECT_EQ(Px(*pie, 28, 28), kWhite);
}

// Many polylines in one call draw the pixels of drawing each alone, for
// one-pixel and wide pens, two-point lines and longer runs mixed; the
// current position stays where it was.
TEST(DCShapes, PolyPolylineDrawsAsEachLineAlone) {
  const POINT pts[] = {{2, 3},   {30, 9},  {5, 35},  {5, 5},  {35, 5},
                       {35, 35}, {12, 20}, {20, 12}, {8, 30}, {8, 30}};
  const int counts[] = {2, 2, 3, 2, 1};
  for (int width : {0, 1, 5}) {
    auto one = DC::CreateBitmap(40, 40), all = DC::CreateBitmap(40, 40);
    for (DC* dc : {one.get(), all.get()}) dc->SelectPen(Pen(PS_SOLID, width, kRed));
    const POINT* at = pts;
    for (int c : counts) {
      one->Polyline(at, c);
      at += c;
    }
    all->MoveTo(1, 1);
    all->PolyPolyline(pts, counts, 5);
    EXPECT_EQ(all->GetCurrentPosition(), (POINT{1, 1}));
    EXPECT_GT(Ink(*all).count, 20) << width;
    EXPECT_EQ(*one->Image(), *all->Image()) << width;
  }
}

TEST(DCClip, ClipRectLimitsDrawingAndRestoreDropsIt) {
  auto dc = DC::CreateBitmap(50, 50);
  const int saved = dc->SaveDC();
  dc->IntersectClipRect(10, 10, 20, 20);
  dc->FillSolidRect(0, 0, 50, 50, kRed);
  Box b = Ink(*dc);
  EXPECT_EQ(b.x0, 10);
  EXPECT_EQ(b.x1, 19);
  EXPECT_EQ(b.count, 100);
  EXPECT_TRUE(dc->RestoreDC(saved));
  dc->FillSolidRect(40, 40, 5, 5, kBlue);
  EXPECT_EQ(Px(*dc, 42, 42), kBlue);
  EXPECT_FALSE(dc->RestoreDC(-1));  // nothing left to restore
}

TEST(DCRasterOps, XorTwiceRestoresTheBitmap) {
  auto dc = DC::CreateBitmap(60, 60);
  ASSERT_TRUE(dc->HasExactRasterOps());
  dc->FillSolidRect(0, 0, 30, 60, RGB(10, 200, 30));
  const QImage before = dc->Image()->copy();
  dc->SetROP2(R2_NOTXORPEN);
  dc->SelectBrush(Brush::Hollow());
  dc->SelectPen(Pen(PS_SOLID, 0, RGB(0, 0, 0)));
  dc->Rectangle(5, 5, 50, 40);
  EXPECT_NE(*dc->Image(), before);
  dc->Rectangle(5, 5, 50, 40);
  EXPECT_EQ(*dc->Image(), before);

  dc->SetROP2(R2_NOT);
  const POINT band[] = {{2, 2}, {55, 2}, {55, 55}, {2, 55}, {2, 2}};
  dc->Polyline(band, 5);
  EXPECT_EQ(Px(*dc, 40, 2), RGB(0, 0, 0));  // white inverted
  dc->Polyline(band, 5);
  EXPECT_EQ(*dc->Image(), before);
}

TEST(DCText, AlignmentPutsTheAnchorWhereAsked) {
  EnsureGui();
  struct Case {
    unsigned align;
    int side; /* -1 ink left/above, 1 right/below, 0 around */
    int vside;
  };
  const Case cases[] = {
      {TA_LEFT | TA_TOP, 1, 1},
      {TA_RIGHT | TA_BOTTOM, -1, -1},
      {TA_CENTER | TA_BASELINE, 0, -1},
  };
  for (const Case& c : cases) {
    auto dc = DC::CreateBitmap(200, 200);
    Font f;
    f.height = -30;
    dc->SelectFont(f);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(c.align);
    dc->TextOut(100, 100, "WHM");
    const Box b = Ink(*dc);
    ASSERT_GT(b.count, 0);
    if (c.side > 0) {
      EXPECT_GE(b.x0, 99);
    } else if (c.side < 0) {
      EXPECT_LE(b.x1, 100);
    } else {
      EXPECT_LT(b.x0, 90);
      EXPECT_GT(b.x1, 110);
      EXPECT_NEAR((b.x0 + b.x1) / 2.0, 100, 3);
    }
    if (c.vside > 0) {
      EXPECT_GE(b.y0, 99);
    } else {
      EXPECT_LE(b.y1, 101);
    }
  }
}

TEST(DCText, OpaqueBackgroundExtentAndEscapement) {
  EnsureGui();
  auto dc = MetricBitmap(300, 300);
  Font f;
  f.height = -500;  // 5 mm
  dc->SelectFont(f);
  const SIZE ext = dc->GetTextExtent("Ag");
  EXPECT_GT(ext.cy, 450);
  EXPECT_LT(ext.cy, 800);
  EXPECT_GT(ext.cx, 0);

  dc->SetBkMode(OPAQUE);
  dc->SetBkColor(kRed);
  dc->SetTextAlign(TA_LEFT | TA_TOP);
  dc->TextOut(1000, 5000, "Ag");
  const POINT at = dc->LPtoDP({1000, 5000});
  EXPECT_EQ(Px(*dc, at.x + 1, at.y + 1), kRed);  // the cell is filled

  // Text turned by 90 degrees runs upward from its anchor.
  auto up = DC::CreateBitmap(200, 200);
  Font v;
  v.height = -20;
  v.escapement = 900;
  up->SelectFont(v);
  up->SetBkMode(TRANSPARENT);
  up->SetTextAlign(TA_LEFT | TA_BASELINE);
  up->TextOut(100, 150, "WWWWW");
  const Box b = Ink(*up);
  EXPECT_GT(b.y1 - b.y0, b.x1 - b.x0);
  EXPECT_LE(b.y1, 151);
  EXPECT_LE(b.x1, 101);
}

TEST(DCBitmaps, StretchedDibIsUprightAndScaled) {
  Dib dib = Dib::Create(2, 2, 24);
  dib.SetPixel(0, 0, kRed);   // top-left
  dib.SetPixel(1, 1, kBlue);  // bottom-right
  auto dc = MetricBitmap(100, 100);
  const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
  // Upright in a y-up mapping: the rectangle from (0, 2540) down to (2540, 0).
  dc->StretchDib(0, 2540, 2540, -2540, dib);
  const int top = 100 - dpi;
  EXPECT_EQ(Px(*dc, dpi / 4, top + dpi / 4), kRed);
  EXPECT_EQ(Px(*dc, 3 * dpi / 4, top + 3 * dpi / 4), kBlue);
  EXPECT_EQ(Px(*dc, 3 * dpi / 4, top + dpi / 4), RGB(0, 0, 0));

  // The bottom-right pixel alone fills the whole target.
  auto part = DC::CreateBitmap(20, 20);
  part->StretchDib(0, 0, 20, 20, dib, 1, 1, 1, 1);
  EXPECT_EQ(Px(*part, 3, 3), kBlue);
  EXPECT_EQ(Px(*part, 17, 17), kBlue);
  part->StretchDib(0, 0, 20, 20, dib, 5, 5, 1, 1);  // outside the image: nothing
  EXPECT_EQ(Px(*part, 3, 3), kBlue);
}

TEST(Dib, BmpRoundTripAndRefusals) {
  Dib dib = Dib::Create(3, 2, 24);
  dib.SetPixel(2, 0, RGB(1, 2, 3));
  EXPECT_EQ(dib.Stride(), 12);  // rows padded to four bytes
  const std::vector<std::uint8_t> file = dib.ToBmpFile();
  ASSERT_EQ(file.size(), 14u + 40u + 24u);
  EXPECT_EQ(file[10], 54);  // pixel data offset
  Dib back;
  ASSERT_TRUE(Dib::FromBmpFile(file, back));
  EXPECT_EQ(back.Packed(), dib.Packed());
  EXPECT_EQ(back.GetPixel(2, 0), RGB(1, 2, 3));

  std::string err;
  std::vector<std::uint8_t> cut(file.begin(), file.end() - 5);
  EXPECT_FALSE(Dib::FromBmpFile(cut, back, &err));
  EXPECT_FALSE(err.empty());
  std::vector<std::uint8_t> huge = file;
  huge[14 + 4] = 0xFF;
  huge[14 + 5] = 0xFF;
  huge[14 + 6] = 0xFF;
  huge[14 + 7] = 0x7F;  // width
  EXPECT_FALSE(Dib::FromBmpFile(huge, back, &err));
  EXPECT_FALSE(Dib::FromBmpFile({'B', 'M'}, back, &err));
}

TEST(DCFiles, SvgAndPdfPicturesAreWrittenOnlyOnClose) {
  EnsureGui();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    bool pdf;
    const char* magic;
  };
  for (const Case c : {Case{"pic.svg", false, "<?xml"}, Case{"pic.pdf", true, "%PDF"}}) {
    const std::string path = dir.filePath(c.name).toStdString();
    auto dc = c.pdf ? DC::CreatePdfFile(path, 10000, 8000, "test")
                    : DC::CreateSvgFile(path, 10000, 8000, "test");
    ASSERT_TRUE(dc);
    dc->SetMapMode(MM_HIMETRIC);
    dc->SetViewportOrg(0, dc->GetDeviceCaps(VERTRES));
    dc->SelectPen(Pen(PS_SOLID, 20, kRed));
    dc->MoveTo(1000, 1000);
    dc->LineTo(9000, 7000);
    dc->TextOut(1000, 7000, "axis");
    EXPECT_EQ(dc->GetDeviceCaps(TECHNOLOGY), DT_METAFILE);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    ASSERT_TRUE(dc->Close());
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_GT(bytes.size(), 100);
    EXPECT_TRUE(bytes.startsWith(c.magic)) << c.name;
    if (!c.pdf) {
      EXPECT_TRUE(bytes.contains("<svg"));
    }
  }
  // An unfinished picture leaves no file behind; a folder that is not there fails.
  const std::string dropped = dir.filePath("dropped.svg").toStdString();
  {
    auto dc = DC::CreateSvgFile(dropped, 1000, 1000);
    ASSERT_TRUE(dc);
    dc->LineTo(5, 5);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dropped)));
  EXPECT_EQ(DC::CreatePdfFile(dir.filePath("no/such/x.pdf").toStdString(), 1000, 1000), nullptr);
}

// SVG pictures whose images are coded afterwards (off the window's thread)
// are the very file of the direct drawing, for two images and a clipped one;
// a file without the stand-ins is refused, as is a Stop.
TEST(DCFiles, SvgImagesCodedAfterwardsGiveTheDirectFile) {
  EnsureGui();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage a(300, 200, QImage::Format_RGB32), b(40, 90, QImage::Format_ARGB32);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) a.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
  b.fill(qRgba(10, 200, 30, 128));
  auto draw = [&](const std::string& name, std::shared_ptr<DC::DeferredImages> deferred) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    auto dc = DC::CreateSvgFile(path, 10000, 8000, "test");
    EXPECT_TRUE(dc);
    if (!dc) return std::string();
    if (deferred) dc->DeferImages(deferred);
    dc->SetMapMode(MM_HIMETRIC);
    dc->StretchImage(500, -500, 4000, -3000, a);
    dc->IntersectClipRect(0, 0, 6000, -6000);
    dc->StretchImage(5000, -4000, 2000, -2500, b);
    dc->TextOut(1000, -7000, "axis");
    EXPECT_TRUE(dc->Close());
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
  };
  const std::string direct = draw("direct.svg", nullptr);
  auto images = DC::NewDeferredImages();
  std::string later = draw("later.svg", images);
  ASSERT_EQ(DC::DeferredCount(*images), 2);
  EXPECT_LT(later.size(), direct.size() / 4) << "the stand-ins are small";
  std::string stopped = later, broken = later.substr(0, later.size() / 3);
  std::vector<int> steps;
  ASSERT_TRUE(DC::FillImages(
      later, *images, [] { return false; }, [&steps](int i) { steps.push_back(i); }));
  EXPECT_EQ(later, direct);
  EXPECT_EQ(steps, (std::vector<int>{1, 2}));
  EXPECT_FALSE(DC::FillImages(
      stopped, *images, [] { return true; }, nullptr));
  EXPECT_FALSE(DC::FillImages(broken, *images, nullptr, nullptr));
}

TEST(DCSelect, GuardsRestoreThePreviousObjects) {
  auto dc = DC::CreateBitmap(10, 10);
  {
    PenSelect p(*dc, Pen(PS_DASH, 30, kRed));
    BrushSelect b(*dc, Brush::Hollow());
    EXPECT_EQ(dc->GetPen().width, 30);
    EXPECT_EQ(dc->GetBrush().kind, Brush::Kind::Hollow);
  }
  EXPECT_EQ(dc->GetPen().width, 0);
  EXPECT_EQ(dc->GetBrush().kind, Brush::Kind::Solid);
  EXPECT_EQ(dc->GetBrush().colour, kWhite);  // the platform's default white brush
}

// Shapes drawn one after another in the same pen and brush reuse what the
// painter already holds; every change, through the device context or behind
// it on its painter, still shows in the next shape.
TEST(DCSelect, EachShapeUsesTheCurrentPenBrushAndBackground) {
  EnsureGui();
  auto dc = DC::CreateBitmap(120, 40);
  dc->SelectPen(Pen::Null());
  dc->SelectBrush(Brush(kBlue));
  dc->Rectangle(0, 0, 20, 20);
  dc->Rectangle(20, 0, 40, 20);
  dc->SelectBrush(Brush(kRed));
  dc->Rectangle(40, 0, 60, 20);
  dc->Painter()->setBrush(Qt::green);  // behind the device context's back
  dc->Rectangle(60, 0, 80, 20);
  dc->SaveDC();
  dc->SelectBrush(Brush(kBlue));
  dc->Rectangle(80, 0, 100, 20);
  dc->RestoreDC(-1);
  dc->Rectangle(100, 0, 120, 20);
  const COLORREF want[] = {kBlue, kBlue, kRed, kRed, kBlue, kRed};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Px(*dc, 20 * i + 10, 10), want[i]) << "shape " << i;

  // An opaque background changes no pixel of solid pens and brushes.
  QImage pictures[2];
  for (int opaque = 0; opaque < 2; ++opaque) {
    auto d = DC::CreateBitmap(60, 60);
    d->SetBkMode(opaque ? OPAQUE : TRANSPARENT);
    d->SetBkColor(kRed);
    d->SelectPen(Pen(PS_SOLID, 0, RGB(0, 0, 0)));
    d->SelectBrush(Brush(kBlue));
    d->Ellipse(5, 5, 30, 30);
    d->Rectangle(30, 30, 55, 55);
    d->MoveTo(0, 59);
    d->LineTo(59, 0);
    pictures[opaque] = *d->Image();
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

// A picture written through PicturePixels is the one StretchImage draws,
// pixel for pixel (placed, flipped, clipped, partly off the bitmap); a
// scaled rectangle gives no window.
TEST(DCPicturePixels, WrittenPixelsAreThePaintersCopy) {
  EnsureGui();
  QImage picture(10, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) picture.setPixel(x, y, qRgb(20 * x, 30 * y, 7 * x + y));
  struct Case {
    const char* what;
    int mode, vy, x, y, w, h;  // vy: viewport y extent (-1 flips)
    bool clip, direct;
  } cases[] = {
      {"placed", MM_ANISOTROPIC, 1, 3, 4, 10, 8, false, true},
      {"flipped", MM_ANISOTROPIC, -1, 3, -4, 10, -8, false, true},
      {"clipped", MM_ANISOTROPIC, 1, 3, 4, 10, 8, true, true},
      {"partly off", MM_ANISOTROPIC, 1, 35, 26, 10, 8, false, true},
      {"scaled", MM_HIMETRIC, 1, 0, 0, 10, 8, false, false},
  };
  for (const Case& c : cases) {
    auto painted = DC::CreateBitmap(40, 30), written = DC::CreateBitmap(40, 30);
    for (DC* dc : {painted.get(), written.get()}) {
      dc->SetMapMode(c.mode);
      if (c.mode == MM_ANISOTROPIC) {
        dc->SetWindowExt(1, 1);
        dc->SetViewportExt(1, c.vy);
      }
      if (c.clip) dc->IntersectClipRect(5, 6, 9, 30);
    }
    painted->StretchImage(c.x, c.y, c.w, c.h, picture);
    DC::PixelWindow win;
    ASSERT_EQ(written->PicturePixels(c.x, c.y, c.w, c.h, 10, 8, &win), c.direct) << c.what;
    if (!c.direct) continue;
    for (int y = win.y0; y < win.y1; ++y)
      for (int x = win.x0; x < win.x1; ++x)
        win.bits[y * win.stride + x] = picture.pixel(x - win.left, y - win.top) | 0xFF000000u;
    painted->Close();
    written->Close();
    EXPECT_EQ(*painted->Image(), *written->Image()) << c.what;
    EXPECT_NE(*written->Image(), *DC::CreateBitmap(40, 30)->Image()) << c.what;
  }
}

// The drawing check on a 100 x 100 bitmap (device units = pixels, y down):
// lines against the picture, within the clip a drawing asks for, and lines
// and filled rectangles against a declared plot frame.
TEST(DCDrawCheck, LinesAndFillsAreComparedWithThePictureTheClipAndTheFrame) {
  EnsureGui();
  struct Case {
    const char* what;
    bool clip, frame, fill;
    int x0, y0, x1, y1;
    const char* said;  // the start of the message, "" for none
  } cases[] = {
      {"a line inside the picture", false, false, false, 10, 10, 90, 90, ""},
      {"a line past the right edge", false, false, false, 10, 50, 130, 50,
       "draw check: line [10, 50 .. 130, 50] outside pane [0, 0 .. 100, 100]"},
      {"a line past the top edge", false, false, false, 50, -40, 50, 50,
       "draw check: line [50, -40 .. 50, 50] outside pane"},
      {"a line past the edge, clipped to the picture", true, false, false, 10, 50, 130, 50, ""},
      {"a line outside the frame", false, true, false, 10, 50, 90, 50,
       "draw check: line [10, 50 .. 90, 50] outside frame \"plot\" [20, 20 .. 80, 80]"},
      {"a line inside the frame", false, true, false, 30, 30, 70, 70, ""},
      {"a fill past the picture's edge", false, false, true, -20, -20, 120, 120, ""},
      {"a fill inside the frame", false, true, true, 20, 20, 80, 80, ""},
      {"a fill out of the frame", false, true, true, 10, 20, 80, 80,
       "draw check: line [10, 20 .. 80, 80] outside frame \"plot\""},
  };
  SetDrawCheck(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dc = DC::CreateBitmap(100, 100);
    DrawCheckView(*dc, "TestView");
    LogRecorder log;
    {
      const int saved = dc->SaveDC();
      if (c.clip) dc->IntersectClipRect(0, 0, 100, 100);
      if (c.frame) DrawCheckFrame(*dc, 20, 20, 80, 80, "plot");
      if (c.fill) {
        dc->FillSolidRect(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0, kRed);
      } else {
        dc->MoveTo(c.x0, c.y0);
        dc->LineTo(c.x1, c.y1);
      }
      if (c.frame) DrawCheckEndFrame(*dc);
      dc->RestoreDC(saved);
    }
    std::vector<std::string> said;
    for (const LogEntry& e : log.Entries())
      if (e.text.rfind("draw check:", 0) == 0) said.push_back(e.text);
    if (!*c.said) {
      EXPECT_TRUE(said.empty()) << said.front();
    } else {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].rfind(c.said, 0), 0u) << said[0];
      EXPECT_NE(said[0].find("(TestView)"), std::string::npos) << said[0];
    }
  }
  SetDrawCheck(false);
}
