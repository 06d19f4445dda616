/*
 * Two modal option dialogs, one for designing a filter and one for locating an event, each built
 * in code without a form file. The values live in the dialogs' member fields: ToControls copies
 * them into the widgets and FromControls copies them back. Widgets are found again through object
 * names that hold numeric ids, so an id must match wherever it is used. Callers set the fields,
 * call DoModal and read the fields again after IDOK.
 */
#include "mapapp/ui/DlgFft.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtSeams.h"

namespace {
// The order is shared: the labels, the ranges set by index and the value arrays in ToControls and
// FromControls all pair with these ids by position, so reorder them together.
constexpr int kFftIds[6] = {2470, 2460, 2450, 2440, 2430, 2420};  // Ap As fH fL fP fS
}

CDlgFft::CDlgFft(QWidget* parent, double frequencyLimit) : QDialog(parent), m_limit(frequencyLimit) {
  setObjectName(QStringLiteral("DlgFft"));
  setWindowTitle(QStringLiteral("Filter design"));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  top->addLayout(form);
  type_ = new QComboBox();
  type_->setObjectName(QStringLiteral("5020"));
  type_->addItems({QStringLiteral("Low-Pass"), QStringLiteral("High-Pass"),
                   QStringLiteral("Band-Pass"), QStringLiteral("Band-Stop")});
  form->addRow(QStringLiteral("Type"), type_);
  // Qt emits activated only for a user's choice, so the setCurrentIndex calls in ToControls and
  // SetType do not come back through here.
  connect(type_, &QComboBox::activated, this, [this](int i) { SetType(i); });
  static const char* const kNames[6] = {"Ap", "As", "fH", "fL", "fP", "fS"};
  for (int i = 0; i < 6; ++i) {
    auto* box = new QDoubleSpinBox();
    box->setObjectName(QString::number(kFftIds[i]));
    box->setDecimals(3);
    // Ap 0 to 0.5, As 1 to 20, frequencies 0 to the limit.
    if (i == 0)
      box->setRange(0, 0.5);
    else if (i == 1)
      box->setRange(1, 20);
    else
      box->setRange(0, m_limit);
    form->addRow(QString::fromLatin1(kNames[i]), box);
  }
  auto* buttons = new QHBoxLayout();
  auto* filt = new QPushButton(QStringLiteral("FILT"));
  filt->setObjectName(QStringLiteral("5680"));
  // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter in a
  // number box could press FILT.
  filt->setAutoDefault(false);
  connect(filt, &QPushButton::clicked, this, [this] { FromControls(); });
  auto* ok = new QPushButton(QStringLiteral("OK"));
  connect(ok, &QPushButton::clicked, this, [this] {
    FromControls();
    accept();
  });
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(filt);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  ToControls();
}

// Finds a box only once its row is in the form, since that is what makes it a child of the dialog;
// an unknown id gives null.
QDoubleSpinBox* CDlgFft::Box(int id) const { return findChild<QDoubleSpinBox*>(QString::number(id)); }

// The boxes round to three decimals and clamp to their ranges. With a limit of 50, a stored fH of
// 60 shows as 50, and the next FromControls writes 50 back.
void CDlgFft::ToControls() {
  const float v[6] = {m_Ap, m_As, m_fH, m_fL, m_fP, m_fS};
  for (int i = 0; i < 6; ++i) Box(kFftIds[i])->setValue(v[i]);
  type_->setCurrentIndex(m_type >= 0 && m_type < 4 ? m_type : 0);
  UpdateShown();
}

// Hidden boxes are read too, so a frequency the current type does not use keeps its value.
void CDlgFft::FromControls() {
  float* v[6] = {&m_Ap, &m_As, &m_fH, &m_fL, &m_fP, &m_fS};
  for (int i = 0; i < 6; ++i) *v[i] = float(Box(kFftIds[i])->value());
  m_type = type_->currentIndex();
}

// Takes effect on the field at once, before OK; an index outside 0 to 3 becomes 0.
void CDlgFft::SetType(int type) {
  m_type = type >= 0 && type < 4 ? type : 0;
  if (type_->currentIndex() != m_type) type_->setCurrentIndex(m_type);
  UpdateShown();
}

