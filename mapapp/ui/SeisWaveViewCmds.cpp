// The waveform view's commands: the 0.5 mm line, doubling and halving the
// amplitude, the three components and what Ctrl- and Shift-clicks pick; on
// the view's context menu with their check marks.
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

void CWaveView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  struct Item {
    int id;
    const char* text;
    bool checkable;
  };
  static const Item items[] = {{kCmdLine050, "Line Style > 0.5mm", true},
                               {kCmdDoubleAmplitude, "Double amplitude", false},
                               {kCmdHalfAmplitude, "Half amplitude", false},
                               {kCmdShowE, "Show E(X) component", true},
                               {kCmdShowN, "Show N(Y) component", true},
                               {kCmdShowU, "Show U(Z) component", true},
                               {kCmdPickPS, "Pickup P/S", true},
                               {kCmdPickLR, "Pickup L/R", true}};
  for (const Item& it : items) {
    QAction* a = menu.addAction(QString::fromUtf8(it.text));
    a->setCheckable(it.checkable);
    a->setChecked(WaveCommandChecked(it.id));
    const int id = it.id;
    connect(a, &QAction::triggered, this, [this, id] { RunWaveCommand(id); });
  }
  menu.exec(e->globalPos());
}

}  // namespace mapwave
