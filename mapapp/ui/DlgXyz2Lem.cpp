/*
 * Turns a text file of longitude, latitude and value rows into a height grid, previews it and
 * saves it. OnOpenXyz scans the file and fills the members with its extent and proposed settings;
 * OnCreateDem makes the grid in dem_ and its picture in preview_; OnSaveDem writes dem_ out.
 * ExchangeBounds carries the numbers both ways between members and controls, and a command that
 * uses typed bounds must call it with true first. Failures while scanning, gridding or saving go
 * to the log and the status line, and the dialog stays open.
 */
#include "mapapp/ui/DlgXyz2Lem.h"

#include "mapapp/ui/DegreeEdit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

#include "app/LunaveApp.h"
#include "maplayers/Dem.h"
#include "maplayers/XyzGrid.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Browser.h"
#include "platform/ui/QtSeams.h"

// Consulted by DoModal only; while it is empty, no seam is passed on.
std::function<void(CDlgXYZ2LEM&)> CDlgXYZ2LEM::runForTests;

namespace {

constexpr int kMaxValueName = 64;

// The preview control: the grid's picture stretched over it.
class PreviewWidget : public QWidget {
public:
  PreviewWidget(QWidget* parent, CDlgXYZ2LEM* dlg) : QWidget(parent), dlg_(dlg) {
    setObjectName(QStringLiteral("Preview"));
    setMinimumSize(240, 240);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // Nothing is drawn until there are both a grid and a picture, which is the state before the
    // first "Create DEM" and after a failed one that emptied the grid.
    if (dlg_->Grid().GetColumnCount() == 0 || dlg_->Preview().IsEmpty()) return;
    QPainter painter(this);
    platform::DC dc(&painter);
    platform::RECT r;
    r.right = width();
    r.bottom = height();
    platform::PaintImage(dc, r, dlg_->Preview());
  }

private:
  CDlgXYZ2LEM* dlg_;
};

// The C locale keeps the decimal point whatever the user's settings, and OnOpenXyz parses the
// intervals with the same locale. Nine significant digits turn 139.94416666 into 139.944167.
QString Xyz2LemNumber(double v, char form = 'g', int digits = 9) {
  return QLocale::c().toString(v, form, digits);
}

std::string CutName(const std::string& name) {
  return name.size() > std::size_t(kMaxValueName) ? name.substr(0, kMaxValueName) : name;
}

}  // namespace

