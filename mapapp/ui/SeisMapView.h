#pragma once
// The "Map" page of the waveform window: the catalogue events of the event
// layer and the stations of the loaded set on a small plan view in the map
// document's projection. The cursor's position shows in the status bar; a
// Ctrl-click takes the point as trial epicentre and locates the current
// event from the stations' P and S times, a Shift-click locates it from
// their S-P times.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app/QZ_View.h"

class CSeisFrame;
class QCheckBox;
class QLineEdit;
class QZ_GeoProj;
class QZ_GmapSeisEvt;
class QZ_WaveData;

class CMapView : public QZ_View {
  Q_OBJECT
public:
  explicit CMapView(QWidget* parent = nullptr);
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;

  QZ_GmapSeisEvt* EventLayer() const;
  QZ_WaveData* WaveData() const;
  QZ_GeoProj* Projection() const;
  // Page point (0.01 mm, y up) of a position and back.
  platform::POINT PageOf(double lon, double lat) const;
  void PositionOf(platform::POINT p, double* lon, double* lat) const;
  // The clicks: keys 1 Ctrl, 2 Shift. Ctrl-click location: false when it
  // did not start (no event or set, fewer than two stations within 500 km,
  // a cancelled dialog).
  void ClickAt(platform::POINT p, int keys);
  bool LocateFromClick(double lon, double lat);
  bool LocateFromSMinusP();
  bool showBasePicture = true;
  int DrawnEvents() const { return drawnEvents_; }
  int DrawnStations() const { return drawnStations_; }
  const std::string& LastStatus() const { return status_; }

  enum : int {
    ID_MAP_BASE_IMAGE = 1470,
    ID_MAP_PROPERTY = 960,
    ID_MAP_COPY_DIB = 7210,
    ID_MAP_COPY_EMF = 7200,
    ID_MAP_SAVE_PICTURE = 7070,
    ID_MAP_PRINT = 57607,
  };
  bool RunMapCommand(int id, const std::string& path = {});

protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

private:
  platform::POINT ViewportToPage(QPoint p) const;
  void Fit();
  void Say(const std::string& text);
  void Refresh();
  // The projected box (metres) the page shows.
  double x0_ = -50000, x1_ = 50000, y0_ = -50000, y1_ = 50000;
  double k_ = 0.1;  // page units per metre
  int drawnEvents_ = 0, drawnStations_ = 0;
  std::string status_;
};
