#include "maplayers/ImgObj.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/Log.h"

QZ_ImgObj::QZ_ImgObj(double w, double n, double e, double s)
    : west(w), north(n), east(e), south(s) {}

QZ_ImgObj::~QZ_ImgObj() = default;

bool QZ_ImgObj::AddSource(int width, int height, const std::string& path) {
  if (sourceCount >= kMaxSources) return false;
  sourceWidth[sourceCount] = width;
  sourceHeight[sourceCount] = height;
  sourcePath[sourceCount] = path;
  ++sourceCount;
  return true;
}

namespace {
// The map frame: the region's corners in logical units from (x0, y0).
void MapFrame(int x0, int y0, const QZ_GeoProj& proj, float scale, double frame[4]) {
  const float* r = proj.GetRegionF();
  double nw[2], se[2];
  proj.ToMapXYOffset(r[QZ_GeoProj::kWest], r[QZ_GeoProj::kNorth], nw);
  proj.ToMapXYOffset(r[QZ_GeoProj::kEast], r[QZ_GeoProj::kSouth], se);
  frame[0] = x0 + scale * std::min(nw[0], se[0]);
  frame[1] = y0 + scale * std::max(nw[1], se[1]);
  frame[2] = x0 + scale * std::max(nw[0], se[0]);
  frame[3] = y0 + scale * std::min(nw[1], se[1]);
}
}  // namespace

bool QZ_ImgObj::PictureRect(int x0, int y0, const QZ_GeoProj& proj, float scale,
                            double rect[4]) const {
  if (east == west) {
    MapFrame(x0, y0, proj, scale, rect);
    return true;
  }
  double nw[2], se[2];
  proj.ToMapXYOffset(west, north, nw);
  proj.ToMapXYOffset(east, south, se);
  rect[0] = x0 + scale * nw[0];
  rect[1] = y0 + scale * nw[1];
  rect[2] = x0 + scale * se[0];
  rect[3] = y0 + scale * se[1];
  return rect[2] >= rect[0] && rect[1] >= rect[3];
}

int QZ_ImgObj::ChooseSource(double width) const {
  int k = sourceCount - 1;
  while (k > 0 && sourceWidth[k] < std::fabs(width)) --k;
  return std::max(k, 0);
}

const QImage* QZ_ImgObj::Translucent(int source, float opacity) {
  const QImage* picture = GetPicture(source);
  if (!picture || picture->isNull()) return nullptr;
  if (blended_ && blendedSource_ == source && blendedOpacity_ == opacity) return blended_.get();
  QImage out = picture->convertToFormat(QImage::Format_ARGB32);
  const int alpha = std::clamp(int(std::lround(opacity * 255.0f)), 0, 255);
  const int h = out.height(), w = out.width();
  uchar* bits = out.bits();
  const qsizetype perLine = out.bytesPerLine();
#pragma omp parallel for schedule(static) if (std::int64_t(w) * h >= (1 << 18))
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(bits + y * perLine);
    for (int x = 0; x < w; ++x) {
      const QRgb c = line[x];
      // Near-white is transparent: the map below shows through.
      const bool white = qRed(c) >= 250 && qGreen(c) >= 250 && qBlue(c) >= 250;
      line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), white ? 0 : alpha * qAlpha(c) / 255);
    }
  }
  blended_ = std::make_unique<QImage>(std::move(out));
  blendedSource_ = source;
  blendedOpacity_ = opacity;
  return blended_.get();
}

