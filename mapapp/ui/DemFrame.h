#pragma once
// The window of an elevation-model document: the DEM sheet ("Dem" tab:
// information, editing, visualisation) beside the scroll view that paints
// the document's picture and reads out cell, position and height.
#include <QAbstractScrollArea>
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

#include "app/GridFit.h"
#include "app/GridHostView.h"
#include "app/QZ_Frame.h"
#include "platform/ui/Command.h"
#include "platform/ui/View.h"

class CDemDoc;
class CGraphView;
class CGridViewData;
class QSplitter;
class QTabWidget;
class QPaintDevice;
namespace platform {
class DC;
class WebView;
}  // namespace platform

class CSarvelView : public QAbstractScrollArea, public platform::View {
  Q_OBJECT
public:
  explicit CSarvelView(QWidget* parent = nullptr);
  QWidget* Widget() override { return this; }
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  CDemDoc* Doc() const;

  // -2 for 2:1, 1 for 1:1, 2 .. 5 for 1:2 .. 1:5; 0 (as opened) fits the
  // picture to the pane: the largest whole magnification that shows it
  // whole, 1:1 for a picture larger than the pane.
  void SetZoomCode(int code);
  int ZoomCode() const { return zoomCode_; }
  float ZoomFactor() const {
    return zoomCode_ == 0 ? fitFactor_ : zoomCode_ < 0 ? float(-zoomCode_) : 1.0f / zoomCode_;
  }
  // The readout at a point of the picture (logical, scrolled pixels): the
  // status text of pane 1, empty when the point lies beyond the grid.
  std::string ReadoutAt(int x, int y) const;

  // 0 none, 3 record coordinates, 4 section, 5 polygon.
  void SetPickMode(int mode) { pickMode_ = mode; }
  int PickMode() const { return pickMode_; }
  // Press and release at a logical point: mode 3 records the point, mode 4
  // makes the point list the dragged section, mode 5 adds polygon vertices
  // and closes the polygon at its first point.
  void PressAt(int x, int y);
  void ReleaseAt(int x, int y);
  // "%9.5f\t%8.5f\tH=%f" (wider for longitudes or latitudes not above 0),
  // without "H=" when the grid has no height there.
  std::string FormatGeoPoint(double lon, double lat) const;
  const std::string& RecordedPoints() const { return recorded_; }
  void ClearRecordedPoints() { recorded_.clear(); }
  // The mouse at a logical point: the cross hair moves there (none while
  // the point lies beyond the grid), and with the left button held in a
  // pick mode the rubber line runs from the press; the status text of
  // pane 1 (the drag's cells "(%06d, %06d): (%06d, %06d)" while held).
  std::string MoveTo(int x, int y, bool leftHeld);
  // The mouse left the view: the cross hair goes, the drag start is
  // forgotten.
  void LeaveView();
  // The cross hair's point and the rubber line's start (-1, -1: none).
  QPoint CrossHair() const { return QPoint(crossX_, crossY_); }
  QPoint DragStart() const { return QPoint(dragX_, dragY_); }
  // "Copy as DIB" (7210): the picture to the clipboard; false without one.
  bool CopyPicture();
  // The printed page: the picture 120 mm wide (its height in proportion),
  // a sixth of its size in from the page's corner, with the point list.
  // False without a picture.
  bool PrintPicture(QPaintDevice& page);

protected:
  void leaveEvent(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  void UpdateScrollRange();
  bool GeoAt(int x, int y, double* lon, double* lat) const;
  std::string recorded_;
  int pickMode_ = 0;
  int zoomCode_ = 0;
  float fitFactor_ = 1.0f;
  int pressX_ = 0, pressY_ = 0, firstX_ = 0, firstY_ = 0;
  double anchorLon_ = 0, anchorLat_ = 0;
  int crossX_ = -1, crossY_ = -1;
  int dragX_ = -1, dragY_ = -1;
  void DrawPointList(platform::DC& dc, double x0, double y0, double w, double h);
};

class CDemGridIn : public QZ_GridFit {
  Q_OBJECT
public:
  enum : long {
    kRowX = 4,
    kRowY = 5,
    kRowH = 6,
    kRowTrim = 9,
    kRowResize = 10,
    kRowSmooth = 11,
    kRowDo = 12,
    kRowFile = 13,
    kRowPalette = 16,
    kRowElevation = 17,
    kRowLight = 18,
    kRowScale = 19,
    kRowRefresh = 20,
    kRowOpennessTitle = 22,
    kRowLmax = 23,
    kRowDirections = 24,
    kRowCalculation = 25,
    kRowAngle = 26,
    kRowSlope = 27,
    kRowStatistics = 30,
    kRowDistribution = 31,
    kRowSpectrum = 32,
    kRowProfile = 33,
    kRowDrain = 35
  };
  // Rows of the "Dam" tab.
  enum : long {
    kDamRowShow = 7,
    kDamRowCentre = 11,
    kDamRowExtent = 12,
    kDamRowCells = 13,
    kDamRowLevels = 14,
    kDamRowModel = 16
  };
  CDemGridIn() = default;
  void SetDocument(CDemDoc* doc) { doc_ = doc; }
  // The frame whose panes show the sheet's result tables.
  void SetFrame(QZ_Frame* frame) { frame_ = frame; }
  void SetupTabs();
  void ShowDemTab();
  void ShowDamTab();
  // Runs the button of a row of the Dam tab: 1 done.
  int OnDamTabButton(int col, long row);
  // "Create..": the lake's surface load ("<project>_Lake.xml") and the
  // Coulomb project at path (asked for when empty) that names it and the
  // DEM, then handed to the main program. 1 done or refused with a
  // message, 0 when the dialog was cancelled.
  int CreateDamLakeProject(std::string path);
  const std::string& LastProject() const { return lastProject_; }
  // Hands a project to the main program (tests replace it).
  static std::function<bool(const std::string&)> handToMainProgram;
  void FillDimensionRows();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  // Rows 17 to 19 of the Dem tab: palette and hue ranges, light, scale and
  // vertical zoom; nothing is redrawn until "Refresh..".
  void OnCellEdited(int col, long row, const char* text) override;
  // Runs the button of a row of the Dem tab (column col): 1 done.
  int OnDemTabButton(int col, long row);
  // The result of the last edit, for the user and the tests.
  const std::string& LastMessage() const { return message_; }

private:
  void Report(const std::string& text);
  // Rows 25 and 27: the openness model (when calculate) and its picture.
  int OnOpennessButton(bool calculate);
  CDemDoc* doc_ = nullptr;
  QZ_Frame* frame_ = nullptr;
  std::string lastProject_;
  std::string message_;
};

class CDemGridInView : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CDemGridInView(QWidget* parent = nullptr);
  CDemGridIn* Sheet() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
};

