#pragma once
// The "Tomo2" sheet of the tomography frame: display choices, the ray
// tracing method, the velocity and attenuation inversions with their start
// values and iteration counts, the bootstrap, difference tomography and the
// saved solutions with animation and CSV export. The velocity iterations of
// "Run.." go off the window's thread one by one; the other loops run on the
// window's thread. All end after the current iteration on the frame's Stop.
#include <QElapsedTimer>
#include <string>

#include "app/GridFit.h"

class CTomo2DFrame;
class CTomo2DDoc;
class QZ_Tomo2D;

class CGridTomo2 : public QZ_GridFit {
  Q_OBJECT
public:
  explicit CGridTomo2(CTomo2DFrame* frame, QWidget* parent = nullptr);
  ~CGridTomo2() override;
  void BuildPages();
  void BuildTomoPage();
  void BuildVarsPage();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  // The row's command (buttons, lists and checks of page "Tomo").
  void OnTomoCommand(int col, long row, long msg);
  void RefreshSolutionRows();
  // N velocity (attenuation) iterations, at most 50 (the misfit curve's
  // length); the number run.
  int RunVelocityIterations(int n);
  // The same as the sheet's "Run.." does it: each iteration off the window's
  // thread, the views redrawn between them; the frame's Stop ends the run
  // after the current iteration. Returns at once.
  void StartVelocityIterations(int n);
  bool Iterating() const { return iterating_; }
  int RunAttenuationIterations(int n);
  int RunBootstrapFromSheet(int n, int b);
  // "diffTomo-M": for every travel-time file of a folder in name order,
  // difference tomography on it and a solution; the number of files done.
  int RunDifferenceSeries(const std::string& folder);
  void PlaySolutions();
  int iterationCounter = 0;

protected:
  void timerEvent(QTimerEvent* e) override;

private:
  CTomo2DDoc* Doc() const;
  QZ_Tomo2D* Engine() const;
  void Redraw(long hint);
  bool KeepGoing();
  void NextVelocityIteration(int i, int n);
  // The frame's views keep their picture while an iteration works on the
  // model.
  void HoldViews(bool hold);
  CTomo2DFrame* frame_;
  bool iterating_ = false;
  QElapsedTimer lastRedraw_;
  int animationTimer_ = 0;
  int animationIndex_ = 0;
};
