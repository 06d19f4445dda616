#pragma once
// Pictures for drawing tests: a white bitmap in 0.01 mm with y up (or one
// logical unit per pixel with y up), and helpers that look at its pixels.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <memory>

#include "platform/DC.h"

namespace drawtest {

inline void EnsureGui() {
  static int argc = 1;
  static char name[] = "test_core";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// 0.01 mm per unit, y up, origin at the lower-left corner.
inline std::unique_ptr<platform::DC> Metric(int w, int h) {
  EnsureGui();
  auto dc = platform::DC::CreateBitmap(w, h);
  dc->SetMapMode(platform::MM_HIMETRIC);
  dc->SetViewportOrg(0, h);
  return dc;
}

// One unit per pixel, y up, origin at the lower-left corner.
inline std::unique_ptr<platform::DC> PixelsYUp(int w, int h) {
  EnsureGui();
  auto dc = platform::DC::CreateBitmap(w, h);
  dc->SetMapMode(platform::MM_ANISOTROPIC);
  dc->SetWindowExt(1, 1);
  dc->SetViewportExt(1, -1);
  dc->SetViewportOrg(0, h);
  return dc;
}

// Colour at a logical point.
inline platform::COLORREF At(const platform::DC& dc, int x, int y) {
  const platform::POINT d = dc.LPtoDP({x, y});
  const QRgb c = dc.Image()->pixel(d.x, d.y);
  return platform::RGB(qRed(c), qGreen(c), qBlue(c));
}

inline bool IsWhite(platform::COLORREF c) { return c == platform::RGB(255, 255, 255); }

// Non-white pixels in a device rectangle.
inline int InkCount(const platform::DC& dc, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  const QImage* img = dc.Image();
  if (x1 < 0) x1 = img->width();
  if (y1 < 0) y1 = img->height();
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += (img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

// Runs of non-white pixels along one device row.
inline int RunsOnRow(const platform::DC& dc, int y) {
  const QImage* img = dc.Image();
  int runs = 0;
  bool in = false;
  for (int x = 0; x < img->width(); ++x) {
    const bool ink = (img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    if (ink && !in) ++runs;
    in = ink;
  }
  return runs;
}

}  // namespace drawtest
