/*
 * Creates the sheet's grid in the constructor, so that it exists before SetupSheet attaches a
 * frame, and refits the sheet to the client area whenever the dialog is resized.
 */
#include "mapapp/ui/DlgCLBin.h"

#include <QResizeEvent>

#include "coulomb/ui/CoulombInputSheet.h"

CDlgCLBin::CDlgCLBin(QWidget* parent) : QDialog(parent) {
  setWindowTitle("CoulombV options and utilities");
  setModal(false);
  sheet_ = new CLB_GridIn(this);
  sheet_->CreateGrid();
  resize(760, 620);
  sheet_->setGeometry(rect());
}

CDlgCLBin::~CDlgCLBin() = default;

void CDlgCLBin::SetupSheet(QZ_Frame* frame) {
  sheet_->Attach(frame);
  sheet_->update();
}

void CDlgCLBin::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  sheet_->setGeometry(rect());
  sheet_->update();
}
