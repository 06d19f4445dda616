#pragma once
// The overview page of the geological-model frame: the outline of the
// model's map area with every shown layer, fitted so that the longer side of
// the model's page is 100 mm. The picture is made once, at the initial
// update. A click (or a drag) brings up the map options and the 2-D map.
#include <functional>
#include <string>

#include "app/QZ_View.h"

class QZ_Doc;
class QZ_Mesh;
class QContextMenuEvent;

enum : int { ID_OUTVIEW_HINTS = 24828 };

class CMapOutView : public QZ_View {
  Q_OBJECT
public:
  explicit CMapOutView(QWidget* parent = nullptr, QZ_Doc* doc = nullptr);
  ~CMapOutView() override;

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;

  // The total size of the picture for a page of w by h (0.01 mm): the longer
  // side becomes 10000.
  static platform::SIZE FittedSize(int w, int h);

  // What a click ends with: the frame's map options with refreshed values,
  // then the 2-D page (set by the frame that has one).
  void SetShow2DPage(std::function<void()> show) { show2D_ = std::move(show); }
  void OnClicked();
  void OpenHints();

  QZ_Doc* Doc() const;
  QZ_Mesh* Model() const;
  platform::POINT LastPoint() const { return last_; }
  // Repaints asked for by updates (tests).
  int Invalidations() const { return invalidations_; }

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  platform::POINT ToLogical(QPoint p) const;
  QZ_Doc* doc_ = nullptr;
  std::function<void()> show2D_;
  platform::POINT last_{0, 0};
  bool pressed_ = false;
  int invalidations_ = 0;
};
