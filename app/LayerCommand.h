#pragma once
// The option buttons of a layer's sheet: which command a pressed button
// names, and running it. Codes 99 (the palette), 90 to 98 (the frame's
// tools) and 51 to 89 (nothing) stay with the sheet; any other code is a
// command of the layer (below 100) or of its document (100 and above).
#include <functional>
#include <string>

class QObject;
class QZ_Doc;
class QZ_Frame;
class QZ_Gmap;
class QZ_GeoProj;
struct QZ_OptionRow;

enum class QZ_ButtonRoute { kPalette, kTool, kNothing, kCommand };
QZ_ButtonRoute QZ_RouteOfButton(int code);

// The command code and type of a button pressed in column col of an
// option row shown in sheet row sheetRow: a column-0 button names the
// second value as code and the number after "ype=" in the text of column 1
// as type; other buttons the value and the second value. Bit 1 of the row's
// flag word makes the sheet row the code.
struct QZ_ButtonCommand {
  int code = 0;
  int type = 0;
};
QZ_ButtonCommand QZ_CommandOfButton(const QZ_OptionRow& row, int col, long sheetRow,
                                    const std::string& column1Text);

// The text of a choice row's current entry: the first line of the list
// whose leading number is the value, else the last line.
std::string QZ_ChoiceLine(const std::string& choices, double value);

// Runs a command under a wait cursor. Type 1 hands the document's table to
// the command and, when the command answers non-zero, the frame shows the
// table; type 2 asks for a new layer, left in *made for the caller to
// place (a command answering kQZ_RunJob shows it when its job has ended,
// QZ_StartLayerJob); other types run without the table, unless docTableAlways hands it
// to document commands all the same. Returns the command's result flags.
// Hands the layer what its commands may use of the document and the frame
// (the document's Coulomb model, the frame's graph pane and result objects).
void QZ_HandLayerHost(QZ_Gmap* layer, QZ_Doc* doc, QZ_Frame* frame);

int QZ_RunButtonCommand(QZ_Gmap* layer, QZ_Doc* doc, QZ_Frame* frame, QZ_GeoProj* proj,
                        const QZ_ButtonCommand& command, bool docTableAlways, QZ_Gmap** made);

// After a command answered kQZ_RunJob (a caller that set the layer's
// runsJobs): the layer's waiting job on the worker thread, with the
// read-out and Stop. When it has ended and `guard` is still there (and the
// layer, when `holds` is given and answers so), the frame shows the table
// of a type-1 command whose job answered non-zero, and `then` gets the
// job's flags. False when no job waited or another runs.
// The flags of a command that left its long part as a job: kQZ_RunJob in
// flags that are no -1 (every action).
bool QZ_IsLayerJob(int flags);
bool QZ_StartLayerJob(QZ_Gmap* layer, QZ_Frame* frame, int type, QObject* guard,
                      std::function<bool()> holds, std::function<void(int flags)> then);
