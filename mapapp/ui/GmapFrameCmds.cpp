// The map frame's commands on the shown picture, the terrain raster, the
// view pattern and the playback of a catalogue layer.
#include <QApplication>
#include <QComboBox>
#include <QSplitter>
#include <QTimerEvent>

#include "mapapp/MapDoc.h"
#include "mapapp/MapPictures.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Dem.h"
#include "maplayers/GmapPsEq.h"
#include "platform/ui/Application.h"
#include "platform/ui/Command.h"

namespace {
// Update hint of the views when the map picture was rebuilt.
constexpr long kHintPictureRebuilt = 0x8;

// The events a playback steps through: those of a catalogue layer.
std::size_t PlaybackEvents(const QZ_Gmap* layer) {
  const auto* eq = dynamic_cast<const QZ_GmapPs_EQ*>(layer);
  return eq ? eq->quakes.size() : 0;
}

// One counter for all map frames: the position of the next event.
std::size_t g_playbackEvent = 0;
}  // namespace

void CGmapFrame::RegisterPictureCommands() {
  OnCommand(ID_MAP_SHOW_NORMAL, [this] { ShowPicture(CTerrovaDoc::kPlainPicture); });
  OnCommand(ID_MAP_SHOW_PROCESSED, [this] { ShowPicture(CTerrovaDoc::kProcessedPicture); });
  OnUpdateCommand(ID_MAP_SHOW_NORMAL, [this](platform::CmdUI& ui) {
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    // The plain picture exists once the map pane made one.
    ui.Enable(doc && map_ && map_->Pictures().Composes() > 0);
    ui.SetCheck(doc && doc->ShownPicture() == CTerrovaDoc::kPlainPicture);
  });
  OnUpdateCommand(ID_MAP_SHOW_PROCESSED, [this](platform::CmdUI& ui) {
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    // The processed picture exists with a current terrain layer.
    ui.Enable(doc && doc->CurrentTerrain() != nullptr);
    ui.SetCheck(doc && doc->ShownPicture() == CTerrovaDoc::kProcessedPicture);
  });
  OnCommand(ID_MAP_SMOOTH_TERRAIN, [this] {
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    if (!doc || !doc->SmoothRenderRaster()) return;
    // The terrain picture and its shading are made again from the smoothed
    // raster at the next paint (the raster itself stays loaded).
    if (map_) map_->update();
    doc->UpdateAllViews(nullptr, kHintPictureRebuilt);
  });
  OnUpdateCommand(ID_MAP_SMOOTH_TERRAIN, [this](platform::CmdUI& ui) {
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    QZ_Dem* dem = doc ? doc->GetDem() : nullptr;
    ui.Enable(doc && doc->CurrentTerrain() && dem && dem->GetColumnCount() > 0 &&
              dem->GetRowCount() > 0);
  });
  OnCommand(ID_MAP_VIEW_PATTERN, [this] { ApplyViewPattern(); });
  OnCommand(ID_MAP_PLAYBACK, [this] { TogglePlayback(); });
  OnUpdateCommand(ID_MAP_PLAYBACK, [this](platform::CmdUI& ui) {
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    ui.Enable(playbackTimer_ != 0 ||
              (doc && dynamic_cast<QZ_GmapPs_EQ*>(doc->ActiveLayer()) != nullptr));
    ui.SetCheck(playbackTimer_ != 0);
  });
}

void CGmapFrame::ShowPicture(int which) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc || !doc->SetShownPicture(which)) return;
  // The per-layer pictures stay: only the shading is laid anew.
  if (map_) map_->update();
  doc->UpdateAllViews(nullptr, kHintPictureRebuilt);
}

int CGmapFrame::ViewPatternUpperHeight(int selection, int t) {
  if (selection == 0) return t / 2;
  if (selection == 1) return 4 * t / 5;
  return t / 5;
}

void CGmapFrame::ApplyViewPattern() {
  platform::Application* app = platform::Application::Instance();
  auto* main = app ? dynamic_cast<CMapMainFrame*>(app->GetMainFrame()) : nullptr;
  QComboBox* list = main ? main->ViewPatternList() : nullptr;
  if (!list || list->currentIndex() < 0 || !right_ || right_->count() < 2) return;
  const QList<int> sizes = right_->sizes();
  const int t = sizes.value(0) + sizes.value(1);
  const int upper = ViewPatternUpperHeight(list->currentIndex(), t);
  right_->setSizes({upper, t - upper});
}

void CGmapFrame::TogglePlayback() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return;
  QZ_Gmap* layer = doc->ActiveLayer();
  if (playbackTimer_) {
    killTimer(playbackTimer_);
    playbackTimer_ = 0;
    if (layer) layer->SetVisible(1);
  } else {
    if (!dynamic_cast<QZ_GmapPs_EQ*>(layer)) return;
    playbackTimer_ = startTimer(1000);
    layer->SetVisible(0);
  }
  doc->UpdateAllViews(nullptr, kMapHintLayers);
}

void CGmapFrame::OnTimer(int id) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc || !doc->ActiveLayer() || id == 0 || id != playbackTimer_) return;
  killTimer(playbackTimer_);
  playbackTimer_ = 0;
  QZ_Gmap* layer = doc->ActiveLayer();
  if (g_playbackEvent < PlaybackEvents(layer)) {
    ++g_playbackEvent;
    QApplication::beep();
    playbackTimer_ = startTimer(600);
    return;
  }
  layer->SetVisible(1);
  doc->UpdateAllViews(nullptr, kMapHintLayers);
  g_playbackEvent = 0;
}

void CGmapFrame::timerEvent(QTimerEvent* e) {
  if (e->timerId() == playbackTimer_ && playbackTimer_ != 0) {
    OnTimer(e->timerId());
    return;
  }
  QZ_Frame::timerEvent(e);
}
