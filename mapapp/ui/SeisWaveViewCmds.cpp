// The waveform view's commands: the 0.5 mm line, doubling and halving the
// amplitude, the three components and what Ctrl- and Shift-clicks pick, with
// their check marks (the "&Waves" context menu offers them among its own).
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include "mapapp/ui/SeisWaveView.h"
#include "platform/ui/Document.h"
#include "waveform/WaveData.h"

namespace mapwave {

int CWaveView::RunWaveCommand(int id) {
  QZ_WaveData* set = WaveData();
  auto update = [this] {
    if (auto* doc = GetDocument()) doc->UpdateAllViews(nullptr, m_hintMask);
  };
  switch (id) {
    case kCmdLine050:
      if (!set) return 0;
      if (set->GetDisplay().lineWidth != 50) {
        set->GetDisplay().lineWidth = 50;
        RebuildCache();
        viewport()->update();
        ++redraws_;
      }
      return 1;
    case kCmdDoubleAmplitude:
    case kCmdHalfAmplitude:
      if (!set) return 0;
      set->GetDisplay().amplitudeScale *= id == kCmdDoubleAmplitude ? 2.0f : 0.5f;
      // The sheet's scale rows follow with the update (its hint bits).
      update();
      return 1;
    case kCmdShowE:
    case kCmdShowN:
    case kCmdShowU: {
      const int bit = id == kCmdShowE ? 1 : id == kCmdShowN ? 2 : 4;
      components ^= bit;
      if ((components & 7) == 0) components = 7;
      update();
      return 1;
    }
    case kCmdPickPS: pickMode = 0; return 1;
    case kCmdPickLR: pickMode = 1; return 1;
    default: return 0;
  }
}

bool CWaveView::WaveCommandChecked(int id) const {
  QZ_WaveData* set = WaveData();
  switch (id) {
    case kCmdLine050: return set && set->GetDisplay().lineWidth == 50;
    case kCmdShowE: return (components & 1) != 0;
    case kCmdShowN: return (components & 2) != 0;
    case kCmdShowU: return (components & 4) != 0;
    case kCmdPickPS: return pickMode == 0;
    case kCmdPickLR: return pickMode == 1;
    default: return false;
  }
}

}  // namespace mapwave
