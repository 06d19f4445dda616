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
class QSplitter;
class QTabWidget;
class QWidget;
class QDialog;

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

  ID_MAP_SAVE_TERRAIN_LEM = 6840,  // "Save Terrain to LEM"
  ID_MAP_COPY_DIB8 = 7220,         // "Copy as 8bit DIB"
  ID_MAP_TEXT_FONT = 1020,         // "Text Font..."
  ID_MAP_LOAD_AW3D30 = 32829,      // "Load AW3D30 DSM (30m DEM)"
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

  // Asks for one file ("Add Terrova file!") and adds it to the map; a file
  // the map does not take gets "<path>: Fail to Load !".
  void AddMapItem();
  // A deeper level (a smaller scale denominator) arms the map view's zoom
  // for the next click; a coarser level changes the map at once (about the
  // view's middle) and refreshes; the current scale's level does nothing.
  void GoToZoomLevel(int level);
  // The tool dispatcher: code 95 opens the statistics dialog on the active
  // layer (a new one replaces the earlier); other codes do nothing here.
  void OpenEqStatistics(int code) override;
  QDialog* StatisticsDialog() const;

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
  // The map view's 8-bit copy, text font and elevation-tile commands with
  // their enabling (MapViewExtra.cpp).
  void AddViewExtraCommands();

protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  QSplitter* splitter_ = nullptr;
  QSplitter* left_ = nullptr;
  QSplitter* right_ = nullptr;
  QTabWidget* groups_[kGroupCount] = {};
  CTerrovaView* map_ = nullptr;
  CLayerTreeView* tree_ = nullptr;
  CMapLayerOptView* options_ = nullptr;
  platform::WebView* html_ = nullptr;
  QPointer<QDialog> statDialog_;
};
