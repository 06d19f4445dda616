#include "mapapp/ui/DlgNew.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/ui/QtSeams.h"

std::function<void(CDlgNew&)> CDlgNew::runForTests;

// Combo box positions 1, 2 and 3 in this order; the descriptions sort in
// the same order, so the sorted list shows them so too.
const char* const CDlgNew::kOnlineEntries[3] = {
    "Gmap_Asia.gmp\nOur Asia",
    "Gmap_Jpn.gmp\nOur Japan",
    "Gmap_G.gmp\nOur World",
};

namespace {
constexpr const char* kSelectText = "-- Select online data base --";

QString Number(float v) { return QLocale::c().toString(double(v), 'g', 7); }

// An entry's file name (before the line break) and description (after it).
std::pair<QString, QString> SplitEntry(const char* entry) {
  const QString s = QString::fromUtf8(entry);
  const qsizetype br = s.indexOf(QLatin1Char('\n'));
  if (br < 0) return {s, s};
  return {s.left(br), s.mid(br + 1)};
}
}  // namespace

CDlgNew::CDlgNew(bool showsPicture, QWidget* parent)
    : QDialog(parent), showsPicture_(showsPicture) {
  setObjectName(QStringLiteral("DlgNew"));
  setWindowTitle(QStringLiteral("New"));

  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(110);
    return e;
  };
  north_ = edit("North");
  west_ = edit("West");
  east_ = edit("East");
  south_ = edit("South");
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("FreeText"));

  auto* box = new QGroupBox(QStringLiteral("Region (degrees)"), this);
  auto* grid = new QGridLayout(box);
  grid->addWidget(new QLabel(QStringLiteral("North"), box), 0, 2, Qt::AlignCenter);
  grid->addWidget(north_, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("West"), box), 2, 0);
  grid->addWidget(west_, 2, 1);
  grid->addWidget(east_, 2, 3);
  grid->addWidget(new QLabel(QStringLiteral("East"), box), 2, 4);
  grid->addWidget(south_, 3, 2);
  grid->addWidget(new QLabel(QStringLiteral("South"), box), 4, 2, Qt::AlignCenter);

  const char* texts[3] = {"Empty Map", "Fractal World",
                          "Online Databases (TEST RUN)\nINTERNET ACCESS required!!"};
  const char* names[3] = {"EmptyMap", "FractalWorld", "OnlineDatabases"};
  auto* group = new QButtonGroup(this);
  auto* choices = new QVBoxLayout;
  for (int k = 0; k < 3; ++k) {
    radios_[k] = new QRadioButton(QString::fromUtf8(texts[k]), this);
    radios_[k]->setObjectName(QString::fromLatin1(names[k]));
    group->addButton(radios_[k], k);
    choices->addWidget(radios_[k]);
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { m_choice = id; });
  online_ = new QComboBox(this);
  online_->setObjectName(QStringLiteral("OnlineList"));
  connect(online_, &QComboBox::activated, this, [this](int k) { OnSelectOnline(k); });
  choices->addWidget(online_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgNew::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgNew::reject);

  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(box);
  row->addLayout(choices);
  top->addLayout(row);
  auto* note = new QHBoxLayout;
  note->addWidget(new QLabel(QStringLiteral("Note"), this));
  note->addWidget(text_, 1);
  top->addLayout(note);
  top->addWidget(buttons);
}

void CDlgNew::OnInitDialog() {
  east_->setText(Number(m_east));
  north_->setText(Number(m_north));
  south_->setText(Number(m_south));
  west_->setText(Number(m_west));
  text_->setText(QString::fromStdString(m_text));
  cancel_->setVisible(showsPicture_);
  CheckChoice();
  // The list is sorted as a sorted combo box sorts: without regard to case,
  // by character codes (so the "--" line comes first).
  std::vector<std::pair<QString, QString>> entries;  // description, file name
  for (const char* e : kOnlineEntries) {
    auto [file, text] = SplitEntry(e);
    entries.emplace_back(text, file);
  }
  entries.emplace_back(QString::fromLatin1(kSelectText), QString());
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
  });
  online_->clear();
  for (const auto& [text, file] : entries) online_->addItem(text, file);
  online_->setCurrentIndex(0);
  m_fileName.clear();
}

int CDlgNew::DoModal() {
  OnInitDialog();
  std::function<void()> seam;
  if (runForTests) seam = [this] { runForTests(*this); };
  return platform::RunModal(*this, closed_, seam);
}

void CDlgNew::CheckChoice() {
  if (QRadioButton* r = ChoiceButton(m_choice)) r->setChecked(true);
}

void CDlgNew::OnSelectOnline(int k) {
  if (k < 0 || k >= online_->count()) return;
  online_->setCurrentIndex(k);
  if (k == 0) {
    m_fileName.clear();
    m_choice = kEmptyMap;
  } else {
    m_fileName = online_->itemData(k).toString().toStdString();
    m_choice = kOnline;
  }
  CheckChoice();
}

bool CDlgNew::ReadEdit(QLineEdit* edit, float lo, float hi, float& out) {
  double v = 0;
  if (!platform::ReadNumberEdit(edit, lo, hi, v)) return false;
  out = float(v);
  return true;
}

void CDlgNew::accept() {
  float east, north, south, west;
  if (!ReadEdit(east_, -180, 180, east) || !ReadEdit(north_, -90, 90, north) ||
      !ReadEdit(south_, -90, 90, south) || !ReadEdit(west_, -180, 180, west))
    return;
  m_east = east, m_north = north, m_south = south, m_west = west;
  m_text = text_->text().toStdString();
  for (int k = 0; k < 3; ++k)
    if (radios_[k]->isChecked()) m_choice = k;
  // An online data base needs its entry: the checked radio button alone
  // names no map file.
  if (m_choice == kOnline && m_fileName.empty()) {
    platform::MessageBox::Show("Please select an online data base from the list.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    online_->setFocus();
    return;
  }
  QDialog::accept();
}

void CDlgNew::done(int r) {
  closed_ = true;
  QDialog::done(r);
}

bool CDlgNew::Ask(bool showsPicture, CTerrovaDoc::NewMapChoice& choice) {
  CDlgNew dlg(showsPicture);
  dlg.m_west = choice.west, dlg.m_east = choice.east;
  dlg.m_south = choice.south, dlg.m_north = choice.north;
  if (dlg.DoModal() != platform::IDOK) return false;
  choice.west = dlg.m_west, choice.east = dlg.m_east;
  choice.south = dlg.m_south, choice.north = dlg.m_north;
  choice.choice = dlg.m_choice;
  choice.fileName = dlg.m_fileName;
  choice.text = dlg.m_text;
  return true;
}
