/*
 * Finds the correlation object behind a map frame's statistics dialog and saves it to a file the
 * user picks. The command handler and the enabled-state handler both look the object up afresh
 * when they run, so nothing here keeps a pointer to it between calls.
 */
#include "mapapp/ui/MapSpaceTimeFiles.h"

#include <QDialog>

#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapOptSheet.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "seismicity/Fract4D.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/StatDialog.h"

QZ_Fract_4D* QZ_FrameSpaceTimeAnalysis(CGmapFrame& frame) {
  // The cast gives null for a missing dialog and for one of another class, so both end in a null
  // result.
  auto* dlg = qobject_cast<CDlgTPS*>(frame.StatisticsDialog());
  QZ_PSdata* s = dlg ? dlg->Target() : nullptr;
  return s ? s->GetFract4D() : nullptr;
}

int QZ_SaveSpaceTimeFile(CGmapFrame& frame, int which) {
  QZ_Fract_4D* f = QZ_FrameSpaceTimeAnalysis(frame);
  if (!f || !f->HasNGrid()) return 0;
  // The section view comes to the front: its commands write these files.
  frame.GetSectionPane(true);
  const bool lem = which == 0;
  const std::string path = lem ? platform::FileDialog::AskSave("Save space-time distribution",
                                                               "(*.lem)|*.lem||", {}, "LEM")
                               : platform::FileDialog::AskSave("Save space-time rate table",
                                                               "(*.ps0)|*.ps0||", {}, "ps0");
  // No path gives 0 without a message; a failed write also gives 0, but is reported.
  if (path.empty()) return 0;
  const int done = lem ? f->SaveSpaceTimeDistributionLem(path) : f->SaveRateSeriesPs0(path);
  if (!done)
    platform::MessageBox::Show("Can not write " + path,
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return done;
}

void QZ_AddSpaceTimeFileCommands(CGmapFrame& frame) {
  // The handlers run after this function has returned, so they hold the frame's address, and
  // `which` by value.
  CGmapFrame* f = &frame;
  for (int which : {0, 1}) {
    const int id = which == 0 ? ID_MAP_SAVE_SPACETIME_LEM : ID_MAP_SAVE_SPACETIME_PS0;
    frame.OnCommand(id, [f, which] { QZ_SaveSpaceTimeFile(*f, which); });
    frame.OnUpdateCommand(id, [f](platform::CmdUI& ui) {
      QZ_Fract_4D* a = QZ_FrameSpaceTimeAnalysis(*f);
      ui.Enable(a && a->HasNGrid());
    });
  }
}
