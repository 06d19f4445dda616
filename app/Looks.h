#pragma once
// The nine visual looks of the main window, each a Qt style with a palette
// of ours. Ids are the look commands.
#include <string>

class QMdiArea;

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
