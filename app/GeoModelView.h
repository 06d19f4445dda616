#pragma once
// The plan view of a geological model: the model container draws its layers,
// graticule, outline and scale bar into the page (0.01 mm, y up). Under the
// cursor the status bar shows the geographic and map coordinates; three mouse
// modes, switched by the frame, record clicked coordinates, drag out a
// section, or click a region polygon.
#include <string>

#include "app/QZ_View.h"

class QZ_Mesh;
class QZ_Frame;

class QZ_GeoModel2Dview : public QZ_View {
  Q_OBJECT
public:
  enum MouseMode : int { kModeNone = 0, kModeRecord = 3, kModeSection = 4, kModePolygon = 5 };
  // Commands of the "2D" context menu.
  enum : int {
    ID_SEND_LOLA = 32270,
    ID_EXPORT_PICTURE = 32731,
    ID_COPY_DIB = 32732,
    ID_COPY_EMF = 32736,
  };

  explicit QZ_GeoModel2Dview(QWidget* parent = nullptr);
  ~QZ_GeoModel2Dview() override;

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  void Refresh() override;

  QZ_Mesh* GetModel() const;
  QZ_Frame* GetFrame();

  // The mouse steps on logical page points (the events call them; tests too).
  void MouseMoveAt(platform::POINT p, bool leftHeld);
  void LeftButtonDownAt(platform::POINT p);
  void LeftButtonUpAt(platform::POINT p);
  // The position under a logical point: map x, y from the page and the map
  // settings, longitude and latitude from the projection; false without a
  // model.
  bool PositionAt(platform::POINT p, double& lon, double& lat, double& x, double& y);
  // The logical page point of a map position (the inverse of PositionAt).
  platform::POINT PagePointOfMap(double x, double y);
  // Viewport pixels to logical page units (0.01 mm, y up).
  platform::POINT ViewportToPage(QPoint p) const;

  // "(%11.7f, %10.7f)(%9.2f, %9.2f)" of a position.
  static std::string PositionText(double lon, double lat, double x, double y);
  // One recorded line: "%11.7f\t%11.7f" when both are positive, else
  // "%12.7f\t%11.7f"; then "\r\n".
  static std::string RecordLine(double lon, double lat);

  int m_mouseMode = kModeNone;
  platform::POINT m_pressPoint, m_lastPoint, m_releasePoint;
  double m_lon = 0, m_lat = 0, m_x = 0, m_y = 0;
  double m_pressLon = 0, m_pressLat = 0, m_pressX = 0, m_pressY = 0;
  double m_releaseLon = 0, m_releaseLat = 0, m_releaseX = 0, m_releaseY = 0;
  std::string m_recordText;

protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void SetPageFromModel();
  bool rubber_ = false;  // a rubber line from the press point to the last point is shown
};
