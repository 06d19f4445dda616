#pragma once
// Panes of the map frame beside the map view and the layer tree: the active
// layer's options sheet and the HTML page.
#include <QPointer>
#include <QTableWidget>
#include <string>
#include <vector>

#include "platform/ui/View.h"

class CTerrovaDoc;
class QZ_Frame;
class QZ_Gmap;
class QPushButton;
class QComboBox;
class QCheckBox;
class QDialog;
class QTimerEvent;
class QKeyEvent;

// The layer options sheet of the map frame's "LayerOpt" page: the active
// layer's option rows as the layer declares them (drop-down lists, palette
// names, check boxes, buttons, dates, formatted numbers, texts, colours and
// plain numbers), under a title row "Visualization options" unless option
// row 0 is a separator; then the layer's variables ("Selection": name,
// lower and upper bound, notes), the link row, the file rows "Data..",
// "Open..", "Reload..", "SaveAs.." and the "Do.." row that removes or moves
// the layer. Every edit goes straight into the layer; the layer's hooks say
// what follows (result flags). A side heading "?" opens the row's help.
//
// Command buttons (MapPaneButtons.cpp) run the row's command: 99 the
// palette property dialog, 90 to 98 the frame's tools, 51 to 89 nothing,
// others the layer's command (below 100) or the document's.
class CMapLayerOptView : public QTableWidget, public platform::View {
  Q_OBJECT
public:
  explicit CMapLayerOptView(QWidget* parent = nullptr);
  ~CMapLayerOptView() override;
  QWidget* Widget() override { return this; }
  CTerrovaDoc* GetDoc() const;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  // Rebuilds the rows for the document's active layer (a partial refresh
  // when the layer marked rows to refresh).
  void FillLayerRows();
  QZ_Gmap* ShownLayer() const { return layer_; }
  // Types text into an editable cell as the user does (tests).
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
  // The drop-down list or check box in a cell, null where there is none.
  QComboBox* Choice(int row, int column = 1) const;
  QCheckBox* Check(int row, int column = 1) const;
  // Chooses item `index` of a row's drop-down list as the user does; 1 when
  // the sheet handled it.
  int ChooseItem(int row, int index);
  // Chooses the entry whose leading number is n; 0 when the list has none.
  int ChooseNumber(int row, int n);
  // Presses the button in a cell as its release does; 1 when the pane
  // handled it, 0 without a layer or a button there.
  int PressButton(int row, int column);
  // The row of the sheet the layer's option row k stands in: one below a
  // title row unless option row 0 is a separator ("Seperate").
  int SheetRow(int k) const;
  int FirstOptionRow() const { return firstOption_; }
  int FirstVariableRow() const { return firstVariable_; }
  // The link row L; the file rows follow, "Do.." is L + 5.
  int LinkRow() const { return linkRow_; }
  int DoRow() const { return linkRow_ + 5; }
  // The help of a cell: the text after "?=" in it (column 0 for col < 0),
  // else in column 3, else the layer's help document; row -1 the layer's
  // link. The reference the frame is asked to open ("" when none).
  std::string ShowHelp(int col, int row);
  // The text of a cell (what the sheet shows, widgets included).
  std::string CellText(int row, int column) const;
  // The layer's result flags: 0x800 the map centred on the projection's
  // centre, 0x1 the rows again, 0x2 the frame's panes redrawn, 0x4 the
  // frame's tool dialogs refreshed; from a button or list also 0x8 the
  // animation started (first step after 1000 ms, then every 200 ms) and
  // 0x10 stopped.
  void ApplyFlags(int flags, bool fromButton);
  bool AnimationRunning() const { return timerId_ != 0; }
  int AnimationTimer() const { return timerId_; }
  // One step of the animation (the timer's tick; tests call it).
  void OnAnimationTimer(int id);
  bool HasPickedPoint() const { return hasPicked_; }
  double PickedLon() const { return picked_[0]; }
  double PickedLat() const { return picked_[1]; }
  // The palette dialog code 99 opened last (tests), null when none is open.
  QDialog* PaletteDialog() const;

  // Scrolls to a cell; across only when the keys move the current cell (a
  // choice, a box or a button leaves the sheet where the user had it, never
  // on the hint column).
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  // The horizontal place the user's command leaves the sheet at, kept while
  // the command runs and the rows are shown again.
  class KeepAcross;

protected:
  void timerEvent(QTimerEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

private:
  void OnChanged(int row, int column);
  void OnChoice(int row, int index);
  void OnCheck(int row, bool on);
  void FillOptionRow(int k, int r);
  void FillTailRows();
  void AddButtons(int k, int row);
  void RunTailButton(int row);
  QZ_Frame* Frame() const;
  void StopAnimation();
  void SetFixed(int row, int column, const std::string& text);
  void SetEditable(int row, int column, const std::string& text, bool editable);
  void ClearWidgets();
  int timerId_ = 0;
  // The layers whose steps the timer makes: each that a button started,
  // whatever layer is shown or active since (a GPS link keeps recording).
  std::vector<QZ_Gmap*> stepping_;
  bool keyMove_ = false;
  int keepAcross_ = -1;  // the horizontal place kept, -1 for none
  QZ_Gmap* layer_ = nullptr;
  bool filling_ = false;
  bool hasPicked_ = false;
  double picked_[2] = {0, 0};
  int firstOption_ = 1, optionCount_ = 0, variableCount_ = 0;
  int firstVariable_ = 0, linkRow_ = 0;
  QDialog* paletteDialog_ = nullptr;
};

// While alive (and once more when control is back in the event loop, after
// the focus has settled), the sheet keeps the horizontal place it had.
class CMapLayerOptView::KeepAcross {
public:
  explicit KeepAcross(CMapLayerOptView* v);
  ~KeepAcross();
  KeepAcross(const KeepAcross&) = delete;
  KeepAcross& operator=(const KeepAcross&) = delete;

private:
  QPointer<CMapLayerOptView> view_;
  bool outer_ = false;
};

// The HTML page of a map: the map file's linked page when it has one.
class CMapHtmlView : public platform::WebView {
  Q_OBJECT
public:
  using platform::WebView::WebView;
  void OnInitialUpdate() override;
};
