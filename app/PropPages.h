#pragma once
// The property pages that scroll views share: "Map" (page size, margins and
// plot ranges) and "Variables" (display ranges of up to 16 variables), and
// the sheet that holds pages with OK and Cancel.
#include <QDialog>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QLineEdit;
class QCheckBox;
class QSpinBox;
class QTabWidget;
class QZ_Var0D;

// A page: Load fills the controls from the members, Save checks the input
// and stores it (false, after a message, when the input is refused).
class QZ_PropertyPage : public QWidget {
  Q_OBJECT
public:
  explicit QZ_PropertyPage(QWidget* parent = nullptr) : QWidget(parent) {}
  virtual void Load() = 0;
  virtual bool Save() = 0;
  virtual QString Caption() const = 0;
};

class CPPMap : public QZ_PropertyPage {
  Q_OBJECT
public:
  explicit CPPMap(QWidget* parent = nullptr);
  void Load() override;
  bool Save() override;
  QString Caption() const override { return QStringLiteral("Map"); }

  int m_sizeX = 0, m_sizeY = 0;  // mm, 10..320
  float m_xFrom = 0, m_xTo = 0, m_yFrom = 0, m_yTo = 0;
  int m_marginX = 0, m_marginY = 0;  // mm, 0..50

  // The controls, for tests that type into them.
  QSpinBox* sizeX = nullptr;
  QSpinBox* sizeY = nullptr;
  QSpinBox* marginX = nullptr;
  QSpinBox* marginY = nullptr;
  QLineEdit* xFrom = nullptr;
  QLineEdit* xTo = nullptr;
  QLineEdit* yFrom = nullptr;
  QLineEdit* yTo = nullptr;
};

class CPPVariable : public QZ_PropertyPage {
  Q_OBJECT
public:
  enum { kRows = 16 };
  explicit CPPVariable(QWidget* parent = nullptr);
  void Load() override;
  bool Save() override;
  QString Caption() const override { return QStringLiteral("Variables"); }
  // Rows below the number in use are shown, the others hidden.
  void OnInitDialog();
  // Rows in use except 4 and 5 take their variable's range.
  void OnAutoRange();

  std::array<std::string, kRows> m_name;
  std::array<double, kRows> m_min{}, m_max{};
  std::array<double, kRows> m_descale;
  std::array<bool, kRows> m_autoSave{};
  int m_rows = 0;
  std::vector<QZ_Var0D*> m_vars;

  struct Row {
    QLineEdit *name, *min, *max, *descale;
    QCheckBox* autoSave;
  };
  std::array<Row, kRows> rows{};
};

// A tabbed sheet of pages; OK saves every page and closes only when all of
// them accept their input.
class QZ_PropertySheet : public QDialog {
  Q_OBJECT
public:
  explicit QZ_PropertySheet(const QString& title, QWidget* parent = nullptr);
  void AddPage(QZ_PropertyPage* page);
  // Saves the pages; true when all accepted (accept() then closes).
  bool Apply();
  void accept() override;
  int exec() override;

private:
  QTabWidget* tabs_ = nullptr;
  std::vector<QZ_PropertyPage*> pages_;
};
