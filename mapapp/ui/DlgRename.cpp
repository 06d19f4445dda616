/*
 * Runs batch commands on the files of one folder and shows how far they have got. OnPath sets the
 * folder and FillList lists the files that match the pattern; the commands take their names from
 * that list. Most commands first call ReadControls, which brings the members up to date with the
 * controls, and stop if it refuses. The rename commands pass through RenameAll, which works out
 * every new name and then hands the work to ForEach; most of the converters call ForEach directly.
 * ForEach counts the files done and skipped, and one failing file does not stop the rest.
 */
#include "mapapp/ui/DlgRename.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Tokens.h"
#include "mapapp/FolderUtilities.h"
#include "maplayers/ImgObjDem.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"

std::function<void(CDlgRename&)> CDlgRename::runForTests;

namespace {
// A head or pattern above this length is refused by ReadControls; a progress text above the second
// limit is merely cut.
constexpr int kDlgRenameShortText = 8;
constexpr int kDlgRenameProgressText = 256;
}  // namespace

CDlgRename::CDlgRename(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgRename"));
  setWindowTitle(QStringLiteral("File utilities"));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("Files"));
  // The widget sorts the rows itself, so the numbers given out by OnRename and the order of the
  // lines in OnJoin follow the sorted list, not the order in which FillList adds the names.
  list_->setSortingEnabled(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setMinimumSize(260, 280);
  head_ = new QLineEdit(this);
  head_->setObjectName(QStringLiteral("Head"));
  pattern_ = new QLineEdit(this);
  pattern_->setObjectName(QStringLiteral("Pattern"));
  progressEdit_ = new QLineEdit(this);
  progressEdit_->setObjectName(QStringLiteral("Progress"));
  progressEdit_->setReadOnly(true);
  reverseCheck_ = new QCheckBox(QStringLiteral("<<Reverse order"), this);
  overwriteCheck_ = new QCheckBox(QStringLiteral("Overwrite"), this);

  // A label is also the key by which Button finds its command, so callers of Button must follow a
  // changed label. connect copies the function, so the table may end with the constructor.
  const std::vector<std::pair<const char*, std::function<void()>>> commands = {
      {"Path...", [this] { OnPath(); }},
      {"Select All", [this] { OnSelectAll(); }},
      {"Rename", [this] { OnRename(); }},
      {"Remove 1st 2letters", [this] { OnRemoveTwo(); }},
      {"*Add Head", [this] { OnAddHead(); }},
      {"Gmap-style Naming", [this] { OnGmapNaming(); }},
      {"To lower case", [this] { OnLowerCase(); }},
      {"Compress LEM", [this] { OnCompressLem(); }},
      {"Resize LEM 1/2", [this] { OnResizeLem(); }},
      {"LEM -> TEXT", [this] { OnLemToText(); }},
      {"NetCDF->LEM !src", [this] { OnNetCdfToLem(); }},
      {"MSH->LEM", [this] { OnMshToLem(); }},
      {"DEM USGS->LEM", [this] { OnUsgsToLem(); }},
      {"Create HTML files", [this] { OnCreateHtml(); }},
      {"*Join", [this] { OnJoin(false); }},
      {"*Join (reverse order)", [this] { OnJoin(true); }},
  };
  auto* grid = new QGridLayout;
  int at = 0;
  for (const auto& [label, run] : commands) {
    auto* b = new QPushButton(QString::fromUtf8(label), this);
    // An auto-default button would take the Enter key while it has the focus. With that off, Enter
    // stays with "Path...", which is made the default after the loop.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, run);
    buttons_.push_back(b);
    // Two columns filled row by row: the fifth command has at = 4 and lands in row 2, column 0.
    grid->addWidget(b, at / 2, at % 2);
    ++at;
  }
  buttons_.front()->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &CDlgRename::accept);
  // Close stands apart from the grid but joins buttons_, so that Button finds it too.
  buttons_.push_back(close);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Pattern"), this), 0, 0);
  fields->addWidget(pattern_, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Head"), this), 1, 0);
  fields->addWidget(head_, 1, 1);
  fields->addWidget(reverseCheck_, 2, 0, 1, 2);
  fields->addWidget(overwriteCheck_, 3, 0, 1, 2);
  auto* right = new QVBoxLayout;
  right->addLayout(fields);
  right->addLayout(grid);
  right->addStretch(1);
  right->addWidget(close);
  auto* body = new QHBoxLayout;
  body->addWidget(list_, 1);
  body->addLayout(right);
  auto* top = new QVBoxLayout(this);
  top->addLayout(body);
  top->addWidget(progressEdit_);
}

