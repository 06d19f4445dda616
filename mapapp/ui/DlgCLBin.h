#pragma once
// "CoulombV options and utilities": the modeless dialog of the map frame in
// which the Coulomb input sheet edits the engine of the map's Coulomb layer
// beside the map. The sheet fills the dialog's whole client area.
#include <QDialog>

class CLB_GridIn;
class QZ_Frame;

class CDlgCLBin : public QDialog {
  Q_OBJECT
public:
  explicit CDlgCLBin(QWidget* parent = nullptr);
  ~CDlgCLBin() override;
  CLB_GridIn* Sheet() const { return sheet_; }
  // The sheet set up for a frame (again): its pages built from the engine of
  // the frame's document.
  void SetupSheet(QZ_Frame* frame);

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  CLB_GridIn* sheet_ = nullptr;
};