void CDlgFft::UpdateShown() {
  // fP only for high-pass; fL for all but low-pass; fH and fS for all but
  // high-pass.
  auto show = [this](int id, bool on) {
    // The form is reached as the first item of the dialog's layout, so it must stay the first
    // thing added there. The label is a separate widget and would remain on screen if only the box
    // were hidden.
    QDoubleSpinBox* b = Box(id);
    b->setVisible(on);
    if (auto* form = qobject_cast<QFormLayout*>(b->parentWidget()->layout()->itemAt(0)->layout()))
      if (QWidget* label = form->labelForField(b)) label->setVisible(on);
  };
  show(2430, m_type == kHighPass);
  show(2440, m_type != kLowPass);
  show(2450, m_type != kHighPass);
  show(2420, m_type != kHighPass);
}

// Reloading here shows fields the caller set after construction.
int CDlgFft::exec() {
  ToControls();
  return QDialog::exec();
}

std::function<int(CDlgFft&)> CDlgFft::runForTests;

// A test handler gets filled controls and its result is returned as is, so it must itself return
// IDOK or IDCANCEL and store any edits.
int CDlgFft::DoModal() {
  if (runForTests) {
    ToControls();
    return runForTests(*this);
  }
  return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

// ---- location options ----

CDlgLocation::CDlgLocation(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgLocation"));
  setWindowTitle(QStringLiteral("Options for location"));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  top->addLayout(form);
  auto check = [&](int id, const char* text) {
    auto* c = new QCheckBox(QString::fromLatin1(text));
    c->setObjectName(QString::number(id));
    form->addRow(c);
  };
  auto edit = [&](int id, const char* label) {
    auto* e = new QLineEdit();
    e->setObjectName(QString::number(id));
    form->addRow(QString::fromLatin1(label), e);
  };
  check(5060, "Fix longitude");
  edit(3030, "Initial longitude");
  check(5040, "Fix latitude");
  edit(2980, "Initial latitude");
  check(5030, "Fix Depth (km)");
  edit(2920, "Initial depth");
  check(5080, "Fix time");
  edit(3570, "Initial time");
  check(5320, "Auto location");
  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton(QStringLiteral("OK"));
  connect(ok, &QPushButton::clicked, this, &CDlgLocation::accept);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  ToControls();
}

void CDlgLocation::ToControls() {
  auto setCheck = [this](int id, int v) {
    findChild<QCheckBox*>(QString::number(id))->setChecked(v != 0);
  };
  auto setEdit = [this](int id, double v) {
    char buf[64];
    platform::SPrintC(buf, sizeof buf, "%g", v);
    findChild<QLineEdit*>(QString::number(id))->setText(QString::fromLatin1(buf));
  };
  setCheck(5060, m_fixLon);
  setCheck(5040, m_fixLat);
  setCheck(5030, m_fixDepth);
  setCheck(5080, m_fixTime);
  setCheck(5320, m_auto);
  setEdit(3030, m_lon);
  setEdit(2980, m_lat);
  setEdit(2920, m_depth);
  setEdit(3570, m_time);
}

// All four numbers are parsed into v before any field is written, so a bad depth leaves longitude
// and latitude unchanged as well.
bool CDlgLocation::FromControls() {
  double v[4];
  const int ids[4] = {3030, 2980, 2920, 3570};
  for (int i = 0; i < 4; ++i) {
    QLineEdit* e = findChild<QLineEdit*>(QString::number(ids[i]));
    // A message and the focus on the box when it holds no number.
    if (!platform::ReadNumberEdit(e, -1e30, 1e30, v[i])) return false;
  }
  auto checked = [this](int id) { return findChild<QCheckBox*>(QString::number(id))->isChecked() ? 1 : 0; };
  m_fixLon = checked(5060), m_fixLat = checked(5040), m_fixDepth = checked(5030);
  m_fixTime = checked(5080), m_auto = checked(5320);
  m_lon = float(v[0]), m_lat = float(v[1]), m_depth = float(v[2]), m_time = v[3];
  return true;
}

// Text left over from a cancelled run is replaced by the stored values.
int CDlgLocation::exec() {
  ToControls();
  return QDialog::exec();
}

// When a number cannot be read, the base accept is not called and the dialog stays open for
// correction.
void CDlgLocation::accept() {
  if (FromControls()) QDialog::accept();
}

std::function<int(CDlgLocation&)> CDlgLocation::runForTests;

int CDlgLocation::DoModal() {
  if (runForTests) {
    ToControls();
    return runForTests(*this);
  }
  return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}
