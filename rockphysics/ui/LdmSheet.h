#pragma once
// The dispersion-model sheet of the rock-physics frame: parameters of the
// wave-induced-flow models (random media, White's patchy saturation, Biot
// and squirt flow, two immiscible fluids) kept in the document's rock and
// pore-fluid record, the shell geometry and the poroelastic diffusivity.
#include <memory>

#include "app/GridFit.h"

class SP_FitFrame;
class SP_GridBasePar;
class QZ_MultiVarObj;
class QZ_Dem;
class QZ_ElasticLDM;
class QZ_ElasticLDM_BISQ;
class QZ_ElasticLDM_CRM;
class QZ_ElasticLDM_White;
class QZ_ElasticLDM_TwoFluid;
class QZ_ElasticLDM_Triphase;

class SP_GridLDM : public QZ_GridFit {
  Q_OBJECT
public:
  SP_GridLDM(SP_FitFrame* frame, SP_GridBasePar* record, QWidget* parent = nullptr);
  ~SP_GridLDM() override;
  virtual void BuildPages();
  void BuildCfmPage();
  void BuildWhitePage();
  void BuildBisqPage();
  void BuildTwoFluidPage();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;
  void CollectValues() override;
  void ShowHelp(int col, long row) override;

  // The models the sheet drives (the random-medium one exists after page 0
  // is built and is replaced by the kind chosen).
  QZ_ElasticLDM_BISQ* Bisq() const { return bisq_.get(); }
  QZ_ElasticLDM_CRM* RandomMedium() const { return crm_.get(); }
  QZ_ElasticLDM_White* White() const { return white_.get(); }
  QZ_ElasticLDM_TwoFluid* TwoFluid() const { return twoFluid_.get(); }
  QZ_ElasticLDM_Triphase* Triphase() const { return triphase_.get(); }

private:
  void CreateCrackModel(int type);
  // Rows 15 to 29 of page 0: realisations, fractal terrain, 2F1, scans.
  int FieldCommand(int col, long row);
  bool ShowGrid(QZ_Dem& dem, bool fixedRange, float d0, float d1);
  QZ_MultiVarObj* Table();
  void ShowPlot();
  // Plot choices 0 to 6 of any model; false for other choices.
  bool Dispatch(QZ_ElasticLDM& m, int choice);
  int CfmCommand(int col, long row, long msg, intptr_t param);
  int WhiteCommand(int col, long row, long msg, intptr_t param);
  int BisqCommand(int col, long row, long msg, intptr_t param);
  int TwoFluidCommand(int col, long row, long msg, intptr_t param);
  std::unique_ptr<QZ_ElasticLDM_BISQ> bisq_;
  std::unique_ptr<QZ_ElasticLDM_CRM> crm_;
  std::unique_ptr<QZ_ElasticLDM_White> white_;
  std::unique_ptr<QZ_ElasticLDM_TwoFluid> twoFluid_;
  std::unique_ptr<QZ_ElasticLDM_Triphase> triphase_;
  SP_FitFrame* frame_;
  SP_GridBasePar* record_;
};
