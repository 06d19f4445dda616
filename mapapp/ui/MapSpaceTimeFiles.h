#pragma once
// The section view's files of the space-time correlation: the pair table of
// the statistics series' correlation as a LEM grid and its rate table as
// PSDATA01 text, offered in the Map menu beside the section commands.
#include <string>

class CGmapFrame;
class QZ_Fract_4D;

enum : int {
  ID_MAP_SAVE_SPACETIME_LEM = 33125,  // "Save space-time distribution (LEM)..."
  ID_MAP_SAVE_SPACETIME_PS0 = 33126,  // "Save space-time rate table (PS0)..."
};

// Registers both commands (and their enabled state: only while the
// correlation has an N(r,t) grid) on the frame.
void QZ_AddSpaceTimeFileCommands(CGmapFrame& frame);
// The correlation of the series in the frame's statistics dialog; null
// without a dialog.
QZ_Fract_4D* QZ_FrameSpaceTimeAnalysis(CGmapFrame& frame);
// The command: which 0 the LEM grid, 1 the rate table. Nothing happens
// without an N(r,t) grid; the file is asked for ("(*.lem)|*.lem||" with the
// default extension "LEM", "(*.ps0)|*.ps0||"); a file that cannot be written
// is reported. 1 written, 0 not.
int QZ_SaveSpaceTimeFile(CGmapFrame& frame, int which);
