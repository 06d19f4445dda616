#pragma once
// The "Waves" page of the waveform window: every trace of the selected
// stations of the event layer's loaded set, one row a trace on one time
// axis, with P and S picks by Ctrl- and Shift-drag (Love and Rayleigh in the
// second pick mode) and the half peak-to-peak measure by a plain drag.
// Lunavex has a record-section view of the same class name; this one lives
// in its own namespace so that the two never share symbols.
#include <string>
#include <vector>

#include "app/QZ_View.h"

class QZ_WaveData;
class QZ_WaveTrace;
class CStationObj;
class CSeisFrame;

namespace mapwave {

class CWaveView : public QZ_View {
  Q_OBJECT
public:
  explicit CWaveView(QWidget* parent = nullptr);

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;

  // The loaded set of the document's event layer; null before a load.
  QZ_WaveData* WaveData() const;
  // The trace of the row under a page point (-1 none); time and amplitude
  // of the sample there when asked (-1 outside the trace).
  virtual int TraceAt(int x, int y, double* time = nullptr, double* amplitude = nullptr);
  // The mouse gestures at page points (0.01 mm): keys 1 Ctrl, 2 Shift.
  virtual void PressAt(platform::POINT p);
  // Returns the kind done: 0 nothing, 1 P, 2 S, 3 Love, 4 Rayleigh, 5 measure.
  virtual int ReleaseAt(platform::POINT p, int keys);
  // The page point of a sample of a set trace on its row (tests, the strip).
  virtual platform::POINT PointOfSample(int trace, int sample) const;
  int DrawnRows() const { return drawnRows_; }
  int pickMode = 0;  // 0 P/S, 1 Love/Rayleigh
  // Bit 0 shows E/X/R components, bit 1 N/Y/T, bit 2 U/Z (4 when first shown).
  int components = 4;
  // The last text of status pane 1.
  const std::string& LastResult() const { return lastResult_; }

protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

  platform::POINT ViewportToPage(QPoint p) const;
  CSeisFrame* Frame() const;
  void ShowStatus(int pane, const std::string& text);
  // The sample step of a trace on the page (x scale * its delta / delta_0).
  double StepOf(const QZ_WaveTrace& t) const;
  // The pick procedure on the station of a trace: kind 1 P, 2 S, 3 Love,
  // 4 Rayleigh over samples l..r of that trace.
  int PickStation(int trace, int kind, int l, int r, int polarity);
  int drawnRows_ = 0;
  int pressSample_ = -1;
  platform::POINT press_{0, 0};
  int underCursor_ = -1;
  std::string lastResult_;
};

}  // namespace mapwave
