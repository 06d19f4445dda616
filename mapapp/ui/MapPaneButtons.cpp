// The command buttons of the layer options pane and the layer's result
// flags (see MapPanes.h).
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimerEvent>
#include <algorithm>
#include <cctype>

#include "app/GridFit.h"
#include "app/LayerCommand.h"
#include "app/QZ_Frame.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapMainFrm.h"
#include "platform/ui/Application.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/DlgEditObj.h"
#include "mapapp/ui/DlgProp.h"
#include "mapapp/ui/GmapFrame.h"
#include "maplayers/GeoPal.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"

namespace {
bool MapButtonsHas(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}
bool MapButtonsIsSeparator(const std::string& label) {
  static const std::string kSeparator = "seperate";
  if (label.size() != kSeparator.size()) return false;
  for (std::size_t i = 0; i < label.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(label[i])) != kSeparator[i]) return false;
  return true;
}
constexpr int kFirstStepMs = 1000, kStepMs = 200;

// "Open..": the editor named in the settings ("Settings/TextEditor",
// xdg-open when none) gets the path as its one argument; only a readable
// plain file that is not a program is handed over.
void MapButtonsOpenInEditor(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (!info.isFile() || !info.isReadable() || info.isExecutable()) {
    platform::MessageBox::Show(path + ": no readable data file to open.",
                               platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  const std::string editor = platform::Profile::GetString("Settings", "TextEditor", "xdg-open");
  // A failure later (the editor gives up on the file) comes up as a message
  // too, not only on standard error.
  std::string why;
  if (!platform::Shell::OpenWith(editor, info.absoluteFilePath().toStdString(), &why))
    platform::MessageBox::Show(editor + " could not be started for " + path + ": " + why + ".",
                               platform::MB_OK | platform::MB_ICONWARNING);
}
}  // namespace

QPushButton* CMapLayerOptView::Button(int row, int column) const {
  return qobject_cast<QPushButton*>(cellWidget(row, column));
}

QZ_Frame* CMapLayerOptView::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<QZ_Frame*>(w)) return f;
  return nullptr;
}

void CMapLayerOptView::AddButtons(int k, int i) {
  const QZ_OptionRow* r = layer_->GetOptionRow(k);
  auto button = [&](int column, const std::string& text) {
    auto* b = new QPushButton(QString::fromStdString(text));
    b->setObjectName(QStringLiteral("OptionButton"));
    b->setToolTip(QString::fromStdString(r->hint));
    connect(b, &QPushButton::clicked, this, [this, i, column] { PressButton(i, column); });
    if (QTableWidgetItem* under = item(i, column))
      under->setFlags(under->flags() & ~Qt::ItemIsEditable);
    setCellWidget(i, column, b);
  };
  if (MapButtonsHas(r->kind, "BT:")) {
    // The label is the button; the row has no values to edit.
    setSpan(i, 1, 1, 2);
    button(1, r->label);
    if (QZ_GridFit::IsCommandText(r->first.c_str())) button(0, r->first);
    return;
  }
  if (MapButtonsIsSeparator(r->label) || MapButtonsHas(r->label, "//") ||
      MapButtonsHas(r->kind, "QZ_CHECK"))
    return;
  if (QZ_GridFit::IsCommandText(r->label.c_str())) button(0, r->label);
}

namespace {

// Whether the document still holds the layer (it may have been removed
// while its steps ran).
bool MapButtonsHolds(CTerrovaDoc& doc, const QZ_Gmap* layer) {
  for (const QZ_MapLayer& l : doc.BuiltInLayers())
    if (l.layer.get() == layer) return true;
  for (int list = 0; list < CTerrovaDoc::kListCount; ++list)
    for (const QZ_MapLayer& l : doc.Layers(list))
      if (l.layer.get() == layer) return true;
  return false;
}

}  // namespace

