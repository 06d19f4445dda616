/*
 * Provides property pages for the map and the variables, and the tabbed dialog that holds them.
 * Values live twice, in the m_ members and in the widgets: Load copies members to widgets, Save
 * checks the widgets and copies them back. The caller fills the members, adds the pages and calls
 * exec, which loads every page; OK runs Apply, and the dialog closes only when each page's Save
 * succeeds.
 */
#include "app/PropPages.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/DataVar.h"
#include "platform/MessageBox.h"

namespace {

QSpinBox* WideSpin(QWidget* parent) {
  // The range is checked on OK, with a message, as the classic pages do;
  // the box itself takes any number so that the check can speak.
  auto* s = new QSpinBox(parent);
  // Needed before any setValue: a Qt spin box starts with the range 0 to 99 and would clip a size
  // of 200.
  s->setRange(-100000, 100000);
  return s;
}

// Both ends are allowed: for 10 to 320, the values 10 and 320 pass and 9 brings the message.
bool CheckRange(int v, int lo, int hi) {
  if (v >= lo && v <= hi) return true;
  platform::MessageBox::Format(platform::MB_OK | platform::MB_ICONEXCLAMATION,
                               "Please enter an integer between %d and %d.", lo, hi);
  return false;
}

// Seven significant digits suit values kept as float: 0.1f widened to double still shows as 0.1. A
// longer number is rounded in the field, and Save reads back the rounded text.
QString Number(double v) { return QLocale::c().toString(v, 'g', 7); }
// Uses the C locale like Number, so the decimal sign is a point whatever the system's language.
// Blanks around the number are ignored; an empty field counts as no number. On failure out is
// untouched and the field gets the focus.
bool PropPagesReadNumber(QLineEdit* e, double& out) {
  bool ok = false;
  const double v = QLocale::c().toDouble(e->text().trimmed(), &ok);
  if (!ok) {
    platform::MessageBox::Show("Please enter a number.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    e->setFocus();
    return false;
  }
  out = v;
  return true;
}

}  // namespace

CPPMap::CPPMap(QWidget* parent) : QZ_PropertyPage(parent) {
  auto* top = new QVBoxLayout(this);
  auto* size = new QGroupBox(QStringLiteral("Size"), this);
  auto* sf = new QFormLayout(size);
  sizeX = WideSpin(size);
  sizeY = WideSpin(size);
  sf->addRow(QStringLiteral("X(mm):"), sizeX);
  sf->addRow(QStringLiteral("Y(mm):"), sizeY);
  auto* margin = new QGroupBox(QStringLiteral("Margin"), this);
  auto* mf = new QFormLayout(margin);
  marginX = WideSpin(margin);
  marginY = WideSpin(margin);
  mf->addRow(QStringLiteral("X(mm):"), marginX);
  mf->addRow(QStringLiteral("Y(mm):"), marginY);
  auto* geo = new QGroupBox(QStringLiteral("---- Geomodel ----"), this);
  auto* gf = new QGridLayout(geo);
  xFrom = new QLineEdit(geo);
  xTo = new QLineEdit(geo);
  yFrom = new QLineEdit(geo);
  yTo = new QLineEdit(geo);
  gf->addWidget(new QLabel(QStringLiteral("X-range(m):"), geo), 0, 0);
  gf->addWidget(xFrom, 0, 1);
  gf->addWidget(xTo, 0, 2);
  gf->addWidget(new QLabel(QStringLiteral("Y-range(m):"), geo), 1, 0);
  gf->addWidget(yFrom, 1, 1);
  gf->addWidget(yTo, 1, 2);
  top->addWidget(new QLabel(QStringLiteral("---- Plot ----"), this));
  top->addWidget(size);
  top->addWidget(margin);
  top->addWidget(geo);
  top->addStretch();
}

void CPPMap::Load() {
  sizeX->setValue(m_sizeX);
  sizeY->setValue(m_sizeY);
  marginX->setValue(m_marginX);
  marginY->setValue(m_marginY);
  xFrom->setText(Number(m_xFrom));
  xTo->setText(Number(m_xTo));
  yFrom->setText(Number(m_yFrom));
  yTo->setText(Number(m_yTo));
}

// Everything is read and checked before the first member is written, so a refused page leaves all
// members as they were. The comma expressions put the focus on the offending box and then return
// false.
bool CPPMap::Save() {
  const int sx = sizeX->value(), sy = sizeY->value(), mx = marginX->value(), my = marginY->value();
  if (!CheckRange(sx, 10, 320)) return sizeX->setFocus(), false;
  if (!CheckRange(sy, 10, 320)) return sizeY->setFocus(), false;
  double x0, x1, y0, y1;
  if (!PropPagesReadNumber(xFrom, x0) || !PropPagesReadNumber(xTo, x1) || !PropPagesReadNumber(yFrom, y0) ||
      !PropPagesReadNumber(yTo, y1))
    return false;
  if (!CheckRange(mx, 0, 50)) return marginX->setFocus(), false;
  if (!CheckRange(my, 0, 50)) return marginY->setFocus(), false;
  m_sizeX = sx;
  m_sizeY = sy;
  m_marginX = mx;
  m_marginY = my;
  m_xFrom = float(x0);
  m_xTo = float(x1);
  m_yFrom = float(y0);
  m_yTo = float(y1);
  return true;
}

CPPVariable::CPPVariable(QWidget* parent) : QZ_PropertyPage(parent) {
  m_descale.fill(1.0);
  auto* grid = new QGridLayout(this);
  const char* heads[] = {"Variable Name", "Min", "Max", "Descale", "Auto save"};
  for (int c = 0; c < 5; ++c)
    grid->addWidget(new QLabel(QString::fromLatin1(heads[c]), this), 0, c);
  // All kRows rows are made here, whatever m_rows says; OnInitDialog hides the spare ones. Grid
  // row 0 holds the headings, so row i sits at i + 1.
  for (int i = 0; i < kRows; ++i) {
    Row& r = rows[i];
    r.name = new QLineEdit(this);
    r.min = new QLineEdit(this);
    r.max = new QLineEdit(this);
    r.descale = new QLineEdit(this);
    r.autoSave = new QCheckBox(this);
    grid->addWidget(r.name, i + 1, 0);
    grid->addWidget(r.min, i + 1, 1);
    grid->addWidget(r.max, i + 1, 2);
    grid->addWidget(r.descale, i + 1, 3);
    grid->addWidget(r.autoSave, i + 1, 4);
  }
  auto* autoRange = new QPushButton(QStringLiteral("Auto Range"), this);
  grid->addWidget(autoRange, kRows + 1, 0);
  // Save comes first because OnAutoRange ends with Load, which would otherwise overwrite names and
  // factors just typed. If a number cannot be read, no range is computed.
  connect(autoRange, &QPushButton::clicked, this, [this] {
    if (Save()) OnAutoRange();
  });
}

// m_rows has to be set before this runs, as it decides which rows are shown.
void CPPVariable::OnInitDialog() {
  for (int i = 0; i < kRows; ++i) {
    const bool used = i < m_rows;
    for (QWidget* w : {static_cast<QWidget*>(rows[i].name), static_cast<QWidget*>(rows[i].min),
                       static_cast<QWidget*>(rows[i].max), static_cast<QWidget*>(rows[i].descale),
                       static_cast<QWidget*>(rows[i].autoSave)}) {
      w->setVisible(used);
      w->setEnabled(used);
    }
  }
  Load();
}

void CPPVariable::Load() {
  for (int i = 0; i < kRows; ++i) {
    rows[i].name->setText(QString::fromStdString(m_name[i]));
    rows[i].min->setText(Number(m_min[i]));
    rows[i].max->setText(Number(m_max[i]));
    rows[i].descale->setText(Number(m_descale[i]));
    rows[i].autoSave->setChecked(m_autoSave[i]);
  }
}

bool CPPVariable::Save() {
  // The lower of the two counts keeps the index inside the arrays. Each row is stored once its
  // three numbers are read, so a failure in the third row comes after the first two are stored.
  for (int i = 0; i < std::min<int>(m_rows, kRows); ++i) {
    double a, b, c;
    if (!PropPagesReadNumber(rows[i].min, a) || !PropPagesReadNumber(rows[i].max, b) ||
        !PropPagesReadNumber(rows[i].descale, c))
      return false;
    m_name[i] = rows[i].name->text().toStdString();
    m_min[i] = a;
    m_max[i] = b;
    m_descale[i] = c;
    m_autoSave[i] = rows[i].autoSave->isChecked();
  }
  return true;
}

void CPPVariable::OnAutoRange() {
  for (int i = 0; i < std::min<int>(m_rows, kRows); ++i) {
    // Indexes 4 and 5, the fifth and sixth rows, are left out. They and rows without a variable
    // keep their limits: with three variables and seven rows, only rows 0 to 2 can change.
    if (i == 4 || i == 5 || i >= int(m_vars.size()) || !m_vars[i]) continue;
    m_vars[i]->ComputeRange();
    m_min[i] = m_vars[i]->vmin;
    m_max[i] = m_vars[i]->vmax;
  }
  Load();
}

QZ_PropertySheet::QZ_PropertySheet(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  auto* v = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  v->addWidget(tabs_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QZ_PropertySheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QZ_PropertySheet::reject);
  v->addWidget(buttons);
}

// pages_ and the tabs grow together, so an index in one is valid in the other; Apply relies on
// this. The tab widget takes ownership of the page, and pages_ only points to it.
void QZ_PropertySheet::AddPage(QZ_PropertyPage* page) {
  pages_.push_back(page);
  tabs_->addTab(page, page->Caption());
}

// Stops at the first page that refuses and brings its tab to the front, so the user sees the field
// in question. Pages before it have already stored their values.
bool QZ_PropertySheet::Apply() {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i]->Save()) {
      tabs_->setCurrentIndex(int(i));
      return false;
    }
  }
  return true;
}

// Both OK and a direct call of accept come through here; a refusal keeps the dialog open.
void QZ_PropertySheet::accept() {
  if (Apply()) QDialog::accept();
}

// Loading on each call makes a reused sheet show the members' present values, not text left from a
// cancelled run.
int QZ_PropertySheet::exec() {
  for (QZ_PropertyPage* p : pages_) p->Load();
  return QDialog::exec();
}
