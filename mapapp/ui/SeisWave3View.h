#pragma once
// The "Wave3" page of the waveform window: the three components of the
// current station on one time axis, picked together. A Ctrl-drag picks P,
// a Shift-drag S, a plain drag the phase nearer to the press (Love and
// Rayleigh in the second pick mode); the click zones of the top margin step
// the shared window by a quarter of its length. Its context menu holds the
// processing of the station's traces and the GSE2.1 save.
#include <vector>

#include "mapapp/ui/SeisWaveView.h"

namespace mapwave {

class CWave3View : public CWaveView {
  Q_OBJECT
public:
  // Command ids of the context menu.
  enum : int {
    ID_W3_PICK_PS = 32847,
    ID_W3_PICK_LR = 32848,
    ID_W3_REMOVE_DC = 690,
    ID_W3_REMOVE_DC_ALL = 680,
    ID_W3_INTEGRATE = 700,
    ID_W3_DIFFERENTIATE = 710,
    ID_W3_DOUBLE = 560,
    ID_W3_HALF = 570,
    ID_W3_SAVE_GSE = 550,
    ID_W3_PROPERTY = 960,
  };
  explicit CWave3View(QWidget* parent = nullptr);

  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  // The page, the current trace's margin band and the line of the reference
  // start (the interval kept inside the window first).
  void OnDraw(platform::DC& dc) override;
  bool BaselineOf(int trace, int* y) const override;
  int TraceAt(int x, int y, double* time = nullptr, double* amplitude = nullptr) override;
  void PressAt(platform::POINT p) override;
  int ReleaseAt(platform::POINT p, int keys) override;
  platform::POINT PointOfSample(int trace, int sample) const override;

  // The set indices of the current station's first three traces.
  const std::vector<int>& Components() const { return comps_; }
  int RefStart() const { return refStart_; }
  int RefEnd() const { return refEnd_; }
  double AmplitudeZoom() const { return zoom_; }
  // "Property": the page size in mm (10..320) into the set's display record
  // (the margins return to 20 and 10 mm with the update that follows).
  void ApplyProperty(int sizeX, int sizeY, int marginX, int marginY);
  const platform::SIZE& PageSize() const { return m_pageSize; }
  // Runs a context-menu command; false for an id the menu does not hold.
  bool RunCommand(int id, const std::string& path = {});
  // The S arrival of every component without a hand-picked S (all with
  // always set) from P pick l and the earth model's P and S travel times
  // over the SAC event depth and distance; kt2 "ts_cal". The components set.
  int CalculatedS(int l, bool always);
  // The least points of the split-point curves drawn last, one sample index
  // per component that had a window of 256 samples or more.
  const std::vector<int>& SplitPoints() const { return splitPoints_; }
  // Curves computed since the view was made (kept while only picks, the
  // hodogram or the wavelet change; tests).
  int SplitComputations() const { return splitComputations_; }
  // The page y of the top margin's click zones (tests).
  int ZoneY() const { return m_yMargin / 2; }

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  // The step zones' arrows above the top margin; below it the hint of the
  // pick keys, or the cursor of the pick a release would make.
  void mouseMoveEvent(QMouseEvent* e) override;

private:
  void FindComponents();
  double Step() const;  // page units a sample of the first component
  // The sample of t drawn at the left margin: the window start, or with an
  // alignment 100 samples before its P or S pick (0 when that is earlier).
  int64_t FirstOf(const QZ_WaveTrace& t) const;
  // The characteristic curves' row, centred on baseline yc, h high.
  void DrawSplitCurves(platform::DC& dc, int yc, int h);
  std::vector<int> comps_;
  std::vector<int> splitPoints_;
  // The curves of the last drawing by trace and window: an AR split search
  // over a long window takes a while, and picks do not change the samples.
  struct SplitCurve {
    int trace = -1;
    int64_t first = 0;
    int count = 0;
    int best = -1;
    std::vector<double> values;
  };
  std::vector<SplitCurve> splitCache_;
  int splitComputations_ = 0;
  struct Row {
    int trace = 0;
    int baseline = 0;
  };
  std::vector<Row> rows_;  // this page's own row table
  double zoom_ = 1.0;
  int refStart_ = 0, refEnd_ = 2;
};

}  // namespace mapwave