// The " Html " page of the elevation-model document's frame: a page view
// with five text sizes ("Fo&nts": "Smallest" 0 to "Largest" 4, "Medium" 2
// from the start) and back and forward through the pages shown.
class CGmapHtmlView : public platform::WebView {
  Q_OBJECT
public:
  enum : int {
    kSmallest = 6130,
    kSmall = 6140,
    kMedium = 6150,
    kLarge = 6170,
    kLargest = 6160,
    kPrevious = 1410,
    kNext = 1420
  };
  explicit CGmapHtmlView(QWidget* parent = nullptr);
  void OnInitialUpdate() override;
  // The text size level 0 to 4 last set, -1 before the first.
  int TextSize() const { return textSize_; }
  // Nothing when the level is the one set; else the page's text is zoomed
  // to it (two points a level around the pane's own size).
  void SetTextSize(int level);
  // The level of a text-size command, -1 for any other.
  static int LevelOf(int command);

private:
  int textSize_ = -1;
  int zoomed_ = 0;  // points added to the pane's font
};

// The frame of the elevation-model document: on the left the DEM sheet
// ("DEM") and a data sheet ("Sheet"), on the right the elevation view
// ("2D"), a web page (" Html ") and the X-Y graph ("X-Ys graph"). It
// switches the view's picking modes, copies recorded points to the
// clipboard and opens one dropped file (two to 63 open nothing, more are
// refused with a message).
class QZ_DemFrame : public QZ_Frame {
  Q_OBJECT
public:
  enum : int {
    kDemRefreshCommand = 940,
    kDemRecordCommand = 950,
    kDemSectionCommand = 860,
    kDemPolygonCommand = 1150,
    kDemHomeCommand = 6680
  };
  explicit QZ_DemFrame(QWidget* parent = nullptr);
  // The menu bar while a DEM window is active: the map program's menus and
  // the "&DEM" menu of the view's zoom steps and picking modes.
  static std::vector<platform::MenuItem> FrameMenu();
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGraphView* GetGraphPane(int activate) override;
  platform::WebView* GetHtmlPane(int activate) override;
  void ShowHtmlPane(int flag) override;
  QZ_MultiVarObj* GetDocTable() override;
  // The document's table into the data sheet and the graph, both shown.
  void ShowTable() override;
  CSarvelView* GetDemView(int activate);
  CGridViewData* GetDataSheetPane(int activate);
  CSarvelView* DemView() const { return view_; }
  CGmapHtmlView* HtmlView() const { return html_; }
  CDemGridInView* SheetView() const { return sheet_; }
  QTabWidget* LeftTabs() const { return left_; }
  QTabWidget* RightTabs() const { return right_; }

  // Commands 950 "Record", 860 "Define section" and 1150 "Polygen mode".
  void OnRecordMode();
  void OnDefineSection();
  void OnPolygonMode();
  void OnDropFiles(const std::vector<std::string>& paths);
  // The clipboard text of recorded lines: the lines, then the number of
  // carriage returns as "%3d".
  static std::string RecordClipboardText(const std::string& recorded);

protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  QSplitter* splitter_ = nullptr;
  QTabWidget* left_ = nullptr;
  QTabWidget* right_ = nullptr;
  CSarvelView* view_ = nullptr;
  CDemGridInView* sheet_ = nullptr;
  CGridViewData* data_ = nullptr;
  CGmapHtmlView* html_ = nullptr;
  CGraphView* graph_ = nullptr;
};
