#include "app/Looks.h"

#include <QApplication>
#include <QMdiArea>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

const QZ_Look kLooks[] = {
    {5410, "&Classic", "Windows", false}, {5511, "&Flat", "Fusion", false},
    {5612, "&Themed", "Fusion", true},    {5713, "&Soft", "Fusion", false},
    {5814, "S&tudio", "Fusion", false},   {5915, "&Blue", "Fusion", false},
    {6016, "B&lack", "Fusion", false},    {6117, "S&ilver", "Fusion", false},
    {6218, "&Aqua", "Fusion", false},
};

QPalette MakePalette(QColor window, QColor base, QColor text, QColor highlight, QColor button) {
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window.lighter(105));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  p.setColor(QPalette::ToolTipText, Qt::black);
  QColor grey = text.lightness() > 128 ? QColor(130, 130, 130) : QColor(128, 128, 128);
  p.setColor(QPalette::Disabled, QPalette::Text, grey);
  p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
  return p;
}

QPalette PaletteOf(int id) {
  switch (id) {
    case 5410:
      return MakePalette(QColor(212, 208, 200), Qt::white, Qt::black, QColor(10, 36, 106),
                         QColor(212, 208, 200));
    case 5511:
      return MakePalette(QColor(246, 245, 242), Qt::white, Qt::black, QColor(49, 106, 197),
                         QColor(238, 237, 233));
    case 5612:
      return MakePalette(QColor(236, 233, 216), Qt::white, Qt::black, QColor(49, 106, 197),
                         QColor(244, 243, 238));
    case 5713:
      return MakePalette(QColor(216, 228, 248), Qt::white, Qt::black,
                         QColor(255, 192, 111).darker(140), QColor(227, 239, 255));
    case 5814:
      return MakePalette(QColor(238, 237, 229), Qt::white, Qt::black, QColor(51, 94, 168),
                         QColor(245, 244, 239));
    case 5915:
      return MakePalette(QColor(191, 219, 255), Qt::white, QColor(21, 66, 139),
                         QColor(51, 153, 255), QColor(221, 236, 254));
    case 6016:
      return MakePalette(QColor(59, 59, 59), QColor(43, 43, 43), QColor(235, 235, 235),
                         QColor(255, 160, 60).darker(120), QColor(70, 70, 70));
    case 6117:
      return MakePalette(QColor(208, 212, 221), Qt::white, Qt::black, QColor(90, 110, 150),
                         QColor(230, 233, 238));
    case 6218:
      return MakePalette(QColor(201, 215, 230), Qt::white, QColor(20, 40, 70), QColor(60, 130, 200),
                         QColor(222, 232, 242));
    default: return QApplication::palette();
  }
}

}  // namespace

const QZ_Look* QZ_FindLook(int id) {
  for (const QZ_Look& l : kLooks)
    if (l.id == id) return &l;
  return nullptr;
}

void QZ_ApplyLook(int id, QMdiArea* mdi) {
  const QZ_Look* look = QZ_FindLook(id);
  QPalette keep = QApplication::palette();
  const char* styleKey = look ? look->style : "Fusion";
  if (QStyle* s = QStyleFactory::create(QString::fromLatin1(styleKey))) QApplication::setStyle(s);
  QApplication::setPalette(look ? PaletteOf(id) : keep);
  if (mdi) mdi->setDocumentMode(!(look && look->threeDTabs));
}
