/*
 * Edits the objects of a layer as text, one at a time. LoadObject puts an object's text into the
 * box, SaveObject hands it back to the layer if it was changed, and moving to another number,
 * adding a copy or closing with "Close" goes through SaveObject first and stops when the layer
 * refuses the text. shown_ is the index the text belongs to, and loading_ keeps the dialog's own
 * filling of the controls from counting as user edits. Each change to the layer raises its
 * editCount and sets layerChanged_.
 */
#include "mapapp/ui/DlgEditObj.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "platform/MessageBox.h"
#include "platform/ui/QtSeams.h"

std::function<void(CDlgEditObj&)> CDlgEditObj::runForTests;

namespace {
// The layers write their text form with "\r\n" line ends; the edit box
// shows plain line ends.
QString ShownText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

std::string LayerText(const QString& shown) {
  QString s = shown;
  // Existing pairs are reduced first; expanding at once would turn "\r\n" into "\r\r\n".
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return s.toStdString();
}
}  // namespace

CDlgEditObj::CDlgEditObj(QZ_Gmap* layer, QZ_GeoObj* object, QWidget* parent)
    : QDialog(parent), layer_(layer), object_(object) {
  setObjectName(QStringLiteral("DlgEditObj"));
  setWindowTitle(QStringLiteral("GeoObj"));
  count_ = layer_ ? layer_->GetObjectCount() : 0;

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("ObjText"));
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setMinimumSize(360, 220);
  number_ = new QSpinBox(this);
  number_->setObjectName(QStringLiteral("ObjNumber"));
  // Any number may be typed; one outside the list shows object 0.
  number_->setRange(-999999, 999999);
  // The value is reported only once typing is finished; otherwise typing 12 would first save and
  // load object 1.
  number_->setKeyboardTracking(false);
  countBox_ = new QLineEdit(this);
  countBox_->setObjectName(QStringLiteral("ObjCount"));
  countBox_->setReadOnly(true);
  add_ = new QPushButton(QStringLiteral("&Add (a Copy)"), this);
  add_->setObjectName(QStringLiteral("AddCopy"));
  add_->setAutoDefault(false);
  remove_ = new QPushButton(QStringLiteral("&Remove"), this);
  remove_->setObjectName(QStringLiteral("Remove"));
  remove_->setAutoDefault(false);
  close_ = new QPushButton(QStringLiteral("&Close"), this);
  close_->setObjectName(QStringLiteral("Close"));
  close_->setDefault(true);

  auto* top = new QVBoxLayout(this);
  top->addWidget(text_, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Object No."), this));
  row->addWidget(number_);
  row->addWidget(new QLabel(QStringLiteral("Count"), this));
  row->addWidget(countBox_);
  row->addStretch(1);
  top->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(remove_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  top->addLayout(buttons);

  connect(text_, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) changed_ = true;
  });
  connect(number_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!loading_) OnNumberEdited(v);
  });
  connect(add_, &QPushButton::clicked, this, [this] { AddCopy(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveCurrent(); });
  connect(close_, &QPushButton::clicked, this, [this] { accept(); });
}

void CDlgEditObj::OnInitDialog() {
  int n = 0;
  // A dialog opened for one object stays on it: the number is locked and the object's index is
  // looked up by pointer. If it is not in the layer, object 0 is shown.
  if (object_) {
    number_->setEnabled(false);
    for (int i = 0; layer_ && i < layer_->GetObjectCount(); ++i)
      if (layer_->GetObjectAt(i) == object_) n = i;
  }
  LoadObject(n);
}

int CDlgEditObj::DoModal() {
  OnInitDialog();
  std::function<void()> seam;
  if (runForTests) seam = [this] { runForTests(*this); };
  return platform::RunModal(*this, closed_, seam);
}

void CDlgEditObj::LoadObject(int n) {
  shown_ = n;
  // setPlainText emits textChanged, which would mark the fresh text as edited without this flag.
  loading_ = true;
  text_->setPlainText(layer_ ? ShownText(layer_->CopyObjectText(n)) : QString());
  changed_ = false;
  UpdateControls();
  loading_ = false;
}

void CDlgEditObj::UpdateControls() {
  // The earlier state is put back, not false, because LoadObject calls this while it is still
  // loading. Without the guard, setValue would re-enter OnNumberEdited.
  const bool was = loading_;
  loading_ = true;
  number_->setValue(shown_);
  countBox_->setText(QString::number(count_));
  loading_ = was;
}

std::string CDlgEditObj::Text() const { return LayerText(text_->toPlainText()); }

bool CDlgEditObj::SaveObject() {
  // Unchanged text counts as saved, so callers can go on without touching the layer. After a
  // refusal changed_ stays set, and the next attempt tries the text again.
  if (!changed_) return true;
  if (!layer_ || !layer_->PasteObject(Text(), shown_)) {
    platform::MessageBox::Show(
        "Object " + std::to_string(shown_) +
        " is not changed: the layer cannot read the text. It needs the position line "
        "\"[00]<tab>longitude latitude\" and a number after the tab of each value line.");
    return false;
  }
  changed_ = false;
  layerChanged_ = true;
  ++layer_->editCount;
  return true;
}

void CDlgEditObj::OnNumberEdited(int typed) {
  if (!SaveObject()) {
    UpdateControls();  // the unsaved text stays on its object
    return;
  }
  // With 5 objects, 4 loads object 4, while 5 or -1 loads object 0; LoadObject then corrects the
  // number box.
  LoadObject(typed >= 0 && typed < count_ ? typed : 0);
}

void CDlgEditObj::AddCopy() {
  if (!layer_ || shown_ < 0 || shown_ >= layer_->GetObjectCount()) return;
  QZ_GeoObj* current = layer_->GetObjectAt(shown_);
  // Saved before cloning, so that the copy includes the edits just typed.
  if (!SaveObject()) return;
  QZ_GeoObj* copy = current->Clone();
  if (!copy) {
    platform::MessageBox::Show("Out of memory!!");
    return;
  }
  layer_->AddObject(copy);
  ++layer_->editCount;
  layerChanged_ = true;
  // The count before the addition is the index of the appended copy: with 5 objects it becomes
  // object 5.
  shown_ = count_;
  count_ = layer_->GetObjectCount();
  LoadObject(shown_);
}

void CDlgEditObj::RemoveCurrent() {
  // Objects 0 and 1 are never removed here.
  if (!layer_ || shown_ < 2 || shown_ >= layer_->GetObjectCount()) return;
  // The pointer is dropped before the removal, so it is not kept for an object the layer no longer
  // holds.
  if (layer_->GetObjectAt(shown_) == object_) object_ = nullptr;
  layer_->RemoveObject(shown_);
  ++layer_->editCount;
  layerChanged_ = true;
  count_ = layer_->GetObjectCount();
  // The last object is shown next, not the neighbour: removing object 2 of 5 leaves 4 and shows
  // object 3. Unsaved text of the removed object is dropped.
  LoadObject(count_ - 1);
}

void CDlgEditObj::accept() {
  // Text the layer refuses keeps the dialog open. Escape goes through reject() instead and closes
  // without saving.
  if (SaveObject()) QDialog::accept();
}

void CDlgEditObj::done(int r) {
  closed_ = true;
  QDialog::done(r);
}
