#pragma once
// The frame of a map document: the layer tree beside the map view, the
// frame's commands (add layers, zoom, save the map file) and the pane
// accessors the framework's panes use.
#include <QPointer>

#include "app/QZ_Frame.h"

class CTerrovaDoc;
class CTerrovaView;
class CLayerTreeView;
class QSplitter;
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
  ID_MAP_MARGINS = 69,    // margins of the map view on or off
  ID_MAP_REFRESH = 940,   // "Refresh the map"
  ID_MAP_RECORD = 950,    // "Record"
  ID_MAP_POLYGON = 1150,  // "Polygen mode"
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

private:
  QSplitter* splitter_ = nullptr;
  CTerrovaView* map_ = nullptr;
  CLayerTreeView* tree_ = nullptr;
  QPointer<QDialog> statDialog_;
};
