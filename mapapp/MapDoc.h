#pragma once
// The map document of the map program: a base map and three layer lists
// (base images, terrain, object maps), read from a map file or built around
// a data file; files are added as layers through the registry of layer
// kinds; the document renders itself onto any device context.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/QZ_Doc.h"
#include "maplayers/Gmap.h"

namespace platform {
class DC;
class JobControl;
struct Font;
}  // namespace platform
class CBaseMap;
class QZ_Dem;
class QZ_GmapTerrain;
class QZ_GeoObj;
class QZ_GmapSeisEvt;
class QZ_GmapPs_EQ;
class QZ_Vector2D;
class QZ_GmapSeisNet;
class QZ_GmapEarth;
class QZ_GmapCoulomb;
class QZ_SourcePar;
class QZ_WaveDataSAC_Ex;
class QZ_GmapProfile;
class QZ_WaveData;
struct QZ_MapText;
struct QZ_EqEvent;
struct QZ_MapEntry;

// Update hints the map document sends to its views.
enum : long {
  kMapHintRedraw = 0x1,          // the map picture changed
  kMapHintLayers = 0x80,         // layers were added, removed or reordered
  kMapHintAddedFile = 0x1081,    // a file came in as a layer (hand-over, drop)
  kMapHintTree = 0x800,          // the layer tree reloads (the base map's level changed)
  kMapHintSection = 0x10A1,      // a section was added
  kMapHintStations = 4096,       // the station layer was made
  kMapHintEventWaves = 0xF0000,  // an event's waveforms were loaded
};

// One drawing step of a rendering: RenderMap draws them in the order that
// RenderSteps gives, and views that keep a picture per step draw only the
// steps that changed.
struct QZ_RenderStep {
  enum Kind {
    kTerrainImage = 0,
    kBaseImage = 1,
    kBaseMap = 2,
    kObjectMap = 3,
    kUserPolygon = 4,
    kLegends = 5,  // legends right of the map and the title block below it
    kGrid = 6,     // the graticule, its labels, the frame and the scale bar
    kSections = 7  // the section lines "A", "B", ... over the object maps
  };
  Kind kind = kBaseMap;
  QZ_Gmap* layer = nullptr;  // the layer of base-image and object-map steps
  // Line-graph passes: 2 the areas (with the other base images), 1 the lines
  // (over all base images); 0 a layer drawn whole.
  int dlgPass = 0;
};

// One layer of a list with the section line and path it came from, so that
// the map file is written back as it was read.
struct QZ_MapLayer {
  std::unique_ptr<QZ_Gmap> layer;
  std::string section;  // e.g. "[OBJ_MAP]"
  std::string path;     // as written in the map file
  std::string title;    // as written in the map file
  std::string kind;     // the layer kind's name
  // The option rows (value, second value) the layer had when it was made:
  // the map file stores the rows that differ from them.
  std::vector<std::pair<double, double>> defaults;
};

// A section line of the map: end points in degrees, width and depth in
// metres, dip in degrees, named "A", "B", ... in order of addition.
// Each section is a profile layer ("_new_") over its plane, with a grid of
// 10 by 10 nodes, that the section view draws.
struct QZ_MapSection {
  std::string name;
  double lo1 = 0, la1 = 0, lo2 = 0, la2 = 0;
  float width = 0, depth = 0;
  double dip = 90;
  std::shared_ptr<QZ_GmapProfile> profile;
};

class CTerrovaDoc : public QZ_Doc {
public:
  CTerrovaDoc();
  ~CTerrovaDoc() override;

  enum List { kBaseImages = 0, kTerrain = 1, kObjectMaps = 2, kListCount = 3 };
  static constexpr int kMaxBaseImages = 12;
  static constexpr int kMaxTerrains = 4;

  // A new map: the whole world, the hint to connect the online data base
  // as its title and the help page on that as its linked page.
  bool OnNewDocument() override;
  // Map files, single layer files and the pseudo names of the menus and
  // drops ("FRACT00#", "@@DROP@@", ...; "ONLINE#01".."ONLINE#11" read the
  // online map files below the web base address); pseudo names whose maps
  // need parts the program does not have yet are refused with a message.
  bool OnOpenDocument(const std::string& path) override;
  // Pseudo names and web addresses keep no path (so every one opens a new
  // map, saving asks for a local name and the recent-file list never holds
  // them); a map read from the web keeps its "...ON LINE..." title.
  void SetPathName(const std::string& path, bool addToRecent = true) override;
  static bool IsPseudoName(const std::string& path);
  // A date-named WIN file: its name ends in a dot and three two-digit
  // numbers (".%2d%2d%2d", each number may be one digit after a blank).
  static bool IsDateNamedWinFile(const std::string& name);
  // The world map of "Empty World" (mode 0) over the box: the base map
  // (depth range 1 to the box's width when it is narrower than 181 degrees,
  // else none) and a hidden empty image layer "Null" in the base images,
  // which the map file never lists. Mode 2 (the fractal world) adds the
  // pattern layer "Fractal Graph" and the synthetic "Fractal Terrain",
  // which the map file does not list either. 1 made, 0 not.
  int MakeFractalWorld(double west, double east, double south, double north, int mode);
  // The kind name of the placeholder image layer of an empty world.
  static constexpr const char* kPlaceholderKind = "placeholder";
  // The map of several dropped files (the application's dropped-file list,
  // ending at its first empty entry): their grids as one meshed elevation
  // image when a palette file is among them, the other elevation files as
  // terrain layers, in a box rounded outward to whole degrees. 1 made, 0
  // (after a message) when neither finds data.
  int OpenDroppedFilesAsMap(const std::string& path);
  // A grid or simulator results file (*.xyz, *.sav, "mesh." grids) as a
  // map: the layer among the base images, a base map over its box rounded
  // out to whole degrees, titled with the path. 1, or 0 after a message.
  int OpenMeshAsMap(const std::string& path);
  // The program's folder (ends with its separator) and the application's
  // list of dropped file names, given by the application at start-up.
  static void SetProgramFolder(const std::string& folder);
  static void SetDroppedFiles(const std::vector<std::string>* names);
  // The dropped names up to the first empty entry.
  static std::vector<std::string> DroppedFileNames();
  // A waveform file (or "*SACS*", the dropped SAC set) as a world map with
  // the station and event layers: asks for a velocity model for the earth
  // model (Cancel keeps the default), reads the file into the event layer
  // and, for a ".sacs" set, asks for further sets until cancelled. 1 read,
  // 0 when the file gave no trace (no base map is made then).
  int OpenWaveformsAsMap(const std::string& path);
  // ---- the empty or chosen map of "URL#" (MapNew.cpp) ----
  // What the New dialog is given (the box) and gives back.
  struct NewMapChoice {
    float west = -180, east = 180, south = -90, north = 90;
    int choice = 0;        // 0 an empty map, 1 the fractal world, 2 an online data base
    std::string fileName;  // the online data base's map file (in the program folder)
    std::string text;      // the dialog's free text
  };
  // Shows the New dialog (told whether the map shows a picture); false on
  // Cancel. The map program installs it; none installed counts as Cancel
  // after a message.
  using NewMapAsker = std::function<bool(bool showsPicture, NewMapChoice& choice)>;
  static void SetNewMapAsker(NewMapAsker ask);
  // The program's information window, shown while a map file (".gmp") is
  // read ("<path without extension>: Loading...\r\n\r\nWait!!" with the
  // map's picture) and closed afterwards. The map program installs it; with
  // none installed nothing is shown.
  struct InfoWindowHooks {
    std::function<void(const std::string& text, const std::string& picture)> show;
    std::function<void()> close;
  };
  static void SetInfoWindow(InfoWindowHooks hooks);
  static const InfoWindowHooks& InfoWindow();
  // The program's folder as SetProgramFolder gave it.
  static const std::string& ProgramFolder();
  // Asks with the New dialog over the whole world, then builds the map
  // chosen: the online data base's map file, an empty map over the box, or
  // the fractal world over it (mode 2). 1 made, 0 cancelled or failed.
  int NewMapDialog();
  bool OnSaveDocument(const std::string& path) override;
  void DeleteContents() override;

