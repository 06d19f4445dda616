#pragma once
// The reservoir sheet of the rock-physics frame: diffusivity, pressure-step
// diffusion along a channel, Theis injection into a layer, a point source
// and its triggering front, the open-well response to periodic loading
// (page "Well"), and critical-stress and fault-reactivation diagrams (page
// "in situ stress"). Every command reads its cells when pressed.
#include "app/GridFit.h"

class QZ_MultiVarObj;

class QZ_Frame;
class SP_FitFrame;

class SP_GridReservoir : public QZ_GridFit {
  Q_OBJECT
public:
  // The frame the sheet's tables and help go to: the rock-physics frame, or
  // another module frame that hosts the sheet as a page (the Coulomb frame).
  explicit SP_GridReservoir(QZ_Frame* frame, QWidget* parent = nullptr);
  virtual void BuildPages();
  void BuildWellPage();
  void BuildStressPage();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void ShowHelp(int col, long row) override;
  void OnWellCommand(int col, long row);
  void OnStressCommand(int col, long row);

private:
  double Value(int col, long row) const;
  void ApplyPressureRange();
  void RunSolverTest(long row);
  // Row 29: sensitivity tables (jobs 0-2), an observed well-head record (3)
  // and grid-search fits of one or two pumping wells to it (4, 5).
  void RunWellTest();
  // Reads a "*.ps0" record chosen in a dialog into the table; false when
  // cancelled or empty.
  bool ReadWellRecord(QZ_MultiVarObj* t);
  QZ_Frame* frame_;
};
