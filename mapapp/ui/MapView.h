#pragma once
// The map view: paints the map document through the device context (the
// document renders itself), pans by dragging, zooms with the wheel or the
// zoom commands, shows the cursor's longitude and latitude in the status bar
// and picks the object nearest to a click.
#include <QImage>
#include <QPolygon>
#include <vector>
#include <QWidget>
#include <string>

#include "mapapp/MapPictures.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/ui/View.h"

class CTerrovaDoc;
class QZ_GeoObj;
class QZ_Gmap;
class QZ_Vector2D;
class QMenu;
class QPrinter;

// The frame's command that ends a recording of coordinates.
constexpr int kRecordCommand = 950;

class CTerrovaView : public QWidget, public platform::View {
  Q_OBJECT
public:
  explicit CTerrovaView(QWidget* parent = nullptr);
  ~CTerrovaView() override;
  QWidget* Widget() override { return this; }
  CTerrovaDoc* GetDoc() const;

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;

  // The picture of the map as the view shows it (w x h; 0 takes the view's size).
  QImage Picture(int w = 0, int h = 0);
  // Fits the whole map into the view.
  void ZoomFit();
  // Zooms by factor about the device point (x, y).
  void ZoomAt(double factor, int x, int y);
  void Pan(int dx, int dy);
  // Longitude and latitude under a device point; false outside the map.
  bool LonLatAt(int x, int y, double* lon, double* lat) const;
  // The object nearest a device point among the shown layers (top first).
  QZ_GeoObj* PickAt(int x, int y, QZ_Gmap** layer = nullptr);
  // The text the status bar shows for a device point: the read-out of
  // FormatCoordinates (with the height of the shown terrain there) and the
  // position's projected coordinates " (%fm, %fm)"; empty outside the map.
  std::string PositionText(int x, int y) const;
  // The coordinate read-out: format 0 decimal degrees ("%9.5f %8.5f", or
  // "%10.5f %9.5f" when one is negative), 1 degrees, minutes and seconds
  // ("%3d %2d %5.2f %2d %2d %5.2f"); " H=%f" follows when a height is given.
  static std::string FormatCoordinates(double lon, double lat, int format,
                                       const float* height = nullptr);
  void SetCoordinateFormat(int format) { format_ = format == 1 ? 1 : 0; }
  // Mouse modes: 0 information (drag pans), 1 zoom in (a click zooms in by
  // the zoom step, then 0), 3 record coordinates (each press adds a line of
  // the read-out; a click ends the recording), 5 polygon (each press adds a
  // vertex to the map's polygon; a release within 2 mm of the first vertex
  // closes it: mode 0, a beep and two refreshes of the frame; a closed
  // polygon of two vertices becomes the 12-vertex circle of CircleOf).
  enum { kModeInfo = 0, kModeZoomIn = 1, kModeRecord = 3, kModePolygon = 5 };
  // The circle a polygon of two vertices closes into: 12 vertices around the
  // first, the distance between the two (in degrees) as radius, vertex k at
  // the angle k * pi / 6.
  // The cursors of the polygon mode: open, and within 2 mm of the first
  // vertex (a release there closes the polygon).
  static constexpr Qt::CursorShape kPolygonCursor = Qt::CrossCursor;
  static constexpr Qt::CursorShape kPolygonClosingCursor = Qt::PointingHandCursor;
  static std::vector<QZ_Vector2D> CircleOf(const QZ_Vector2D& centre, const QZ_Vector2D& rim);
  // The zoom list's entry of a level whose view covers span degrees:
  // "Zoom(%02d) %d" whole degrees, "Zoom(%02d) %d'" whole minutes below a
  // degree, "Zoom(%02d) %d''" seconds below a minute.
  static std::string ZoomEntryText(int level, double span);
  void SetMouseMode(int mode, int zoomStep = 1);
  // Mode 1 by zoom levels: the next click goes to that level (at most the
  // base map's last level) and centres the map on the clicked point.
  void ArmLevelZoom(int level);
  bool LevelZoomArmed() const { return mode_ == kModeZoomIn && levelZoom_; }
  int MouseMode() const { return mode_; }
  // The lines recorded in mode 3, each ending in "\r\n".
  std::string& RecordedText() { return recorded_; }
  int CoordinateFormat() const { return format_; }
  // The map's corner is drawn at the logical point (MarginX, MarginY): 1500
  // and -1500 (room for the legends and the title block), or 0 and 0.
  void SetMargins(bool on);
  int MarginX() const { return marginX_; }
  int MarginY() const { return marginY_; }
  // Logical point (page units, as layers keep their objects' positions) of a
  // device point of the view, and back.
  platform::POINT LogicalPoint(int x, int y) const;
  platform::POINT DevicePoint(platform::POINT logical) const;
  int OriginX() const { return panX_; }
  int OriginY() const { return panY_; }
  // A click on no object in the information mode: the document writes the
  // properties page of the map at the device point (x, y) and the frame's
  // HTML pane shows it. False when the point is off the map or the page
  // could not be written.
  bool ShowPropertiesAt(int x, int y);
  // The selected object (the last click's pick), or null; its marker blinks
  // every 200 ms (drawn inverted over the picture in every other phase).
  void Select(QZ_GeoObj* object);
  QZ_GeoObj* Selected() const { return selected_; }
  bool MarkerShown() const { return blinkOn_; }
  // The marker outlines of an object in device points: a square of +-20 page
  // units (at least 3 pixels) around its drawn position; for objects with
  // vertices, projected with the map's own factor: a closed pair the
  // rectangle it spans, a closed outline its polygon, an open line a +-10
  // unit square at each vertex (the first 2048 at most). Empty when the
  // object was not drawn.
  std::vector<QPolygon> MarkerOf(const QZ_GeoObj* object) const;
  // The per-layer pictures the view's picture is made of (tests, bench).
  QZ_MapPictures& Pictures() { return pictures_; }
  // After a zoom or a pan the view shows the last picture scaled or moved at
  // once and draws the layers again when no further zoom or pan came for a
  // moment; true while that preview is shown.
  bool ShowingPreview() const { return preview_; }
  static constexpr int kPreviewMs = 60;
  // Page units of 0.01 mm per screen pixel across and down (the screen's dpi):
  // the map is drawn in those units, so symbols, pens and texts keep their
  // printed sizes on screen.
  double UnitsPerPixelX() const;
  double UnitsPerPixelY() const;

