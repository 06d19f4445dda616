// The WIN folder dialog of the waveform window.
#include "mapapp/ui/DlgLoadMultiSta.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtSeams.h"

std::function<void(CDlgLoadMultiSta&)> CDlgLoadMultiSta::runForTests;

CDlgLoadMultiSta::CDlgLoadMultiSta(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Load waveforms"));
  setObjectName(QStringLiteral("DlgLoadMultiSta"));
  auto* layout = new QVBoxLayout(this);
  auto* folderRow = new QHBoxLayout();
  top_ = new QLineEdit(this);
  top_->setObjectName(QStringLiteral("TopFolder"));
  auto* browse = new QPushButton(QStringLiteral("Top folder..."), this);
  folderRow->addWidget(top_, 1);
  folderRow->addWidget(browse);
  layout->addLayout(folderRow);
  auto* form = new QFormLayout();
  start_ = new QLineEdit(this);
  start_->setObjectName(QStringLiteral("StartTime"));
  length_ = new QLineEdit(this);
  length_->setObjectName(QStringLiteral("Length"));
  form->addRow(QStringLiteral("Start time (YYMMDDMM): "), start_);
  form->addRow(QStringLiteral("Length ( Minutes(1-10)): "), length_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgLoadMultiSta::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgLoadMultiSta::reject);
  connect(browse, &QPushButton::clicked, this, [this] { OnTopFolder(); });
}

void CDlgLoadMultiSta::OnInitDialog() {
  closed_ = false;
  top_->setText(QString::fromStdString(m_topFolder));
  start_->setText(QString::fromStdString(m_startTime));
  length_->setText(QString::number(m_length));
}

int CDlgLoadMultiSta::DoModal() {
  OnInitDialog();
  std::function<void()> seam;
  if (runForTests) seam = [this] { runForTests(*this); };
  return platform::RunModal(*this, closed_, seam);
}

void CDlgLoadMultiSta::OnTopFolder() {
  m_topFolder = top_->text().toStdString();
  const std::string chosen =
      platform::FileDialog::AskFolder("Select the to folder including all stations", m_topFolder);
  if (!chosen.empty()) m_topFolder = chosen.substr(0, 255);
  top_->setText(QString::fromStdString(m_topFolder));
}

void CDlgLoadMultiSta::accept() {
  const std::string start = start_->text().trimmed().toStdString();
  if (start.size() > 10) {
    platform::MessageBox::Show("Enter no more than 10 characters.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    start_->setFocus();
    return;
  }
  double length = 0;
  if (!platform::ReadNumberEdit(length_, 1, 10, length)) return;
  if (length != double(int(length))) {
    platform::MessageBox::Show("Please enter an integer.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    length_->setFocus();
    return;
  }
  m_topFolder = top_->text().toStdString();
  m_startTime = start;
  m_length = int(length);
  QDialog::accept();
}

void CDlgLoadMultiSta::done(int r) {
  closed_ = true;
  QDialog::done(r);
}

std::string CDlgLoadMultiSta::LoadText() const {
  std::string top = m_topFolder;
  while (!top.empty() && (top.back() == '/' || top.back() == '\\')) top.pop_back();
  return top + "/..." + m_startTime + "_" + std::to_string(m_length);
}