QPushButton* CDlgRename::Button(const std::string& label) const {
  // The whole label must match, case and punctuation included; an unknown label gives null.
  for (QPushButton* b : buttons_)
    if (b->text().toStdString() == label) return b;
  return nullptr;
}

int CDlgRename::DoModal() {
  // The members go to the controls before the loop starts, so whatever the caller has set in them
  // is what the user first sees.
  UpdateControls();
  std::function<void()> seam;
  if (runForTests) seam = [this] { runForTests(*this); };
  return platform::RunModal(*this, closed_, seam);
}

void CDlgRename::done(int r) {
  // accept and reject both end in done, so the flag handed to RunModal is set whichever way the
  // dialog is closed.
  closed_ = true;
  QDialog::done(r);
}

void CDlgRename::UpdateControls() {
  head_->setText(QString::fromStdString(m_head));
  pattern_->setText(QString::fromStdString(m_pattern));
  progressEdit_->setText(QString::fromStdString(m_progress));
  reverseCheck_->setChecked(m_reverse);
  overwriteCheck_->setChecked(m_overwrite);
}

// Both texts are checked before the first member is written, so a refusal leaves the members as
// they were. With the limit of 8, "*.jpg" passes and "*.geotiff", 9 long, is refused.
bool CDlgRename::ReadControls() {
  const std::string head = head_->text().toStdString();
  const std::string pattern = pattern_->text().toStdString();
  for (const std::string* t : {&head, &pattern})
    if (int(t->size()) > kDlgRenameShortText) {
      platform::MessageBox::Show(
          platform::StrFormat("Enter no more than %d characters.", kDlgRenameShortText));
      return false;
    }
  m_head = head;
  m_pattern = pattern;
  m_progress = progressEdit_->text().toStdString().substr(0, kDlgRenameProgressText);
  m_reverse = reverseCheck_->isChecked();
  m_overwrite = overwriteCheck_->isChecked();
  return true;
}

void CDlgRename::ShowProgress(const std::string& text) {
  m_progress = text.substr(0, kDlgRenameProgressText);
  progressEdit_->setText(QString::fromStdString(m_progress));
  // A command in place keeps the event loop from running, so the text is painted at once. User
  // input stays excluded while events are handled; otherwise a click could start a second command
  // inside the first.
  progressEdit_->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CDlgRename::FillList() {
  list_->clear();
  // Without a folder or a pattern the list stays empty, and the commands on listed names then have
  // nothing to do.
  if (m_folder.empty() || m_pattern.empty()) return;
  const QDir dir(QString::fromStdString(m_folder));
  const QStringList names =
      dir.entryList({QString::fromStdString(m_pattern)}, QDir::Files, QDir::Name);
  // On Windows a leading dot does not make a file hidden, so QDir still returns such names and
  // they are dropped here.
  for (const QString& n : names)
    if (!n.startsWith(QLatin1Char('.'))) list_->addItem(n);
}

std::vector<std::string> CDlgRename::ListedNames() const {
  std::vector<std::string> out;
  for (int i = 0; i < list_->count(); ++i) out.push_back(list_->item(i)->text().toStdString());
  return out;
}

std::vector<std::string> CDlgRename::SelectedNames() const {
  std::vector<std::string> out;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) out.push_back(list_->item(i)->text().toStdString());
  return out;
}

