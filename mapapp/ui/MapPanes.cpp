#include "mapapp/ui/MapPanes.h"

#include <QHeaderView>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapFile.h"
#include "maplayers/Gmap.h"
#include "platform/CLocale.h"

namespace {

constexpr double kNoSecond = -1e16;  // second values below it mean "none"

QString NumberText(double v) {
  char buf[64];
  platform::SPrintC(buf, sizeof buf, "%.10g", v);
  return QString::fromLatin1(buf);
}

}  // namespace

CMapLayerOptView::CMapLayerOptView(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("MapLayerOptions"));
  setColumnCount(4);
  setHorizontalHeaderLabels({QStringLiteral("Option"), QStringLiteral("Value"),
                             QStringLiteral("Second"), QStringLiteral("Hint")});
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->setVisible(false);
  connect(this, &QTableWidget::cellChanged, this, [this](int r, int c) { OnChanged(r, c); });
}

CTerrovaDoc* CMapLayerOptView::GetDoc() const { return dynamic_cast<CTerrovaDoc*>(GetDocument()); }

void CMapLayerOptView::OnUpdate(platform::View*, long hint, void*) {
  CTerrovaDoc* doc = GetDoc();
  // Layers added, removed or chosen: the rows follow the active layer.
  if (hint == 0 || (hint & kMapHintLayers) || (doc && doc->ActiveLayer() != layer_))
    FillLayerRows();
}

namespace {
// The show ranges the pane lists after the option rows (lower bound in
// column 1, upper in column 2): the seismic-event layer's depth, magnitude
// and phase filters.
std::vector<int> PaneFilterVariables(QZ_Gmap* layer) {
  if (!dynamic_cast<QZ_GmapSeisEvt*>(layer)) return {};
  return {0, 1, 4, 5, 6, 7, 8};
}
}  // namespace

void CMapLayerOptView::FillLayerRows() {
  filling_ = true;
  CTerrovaDoc* doc = GetDoc();
  layer_ = doc ? doc->ActiveLayer() : nullptr;
  const int rows =
      layer_ ? std::clamp(layer_->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows)) : 0;
  // The old rows' buttons go first: hidden now, deleted once control is
  // back in the event loop (a button may refill the pane it sits in).
  for (int i = 0; i < rowCount(); ++i)
    for (int c = 0; c < columnCount(); ++c)
      if (QWidget* w = cellWidget(i, c)) {
        w->hide();
        removeCellWidget(i, c);
        w->deleteLater();
      }
  clearSpans();
  const std::vector<int> vars = PaneFilterVariables(layer_);
  setRowCount(rows + int(vars.size()));
  for (int i = 0; i < rows; ++i) {
    const QZ_OptionRow* r = layer_->GetOptionRow(i);
    auto fixed = [](const std::string& s) {
      auto* item = new QTableWidgetItem(QString::fromStdString(s));
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      return item;
    };
    setItem(i, 0, fixed(r->first.empty() ? r->label : r->first));
    setItem(i, 1, new QTableWidgetItem(NumberText(r->value)));
    auto* second = new QTableWidgetItem(r->value2 < kNoSecond ? QString() : NumberText(r->value2));
    if (r->value2 < kNoSecond) second->setFlags(second->flags() & ~Qt::ItemIsEditable);
    setItem(i, 2, second);
    setItem(i, 3, fixed(r->hint));
    AddButtons(i);
  }
  for (std::size_t k = 0; k < vars.size(); ++k) {
    const int i = rows + int(k), v = vars[k];
    const QZ_GmapField* f = layer_->GetVariable(v);
    auto fixed = [](const std::string& s) {
      auto* item = new QTableWidgetItem(QString::fromStdString(s));
      item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      return item;
    };
    setItem(i, 0, fixed(f->name));
    setItem(i, 1, new QTableWidgetItem(NumberText(layer_->header.lower[v])));
    setItem(i, 2, new QTableWidgetItem(NumberText(layer_->header.upper[v])));
    setItem(i, 3, fixed(f->notes));
  }
  filling_ = false;
}

bool CMapLayerOptView::EnterValue(int row, int column, const std::string& text) {
  QTableWidgetItem* it = item(row, column);
  if (!it || !(it->flags() & Qt::ItemIsEditable)) return false;
  it->setText(QString::fromStdString(text));
  return true;
}

void CMapLayerOptView::OnChanged(int row, int column) {
  if (filling_ || !layer_ || (column != 1 && column != 2)) return;
  const int optionRows = std::min(layer_->GetOptionRowCount(), int(QZ_GmapHeader::kMaxRows));
  if (const std::vector<int> vars = PaneFilterVariables(layer_);
      row >= optionRows && row < optionRows + int(vars.size())) {
    // A show range: the lower or upper bound.
    double& bound = column == 1 ? layer_->header.lower[vars[std::size_t(row - optionRows)]]
                                : layer_->header.upper[vars[std::size_t(row - optionRows)]];
    double v = 0;
    if (!QZ_MapFile::ParseNumberText(item(row, column)->text().toStdString(), &v)) {
      filling_ = true;
      item(row, column)->setText(NumberText(bound));
      filling_ = false;
      return;
    }
    bound = v;
    ++layer_->editCount;
    if (CTerrovaDoc* doc = GetDoc()) {
      doc->SetModifiedFlag(true);
      doc->UpdateAllViews(this, kMapHintRedraw);
    }
    return;
  }
  if (row < 0 || row >= std::min(layer_->GetOptionRowCount(), int(QZ_GmapHeader::kMaxRows))) return;
  QZ_OptionRow* r = layer_->GetOptionRow(row);
  double v = 0;
  if (!QZ_MapFile::ParseNumberText(item(row, column)->text().toStdString(), &v)) {
    // Not a number: the row keeps its value.
    filling_ = true;
    item(row, column)->setText(NumberText(column == 1 ? r->value : r->value2));
    filling_ = false;
    return;
  }
  (column == 1 ? r->value : r->value2) = v;
  const int flags = layer_->OnOptionChanged(row);
  ++layer_->editCount;
  if (CTerrovaDoc* doc = GetDoc()) {
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(this, kMapHintRedraw);
  }
  // The layer may have changed other rows.
  if (flags != 0) FillLayerRows();
}

void CMapHtmlView::OnInitialUpdate() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetDocument());
  if (doc && !doc->LinkedPage().empty()) Navigate(doc->LinkedPage());
}

CMapMissingPane::CMapMissingPane(const std::string& title, const std::string& what, QWidget* parent)
    : QLabel(parent) {
  setObjectName(QString::fromStdString(title));
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setText(QString::fromStdString(what + " is not built yet in the map program."));
}
