#pragma once
// The Coulomb input sheet (" CLB_In "): the place where the user sees and
// edits the document's Coulomb model. Its pages are "Map" and "Gmaps" (when
// the model keeps map pages), "Coulomb", "Fault", "DEM/Surface Load" and
// "Injection". Cell edits change the model at once; commands run on the grid
// kit's notifications 3 (button), 53 (check box), 100 and 101 (drop list).
// The Gmaps page shows the option rows of the selected map layer, through
// which the layer's own commands run.
#include <string>

#include "app/GridFit.h"
#include "app/GridHostView.h"

class CLB_Frame;
class QZ_Frame;
class QZ_Coulomb;
class QZ_CoulombVyr;
class QZ_Gmap;
struct QZ_CellNumbers;

class CLB_GridIn : public QZ_GridFit {
  Q_OBJECT
public:
  explicit CLB_GridIn(QWidget* parent = nullptr);
  ~CLB_GridIn() override;

  // ---- QZ_GridFit
  void OnSetup() override;
  void OnDClicked(int col, long row) override;
  void OnSH_LClicked(int col, long row, bool pressed) override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void ShowHelp(int col, long row) override;
  void OnCellEdited(int col, long row, const char* text) override;

  // Keeps the frame, adds the tabs on the first attach and builds every page.
  virtual void Attach(QZ_Frame* frame);
  virtual int OnMapCommand(long id, int col, long row, long msg, intptr_t param);
  virtual int OnGmapsCommand(long id, int col, long row, long msg, intptr_t param);
  virtual int OnCoulombCommand(long id, int col, long row, long msg, intptr_t param);
  virtual int OnFaultCommand(long id, int col, long row, long msg, intptr_t param);
  virtual int OnDemCommand(long id, int col, long row, long msg, intptr_t param);
  virtual int OnSixthCommand(long, int, long, long, intptr_t) { return 1; }

  void BuildMapPage();
  void BuildGmapsPage();
  void BuildCoulombPage();
  void BuildFaultPage();
  void BuildDemPage();
  void BuildInjectionPage();
  void ShowReceiverRows();
  // Rows 30 to 41 of the Coulomb page for the engine's earth-model kind: the
  // "Do.." row of its Green functions and the layer (or half-space) rows.
  void ShowEarthRows();
  // Row 30's "Do.." with the choice of (1, 30): 0 refresh the half-space
  // from row 32, 1 load Green functions, 2 and 3 the earth-model dialog.
  void RunEarthRow();
  void ShowFaultList();
  void ShowSurfaceLoad();
  void ShowSurfaceLoadList();
  void ShowFaultColumn(int col, int fault);
  void SelectFaultColumn(int col, int n);
  void RenderLayerOptions();
  void SetReceiverMechanism(float strike, float dip, float rake);
  // Checks the regional stress (S1 >= S2 >= S3, orthogonal, right-handed);
  // a fault is shown in a message box. 1 when valid, else 0.
  int CheckStress();
  // Rows 12 to 27 of the Coulomb page and the rows a background pattern
  // enables (10, 15, 17, 19, 20).
  void BuildStressRows();
  void EnableStressRows(int pattern);
  // The commands of rows 12 to 26 and of the Green-function rows G + 7 to
  // G + 10; 0 when the cell is not one of them.
  int OnStressCommand(int col, long row, long msg, intptr_t param);
  // The Green-function block of a layered model (rows G = 42 to 52) and its
  // first table; the table of row G + 7 + which.
  void BuildGreenBlock();
  void ShowGreenTable(int which);
  // "Do.." 2: asks for an input file and starts EDGRN (elastic layered
  // model) or PSGRN on it in its folder, from an argument list.
  void StartGreenProgram();

  // The page shown on the current sheet: 0 Map, 1 Gmaps, 2 Coulomb, 3 Fault,
  // 4 DEM/Surface Load, 5 Injection.
  int LogicalPage() const;
  int PageOffset() const { return pageOffset_; }
  int SelectedSurfaceLoad() const { return selectedLoad_; }
  // The sheet number of a logical page (-1 when the page does not exist).
  int SheetOfPage(int page) const;
  QZ_Coulomb* Engine() const;
  QZ_CoulombVyr* Model() const;
  QZ_Frame* Frame() const { return frame_; }
  QZ_Gmap* SelectedLayer() const { return selectedLayer_; }
  int FaultUnit() const { return faultUnit_; }
  int ActiveFaultColumn() const { return activeFaultColumn_; }
  int ShownFault(int col) const { return col >= 1 && col <= 3 ? shownFaults_[col] : 0; }
  int FirstOptionRow() const { return firstOptionRow_; }
  int FirstVariableRow() const { return firstVariableRow_; }

  // Help page names of the logical pages.
  static const char* HelpName(int page);

private:
  void Modified();
  void Redraw();
  void OnMapCellEdited(int col, long row, const QZ_CellNumbers& v);
  void OnGmapsCellEdited(int col, long row, const std::string& text);
  void OnFaultCellEdited(int col, long row, const QZ_CellNumbers& v, const std::string& text);
  void OnDemCellEdited(int col, long row, const QZ_CellNumbers& v);
  double LengthUnit() const;
  void SetRegionFromDomain();
  void ShowDemRanges();
  void ShowRegionalMagnitudes();
  void DrawRadiation();
  // The first number of a cell (after "="); ok tells whether there is one.
  double CellNumber(int col, long row, bool* ok) const;
  // The same, with a message when the cell holds no number.
  bool CellNumberOrSay(int col, long row, double& value) const;
  // Runs a layer command of an option row (Gmaps page); returns the flags.
  int RunLayerButton(int col, long row, int index);

  QZ_Gmap* selectedLayer_ = nullptr;
  QZ_Frame* frame_ = nullptr;
  int layerVariables_ = 0;
  int layerOptions_ = 0;
  int gmapsRows_ = 1;
  int firstOptionRow_ = 1;
  int firstVariableRow_ = 0;
  int earthRowMarker_ = 1;
  int faultUnit_ = 1;
  int shownFaults_[4] = {0, 0, 0, 0};
  int activeFaultColumn_ = -1;
  int selectedLoad_ = 0;
  int pageOffset_ = 0;
};

// The input sheet's host: the document template's first view.
class CLB_GridInView : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CLB_GridInView(QWidget* parent = nullptr);
  CLB_GridIn* GetGrid() const;
  void OnInitialUpdate() override;
  // Rebuilds the Gmaps page for hints with bit 0x1000; other hints are ignored.
  void OnUpdate(platform::View* sender, long hint, void* object) override;
};