void CDlgRename::OnPath() {
  if (!ReadControls()) return;
  // The file chosen only tells the folder; its name is not used. An empty answer leaves folder and
  // list unchanged.
  const std::string path = platform::FileDialog::AskOpen(
      "Selects any file", m_pattern + "|" + m_pattern + "|", m_pattern);
  if (path.empty()) return;
  m_folder = GetFolderPart(path);
  FillList();
}

void CDlgRename::OnSelectAll() {
  for (int i = 0; i < list_->count(); ++i) list_->item(i)->setSelected(true);
}

// Calls step once per name, in the order given; RenameAll relies on this. A step returns true for
// a file done; with false it may give a reason in why, which goes to the log. The steps passed in
// read members such as m_folder and m_overwrite and leave the controls alone, since they may run
// inside the job.
void CDlgRename::ForEach(
    const std::vector<std::string>& names,
    const std::function<bool(const std::string& name, std::string* why)>& step) {
  done_ = skipped_ = 0;
  // A folder of large grids takes a while: the files are worked on by a job
  // the dialog waits for, with the file under way in the status bar's
  // read-out (where no job can run, in place as before).
  auto run = [&](platform::JobControl* control) {
    long long at = 0;
    for (const std::string& name : names) {
      if (control) {
        // The count is of files already finished: with three files the job reports 0, 1 and 2 of
        // 3.
        control->SetProgress(at++, (long long)names.size());
        control->SetText(m_folder + name);
      } else {
        ShowProgress(m_folder + name);
      }
      std::string why;
      if (step(name, &why)) {
        ++done_;
      } else {
        // A file that cannot be used is passed over; the others go on.
        ++skipped_;
        if (!why.empty()) platform::LogText(platform::LogLevel::Warning, why);
      }
    }
  };
  // While the job runs, the dialog's own progress line is not updated, so it gets the first path
  // beforehand, or is cleared if there are no names.
  ShowProgress(names.empty() ? std::string() : m_folder + names.front());
  if (!platform::BackgroundJob::RunHeld("File utilities",
                                        [&](platform::JobControl& control) { run(&control); })) {
    platform::WaitCursor wait;
    run(nullptr);
  }
  ShowProgress(platform::StrFormat("Done: %d files, %d skipped.", done_, skipped_));
}

// All targets are worked out before the first file is renamed, so newName sees the names as they
// were listed. refill rereads the folder even if no file was renamed; otherwise a fruitless run
// keeps the list and its selection.
void CDlgRename::RenameAll(
    const std::vector<std::string>& names,
    const std::function<std::string(std::size_t, const std::string&)>& newName, bool refill) {
  std::vector<std::string> targets;
  for (std::size_t i = 0; i < names.size(); ++i) targets.push_back(newName(i, names[i]));
  std::size_t at = 0;
  ForEach(names, [&](const std::string& from, std::string* why) {
    // at moves on with every call, failed ones included, so a skipped file does not shift the
    // targets of those after it.
    return folder_util::RenameInFolder(m_folder, from, targets[at++], why);
  });
  // The list shows the new names.
  if (refill || done_ > 0) FillList();
}

void CDlgRename::OnRename() {
  if (!ReadControls()) return;
  // The head is tested with a character behind it because it is used as the beginning of a name,
  // not as a whole one. An empty head is allowed.
  if (!m_head.empty() && !folder_util::IsPlainName(m_head + "0")) {
    platform::MessageBox::Show("The head may not hold a folder separator.");
    return;
  }
  const std::vector<std::string> names = ListedNames();
  // One target per listed name is needed, as RenameAll looks them up by the same index.
  const std::vector<std::string> to = folder_util::NumberedNames(names, m_head, m_reverse);
  RenameAll(
      names, [&](std::size_t i, const std::string&) { return to[i]; }, false);
}

