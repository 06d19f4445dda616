#include "mapapp/ui/DlgProp.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "maplayers/GeoPal.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

// The drawing area of the property dialog: the colour table, the pattern
// editor and the three previews; the mouse goes to the dialog.
class CDlgPropCanvas : public QWidget {
public:
  explicit CDlgPropCanvas(CDlgProp* dlg) : QWidget(dlg), dlg_(dlg) {
    setObjectName(QStringLiteral("PropCanvas"));
    setMouseTracking(true);
    setMinimumSize(560, 300);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    dlg_->Paint(p);
  }
  void mouseMoveEvent(QMouseEvent* e) override { dlg_->MouseMove(e->position().toPoint()); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) dlg_->LeftPress(e->position().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) dlg_->LeftRelease(e->position().toPoint());
    if (e->button() == Qt::RightButton) dlg_->RightRelease();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) dlg_->DoubleClick();
  }

private:
  CDlgProp* dlg_;
};

namespace {
// A square of side 4 x min(w / 4, h / 4) at the rectangle's top-left corner.
QRect DlgPropSquare(const QRect& r) {
  const int side = 4 * std::min(r.width() / 4, r.height() / 4);
  return QRect(r.topLeft(), QSize(side, side));
}
QColor DlgPropColour(const QZ_GeoPal::Entry& e) { return QColor(e.r, e.g, e.b); }
}  // namespace

std::function<bool(QColor&)>& CDlgProp::ColourChooser() {
  static std::function<bool(QColor&)> chooser = [](QColor& c) {
    const QColor chosen = QColorDialog::getColor(c, nullptr, QStringLiteral("Color"));
    if (!chosen.isValid()) return false;
    c = chosen;
    return true;
  };
  return chooser;
}

CDlgProp::CDlgProp(QZ_GeoPal* palette, QWidget* parent) : QDialog(parent), palette_(palette) {
  setObjectName(QStringLiteral("DlgProp"));
  setWindowTitle(QStringLiteral("Property"));
  auto* top = new QVBoxLayout(this);
  canvas_ = new CDlgPropCanvas(this);
  top->addWidget(canvas_, 1);
  auto* nameRow = new QHBoxLayout();
  name_ = new QLineEdit();
  name_->setObjectName(QStringLiteral("3390"));
  name_->setReadOnly(true);
  nameRow->addWidget(new QLabel(QStringLiteral("Name")));
  nameRow->addWidget(name_, 1);
  top->addLayout(nameRow);
  auto* buttons = new QHBoxLayout();
  auto add = [&](const char* text, int id, void (CDlgProp::*slot)()) {
    auto* b = new QPushButton(QString::fromLatin1(text));
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    buttons->addWidget(b);
    return b;
  };
  add("&Create", 4130, &CDlgProp::OnCreate);
  add("&Load", 5590, &CDlgProp::OnLoad);
  add("&Save", 5460, &CDlgProp::OnSave);
  add("Save&as", 5440, &CDlgProp::OnSaveAs);
  toggle_ = add("Color<->Pattern", 5770, &CDlgProp::OnToggleMode);
  refresh_ = add("Refresh", 5510, &CDlgProp::OnRefresh);
  add("OK", 1, &CDlgProp::accept)->setDefault(true);
  add("Cancel", 2, &CDlgProp::reject);
  top->addLayout(buttons);
  // The areas: the colour table at the left, the pattern editor beside it,
  // the three previews under the editor.
  table_ = DlgPropSquare(QRect(8, 8, 280, 280));
  pattern_ = DlgPropSquare(QRect(300, 8, 200, 200));
  for (int i = 0; i < 3; ++i) previews_[i] = QRect(300 + i * 68, 220, 60, 60);
  current_ = 0;
  const bool patterns = palette_ && palette_->HasPatterns();
  toggle_->setEnabled(patterns);
  refresh_->setEnabled(patterns);
  if (palette_) SetCurrent(0);
}

int CDlgProp::EntryAt(QPoint p) const {
  if (!palette_ || !table_.contains(p)) return -1;
  const int cw = std::max(1, table_.width() / 16), ch = std::max(1, table_.height() / 16);
  const int i = (p.x() - table_.left()) / cw + 16 * ((p.y() - table_.top()) / ch);
  return i >= 0 && i < palette_->GetColorCount() ? i : -1;
}

