#pragma once
// The dispersion-model sheet of the rock-physics frame: parameters of the
// wave-induced-flow models (random media, White's patchy saturation, Biot
// and squirt flow, two immiscible fluids) kept in the document's rock and
// pore-fluid record, the shell geometry and the poroelastic diffusivity.
#include "app/GridFit.h"

class SP_FitFrame;
class SP_GridBasePar;

class SP_GridLDM : public QZ_GridFit {
  Q_OBJECT
public:
  SP_GridLDM(SP_FitFrame* frame, SP_GridBasePar* record, QWidget* parent = nullptr);
  virtual void BuildPages();
  void BuildCfmPage();
  void BuildWhitePage();
  void BuildBisqPage();
  void BuildTwoFluidPage();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;

private:
  void Unavailable();
  SP_FitFrame* frame_;
  SP_GridBasePar* record_;
};