  // 1 when the map file (or a single layer file) was read, 0 otherwise. A
  // web address is fetched whole; the layers it names are read from its web
  // folder (only text layers can be), and it may name no local file.
  int ReadMapFile(const std::string& path);
  // Adds one file as a layer or a map description; non-zero when something
  // was added.
  int AddFile(const std::string& path, int moreFiles = 0);
  // Makes the layer of one file by kind tag (section line) and name rules.
  int CreateLayerForFile(const std::string& tag, const std::string& path, const std::string& title,
                         int shown);
  // The vector layer of a "[V2D]" file (tag or title), at the tail of the
  // object maps; 1 (the layer stays, empty, when its file cannot be read).
  int AddVectorLayer(const std::string& tag, const std::string& path, const std::string& title,
                     int shown);
  // Adds the entries of a read map text (paths relative to folder).
  int ApplyMapText(const QZ_MapText& map, const std::string& folder);
  bool AddObject(QZ_Gmap* object) override;
  // A Coulomb project (MapDocCoulomb.cpp): its "Coulomb" line loads the
  // whole project into the map's Coulomb layer (a world base map made first
  // when the map has none, then set to the project's region widened to
  // whole degrees); its "gmap" lines ("file=") add their files as layers.
  // 1 when the project was loaded; the layers of "gmap" lines count
  // otherwise; 0 after a message when the file gave nothing.
  int AddCoulombProject(const std::string& path);
  // The map's Coulomb layer "Lunavex_CFS" (built in), null when a reader
  // removed it; as the document's layer type, and as the Coulomb layer it
  // is (declared only here, so that the map's files need not read the
  // Coulomb engine's headers).
  QZ_Gmap* GetCoulombLayer() override;
  QZ_GmapCoulomb* MapCoulombLayer();
  // ---- terrain layers (MapDocTerrain.cpp) ----
  // Adds an elevation file as a terrain layer: 1 added (or a name that is
  // no elevation file, which adds nothing), 0 refused or unreadable.
  int AddTerrainLayer(const std::string& path);
  // One terrain layer of many elevation tiles (more files than terrain
  // layers may be dropped at once); 1 when made, 0 (with a message) when no
  // tile can be read.
  int AddTerrainTiles(const std::vector<std::string>& paths);
  // Adds the LEM and DEM files of a folder as one terrain layer (its tiles),
  // titled title unless empty; the map file lists it as the folder followed
  // by "*.*". The number of files read; 0 (after a message) when the list
  // holds 4 terrain layers already or the folder gives no elevation grid.
  // box, when not null, gets the layer's west, east, south and north.
  int AddTerrainFolder(const std::string& folder, const std::string& title, float* box = nullptr);
  // ---- meshed elevation images (MapDocMeshed.cpp) ----
  // The map of a survey data disc (a path ending in "ZUMEI.CSV"): one
  // meshed elevation image of the disc's primary meshes, the map's box
  // theirs. 1 made, 0 (after a message) when the disc gives no sheet.
  int OpenMeshFolderAsMap(const std::string& path);
  // Adds the LEM, DEM and palette files of a folder as one meshed elevation
  // image of the base images, titled title unless empty; listed in the map
  // file as the folder followed by "*.*". The number of grids read; 0 (after
  // a message) when the list holds 12 base images already or the folder
  // gives no grid. box, when not null, gets west, east, south and north.
  int AddBaseImageFolder(const std::string& folder, const std::string& title, float* box = nullptr);
  // "Add a folder": AddBaseImageFolder without a title.
  int AddFolder(const std::string& folder);
  // ---- line graphs and navigation tracks (MapDocDlg.cpp) ----
  // A DLG file as a layer: a DLG image layer (kind code 8) at the tail of
  // the base images, or of the object maps when its file gives no area or
  // the base images hold 12 layers already. 1 added, 0 after a message.
  int AddDlgLayer(const std::string& tag, const std::string& path, const std::string& title,
                  int shown);
  // The map of one DLG file: the layer as the current base image and a base
  // map over its box rounded outward to whole degrees, in the projection of
  // the file's reference system. 1 made, 0 when no layer could be made.
  int OpenDlgAsMap(const std::string& path);
  // Whether a file is a navigation track by its section tag or name ("NAVI_MAP",
  // ".nvi") and no earlier rule of the layer factory takes it.
  static bool IsNaviFile(const std::string& tag, const std::string& path);
  // A Navi file as a navigation track layer of the object maps; 1.
  int AddNaviLayer(const std::string& tag, const std::string& path, const std::string& title,
                   int shown);
  // With the base-image switch on, the first shown meshed elevation image
  // (kind 2048) of the base images; else, or when there is none, null. The
  // current base image stays as chosen.
  QZ_Gmap* FindMeshedBaseImage() const;
  // Chooses the current layers: the base image (see CurrentBaseImage) and
  // the terrain layer, the first shown one, else the first.
  void SelectCurrentLayers();
  QZ_GmapTerrain* CurrentTerrain() const { return terrain_; }
  // The current base image: with the base-image switch on, the first shown
  // meshed image (kind 2048), else the first shown base image; null when
  // none is shown.
  QZ_Gmap* CurrentBaseImage() const { return baseImage_; }

