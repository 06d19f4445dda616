/*
 * Turns mesh files into LEM grids, one batch per press of "Start". OnSourcePath derives the
 * pattern and both folders from one chosen file, and the pattern picks the path in OnStart:
 * "*.MEM" takes the sheet codes of the disc's index through ConvertMeshSheet, another pattern
 * takes the matching files of the source folder through ConvertMeshFile. The folders exist twice,
 * as members and as edit texts, and OnStart reads the edits back before it uses them. An input
 * that fails is logged and counted as skipped, and the batch goes on.
 */
#include "mapapp/ui/DlgDem2Lem.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/Tokens.h"
#include "maplayers/GsiMesh.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/QtSeams.h"

std::function<void(CDlgDEM2LEM&)> CDlgDEM2LEM::runForTests;

namespace {
constexpr char kSep = '/';
constexpr const char* kConverting = ": in converting....";

// The disc root of a folder: the text before its first folder named "data"
// (any case); a folder without one is taken as the root itself.
std::string DiscRoot(const std::string& folder) {
  // The upper-case copy serves only the search; the result is cut from the folder as given.
  // "/d/data/" matches at 2 and gives "/d/", separator included, so a file name can be appended
  // directly. A folder starting with "data/" gives an empty root, which makes the paths relative
  // to the working folder. The folder must end in a separator, or a last folder "data" is not
  // found.
  const std::string up = UpperAscii(folder);
  if (up.rfind("DATA/", 0) == 0) return std::string();
  const std::size_t at = up.find("/DATA/");
  if (at == std::string::npos) return folder;
  return folder.substr(0, at + 1);
}
}  // namespace

CDlgDEM2LEM::CDlgDEM2LEM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgDEM2LEM"));
  setWindowTitle(QStringLiteral("DEM(GSI) to LEM"));
  source_ = new QLineEdit(this);
  source_->setObjectName(QStringLiteral("SourceFolder"));
  source_->setMinimumWidth(360);
  destination_ = new QLineEdit(this);
  destination_->setObjectName(QStringLiteral("DestinationFolder"));
  status_ = new QLineEdit(this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setReadOnly(true);
  sourceButton_ = new QPushButton(QStringLiteral("Source Path..."), this);
  saveTo_ = new QPushButton(QStringLiteral("Save to..."), this);
  start_ = new QPushButton(QStringLiteral("Start"), this);
  exit_ = new QPushButton(QStringLiteral("Exit"), this);
  exit_->setDefault(true);
  // With auto-default on, the focused button would take over the Enter key; switched off, Enter
  // stays with "Exit".
  for (QPushButton* b : {sourceButton_, saveTo_, start_, exit_}) b->setAutoDefault(false);
  connect(sourceButton_, &QPushButton::clicked, this, [this] { OnSourcePath(); });
  connect(saveTo_, &QPushButton::clicked, this, [this] { OnSaveTo(); });
  connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(exit_, &QPushButton::clicked, this, &CDlgDEM2LEM::accept);

  auto* grid = new QGridLayout;
  grid->addWidget(sourceButton_, 0, 0);
  grid->addWidget(source_, 0, 1);
  grid->addWidget(saveTo_, 1, 0);
  grid->addWidget(destination_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start_);
  buttons->addStretch(1);
  buttons->addWidget(exit_);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(status_);
  top->addLayout(buttons);
}

void CDlgDEM2LEM::OnInitDialog() {
  UpdateControls();
  status_->clear();
}

int CDlgDEM2LEM::DoModal() {
  OnInitDialog();
  std::function<void()> seam;
  // The seam stays empty unless a test has set the hook, so RunModal can tell the two cases apart.
  if (runForTests) seam = [this] { runForTests(*this); };
  return platform::RunModal(*this, closed_, seam);
}

// accept() and reject() both end here, so the flag is set however the dialog is closed.
void CDlgDEM2LEM::done(int r) {
  closed_ = true;
  QDialog::done(r);
}

