/*
 * Turns a look id into a Qt style, a palette and a tab mode for the whole application.
 * QZ_ApplyLook finds the row in kLooks, sets the row's style, then the colours PaletteOf builds
 * through MakePalette, and last the tab mode of the MDI area. The table and the switch in
 * PaletteOf are joined only by the id, so a new look needs an entry in both.
 */
#include "app/Looks.h"

#include <QApplication>
#include <QMdiArea>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

const QZ_Look kLooks[] = {
    {ID_VIEW_APPLOOK_WIN_2000, "&Classic", "Windows", false},
    {ID_VIEW_APPLOOK_OFF_XP, "&Flat", "Fusion", false},
    {ID_VIEW_APPLOOK_WIN_XP, "&Themed", "Fusion", true},
    {ID_VIEW_APPLOOK_OFF_2003, "&Soft", "Fusion", false},
    {ID_VIEW_APPLOOK_VS_2005, "S&tudio", "Fusion", false},
    {ID_VIEW_APPLOOK_OFF_2007_BLUE, "&Blue", "Fusion", false},
    {ID_VIEW_APPLOOK_OFF_2007_BLACK, "B&lack", "Fusion", false},
    {ID_VIEW_APPLOOK_OFF_2007_SILVER, "S&ilver", "Fusion", false},
    {ID_VIEW_APPLOOK_OFF_2007_AQUA, "&Aqua", "Fusion", false},
};

QPalette MakePalette(QColor window, QColor base, QColor text, QColor highlight, QColor button) {
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  // Derived from the window colour, not the base: in the black look 59 becomes about 62, against a
  // base of 43.
  p.setColor(QPalette::AlternateBase, window.lighter(105));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  p.setColor(QPalette::ToolTipText, Qt::black);
  // Light text, such as 235 in the black look, gets grey 130; dark text gets 128.
  QColor grey = text.lightness() > 128 ? QColor(130, 130, 130) : QColor(128, 128, 128);
  p.setColor(QPalette::Disabled, QPalette::Text, grey);
  p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
  return p;
}

QPalette PaletteOf(int id) {
  switch (id) {
    case ID_VIEW_APPLOOK_WIN_2000:
      return MakePalette(QColor(212, 208, 200), Qt::white, Qt::black, QColor(10, 36, 106),
                         QColor(212, 208, 200));
    case ID_VIEW_APPLOOK_OFF_XP:
      return MakePalette(QColor(246, 245, 242), Qt::white, Qt::black, QColor(49, 106, 197),
                         QColor(238, 237, 233));
    case ID_VIEW_APPLOOK_WIN_XP:
      return MakePalette(QColor(236, 233, 216), Qt::white, Qt::black, QColor(49, 106, 197),
                         QColor(244, 243, 238));
    case ID_VIEW_APPLOOK_OFF_2003:
      // darker(140) divides the brightness by 1.4, taking the red part from 255 to about 182,
      // which helps the fixed white highlighted text stand out.
      return MakePalette(QColor(216, 228, 248), Qt::white, Qt::black,
                         QColor(255, 192, 111).darker(140), QColor(227, 239, 255));
    case ID_VIEW_APPLOOK_VS_2005:
      return MakePalette(QColor(238, 237, 229), Qt::white, Qt::black, QColor(51, 94, 168),
                         QColor(245, 244, 239));
    case ID_VIEW_APPLOOK_OFF_2007_BLUE:
      return MakePalette(QColor(191, 219, 255), Qt::white, QColor(21, 66, 139),
                         QColor(51, 153, 255), QColor(221, 236, 254));
    case ID_VIEW_APPLOOK_OFF_2007_BLACK:
      return MakePalette(QColor(59, 59, 59), QColor(43, 43, 43), QColor(235, 235, 235),
                         QColor(255, 160, 60).darker(120), QColor(70, 70, 70));
    case ID_VIEW_APPLOOK_OFF_2007_SILVER:
      return MakePalette(QColor(208, 212, 221), Qt::white, Qt::black, QColor(90, 110, 150),
                         QColor(230, 233, 238));
    case ID_VIEW_APPLOOK_OFF_2007_AQUA:
      return MakePalette(QColor(201, 215, 230), Qt::white, QColor(20, 40, 70), QColor(60, 130, 200),
                         QColor(222, 232, 242));
    // Reached only by an id without a case; QZ_ApplyLook does not get here, since it calls
    // PaletteOf only for ids found in kLooks.
    default: return QApplication::palette();
  }
}

}  // namespace

const QZ_Look* QZ_FindLook(int id) {
  for (const QZ_Look& l : kLooks)
    if (l.id == id) return &l;
  // A found row points into the static table, so callers may keep it but must not free it.
  return nullptr;
}

void QZ_ApplyLook(int id, QMdiArea* mdi) {
  const QZ_Look* look = QZ_FindLook(id);
  // Read before the style changes, because setStyle can replace the application palette.
  QPalette keep = QApplication::palette();
  const char* styleKey = look ? look->style : "Fusion";
  // The factory gives null for a style this Qt lacks; the old style then stays, but the palette
  // below is still set. The application takes ownership of the new style.
  if (QStyle* s = QStyleFactory::create(QString::fromLatin1(styleKey))) QApplication::setStyle(s);
  QApplication::setPalette(look ? PaletteOf(id) : keep);
  // Document mode means flat tabs, so it goes off only for a known look with threeDTabs set; an
  // unknown id turns it on.
  if (mdi) mdi->setDocumentMode(!(look && look->threeDTabs));
}
