#pragma once
// The phase and location sheet of the seismic-event layer ("Working
// Sheet..") and the modeless dialog it lives in. Page "VelModel" shows and
// edits the map's layered earth model and the VelEst settings; page
// "Relocation" locates the selected events one by one or jointly with
// station corrections and prepares the double-difference relocation; page
// "Foc.Mech.Sol." steps through the events for their mechanisms. The sheet
// keeps no model data: every value lives in the event layer, its locator
// and the earth model, obtained anew on every call.
#include <QDialog>
#include <string>

#include "app/GridFit.h"

class CGmapFrame;
class CTerrovaDoc;
class QZ_GmapSeisEvt;
class QZ_Earth_LayEHS;
struct QZ_EqEvent;

class QZ_GridEQphase : public QZ_GridFit {
  Q_OBJECT
public:
  explicit QZ_GridEQphase(QWidget* parent = nullptr);
  ~QZ_GridEQphase() override;

  // Stores the owner and builds the three pages from the current objects;
  // shows page 0.
  void Initialize(CGmapFrame* owner);
  void BuildVelModelPage();
  void BuildRelocationPage();
  void BuildMechanismPage();
  // The earth model's layers in rows 4-18 of page 0 (the first 15).
  void ShowLayerRows();
  // Makes event index current and shows it in rows 1, 3 and 4 of page 2.
  const QZ_EqEvent* ShowCurrentEvent(int index);

  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;
  // A layer's cell cleared ends the model above that layer.
  int CellValueKind(int col, long row) const override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void ShowHelp(int col, long row) override;

  int OnVelModelCommand(int col, long row, long msg, intptr_t param);
  int OnRelocationCommand(int col, long row, long msg, intptr_t param);
  int OnMechanismCommand(int col, long row, long msg, intptr_t param);
  void OnVelModelEdited(int col, long row, const char* text);

  // ---- the steps of page "Relocation", one function each (the buttons
  // call them; so do tests). Each returns 1 when something was done.
  int RunLocation();                 // row 1, "0: Locaton"
  int RunJhd();                      // row 11, "Run JHD.."
  int RunPreparation();              // row 16, "Do.."
  int CreateStationAndPhaseFiles();  // row 17, "Step-1"
  int RunDtCatalogStep();            // row 25, "Step-2.."
  int RunDtCrossCorrelationStep();   // row 36, "Step-3.."
  int CreateHypoDDInput();           // row 41, "Step-4a"
  int RunHypoDD();                   // row 42, "Step-4b"
  int RunOutsideRelocation();        // row 43, "GO.."
  // Starts the outside program name (the setting <name>Program of
  // [Settings], else beside this program, else asked for with title and
  // filter) without arguments in the relocation working folder; 0 when it
  // is not given or cannot start.
  int StartRelocationProgram(const char* name, const char* title, const char* filter);
  int ApproximateBadEvents();  // row 53, "Run .."
  // ---- page "VelModel"
  int CreateVelEstInputs();  // row 42, "Create & view input files.."
  int StartVelEst();         // row 43, "Start VelEst.."
  int Create3DModel();       // row 48, "Create 3D model.."
  // The VelEst working folder, kept while the program runs.
  static inline std::string velEstFolder;
  // ---- page "Foc.Mech.Sol."
  int NextEvent();        // row 1, "Next.."
  int SolveMechanisms();  // row 12, "Do..": the polarity search, shown in the graph pane

  CGmapFrame* owner = nullptr;

private:
  CTerrovaDoc* Doc() const;
  QZ_GmapSeisEvt* Layer() const;
  QZ_Earth_LayEHS* Model() const;
  void Redraw();
  void VelEstRows();
  // Rows 18-24 (pairing) and 37-40 (relocation choices) of page 1 into the
  // event layer's relocation settings.
  void StorePairingRows();
  void StoreRelocationChoices();
};

class CDlgEQphase : public QDialog {
  Q_OBJECT
public:
  explicit CDlgEQphase(QWidget* parent = nullptr);
  ~CDlgEQphase() override;
  QZ_GridEQphase* Sheet() const { return sheet_; }

private:
  QZ_GridEQphase* sheet_ = nullptr;
};
