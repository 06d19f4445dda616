#include "platform/ui/SheetWheel.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace platform {
namespace {

bool IsValueWidget(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
}

// The sheet a widget stands in (a cell widget or an editor), null for none.
QAbstractItemView* SheetOf(QWidget* value) {
  for (QWidget* w = value->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
    if (auto* sheet = qobject_cast<QAbstractItemView*>(w)) return sheet;
  return nullptr;
}

class SheetWheelFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType()) {
      // Shown in a sheet, a value widget takes the focus from a click or
      // the keys, never from a wheel turned over it.
      auto* w = static_cast<QWidget*>(o);
      if ((w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus && IsValueWidget(w) && SheetOf(w))
        w->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (e->type() != QEvent::Wheel || !o->isWidgetType()) return false;
    // The value widget the turn is for: the receiver or one holding it (a
    // combo's line edit, a spin box's edit).
    QWidget* value = nullptr;
    for (QWidget* w = static_cast<QWidget*>(o); w && !w->isWindow(); w = w->parentWidget())
      if (IsValueWidget(w)) {
        value = w;
        break;
      }
    if (!value) return false;
    if (auto* combo = qobject_cast<QComboBox*>(value);
        combo && combo->view() && combo->view()->isVisible())
      return false;  // open: the list is the user's
    QAbstractItemView* sheet = SheetOf(value);
    // Not in a sheet (a dialog's own field): the widget's own behaviour.
    if (!sheet) return false;
    const auto* we = static_cast<QWheelEvent*>(e);
    QWheelEvent turned(sheet->viewport()->mapFromGlobal(we->globalPosition()), we->globalPosition(),
                       we->pixelDelta(), we->angleDelta(), we->buttons(), we->modifiers(),
                       we->phase(), we->inverted(), we->source());
    QApplication::sendEvent(sheet->viewport(), &turned);
    return true;
  }
};

}  // namespace

void KeepSheetWheel(QAbstractItemView* sheet) {
  // One filter an application (it goes with the application it belongs to).
  static QPointer<SheetWheelFilter> filter;
  if (filter || !qApp) return;
  filter = new SheetWheelFilter(qApp);
  qApp->installEventFilter(filter);
  (void)sheet;
}

}  // namespace platform
