/*
 * Turns a picture's geographic box into a logical rectangle through the projection, picks the
 * resolution that suits the screen, and paints the visible pixels through a device context or as
 * OpenGL quads. Draw goes from PictureRect to ChooseSource to Coloured, and for partial opacity on
 * to Translucent; PaletteIndexAt runs the same mapping backwards from a point to a pixel. The base
 * class holds one recoloured and one blended image, each reused while its key matches. The
 * file-backed class supplies the pixels through GetPicture and GetDib, decoding a source on first
 * request and remembering failures.
 */
#include "maplayers/ImgObj.h"

#include <GL/gl.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/Log.h"

QZ_ImgObj::QZ_ImgObj(double w, double n, double e, double s)
    : west(w), north(n), east(e), south(s) {}

// Defaulted here rather than in the header because the unique_ptr members need the complete types
// QZ_GeoPal and QImage to delete them, and the header only declares those.
QZ_ImgObj::~QZ_ImgObj() = default;

// Only records the size and path; no pixel is read here. ChooseSource and PaletteIndexAt rely on
// these recorded widths, so they must be registered finest first.
bool QZ_ImgObj::AddSource(int width, int height, const std::string& path, bool loadLegend) {
  if (sourceCount >= kMaxSources) {
    platform::Log(platform::LogLevel::Warning,
                  "%s: a picture takes at most %d sources; this one is not added", path.c_str(),
                  int(kMaxSources));
    return false;
  }
  sourceWidth[sourceCount] = width;
  sourceHeight[sourceCount] = height;
  sourcePath[sourceCount] = path;
  ++sourceCount;
  if (loadLegend && !legend_) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot counts as an extension only after the last slash: "data/map.bmp" gives "data/map.pal",
    // while "a/b.c/map" keeps its whole name and gives "a/b.c/map.pal".
    const std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                 ? path
                                 : path.substr(0, dot);
    const std::string legendPath = base + ".pal";
    // Probing with fopen first keeps a missing legend silent; a warning is logged only for a file
    // that exists. A legend without entries is dropped, so legend_ stays null and a later source
    // may still supply one.
    if (std::FILE* f = std::fopen(legendPath.c_str(), "r")) {
      std::fclose(f);
      auto legend = std::make_unique<QZ_GeoPal>(legendPath);
      if (legend->GetColorCount() > 0) {
        if (!legend->Notes().empty())
          platform::LogText(platform::LogLevel::Warning, legendPath + ": " + legend->Notes());
        legend_ = std::move(legend);
      } else {
        platform::LogText(platform::LogLevel::Warning, legendPath + ": no legend entry read");
      }
    }
  }
  return true;
}

namespace {
// The map frame: the region's corners in logical units from (x0, y0).
void MapFrame(int x0, int y0, const QZ_GeoProj& proj, float scale, double frame[4]) {
  const float* r = proj.GetRegionF();
  double nw[2], se[2];
  proj.ToMapXYOffset(r[QZ_GeoProj::kWest], r[QZ_GeoProj::kNorth], nw);
  proj.ToMapXYOffset(r[QZ_GeoProj::kEast], r[QZ_GeoProj::kSouth], se);
  // Min and max put the frame in order (left, top, right, bottom, with top the larger y) even if
  // the projection swaps the corners. PictureRect does no such sorting for a picture's own box and
  // reports the swap instead.
  frame[0] = x0 + scale * std::min(nw[0], se[0]);
  frame[1] = y0 + scale * std::max(nw[1], se[1]);
  frame[2] = x0 + scale * std::max(nw[0], se[0]);
  frame[3] = y0 + scale * std::min(nw[1], se[1]);
}
}  // namespace

bool QZ_ImgObj::PictureRect(int x0, int y0, const QZ_GeoProj& proj, float scale,
                            double rect[4]) const {
  // Equal west and east mean the picture has no box of its own: it fills the whole map frame, and
  // its latitudes are not looked at.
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
  // A rectangle of zero width or height still passes here; Draw rejects it before it divides by
  // the extent.
  return rect[2] >= rect[0] && rect[1] >= rect[3];
}

int QZ_ImgObj::ChooseSource(double width) const {
  // Walks from the coarsest source towards finer ones until one is wide enough. With widths 4000,
  // 2000 and 1000 and a request for 1500, 1000 is too narrow and 2000 fits, so the result is 1. If
  // none is wide enough the finest is taken, and with no sources the result is still 0.
  int k = sourceCount - 1;
  while (k > 0 && sourceWidth[k] < std::fabs(width)) --k;
  return std::max(k, 0);
}

