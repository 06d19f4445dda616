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
#include "platform/DCTypes.h"
#include "platform/Dib.h"
#include "platform/ui/View.h"

namespace platform {
struct Font;
}  // namespace platform
class CTerrovaDoc;
class QZ_GeoObj;
class QZ_Gmap;
class QZ_Vector2D;
class QMenu;
class QScrollBar;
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
  // The picture as last composed (null before the first).
  const QImage& LastPicture() const { return cache_; }
  // Fits the base map's view record into the view; keepLevel keeps the
  // base map's zoom level (else the level nearest the fitted scale).
  void ZoomFit(bool keepLevel = false);
  // ---- zoom levels of the base map (MapZoomRecord.cpp) ----
  // The zoom-in click at a device point: the base map goes the zoom step
  // deeper (an armed level: to that level) with its view record centred
  // there (CBaseMap::ZoomAt), the frame refreshes the map and the view
  // shows the new record. Nothing at the last level. 1 when zoomed.
  int ZoomInClick(int x, int y);
  // The view after the base map's view record changed: the record fitted
  // into the view at the base map's level, drawn again.
  void ShowViewRecord();
  // Zooms by factor about the device point (x, y).
  void ZoomAt(double factor, int x, int y);
  void Pan(int dx, int dy);
  // Scroll bars appear while the page (the map with its margins and
  // legends) reaches beyond the view; they move the page as a pan does.
  QScrollBar* HorizontalBar() const { return hbar_; }
  QScrollBar* VerticalBar() const { return vbar_; }
  void UpdateScrollBars();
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
  // Mouse modes: 0 information (drag pans), 1 zoom in (a click takes the
  // base map the zoom step's levels deeper there, then 0), 3 record
  // coordinates (each press adds a line of the read-out; a click ends the
  // recording), 5 polygon (each press adds a vertex to the map's polygon;
  // a release within 2 mm of the first vertex closes it: mode 0, a beep
  // and two refreshes of the frame; a closed polygon of two vertices
  // becomes the 12-vertex circle of CircleOf).
  // 2 adds an object: a release adds a copy of the active layer's last
  // object there (AddObjectAt), then 0.
  // 4 section: press, drag and release define a section from the press to
  // the release position (the frame's SetSectionLonLat), then 0.
  enum {
    kModeInfo = 0,
    kModeZoomIn = 1,
    kModeAddObject = 2,
    kModeRecord = 3,
    kModeSection = 4,
    kModePolygon = 5
  };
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
  // base map's last level) with the view record centred on the clicked
  // point.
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
  // The object's page in the frame's HTML pane.
  bool ShowObjectPage(const QZ_GeoObj* object);
  // What a click on an object does: its page in the HTML pane, then its
  // linked file or page opened once the user agreed.
  void ActOnObject(QZ_GeoObj* object);
  // The selected object (the last click's pick), or null; its marker blinks
  // every 200 ms (drawn inverted over the picture in every other phase).
  // Layers may remake their objects when they draw (catalogues place their
  // labels anew), so the selection is looked up in the document's layers
  // before it is used and given up when no layer holds it any more.
  void Select(QZ_GeoObj* object);
  QZ_GeoObj* Selected();
  bool MarkerShown() const { return blinkOn_; }
  // The marker outlines of an object in device points: a square of +-20 page
  // units (at least 3 pixels) around its drawn position; for objects with
  // vertices, projected with the map's own factor: a closed pair the
  // rectangle it spans, a closed outline its polygon, an open line a +-10
  // unit square at each vertex (the first 2048 at most). Empty when the
  // object was not drawn.
  std::vector<QPolygon> MarkerOf(const QZ_GeoObj* object) const;
  // How many map views are inside their paint at the moment, and the most
  // at once so far (a paint inside a paint would render the map twice).
  static int PaintDepth();
  static int DeepestPaint();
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
  // The KML document of the map with the map picture beside it (its path
  // with "jpg"), opened in the desktop's viewer; the point text of the
  // shown layers. An empty path asks; false when nothing was written.
  bool ExportKml(const std::string& path);
  bool ExportPointText(const std::string& path);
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

  // Objects. The release of the add-object mode at a device point: a copy
  // of the last object of the document's active layer, placed at the
  // point, is appended to that layer and the object dialog opens on it; OK
  // keeps it (the map is modified and the views update their layers),
  // cancel takes the layer's last object out again. 1 kept, 0 cancelled,
  // -1 nothing added (no active layer, a layer without objects, a point
  // off the map).
  int AddObjectAt(int x, int y);
  // The object under a device point (the document's hit test, which makes
  // its layer the picked one), noted as the hovered object when the context
  // menu opens.
  void NoteHovered(int x, int y);
  QZ_GeoObj* Hovered() const { return hovered_; }
  // "Edit" (1860) opens the object dialog on the picked layer and the
  // hovered object; it is enabled only while the hovered object is the
  // selected one and the picked layer holds it.
  bool CanEditHovered() const;
  void EditHoveredObject();
  // The context menu's object commands: the frame's "Add object" (7230)
  // and "Edit" (1860), enabled and checked as their update handlers say.
  void FillObjectMenu(QMenu& menu);
  // ---- edge panning, hovered objects, rubber lines (MapModes.cpp) ----
  // Where a map-relative logical point (x right, y up from the map's
  // north-west corner) lies outside a drawn map of w x h units: 4 left of
  // it, 8 above, 1 right, 2 below, sums for corners; 0 inside.
  static int EdgeFlags(double x, double y, double w, double h);
  // The edge flags of a device point of the view: outside the map's drawn
  // rectangle on screen (with margins the legends' column right of the map
  // counts as the map's).
  int EdgeFlagsAt(int x, int y) const;
  int EdgeFlagsNow() const { return edgeFlags_; }
  static constexpr int kLegendColumn = 3000;
  // The cursors: edge panning by flags (horizontal, vertical and the two
  // diagonal resize arrows), hovered objects by their kind code (0 to 6,
  // larger codes as 0), the section mode.
  static Qt::CursorShape EdgeCursor(int flags);
  static Qt::CursorShape ObjectCursor(int kind);
  static constexpr Qt::CursorShape kSectionCursor = Qt::CrossCursor;
  // The rubber line of modes 3, 4 and 5 while the left button is down
  // (device points), and the press cross of modes 3 and 5. Drawn inverted
  // over the picture; the layers are not drawn again for them.
  bool RubberShown() const { return rubber_; }
  bool CrossShown() const { return cross_; }
  QPoint RubberAnchor() const { return pressAt_; }
  QPoint RubberEnd() const { return rubberEnd_; }
  // Half the press cross in device pixels: 10 logical units, at least 3.
  int CrossHalf() const;
  // Longitude and latitude under the cursor (the last move or context menu)
  // and of the last left press.
  double CursorLon() const { return cursor_[0]; }
  double CursorLat() const { return cursor_[1]; }
  // The press of a hovered object whose information text holds "F1(": the
  // three numbers after it (strike, dip, rake in degrees) become the
  // receiver fault of the map's Coulomb engine and the press position the
  // frame's location. False when the text has no such numbers.
  bool PressOnObject(QZ_GeoObj* object, double lon, double lat);
  // Reads strike, dip and rake after "F1(" (up to the closing bracket).
  static bool ReadMechanism(const std::string& text, float out[3]);
  // The context menu's coordinate format, position, web map, hints and
  // "Move > Default" entries.
  void FillModeMenu(QMenu& menu);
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
  // "&Utility > &Advaced" (MapViewAnalyses.cpp): the generalised
  // correlation integrals of the first shown point layer (km), the box
  // counts and gap lengths of the drawn lines, the area share per legend
  // colour of the current base image (weighted by cos latitude) written as
  // MFR and PSDATA01 texts to a file the user names, and the mosaic of
  // n x n blocks over the shown picture (until the next rebuild). Each
  // returns the path written (empty when nothing was). The correlation
  // integrals of more than kCorrelationOnWindow points run as a job (pairs
  // of all points: 45 s at 100 000) and write their file when it ends (then
  // the call returns empty).
  std::string CorrelationIntegral(const std::string& path = {});
  static inline std::size_t kCorrelationOnWindow = 3000;
  std::string BoxCounting(const std::string& path = {});
  std::string GapDistribution(const std::string& path = {});
  std::string PaletteAreaStatistics(const std::string& path = {});
  bool Mosaic(int block);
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
  void SetCursorLonLat(double lon, double lat) { cursor_[0] = lon, cursor_[1] = lat; }
  double CursorLonLat(int i) const { return cursor_[i == 1]; }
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
  void AddObjectCommands();
  // The object under the cursor: at the last move in the information mode,
  // and where the context menu opened.
  QZ_GeoObj* hovered_ = nullptr;
  void ApplyTextFont();
  int panX_ = 0, panY_ = 0;  // device position of the map's upper-left corner
  int format_ = 0;           // of the coordinate read-out
  int marginX_ = 1500, marginY_ = -1500;
  int mode_ = kModeInfo, zoomStep_ = 1;
  bool levelZoom_ = false;
  int zoomLevel_ = 0;
  std::string recorded_;
  std::string info_;  // the last read-out
  bool fitted_ = false;
  // The map is refitted when the view's size changes, until a zoom or pan
  // of the user's own (the last fit's kind: whole map or view record).
  bool autoFit_ = true, autoKeepLevel_ = false;
  // The main frame's zoom list shows this map's level (when its map is active).
  void ShowLevelInZoomList();
  bool dragging_ = false;
  QPoint pressAt_, lastAt_;
  platform::POINT polygonStart_{0, 0};  // logical point of the polygon's first vertex
  QImage cache_;                        // the picture as last composed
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
  QScrollBar *hbar_ = nullptr, *vbar_ = nullptr;
  bool settingBars_ = false;
  int pageRight_ = 0, pageBelow_ = 0;  // the legends' and title's room of the last fit
  void ScrollTo(int value, bool horizontal);
  QZ_GeoObj* selected_ = nullptr;
  bool blinkOn_ = false;
  // Edge panning, hovering, the rubber line (MapModes.cpp).
  bool PositionAt(int x, int y, double* lon, double* lat) const;
  QZ_GeoObj* ObjectUnder(QPoint at) const;
  void UpdateModeCursor(QPoint at);
  void PaintOverlay(class QPainter& p);
  int edgeFlags_ = 0;
  bool rubber_ = false, cross_ = false;
  QPoint rubberEnd_;
  double cursor_[2] = {0, 0};
  double press_[2] = {0, 0};
  bool pressSet_ = false;
};