  // ---- the seismic layers (MapDocSeismic.cpp) ----
  // The event layer and the station-network layer of the map (null before
  // a phase or station file came in); the two are linked.
  QZ_GmapSeisEvt* SeismicEventLayer() const;
  QZ_GmapSeisNet* StationNetworkLayer() const;
  // The station layer "Seis Net", made when there is none.
  QZ_GmapSeisNet* EnsureStationNetworkLayer();
  // The map's earth model (made with the default four-layer model on first
  // use) and the host setting that links an event layer to it: the layer's
  // earth-model link, its `earthModel` (which the locator traces rays in)
  // and its surface elevation.
  QZ_GmapEarth* EarthModelLayer();
  // The station layer's synthetics (QZ_GmapSeisNet::MakeSyntheticSet); an
  // empty set without a station layer.
  QZ_WaveDataSAC_Ex* MakeStationSynthetics(QZ_GeoProj* region, QZ_SourcePar* source, float Mw,
                                           float strike, float dip, float rake, double longitude,
                                           double latitude, float depth) override;
  void LinkEarthModel(QZ_GmapSeisEvt* layer);
  // A phase file or bulletin read into the event layer "Seismic Events"
  // (its stations into "Seis Net"); a station file into "Seis Net". 1
  // read, 0 after a message.
  int AddPhaseFile(const std::string& path, const std::string& title, int shown);
  // An empty "Seismic Events" layer in the object maps, linked to the
  // station and earth-model layers; 0 (with "Already existing") when the
  // object maps hold one.
  int CreatePhaseLayer();
  int AddStationFile(const std::string& path, const std::string& title, int shown);
  // A waveform file loaded into the event layer (the station and event
  // layers made when the map has none): the number of traces, 0 after a
  // message.
  int LoadWaveFile(const std::string& path);
  // Several SAC files loaded as one set into the event layer (made when
  // the map has none); the traces, 0 after a message.
  int LoadSacFileSet(const std::vector<std::string>& paths);
  // Set when the document was opened from a waveform file: the program then
  // shows the waveform window. Reading clears it.
  bool TakeWaveWindowRequest() {
    const bool w = waveWindowWanted_;
    waveWindowWanted_ = false;
    return w;
  }
  QZ_GmapSeisNet* PlaceStationNetwork(std::unique_ptr<QZ_GmapSeisNet> net, const std::string& path);

  // The text of the map as a map file.
  std::string MapFileText() const;
  // The same written from another folder (relative paths rebased to it),
  // with or without the map file's three header lines.
  std::string MapText(const std::string& folder, bool withHeader) const;