const QImage* QZ_ImgObj::Coloured(int source, const QZ_GeoPal* palette) {
  // The indexed bitmap is asked for only when there are palette colours to apply; anything other
  // than 8 bits falls back to the picture as decoded.
  const platform::Dib* dib = palette && palette->GetWinPalette() ? GetDib(source) : nullptr;
  if (!dib || dib->BitCount() != 8) return GetPicture(source);
  // One recoloured image is kept, keyed by source and palette serial. The returned pointer belongs
  // to this object and dies when a call with another source or palette replaces the image, so
  // callers must not hold on to it.
  if (coloured_ && colouredSource_ == source && colouredPalette_ == palette->Serial())
    return coloured_.get();
  platform::Dib copy = *dib;
  // A ramp colours by brightness; a legend's entry i is index i.
  if (palette->GetPath().empty()) platform::SortDibColorsByLuminance(copy);
  platform::ApplyPaletteToDib(copy, *palette->GetWinPalette());
  coloured_ = std::make_unique<QImage>(copy.ToImage());
  colouredSource_ = source;
  colouredPalette_ = palette->Serial();
  return coloured_->isNull() ? nullptr : coloured_.get();
}

const QImage* QZ_ImgObj::Translucent(int source, float opacity, const QZ_GeoPal* palette,
                                     const int cut[4], int outW, int outH) {
  // Both tests below are needed: Coloured can return a null pointer, and also a pointer to an
  // empty QImage.
  const QImage* picture = Coloured(source, palette);
  if (!picture || picture->isNull()) return nullptr;
  const int sx0 = std::clamp(cut[0], 0, picture->width()),
            sy0 = std::clamp(cut[1], 0, picture->height());
  const int sx1 = std::clamp(cut[2], sx0, picture->width()),
            sy1 = std::clamp(cut[3], sy0, picture->height());
  // Must come before the two clamps that follow, since std::clamp needs its lower bound 1 to be no
  // greater than the upper bound.
  if (sx1 <= sx0 || sy1 <= sy0) return nullptr;
  outW = std::clamp(outW, 1, sx1 - sx0);
  outH = std::clamp(outH, 1, sy1 - sy0);
  // Comparing pointers tells whether Coloured really recoloured the picture. If it handed back the
  // plain picture, serial 0 is used, so a change of palette does not force a new blend.
  const unsigned long paletteSerial = picture == coloured_.get() ? colouredPalette_ : 0;
  const int key[8] = {source, sx0, sy0, sx1, sy1, outW, outH, 0};
  if (blended_ && blendedOpacity_ == opacity && blendedPalette_ == paletteSerial &&
      std::equal(key, key + 7, blendedKey_))
    return blended_.get();
  // 32-bit pictures are read as they are; others are converted first.
  QImage converted;
  const QImage* in = picture;
  if (in->format() != QImage::Format_RGB32 && in->format() != QImage::Format_ARGB32) {
    converted = picture->convertToFormat(QImage::Format_ARGB32);
    in = &converted;
  }
  QImage out(outW, outH, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return nullptr;
  const int alpha = std::clamp(int(std::lround(opacity * 255.0f)), 0, 255);
  // The alpha byte of an RGB32 pixel carries no meaning, so such pixels take the layer's alpha
  // directly instead of being multiplied by it.
  const bool opaque = in->format() == QImage::Format_RGB32;
  // Pixel c of a row reads source column sx0 + trunc(c fx), row r source
  // row sy0 + trunc(r fy): the nearest pixel, as the stretch would take.
  const double fx = double(sx1 - sx0) / outW, fy = double(sy1 - sy0) / outH;
  // The column table is worked out once and shared by all rows. Ten source columns reduced to 4
  // give fx = 2.5 and the columns 0, 2, 5 and 7; the min guards the last column against rounding.
  std::vector<int> columns(static_cast<std::size_t>(outW));
  for (int c = 0; c < outW; ++c) columns[std::size_t(c)] = std::min(sx1 - 1, sx0 + int(c * fx));
  const uchar* from = in->constBits();
  const qsizetype fromLine = in->bytesPerLine();
  // bits() may detach the image, so it is called once before the parallel loop; the threads then
  // write separate rows through the raw pointer.
  uchar* bits = out.bits();
  const qsizetype perLine = out.bytesPerLine();
#pragma omp parallel for schedule(static) if (std::int64_t(outW) * outH >= (1 << 18))
  for (int r = 0; r < outH; ++r) {
    const int row = std::min(sy1 - 1, sy0 + int(r * fy));
    const auto* src = reinterpret_cast<const QRgb*>(from + row * fromLine);
    auto* line = reinterpret_cast<QRgb*>(bits + r * perLine);
    for (int c = 0; c < outW; ++c) {
      const QRgb v = src[columns[std::size_t(c)]];
      // Near-white is transparent: the map below shows through.
      const bool white = qRed(v) >= 250 && qGreen(v) >= 250 && qBlue(v) >= 250;
      // At opacity 0.5 alpha is 128, so a pixel whose own alpha is 128 ends at 128 * 128 / 255 =
      // 64.
      const int a = white ? 0 : opaque ? alpha : alpha * qAlpha(v) / 255;
      // Stored premultiplied: the form the painter blends without converting.
      line[c] = qPremultiply(qRgba(qRed(v), qGreen(v), qBlue(v), a));
    }
  }
  blended_ = std::make_unique<QImage>(std::move(out));
  std::copy(key, key + 7, blendedKey_);
  blendedOpacity_ = opacity;
  blendedPalette_ = paletteSerial;
  return blended_.get();
}

int QZ_ImgObj::Draw(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj, float scale,
                    const QZ_ImgDisplay* display, const QZ_GeoPal* palette) {
  const float opacity = display ? display->opacity : 1.0f;
  // Written as a negated comparison so that a NaN opacity also draws nothing.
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
  // The width in device pixels decides the source. The floor of 1e-9 avoids a division by zero.
  const double pixels = (right - left) / std::max(1e-9, dc.LogicalPerPixelX());
  const int source = ChooseSource(pixels);
  // Self-drawing objects leave here, after the overlap test and the choice of source but before
  // any picture is decoded.
  if (flags & kDrawsItself) return DrawElevation(dc, x0, y0, proj, scale, palette, source, display);
  const QImage* picture = Coloured(source, palette);
  if (!picture || picture->isNull() || !(right > left) || !(top > bottom)) return 0;
  const int pw = picture->width(), ph = picture->height();
  const double fx = pw / (right - left), fy = ph / (top - bottom);  // pixels per unit
  // The whole pixels that reach into the frame, and where they lie.
  const int sx0 = std::clamp(int(std::floor((std::max(left, fl) - left) * fx)), 0, pw);
  const int sx1 = std::clamp(int(std::ceil((std::min(right, fr) - left) * fx)), 0, pw);
  const int sy0 = std::clamp(int(std::floor((top - std::min(top, ft)) * fy)), 0, ph);
  const int sy1 = std::clamp(int(std::ceil((top - std::max(bottom, fb)) * fy)), 0, ph);
  if (sx1 <= sx0 || sy1 <= sy0) return 0;
  // The target is computed back from the whole source pixels, not from the frame, so pixels do not
  // shift as the map is panned. For 100 pixels over 0 to 1000 and a frame from 255 to 612, columns
  // 25 to 62 are taken and land on 250 to 620; the clip below trims the excess.
  const int dl = int(std::lround(left + sx0 / fx)), dr = int(std::lround(left + sx1 / fx));
  const int dt = int(std::lround(top - sy0 / fy)), db = int(std::lround(top - sy1 / fy));
  const int saved = dc.SaveDC();
  // Each side is rounded inwards, so nothing is painted outside the frame. The clip lasts until
  // RestoreDC, so no path may return in between.
  dc.IntersectClipRect(int(std::ceil(fl)), int(std::floor(ft)), int(std::floor(fr)),
                       int(std::ceil(fb)));
  if (opacity < 0.999f) {
    // Translucent: the visible part blended at no more pixels than the
    // device shows (nor than the picture has), then stretched.
    const int cut[4] = {sx0, sy0, sx1, sy1};
    const int outW = int(std::ceil(std::fabs(dr - dl) / std::max(1e-9, dc.LogicalPerPixelX())));
    const int outH = int(std::ceil(std::fabs(dt - db) / std::max(1e-9, dc.LogicalPerPixelY())));
    if (const QImage* part = Translucent(source, opacity, palette, cut, outW, outH))
      dc.StretchImage(dl, dt, dr - dl, db - dt, *part);
  } else if (sx0 == 0 && sy0 == 0 && sx1 == pw && sy1 == ph) {
    dc.StretchImage(dl, dt, dr - dl, db - dt, *picture);
  } else {
    // Copies just the visible part, which spares the stretch from handling a huge target when
    // zoomed in. As y runs north, db - dt is negative here and in the calls above.
    dc.StretchImage(dl, dt, dr - dl, db - dt, picture->copy(sx0, sy0, sx1 - sx0, sy1 - sy0));
  }
  dc.RestoreDC(saved);
  return 1;
}

void QZ_ImgObj::DrawOutline(platform::DC& dc, float originLon, float originLat, float scale) const {
  // Coordinates are truncated towards zero: with origin 135 and scale 100, longitude 135.256 lands
  // at 25.
  auto at = [&](double lon, double lat) {
    return platform::POINT{int((lon - originLon) * scale), int((lat - originLat) * scale)};
  };
  const platform::POINT p[4] = {at(west, north), at(west, south), at(east, south), at(east, north)};
  dc.Polygon(p, 4);
}

int QZ_ImgObj::PaletteIndexAt(const platform::DC* dc, double lon, double lat,
                              const QZ_GeoProj& proj, float scale, const QZ_GeoPal* palette) {
  if (sourceCount < 1 || (flags & kScreenSized)) return -1;
  double nw[2], se[2], q[2];
  proj.ToMapXYOffset(west, north, nw);
  proj.ToMapXYOffset(east, south, se);
  proj.ToMapXYOffset(lon, lat, q);
  // No frame origin is added: the corners and the point go through the same ToMapXYOffset, so only
  // their differences count.
  const double left = std::trunc(nw[0] * scale), top = std::trunc(nw[1] * scale);
  const double right = std::trunc(se[0] * scale), bottom = std::trunc(se[1] * scale);
  const double x = std::trunc(q[0] * scale), y = std::trunc(q[1] * scale);
  // Besides rejecting outside points and NaN, this guarantees right > left and top > bottom, so
  // the divisions below cannot be by zero.
  if (!(left <= x && x < right && bottom < y && y <= top)) return -1;
  // The screen width of the picture in pixels.
  const double perPixel = dc ? std::max(1e-9, dc->LogicalPerPixelX()) : 1.0;
  const double screen = (right - left) / perPixel;
  // Goes one source past the last one at least 1.2 times the screen width. For a 1000-pixel screen
  // width and sources of 4000, 2000 and 1000, both 4000 and 2000 reach 1200, so k ends at 2. This
  // differs from ChooseSource, so the pixel looked up may come from another resolution than the
  // one drawn.
  int k = 0;
  while (k + 1 < sourceCount && 1.2 * screen <= sourceWidth[k]) ++k;
  if (sourceWidth[k] > 1500) {
    if (k + 1 >= sourceCount) return -1;
    ++k;
  }
  const platform::Dib* dib = GetDib(k);
  const QImage* picture = dib ? nullptr : GetPicture(k);
  const int w = dib ? dib->Width() : picture ? picture->width() : 0;
  const int h = dib ? dib->Height() : picture ? picture->height() : 0;
  if (w < 1 || h < 1) return -1;
  // With w = 200 over 0 to 1000, x = 250 gives column 50. With h = 100 over 0 to 500, y = 450
  // gives row 90 from the bottom, which is read as row 9 from the top.
  const int column = int(w * (x - left) / (right - left));
  const int row = int(h * (y - bottom) / (top - bottom));  // from the bottom
  // Row h - 1 is the northern row here. A point exactly on the top edge gives row h, which would
  // become index -1 after the flip, so this test must stay ahead of the pixel reads.
  if (column < 0 || column >= w - 1 || row < 0 || row >= h - 1) return -1;
  if (dib) return dib->Row(h - 1 - row)[column];
  // A true-colour pixel: the legend entry of its colour.
  if (!palette) return -1;
  const QRgb c = picture->pixel(column, h - 1 - row);
  return palette->EntryNearColour(platform::RGB(qRed(c), qGreen(c), qBlue(c)), 8);
}

int QZ_ImgObj::DrawGL(const QZ_GeoProj& proj, float scale, float x0, float y0,
                      const QZ_GeoPal* palette) {
  const float* r = proj.GetRegionF();
  // Boxes that merely touch the region count as meeting it. The outline is then drawn, and 1
  // returned, even if no picture can be had.
  if (r[QZ_GeoProj::kEast] < west || r[QZ_GeoProj::kSouth] > north || r[QZ_GeoProj::kWest] > east ||
      r[QZ_GeoProj::kNorth] < south)
    return 0;
  const float z = zValue * scale * proj.zScale;
  double a[2], b[2];
  proj.ToMapXY(west, north, a);
  proj.ToMapXY(east, south, b);
  const float x1 = float(a[0]), y1 = float(a[1]), x2 = float(b[0]), y2 = float(b[1]);
  const float s = scale;
  glColor3f(0.25f, 0.25f, 0.25f);
  glBegin(GL_LINE_LOOP);
  glVertex3f(x0 + s * x1, y0 + s * y1, z);
  glVertex3f(x0 + s * x2, y0 + s * y1, z);
  glVertex3f(x0 + s * x2, y0 + s * y2, z);
  glVertex3f(x0 + s * x1, y0 + s * y2, z);
  glEnd();
  const QImage* picture = sourceCount > 0 ? Coloured(0, palette) : nullptr;
  if (!picture || picture->isNull()) return 1;
  const int w = picture->width(), h = picture->height();
  // One quad per pixel for small pictures; larger ones are sampled.
  const int step = std::max(1, std::max(w, h) / 1024);
  const float fx = (x2 - x1) / w * step, fy = (y2 - y1) / h * step;  // fy < 0: rows run south
  glBegin(GL_QUADS);
  for (int j = 0; j < h; j += step) {
    const QRgb* line = reinterpret_cast<const QRgb*>(picture->constScanLine(j));
    for (int i = 0; i < w; i += step) {
      const QRgb c = line[i];
      glColor3f(qRed(c) / 255.0f, qGreen(c) / 255.0f, qBlue(c) / 255.0f);
      // The integer division gives the quad's number. Subtracting half a quad centres the first
      // one on the north-west corner, and the others follow at steps of fx and fy.
      const float px = x0 + s * ((i / step - 0.5f) * fx + x1);
      const float py = y0 + s * ((j / step - 0.5f) * fy + y1);
      glVertex3f(px, py, z);
      glVertex3f(px, py + s * fy, z);
      glVertex3f(px + s * fx, py + s * fy, z);
      glVertex3f(px + s * fx, py, z);
    }
  }
  glEnd();
  return 1;
}

// ---------------------------------------------------------------- pictures from files

QZ_ImgObjBmp::QZ_ImgObjBmp(double w, double n, double e, double s) : QZ_ImgObj(w, n, e, s) {
  flags |= kFileSources;
}

QZ_ImgObjBmp::~QZ_ImgObjBmp() = default;

void QZ_ImgObjBmp::SetPicture(int source, const QImage& picture) {
  // Checked against kMaxSources, not sourceCount, so a picture may be handed over before its
  // source is registered; GetPicture returns it only once it is.
  if (source < 0 || source >= kMaxSources) return;
  pictures_[source] = std::make_unique<QImage>(picture);
  // Old indexes belong to the replaced picture. A null picture marks the source as failed, and a
  // good one clears an earlier failure.
  indexed_[source].reset();
  failed_[source] = picture.isNull();
}

void QZ_ImgObjBmp::SetPicture(int source, const platform::Dib& dib) {
  if (source < 0 || source >= kMaxSources) return;
  // Must run before indexed_ is set, because the QImage overload resets it; it also sets failed_,
  // which the next statement reads.
  SetPicture(source, dib.ToImage());
  indexed_[source] =
      dib.BitCount() == 8 && !failed_[source] ? std::make_unique<platform::Dib>(dib) : nullptr;
}

const platform::Dib* QZ_ImgObjBmp::GetDib(int source) {
  if (source < 0 || source >= sourceCount) return nullptr;
  // Loading fills both the picture and the indexes, so whichever of GetDib and GetPicture comes
  // first decodes the file for both.
  if (!pictures_[source] && !failed_[source]) LoadSource(source);
  return indexed_[source].get();
}

// Does not look at failed_, so a direct call tries the file again, and a successful read lets
// GetPicture deliver the source from then on.
int QZ_ImgObjBmp::LoadSource(int source) {
  if (source < 0 || source >= sourceCount) return 0;
  platform::Dib dib;
  if (!platform::LoadDibFile(sourcePath[source], dib)) {
    failed_[source] = true;
    return 0;
  }
  SetPicture(source, dib);
  return pictures_[source] && !pictures_[source]->isNull() ? 1 : 0;
}

const QImage* QZ_ImgObjBmp::GetPicture(int source) {
  if (source < 0 || source >= sourceCount) return nullptr;
  // A source that could not be read is not tried again at every drawing.
  if (!pictures_[source] && !failed_[source]) LoadSource(source);
  return pictures_[source] && !pictures_[source]->isNull() ? pictures_[source].get() : nullptr;
}
