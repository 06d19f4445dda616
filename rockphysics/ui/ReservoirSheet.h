#pragma once
// The reservoir sheet of the rock-physics frame: diffusivity, pressure-step
// diffusion along a channel, Theis injection into a layer, a point source
// and its triggering front, the open-well response to periodic loading
// (page "Well"), and critical-stress and fault-reactivation diagrams (page
// "in situ stress"). Every command reads its cells when pressed.
#include "app/GridFit.h"

class SP_FitFrame;

class SP_GridReservoir : public QZ_GridFit {
  Q_OBJECT
public:
  explicit SP_GridReservoir(SP_FitFrame* frame, QWidget* parent = nullptr);
  virtual void BuildPages();
  void BuildWellPage();
  void BuildStressPage();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void OnWellCommand(int col, long row);
  void OnStressCommand(int col, long row);

private:
  double Value(int col, long row) const;
  void ApplyPressureRange();
  void RunSolverTest(long row);
  SP_FitFrame* frame_;
};
