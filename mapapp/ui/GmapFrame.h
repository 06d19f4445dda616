#pragma once
// The frame of a map document: five tabbed pane groups (left: overview and
// layer tree, map and layer options, geo objects; right: the 2-D map, 3-D
// map and data sheet above, the HTML page, section, graphs and calculator
// below), the frame's commands (add layers, zoom, save the map file) and the
// pane accessors the framework's panes use.
#include <QPointer>
#include <string>
#include <vector>

#include "app/QZ_Frame.h"

class CTerrovaDoc;
class CTerrovaView;
class CLayerTreeView;
class CMapLayerOptView;
class CGmapOutView;
class CGmap3Dview;
class CGridSldObjView;
class CGridView_Calculator;
class QZ_GeoObj;
class CGridViewData;
class CGraphView;
class QSplitter;
class QTimerEvent;
class QTabWidget;
class QWidget;
class QDialog;
struct QZ_FaultRecord;

// Command ids of the map frame.
enum : int {
  ID_MAP_ADD_LAYER = 33010,
  ID_MAP_ZOOM_IN = 33011,
  ID_MAP_ZOOM_OUT = 33012,
  ID_MAP_ZOOM_FIT = 33013,
  ID_MAP_LAYER_UP = 33014,
  ID_MAP_LAYER_DOWN = 33015,
  // The statistics of the active point-set layer.
  ID_MAP_EQ_STATISTICS = 33016,
  ID_MAP_MARGINS = 69,      // margins of the map view on or off
  ID_MAP_REFRESH = 940,     // "Refresh the map"
  ID_MAP_RECORD = 950,      // "Record"
  ID_MAP_POLYGON = 1150,    // "Polygen mode"
  ID_MAP_ZOOM_LIST = 7270,  // "Zoom list"
  ID_MAP_ADD_ITEM = 7110,   // "&Add a map item"
  // The map view's picture exports and its read-out.
  ID_MAP_COPY_DIB = 7210,      // "Copy as DIB"
  ID_MAP_COPY_EMF = 7200,      // "Copy as EMF"
  ID_MAP_SAVE_PICTURE = 7070,  // "&Save as BMP/WMF/EMF file"
  ID_MAP_COPY_INFO = 1870,     // "Copy Info"
  ID_MAP_HOME = 6680,          // "&Home of Lunavex"

