#pragma once
// The base-parameter sheet of the rock-physics frame: it edits the
// document's rock and pore-fluid record (fluids, porosity, permeability,
// grain and frame moduli, relative-permeability models, drawing ranges),
// computes the effective pore fluid and the Gassmann-saturated rock, and
// draws fluid-modulus, saturation and relative-permeability curves.
#include <memory>

#include "app/GridFit.h"

class SP_FitFrame;
class QZ_Pal1C;
struct QZ_RockFluidSet;

class SP_GridBasePar : public QZ_GridFit {
  Q_OBJECT
public:
  explicit SP_GridBasePar(SP_FitFrame* frame, QWidget* parent = nullptr);
  ~SP_GridBasePar() override;
  virtual void BuildPages();
  void BuildSolidFluidsPage();
  void BuildPermeabilityPage();
  void BuildDrawingPage();
  void BuildMeshMakerPage();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;
  void ShowHelp(int col, long row) override;

  // The record edited: the document's when it has one, else the sheet's own.
  QZ_RockFluidSet* RockFluid();
  // The document's hatch palette (the sheet's own without a pore-pressure document).
  QZ_Pal1C& HatchPalette();

  // From the last page-0 computations (SI units).
  double Kf = 0, fluidDensity = 0, Ksat = 0, bulkDensity = 0;

private:
  void ComputeEffectiveFluid();
  void OnSolidFluidsCommand(int col, long row, long msg, intptr_t param);
  // The mesh maker and mesh-file utilities of page 3 (a released button).
  void OnMeshMakerCommand(long row);
  SP_FitFrame* frame_;
  std::unique_ptr<QZ_RockFluidSet> own_;
  std::unique_ptr<QZ_Pal1C> palette_;
};
