#pragma once
// The velocity-model sheet of an earth-model layer: page "Earth model" lists
// the layers, loads and saves model files, switches to built-in models and
// plots travel times or the model profile into the owner's table; page
// "Green Function" writes the input file of the static Green-function
// programs and starts them. It lives in the modeless earth-model dialog.
#include <QDialog>

#include <string>

#include "app/GridFit.h"

class QZ_Frame;
class QZ_GmapEarth;
class QZ_MultiVarObj;
struct QZ_StaticGreenInput;

class QZ_GridEarth : public QZ_GridFit {
  Q_OBJECT
public:
  explicit QZ_GridEarth(QWidget* parent = nullptr);
  ~QZ_GridEarth() override;

  void OnSetup() override;
  void OnSH_LClicked(int col, long row, bool pressed) override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  bool OnMenuStart(int col, long row, int section) override;
  void OnMenuCommand(int col, long row, int section, int item) override;
  void OnCellEdited(int col, long row, const char* text) override;
  void ShowHelp(int col, long row) override;

  // Stores the owner and the layer, builds the Green page, then the model
  // page. `table` is where plots go (the owner's document table).
  void Attach(QZ_Frame* owner, QZ_GmapEarth* layer, QZ_MultiVarObj* table);
  // What a module frame calls on its earth-model request: the same.
  void AttachEarthModel(QZ_Frame* frame, QZ_GmapEarth* earth, QZ_MultiVarObj* table) {
    Attach(frame, earth, table);
  }
  void BuildModelPage();
  void BuildGreenPage();
  void FillModelRows();
  // 0 after writing (and without a model), 1 when the file cannot be created.
  int WriteEdgrnInput(const std::string& path);
  int WritePsgrnInput(const std::string& path);
  // The Green page's values as the input writers take them.
  QZ_StaticGreenInput GreenInput() const;

  QZ_Frame* owner = nullptr;
  QZ_GmapEarth* layer = nullptr;

private:
  int OnModelPageCommand(int col, long row, long msg);
  int OnGreenPageCommand(int col, long row, long msg, const char* choice);
  QZ_MultiVarObj* table_ = nullptr;
};

// The modeless earth-model dialog: the sheet fills its client area.
class CDlgEarth : public QDialog {
  Q_OBJECT
public:
  explicit CDlgEarth(QWidget* parent = nullptr);
  ~CDlgEarth() override;
  QZ_GridEarth* Sheet() const { return sheet_; }

private:
  QZ_GridEarth* sheet_ = nullptr;
};
