#pragma once
// The "Tomo2" sheet of the tomography frame: display choices, the ray
// tracing method, the velocity and attenuation inversions with their start
// values and iteration counts, the bootstrap, difference tomography and the
// saved solutions with animation and CSV export. Its loops run on the
// window's thread and end after the current iteration on the frame's Stop.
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
  CTomo2DFrame* frame_;
  int animationTimer_ = 0;
  int animationIndex_ = 0;
};
