#include "mapapp/ui/GmapFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMouseEvent>
#include <QSplitter>
#include <cstdio>

#include "core/Vector.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapView.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// A click of the map view (no drag) in the information mode hands its point
// to the open statistics dialog as the map cursor.
class StatCursorFilter : public QObject {
public:
  StatCursorFilter(CTerrovaView* view, const QPointer<QDialog>* dialog)
      : QObject(view), view_(view), dialog_(dialog) {
    setObjectName(QStringLiteral("StatCursorFilter"));
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) {
      press_ = static_cast<QMouseEvent*>(e)->position().toPoint();
    } else if (e->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(e);
      const QPoint at = m->position().toPoint();
      auto* d = qobject_cast<QZ_StatDialog*>(dialog_->data());
      double lon = 0, lat = 0;
      if (d && m->button() == Qt::LeftButton && (at - press_).manhattanLength() <= 3 &&
          view_->MouseMode() == CTerrovaView::kModeInfo &&
          view_->LonLatAt(at.x(), at.y(), &lon, &lat))
        d->Sheet()->OnMapCursor(lon, lat);
    }
    return false;
  }

private:
  CTerrovaView* view_;
  const QPointer<QDialog>* dialog_;
  QPoint press_;
};
}  // namespace

CGmapFrame::CGmapFrame(QWidget* parent) : QZ_Frame(parent) {
  setObjectName(QStringLiteral("GmapFrame"));
  OnCommand(ID_MAP_ADD_LAYER, [this] {
    platform::FileDialogRequest req;
    req.title = "Add layers";
    req.filter =
        "Layer files (*.txt;*.gm0;*.eqt;*.lem;*.mif;*.str)|*.txt;*.gm0;*.eqt;*.lem;*.mif;*.str|"
        "All files (*.*)|*.*||";
    req.multiple = true;
    const platform::FileDialogResult r = platform::FileDialog::Ask(req);
    if (r.ok) AddFiles(r.paths);
  });
  OnCommand(ID_MAP_ZOOM_IN, [this] {
    if (map_) map_->ZoomAt(2.0, map_->width() / 2, map_->height() / 2);
  });
  OnCommand(ID_MAP_ZOOM_OUT, [this] {
    if (map_) map_->ZoomAt(0.5, map_->width() / 2, map_->height() / 2);
  });
  OnCommand(ID_MAP_ZOOM_FIT, [this] {
    if (map_) map_->ZoomFit();
  });
  OnCommand(ID_MAP_LAYER_UP, [this] {
    if (tree_) tree_->MoveCurrent(-1);
  });
  OnCommand(ID_MAP_LAYER_DOWN, [this] {
    if (tree_) tree_->MoveCurrent(+1);
  });
  OnCommand(ID_MAP_REFRESH, [this] { RedrawPanes(); });
  OnCommand(ID_MAP_EQ_STATISTICS, [this] { OpenEqStatistics(95); });
  OnCommand(ID_MAP_MARGINS, [this] {
    if (map_) map_->SetMargins(map_->MarginX() <= 0);
  });
  OnUpdateCommand(ID_MAP_MARGINS, [this](platform::CmdUI& ui) {
    ui.Enable(map_ != nullptr);
    ui.SetCheck(map_ && map_->MarginX() > 0);
  });
  OnCommand(ID_MAP_RECORD, [this] {
    if (!map_) return;
    if (map_->MouseMode() != CTerrovaView::kModeRecord) {
      map_->SetMouseMode(CTerrovaView::kModeRecord);
      map_->RecordedText().clear();
      return;
    }
    // Recording ends: the points go to the clipboard as a polyline.
    map_->SetMouseMode(CTerrovaView::kModeInfo);
    if (QClipboard* c = QGuiApplication::clipboard())
      c->setText(QString::fromStdString(RecordedPolyline(map_->RecordedText())));
  });
  OnCommand(ID_MAP_POLYGON, [this] {
    if (!map_) return;
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    if (map_->MouseMode() != CTerrovaView::kModePolygon) {
      // A new polygon: the map's user polygon is emptied.
      if (doc && doc->GetPolygon()) doc->GetPolygon()->clear();
      map_->SetMouseMode(CTerrovaView::kModePolygon);
      QApplication::beep();
      UpdateViews(kMapHintRedraw);
      return;
    }
    map_->SetMouseMode(CTerrovaView::kModeInfo);
    RedrawPanes();
  });
  OnUpdateCommand(ID_MAP_RECORD, [this](platform::CmdUI& ui) {
    ui.Enable(map_ != nullptr);
    ui.SetCheck(map_ && map_->MouseMode() == CTerrovaView::kModeRecord);
  });
  OnUpdateCommand(ID_MAP_POLYGON, [this](platform::CmdUI& ui) {
    ui.Enable(map_ != nullptr);
    ui.SetCheck(map_ && map_->MouseMode() == CTerrovaView::kModePolygon);
  });
}

std::string CGmapFrame::RecordedPolyline(const std::string& recorded) {
  int n = 0;
  for (char c : recorded) n += c == '\r';
  char head[32];
  std::snprintf(head, sizeof head, "Pline %3d\r\n", n);
  return head + recorded + "        Pen (2,2,16711935)\r\n";
}

CGmapFrame::~CGmapFrame() = default;

bool CGmapFrame::OnCreateClient(platform::CreateContext& ctx) {
  splitter_ = new QSplitter(Qt::Horizontal, this);
  tree_ = static_cast<CLayerTreeView*>(CreateView(ctx, [] { return new CLayerTreeView(); }));
  map_ = static_cast<CTerrovaView*>(CreateView(ctx, [] { return new CTerrovaView(); }));
  if (!tree_ || !map_) return false;
  splitter_->addWidget(tree_);
  splitter_->addWidget(map_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({200, 800});
  setWidget(splitter_);
  SetActiveView(map_);
  resize(1000, 700);
  return true;
}

QZ_Doc* CGmapFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

void CGmapFrame::UpdateViews(long hint) {
  if (auto* doc = GetDoc()) doc->UpdateAllViews(nullptr, hint);
}

void CGmapFrame::RedrawPanes() { UpdateViews(kMapHintRedraw); }

void CGmapFrame::OpenEqStatistics(int code) {
  if (code != 95) return;
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return;
  QZ_Gmap* layer = doc->ActiveLayer();
  if (!layer) layer = doc->PickedLayer();
  // The earlier dialog goes first, so that one series is worked at a time.
  if (statDialog_) {
    statDialog_->close();
    delete statDialog_;
  }
  QZ_StatDialog* d = QZ_OpenMapStatistics(layer, doc->GetProjection(), doc->GetPolygon(), nullptr);
  statDialog_ = d;
  if (!d) return;
  d->Sheet()->SetOwnerFrame(this);
  if (map_ && !map_->findChild<QObject*>(QStringLiteral("StatCursorFilter")))
    map_->installEventFilter(new StatCursorFilter(map_, &statDialog_));
}

QDialog* CGmapFrame::StatisticsDialog() const { return statDialog_; }

int CGmapFrame::AddFiles(const std::vector<std::string>& paths) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return 0;
  int added = 0;
  for (std::size_t i = 0; i < paths.size(); ++i)
    added += doc->AddFile(paths[i], i + 1 < paths.size() ? 1 : 0) ? 1 : 0;
  if (added) {
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr, kMapHintAddedFile);
  }
  return added;
}
