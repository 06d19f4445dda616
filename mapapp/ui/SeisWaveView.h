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
struct QZ_WaveDisplay;
class QZ_FilterDesign;
class CStationObj;
class CSeisFrame;

namespace mapwave {

// The time axis under the rows of a trace view: the dotted axis line, a
// dotted grid line every tick samples from the top margin down to it, every
// second one labelled with its time (t0 + sample x d0), and "Time(sec)".
void DrawTimeAxis(platform::DC& dc, int xMargin, int yMargin, int yAxis, long long window,
                  double xs, long long tick, long long firstSample, double d0, double t0);

// The start lines above the time axis, left-aligned at xMargin: "T0_SAC:
// <set start> T0_View: <set start + seconds> MoonAge:<age>" at yAxis - 1400
// and the set header's note and comments at yAxis - 1900 and - 2400. The view
// start goes into the set's display record; it is also returned.
std::string DrawStartLines(platform::DC& dc, QZ_WaveData& set, int xMargin, int yAxis,
                           double seconds);

// How a trace is drawn in a row h high over its samples [first, last).
// Normalisation 1 fits the drawn samples to the row: their middle on the
// baseline, their peak-to-peak over kRowFill of the row height; otherwise
// the record's amplitude scale (page units per physical unit, a sample
// being its value times the amplitude factor) holds. n and perValue are
// page units per sample value (the scale bar reads amplitude factor *
// half a row / n), centre the sample value on the baseline and clip the
// half row height every drawing of the trace stays within.
constexpr double kRowFill = 0.9;
struct RowScale {
  double n = 0, perValue = 0;
  float centre = 0;
  int clip = 1;
};
RowScale TraceRowScale(const QZ_WaveTrace& t, const QZ_WaveDisplay& d, int first, int last, int h,
                       double zoom = 1.0);

class CWaveView : public QZ_View {
  Q_OBJECT
public:
  explicit CWaveView(QWidget* parent = nullptr);

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  // The page, then the mark of the set's current trace over it: a band over
  // the left margin of its row (a translucent overlay, never XOR).
  void OnDraw(platform::DC& dc) override;
  // The baseline of the row that shows trace, false when none does.
  virtual bool BaselineOf(int trace, int* y) const;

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
  // The cursors of the pick views: 0 the waveform cross, 1 P, 2 S, 3 Love,
  // 4 Rayleigh, 5..8 the up, down, left and right arrows of the step zones.
  enum PickCursor {
    kCursorWave = 0,
    kCursorP,
    kCursorS,
    kCursorLove,
    kCursorRayl,
    kCursorUp,
    kCursorDown,
    kCursorLeft,
    kCursorRight
  };
  void SetPickCursor(int kind);
  int CursorKind() const { return cursorKind_; }
  // The overlay set (the event layer's working set), null when none; the
  // overlay trace of a loaded trace with its time shift (alignment).
  QZ_WaveData* WorkingData() const;
  const QZ_WaveTrace* OverlayOf(const QZ_WaveTrace& t, double* dt) const;
  int OverlaysDrawn() const { return overlaysDrawn_; }
  int pickMode = 0;  // 0 P/S, 1 Love/Rayleigh
  // "Align tP" of the set's display record: every trace drawn from 100
  // samples before its P pick at the left margin.
  bool AlignTp() const;

