#pragma once
// The rock-physics frame of the pore-pressure document: the base-parameter
// sheet (upper left), the calculator sheets (lower left), the "Modeling" result table and the
// material "Bank" (upper right), and the document's "Input" text and "Graph" (lower right). It is
// opened on the active pore-pressure document by the "Rock physics" menu command.
#include <memory>
#include <vector>

#include "app/GridFit.h"
#include "app/QZ_Frame.h"

class QTabWidget;
class CGraphView;
class CGridViewData;
class QZ_GridHostView;
class QZ_ElasticDEM;
class SP_GridBasePar;
class SP_GridReservoir;
class SP_GridLDM;

// Command id of "Rock-physics sheets" in the pore-pressure document's menu.
constexpr int ID_ROCKPHYSICS_OPEN = 33910;

// The read-only sheet of typical pore-fluid properties.
class CGridBank : public platform::Grid {
  Q_OBJECT
public:
  explicit CGridBank(QWidget* parent = nullptr);
  void OnSetup() override;
  void SetHeaderLine(long row, const char* const* texts, int n);
  void SetDataLine(long row, const char* const* texts, int n);
  bool OnEditStart(int, long) override { return false; }
  bool OnMenuStart(int col, long row, int section) override;
  void OnMenuCommand(int col, long row, int section, int item) override;
  void OnTabSelected(long id) override { SetSheetNumber(static_cast<int>(id)); }
};

class SP_FitFrame;

// The "Calculator" sheet, page "Elasticity": elastic constants and velocities
// of an isotropic solid, Vp/Vs and Vr/Vs against Poisson's ratio, and gas
// density and velocity against pressure or depth.
class SP_GridCalcu : public QZ_GridFit {
  Q_OBJECT
public:
  explicit SP_GridCalcu(SP_FitFrame* frame, QWidget* parent = nullptr);
  virtual void BuildPages();
  virtual void BuildElasticityPage();
  // Page "NDS": Weibull strain laws and entropies of a simulated density.
  virtual void BuildNdsPage();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  // The elasticity command of a row (the " =." button, "Draw", gas buttons).
  void OnElasticityCommand(int col, long row, long msg);
  void ShowHelp(int col, long row) override;
  void OnNdsCommand(int col, long row, long msg);
  // Rows x, p_sim, pdf, cdf_sim, cdf of the last simulated series (100 bins each).
  const std::vector<double>& SeriesBuffer() const { return series_; }

  double lambda = 31, G = 22, poisson = 0.25, K = 0, E = 0, M = 0, density = 2.2;

private:
  void ComputeModuli();
  SP_FitFrame* frame_;
  std::vector<double> series_;  // 5 x 100, empty before the first series
};

// The "EM/DEM" sheet, page "EM": Hashin-Shtrikman bounds of up to five
// phases and of two phases, with their curves against the fraction of phase 2.
class SP_GridEM : public QZ_GridFit {
  Q_OBJECT
public:
  explicit SP_GridEM(SP_FitFrame* frame, QWidget* parent = nullptr);
  ~SP_GridEM() override;
  virtual void BuildPages();
  virtual void BuildEmPage();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void OnEmCommand(int col, long row);
  // Page " DEM": inclusion groups and tensors, the start matrix of any
  // symmetry class, the effective medium, and the stepping and saturation
  // runs of the document's model (on the worker thread).
  virtual void BuildDemPage();
  void OnDemCommand(int col, long row, long msg, intptr_t param);
  void ShowHelp(int col, long row) override;
  // The document's DEM model (the sheet's own without a pore-pressure document).
  QZ_ElasticDEM* Model();
  // C_ij into the 6 x 6 cells from (1, first).
  void ShowTensor(long first, const double* V);
  void ShowInclusion();
  void ShowStartMatrix();
  void ShowEffectiveMedium();
  // Read-only block but the independent constants of class cls (0 fluid ..
  // 6 triclinic; negative: the choice of row 30).
  void SetTensorEditMask(long first, int cls);
  void ApplyInclusion();
  void ApplyStartMatrix(int cls);
  // 0 ready, 1 refused with a message.
  int ReadInclusionGroups();
  void RunDem();
  void RunSaturationSweep();

private:
  bool ReadStepping(double& phiMax, int& steps, int& every, bool& history);
  SP_FitFrame* frame_;
  std::unique_ptr<QZ_ElasticDEM> dem_;
};

// The "Fluid" sheet: moduli of two mixed fluids and Gassmann substitution.
class SP_GridFluid : public QZ_GridFit {
  Q_OBJECT
public:
  explicit SP_GridFluid(SP_FitFrame* frame, QWidget* parent = nullptr);
  virtual void BuildPages();
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  int mixing = 2;  // 0 Reuss, 1 Voigt, 2 Brie
  void ShowHelp(int col, long row) override;

  // Rows 32-33: the size of the document's DEM result set or "No DEM data".
  void ShowDemData();

private:
  void BuildFluidPage();
  void OnFluidCommand(int col, long row);
  SP_FitFrame* frame_;
};

class SP_FitFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit SP_FitFrame(QWidget* parent = nullptr);
  ~SP_FitFrame() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  platform::WebView* GetHtmlPane(int activate) override;
  // Local help pages that do not exist give a message instead of nothing.
  void OpenReference(const std::string& name, int inPane) override;
  // Empties the document table and makes sure it holds at least the given
  // columns and rows; null without a document table.
  QZ_MultiVarObj* PrepareTable(int columns, int rows);
  SP_GridCalcu* Calculator() const { return calc_; }
  CGridBank* Bank() const { return bank_; }
  SP_GridEM* EffectiveMedium() const { return em_; }
  SP_GridFluid* Fluid() const { return fluid_; }
  SP_GridBasePar* BasePar() const { return basePar_; }
  SP_GridReservoir* Reservoir() const { return reservoir_; }
  SP_GridLDM* Ldm() const { return ldm_; }

private:
  QTabWidget* left_ = nullptr;
  QTabWidget* upper_ = nullptr;
  QTabWidget* lower_ = nullptr;
  SP_GridCalcu* calc_ = nullptr;
  SP_GridEM* em_ = nullptr;
  SP_GridFluid* fluid_ = nullptr;
  SP_GridBasePar* basePar_ = nullptr;
  SP_GridReservoir* reservoir_ = nullptr;
  SP_GridLDM* ldm_ = nullptr;
  CGridBank* bank_ = nullptr;
  CGridViewData* data_ = nullptr;
  CGraphView* graph_ = nullptr;
  platform::WebView* hints_ = nullptr;
};

// Help of a rock-physics sheet: the document named after "?=" in the cell,
// else in the row's help column, opens outside the frame as folder + name;
// without one, folder + "Petrane.htm#<key>_<row>" opens in the "Hints" pane.
void OpenSheetHelp(QZ_Frame* frame, const QZ_GridFit& sheet, int col, long row, const char* key,
                   int helpCol, const char* folder);

// Empties the frame's document table and makes sure it holds at least the
// given columns and rows; null without a document table.
QZ_MultiVarObj* QZ_PrepareFrameTable(QZ_Frame* frame, int columns, int rows);

// Opens a rock-physics frame on the document of the given frame; null when
// the window cannot be made.
SP_FitFrame* OpenRockPhysicsFrame(platform::MdiChildFrame* from);
