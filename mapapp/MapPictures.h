#pragma once
// The picture of a map view made of one cached picture per drawing step of
// the map document (terrain image, each shown base image, the base map, each
// shown object map, the user polygon, the graticule, the legends). A step is
// drawn again only when what it shows changed: the scale, the projection,
// the screen's dpi, the part of the map around the view, the layer's option
// edits or object count, or, for the terrain, the terrain layers, their
// shown flags and the raster. Steps
// that changed are drawn at once on their own pictures (each picture has its
// own painter) and the pictures are laid over each other in drawing order;
// the shown terrain then lights or shades the whole picture.
#include <QImage>
#include <memory>
#include <vector>

class CTerrovaDoc;

class QZ_MapPictures {
public:
  QZ_MapPictures();
  ~QZ_MapPictures();
  QZ_MapPictures(const QZ_MapPictures&) = delete;
  QZ_MapPictures& operator=(const QZ_MapPictures&) = delete;

  // The map picture of w x h pixels with the map's north-west corner at the
  // device point (ox, oy), drawn in page units of 0.01 mm for a screen of
  // dpiX x dpiY dots per inch.
  // (mx, my): the logical position the map's corner is drawn at (the view's
  // margins; legends and the title block need mx > 0).
  QImage Compose(CTerrovaDoc& doc, int w, int h, int ox, int oy, int dpiX, int dpiY, int mx = 0,
                 int my = 0);
  // Every step is drawn again by the next Compose.
  void Clear();
  // Steps drawn (not taken from the cache) and steps laid over each other by
  // the last Compose.
  int LastDrawn() const { return drawn_; }
  int LastComposed() const { return composed_; }
  // How many pictures Compose made so far.
  int Composes() const { return composes_; }
  // How many Compose calls (of any view) are running at the moment, and the
  // most at once so far: a composition never runs inside another (views
  // asked to paint meanwhile show their last picture).
  static int ComposeDepth();
  static int DeepestCompose();
  // The share of the view's width and height drawn beyond each side of the
  // view (0 to 2), so that pans up to that far reuse the pictures.
  void SetMargin(double share);
  // Changed steps drawn side by side on several threads. Off by default: the
  // terrain and the large point layers run their own parallel loops, and
  // drawing the steps in turn was faster than nesting the two (cold redraw of
  // a 1 M-event catalogue over a 5000 x 5000 grid: 141 ms in turn, 227 ms
  // side by side, load 3 on 8 cores).
  bool parallel = false;

private:
  struct Entry;
  std::vector<std::unique_ptr<Entry>> entries_;
  double margin_ = 0.25;
  long generation_ = 0;
  int drawn_ = 0, composed_ = 0, composes_ = 0;
};