  // The "&Waves" context menu and its commands.
  enum : int {
    ID_WV_PICK_PS = 32847,
    ID_WV_PICK_LR = 32848,
    ID_WV_LINE_1P = 1090,
    ID_WV_LINE_010 = 1120,
    ID_WV_LINE_025 = 1110,
    ID_WV_LINE_050 = 1100,
    ID_WV_NO_NORM = 1080,
    ID_WV_NORM_MAX = 1370,
    ID_WV_NORM_P = 1360,
    ID_WV_CHANNELS = 1390,
    ID_WV_NOTES = 1380,
    ID_WV_SAVE_SELECTED = 6830,
    ID_WV_SHOW_E = 6030,
    ID_WV_SHOW_N = 6020,
    ID_WV_SHOW_U = 6010,
    ID_WV_FONT = 1730,
    ID_WV_PROPERTY = 960,
    ID_WV_COPY_DIB = 7210,
    ID_WV_COPY_EMF = 7200,
    ID_WV_SAVE_PICTURE = 7070,
    ID_WV_PRINT = 57607,
    ID_WV_ALIGN_TP = 32841,
    // The processing commands of the "Wave3" popup, answered here too.
    ID_WV_REMOVE_DC = 690,
    ID_WV_REMOVE_DC_ALL = 680,
    ID_WV_INTEGRATE = 700,
    ID_WV_DIFFERENTIATE = 710,
    ID_WV_LOW_PASS = 7150,
    ID_WV_FILTER_DIALOG = 7170,  // "&Filtering...": the filter dialog, then every trace
    ID_WV_FILTER_ALL = 7160,     // "Filtering all traces": the last designed filter
    ID_WV_DOUBLE = 560,
    ID_WV_HALF = 570,
  };
  struct MenuItem {
    int id;  // 0 a separator
    std::string text;
    bool checked, enabled;
  };
  std::vector<MenuItem> WavesMenu() const;
  // Runs a command of the menu (path: the picture file of "Save as", empty
  // asks); false for a command this view does not answer.
  bool RunWavesCommand(int id, const std::string& path = {});
  // Bit 0 shows E/X/R components, bit 1 N/Y/T, bit 2 U/Z (4 when first shown).
  int components = 4;
  // The last text of status pane 1.
  const std::string& LastResult() const { return lastResult_; }
  // The view's commands (SeisWaveViewCmds.cpp): 1 when the id is one.
  enum : int {
    kCmdLine050 = 1100,
    kCmdDoubleAmplitude = 560,
    kCmdHalfAmplitude = 570,
    kCmdShowE = 6030,
    kCmdShowN = 6020,
    kCmdShowU = 6010,
    kCmdPickPS = 32847,
    kCmdPickLR = 32848
  };
  int RunWaveCommand(int id);
  // Every trace of the loaded set filtered (each keeps a copy of its samples
  // first); false, with a message, without a valid design or traces.
  bool FilterAllTraces(const QZ_FilterDesign& filter);
  bool WaveCommandChecked(int id) const;
  // Times the 0.5 mm line command redrew the view (tests).
  int LineRedraws() const { return redraws_; }

protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  // The first drawn sample of a trace under "Align tP" (-1: not aligned).
  int AlignedStart(const QZ_WaveTrace& t) const;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

  platform::POINT ViewportToPage(QPoint p) const;
  CSeisFrame* Frame() const;
  void ShowStatus(int pane, const std::string& text);
  // The sample step of a trace on the page (x scale * its delta / delta_0).
  double StepOf(const QZ_WaveTrace& t) const;
  // The pick procedure on the station of a trace: kind 1 P, 2 S, 3 Love,
  // 4 Rayleigh over samples l..r of that trace.
  int PickStation(int trace, int kind, int l, int r, int polarity);
  // The working set's trace of t's network, station and component in red;
  // "dt(O-S)" beside a vertical one (beside every one with labelAll). zoom
  // multiplies its scale ("Wave3").
  void DrawOverlay(platform::DC& dc, const QZ_WaveTrace& t, int x0, int y, int first, int last,
                   double stepT, int h, double zoom = 1.0, bool labelAll = false);
  int drawnRows_ = 0;
  int overlaysDrawn_ = 0;
  int pressSample_ = -1;
  platform::POINT press_{0, 0};
  int underCursor_ = -1;
  std::string lastResult_;
  int redraws_ = 0;
  int cursorKind_ = -1;
};

}  // namespace mapwave
