#pragma once
// The trace strip above the waveform pages: the whole record of the current
// station's traces across the pane, overlaid, with the shared view window
// as a band. Dragging an edge of the band or the band itself, or clicking
// elsewhere, moves and resizes the window of the trace views.
#include <QWidget>

#include "platform/ui/View.h"

class QZ_WaveData;
class QZ_WaveTrace;

class CTraceView : public QWidget, public platform::View {
  Q_OBJECT
public:
  explicit CTraceView(QWidget* parent = nullptr);
  QWidget* Widget() override { return this; }
  void OnUpdate(platform::View* sender, long hint, void* object) override;

  QZ_WaveData* WaveData() const;
  // The sample of the view trace under pane x (-1 without one); its time.
  int SampleAt(int x, double* time = nullptr) const;
  // The pane x of a sample (tests).
  int XOfSample(int sample) const;
  // Drag modes: 0 none, 1 left edge, 2 right edge, 3 the whole band.
  void PressAt(int x);
  void DragTo(int x);
  void ReleaseAt(int x);
  int DragMode() const { return dragMode_; }
  int BandStart() const { return bandStart_; }
  int BandEnd() const { return bandEnd_; }
  int Tolerance() const { return tolerance_; }
  int DrawnTraces() const { return drawn_; }
  // Lays the traces out for the pane's size without painting (tests, paint).
  void Layout();

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  void Status(int pane, const std::string& text) const;
  int dragMode_ = 0;
  int anchor_ = 0;
  int bandStart_ = 0, bandEnd_ = 0;
  int tolerance_ = 2;
  int sampleCount_ = 0;
  double xScale_ = 1;  // pixels per sample
  double t0_ = 0;
  int viewTrace_ = 0;
  int drawn_ = 0;
};
