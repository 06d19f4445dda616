/*
 * Creates, opens and saves the tomography model behind a window, reads observation files into it,
 * edits cell values through a small form, and registers the document and frame pair. The engine
 * exists only after a new or open command, so methods that use it test for null first. Views learn
 * of a loaded model or data through UpdateAllViews, whose hint value tells them what to rebuild.
 * The form copies its public fields into the widgets and reads them back on OK; tests can replace
 * that exchange with a function.
 */
#include "tomography/ui/TomoDoc.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/Templates.h"
#include "core/MultiVar.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "tomography/TomoEngine.h"
#include "tomography/ui/TomoFrame.h"

// ---------------------------------------------------------------- document

CTomo2DDoc::CTomo2DDoc() : table_(std::make_unique<QZ_MultiVarObj>()) {
  table_->Allocate(100, 1000);
}

// Defaulted here, where the engine and table headers are included: unique_ptr cannot delete the
// types that the class header only forward-declares.
CTomo2DDoc::~CTomo2DDoc() = default;

bool CTomo2DDoc::OnNewDocument() {
  if (!QZ_Doc::OnNewDocument()) return false;
  engine_ = std::make_unique<QZ_Tomo2D>();
  engine_->NewModel("");
  UpdateAllViews(nullptr, kTomoHintNewModel);
  return true;
}

bool CTomo2DDoc::OnOpenDocument(const std::string& path) {
  if (!QZ_Doc::OnOpenDocument(path)) return false;
  // The file goes into a separate engine first, so when OpenModel fails engine_ still holds the
  // former model and no view is updated.
  auto e = std::make_unique<QZ_Tomo2D>();
  if (!e->OpenModel(path)) {
    platform::MessageBox::Show("Cannot open the tomography model " + path + ":\n" + e->LastError());
    return false;
  }
  engine_ = std::move(e);
  UpdateAllViews(nullptr, kTomoHintOpened);
  return true;
}

bool CTomo2DDoc::OnSaveDocument(const std::string& path) {
  const unsigned long changes = ChangeCount();
  if (!engine_ || !engine_->SaveModel(path, 0, &platform::WriteSavedFile)) {
    platform::MessageBox::Show("Cannot write " + path);
    return false;
  }
  // A change made while the file was written is not in it.
  if (ChangeCount() == changes) SetModifiedFlag(false);
  return true;
}

bool CTomo2DDoc::LoadTravelTimeFile(const std::string& path) {
  if (!engine_) return false;
  LObsData* o = engine_->GetObservations();
  if (!o->ReadObservations(path)) {
    platform::MessageBox::Show(" Failed to load " + path +
                               (o->LastError().empty() ? std::string() : "\n" + o->LastError()));
    return false;
  }
  // Listed only after a successful read; a kind above 0 gets a ticked box in the file tree. The
  // second update is needed because the tree tests bit 128, which the observations hint 32 does
  // not contain.
  dataFiles_.push_back({path, 2});
  UpdateAllViews(nullptr, kTomoHintObservations);
  UpdateAllViews(nullptr, kTomoHintTree);
  return true;
}

int CTomo2DDoc::LoadTravelTime() {
  if (!engine_) return 0;
  const std::string path =
      platform::FileDialog::AskOpen("Load travel time", "Travel time file(*.txt)|*.txt||");
  if (path.empty()) return 0;
  // The result is dropped on purpose: 1 means a file was chosen, and a failed read has already
  // shown its own message.
  LoadTravelTimeFile(path);
  return 1;
}

// ---------------------------------------------------------------- cell dialog

namespace {
// A function-local static is built on the first call, so it does not depend on initialisation
// order. An empty function means the real window is used.
CDlgCell::Answer& CellDialogHook() {
  static CDlgCell::Answer hook;
  return hook;
}
}  // namespace

void CDlgCell::SetAnswerForTests(Answer a) { CellDialogHook() = std::move(a); }

