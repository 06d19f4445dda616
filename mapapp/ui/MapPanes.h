#pragma once
// Panes of the map frame beside the map view and the layer tree: the active
// layer's option rows, and a page for each pane the map program does not
// have yet, which says so.
#include <QLabel>
#include <QTableWidget>
#include <string>

#include "platform/ui/View.h"

class CTerrovaDoc;
class QZ_Gmap;

// The option rows of the document's active layer, one table row each:
// caption, value, second value (empty when the row has none) and hint. A
// value typed into a value cell (C locale) goes into the row; the layer
// reacts as to the sheet, the map is redrawn and the document is modified.
// Anything that is not a number puts the old value back.
class CMapLayerOptView : public QTableWidget, public platform::View {
  Q_OBJECT
public:
  explicit CMapLayerOptView(QWidget* parent = nullptr);
  QWidget* Widget() override { return this; }
  CTerrovaDoc* GetDoc() const;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  // Rebuilds the rows for the document's active layer.
  void FillLayerRows();
  QZ_Gmap* ShownLayer() const { return layer_; }
  // Types text into a value cell (column 1 or 2) as the user does (tests).
  bool EnterValue(int row, int column, const std::string& text);
  // A point picked on the map: the shown layer's "Lo:" rows take the
  // longitude, its "La:" rows the latitude and its "Lo, La" rows both; the
  // rows are shown again. The point is kept (PickedPoint) and named in the
  // pane's tool tip.
  void SetPickedPoint(double lon, double lat);
  // The two end points of a line drawn on the map: "Lo:" rows take the two
  // longitudes, "La:" rows the two latitudes (value and second value).
  void SetPickedRange(double lon1, double lat1, double lon2, double lat2);
  bool HasPickedPoint() const { return hasPicked_; }
  double PickedLon() const { return picked_[0]; }
  double PickedLat() const { return picked_[1]; }

private:
  void OnChanged(int row, int column);
  QZ_Gmap* layer_ = nullptr;
  bool filling_ = false;
  bool hasPicked_ = false;
  double picked_[2] = {0, 0};
};

// The HTML page of a map: the map file's linked page when it has one.
class CMapHtmlView : public platform::WebView {
  Q_OBJECT
public:
  using platform::WebView::WebView;
  void OnInitialUpdate() override;
};

// A page of a pane that is not built yet in the map program.
class CMapMissingPane : public QLabel {
  Q_OBJECT
public:
  CMapMissingPane(const std::string& title, const std::string& what, QWidget* parent = nullptr);
};