  // ---- rendering (MapDocRender.cpp) ----
  // Draws every group in order at (x0, y0), the upper-left corner (logical y
  // up); cx, cy the size in logical units. The number of layers drawn.
  int RenderMap(platform::DC& dc, int x0, int y0, int cx, int cy);
  // The steps of a rendering in drawing order: the terrain image (when there
  // is a current terrain layer), shown base images, the base map, shown
  // object maps, the user polygon, the graticule over all of them, then the
  // legends and the title block. Chooses the current layers first.
  std::vector<QZ_RenderStep> RenderSteps();
  // Draws one step as RenderMap does; the layers it counts as drawn. Steps
  // of different layers touch nothing in common but the projection, which
  // they only read, so they may be drawn at once on different pictures.
  // The graticule, legends and title block need room left of the map: they
  // are drawn only when x0 > 0 (x0 > 100 on a printer).
  int RenderStep(platform::DC& dc, const QZ_RenderStep& step, int x0, int y0, int cx, int cy);
  // The room the legends and the title block take around the map, in page
  // units. The legend column right of the map: a gap of 1000, 2000 a
  // legend, room for the last one's labels (legendRoom); a catalogue's time
  // or depth colour bar stands there too (not under the map). The title
  // block (title, note, the shown object maps' titles, 750 apart) either
  // below the map, starting 1000 below it (the names of the legends on its
  // bottom line reach 900), or, beside, right of the legend
  // column from the map's top. right and below are what the page needs beyond the map
  // in that placement; titleWidth is the widest title line as measure (a DC
  // in page units, the map's text font selected here) gives it, 0 without.
  // Views fit the map with this room, so that nothing of the page overlaps
  // or is cut off, and choose the placement that leaves the larger map.
  struct PageRoom {
    int right = 0, below = 0, titleGap = 1000, legendRoom = 1000, titleWidth = 0;
    bool beside = false;
  };
  PageRoom GetPageRoom(platform::DC* measure, bool beside);
  // The title block's lines: the map's title and note, the shown object maps' titles.
  std::vector<std::string> TitleLines();
  // Whether a rendering at x0 on dc draws the graticule's page (legends and
  // title block): a margin left of the map and a picture (terrain, a base
  // image or the base map); and the legends on it (the legend switch on).
  bool PageShown(platform::DC& dc, int x0);
  bool LegendsShown(platform::DC& dc, int x0);
  // Where the title block goes (see GetPageRoom); below the map at first.
  bool TitleBeside() const { return titleBeside_; }
  void SetTitleBeside(bool beside) { titleBeside_ = beside; }
  // ---- the render raster and the shown picture (MapDocShown.cpp) ----
  // The part of the map (logical units from its north-west corner, y southwards)
  // that the terrain raster covers (w or h <= 0: none); until it is set,
  // the whole map. Views set the part they show so that the raster never
  // outgrows the screen.
  void SetRasterWindow(int left, int top, int w, int h);
  // The render raster: one height per map pixel (per step x step pixels
  // when the window is larger than the raster's limit); null before a
  // rendering with a terrain layer.
  QZ_Dem* GetDem() const { return raster_.get(); }
  // How many times the terrain tiles were loaded into the raster (tests).
  int RasterLoads() const { return rasterLoads_; }
  // How many times the raster's heights were edited since it was made
  // (smoothing): the terrain picture is drawn again from the edited heights.
  int RasterEdits() const { return rasterEdits_; }
  // Smooths the render raster in place (QZ_Dem::SmoothMovingAverage). The
  // raster stays until what it shows changes (the terrain layers, their
  // options, the scale, the projection, the part of the map around the
  // view); a reload brings the tiles' heights back. 1 smoothed, 0 without a
  // current terrain layer or raster, or with fewer than 10 columns.
  int SmoothRenderRaster();
  // The picture the views show: 1 the plain map picture, 2 the picture the
  // shown current terrain layer lights or shades (the processed picture,
  // the default). Other values are refused; true when the choice changed.
  enum ShownPicture { kPlainPicture = 1, kProcessedPicture = 2 };
  int ShownPicture() const { return shownPicture_; }
  bool SetShownPicture(int which);
  // The map's picture file: the map file's path without its extension and
  // ".bmp" (empty before a map file was read).
  const std::string& PicturePath() const { return picturePath_; }
  // Shades a picture of the last rendering with the current terrain layer
  // (lit relief, slope or a stereo pair by its mode). top is the first
  // pixel of the picture's top row, stride the bytes from row to row,
  // pixels 3 or 4 bytes (blue, green, red first); (ox, oy) the device
  // position of the map's north-west corner. 1 when shaded, 0 without a
  // current terrain layer or raster.
  // unitsPerPixel: the rendering's logical units per device pixel.
  int ShadeTerrain(unsigned char* top, int width, int height, long stride, int pixelBytes, int ox,
                   int oy, double unitsPerPixel = 1.0);

  // ---- the rendering's progress reports (MapDocRender.cpp) ----
  // Where renderings report their progress (values 1 to 99 are shown, any
  // other clears the progress) and their status texts (a report with a text
  // sets only the text).
  // One for the process: the main frame sets it. Reports are made between
  // steps, on the thread that renders, never from inside a step.
  using ProgressSink = std::function<void(int value, const std::string& message)>;
  static void SetProgressSink(ProgressSink sink);
  // A status text to the sink (views building their picture).
  static void ReportStatus(const std::string& text);
  // The reports of a rendering around one of its steps: drawn counts the
  // layers drawn so far, next is the step that follows (null: the last).
  void ReportRenderStart();
  void ReportStepStart(const QZ_RenderStep& step);
  void ReportStepEnd(const QZ_RenderStep& step, int drawn, const QZ_RenderStep* next);
  void ReportRenderEnd();
  // The map's north-west corner in logical units as the last rendering drew
  // it (the layers' objects keep their drawn positions relative to it).
  void SetDrawingOrigin(int x0, int y0) { origin_[0] = x0, origin_[1] = y0; }
  const int* DrawingOrigin() const { return origin_; }
  // Where the render raster lies on the map: left, top (page units from the
  // map's corner), columns, rows and the page units per cell.
  const int* RasterPlace() const { return rasterPlace_; }
  // The 3-D scene's settings shared with the 3-D view: its flags word (7 at
  // start; bit value 4 shows the scene's texts).
  struct QZ_SceneOptions {
    int flags = 7;
  };
  QZ_SceneOptions* GetSceneOptions() { return &sceneOptions_; }

