#pragma once
// The dialog "New": the choice of a new map. An empty map over a box, the
// fractal world, or one of the listed online data bases (a map file of the
// program's folder). The caller sets the box before running it and reads
// the members afterwards.
#include <QDialog>
#include <functional>
#include <string>

#include "mapapp/MapDoc.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDlgNew : public QDialog {
  Q_OBJECT
public:
  // showsPicture: whether the map already shows a picture; only then is
  // Cancel offered.
  explicit CDlgNew(bool showsPicture, QWidget* parent = nullptr);

  // The choice: 0 an empty map, 1 the fractal world, 2 an online data base.
  enum Choice { kEmptyMap = 0, kFractalWorld = 1, kOnline = 2 };
  float m_east = 120.0f;  // -180 to 180
  float m_north = 50.0f;  // -90 to 90
  float m_south = 30.0f;  // -90 to 90
  float m_west = 100.0f;  // -180 to 180
  std::string m_text;     // free text
  int m_choice = kEmptyMap;
  std::string m_fileName;  // the map file of the chosen online data base

  // The three online data bases: each a map file name, a line break and a
  // description, in the order the combo box positions 1 to 3 take them.
  static const char* const kOnlineEntries[3];

  // The classic initialisation: the members into the controls, Cancel
  // shown only with a picture, the radio button of the choice checked, the
  // combo box filled (sorted) with item 0 selected, the file name emptied.
  // DoModal calls it.
  void OnInitDialog();
  // IDOK when closed with OK, IDCANCEL otherwise.
  int DoModal();
  // Tests run the dialog through this instead of its modal loop: it gets
  // the initialised dialog and closes it (accept or reject); a dialog it
  // leaves open counts as cancelled.
  static std::function<void(CDlgNew&)> runForTests;

  // Combo item k chosen: 0 empties the file name and chooses the empty map;
  // 1 to 3 take the file name of the entry shown there and choose the
  // online data base. The radio button of the choice is checked.
  void OnSelectOnline(int k);
  // OK: the edits are read and checked (a value outside its range or not a
  // number: a message, the dialog stays); the choice is the checked radio
  // button's.
  void accept() override;
  void done(int r) override;
  bool Closed() const { return closed_; }

  // The New dialog for a map document: the box in and the choice out;
  // false on Cancel. The map program installs it (CTerrovaDoc::SetNewMapAsker).
  static bool Ask(bool showsPicture, CTerrovaDoc::NewMapChoice& choice);

  QLineEdit* EastEdit() const { return east_; }
  QLineEdit* NorthEdit() const { return north_; }
  QLineEdit* SouthEdit() const { return south_; }
  QLineEdit* WestEdit() const { return west_; }
  QLineEdit* TextEdit() const { return text_; }
  QRadioButton* ChoiceButton(int choice) const {
    return choice >= 0 && choice < 3 ? radios_[choice] : nullptr;
  }
  QComboBox* OnlineList() const { return online_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

private:
  void CheckChoice();
  bool ReadEdit(QLineEdit* edit, float lo, float hi, float& out);
  bool showsPicture_;
  QLineEdit* east_ = nullptr;
  QLineEdit* north_ = nullptr;
  QLineEdit* south_ = nullptr;
  QLineEdit* west_ = nullptr;
  QLineEdit* text_ = nullptr;
  QRadioButton* radios_[3] = {nullptr, nullptr, nullptr};
  QComboBox* online_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool closed_ = false;
};
