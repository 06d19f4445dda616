#pragma once
// Panes of the map frame beside the map view and the layer tree: the active
// layer's option rows, and a page for each pane the map program does not
// have yet, which says so.
#include <QLabel>
#include <QTableWidget>
#include <string>

#include "platform/ui/View.h"

class CTerrovaDoc;
class QZ_Frame;
class QZ_Gmap;
class QPushButton;
class QTimerEvent;

// The option rows of the document's active layer, one table row each:
// caption, value, second value (empty when the row has none) and hint. A
// value typed into a value cell (C locale) goes into the row; the layer
// reacts as to the sheet, the map is redrawn and the document is modified.
// Anything that is not a number puts the old value back.
//
// Command rows get push buttons (MapPaneButtons.cpp): a "BT:" row its
// label as a button over columns 1-2 (and a button in column 0 when its
// caption names a command, with ".." or "=."); any other row whose label
// names one a button in column 0. A pressed button runs the row's command:
// 99 the palette, 90 to 98 the frame's tools, 51 to 89 nothing, others the
// layer's command (below 100) or the document's; the result flags redraw,
// rebuild or start and stop the layer's animation.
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
  // The button in a cell, null where there is none.
  QPushButton* Button(int row, int column) const;
  // Presses the button in a cell as its release does; 1 when the pane
  // handled it, 0 without a layer or a button there.
  int PressButton(int row, int column);
  // The row of the sheet the layer's option row k stands in: one below a
  // title row unless option row 0 is a separator ("Seperate").
  int SheetRow(int k) const;
  // The layer's result flags: 0x800 the map centred on the projection's
  // centre, 0x1 the rows again, 0x2 the frame's panes redrawn; from a
  // button also 0x8 the animation started (first step after 1000 ms, then
  // every 200 ms) and 0x10 stopped.
  void ApplyFlags(int flags, bool fromButton);
  bool AnimationRunning() const { return timerId_ != 0; }
  int AnimationTimer() const { return timerId_; }
  // One step of the animation (the timer's tick; tests call it).
  void OnAnimationTimer(int id);
  bool HasPickedPoint() const { return hasPicked_; }
  double PickedLon() const { return picked_[0]; }
  double PickedLat() const { return picked_[1]; }

protected:
  void timerEvent(QTimerEvent* e) override;

private:
  void OnChanged(int row, int column);
  void AddButtons(int row);
  QZ_Frame* Frame() const;
  void StopAnimation();
  int timerId_ = 0;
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
