#pragma once
// The nine visual looks of the main window, each a Qt style with a palette
// of ours. Ids are the look commands.
#include <string>

class QMdiArea;

// Look command ids.
enum : int {
  ID_LOOK_FIRST = 5410,
  ID_LOOK_LAST = 6218,
  ID_VIEW_APPLOOK_WIN_2000 = 5410,
  ID_VIEW_APPLOOK_OFF_XP = 5511,
  ID_VIEW_APPLOOK_WIN_XP = 5612,
  ID_VIEW_APPLOOK_OFF_2003 = 5713,
  ID_VIEW_APPLOOK_VS_2005 = 5814,
  ID_VIEW_APPLOOK_OFF_2007_BLUE = 5915,
  ID_VIEW_APPLOOK_OFF_2007_BLACK = 6016,
  ID_VIEW_APPLOOK_OFF_2007_SILVER = 6117,
  ID_VIEW_APPLOOK_OFF_2007_AQUA = 6218,
};

struct QZ_Look {
  int id;
  const char* menuText;
  const char* style;  // Qt style key
  bool threeDTabs;    // framed tabs instead of flat document tabs
};

// The row of a look id, null when the id is none of the nine.
const QZ_Look* QZ_FindLook(int id);
// Applies the look to the application and the tab area. An unknown id keeps
// the current palette under the blue look's style.
void QZ_ApplyLook(int id, QMdiArea* mdi);