QString CDlgProp::EntryNameText() const { return name_->text(); }

void CDlgProp::SetCurrent(int entry) {
  current_ = entry;
  const char* n = palette_ ? palette_->GetEntryName(entry) : nullptr;
  name_->setText(QString::fromStdString(n ? n : ""));
}

void CDlgProp::MouseMove(QPoint p) {
  if (!palette_) return;
  if (table_.contains(p)) {
    const int i = EntryAt(p);
    if (i >= 0 && i != current_) SetCurrent(i);
  } else if (anchor_ >= 0 && anchor_ != current_) {
    SetCurrent(anchor_);
  }
}

void CDlgProp::LeftPress(QPoint p) {
  if (palette_ && table_.contains(p)) anchor_ = current_;
}

void CDlgProp::LeftRelease(QPoint p) {
  if (!palette_) return;
  if (pattern_.contains(p)) {
    if (!palette_->HasPatterns() || anchor_ < 0) return;
    const int w = palette_->GetPatternWidth(), h = palette_->GetPatternHeight();
    if (w < 1 || h < 1) return;
    const int cw = std::max(1, pattern_.width() / w), ch = std::max(1, pattern_.height() / h);
    const int col = (p.x() - pattern_.left()) / cw, row = (p.y() - pattern_.top()) / ch;
    if (col < w && row < h && palette_->TogglePatternPixel(anchor_, col + w * row))
      patternsChanged_ = true;
    canvas_->update();
    return;
  }
  if (!table_.contains(p)) return;
  if (current_ < 0 || current_ >= palette_->GetColorCount()) return;
  const int a = anchor_ < 0 ? current_ : anchor_;
  if (a != current_) {
    for (int i = std::min(a, current_); i <= std::max(a, current_); ++i)
      palette_->SetEntryMark(i, palette_->GetEntryMark(i) > 0 ? 0 : 1);
  }
  canvas_->update();
}

void CDlgProp::DoubleClick() {
  if (!palette_ || current_ < 0 || current_ >= palette_->GetColorCount()) return;
  palette_->SetEntryMark(current_, palette_->GetEntryMark(current_) > 0 ? 0 : 1);
  canvas_->update();
}

void CDlgProp::RightRelease() {
  if (!palette_ || current_ < 0 || current_ >= palette_->GetColorCount()) return;
  const QZ_GeoPal::Entry& e = palette_->GetEntry(current_);
  QColor c = DlgPropColour(e);
  if (!ColourChooser()(c)) c = DlgPropColour(e);
  palette_->SetEntryColor(current_, c.red(), c.green(), c.blue());
  coloursChanged_ = true;
  canvas_->update();
}