void CDlgRename::OnRemoveTwo() {
  if (!ReadControls()) return;
  RenameAll(
      ListedNames(),
      [](std::size_t, const std::string& n) { return folder_util::WithoutFirstTwo(n); }, false);
}

void CDlgRename::OnAddHead() {
  if (!ReadControls()) return;
  if (!m_head.empty() && !folder_util::IsPlainName(m_head + "0")) {
    platform::MessageBox::Show("The head may not hold a folder separator.");
    return;
  }
  RenameAll(
      SelectedNames(), [this](std::size_t, const std::string& n) { return m_head + n; }, false);
}

void CDlgRename::OnGmapNaming() {
  if (!ReadControls()) return;
  RenameAll(
      ListedNames(),
      [](std::size_t, const std::string& n) { return folder_util::CapitalisedName(n); }, true);
}

void CDlgRename::OnLowerCase() {
  if (!ReadControls()) return;
  RenameAll(
      ListedNames(), [](std::size_t, const std::string& n) { return LowerAscii(n); }, true);
}

void CDlgRename::OnCompressLem() {
  if (!ReadControls()) return;
  ForEach(ListedNames(), [this](const std::string& n, std::string* why) {
    // Only a result of 1 counts as done; any other value counts the file as skipped.
    return CompressLemFile(m_folder + n, why) == 1;
  });
}

void CDlgRename::OnResizeLem() {
  if (!ReadControls()) return;
  ForEach(SelectedNames(), [this](const std::string& n, std::string* why) {
    return folder_util::HalveLem(m_folder + n, m_overwrite, why);
  });
}

void CDlgRename::OnLemToText() {
  // Works on the row with the focus, whether selected or not, and does nothing if there is none.
  // It bypasses ForEach, so the done and skipped counts keep their values.
  QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  std::string why;
  if (!folder_util::LemToText(m_folder + item->text().toStdString(), &why)) {
    platform::LogText(platform::LogLevel::Warning, why);
    ShowProgress(why);
  } else {
    ShowProgress(m_folder + item->text().toStdString());
  }
}

void CDlgRename::OnNetCdfToLem() {
  if (!ReadControls()) return;
  ForEach(SelectedNames(), [this](const std::string& n, std::string* why) {
    return folder_util::NetCdfToLem(m_folder + n, why);
  });
}

void CDlgRename::OnMshToLem() {
  if (!ReadControls()) return;
  ForEach(SelectedNames(), [this](const std::string& n, std::string* why) {
    return folder_util::MshToLem(m_folder + n, why);
  });
}

void CDlgRename::OnUsgsToLem() {
  if (!ReadControls()) return;
  ForEach(SelectedNames(), [this](const std::string& n, std::string* why) {
    return folder_util::UsgsBilToLem(m_folder + n, why);
  });
}

void CDlgRename::OnCreateHtml() {
  if (!ReadControls()) return;
  ForEach(ListedNames(), [this](const std::string& n, std::string* why) {
    return folder_util::WriteHtmlPage(m_folder + n, why);
  });
}

void CDlgRename::OnJoin(bool reverse) {
  if (!ReadControls()) return;
  const std::string output = platform::FileDialog::AskSave("Join", "(*.*)|*.*||");
  if (output.empty()) return;
  std::vector<std::string> inputs;
  for (const std::string& n : SelectedNames()) inputs.push_back(m_folder + n);
  // The order depends on the button pressed, not on the "<<Reverse order" box, which serves
  // OnRename.
  if (reverse) std::reverse(inputs.begin(), inputs.end());
  std::string why;
  const int joined = folder_util::JoinDataLines(inputs, output, &why);
  // A reason may come with a join that succeeded, so it is logged in either case; only a negative
  // count puts it in the progress line.
  if (!why.empty()) platform::LogText(platform::LogLevel::Warning, why);
  ShowProgress(joined < 0 ? why
                          : platform::StrFormat("%d files joined into %s", joined, output.c_str()));
}
