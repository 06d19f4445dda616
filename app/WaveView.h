#pragma once
// The waveform view: a waveform set drawn as a record section, with the
// "&Waves" commands (line style, normalisation, labels, font), the current
// trace marked at the left margin, trace, time and amplitude under the mouse
// in the status bar, and P picks by Shift-click.
#include <string>

#include "app/QZ_View.h"

class QZ_WaveData;

// Command ids of the "&Waves" menu and the picture commands.
enum : int {
  ID_WAVE_LINE_1P = 32738,
  ID_WAVE_LINE_010 = 32740,
  ID_WAVE_LINE_025 = 32742,
  ID_WAVE_LINE_050 = 32744,
  ID_WAVE_NORM_NONE = 32746,
  ID_WAVE_NORM_MAX = 32748,
  ID_WAVE_NORM_PICK = 32750,
  ID_WAVE_LABEL_CHANNEL = 32752,
  ID_WAVE_LABEL_NOTES = 32758,
  ID_WAVE_FONT = 32762,
  ID_WAVE_EXPORT_PICTURE = 32731,
  ID_WAVE_COPY_DIB = 32732,
  ID_WAVE_COPY_EMF = 32736,
};

class CWaveView : public QZ_View {
  Q_OBJECT
public:
  explicit CWaveView(QWidget* parent = nullptr);

  // The set shown; the host frame (or its document's model) owns it.
  void SetWaveData(QZ_WaveData* set) { set_ = set; }
  virtual QZ_WaveData* GetWaveData() const { return set_; }

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void OnDraw(platform::DC& dc) override;
  void DrawContent(platform::DC& dc) override;

  // Mouse handling in page units (0.01 mm, y up); the widget events call these.
  void MouseMoveAt(platform::POINT p);
  void ButtonDownAt(platform::POINT p);
  void ButtonUpAt(platform::POINT p, bool shift);
  void DoubleClickAt(platform::POINT p);
  // Trace under a page point, or -1; with time and amplitude when asked.
  int TraceAt(platform::POINT p, double* time = nullptr, double* amplitude = nullptr) const;
  platform::POINT ViewportToPage(QPoint p) const;

  int layoutCount = 0;
  int pickSample = 0;
  int repaints = 0;  // repaints asked by commands (tests)
  std::string statusText, infoText;

protected:
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  // Activates the view's frame; no menu is shown.
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  void Repaint();
  void ShowStatus(const std::string& text);
  void DrawCurrentMark(platform::DC& dc);
  QZ_WaveData* set_ = nullptr;
};
