/*
 * Keeps the folders of a run in members and acts on them from the dialog's buttons.
 * SetBaseFolder() derives the run folder, CopyRunFiles() fills it, and OnEditFile() and OnRun()
 * then work on what is there, so the run folder has to be filled before either is of use.
 * ToControls() and FromControls() carry the values between the members and the fields. The static
 * helpers touch no dialog state and report through their pointer arguments, while the button
 * handlers turn failures into message boxes.
 */
#include "app/CoupledRunDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "core/Tokens.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "simulator/MeshMaker.h"
#include "platform/Shell.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// An empty folder stays empty: a slash added to it would name the root folder. A backslash counts
// as a separator too.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

// One file, byte for byte, through the atomic writer; its permissions kept.
bool CopyOne(const std::string& from, const std::string& to, std::string* error) {
  // The smart pointer closes the input on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(from.c_str(), "rb"), std::fclose);
  if (!in) {
    *error = "cannot read " + from;
    return false;
  }
  platform::AtomicFile out;
  if (!out.Open(to, "wb")) {
    *error = "cannot write " + to;
    return false;
  }
  std::vector<char> buf(1 << 20);
  for (;;) {
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
    if (n > 0 && !out.Write(buf.data(), n)) {
      *error = "cannot write " + to;
      return false;
    }
    // A short read means either the end of the file or an error. The ferror() test after the loop
    // tells them apart; without it a truncated copy would be committed.
    if (n < buf.size()) break;
  }
  if (std::ferror(in.get())) {
    *error = "cannot read " + from;
    return false;
  }
  if (!out.Commit()) {
    *error = "cannot write " + to;
    return false;
  }
  // Matters for tf.bat: BatchCommand() starts it directly only when its executable bit has
  // survived the copy.
  QFile::setPermissions(Q(to), QFile::permissions(Q(from)));
  return true;
}

}  // namespace