int QZ_ImgObj::Draw(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj, float scale,
                    const QZ_ImgDisplay* display) {
  const float opacity = display ? display->opacity : 1.0f;
  if (!(opacity > 0.02f)) return 0;
  double frame[4];
  MapFrame(x0, y0, proj, scale, frame);
  const double fl = frame[0], ft = frame[1], fr = frame[2], fb = frame[3];
  double r[4];
  if (!PictureRect(x0, y0, proj, scale, r)) {
    platform::Log(platform::LogLevel::Warning,
                  "Error: QZ_ImgObj::Draw:01! (%s: corners inverted by the projection)",
                  sourceCount > 0 ? sourcePath[0].c_str() : "");
    return 0;
  }
  const double left = r[0], top = r[1], right = r[2], bottom = r[3];
  // The picture must overlap the map frame by more than 10 units each way.
  if (right < fl + 10 || left > fr - 10 || top < fb + 10 || bottom > ft - 10) return 0;
  if (flags & kScreenSized) return 0;
  const double pixels = (right - left) / std::max(1e-9, dc.LogicalPerPixelX());
  const int source = ChooseSource(pixels);
  if (flags & kDrawsItself) return DrawCustom(dc, x0, y0, proj, scale, source, display);
  const QImage* picture = opacity >= 0.999f ? GetPicture(source) : Translucent(source, opacity);
  if (!picture || picture->isNull() || !(right > left) || !(top > bottom)) return 0;
  const int pw = picture->width(), ph = picture->height();
  const double fx = pw / (right - left), fy = ph / (top - bottom);  // pixels per unit
  // The whole pixels that reach into the frame, and where they lie.
  const int sx0 = std::clamp(int(std::floor((std::max(left, fl) - left) * fx)), 0, pw);
  const int sx1 = std::clamp(int(std::ceil((std::min(right, fr) - left) * fx)), 0, pw);
  const int sy0 = std::clamp(int(std::floor((top - std::min(top, ft)) * fy)), 0, ph);
  const int sy1 = std::clamp(int(std::ceil((top - std::max(bottom, fb)) * fy)), 0, ph);
  if (sx1 <= sx0 || sy1 <= sy0) return 0;
  const int dl = int(std::lround(left + sx0 / fx)), dr = int(std::lround(left + sx1 / fx));
  const int dt = int(std::lround(top - sy0 / fy)), db = int(std::lround(top - sy1 / fy));
  const int saved = dc.SaveDC();
  dc.IntersectClipRect(int(std::ceil(fl)), int(std::floor(ft)), int(std::floor(fr)),
                       int(std::ceil(fb)));
  if (sx0 == 0 && sy0 == 0 && sx1 == pw && sy1 == ph)
    dc.StretchImage(dl, dt, dr - dl, db - dt, *picture);
  else
    dc.StretchImage(dl, dt, dr - dl, db - dt, picture->copy(sx0, sy0, sx1 - sx0, sy1 - sy0));
  dc.RestoreDC(saved);
  return 1;
}

// ---------------------------------------------------------------- pictures from files

QZ_ImgObjBmp::QZ_ImgObjBmp(double w, double n, double e, double s) : QZ_ImgObj(w, n, e, s) {
  flags |= kFileSources;
}

QZ_ImgObjBmp::~QZ_ImgObjBmp() = default;

void QZ_ImgObjBmp::SetPicture(int source, const QImage& picture) {
  if (source < 0 || source >= kMaxSources) return;
  pictures_[source] = std::make_unique<QImage>(picture);
  failed_[source] = picture.isNull();
}

int QZ_ImgObjBmp::LoadSource(int source) {
  if (source < 0 || source >= sourceCount) return 0;
  platform::Dib dib;
  if (!platform::LoadDibFile(sourcePath[source], dib)) {
    failed_[source] = true;
    return 0;
  }
  SetPicture(source, dib.ToImage());
  return pictures_[source] && !pictures_[source]->isNull() ? 1 : 0;
}

const QImage* QZ_ImgObjBmp::GetPicture(int source) {
  if (source < 0 || source >= sourceCount) return nullptr;
  // A source that could not be read is not tried again at every drawing.
  if (!pictures_[source] && !failed_[source]) LoadSource(source);
  return pictures_[source] && !pictures_[source]->isNull() ? pictures_[source].get() : nullptr;
}