void CDlgProp::Paint(QPainter& p) {
  p.fillRect(canvas_->rect(), palette().window());
  if (!palette_) return;
  const int n = palette_->GetColorCount();
  const double cw = table_.width() / 16.0, ch = table_.height() / 16.0;
  auto cell = [&](int i) {
    return QRectF(table_.left() + (i % 16) * cw, table_.top() + (i / 16) * ch, cw, ch);
  };
  if (mode_ == 0 || !palette_->HasPatterns()) {
    for (int i = 0; i < n; ++i) p.fillRect(cell(i), DlgPropColour(palette_->GetEntry(i)));
  } else {
    // The brush sheet over the table, the current tile in the editor.
    const platform::Dib& sheet = palette_->GetReducedPattern().IsEmpty()
                                     ? palette_->GetPattern()
                                     : palette_->GetReducedPattern();
    p.drawImage(table_, sheet.ToImage());
    const int w = palette_->GetPatternWidth(), h = palette_->GetPatternHeight();
    if (w > 0 && h > 0 && current_ >= 0) {
      const double pw = double(pattern_.width()) / w, ph = double(pattern_.height()) / h;
      const QZ_GeoPal::Entry& e = palette_->GetEntry(current_);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool ink = palette_->PatternPixel(current_, x + w * y);
          p.fillRect(QRectF(pattern_.left() + x * pw, pattern_.top() + y * ph, pw, ph),
                     ink ? QColor(0, 0, 0) : DlgPropColour(e));
        }
      p.setPen(QColor(64, 64, 64));
      for (int x = 0; x <= w; ++x)
        p.drawLine(QPointF(pattern_.left() + x * pw, pattern_.top()),
                   QPointF(pattern_.left() + x * pw, pattern_.bottom()));
      for (int y = 0; y <= h; ++y)
        p.drawLine(QPointF(pattern_.left(), pattern_.top() + y * ph),
                   QPointF(pattern_.right(), pattern_.top() + y * ph));
    }
  }
  // Preview 2500: the palette strip, the sheets' 256 colours as 16 x 16
  // pixels (colour 0 at the bottom left); beside it the current entry's
  // tile as areas are filled with it.
  platform::Dib strip, tile;
  if (palette_->GetPaletteStripDib(strip)) p.drawImage(previews_[1], strip.ToImage());
  if (palette_->HasPatterns() && palette_->GetPatternDib(tile, current_, false, false)) {
    const QImage t = tile.ToImage();
    for (int y = previews_[0].top(); y <= previews_[0].bottom(); y += t.height())
      for (int x = previews_[0].left(); x <= previews_[0].right(); x += t.width())
        p.drawImage(QRect(x, y, std::min(t.width(), previews_[0].right() + 1 - x),
                          std::min(t.height(), previews_[0].bottom() + 1 - y)),
                    t,
                    QRect(0, 0, std::min(t.width(), previews_[0].right() + 1 - x),
                          std::min(t.height(), previews_[0].bottom() + 1 - y)));
  }
  p.setPen(QColor(64, 64, 64));
  for (int i = 0; i <= 16; ++i) {
    p.drawLine(QPointF(table_.left() + i * cw, table_.top()),
               QPointF(table_.left() + i * cw, table_.top() + 16 * ch));
    p.drawLine(QPointF(table_.left(), table_.top() + i * ch),
               QPointF(table_.left() + 16 * cw, table_.top() + i * ch));
  }
  p.setPen(QPen(QColor(255, 0, 0), 2));
  for (int i = 0; i < n; ++i)
    if (palette_->GetEntryMark(i) <= 0) {
      const QRectF c = cell(i);
      p.drawLine(c.topLeft(), c.bottomRight());
      p.drawLine(c.topRight(), c.bottomLeft());
    }
  if (current_ >= 0 && current_ < n) {
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.drawRect(cell(current_));
  }
}

void CDlgProp::OnCreate() {
  if (!palette_) return;
  CDlgPal dlg(palette_, this);
  if (dlg.exec() == QDialog::Accepted) {
    SetCurrent(std::min(current_, std::max(0, palette_->GetColorCount() - 1)));
    canvas_->update();
  }
}

void CDlgProp::OnLoad() {
  if (!palette_) return;
  platform::FileDialogRequest req;
  req.kind = platform::FileDialogRequest::Open;
  req.title = "Load";
  req.defaultExt = "pal";
  req.initialPath = "*.pal;*.txt";
  req.filter = "(*.txt)|*.txt||";
  const platform::FileDialogResult r = platform::FileDialog::Ask(req);
  if (!r.ok || r.path().empty()) return;
  if (!palette_->Load(r.path()))
    platform::MessageBox::Show(r.path() + ": no palette could be read from this file.",
                               platform::MB_OK | platform::MB_ICONWARNING);
  anchor_ = -1;
  SetCurrent(0);
  const bool patterns = palette_->HasPatterns();
  toggle_->setEnabled(patterns);
  refresh_->setEnabled(patterns);
  canvas_->update();
}

void CDlgProp::OnSave() {
  if (!palette_) return;
  if (patternsChanged_) palette_->BuildPalette();
  if (!palette_->Save())
    platform::MessageBox::Show(palette_->GetPath() + ": the palette could not be written.",
                               platform::MB_OK | platform::MB_ICONWARNING);
}