// Grid and picture objects exist from the start, so the code tests them for being empty, never for
// null.
CDlgXYZ2LEM::CDlgXYZ2LEM(QWidget* parent)
    : QDialog(parent),
      dem_(std::make_unique<QZ_Dem>()),
      preview_(std::make_unique<platform::ImageDesc>()) {
  setObjectName(QStringLiteral("DlgXYZ2LEM"));
  setWindowTitle(QStringLiteral("Convert XYZ (cvs) to DEM (lem)"));
  auto* grid = new QGridLayout;
  auto row = [&](int r, const char* label, QLineEdit* a, QLineEdit* b = nullptr) {
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
    grid->addWidget(a, r, 1);
    if (b) grid->addWidget(b, r, 2);
  };
  // The output box in degrees, minutes and seconds.
  auto degrees = [this](const char* name, bool eastWest) -> QLineEdit* {
    // The two box types matter later: ExchangeBounds and Xyz2LemDegrees recognise them by
    // qobject_cast and treat them as angles, unlike the plain boxes of the data extent.
    QLineEdit* e = eastWest ? static_cast<QLineEdit*>(new COXEWddmmssssEdit(this))
                            : static_cast<QLineEdit*>(new COXNSddmmssssEdit(this));
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  row(0, "Output west, east", degrees("OutWest", true), degrees("OutEast", true));
  row(1, "Output north, south", degrees("OutNorth", false), degrees("OutSouth", false));
  row(2, "Data west, east", AddEdit("DataWest", true), AddEdit("DataEast", true));
  row(3, "Data north, south", AddEdit("DataNorth", true), AddEdit("DataSouth", true));
  row(4, "Value min, max", AddEdit("ValueMin"), AddEdit("ValueMax"));
  row(5, "Z coefficient", AddEdit("ZCoefficient"));
  row(6, "Value name", AddEdit("ValueName"));
  Edit("ValueName")->setMaxLength(kMaxValueName);
  row(7, "X, Y interval (sec)", AddEdit("XInterval"), AddEdit("YInterval"));
  row(8, "NGX, NGY", AddEdit("NGX", true), AddEdit("NGY", true));
  format_ = new QLabel(this);
  format_->setObjectName(QStringLiteral("FormatExample"));
  previewBox_ = new PreviewWidget(this, this);
  status_ = new QLineEdit(this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setReadOnly(true);

  open_ = new QPushButton(QStringLiteral("Open XYZ file..."), this);
  create_ = new QPushButton(QStringLiteral("Create DEM"), this);
  save_ = new QPushButton(QStringLiteral("Save DEM ..."), this);
  check_ = new QPushButton(QStringLiteral("Check\n DEM size"), this);
  help_ = new QPushButton(QStringLiteral("Help ??"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  // Without this a focused button would take the Enter key; so Enter stays with OK.
  for (QPushButton* b : {open_, create_, save_, check_, help_, ok_}) b->setAutoDefault(false);
  ok_->setDefault(true);
  connect(open_, &QPushButton::clicked, this, [this] { OnOpenXyz(); });
  connect(create_, &QPushButton::clicked, this, [this] { OnCreateDem(); });
  connect(save_, &QPushButton::clicked, this, [this] { OnSaveDem(); });
  connect(check_, &QPushButton::clicked, this, [this] { OnCheckSize(); });
  connect(help_, &QPushButton::clicked, this, [this] { OnHelp(); });
  connect(ok_, &QPushButton::clicked, this, &CDlgXYZ2LEM::accept);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {open_, check_, create_, save_, help_}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  auto* middle = new QHBoxLayout;
  middle->addLayout(grid);
  middle->addWidget(previewBox_, 1);
  middle->addLayout(buttons);
  auto* top = new QVBoxLayout(this);
  top->addLayout(middle);
  top->addWidget(format_);
  top->addWidget(status_);
}

// The picture is released explicitly, as it is in OnCreateDem before a new one takes its place.
CDlgXYZ2LEM::~CDlgXYZ2LEM() { preview_->Free(); }

namespace {
// A degree box's angle within -limit..limit with minutes and seconds below
// 60; else a message, the focus on the box and false.
bool Xyz2LemDegrees(QLineEdit* e, double limit, double& out) {
  int d = 0, m = 0;
  float s = 0;
  double v = 0;
  if (auto* ew = qobject_cast<COXEWddmmssssEdit*>(e)) v = ew->GetDegrees(&d, &m, &s);
  if (auto* ns = qobject_cast<COXNSddmmssssEdit*>(e)) v = ns->GetDegrees(&d, &m, &s);
  if (!(std::fabs(v) <= limit) || m >= 60 || !(s < 60)) {
    platform::MessageBox::Show(
        e->text().toStdString() + " is no angle within " + std::to_string(int(limit)) + " degrees.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    e->setFocus();
    return false;
  }
  out = v;
  return true;
}
}  // namespace

// The dialog is the parent from the start, so Edit can find the new box by its name before any
// layout holds it. Read-only boxes show results: the data extent and the node counts.
QLineEdit* CDlgXYZ2LEM::AddEdit(const char* name, bool readOnly) {
  auto* e = new QLineEdit(this);
  e->setObjectName(QString::fromLatin1(name));
  e->setReadOnly(readOnly);
  return e;
}

// Most boxes have no member of their own; the object name is the only link to them. A name that no
// box has gives null, and the callers use the result directly, so names must agree with those in
// the constructor.
QLineEdit* CDlgXYZ2LEM::Edit(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}

void CDlgXYZ2LEM::OnInitDialog() {
  // East longitude, north latitude, a 5-year probable rainfall.
  m_format =
      "東経,北緯,5年確率雨量\r\n"
      "139.944,40.425,155.251\r\n"
      "139.958,40.425,165.884\r\n"
      "139.972,40.425,171.132\r\n"
      "...";
  // Only the label loses the carriage returns; m_format keeps its line ends.
  format_->setText(QString::fromStdString(m_format).remove(QLatin1Char('\r')));
  ExchangeBounds(false);
}

int CDlgXYZ2LEM::DoModal() {
  // The controls are filled before the seam is built and the loop entered, so a test finds the
  // dialog as a user would.
  OnInitDialog();
  std::function<void()> seam;
  if (runForTests) seam = [this] { runForTests(*this); };
  return platform::RunModal(*this, closed_, seam);
}

void CDlgXYZ2LEM::done(int r) {
  closed_ = true;
  QDialog::done(r);
}

void CDlgXYZ2LEM::ShowStatus(const std::string& text) {
  status_->setText(QString::fromStdString(text));
}

// With true, checks the controls and stores them in the members; returns false at the first bad
// entry. With false, shows the members, recomputes the node counts and always returns true.
bool CDlgXYZ2LEM::ExchangeBounds(bool fromControls) {
  if (fromControls) {
    // Everything is read into a copy first: a refused entry changes nothing.
    double west, east, north, south, zc, vmin, vmax, xi, yi;
    // The chain stops at the first refusal, so at most one box is complained about at a time, and
    // the locals are used only once all nine have been read.
    if (!Xyz2LemDegrees(Edit("OutWest"), 180, west) ||
        !Xyz2LemDegrees(Edit("OutEast"), 180, east) ||
        !Xyz2LemDegrees(Edit("OutNorth"), 90, north) ||
        !Xyz2LemDegrees(Edit("OutSouth"), 90, south) ||
        !platform::ReadNumberEdit(Edit("ZCoefficient"), -1e30, 1e30, zc) ||
        !platform::ReadNumberEdit(Edit("ValueMin"), -1e30, 1e30, vmin) ||
        !platform::ReadNumberEdit(Edit("ValueMax"), -1e30, 1e30, vmax) ||
        !platform::ReadNumberEdit(Edit("XInterval"), 0.001, 600, xi) ||
        !platform::ReadNumberEdit(Edit("YInterval"), 0.01, 600, yi))
      return false;
    // Zero lies within the range accepted above, so it needs a test of its own.
    if (zc == 0) {
      platform::MessageBox::Show("The Z coefficient must not be 0.",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      Edit("ZCoefficient")->setFocus();
      return false;
    }
    xyz_grid::Box box;
    box.west = west, box.east = east, box.north = north, box.south = south;
    box.xInterval = xi, box.yInterval = yi;
    int ngx = 0, ngy = 0;
    std::string why;
    // A trial count on the new box: the results go to locals, so bounds that give no usable grid
    // are refused while the members still hold the old ones.
    if (!xyz_grid::GridCounts(box, ngx, ngy, &why)) {
      platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
      ShowStatus(why);
      return false;
    }
    m_outWest = west, m_outEast = east, m_outNorth = north, m_outSouth = south;
    m_zCoefficient = zc, m_vmin = vmin, m_vmax = vmax;
    m_xInterval = xi, m_yInterval = yi;
    m_valueName = CutName(Edit("ValueName")->text().toStdString());
    return true;
  }
  xyz_grid::Box box;
  box.west = m_outWest, box.east = m_outEast, box.north = m_outNorth, box.south = m_outSouth;
  box.xInterval = m_xInterval, box.yInterval = m_yInterval;
  // Members that give no valid grid are shown as 0 x 0 instead of stale counts.
  if (!xyz_grid::GridCounts(box, m_ngx, m_ngy, nullptr)) m_ngx = m_ngy = 0;
  const std::pair<const char*, double> values[] = {
      {"OutWest", m_outWest},     {"OutEast", m_outEast},     {"OutNorth", m_outNorth},
      {"OutSouth", m_outSouth},   {"DataWest", m_dataWest},   {"DataEast", m_dataEast},
      {"DataNorth", m_dataNorth}, {"DataSouth", m_dataSouth}, {"ZCoefficient", m_zCoefficient},
      {"ValueMin", m_vmin},       {"ValueMax", m_vmax},       {"XInterval", m_xInterval},
      {"YInterval", m_yInterval}};
  for (const auto& [name, v] : values) {
    // Degree boxes take the angle through SetDegrees; the others, the data extent among them, get
    // a plain decimal number.
    if (auto* ew = qobject_cast<COXEWddmmssssEdit*>(Edit(name)))
      ew->SetDegrees(v);
    else if (auto* ns = qobject_cast<COXNSddmmssssEdit*>(Edit(name)))
      ns->SetDegrees(v);
    else
      Edit(name)->setText(Xyz2LemNumber(v));
  }
  Edit("NGX")->setText(QString::number(m_ngx));
  Edit("NGY")->setText(QString::number(m_ngy));
  Edit("ValueName")->setText(QString::fromStdString(m_valueName));
  return true;
}

void CDlgXYZ2LEM::OnOpenXyz() {
  const std::string path =
      platform::FileDialog::AskOpen("Selects csv file", "X(lo)Y(la)Z data file|*.csv|");
  if (path.empty()) return;
  xyz_grid::Extent e;
  std::string why;
  // Until the scan has succeeded and found rows, no member is touched, so a cancelled or unusable
  // choice leaves the previous file in use.
  if (!xyz_grid::ScanFile(path, e, &why)) {
    platform::LogText(platform::LogLevel::Warning, why);
    ShowStatus(why);
    return;
  }
  // A readable file may still have no data rows, and its extent would then describe nothing.
  if (e.rows == 0) {
    why = path + ": no rows of longitude, latitude and value after the heading";
    platform::LogText(platform::LogLevel::Warning, why);
    ShowStatus(why);
    return;
  }
  // Intervals typed before the file was chosen are kept.
  for (auto [name, lo, member] : {std::tuple{"XInterval", 0.001, &m_xInterval},
                                  std::tuple{"YInterval", 0.01, &m_yInterval}}) {
    bool ok = false;
    // ExchangeBounds(false) below rewrites the boxes from the members, so a typed interval must
    // reach its member first. The limits match those in ExchangeBounds. An entry of 700 exceeds
    // 600, so the member stays and the box returns to its value.
    const double v = QLocale::c().toDouble(Edit(name)->text().trimmed(), &ok);
    if (ok && v >= lo && v <= 600) *member = v;
  }
  m_inPath = path;
  m_valueName = CutName(e.valueName);
  // The output box starts as the full extent of the data; the user may then change it, while the
  // data boxes stay read-only.
  m_dataWest = m_outWest = e.west;
  m_dataEast = m_outEast = e.east;
  m_dataNorth = m_outNorth = e.north;
  m_dataSouth = m_outSouth = e.south;
  m_vmin = e.vmin;
  m_vmax = e.vmax;
  // The last four characters are taken as the extension: "rain.csv" proposes "rain.lem". A shorter
  // path is kept whole.
  m_outPath = (path.size() >= 4 ? path.substr(0, path.size() - 4) : path) + ".lem";
  m_zCoefficient = xyz_grid::ProposedCoefficient(e.vmin);
  // The grid and picture made earlier are left alone here; they change only with "Create DEM".
  ExchangeBounds(false);
  ShowStatus(platform::StrFormat("%lld rows read.", static_cast<long long>(e.rows)));
}

void CDlgXYZ2LEM::OnCreateDem() {
  // Besides checking the entries, this brings edits made since the file was opened into the
  // members from which the box is built.
  if (!ExchangeBounds(true)) return;
  if (m_inPath.empty()) {
    ShowStatus("Open an XYZ file first.");
    return;
  }
  xyz_grid::Box box;
  box.west = m_outWest, box.east = m_outEast, box.north = m_outNorth, box.south = m_outSouth;
  box.xInterval = m_xInterval, box.yInterval = m_yInterval;
  box.zCoefficient = m_zCoefficient;
  box.vmin = float(m_vmin), box.vmax = float(m_vmax);
  box.valueName = m_valueName;
  std::int64_t placed = 0;
  std::string why;
  if (!xyz_grid::GridFile(m_inPath, box, *dem_, &placed, &why)) {
    platform::LogText(platform::LogLevel::Warning, why);
    ShowStatus(why);
    // A file that cannot be opened keeps the last grid; a grid that could
    // not be made takes its picture with it.
    if (dem_->GetColumnCount() == 0) preview_->Free();
    PaintPreview();
    return;
  }
  m_ngx = dem_->GetColumnCount();
  m_ngy = dem_->GetRowCount();
  ExchangeBounds(false);
  // The old picture must be freed before the assignment, which overwrites the descriptor through
  // which it is reached.
  preview_->Free();
  *preview_ = dem_->MakeHeightImage();
  PaintPreview();
  ShowStatus(platform::StrFormat("A grid of %d x %d nodes made from %lld rows.", m_ngx, m_ngy,
                                 static_cast<long long>(placed)));
}

void CDlgXYZ2LEM::PaintPreview() {
  // update only queues a repaint. PreviewWidget reads dem_ and preview_ when the event comes, so
  // both must be consistent by the time the command returns to the event loop.
  if (previewBox_) previewBox_->update();
}

void CDlgXYZ2LEM::OnSaveDem() {
  // What is saved is the grid last made, not the numbers in the controls: a bound changed after
  // "Create DEM" has no effect until the grid is made again.
  if (dem_->GetColumnCount() == 0) {
    ShowStatus("There is no grid to save: press \"Create DEM\" first.");
    return;
  }
  const std::string path =
      platform::FileDialog::AskSave("Selects csv file", "DEM file|*.lem|", m_outPath);
  if (path.empty()) return;
  // Kept before the write, so the chosen path is proposed again next time even if the write fails.
  m_outPath = path;
  std::string why;
  if (!xyz_grid::WriteLem4(*dem_, m_outPath, &why)) {
    platform::LogText(platform::LogLevel::Error, why);
    ShowStatus(why);
    return;
  }
  ShowStatus(m_outPath + ": saved.");
}

void CDlgXYZ2LEM::OnCheckSize() {
  // The round trip needs no open file: the first call checks and stores the entries, the second
  // shows the node counts they give. If an entry is refused, the counts on display stay.
  if (!ExchangeBounds(true)) return;
  ExchangeBounds(false);
}

void CDlgXYZ2LEM::OnHelp() { platform::OpenInBrowser(CLunaveApp::WebBaseAddress() + kHelpPage); }