int CMapLayerOptView::PressButton(int row, int column) {
  KeepAcross keep(this);
  CTerrovaDoc* doc = GetDoc();
  QZ_Gmap* layer = doc ? doc->ActiveLayer() : nullptr;
  if (!layer || layer != layer_ || !Button(row, column)) return 0;
  if (row >= linkRow_ && row < linkRow_ + 5) {
    RunTailButton(row);
    return 1;
  }
  const int k = row - firstOption_;
  if (k < 0 || k >= optionCount_) return 0;
  const QZ_OptionRow& o = *layer->GetOptionRow(k);
  ++layer->editCount;
  // What column 1 shows: a "BT:" row's button label, a choice row's entry.
  std::string column1;
  if (column == 0) {
    if (MapButtonsHas(o.kind, "BT:"))
      column1 = o.label;
    else if (MapButtonsHas(o.kind, "\n"))
      column1 = QZ_ChoiceLine(o.kind, o.value);
    else if (const QTableWidgetItem* it = item(row, 1))
      column1 = it->text().toStdString();
  }
  const QZ_ButtonCommand command = QZ_CommandOfButton(o, column, SheetRow(row), column1);
  QZ_Frame* frame = Frame();
  switch (QZ_RouteOfButton(command.code)) {
    case QZ_ButtonRoute::kPalette: {
      auto* pal = dynamic_cast<QZ_GeoPal*>(layer->GetPalette());
      if (!pal) {
        if (layer->GetPalette())
          platform::MessageBox::Show("The palette of " + layer->GetTitle() +
                                         " is a colour scale without a legend table to edit.",
                                     platform::MB_OK | platform::MB_ICONINFORMATION);
        return 1;
      }
      CDlgProp dlg(pal, this);
      paletteDialog_ = &dlg;
      const int answer = dlg.exec();
      paletteDialog_ = nullptr;
      if (answer == QDialog::Accepted) {
        if (auto* f = dynamic_cast<CGmapFrame*>(frame))
          f->OnCmdMsg(ID_MAP_REFRESH);
        else if (frame)
          frame->RedrawPanes();
      }
      return 1;
    }
    case QZ_ButtonRoute::kTool:
      if (frame) frame->OpenEqStatistics(command.code);
      return 1;
    case QZ_ButtonRoute::kNothing: return 1;
    case QZ_ButtonRoute::kCommand: break;
  }
  QZ_Gmap* made = nullptr;
  // A command with a long part leaves it as a job (kQZ_RunJob).
  layer->runsJobs = true;
  const int flags =
      QZ_RunButtonCommand(layer, doc, frame, doc->GetProjection(), command, false, &made);
  layer->runsJobs = false;
  if (made) {
    // A layer of the command's own making: the map keeps it as a result.
    made->SetPath("_new_");
    if (frame) {
      frame->AddResultObject(made, 1);
      frame->RedrawPanes();
    } else {
      delete made;
    }
  }
  if (auto* events = dynamic_cast<QZ_GmapSeisEvt*>(layer); events && events->TakeEventsChanged())
    doc->SetModifiedFlag(true);
  if (!QZ_IsLayerJob(flags)) {
    ApplyFlags(flags, true);
  } else {
    // The pane's layer gets its job's flags when the job has ended, unless
    // the map no longer holds it.
    QPointer<CMapLayerOptView> self(this);
    auto holds = [self, layer] {
      return self && self->GetDoc() && MapButtonsHolds(*self->GetDoc(), layer);
    };
    QZ_StartLayerJob(layer, frame, command.type, this, holds, [self, layer](int after) {
      if (self && self->layer_ == layer) self->ApplyFlags(after, true);
    });
    ApplyFlags(flags & ~kQZ_RunJob, true);
  }
  // "Seismic Frame..": the loaded event set is shown in the waveform window.
  // A map command's waveform load ("Load waveforms") likewise.
  const bool mapWaves = doc->TakeWaveWindowRequest();
  if (auto* events = dynamic_cast<QZ_GmapSeisEvt*>(layer);
      (events && events->TakeWaveWindowRequest()) || mapWaves) {
    platform::Application* app = platform::Application::Instance();
    if (auto* main = app ? dynamic_cast<CMapMainFrame*>(app->GetMainFrame()) : nullptr)
      main->OpenWaveformWindow(doc);
  }
  return 1;
}

