#pragma once
// The drawing panes of the tomography frame: the section of the model with
// its values, rays and stations ("Sect", where values are inspected and
// edited with the mouse), value profiles and bootstrap curves ("Profile"),
// and observed against calculated travel times, ray velocities and
// amplitudes ("Observ. Data").
#include <string>

#include "app/QZ_View.h"

class CTomo2DDoc;
class QZ_Tomo2D;

class CTomoViewBase : public QZ_View {
  Q_OBJECT
public:
  explicit CTomoViewBase(QWidget* parent = nullptr);
  CTomo2DDoc* Doc() const;
  QZ_Tomo2D* Engine() const;
  void UpdateAll(long hint);
  // The panes' commands wait while a run of the sheet works on the model.
  bool OnCmdMsg(int id) override;

protected:
  // True, with the busy text shown, while a run of the sheet goes.
  bool RefusedWhileRunning();
  // True while a run of the sheet works on the model off the window's thread.
  bool RunGoing();
  platform::POINT ViewportToPage(QPoint p) const;
  void contextMenuEvent(QContextMenuEvent* e) override;
  // The context menu's items (id, text; id 0 a separator).
  virtual std::vector<std::pair<int, std::string>> MenuItems(QPoint) const { return {}; }
  bool IsChecked(int id) const;
  // "Property": the page (or plot) width and height in mm on a "Map" page
  // of a property sheet with the caption; true on OK (the sizes then set).
  bool RunPageSetup(const char* caption, int& width, int& height);
};

class CSectView : public CTomoViewBase {
  Q_OBJECT
public:
  explicit CSectView(QWidget* parent = nullptr);
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  void FitScale();
  // Mouse handling in model coordinates (also used by tests).
  void HoverAt(float x, float y);
  void Press();
  void Release(bool shift, bool ctrl);
  std::string HoverText() const { return hoverText_; }
  // The hover's text while a run works on the model (values are read again
  // once it ends).
  static constexpr const char* kHoverWhileRunning =
      "A run is working on the model: values are shown when it ends";
  // "Create surface": the viewer from the setting ("Tomography",
  // "LemViewer"), the LEM file in a per-user temporary folder; false after
  // a message when the viewer is missing or cannot start.
  bool CreateSurface();
  bool SaveHueLayerLem(const std::string& path);

  double scaleX = 1, scaleY = 1;
  float hoverX = 0, hoverY = 0;
  int hoverKind = 0, hoverIndex = -1;
  float pressX = 0, pressY = 0;
  int pressKind = 0, pressIndex = -1;
  float releaseX = 0, releaseY = 0;
  int releaseKind = 0, releaseIndex = -1;
  int shownSource = -1;
  int mode = 1;
  float presetV = 3.5f;

protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  std::vector<std::pair<int, std::string>> MenuItems(QPoint) const override;

private:
  void DrawPanel(platform::DC& dc, int x, int y, int variable);
  void LoadValues(bool toReference);
  std::string hoverText_;
};

class CProfView : public CTomoViewBase {
  Q_OBJECT
public:
  explicit CProfView(QWidget* parent = nullptr);
  void OnInitialUpdate() override;
  void DrawContent(platform::DC& dc) override;
  void SetProfileMode(int m);
  int profileMode = 0;

protected:
  std::vector<std::pair<int, std::string>> MenuItems(QPoint) const override;
};

class CTrvTmView : public CTomoViewBase {
  Q_OBJECT
public:
  explicit CTrvTmView(QWidget* parent = nullptr);
  void OnInitialUpdate() override;
  void DrawContent(platform::DC& dc) override;
  void SetPlotMode(int m);
  bool SaveCalculatedTravelTime(const std::string& path);
  int plotMode = 0;
  int plotLeft = 2000, plotTop = -1500, plotWidth = 10000, plotHeight = 6000;

protected:
  void focusInEvent(QFocusEvent* e) override;
  std::vector<std::pair<int, std::string>> MenuItems(QPoint) const override;
};