void CDlgDEM2LEM::UpdateControls() {
  source_->setText(QString::fromStdString(m_source));
  destination_->setText(QString::fromStdString(m_destination));
}

void CDlgDEM2LEM::ReadControls() {
  m_source = source_->text().toStdString();
  m_destination = destination_->text().toStdString();
}

void CDlgDEM2LEM::ShowStatus(const std::string& text) {
  status_->setText(QString::fromStdString(text));
  status_->repaint();
  // Shown while the conversion runs; the user's clicks wait until it ends.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CDlgDEM2LEM::OnSourcePath() {
  std::string path =
      platform::FileDialog::AskOpen("Selects any file", "GSI DEM files|*.TEM;*.SEM;*.MEM|");
  if (path.empty()) return;
  // The extension keeps the case it has on disc: "a.sem" gives "*.sem". Comparisons with the
  // pattern therefore have to ignore case.
  m_pattern = "*." + path.substr(path.size() >= 3 ? path.size() - 3 : 0);
  // A 50 m mesh file lies in its sheet's folder: the source is the folder
  // above it.
  if (EqualsNoCase(m_pattern, "*.MEM")) {
    // Cutting one character more than the separator makes the search below stop at the separator
    // before the sheet's folder: "/d/data/5339/a.MEM" becomes "/d/data/533", and the source
    // becomes "/d/data/".
    const std::size_t last = path.rfind(kSep);
    path = last != std::string::npos && last >= 1 ? path.substr(0, last - 1) : std::string();
  }
  const std::size_t last = path.rfind(kSep);
  m_source = last == std::string::npos ? std::string() : path.substr(0, last + 1);
  m_destination = m_source;
  UpdateControls();
}

void CDlgDEM2LEM::OnSaveTo() {
  const std::string folder = platform::FileDialog::AskFolder("Folder for LEM files", m_destination);
  if (folder.empty()) return;
  m_destination = folder;
  std::error_code ec;
  // The overload with an error code does not throw, so a folder whose file system cannot be
  // queried still becomes the destination and only the free space goes unreported. The figure is
  // in units of 1,000,000 bytes.
  const std::filesystem::space_info space = std::filesystem::space(folder, ec);
  if (!ec)
    ShowStatus(platform::StrFormat("Available: %ld MB", long(space.available / 1000000)));
  else
    platform::Log(platform::LogLevel::Info, "%s: free space unknown (%s)", folder.c_str(),
                  ec.message().c_str());
  UpdateControls();
}

void CDlgDEM2LEM::OnStart() {
  ReadControls();
  // The paths below are built by plain joining, folder + name, so both folders need the closing
  // separator. An empty one is left empty for the check that follows.
  for (std::string* f : {&m_source, &m_destination})
    if (!f->empty() && f->back() != kSep) f->push_back(kSep);
  UpdateControls();
  // Each call of a Convert method raises exactly one of the two counters, so after a full run
  // their sum is the number of inputs tried.
  written_ = skipped_ = 0;
  // An empty folder would name the working folder (or the file system's
  // root once the separator is added): nothing is converted without both.
  if (m_source.empty() || m_destination.empty()) {
    ShowStatus(m_source.empty() ? "Choose the source folder first."
                                : "Choose the folder for the LEM files first.");
    return;
  }
  {
    // Bound to this block, so the cursor object is gone before the final status line and also on
    // the early return.
    platform::WaitCursor wait;
    if (!EqualsNoCase(m_pattern, "*.MEM")) {
      // Names are matched without regard to case (the discs' names are
      // upper case, copies often lower case); hidden files are left out.
      const QDir dir(QString::fromStdString(m_source));
      // The pattern is empty when the folders were typed and no file was ever chosen. The list is
      // then empty too, and the run ends with 0 files written.
      const QStringList names = m_pattern.empty()
                                    ? QStringList()
                                    : dir.entryList({QString::fromStdString(m_pattern)},
                                                    QDir::Files | QDir::Readable, QDir::Name);
      for (const QString& name : names) {
        const std::string path = m_source + name.toStdString();
        ShowStatus(path + kConverting);
        ConvertMeshFile(path);
      }
    } else {
      const std::string root = DiscRoot(m_source);
      std::string why;
      // The index lies in the disc root, not in the source folder. Any text in why ends the run
      // before a sheet is tried, and the reason stays in the status line in place of the totals.
      const std::vector<std::string> codes = gsi_mesh::ReadIndex(root + "ZUMEI.CSV", &why);
      if (!why.empty()) {
        platform::LogText(platform::LogLevel::Warning, why);
        ShowStatus(why);
        return;
      }
      for (const std::string& code : codes) {
        ShowStatus(code + kConverting);
        ConvertMeshSheet(root, code);
      }
    }
  }
  ShowStatus(platform::StrFormat("Done: %d LEM files written, %d skipped.", written_, skipped_));
}