  ID_MAP_SAVE_TERRAIN_LEM = 6840,    // "Save Terrain to LEM"
  ID_MAP_ADD_TERRAIN_FOLDER = 1590,  // "Add an local folder to &Terrain layer"
  ID_MAP_ADD_OBJECT = 7230,          // "Add object"
  ID_MAP_EDIT_OBJECT = 1860,         // "Edit"
  // The map view's modes, position and context-menu commands.
  ID_MAP_SECTION = 860,         // "Define section"
  ID_MAP_MOVE_DEFAULT = 1810,   // "Move > Default"
  ID_MAP_FORMAT_DECIMAL = 630,  // "DDD.DDDD"
  ID_MAP_FORMAT_DMS = 620,      // "DDD mm ss.ss"
  ID_MAP_SEND_POSITION = 2010,  // "Send LO, LA"
  ID_MAP_WEB_MAP = 6660,        // "Web map" (the outside web map at the cursor)
  ID_MAP_HINTS = 1650,          // "Hints?"
  // The shown picture, the terrain raster, the view pattern, the playback.
  ID_MAP_SHOW_NORMAL = 640,     // "Show normal image"
  ID_MAP_SHOW_PROCESSED = 610,  // "Show masked/shaded/3D image"
  ID_MAP_SMOOTH_TERRAIN = 840,  // "Smooth Terrain Layer"
  ID_MAP_VIEW_PATTERN = 7280,   // "Quick change of view pattern"
  ID_MAP_PLAYBACK = 33111,      // "Play back"
  ID_MAP_COPY_DIB8 = 7220,      // "Copy as 8bit DIB"
  ID_MAP_TEXT_FONT = 1020,      // "Text Font..."
  ID_MAP_LOAD_AW3D30 = 32829,   // "Load AW3D30 DSM (30m DEM)"
  // The main frame's windows dialog, customising, looks and help page.
  ID_MAP_WINDOWS = 6000,               // "&Windows..."
  ID_MAP_CUSTOMIZE = 6210,             // "Customize..."
  ID_MAP_LOOK_FIRST = 6230,            // "&Application Look" entries 6230 to 6310
  ID_MAP_LOOK_WIN_XP = 6230,           // "&Themed"
  ID_MAP_LOOK_WINDOWS = 6240,          // "&Classic"
  ID_MAP_LOOK_VS_2005 = 6250,          // "S&tudio"
  ID_MAP_LOOK_OFF_XP = 6260,           // "&Flat"
  ID_MAP_LOOK_OFF_2007_SILVER = 6270,  // "S&ilver"
  ID_MAP_LOOK_OFF_2007_BLUE = 6280,    // "&Blue"
  ID_MAP_LOOK_OFF_2007_BLACK = 6290,   // "B&lack"
  ID_MAP_LOOK_OFF_2007_AQUA = 6300,    // "&Aqua"
  ID_MAP_LOOK_OFF_2003 = 6310,         // "&Soft"
  ID_MAP_LOOK_LAST = 6310,
  ID_MAP_FILES_SUPPORTED = 32826,  // "Files supported by Lunavex_Map"
  ID_MAP_HELP_TEST = 780,          // "&Help > Test"
  ID_MAP_SACS_TO_GSE = 6540,       // "SACs to GSE(2.1).."
  ID_MAP_SACS_TO_WIN = 6530,       // "SACs to Win.."
  ID_MAP_SACS_TO_WIN32 = 6520,     // "SACs to Win32.."
  ID_MAP_SEED_TO_GSE = 6500,       // "SEED to GSE(2.1).."
  ID_MAP_SEED_TO_WIN = 6490,       // "SEED to Win.."
  ID_MAP_SEED_TO_WIN32 = 6480,     // "SEED to Win32.."
  ID_MAP_SEED_TO_SAC = 32828,      // "SEED to SAC.."
  ID_MAP_SACS_TO_SACEX = 32832,    // "SACs to SACex"
  ID_MAP_PART_GRD = 32836,         // "&Utility > Parting large GRD file"
  ID_MAP_FILE_UTILITIES = 1670,    // "&Utility > File utilities..."
  ID_MAP_PHOTO_INDEX = 660,        // "Index photoes in a folder"
  ID_MAP_HTML_PAGES = 1830,        // "Create HTML Pages"
  ID_MAP_COULOMB_PROJECT = 7090,   // "Create Lunavex_CFS <XML> file"
  // "ImageViwer files for all meshes of the MaskImage"
  ID_MAP_MESH_PAGES = 1450,         // "Htm files"
  ID_MAP_MESH_VIEWER_PAGES = 1440,  // "Htm files(ImageViewer)"
  ID_MAP_MESH_GIFS = 1460,          // "GIF files"
  ID_MAP_MESH_JPGS = 1430,          // "JPG files"
  // "&Utility > &Advaced"
  ID_MAP_CORRELATION_INTEGRAL = 1990,  // "Correlation Int. of point objects"
  ID_MAP_BOX_COUNTING = 1910,          // "N-r of Line Objects"
  ID_MAP_GAP_DISTRIBUTION = 1980,      // "D-r of Line Objects"
  ID_MAP_PALETTE_STATISTICS = 1900,    // "Statistics"
  ID_MAP_MOSAIC_2 = 1960,
  ID_MAP_MOSAIC_4 = 1940,
  ID_MAP_MOSAIC_8 = 1920,
  ID_MAP_MOSAIC_16 = 1970,
  ID_MAP_MOSAIC_32 = 1950,
  ID_MAP_MOSAIC_64 = 1930,
  ID_MAP_DEM2LEM = 670,  // "&Utility > DEM(GSI)->LEM"
  ID_MAP_XYZ2LEM = 650,  // "&Utility > XYZ->LEM"