void CDlgProp::OnSaveAs() {
  if (!palette_) return;
  platform::FileDialogRequest req;
  req.kind = platform::FileDialogRequest::Save;
  req.title = "Save as";
  req.defaultExt = "pal";
  req.initialPath = "*.pal";
  req.filter = "(*.pal)|*.pal||";
  req.confirmOverwrite = true;
  const platform::FileDialogResult r = platform::FileDialog::Ask(req);
  if (!r.ok || r.path().empty()) return;
  if (patternsChanged_) palette_->BuildPalette();
  if (!palette_->WritePaletteTable(r.path()))
    platform::MessageBox::Show(r.path() + ": the palette could not be written.",
                               platform::MB_OK | platform::MB_ICONWARNING);
}

void CDlgProp::OnToggleMode() {
  mode_ = mode_ ? 0 : 1;
  canvas_->update();
}

void CDlgProp::OnRefresh() {
  if (!palette_) return;
  if (coloursChanged_) {
    palette_->BuildPalette();
    coloursChanged_ = false;
  }
  canvas_->update();
}

void CDlgProp::accept() {
  if (palette_) palette_->BuildPalette();
  QDialog::accept();
}

// ---- palette creation ----

class CDlgPalPreview : public QWidget {
public:
  CDlgPalPreview(QZ_GeoPal* pal, QWidget* parent) : QWidget(parent), pal_(pal) {
    setObjectName(QStringLiteral("2820"));
    setMinimumSize(120, 260);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!pal_) return;
    platform::DC dc(&p);
    pal_->DrawBar(dc, 4, 4, height() - 8, width() - 8, 1);
  }

private:
  QZ_GeoPal* pal_;
};

