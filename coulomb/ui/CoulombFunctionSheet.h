#pragma once
// The Coulomb function sheet (" CLB_Show "): how the model's results are
// shown. Its "Functions" page chooses the shown output variable and overlay,
// palettes, value ranges, light, interpolation and zoom of the plan and
// section views, starts the KML export and the damage rate, and holds the
// output flag of every variable (what the 3-D run writes). Its "EQ:Set" page
// loads and clears the point sets of the model's mesh, chooses the target and
// cause point sets and shows the target layer's own option rows, whose
// buttons run the layer's commands. The sheet keeps no model state: its
// choices live in the model and its display record, which the views read.
#include <string>

#include "app/GridFit.h"
#include "app/GridHostView.h"

class CLB_Frame;
class QZ_CoulombVyr;
class QZ_Gmap;

class CLB_GridFun : public QZ_GridFit {
  Q_OBJECT
public:
  explicit CLB_GridFun(QWidget* parent = nullptr);
  ~CLB_GridFun() override;

  void OnSetup() override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void ShowHelp(int col, long row) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;
  // Builds both pages from the current model and shows the first.
  virtual void BuildSheet();

  void BuildFunctionsPage();
  void BuildEqSetPage();
  void BuildLayerChoiceRows();
  void BuildLayerOptionRows();
  int OnFunctionsNotify(int col, long row, long msg, const char* param);
  int OnEqSetNotify(int col, long row, long msg, const char* param);
  void OnFunctionsCellEdited(int col, long row, const std::string& text);
  void OnEqSetCellEdited(int col, long row, const std::string& text);

  CLB_Frame* Frame() const;
  QZ_CoulombVyr* Model() const;
  long MetadataStartRow() const { return metadataStart_; }
  long OptionStartRow() const { return optionStart_; }
  long RefreshRow() const { return refreshRow_; }
  // A command of a cell as a click (3), a tick (53) or a choice (101) would run it.
  int RunCell(int col, long row, long msg = 3, const char* param = nullptr) {
    return OnCellTypeNotify(0, col, row, msg, reinterpret_cast<intptr_t>(param));
  }

private:
  QZ_Gmap* Target() const;
  void Redraw();
  long metadataStart_ = 0;
  long optionStart_ = 3;
  long refreshRow_ = 0;
  int optionCount_ = 0;
  int variableCount_ = 0;
};

class CLB_GridFunView : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CLB_GridFunView(QWidget* parent = nullptr);
  CLB_GridFun* GetGrid() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}

private:
  bool built_ = false;
};