CDlgTFrunner::CDlgTFrunner(QWidget* parent) : QDialog(parent) {
  setWindowTitle("TF_Runner");
  auto* grid = new QGridLayout(this);
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    // The control id serves as the object name, which is how Button() finds a button again.
    b->setObjectName(QString::number(id));
    // Keeps Enter in one of the folder fields from pressing a button, which a dialog's push
    // buttons otherwise allow.
    b->setAutoDefault(false);
    return b;
  };
  baseEdit_ = new QLineEdit(this);
  baseEdit_->setObjectName(QString::number(IDC_TF_BASE_EDIT));
  runEdit_ = new QLineEdit(this);
  runEdit_->setObjectName(QString::number(IDC_TF_RUN_EDIT));
  copyFlac_ = new QCheckBox("Copy also Flac3d files", this);
  copyFlac_->setObjectName(QString::number(IDC_TF_COPY_FLAC));

  QPushButton* base = button(IDC_TF_BASE_BUTTON, "Base folder : ");
  QPushButton* init = button(IDC_TF_INIT, "Run folder initialization..");
  QPushButton* editMesh = button(IDC_TF_EDIT_MESH, "Edit Mesh_Grid_in.txt");
  QPushButton* makeMesh = button(IDC_TF_MAKE_MESH, "Create T-MESH and F-Grid files");
  QPushButton* editTf = button(IDC_TF_EDIT_TOUFLAC, "Edit Tou_Flac_in.txt");
  QPushButton* editMain = button(IDC_TF_EDIT_MAIN, "Edit tf_main.dat");
  QPushButton* run = button(IDC_TF_RUN, "Run Tough-Flac3d");
  QPushButton* close = button(1, "Close");

  grid->addWidget(base, 0, 0);
  grid->addWidget(baseEdit_, 0, 1, 1, 2);
  grid->addWidget(new QLabel("Copy files (mesh_grid_in.txt, Tou_Flac_in.txt, INCON, TF_main.dat) "
                             "from Base folder to Run folder",
                             this),
                  1, 0, 1, 3);
  grid->addWidget(init, 2, 0);
  grid->addWidget(copyFlac_, 2, 1);
  grid->addWidget(new QLabel("Run folder :", this), 3, 0);
  grid->addWidget(runEdit_, 3, 1, 1, 2);
  grid->addWidget(editMesh, 4, 0);
  grid->addWidget(makeMesh, 4, 1);
  grid->addWidget(editTf, 5, 0);
  grid->addWidget(editMain, 5, 1);
  grid->addWidget(run, 6, 0);
  grid->addWidget(close, 6, 2);

  connect(base, &QPushButton::clicked, this, [this] { OnBaseFolder(); });
  connect(init, &QPushButton::clicked, this, [this] { OnRunFolderInit(); });
  // These names must be spelled as in RunFileNames(), because OnEditFile() joins them to the run
  // folder as they are and the file system may tell upper from lower case. TF_main.dat is copied
  // there only when the Flac3d box is checked.
  connect(editMesh, &QPushButton::clicked, this, [this] { OnEditFile("mesh_grid_in.txt"); });
  connect(editTf, &QPushButton::clicked, this, [this] { OnEditFile("tou_flac_in.txt"); });
  connect(editMain, &QPushButton::clicked, this, [this] { OnEditFile("TF_main.dat"); });
  connect(makeMesh, &QPushButton::clicked, this, [this] { OnMakeMesh(); });
  connect(run, &QPushButton::clicked, this, [this] { OnRun(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

CDlgTFrunner::~CDlgTFrunner() = default;

QPushButton* CDlgTFrunner::Button(int id) const {
  return findChild<QPushButton*>(QString::number(id));
}

void CDlgTFrunner::ToControls() {
  baseEdit_->setText(Q(m_baseFolder));
  runEdit_->setText(Q(m_runFolder));
  copyFlac_->setChecked(m_copyFlac3d);
}

// Folder names typed by the user reach the members through this call; OnRunFolderInit() makes it
// before copying.
void CDlgTFrunner::FromControls() {
  m_baseFolder = baseEdit_->text().toStdString();
  m_runFolder = runEdit_->text().toStdString();
  m_copyFlac3d = copyFlac_->isChecked();
}

void CDlgTFrunner::SetBaseFolder(const std::string& folder) {
  m_baseFolder = folder;
  std::string cut = folder;
  // Drops the closing separator so that the last folder counts as the name: "/data/case1/" is cut
  // to "/data/case1", which gives the parent "/data/" and the run folder "/data/case1_001/". The
  // last character is not looked at, so the folder must end with a separator. The test is needed
  // because pop_back() on an empty string is undefined.
  if (!cut.empty()) cut.pop_back();
  m_parentFolder = GetFolderPart(cut);
  const std::string name = GetFileNamePart(cut, false);
  m_runFolder = m_parentFolder + name + "_001/";
}

void CDlgTFrunner::OnBaseFolder() {
  SetBaseFolder(
      AskOutputFolder("Specify the base folder containing mesh_grid_in.txt and other files.", 0));
  ToControls();
}

std::vector<std::string> CDlgTFrunner::RunFileNames(bool copyFlac3d) {
  std::vector<std::string> names = {"mesh_grid_in.txt", "tou_flac_in.txt", "input.txt",
                                    "INCON.txt",        "Mesh.txt",        "tf.bat",
                                    "tf_ewasg.exe"};
  if (copyFlac3d) names.insert(names.end(), {"Flac3D.f3grid", "TF_main.dat", "Flac3D.sav"});
  return names;
}

bool CDlgTFrunner::CopyRunFiles(const std::string& base, const std::string& run, bool copyFlac3d,
                                std::string* error, std::vector<std::string>* copied) {
  std::string dummy;
  // Lets the code below write the reason without testing the pointer each time.
  if (!error) error = &dummy;
  // Cleared at once, so after a failure the list is empty rather than left over from an earlier
  // call.
  if (copied) copied->clear();
  if (base.empty() || run.empty()) {
    *error = "no base or run folder";
    return false;
  }
  const QFileInfo baseInfo(Q(base));
  if (!baseInfo.isDir()) {
    *error = "the base folder " + base + " does not exist";
    return false;
  }
  // Removes the closing slash. With it, QFileInfo would give an empty file name and the run folder
  // itself as the parent; "/data/case1_001" gives "case1_001" and "/data", which the staging
  // folder's name and place are built from.
  QString runPath = QDir::cleanPath(Q(run));
  const QFileInfo runInfo(runPath);
  if (runInfo.exists() && !runInfo.isDir()) {
    *error = "the run folder " + run + " is a file";
    return false;
  }
  // Both sides are made clean and absolute first, so "/data/case1/" and "/data/case1" compare
  // equal.
  if (QFileInfo(QDir::cleanPath(Q(base))).absoluteFilePath() == runInfo.absoluteFilePath()) {
    *error = "the run folder is the base folder";
    return false;
  }
  // The parent must exist before the staging folder can be made in it. Staging there, rather than
  // in the system's temporary folder, normally keeps both on one file system, which the renames
  // below need.
  const QString parent = runInfo.absolutePath();
  if (!QDir().mkpath(parent)) {
    *error = "cannot create " + parent.toStdString();
    return false;
  }
  // Everything is copied into a staging folder beside the run folder first.
  QTemporaryDir staging(parent + "/." + runInfo.fileName() + ".staging-XXXXXX");
  // The staging folder is deleted with its object, so the error returns below need no cleanup.
  if (!staging.isValid()) {
    *error = "cannot create a staging folder in " + parent.toStdString();
    return false;
  }
  std::vector<std::string> names;
  const std::string baseDir = WithSlash(base);
  for (const std::string& name : RunFileNames(copyFlac3d)) {
    // A name is found whatever its case ("Mesh_Grid_in.txt" from the mesh
    // tools); the run folder gets it under the name the run reads.
    std::string from = baseDir + name;
    // The exact name is tried first; the search that ignores case is only the fallback.
    if (!QFileInfo(Q(from)).isFile()) from = QZ_TPmesh::FindFileNoCase(baseDir, name);
    if (from.empty() || !QFileInfo(Q(from)).isFile()) continue;  // missing files are skipped
    const std::string to = staging.filePath(Q(name)).toStdString();
    if (!CopyOne(from, to, error)) {
      *error = name + ": " + *error + "; the run folder was not changed";
      return false;
    }
    names.push_back(name);
  }
  // With a umask of 022 the new folder gets mode 0755. The mask can be read only by setting it, so
  // it is set to 0 and put back at once. After the rename the staging object finds nothing at its
  // old path to delete.
  if (!runInfo.exists()) {
    // A new run folder: the staging folder becomes it.
    if (!QDir().rename(staging.path(), runPath)) {
      *error = "cannot create the run folder " + run;
      return false;
    }
    // The staging folder was private; the run folder gets the permissions a
    // new folder of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(runPath.toLocal8Bit().constData(), 0777 & ~mask);
  } else {
    // An existing run folder is kept and gets the files one by one, each rename replacing a file
    // of the same name. Its other files, such as the results of an earlier run, stay. This starts
    // only after every copy has succeeded.
    for (const std::string& name : names) {
      const std::string from = staging.filePath(Q(name)).toStdString();
      const std::string to = (runPath + "/" + Q(name)).toStdString();
      if (std::rename(from.c_str(), to.c_str()) != 0) {
        *error = "cannot replace " + to;
        return false;
      }
    }
  }
  // Filled only on success, with the names the files have in the run folder.
  if (copied) *copied = names;
  return true;
}

bool CDlgTFrunner::OnRunFolderInit() {
  FromControls();
  std::string error;
  std::vector<std::string> copied;
  if (!CopyRunFiles(m_baseFolder, m_runFolder, m_copyFlac3d, &error, &copied)) {
    platform::LogText(platform::LogLevel::Warning, "Run folder: " + error);
    platform::MessageBox::Show("The run folder was not initialised: " + error, platform::MB_OK);
    return false;
  }
  // True means that no copy failed, not that every listed file is there, since files missing from
  // the base folder are skipped.
  return true;
}

bool CDlgTFrunner::OnEditFile(const std::string& name) {
  std::string error;
  if (platform::Shell::Open(m_runFolder + name, &error)) return true;
  platform::MessageBox::Show("Cannot open " + m_runFolder + name + ": " + error, platform::MB_OK);
  return false;
}

bool CDlgTFrunner::OnMakeMesh() {
  // The base folder's description, whatever the case of its name.
  const std::string description = QZ_TPmesh::FindFileNoCase(m_baseFolder, "mesh_grid_in.txt");
  // An empty description means that the search found no such file.
  if (m_baseFolder.empty() || description.empty()) {
    platform::MessageBox::Show("There is no mesh_grid_in.txt in the base folder " + m_baseFolder,
                               platform::MB_OK);
    return false;
  }
  QZ_TPmesh mesh;
  if (!mesh.MakeMesh(description)) {
    platform::MessageBox::Show("No mesh was made from " + description + ": " +
                                   QZ_TPmesh::LastError(),
                               platform::MB_OK);
    return false;
  }
  return true;
}

// The path is made absolute because OnRun() starts the program in another folder, where a relative
// path would no longer fit. An executable /data/case1_001/tf.bat is its own program with no
// arguments; otherwise /bin/sh gets that path. Both pointers must be valid.
void CDlgTFrunner::BatchCommand(const std::string& batch, std::string* program,
                                std::vector<std::string>* arguments) {
  const QFileInfo info(Q(batch));
  arguments->clear();
  if (info.isExecutable()) {
    *program = info.absoluteFilePath().toStdString();
  } else {
    *program = "/bin/sh";
    arguments->push_back(info.absoluteFilePath().toStdString());
  }
}

bool CDlgTFrunner::OnRun() {
  // The cleaned path has no closing slash, so "/tf.bat" can be appended directly.
  const QString folder = QDir::cleanPath(Q(m_runFolder));
  if (m_runFolder.empty() || !QFileInfo(folder).isDir()) {
    platform::MessageBox::Show("Error in SetCurrentDirectory to the RunFolder", platform::MB_OK);
    return false;
  }
  const std::string batch = (folder + "/tf.bat").toStdString();
  if (!QFileInfo(Q(batch)).isFile()) {
    platform::MessageBox::Show("There is no tf.bat in the run folder " + m_runFolder,
                               platform::MB_OK);
    return false;
  }
  std::string program, error;
  std::vector<std::string> args;
  BatchCommand(batch, &program, &args);
  // The run starts in its own folder; the program's current folder stays.
  if (!platform::Shell::Start(program, args, folder.toStdString(), &error)) {
    platform::MessageBox::Show("Cannot start " + batch + ": " + error, platform::MB_OK);
    return false;
  }
  return true;
}

int CDlgTFrunner::DoModal() {
  ToControls();
  // The Close button is tied to accept(), so it gives IDOK; Escape gives IDCANCEL.
  return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}
