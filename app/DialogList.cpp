/*
 * Lets the user pick one entry from a list of samples read from a file or address. ReadList() has
 * to come before DoModal(), which fills the combo box from entries_ in the same order, so a combo
 * index is also an index into entries_. Accepting stores the file of the current entry in chosen_.
 */
#include "app/DialogList.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/LunaveApp.h"
#include "core/TextReader.h"
#include "platform/MessageBox.h"

CDialogList::CDialogList(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Online samples"));
  auto* layout = new QVBoxLayout(this);
  combo_ = new QComboBox(this);
  combo_->setObjectName(QStringLiteral("1036"));
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("1037"));
  title_->setWordWrap(true);
  // Titles come from the list that was read, so markup in them is shown as text and not
  // interpreted.
  title_->setTextFormat(Qt::PlainText);
  title_->setMinimumHeight(48);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(combo_);
  layout->addWidget(title_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDialogList::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDialogList::reject);
  connect(combo_, &QComboBox::currentIndexChanged, this, [this](int i) {
    // The index is -1 when the combo box has no current entry.
    if (i >= 0) Select(i);
  });
}

// Accepts relative paths with forward slashes, such as "maps/a.txt". Empty parts and dots as parts
// are refused: "maps//a.txt", "maps/" and "maps/../a.txt" all fail.
bool CDialogList::IsPlainSampleName(const std::string& file) {
  if (file.empty()) return true;  // an entry without a file opens nothing
  if (file.find(':') != std::string::npos || file.find('\\') != std::string::npos) return false;
  if (file[0] == '/' || file[0] == '.') return false;
  size_t start = 0;
  for (;;) {
    size_t slash = file.find('/', start);
    std::string part =
        file.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and being
    // refused.
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string CDialogList::ListAddress() {
  return CLunaveApp::SampleFolderAddress() + "SampleList.txt";
}

std::string CDialogList::SampleAddress(const std::string& file) {
  // An empty name passes IsPlainSampleName(), so it needs its own test; otherwise the result would
  // be the address of the folder.
  if (file.empty() || !IsPlainSampleName(file)) return {};
  return CLunaveApp::SampleFolderAddress() + file;
}

int CDialogList::ReadList(const std::string& pathOrAddress) {
  QZ_TextReader reader;
  if (!reader.Open(pathOrAddress)) return 0;
  char line[1025];
  int count = 0;
  while (count < kMaxEntries && reader.ReadDataLine(line, static_cast<int>(sizeof line))) {
    SampleEntry e;
    e.file = GetKeyWord(line, "file=", "");
    e.title = GetKeyWord(line, "title=", "");
    // Skipped lines do not count towards kMaxEntries. Entries are appended, so a second call adds
    // to the first.
    if (!IsPlainSampleName(e.file)) continue;
    if (e.title.size() > kMaxTitle) e.title.resize(kMaxTitle);
    entries_.push_back(std::move(e));
    ++count;
  }
  return count;
}

void CDialogList::OnInitDialog() {
  // Clearing and filling change the current index; without the block each change would call
  // Select() on a half-filled box.
  combo_->blockSignals(true);
  combo_->clear();
  for (const SampleEntry& e : entries_) combo_->addItem(QString::fromStdString(e.title));
  combo_->blockSignals(false);
  if (!entries_.empty()) Select(0);
}

void CDialogList::Select(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  // setCurrentIndex() signals back into Select(); the comparison ends that after one round.
  if (combo_->currentIndex() != index) combo_->setCurrentIndex(index);
  title_->setText(QString::fromStdString(entries_[static_cast<size_t>(index)].title));
}

std::string CDialogList::TitleText() const { return title_->text().toStdString(); }

void CDialogList::accept() {
  int i = combo_->currentIndex();
  // An index out of range, as with an empty list, gives an empty choice.
  chosen_ = (i >= 0 && i < static_cast<int>(entries_.size()))
                ? entries_[static_cast<size_t>(i)].file
                : std::string();
  QDialog::accept();
}

int CDialogList::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}