CDlgPal::CDlgPal(QZ_GeoPal* palette, QWidget* parent) : QDialog(parent), palette_(palette) {
  setObjectName(QStringLiteral("DlgPal"));
  setWindowTitle(QStringLiteral("Create palette"));
  const double lo = palette_ ? palette_->GetMinValue() : 0,
               hi = palette_ ? palette_->GetMaxValue() : 1;
  for (int i = 0; i < 5; ++i) levels[i] = lo + (hi - lo) * i / 4.0;
  auto* top = new QHBoxLayout(this);
  auto* grid = new QGridLayout();
  top->addLayout(grid, 1);
  static const int kLevelIds[5] = {4440, 4430, 4420, 4410, 4400};
  static const int kHueIds[6] = {4180, 4170, 4160, 4150, 4140, 4130};
  static const int kSatIds[6] = {3740, 3730, 3720, 3710, 3700, 3690};
  static const int kValIds[6] = {3180, 3170, 3150, 3140, 3130, 3120};
  static const int kStepIds[4] = {3660, 3650, 3640, 3630};
  grid->addWidget(new QLabel(QStringLiteral("Level")), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Hue")), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Saturation")), 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Value")), 0, 4);
  grid->addWidget(new QLabel(QStringLiteral("Steps")), 0, 5);
  for (int i = 0; i < 6; ++i) {
    grid->addWidget(new QLabel(QString::number(i + 1)), i + 1, 0);
    if (i < 5) {
      level_[i] = new QDoubleSpinBox();
      level_[i]->setRange(-1e9, 1e9);
      level_[i]->setDecimals(3);
      level_[i]->setObjectName(QString::number(kLevelIds[i]));
      grid->addWidget(level_[i], i + 1, 1);
    }
    hue_[i] = new QSpinBox();
    hue_[i]->setRange(0, 360);
    hue_[i]->setObjectName(QString::number(kHueIds[i]));
    grid->addWidget(hue_[i], i + 1, 2);
    sat_[i] = new QDoubleSpinBox();
    sat_[i]->setRange(0, 1);
    sat_[i]->setSingleStep(0.05);
    sat_[i]->setObjectName(QString::number(kSatIds[i]));
    grid->addWidget(sat_[i], i + 1, 3);
    val_[i] = new QDoubleSpinBox();
    val_[i]->setRange(0, 1);
    val_[i]->setSingleStep(0.05);
    val_[i]->setObjectName(QString::number(kValIds[i]));
    grid->addWidget(val_[i], i + 1, 4);
    if (i < 4) {
      step_[i] = new QSpinBox();
      step_[i]->setRange(0, 256);
      step_[i]->setObjectName(QString::number(kStepIds[i]));
      grid->addWidget(step_[i], i + 1, 5);
    }
  }
  static const char* kRadio[3] = {"Varying Hue", "Va ring Saturation", "Va ring Value"};
  static const int kRadioIds[3] = {2770, 2760, 2750};
  for (int i = 0; i < 3; ++i) {
    radio_[i] = new QRadioButton(QString::fromLatin1(kRadio[i]));
    radio_[i]->setObjectName(QString::number(kRadioIds[i]));
    grid->addWidget(radio_[i], 7 + i, 0, 1, 3);
    connect(radio_[i], &QRadioButton::clicked, this, [this, i] { SetComponent(i); });
  }
  preset_ = new QComboBox();
  preset_->setObjectName(QStringLiteral("4990"));
  preset_->addItems({QStringLiteral("--Select a parttern--"),
                     QStringLiteral("    0- 500-1000|-1500-2000"),
                     QStringLiteral(" 500-1500-2500|-3000-6000")});
  grid->addWidget(preset_, 7, 3, 1, 3);
  connect(preset_, &QComboBox::activated, this, [this](int i) { ChoosePreset(i); });
  auto* show = new QPushButton(QStringLiteral("Show"));
  show->setObjectName(QStringLiteral("5390"));
  show->setAutoDefault(false);
  connect(show, &QPushButton::clicked, this, [this] { Show(); });
  grid->addWidget(show, 8, 3);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("1"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  grid->addWidget(ok, 9, 3);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("2"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  grid->addWidget(cancel, 9, 4);
  preview_ = new CDlgPalPreview(palette_, this);
  top->addWidget(preview_);
  radio_[0]->setChecked(true);
  preset_->setCurrentIndex(0);
  ToControls();
  if (palette_) {
    Show();
    UpdateEnabling();
  }
}

void CDlgPal::ToControls() {
  for (int i = 0; i < 6; ++i) {
    if (i < 5) level_[i]->setValue(levels[i]);
    hue_[i]->setValue(hues[i]);
    sat_[i]->setValue(saturations[i]);
    val_[i]->setValue(values[i]);
    if (i < 4) step_[i]->setValue(steps[i]);
  }
}

void CDlgPal::UpdateEnabling() {
  for (int i = 0; i < 6; ++i) {
    hue_[i]->setEnabled(component_ == 0);
    sat_[i]->setEnabled(component_ == 1);
    val_[i]->setEnabled(component_ == 2);
  }
}

void CDlgPal::SetComponent(int component) {
  component_ = std::clamp(component, 0, 2);
  radio_[component_]->setChecked(true);
  UpdateEnabling();
  Show();
}

bool CDlgPal::Show() {
  // The spin boxes hold their ranges (hues 0..360, saturations and values
  // 0..1, steps 0..256), so every number read is valid.
  for (int i = 0; i < 6; ++i) {
    if (i < 5) levels[i] = level_[i]->value();
    hues[i] = hue_[i]->value();
    saturations[i] = sat_[i]->value();
    values[i] = val_[i]->value();
    if (i < 4) steps[i] = step_[i]->value();
  }
  if (!palette_) return false;
  // Five intervals: the third level twice with no step between, so that
  // the colours jump there (the "|" of the presets).
  const double lv[6] = {levels[0], levels[1], levels[2], levels[2], levels[3], levels[4]};
  const int st[5] = {steps[0], steps[1], 0, steps[2], steps[3]};
  if (!palette_->SetPiecewiseRange(lv, st, hues, saturations, values, component_, 5)) {
    int entries = 0;
    for (int s : st) entries += s >= 2 ? s : 1;
    platform::MessageBox::Show("The steps add up to " + std::to_string(entries) +
                                   " colours, and a palette holds at most 255: the palette "
                                   "stays as it was. Give fewer steps.",
                               platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  preview_->update();
  return true;
}

void CDlgPal::ChoosePreset(int item) {
  if (item != 1 && item != 2) return;
  static const double kLevels[2][5] = {{0, 500, 1000, 1500, 2000}, {500, 1500, 2500, 3000, 6000}};
  static const int kHues[6] = {300, 210, 120, 80, 20, 0};
  for (int i = 0; i < 6; ++i) {
    saturations[i] = values[i] = 1.0;
    hues[i] = kHues[i];
    if (i < 5) levels[i] = kLevels[item - 1][i];
    if (i < 4) steps[i] = 50;
  }
  ToControls();
  Show();
}
