#pragma once
// The object dialog "GeoObj": the text form of the objects of one map layer,
// one object at a time, with the object's number and the layer's count;
// "&Add (a Copy)" appends a copy of the shown object, "&Remove" takes it out
// (never object 0 or 1), "&Close" saves the text and closes.
#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QZ_GeoObj;
class QZ_Gmap;

class CDlgEditObj : public QDialog {
  Q_OBJECT
public:
  // The layer is not owned; with an object, the dialog stays on it (the
  // number cannot be changed).
  CDlgEditObj(QZ_Gmap* layer, QZ_GeoObj* object = nullptr, QWidget* parent = nullptr);

  // The classic initialisation: with a given object the number box is
  // disabled and shows that object's position in the layer; the current
  // object is loaded. DoModal calls it.
  void OnInitDialog();
  // IDOK when closed with "&Close", IDCANCEL otherwise.
  int DoModal();
  // Tests run the dialog through this instead of its modal loop: it gets
  // the initialised dialog and closes it (accept or reject); a dialog it
  // leaves open counts as cancelled.
  static std::function<void(CDlgEditObj&)> runForTests;

  // Shows object n: its text form, the number n, the text unchanged.
  void LoadObject(int n);
  // When the text changed, rebuilds the shown object from it; false (a
  // message says why, the text and the object stay) when it does not read.
  bool SaveObject();
  // The number typed: after saving a changed text, that object (object 0
  // for a number outside 0..count-1) is shown.
  void OnNumberEdited(int typed);
  // "&Add (a Copy)": a copy of the shown object is appended and shown.
  void AddCopy();
  // "&Remove": the shown object (number 2 or more) is removed and deleted;
  // the last object is shown.
  void RemoveCurrent();
  // "&Close": saves, and closes when saving succeeded.
  void accept() override;
  void done(int r) override;

  int CurrentNumber() const { return shown_; }
  int Count() const { return count_; }
  bool TextChanged() const { return changed_; }
  // Whether the layer was changed: a text saved, a copy added, an object removed.
  bool Changed() const { return layerChanged_; }
  bool Closed() const { return closed_; }
  std::string Text() const;
  QPlainTextEdit* TextEdit() const { return text_; }
  QSpinBox* NumberBox() const { return number_; }
  QLineEdit* CountBox() const { return countBox_; }

private:
  void UpdateControls();
  QZ_Gmap* layer_;
  QZ_GeoObj* object_;
  QPlainTextEdit* text_ = nullptr;
  QSpinBox* number_ = nullptr;
  QLineEdit* countBox_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* close_ = nullptr;
  int count_ = 0;
  int shown_ = 0;
  bool changed_ = false;
  bool loading_ = false;
  bool layerChanged_ = false;
  bool closed_ = false;
};
