#pragma once
// "Filter design": the Butterworth filter of a spectrum (pass and stop
// ripples, corner frequencies, the filter type), and "Options for
// location": what a hypocentre location fixes and starts from. The caller
// sets the members before running a dialog and reads them after.
#include <QDialog>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QCheckBox;
class QLineEdit;

class CDlgFft : public QDialog {
  Q_OBJECT
public:
  explicit CDlgFft(QWidget* parent = nullptr, double frequencyLimit = 100.0);
  enum Type { kLowPass = 0, kHighPass = 1, kBandPass = 2, kBandStop = 3 };
  float m_Ap = 0.5f, m_As = 5.0f, m_fH = 42.0f, m_fL = 0.2f, m_fP = 0.1f, m_fS = 45.0f;
  int m_type = 0;
  double m_limit = 100.0;
  // The members into the controls (the caller's values), as the dialog
  // does when it is shown.
  void ToControls();
  // The controls' values into the members ("FILT" and OK).
  void FromControls();
  void SetType(int type);
  QDoubleSpinBox* Box(int id) const;
  int exec() override;
  // Shows the members and runs the dialog: platform::IDOK or IDCANCEL.
  int DoModal();
  // Tests answer the dialog here: set the members, return the button.
  static std::function<int(CDlgFft&)> runForTests;

private:
  void UpdateShown();
  QComboBox* type_ = nullptr;
};

class CDlgLocation : public QDialog {
  Q_OBJECT
public:
  explicit CDlgLocation(QWidget* parent = nullptr);
  int m_fixLon = 0, m_fixLat = 0, m_fixDepth = 0;
  float m_lon = 0, m_lat = 0, m_depth = 0;
  double m_time = 0;
  int m_auto = 0, m_fixTime = 0;
  void ToControls();
  // False (the members as they were) when a number does not parse.
  bool FromControls();
  int exec() override;
  void accept() override;
  // Shows the members and runs the dialog: platform::IDOK or IDCANCEL.
  int DoModal();
  // Tests answer the dialog here: set the members, return the button.
  static std::function<int(CDlgLocation&)> runForTests;
};
