#pragma once
// The dialog "Convert XYZ (cvs) to DEM (lem)": reads a table of longitude,
// latitude and value rows, proposes the box of its rows, grids them into a
// LEM grid (nearest node, one-cell fill) at the chosen intervals, shows the
// grid as a picture and saves it as a 4-byte LEM file.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QZ_Dem;
namespace platform {
struct ImageDesc;
}

class CDlgXYZ2LEM : public QDialog {
  Q_OBJECT
public:
  explicit CDlgXYZ2LEM(QWidget* parent = nullptr);
  ~CDlgXYZ2LEM() override;

  // Output box, data box (shown only), degrees.
  double m_outWest = 0, m_outEast = 0, m_outNorth = 0, m_outSouth = 0;
  double m_dataWest = 0, m_dataEast = 0, m_dataNorth = 0, m_dataSouth = 0;
  double m_zCoefficient = 1.0;
  std::string m_format;  // the example of the table's form
  double m_vmin = 0, m_vmax = 0;
  int m_ngx = 0, m_ngy = 0;
  std::string m_valueName;    // at most 64 characters
  double m_xInterval = 30.0;  // arc-seconds, 0.001 .. 600
  double m_yInterval = 30.0;  // arc-seconds, 0.01 .. 600
  std::string m_inPath, m_outPath;

  // The page the command and "Help ??" open, under the program's web base.
  static constexpr const char* kHelpPage = "Lunavex_Map/Hints/xyz2lem_j.htm";

  // The format example, then the members into the controls; DoModal calls it.
  void OnInitDialog();
  // IDOK when closed with "OK", IDCANCEL otherwise.
  int DoModal();
  // Tests run the dialog through this instead of its modal loop.
  static std::function<void(CDlgXYZ2LEM&)> runForTests;

  // true: the controls into the members (false, with a message, when an
  // entry or the grid counts are refused); false: the counts recomputed and
  // the members into the controls.
  bool ExchangeBounds(bool fromControls);
  void OnOpenXyz();
  void OnCreateDem();
  void OnSaveDem();
  void OnCheckSize();
  void OnHelp();

  QZ_Dem& Grid() { return *dem_; }
  const platform::ImageDesc& Preview() const { return *preview_; }

  QLineEdit* Edit(const char* name) const;  // a control by its object name
  QLineEdit* StatusLine() const { return status_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* CreateButton() const { return create_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CheckSizeButton() const { return check_; }
  QPushButton* HelpButton() const { return help_; }
  QPushButton* OkButton() const { return ok_; }
  QWidget* PreviewBox() const { return previewBox_; }

  void done(int r) override;
  bool Closed() const { return closed_; }

private:
  void PaintPreview();
  void ShowStatus(const std::string& text);
  QLineEdit* AddEdit(const char* name, bool readOnly = false);
  std::unique_ptr<QZ_Dem> dem_;
  std::unique_ptr<platform::ImageDesc> preview_;
  QLineEdit* status_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* create_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* check_ = nullptr;
  QPushButton* help_ = nullptr;
  QPushButton* ok_ = nullptr;
  QWidget* previewBox_ = nullptr;
  QLabel* format_ = nullptr;
  bool closed_ = false;
};