  // Folders as meshed base images and the meshed base image's DLG options.
  ID_MAP_ADD_BASE_IMAGE_FOLDER = 1600,  // "Add an local folder to &Base Image layer"
  ID_MAP_ADD_FOLDER = 7100,             // "Add a folder"
  ID_MAP_DLG_HATCHING = 1690,           // "DLG option > Hatching"
  ID_MAP_DLG_PATTERN = 1230,            // "DLG option > Pattern"
  ID_MAP_DLG_HATCHING_PATTERN = 1680,   // "DLG option > Hatching+pattern"
  ID_MAP_DLG_LINE = 1770,               // "DLG option > Line"
  ID_MAP_DLG_AREA = 1780,               // "DLG option > Area"
  ID_MAP_DLG_AREA_LINE = 1760,          // "DLG option > Area+Line"
};

class CGmapFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CGmapFrame(QWidget* parent = nullptr);
  ~CGmapFrame() override;

  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  void UpdateViews(long hint) override;
  void RedrawPanes() override;
  platform::WebView* GetHtmlPane(int activate) override;
  void ShowHtmlPane(int invalidate) override;
  void ShowLayerOptions(int refresh) override;
  void AddResultObject(QZ_Gmap* layer, int keepLast) override;
  // The sheet and graph panes and the document's result table
  // (GmapFrameSheet.cpp). ShowTable lays the right panes out as view
  // pattern 0 ("Half") and shows the table in the "Sheet" pane, linked to
  // the "X-Ys graph" pane, and in the graph; both pages come to the front.
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  CGridViewData* GetSheetPane(bool activate) const;
  // The right-lower page of the section (0), graph (1) and space-time (2)
  // panes: one further on when the frame has its HTML pane.
  int LowerPaneIndex(int pane) const { return html_ ? pane + 1 : pane; }

  // The five pane groups, in the order left-upper, left-middle, left-lower,
  // right-upper, right-lower.
  enum Group { kLeftUpper, kLeftMiddle, kLeftLower, kRightUpper, kRightLower, kGroupCount };
  QTabWidget* PaneGroup(int group) const {
    return group >= 0 && group < kGroupCount ? groups_[group] : nullptr;
  }
  // The page of a group; with activate it becomes the group's shown page.
  QWidget* Page(int group, int page, bool activate) const;
  CLayerTreeView* GetTreePane(bool activate) const;
  CTerrovaView* GetMapPane(bool activate) const;
  CMapLayerOptView* GetLayerOptionsPane(bool activate) const;
  // The "Map" page (the map options sheet) and the "Section" page.
  class CMapOptView* GetMapOptionsPane(bool activate) const;
  class CMapSectView* GetSectionPane(bool activate) const;
  // Brings the "Map" page forward; with refresh its values follow the map.
  void ShowMapOptions(int refresh) override;
  int IsMapOptionsActive() const;
  // "Outview" (left-upper page 0), "Sld GeoObj" (left-lower page 0), "?-T"
  // and "GeoCalculator" (right-lower pages after the graph).
  CGmapOutView* GetOutViewPane(bool activate) const;
  CGridSldObjView* GetGeoObjectPane(bool activate) const;
  CTPSView* GetTpsPane(int activate) override;
  // The "?-T" page to the front, drawing plot kind mode of its series.
  void SetTpsMode(int mode) override;
  // "3D" (right-upper page 1); its render callback is switched off.
  QZ_glView* Get3DPane(int activate) override;
  CGridView_Calculator* GetCalculatorPane(bool activate) const;
  // The objects a pick found: the document's clicked object and the list.
  void ShowGeoObjects(QZ_GeoObj* head);

  // Asks for one file ("Add Terrova file!") and adds it to the map; a file
  // the map does not take gets "<path>: Fail to Load !".
  void AddMapItem();
  // A deeper level than the base map's current one arms the map view's
  // zoom for the next click; a coarser level changes the base map at once
  // (CBaseMap::SetZoomLevel: its record widens about its middle), the view
  // shows the new record and the map is refreshed; the current level does
  // nothing.
  void GoToZoomLevel(int level);
  // The tool dispatcher: 90 the Coulomb options dialog on the engine of the
  // map's Coulomb layer (the engine takes a copy of the map's projection
  // when it has none), 91 the earth-model dialog on the map's earth model,
  // 92 the event layer's working sheet, 95 the statistics dialog on the
  // active layer, 96 the simulated-events layer "SimEqs_ETAS" filled from
  // the active point-set layer. Each dialog code replaces the dialog of its
  // slot with a fresh one; other codes do nothing.
  void OpenEqStatistics(int code) override;
  QDialog* StatisticsDialog() const;
  // The Coulomb options and earth-model dialogs (null until opened).
  class CDlgCLBin* CoulombOptionsDialog() const;
  QDialog* EarthModelDialog() const { return earthDialog_; }
  // Code 96 (GmapFrameTools.cpp): 1 when the simulated-events layer took
  // the active layer's events, 0 when that layer is no point-set layer.
  int FillPointProcessLayer();
  // The open tool dialogs' sheets set up again for this frame (a layer's
  // kQZ_RefreshFrame): the Coulomb options sheet is set up again, the
  // statistics dialog is attached anew; the earth-model dialog and the
  // event layer's working sheet (whose own buttons run layer commands that
  // ask for this refresh) are left alone.
  void RefreshToolDialogs();
  // The seismic-event layer's working sheet ("Working Sheet.."), null before.
  QDialog* PhaseSheet() const { return phaseSheet_; }

  CTerrovaView* MapView() const { return map_; }
  CLayerTreeView* LayerTree() const { return tree_; }
  // Adds files (the add command asks for them) as layers of the map.
  int AddFiles(const std::vector<std::string>& paths);
  // The clipboard text of n recorded points: a MIF polyline clause.
  static std::string RecordedPolyline(const std::string& recorded);
  // Files dropped on the frame's panes (the map view adds its own drops):
  // one opens as a map, 2 to 1023 go to the application's file-name list
  // and make one map of them ("@@DROP@@"), more are refused.
  void OnDropFiles(const std::vector<std::string>& paths);
  // "Save Terrain to LEM": asks for a LEM file and writes the map's terrain
  // raster to it (4-byte samples when the name holds "float").
  void SaveTerrainToLem();
  // "Add an local folder to &Terrain layer": asks for a folder ("Select a
  // folder") and adds its LEM and DEM files as one terrain layer.
  void AddTerrainFolder();
  // "Add an local folder to &Base Image layer" and "Add a folder": the
  // same question; the folder's LEM, DEM and palette files become one meshed
  // elevation image of the base images.
  void AddBaseImageFolder();
  void AddFolder();
  // The commands above and the "DLG option" commands of the document's
  // meshed base image: its palette's draw mode (hatching, pattern, both;
  // only for palettes with patterns) and its option row 0 (line, area,
  // both; only for images whose aux value has bit 8).
  void AddMeshedCommands();

  // The map view's picks and panning (MapModes.cpp).
  // One snap step of the base map east (1), south (2), west (4), north (8),
  // sums for corners; 0 back to the first level at the map's north-west
  // corner. When the map moved it is refreshed (command 940): 1, else 0.
  int PanMap(int flags);
  // A picked point: the layer options pane and an open statistics dialog
  // take it.
  void SetLocation(double lon, double lat);
  // Strike, dip and rake in degrees into the receiver fault of the map's
  // Coulomb engine (as radians); the record, or null without an engine.
  QZ_FaultRecord* SetReceiverMechanism(float strike, float dip, float rake);
  // The two end points of a section: the layers' point-pair rows, the
  // current terrain's, the layer options pane and an open statistics dialog.
  void SetSectionLonLat(const QZ_Vector2D& p0, const QZ_Vector2D& p1) override;
  // The outside web map's page of a position: the base address (setting
  // "Settings/WebMap", http or https only) + "m/" + "%7.4f_%8.4f_5/" of
  // latitude and longitude.
  static std::string WebMapAddress(double lon, double lat);
  static std::string WebMapBase();
  // The hint page of the map view under the web base address.
  static constexpr const char* kMapViewHints = "Map_view.htm";

  // The main toolbar's view-pattern choice (CMapMainFrame::ViewPatternList):
  // the right pane groups' upper row gets half of the two rows' height for
  // entry 0, four fifths for entry 1, one fifth for any other; nothing
  // without the list or a chosen entry.
  void ApplyViewPattern();
  // The upper row's height of a view pattern for the rows' total t.
  static int ViewPatternUpperHeight(int selection, int t);
  QSplitter* RightSplitter() const { return right_; }
  // Shows the map's plain picture (1) or the picture the terrain shaded (2).
  void ShowPicture(int which);
  // The playback of the active catalogue layer: started, the layer is
  // hidden and a tick comes after 1000 ms; each tick beeps for the next
  // event and comes again after 600 ms; after the last event the layer is
  // shown again. Started again while it runs, it stops and shows the layer.
  void TogglePlayback();
  // A tick of a frame timer (the playback's when the id is its timer's).
  void OnTimer(int id);
  int PlaybackTimer() const { return playbackTimer_; }
  // The map view's 8-bit copy, text font and elevation-tile commands with
  // their enabling (MapViewExtra.cpp).
  void AddViewExtraCommands();
  // "Index photoes in a folder" (GmapFramePhotos.cpp): the hint page, the
  // right panes' upper row one fifth high, a folder asked for and its photo
  // index written and shown in the " Html " pane.
  void AddPhotoCommands();
  void IndexPhotos();
  // "Create HTML Pages" and "Create Lunavex_CFS <XML> file"
  // (GmapFrameExport.cpp). The map view hands its picture to the document
  // first. WriteHtmlPages asks for relative links and the frameset file,
  // writes the pages (many of them on the worker thread) and shows the
  // menu page; WriteCoulombFile asks for the
  // project file, writes it and hands it to "Lunavex" (started when it is
  // not running). False when nothing was written.
  void AddExportCommands();
  // The per-mesh sets of the current terrain layer (GmapFrameMeshSets.cpp):
  // the pages of every mesh image into an asked folder (a message says how
  // many), and the map picture of every mesh's box as GIF or JPG files
  // named by the mesh numbers (a press or key between two meshes asks
  // whether to cancel). The number written.
  void AddMeshSetCommands();
  int WriteMeshPageSet(bool imageViewer);
  int WriteMeshPictures(const std::string& extension);
  // Exports of this many object pages or more are written on the worker
  // thread (read-out, Stop); smaller ones at once.
  static constexpr long kHtmlPagesOnWorker = 2000;
  bool WriteHtmlPages();
  // The export's end on the window's thread: the failure said, or the menu
  // page shown in the " Html " pane.
  bool EndHtmlPages(const std::string& path, bool ok, const std::string& error);
  bool WriteCoulombFile();
  // The clicked object's link: a web page (kind 5) opens in the browser
  // (http and https only) or, a local page, in the " Html " pane; a map file
  // (kind 6) opens as a map after the user agreed; any other object shows
  // its page (fields and linked file) in the pane. Programs named in data
  // are never started. The object, or null.
  QZ_GeoObj* OpenObjectLink(QZ_GeoObj* object, const std::string& layerTitle);
  // Shows a page: in the " Html " pane unless external (or without a pane),
  // else through the browser or the desktop (local documents of known kinds).
  void ShowLink(const std::string& text, bool external);
  // The title the main program listens under ("Lunavex"; tests set their own).
  static std::string& MainProgramTitle();
  // The map view's picture as the document's shown picture.
  bool HandPictureToDocument();

