#pragma once
// The phase/location working sheet of the seismic-event layer ("Working
// Sheet.."), with the rows that prepare a relocation: the hypoDD station and
// phase files ("Step-1"), renumbering event ids, resetting depths, shifting
// pick times, and the approximation of badly located events from
// well-relocated ones.
#include <QDialog>
#include <string>

class CTerrovaDoc;
class QLineEdit;
class QComboBox;

class CDlgEQphase : public QDialog {
  Q_OBJECT
public:
  CDlgEQphase(CTerrovaDoc* doc, QWidget* parent = nullptr);

  // The rows' actions; each 1 when something was done (tests call them as
  // the buttons do).
  int CreateStationAndPhaseFiles();
  int RunPreparation();        // the "Do.." row: its chosen item
  int ShiftPicks();            // "Tp, Ts"
  int ApproximateBadEvents();  // "Run .."

  QComboBox* DoList() const { return doList_; }
  QLineEdit* DepthMean() const { return depthMean_; }
  QLineEdit* DepthVariance() const { return depthVariance_; }
  QLineEdit* ShiftP() const { return shiftP_; }
  QLineEdit* ShiftS() const { return shiftS_; }
  QLineEdit* Well(int i) const { return well_[i]; }
  QLineEdit* Bad(int i) const { return bad_[i]; }

private:
  CTerrovaDoc* doc_;
  QComboBox* doList_;
  QLineEdit *depthMean_, *depthVariance_, *shiftP_, *shiftS_;
  QLineEdit* well_[2];
  QLineEdit* bad_[2];
};