void CMapLayerOptView::ApplyFlags(int flags, bool fromButton) {
  CTerrovaDoc* doc = GetDoc();
  QZ_Frame* frame = Frame();
  if ((flags & 0x800) && doc) {
    CBaseMap* bm = doc->GetBaseMap();
    QZ_GeoProj* p = doc->GetProjection();
    if (bm && p) bm->SetViewCorner(p->CentreLon(), p->CentreLat(), true);
    doc->UpdateAllViews(nullptr, 256);
  }
  if (flags & kQZ_RebuildSheet) FillLayerRows();
  if ((flags & kQZ_RedrawView) && frame) frame->RedrawPanes();
  if (flags & kQZ_RefreshFrame)
    if (auto* f = dynamic_cast<CGmapFrame*>(frame)) f->RefreshToolDialogs();
  if (!fromButton) return;
  // The timer steps the layer whose button started it, whatever layer is
  // active later; its own Stop ends its steps only.
  if ((flags & kQZ_StartTimer) && layer_) {
    if (std::find(stepping_.begin(), stepping_.end(), layer_) == stepping_.end())
      stepping_.push_back(layer_);
    if (!timerId_) timerId_ = startTimer(kFirstStepMs);
  }
  if (flags & kQZ_StopTimer) {
    stepping_.erase(std::remove(stepping_.begin(), stepping_.end(), layer_), stepping_.end());
    if (stepping_.empty()) StopAnimation();
  }
}

void CMapLayerOptView::StopAnimation() {
  if (timerId_) killTimer(timerId_);
  timerId_ = 0;
  stepping_.clear();
}

void CMapLayerOptView::OnAnimationTimer(int id) {
  if (!timerId_ || id != timerId_) return;
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return;
  killTimer(timerId_);
  timerId_ = 0;
  std::vector<QZ_Gmap*> next;
  int applied = 0;
  for (QZ_Gmap* layer : std::vector<QZ_Gmap*>(stepping_)) {
    if (!MapButtonsHolds(*doc, layer)) continue;
    const int flags = layer->Step(0, 0, 0);
    // The sheet shows the active layer's rows: another layer's steps
    // redraw the map only.
    applied |= flags & (layer == layer_ ? kQZ_RebuildSheet | kQZ_RedrawView | kQZ_RefreshFrame
                                        : kQZ_RedrawView);
    if (auto* navi = dynamic_cast<QZ_GmapNavi*>(layer); navi && !navi->stepStatus.empty())
      if (platform::Application* app = platform::Application::Instance();
          app && app->GetMainFrame())
        app->GetMainFrame()->SetStatusTextLater(0, navi->stepStatus);
    // A layer whose steps have ended (a closed link, the last frame) leaves
    // the timer; the others step on.
    if (!(flags & kQZ_StopTimer)) next.push_back(layer);
  }
  stepping_ = std::move(next);
  if (applied) ApplyFlags(applied, false);
  if (!stepping_.empty()) timerId_ = startTimer(kStepMs);
}

void CMapLayerOptView::timerEvent(QTimerEvent* e) {
  if (timerId_ && e->timerId() == timerId_) {
    OnAnimationTimer(e->timerId());
    return;
  }
  QTableWidget::timerEvent(e);
}

QDialog* CMapLayerOptView::PaletteDialog() const { return paletteDialog_; }

void CMapLayerOptView::RunTailButton(int row) {
  CTerrovaDoc* doc = GetDoc();
  QZ_Frame* frame = Frame();
  QZ_Gmap* layer = layer_;
  switch (row - linkRow_) {
    case 0:  // the associated document
      if (frame) frame->OpenReference(layer->helpDoc, 0);
      break;
    case 1:  // the layer's objects
      if (layer->kind & 0xC00) break;
      {
        CDlgEditObj dlg(layer, nullptr, this);
        if (dlg.exec() == QDialog::Accepted)
          if (auto* f = dynamic_cast<CGmapFrame*>(frame)) f->OnCmdMsg(ID_MAP_REFRESH);
      }
      break;
    case 2:  // the layer's file in the text editor of the settings
      MapButtonsOpenInEditor(layer->GetPath());
      break;
    case 3:  // read the file again
      doc->SetLinkedObject(nullptr);
      layer->ReadFile(0);
      FillLayerRows();
      if (frame) frame->RedrawPanes();
      break;
    case 4: layer->SaveAs(doc->GetProjection(), doc->GetPolygon()); break;
    default: break;
  }
}