protected:
  // "Add object" (7230): the map view's add-object mode on, or off when it
  // is on; enabled while the active layer holds an object.
  void AddObjectCommands();
  void timerEvent(QTimerEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  void AddViewModeCommands();
  QSplitter* splitter_ = nullptr;
  QSplitter* left_ = nullptr;
  QSplitter* right_ = nullptr;
  QTabWidget* groups_[kGroupCount] = {};
  CTerrovaView* map_ = nullptr;
  CLayerTreeView* tree_ = nullptr;
  CMapLayerOptView* options_ = nullptr;
  CGmapOutView* outView_ = nullptr;
  CGridSldObjView* geoObjects_ = nullptr;
  CTPSView* tps_ = nullptr;
  CGmap3Dview* view3d_ = nullptr;
  CGridView_Calculator* calculator_ = nullptr;
  platform::WebView* html_ = nullptr;
  QPointer<QDialog> statDialog_;
  // The event layer's working sheet.
  QPointer<QDialog> phaseSheet_;
  // Tool codes 90 and 91 (GmapFrameTools.cpp).
  QPointer<QDialog> coulombDialog_;
  QPointer<QDialog> earthDialog_;
  void OpenCoulombOptions();
  void OpenEarthModelDialog();
  int playbackTimer_ = 0;  // the playback's timer, 0 while none runs
  void RegisterPictureCommands();
};