  // ---- services for views and exports ----
  // The objects at a geographic point of the shown object maps, as the last
  // rendering drew them, in list order as one chain; the layer of the
  // chain's head becomes the picked layer. Null when the point lies outside
  // the map's region or nothing is there.
  QZ_GeoObj* FindObjectsAtGeoPoint(double lon, double lat, int argument = 0);
  // The objects near a logical point (page units from the map's corner) of
  // the shown object maps, in list order, as one chain (QZ_GeoObj::GetNext);
  // the layer of the chain's head becomes the picked layer. Null when none.
  QZ_GeoObj* FindObjectsNear(int x, int y, int argument = 0);
  QZ_Gmap* PickedLayer() const { return picked_; }
  // Option rows labelled "La:" / "Lo:" of every base image and object map get
  // the two latitudes / longitudes (first as the value, second as the second
  // value).
  void SetPointPairOnLayers(double lon1, double lat1, double lon2, double lat2);
  // The same for one layer: its "La:" rows take the latitudes, its "Lo:"
  // rows the longitudes (value and second value).
  static void SetPointPairOnLayer(QZ_Gmap* layer, double lon1, double lat1, double lon2,
                                  double lat2);
  // The engine of the map's Coulomb layer (without that layer one made at
  // the first use): the map view's picks set its receiver fault.
  QZ_Coulomb* GetCoulomb() override;
  // The result table of the layers' commands: room for 101 columns of 8000
  // rows, with a child table of 501 by 501 (MapDocTable.cpp).
  QZ_MultiVarObj* GetTable() override { return table_.get(); }
  // The layers' commands of code 100 and above (MapDocLayerCommands.cpp).
  int OnLayerCommand(QZ_Gmap* layer, QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  // The current base image's title and "; " when it is shown, the base
  // map's text of its drawn data files, then each shown object map's title
  // and "; ".
  std::string GetLayerSummary();
  // The first shown object map, or null.
  QZ_Gmap* GetFirstShownLayer();
  // Placemarks / point lines of every shown object map into an open file;
  // the number of layers written (0 while the object-map switch is off).
  int ExportKmlPlacemarks(std::FILE* file);
  // The KML 2.2 document of the map (overlay: the picture's reference) into
  // an open file; the same written whole to a path (1, 0 after a message);
  // the point text of the shown object maps written whole (the layers
  // written, -1 after a message).
  void WriteKml(std::FILE* file, const std::string& overlay);
  int WriteKmlFile(const std::string& path, const std::string& overlay);
  int WritePointText(const std::string& path);
  int ExportLayerPoints(std::FILE* file);

  CBaseMap* GetBaseMap() const { return baseMap_.get(); }
  QZ_GeoProj* GetProjection() override;
  std::vector<QZ_Vector2D>* GetPolygon() override;
  // A section line from a layer or the options sheet: the low byte of
  // `append` 0 removes the earlier ones; the ends are pulled inside the map
  // region. The number of sections.
  int AddSection(QZ_GeoProj* proj, double lo1, double la1, double lo2, double la2, float width,
                 float depth, double dip, int append) override;
  const std::vector<QZ_MapSection>& Sections() const { return sections_; }
  std::vector<QZ_MapSection>* GetSections() { return &sections_; }
  // Takes one section out of the list (the later ones keep their names);
  // false when there is no such section.
  bool RemoveSection(int index);
  // Moves the section of that profile layer by step places in the list (the
  // panels' order; the names stay); false when it is no section or stays.
  bool MoveSection(const QZ_Gmap* profile, int step);
  // The section panels one below the other from (x, y) (logical units, y
  // up; sections named by a lower-case letter continue the row), each with
  // its cut through the shown base images and object maps and the relief
  // of the render raster along it (a straight line without one). 1 drawn.
  int DrawSections(platform::DC& dc, int x, int y);
  // The room the panels take: the widest one + 6000, the heights + 2000 each.
  void GetSectionsExtent(int* width, int* height);
  // The zoom of the section panels (1 at first): horizontally 100000 / the
  // base map's scale times the zoom, vertically the same.
  float SectionZoom() const { return sectionZoom_; }
  void SetSectionZoom(float zoom) {
    if (zoom > 0 && std::isfinite(zoom)) sectionZoom_ = zoom;
  }
  double SectionScale() const;
  // A section's length in map units (both ends inside the map: drawable).
  double SectionLength(const QZ_MapSection& s);
  bool SectionDrawable(const QZ_MapSection& s);
  // ---- the built-in layers every map has (MapDocBuiltIn.cpp) ----
  // In this order: the utility layer (shown), the earth model, the station
  // network "Seis Net", the events "Eq Phase" (linked to both), the earth
  // tides and the simulated events "SimEqs_ETAS" (hidden). They are listed
  // and drawn ahead of the object maps and never written to the map file;
  // the station and event layers move into the object maps when a file
  // gives them data (they are then written with it).
  const std::vector<QZ_MapLayer>& BuiltInLayers() const { return builtIn_; }
  std::vector<QZ_MapLayer>* GetObjectMaps() { return &lists_[kObjectMaps]; }
  std::vector<QZ_MapLayer>* GetBaseImages() { return &lists_[kBaseImages]; }
  QZ_GmapTerrain* GetTerrainLayer() const { return terrain_; }
  // The event layer and the station layer the map uses: those of the object
  // maps, else the built-in ones (null only when a reader removed them).
  QZ_GmapSeisEvt* GetSeisEvtLayer() const { return SeismicEventLayer(); }
  QZ_GmapSeisNet* GetSeisNetLayer() const { return StationNetworkLayer(); }
  QZ_GmapEarth* GetEarthLayer() const;
  QZ_Gmap* GetStatLayer() const { return statLayer_; }
  void SetStatLayer(QZ_Gmap* layer) { statLayer_ = layer; }
  // The waveform set of the event layer, null without one.
  QZ_WaveData* GetWaveData() override;
  // Waveform files (path) into the event layer, the station and event
  // layers made first when the map has none (the station layer titled
  // ".." and the path's last ten characters, hint 4096). Mode 2 opens the
  // waveform window only (1); else the number of traces read, and with
  // mode 0 and traces read the waveform window opens.
  int LoadWaveformData(const std::string& path, int mode);
  // The waveform record of one event of the event layer; the message "Can
  // not found associated waveform data!" when there is none. 1.
  int LoadEventWaveform(int event);
  // How the document opens its waveform window (the map program installs
  // it; none installed: the request is kept for TakeWaveWindowRequest).
  using WaveWindowOpener = std::function<void(CTerrovaDoc*)>;
  static void SetWaveWindowOpener(WaveWindowOpener open);
  // Refreshes the document's views with a hint.
  void SendHint(long hint);
  std::vector<QZ_MapLayer>& Layers(int list) { return lists_[list]; }
  int LayerCount() const;
  // Whether the layer is one of the document's (listed or built in).
  bool HoldsLayer(const QZ_Gmap* layer) const;
  QZ_Gmap* ActiveLayer() const { return active_; }
  // Moves a layer within its list: -1 and +1 one place up and down, larger
  // steps as far (-100 to the head, +100 to the tail); false when it stays.
  bool MoveLayer(QZ_Gmap* layer, int step);
  // A layer a computation made (the document takes it): kind code 4 goes to
  // the base images, any other to the object maps; unless keepLast, a last
  // layer of that list with the same title is replaced. The list it went
  // to (kListCount: the sections), -1 when refused (full base images).
  int AddResultLayer(QZ_Gmap* layer, int keepLast);
  // A profile layer (kind 8) a computation made joins the section list
  // (kListCount); one without its plane is refused (-1, a message).
  int AddSectionLayer(std::unique_ptr<QZ_Gmap> layer);
  // Takes a layer out of its list and deletes it; false when no list holds it.
  bool RemoveLayer(QZ_Gmap* layer);
  // The layer the tree selected (null: none, or a group).
  void SetActiveLayer(QZ_Gmap* layer) { active_ = layer; }
  // Group switches: a group is drawn only while its switch is above 0.
  enum Group {
    kGroupBaseMap = 0,
    kGroupTerrain = 1,
    kGroupBaseImages = 2,
    kGroupSections = 3,
    kGroupObjectMaps = 4,
    kGroupCount = 5
  };
  // Legends are drawn while the switch is non-zero.
  int LegendSwitch() const { return legendSwitch_; }
  void SetLegendSwitch(int on) { legendSwitch_ = on; }
  int GroupSwitch(int group) const {
    return group >= 0 && group < kGroupCount ? groups_[group] : 0;
  }
  void SetGroupSwitch(int group, int on) {
    if (group >= 0 && group < kGroupCount) groups_[group] = on;
  }
  // The text font layers and the title block write with (logical units);
  // a layer that chooses its own font keeps it. None set: the device's.
  void SetTextFont(const platform::Font& font);
  const platform::Font* TextFont() const { return textFont_.get(); }
  // The last message shown to the user (tests, status bar).
  const std::string& LastMessage() const { return message_; }
  const std::string& MapTitle() const { return title_; }
  const std::string& MapNote() const { return note_; }
  // The page beside the map file (its name with ".htm"), empty when none.
  const std::string& LinkedPage() const { return linkedPage_; }
  // The object last clicked on the map or in the geo-object list, head of
  // the chain the pick linked (owned by its layer; cleared when a layer is
  // removed or read again).
  QZ_GeoObj* LinkedObject() const { return linkedObject_; }
  void SetLinkedObject(QZ_GeoObj* object) { linkedObject_ = object; }

  static constexpr const char* kVersion = " (Lunavex_Map 0.1)";

protected:
  // A map from the web is proposed under its own file name.
  std::string ProposeSaveName(bool replace) const override;

private:
  int LoadWaves(const std::vector<std::string>& paths, bool sacSet = false, int link = 0);
  // LoadWaveFile with an event made from the set when the catalogue holds
  // none it records (the waveform-map and LoadWaveformData entries).
  int LoadAndLinkWaveFile(const std::string& path);
  void Tell(const std::string& text);
  // The Coulomb layer's "Do.." row 4 (layer command 300).
  int RunCoulombFileUtility(QZ_GmapCoulomb* layer, QZ_GeoProj* proj);
  int Place(std::unique_ptr<QZ_Gmap> layer, const std::string& kind, const std::string& section,
            const std::string& path, const std::string& title, int shown);
  void FitBaseMap();
  // Keeps an empty base map (path "NULL") over the box at the head of the
  // map file's kept sections, so that the map is written with its box.
  void KeepEmptyBaseMapEntry(double west, double east, double south, double north);
  // The path a new layer of a file is listed under in the map file.
  std::string StoredPath(const std::string& path) const;
  // Notes the new layer's option rows as its defaults, then gives it the
  // rows stored in the entry being read (if any).
  void TakeOptions(QZ_MapLayer& entry, const QZ_MapEntry* stored);

  std::unique_ptr<CBaseMap> baseMap_;
  // A layer command's job works on the document's model and layers: the
  // document going stops it and waits for its end first.
  bool layerJob_ = false;
  std::vector<QZ_MapLayer> lists_[kListCount];
  std::vector<QZ_MapSection> sections_;
  std::vector<QZ_MapLayer> builtIn_;
  // The built-in earth-tide layer (null in a program without it); a map
  // just read places its site (option row 1, "Lo, La") at the map's centre.
  QZ_Gmap* tideLayer_ = nullptr;
  void PlaceTideSiteAtMapCentre();
  float sectionZoom_ = 1.0f;
  QZ_Gmap* statLayer_ = nullptr;
  void MakeBuiltInLayers();
  // Takes a built-in layer of type T out of the built-in list (null when
  // none is there): a file gave it data and it joins the object maps.
  template <class T>
  std::unique_ptr<T> TakeBuiltIn();
  void ReturnBuiltIn(std::unique_ptr<QZ_Gmap> layer, const std::string& title);
  std::vector<QZ_MapEntry> kept_;  // outview, projection and base-map entries as read
  QZ_Gmap* active_ = nullptr;
  QZ_Gmap* picked_ = nullptr;
  QZ_GeoObj* linkedObject_ = nullptr;
  int groups_[kGroupCount] = {1, 1, 1, 1, 1};
  int legendSwitch_ = 1;
  std::string title_ = " NULL", note_, folder_, message_, linkedPage_;
  std::string webTitle_;  // the window title of a map read from a web address
  bool hasHeader_ = false;
  // The entry being read, so layers remember their section line.
  const QZ_MapEntry* reading_ = nullptr;
  std::string readingFolder_;
  // A layer section: a folder ("*.*") goes to addFolder with the section's
  // title; a file is read by the layer make gives (0 after a message when
  // it reads nothing) and placed by place while the entry is being read.
  int ReadLayerSection(const QZ_MapEntry& e, const std::string& path,
                       int (CTerrovaDoc::*addFolder)(const std::string&, const std::string&,
                                                     float*),
                       const std::function<std::unique_ptr<QZ_Gmap>()>& make,
                       const std::function<int(std::unique_ptr<QZ_Gmap>)>& place);
  int MakeTerrainSection(const QZ_MapEntry& e, const std::string& path);
  // The folder sub-layer of a list (kTerrain or kBaseImages) that
  // AddTerrainFolder and AddBaseImageFolder add.
  int AddFolderLayer(int list, const std::string& folder, const std::string& title, float* box);
  // A tile definition text of image tiles as a meshed image of the base
  // images; 0 (told) when it gives no tile.
  int AddMeshedDefinition(const std::string& path);
  // A base-image section of a folder ("*.*") or of a meshed elevation image.
  int MakeMeshedSection(const QZ_MapEntry& e, const std::string& path);
  // The meshed half of a dropped-files map: a meshed image of the dropped
  // grids when a palette is among them; the grids it took go to taken.
  int AddDroppedMeshedImage(const std::vector<std::string>& names, float box[4],
                            std::vector<std::string>& taken);
  int PlaceTerrain(std::unique_ptr<QZ_GmapTerrain> layer, const std::string& section,
                   const std::string& path, const std::string& title, int shown);
  int LoadRaster(int cx, int cy, double unitsPerPixel);
  // The information window around the reading of a map file (paths ending
  // in "GMP" only; MapLoadingNotice.cpp).
  static void ShowLoadingNotice(const std::string& path);
  static void CloseLoadingNotice(const std::string& path);

  std::shared_ptr<const platform::Font> textFont_;
  bool titleBeside_ = false;
  QZ_GmapTerrain* terrain_ = nullptr;  // current terrain layer (not owned)
  QZ_Gmap* baseImage_ = nullptr;       // current base image (not owned)
  int origin_[2] = {0, 0};             // drawing origin of the last rendering
  std::unique_ptr<QZ_Dem> raster_;
  unsigned terrainMask_ = 0;
  int rasterKind_ = -1;
  double rasterLon_ = 0, rasterLat_ = 0;
  int window_[4] = {0, 0, 0, 0};  // as set
  bool windowSet_ = false;
  QZ_SceneOptions sceneOptions_;
  int rasterPlace_[5] = {0, 0, 0, 0, 1};  // left, top, cols, rows, step of the loaded raster
  // The terrain's colour picture when the painter has to scale it (kept for
  // the next one).
  std::vector<std::uint32_t> terrainPixels_;
  int rasterLoads_ = 0;

public:
  // ---- the properties page at a point and the terrain raster (MapProperties.cpp) ----
  // The page of the map at a clicked point: its coordinates, the render
  // raster's height there, the colour of the map picture's pixel (column,
  // row) and a row for each shown object map with a text there (the text at
  // the pixel's colour for layers whose aux value has bit 8, else the text
  // at the point). Written to TempPagePath(), which becomes the linked page;
  // false (the linked page unchanged) when it cannot be written.
  bool WritePropertiesPage(double lon, double lat, int column, int row, int argument);
  // The clicked object's page (QZ_GeoObj::WriteHtmlPage, its page set too)
  // at TempPagePath(), which becomes the linked page; false when it cannot
  // be written (the linked page unchanged).
  bool WriteObjectPage(const QZ_GeoObj* object);
  // The temporary page: "gmap00.htm" in the user's own folder of the system's
  // temporary folder, until set otherwise; empty when that folder is unsafe.
  std::string TempPagePath() const;
  void SetTempPagePath(const std::string& path) { tempPage_ = path; }
  // The map picture as its view last composed it (device pixels, top row
  // first); the view hands it over, shared, before it asks for a page.
  void SetMapPicture(std::shared_ptr<const class QImage> picture) { picture_ = std::move(picture); }
  // ---- exports of the shown map (MapExport.cpp) ----
  // The shown picture (SetMapPicture) as an image file by its extension; a
  // GIF takes the current base image's palette when it has entries. 1
  // saved, 0 after a message.
  int SavePicture(const std::string& path);
  // The shown picture as W x H bytes, bottom row first: 0 for white pixels,
  // 1 for any other; empty (with "Not in true color!!" for a picture with a
  // colour table) without a picture.
  std::vector<std::uint8_t> MakeLineRaster(int* width, int* height);
  // The frameset H, Menu.htm, Gmap.htm (the picture "Gmap.jpg" as an image
  // map of the placed objects) and Lobj.htm in H's folder, with a page per
  // object without a linked file; relative links are made relative to that
  // folder. 1 written, 0 when a page (or the picture) could not be. The
  // objects' drawn positions (logical units of the view's drawing) become
  // pixels of the picture through pixelOf (none: taken as they are).
  int WriteHtmlPages(const std::string& frameset, bool relative,
                     const std::function<void(int* x, int* y)>& pixelOf = {});
  // The same export in two steps, so that the writing can go on the worker
  // thread: the listing (in order, with the view's positions) and the four
  // pages are made here on the window's thread; null after a message. With
  // pictureInSet the picture goes into the set of pages (nothing is in the
  // folder before the commit), else it is saved first as WriteHtmlPages does.
  struct HtmlExport;
  std::shared_ptr<HtmlExport> ListHtmlPages(const std::string& frameset, bool relative,
                                            const std::function<void(int* x, int* y)>& pixelOf,
                                            bool pictureInSet);
  // The number of object pages a listed export makes.
  static long HtmlPageCount(const HtmlExport& pages);
  // Formats the object pages (all cores) and writes the whole set, touching
  // no document: any thread. job, when given, gets pages written of all and
  // ends the run before the commit on Stop (throws platform::JobStopped; the
  // folder is left as it was). False with the message in *error when the
  // set could not be written (the folder holds none of its pages).
  static bool WriteListedHtmlPages(HtmlExport& pages, platform::JobControl* job,
                                   std::string* error);
  // The link from a folder (ending with a separator) to a file.
  static std::string RelativeLink(const std::string& folder, const std::string& link);
  // The Coulomb project X of the map: its area (the render raster written
  // beside it as a LEM grid, else the geographic box), scale, shown EQT and
  // MIF layers (copied beside it; a layer's own file there is kept as it
  // is) and an example problem. 1 written, 0 after a message.
  int WriteCoulombTemplate(const std::string& path);
  // The page of a clicked object (its fields and its linked file) written
  // to TempPagePath(), which becomes the linked page; false when it cannot
  // be written (the linked page unchanged).
  bool WriteObjectPage(const QZ_GeoObj& object, const std::string& layerTitle);
  // The ".sacs" sets of a folder (names "%4d_%2d_%2d_%2d_%2d_%d" of the
  // UTC time and milliseconds) whose event lies in the catalogue's selection
  // (time window, depth and magnitude bounds, the polygon or else the map's
  // region) copied to the output folder (both end with a separator). The
  // number copied; report says how many and what could not be written.
  int CollectEventSacs(QZ_GmapPs_EQ* layer, QZ_GeoProj* proj, const std::string& from,
                       const std::string& to, const std::vector<QZ_Vector2D>* polygon,
                       std::string* report = nullptr);
  // The event folders of the catalogue's selected events (state -1 skipped,
  // -2 ends the list) from a folder of continuous SEED records named
  // "%04d%02d%02d%02d%02d%03d.DIZ.SEED" (UTC, tenths of a second): the record
  // that starts within 2 s of the event (whole tenths from -2.0 s) goes,
  // with phase.txt, SAC_ORG/, SAC_RTZ16/ (R, T, Z at 0.16 s) and CAP16_DC/
  // (the inversion input), into the output folder's
  // "%04d_%02d_%02d_%02d_%02d_%05d_M%3.1f/" of the record's time. Every step
  // is checked; report gives one line per event (its folder or the step
  // that failed). The number of events completed; 0 and nothing made when
  // the output folder cannot be written. job, when given, gets the progress
  // and ends the walk before the next event on Stop.
  int OrganiseEventSeeds(QZ_GmapPs_EQ* layer, QZ_GeoProj* proj, const std::string& seedFolder,
                         const std::string& outFolder, const std::vector<QZ_Vector2D>* polygon,
                         std::string* report = nullptr, platform::JobControl* job = nullptr);
  // The same walk for a job, on copies the window leaves alone: the
  // catalogue's events and time zone and an earth-model layer of the job's
  // own (EventSeedsEarth). sacFolder gets the folder of the last inversion
  // traces, which the window's earth-model layer takes (row 23) once the job
  // is done.
  static int OrganiseEventSeedsOf(const std::vector<QZ_EqEvent>& events, float zone,
                                  QZ_GmapEarth* earth, const std::string& seedFolder,
                                  const std::string& outFolder, std::string* report,
                                  platform::JobControl* job, std::string* sacFolder);
  // An earth-model layer for such a job: the rows, the model's layers and
  // the inversion's parameters of `from`.
  static std::unique_ptr<QZ_GmapEarth> EventSeedsEarth(QZ_GmapEarth& from);
  // The SEED record of a UTC Julian day in a folder (name and the event
  // folder's time stamp); false when none starts within 2 s.
  static bool SeedRecordOfEvent(const std::string& seedFolder, double jd, std::string* name,
                                std::string* stamp);
  // How a long document task runs: the map program starts it on its worker
  // thread (progress, Stop) and calls done on the window's thread; without
  // a starter the work runs at once.
  using JobStarter =
      std::function<bool(const std::string& what, std::function<void(platform::JobControl&)> work,
                         std::function<void(bool stopped, const std::string& error)> done)>;
  static void SetJobStarter(JobStarter start);
  static bool StartJob(const std::string& what, std::function<void(platform::JobControl&)> work,
                       std::function<void(bool stopped, const std::string& error)> done);
  // ---- the per-mesh page sets (MapMeshPages.cpp) ----
  // A mesh number as the sets name their files: "%4d" (blanks before
  // numbers under 1000).
  static std::string MeshNumberText(int number);
  // The page of mesh image i of a terrain layer: its title, its picture
  // (the JPG on mouse-over, the GIF otherwise, in the sibling folders
  // "../jpg" and "../gif") and the buttons of its eight neighbours (east-
  // west 1 apart, south-north 100) that the layer holds; with imageViewer
  // the image-viewer applet over "jpg/" and "gif/" sub-folders, sized as
  // the map picture plus 100 x 28. Texts are escaped; credit names the
  // data source.
  std::string MeshPage(const QZ_GmapTerrain& terrain, int i, bool imageViewer,
                       const std::string& source) const;
  // The pages of every mesh image of the current terrain layer into folder
  // (with a separator at its end), each written whole or not at all; the
  // first page that cannot be written ends the set (those written stay).
  // The number of pages written; report says how many and why it stopped.
  int WriteMeshPages(const std::string& folder, bool imageViewer, std::string* report = nullptr);
  // "E%06d_%06d_N%05d_%05d.lem" of the box times 100.
  static std::string CoulombGridName(double west, double east, double south, double north);
  // The shown picture (null before the view handed one over).
  const class QImage* MapPicture() const { return picture_.get(); }

  // Writes the render raster as a LEM grid with its range recomputed: 4-byte
  // floats when the file name holds "float", else 2-byte samples. 1 written;
  // 0 after a message when there is no raster or it could not be written.
  int SaveRenderRaster(const std::string& path);

  // The render raster's height at a point: the cell the point falls in, as
  // the last rendering placed the raster on the map; false off the raster or
  // on a cell without data.
  bool RenderRasterHeightAt(double lon, double lat, float* height) const;

private:
  std::string tempPage_;
  std::shared_ptr<const class QImage> picture_;
  std::unique_ptr<QZ_Coulomb> coulomb_;
  // The map's layers that the Coulomb engine evaluates as sources
  // (mechanisms, tides, line-of-sight tracks): made anew by GetCoulomb, a
  // removed layer taken out at once.
  std::vector<QZ_Gmap*> coulombSources_;
  std::shared_ptr<QZ_GmapEarth> earthLayer_;
  static std::shared_ptr<QZ_MultiVarObj> MakeResultTable();
  std::shared_ptr<QZ_MultiVarObj> table_ = MakeResultTable();
  int rasterEdits_ = 0;
  int shownPicture_ = kProcessedPicture;
  bool waveWindowWanted_ = false;
  std::string picturePath_;
  // The Coulomb projects being read (outermost first): a project that names
  // one of them is refused, not read again.
  std::vector<std::string> coulombReading_;
};
