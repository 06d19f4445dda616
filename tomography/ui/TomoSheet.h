#pragma once
// The "Tomo2" sheet of the tomography frame: display choices, the ray
// tracing method, the velocity and attenuation inversions with their start
// values and iteration counts, the bootstrap, difference tomography and the
// saved solutions with animation and CSV export. The runs of the page's
// commands (velocity and attenuation iterations, the bootstrap, difference
// tomography) go off the window's thread; the frame's Stop and the status
// bar's end them after the current iteration or resample.
#include <QElapsedTimer>
#include <functional>
#include <memory>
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
  // The runs below return at once: each works off the window's thread while
  // the views keep their picture, the sheet's rows and the views follow on
  // the window's thread. Stop ends a run after the current iteration (the
  // bootstrap after the current resample, a difference series with the data
  // set it is on); the status bar then says so.
  // N velocity (attenuation) iterations, at most 50 (the misfit curve's
  // length), the views redrawn between them.
  void StartVelocityIterations(int n);
  void StartAttenuationIterations(int n);
  // The bootstrap of N iterations and B resamples.
  void StartBootstrap(int n, int b);
  // "Shoot All": every source traced anew on the worker thread.
  void StartShootAll();
  // "diffTomo-M": for every travel-time file of a folder in name order,
  // difference tomography on it and a solution.
  void StartDifferenceSeries(const std::string& folder);
  // A run of the sheet goes.
  bool Iterating() const { return iterating_; }
  void PlaySolutions();
  int iterationCounter = 0;

protected:
  void timerEvent(QTimerEvent* e) override;

private:
  // How a chain of iterations ended: the number made of the number asked
  // for, whether the user stopped it, what failed.
  struct IterationsEnd {
    int done = 0, of = 0;
    bool stopped = false;
    std::string error;
  };
  using AfterIterations = std::function<void(const IterationsEnd&)>;
  struct Series;
  CTomo2DDoc* Doc() const;
  QZ_Tomo2D* Engine() const;
  void Redraw(long hint);
  // Sets the velocity run's start values; the number of iterations to run.
  int PrepareVelocityRun(int n);
  void BeginRun();
  void EndRun(const std::string& text);
  // Iteration i of n off the window's thread (the run named `what` in the
  // status bar's read-out); the next one follows from its end, `after` after
  // the last.
  void NextIteration(bool attenuation, const std::string& what, int i, int n,
                     AfterIterations after);
  void NextDataSet(const std::shared_ptr<Series>& s);
  // The frame's views keep their picture while a run works on the model.
  void HoldViews(bool hold);
  CTomo2DFrame* frame_;
  bool iterating_ = false;
  QElapsedTimer lastRedraw_;
  int animationTimer_ = 0;
  int animationIndex_ = 0;
};