  // Exports of the map. The bitmap is the picture as the view shows it, cut
  // to the map itself while the margins are on; the vector picture (SVG, or
  // PDF) is the whole page drawn by the document's layers. "Con not create
  // DIB!!" when there is no map to copy.
  QImage MapBitmap();
  bool CopyAsDib();
  bool CopyAsEmf();  // the page as SVG on the clipboard
  // The kind is chosen by the path's last three letters: SVG, PDF, BMP or
  // one of the image kit's; "EMF"/"WMF" write SVG under the same stem and
  // say so. An empty path asks. False, after a message, when nothing was
  // written.
  bool SaveToGraphicFile(const std::string& path);
  // The page size of the vector picture in 0.01 mm.
  void PageSize(int* cx, int* cy) const;
  // Printing: the page drawn by the layers on a printer the caller set up;
  // the dialog; the preview.
  bool PrintPage(QPrinter& printer);
  void Print();
  void PrintPreview();
  // The last read-out of the status bar to the clipboard as text.
  void CopyInfo();
  // The context menu's commands: "Copy as DIB", "Copy as EMF", "&Save as
  // BMP/WMF/EMF file", "&Print...", "Pre&view", "Copy Info".
  void FillContextMenu(QMenu& menu);

  // ---- the 8-bit copy, the text font, elevation tiles (MapViewExtra.cpp) ----
  // The picture as an 8-bit DIB whose colour table is the palette (at most
  // 256 entries): every pixel takes the nearest entry (squared RGB
  // distance, the lower index on a tie). Empty, with "Not in true color!!"
  // in why for a picture of fewer than 24 bits, or "Con not create a 8bit
  // DIB!!" when there is no picture or palette or no memory.
  static platform::Dib To8BitDib(const QImage& picture,
                                 const std::vector<platform::COLORREF>& palette,
                                 std::string* why = nullptr);
  // The 256 colours of a layer's palette over its value range; empty when
  // the layer has none.
  static std::vector<platform::COLORREF> PaletteColours(QZ_Gmap* layer);
  // "Copy as 8bit DIB": the shown map converted by the current base image's
  // palette to the clipboard; false after the message when it failed.
  bool CanCopyAs8BitDib() const;
  bool CopyAs8BitDib();
  // The shared text font of the map views (height in screen pixels): every
  // new map view resets it to height -12, weight 400; "Text Font..." asks
  // for another and the maps are drawn again with it. Tests answer the font
  // dialog through the chooser (null: the window).
  static platform::Font& TextFont();
  using FontChooser = bool (*)(platform::Font& font);
  static void SetFontChooser(FontChooser chooser);
  bool ChooseTextFont();
  // The elevation tile of the square degree of a position:
  // "%c%03d%c%03d_*DSM.tif" ('N'/'S', |floor(latitude)|, 'E'/'W',
  // |floor(longitude)|).
  static std::string Aw3dTilePattern(double lon, double lat);
  // "Load AW3D30 DSM (30m DEM)": only while the map's view record spans
  // less than a degree both ways. Asks for the tile of the cursor's square
  // degree and adds it as a layer; true when a layer came in.
  bool CanLoadAw3dTile() const;
  bool LoadAw3dTile();
  // The position under the cursor: the last mouse move over the map or the
  // context menu's point.
  void SetCursorLonLat(double lon, double lat) { cursorLonLat_[0] = lon, cursorLonLat_[1] = lat; }
  double CursorLonLat(int i) const { return cursorLonLat_[i == 1]; }
  // The 8-bit copy, the font and the tile commands of the context menu.
  void FillExtraMenu(QMenu& menu);

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  void Status(const std::string& text, int pane);
  void ApplyTextFont();
  double cursorLonLat_[2] = {0, 0};
  int panX_ = 0, panY_ = 0;  // device position of the map's upper-left corner
  int format_ = 0;           // of the coordinate read-out
  int marginX_ = 1500, marginY_ = -1500;
  int mode_ = kModeInfo, zoomStep_ = 1;
  bool levelZoom_ = false;
  int zoomLevel_ = 0;
  std::string recorded_;
  std::string info_;  // the last read-out
  bool fitted_ = false;
  bool dragging_ = false;
  QPoint pressAt_, lastAt_;
  platform::POINT polygonStart_{0, 0};  // logical point of the polygon's first vertex
  QImage cache_;  // the picture as last composed
  bool dirty_ = true;
  QZ_MapPictures pictures_;
  // The preview: cache_ drawn scaled by previewScale_ and moved by
  // previewT_ until the timer fires. A zoom by k about f and a pan by d
  // compose with what is shown already.
  void PreviewZoom(double k, double fx, double fy);
  void PreviewPan(int dx, int dy);
  void StartPreview();
  bool preview_ = false;
  double previewScale_ = 1, previewTx_ = 0, previewTy_ = 0;
  class QTimer* redraw_ = nullptr;
  class QTimer* blink_ = nullptr;
  QZ_GeoObj* selected_ = nullptr;
  bool blinkOn_ = false;
};