CDlgCell::CDlgCell(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Cell Parameters"));
  auto* form = new QFormLayout;
  groupBox_ = new QCheckBox(QStringLiteral("Group Cell(s) >"));
  group_ = new QLineEdit;
  form->addRow(groupBox_, group_);
  dir_ = new QLineEdit;
  form->addRow(QStringLiteral("Vmax direction(deg):"), dir_);
  fuzzy_ = new QLineEdit;
  form->addRow(
      QStringLiteral("Fuzzy Constraints factor\n(0-1)0: No-constraints\n1:Full-constrained"),
      fuzzy_);
  aniso_ = new QLineEdit;
  form->addRow(QStringLiteral("Anisotropy (Vmax-V)/V:"), aniso_);
  vel_ = new QLineEdit;
  form->addRow(QStringLiteral("Cell Value (V):"), vel_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgCell::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgCell::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// The limits themselves are allowed, and only the first failing value is reported: direction 90
// with fuzzy 1.2 yields the fuzzy message.
std::string CDlgCell::Check() const {
  if (direction < -90 || direction > 90) return "Vmax direction must lie between -90 and 90";
  if (fuzzy < 0 || fuzzy > 1) return "Fuzzy must lie between 0 and 1";
  if (anisotropy < 0 || anisotropy > 0.5) return "Anisotropy must lie between 0 and 0.5";
  if (velocity < 0 || velocity > 8) return "Cell Value (V) must lie between 0 and 8";
  return {};
}

void CDlgCell::Load() {
  groupBox_->setChecked(groupFlag != 0);
  group_->setText(QString::number(group));
  dir_->setText(QString::number(double(direction)));
  fuzzy_->setText(QString::number(double(fuzzy)));
  aniso_->setText(QString::number(double(anisotropy)));
  vel_->setText(QString::number(double(velocity)));
}

// The fields are overwritten before Check runs, so after a refusal they hold the rejected entries;
// the return value alone tells whether they are in range.
bool CDlgCell::Store() {
  groupFlag = groupBox_->isChecked() ? 1 : 0;
  group = group_->text().toInt();
  direction = dir_->text().toFloat();
  fuzzy = fuzzy_->text().toFloat();
  anisotropy = aniso_->text().toFloat();
  velocity = vel_->text().toFloat();
  const std::string why = Check();
  if (!why.empty()) platform::MessageBox::Show(why);
  return why.empty();
}

void CDlgCell::accept() {
  // A failed Store skips the base call, so the window stays open with the typed text for
  // correction.
  if (Store()) QDialog::accept();
}

bool CDlgCell::Run() {
  // A hook works on the public fields directly, so Load and Store are skipped, but its values pass
  // the same Check as typed ones.
  if (CellDialogHook()) {
    if (!CellDialogHook()(*this)) return false;
    const std::string why = Check();
    if (!why.empty()) platform::MessageBox::Show(why);
    return why.empty();
  }
  Load();
  return exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- template row

namespace {
platform::Document* NewTomoDoc() { return new CTomo2DDoc(); }
platform::MdiChildFrame* NewTomoFrame() { return new CTomo2DFrame(); }

void UseTomo2D(QZ_TemplateRow& row) {
  row.newDoc = &NewTomoDoc;
  row.newFrame = &NewTomoFrame;
  using platform::MenuItem;
  row.menu = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N"),
                       MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                       MenuItem::Command(platform::ID_FILE_SAVE, "&Save", "Ctrl+S"),
                       MenuItem::Command(platform::ID_FILE_SAVE_AS, "Save &As..."),
                       MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                       MenuItem::Command(platform::ID_APP_EXIT, "E&xit")}),
      MenuItem::Popup("&Tomography",
                      {MenuItem::Command(ID_TOMO_LOAD_TRAVEL_TIME, "Load travel time", {},
                                         "Read observed travel times"),
                       MenuItem::Command(ID_TOMO_STOP, "Stop", {}, "Stop the running iterations")}),
  };
}

// Nothing calls this by name: constructing the object passes UseTomo2D on for the Tomo2D id.
const QZ_TemplateRegistration kTomo2DRow(QZ_TemplateId::Tomo2D, &UseTomo2D);
}  // namespace
