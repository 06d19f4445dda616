#pragma once
// The "Outview" page of the map frame: the whole map of the document at the
// base map's print scale, drawn once into a cached picture and shown whole
// in the pane, with the part the map view shows inverted on it. Dragging with the left button moves
// that part (and so the map view's area); the map is redrawn on release.
// Two commands make the overview larger (x1.5) or smaller (x0.75).
#include "app/QZ_View.h"

class CTerrovaDoc;
class QContextMenuEvent;

enum : int {
  ID_OUTVIEW_ZOOM_IN = 1330,   // "Zoomin x1.5"
  ID_OUTVIEW_ZOOM_OUT = 1320,  // "Zoomout x0.75"
  ID_OUTVIEW_HINT = 1650,      // "Hints?"
};

class CGmapOutView : public QZ_View {
  Q_OBJECT
public:
  explicit CGmapOutView(QWidget* parent = nullptr);
  ~CGmapOutView() override;
  CTerrovaDoc* GetDoc() const;

  void OnInitialUpdate() override;
  // A non-zero hint without bit 1 is ignored; bit 0x1000 rebuilds the
  // picture; then the view is repainted.
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  bool AcceptsHint(long hint) const override;
  void OnDraw(platform::DC& dc) override;
  void DrawContent(platform::DC& dc) override;
  int BuildPicture();
  void ZoomBy(double factor);
  // Pictures built (tests).
  int Builds() const { return builds_; }

  // The drag in logical units (0.01 mm, y up from the map's north-west
  // corner) as the mouse handlers pass it on; a move counts only with the
  // left button alone held.
  void PressAt(platform::POINT p);
  void MoveTo(platform::POINT p, bool leftOnly);
  void Release();
  bool Moved() const { return moved_; }
  platform::POINT LogicalAt(QPoint p) const;
  // Scrolls so that the view frame stands in the middle of the pane when it
  // is not wholly in sight (the overview at the print scale is larger than
  // its pane, and its corner alone may show nothing of the map).
  void KeepFrameInView();
  // Zooms the pane so that the whole map shows in it, as the overview opens
  // and whenever the pane is resized or the picture made again, until the
  // user zooms (the commands or Ctrl + wheel).
  void FitWholeMap();
  bool FitsWholeMap() const { return fitWhole_; }

protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  platform::POINT drag_{0, 0};
  bool moved_ = false;
  bool pressed_ = false;
  bool fitWhole_ = true;
  int builds_ = 0;
};
