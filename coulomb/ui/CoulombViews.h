#pragma once
// The Coulomb module's two page views: the plan view (the model's map with
// its result grids, faults and layers, relief-shaded with the terrain) and
// the fault and section view. Both draw through the document's Coulomb model;
// the plan view turns mouse actions into picked points, receiver mechanisms,
// recorded positions, sections and a region polygon for its frame.
#include <string>

#include "app/QZ_View.h"
#include "core/Vector.h"

class QZ_CoulombVyr;
class QZ_Dem;
class QZ_Frame;
class QZ_GeoObj;
struct QZ_CoulombDomain;

// What the plan view hands to the Coulomb frame besides the operations every
// frame has (picked point, section ends): the Coulomb frame implements it.
class Clb_PlanViewHost {
public:
  virtual ~Clb_PlanViewHost() = default;
  virtual void PassPickedMapPoint(const QZ_Vector2D& lonLat) = 0;
  // Strike, dip and rake in degrees.
  virtual void PassPickedMechanism(float strike, float dip, float rake) = 0;
  virtual void ShowInputFile(const std::string& path) = 0;
};

// Placement of the plan on its page: u page units (0.01 mm) per metre for a
// map of 1:scale, the map origin (Ox, Oy) on the page.
struct Clb_PlanGeometry {
  double u = 0.1;
  int ox = 0, oy = 0;
  static Clb_PlanGeometry Of(const QZ_CoulombDomain& d, int xMargin, int yMargin);
  QZ_Vector2D PageToMap(double px, double py) const { return {(px - ox) / u, (py - oy) / u}; }
};

// The plan page: map width + 3000, map height + heightMargin (page units).
platform::SIZE Clb_PlanPageSize(const QZ_CoulombDomain& d, int heightMargin);

// The recorded form of a position: format below 1 decimal degrees
// ("%9.5f\t%8.5f", the wider "%10.5f\t%9.5f" when a coordinate is not above
// 0), otherwise degrees, minutes and seconds ("%3s %2d %5.2f\t%2s %2d %5.2f",
// the degrees carrying the sign of the coordinate); "\tH=%f" is added when
// the terrain has a height there.
std::string Clb_FormatPosition(double lon, double lat, int format, const QZ_Dem* terrain);

class Clb_SectionView : public QZ_View {
  Q_OBJECT
public:
  explicit Clb_SectionView(QWidget* parent = nullptr);
  ~Clb_SectionView() override;

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  // New page size from the model, a rebuilt picture and a repaint.
  void UpdatePage();

  // The model drawn; by default the document's. Tests and frames holding the
  // model themselves set it (not owned).
  void SetModel(QZ_CoulombVyr* model) { model_ = model; }
  QZ_CoulombVyr* Model() const;

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void ApplyModelPageSize();

private:
  QZ_CoulombVyr* model_ = nullptr;
};

class Clb_SurfView : public QZ_View {
  Q_OBJECT
public:
  enum : int { kBrowse = 0, kRecord = 3, kSection = 4, kPolygon = 5 };
  explicit Clb_SurfView(QWidget* parent = nullptr);
  ~Clb_SurfView() override;

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  void RebuildCache() override;
  void Refresh() override;

  // Darkens the cached picture by the terrain's slope toward the light.
  void ShadeRelief();
  // The picture on the clipboard: all of it with grid lines on, else only
  // the map rectangle. False when there is no picture.
  bool CopyAsDib();
  // The horizontal geographic result grid as a KML ground overlay (asks for
  // the path); false when nothing was written.
  bool ExportKml();
  void OnSendLonLat();
  std::string FormatPosition(double lon, double lat) const;

  // Mouse handlers in page units (the Qt events convert and call them).
  void OnMouseMove(platform::POINT p, bool leftDown);
  void OnLButtonDown(platform::POINT p);
  void OnLButtonUp(platform::POINT p);
  platform::POINT ViewportToPage(QPoint p) const;

  void SetModel(QZ_CoulombVyr* model) { model_ = model; }
  QZ_CoulombVyr* Model() const;
  // The frame the view reports to; by default its parent frame.
  void SetFrame(QZ_Frame* frame) { frame_ = frame; }
  QZ_Frame* Frame() const;

  // State the frame's mode commands switch (see the mode table).
  int mode = kBrowse;
  int coordinateFormat = 0;  // decimal degrees, the form of the status bar
  platform::POINT polygonStart, pressPoint, releasePoint, dragPoint;
  QZ_Vector2D cursorLonLat, pressLonLat, releaseLonLat;
  QZ_Vector2D cursorMap, pressMap, releaseMap;
  std::string recordText;
  QZ_GeoObj* pickChain = nullptr;  // borrowed from the layers
  std::string statusText;          // the last status line shown

protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  void ApplyPlanPageSize(int heightMargin);
  void ShowStatus(const std::string& text);
  void SendToFrame(int command);
  Clb_PlanViewHost* Host() const;
  void UpdatePositions(platform::POINT p, QZ_Vector2D& lonLat, QZ_Vector2D& map) const;

  QZ_CoulombVyr* model_ = nullptr;
  QZ_Frame* frame_ = nullptr;
  bool rubber_ = false;  // a rubber line from the press point to the drag point is shown
};