bool CDlgDEM2LEM::ConvertMeshSheet(const std::string& root, const std::string& code) {
  std::vector<std::int16_t> grid;
  // Only a result of 0 skips the sheet; with any other result the grid is written as assembled.
  if (gsi_mesh::AssembleSheet(root, code, grid) == 0) {
    platform::Log(platform::LogLevel::Info, "%s: no mesh file of the sheet could be read",
                  code.c_str());
    ++skipped_;
    return false;
  }
  std::string why;
  // The destination must already end in a separator, which OnStart sees to; a direct caller has to
  // do the same, or folder and code run together in the file name.
  if (!gsi_mesh::WriteShortLem(m_destination + code + ".lem", gsi_mesh::kSheetSize,
                               gsi_mesh::kSheetSize, 50, grid, &why)) {
    platform::LogText(platform::LogLevel::Warning, why);
    ++skipped_;
    return false;
  }
  ++written_;
  return true;
}

bool CDlgDEM2LEM::ConvertMeshFile(const std::string& path) {
  // The output is named after the file: its name without the extension
  // (and without a two-letter "AV" mark before it), at most 8 characters.
  const std::size_t slash = path.rfind(kSep);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const bool av = name.find("AV") != std::string::npos || name.find("av") != std::string::npos;
  // Four characters are the dot and the extension, six include the mark: "5339AV.SEM" and
  // "5339.SEM" both give the code "5339". A name no longer than the cut would leave an empty code,
  // and the subtraction below would wrap for a shorter one.
  const std::size_t cut = av ? 6 : 4;
  if (name.size() <= cut) {
    platform::Log(platform::LogLevel::Info, "%s: no mesh code in the name; skipped", path.c_str());
    ++skipped_;
    return false;
  }
  std::string code = name.substr(0, name.size() - cut);
  // The last eight characters are kept, not the first: "AB12345678" becomes "12345678".
  if (code.size() > 8) code = code.substr(code.size() - 8);
  QZ_GsiMeshFile mesh;
  std::string why;
  if (!gsi_mesh::ReadFile(path, mesh, &why)) {
    platform::LogText(platform::LogLevel::Warning, why + "; skipped");
    ++skipped_;
    return false;
  }
  // Widened before multiplying, so that large dimensions cannot overflow int and slip under the
  // limit.
  if (std::size_t(mesh.columns) * std::size_t(mesh.rows) >
      std::size_t(gsi_mesh::kMaxSingleValues)) {
    platform::Log(platform::LogLevel::Warning,
                  "%s: %d x %d values, more than the %d a single mesh file holds; skipped",
                  path.c_str(), mesh.columns, mesh.rows, gsi_mesh::kMaxSingleValues);
    ++skipped_;
    return false;
  }
  if (!gsi_mesh::WriteShortLem(m_destination + code + ".lem", mesh.columns, mesh.rows, 250,
                               mesh.values, &why)) {
    platform::LogText(platform::LogLevel::Warning, why);
    ++skipped_;
    return false;
  }
  ++written_;
  return true;
}
