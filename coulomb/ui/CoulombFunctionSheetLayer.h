#pragma once
// What the Coulomb sheets share for map layers: the rows that show a layer's
// options (the Gmaps page of the input sheet and the point-set page of the
// function sheet), the reading of a typed option value, and the routing of a
// layer's button commands to the frame, the document or the layer.
#include <string>

class QZ_GridFit;
class QZ_Frame;
class QZ_Gmap;
class QZ_GeoProj;
struct QZ_OptionRow;

// The twenty palette names, each followed by a line break.
const std::string& Clb_PaletteChoices();
// The name of palette p (empty when p is no palette number).
std::string Clb_PaletteName(int p);

// Fills row r with option o as its kind says (title, text, choice list,
// palette list, check box, date, button, formatted, plain or hexadecimal
// numbers); columns 1 and 2 of number rows are editable by bits 0 and 1 of
// the option's flag word.
void Clb_RenderOptionRow(QZ_GridFit& sheet, long r, const QZ_OptionRow& o);

// From row r: a title "Selection", the header "Meta data", "min", "max",
// "Notes", and one row per metadata variable of the layer with its lower
// and upper selection bounds (dates at `zone` hours for a variable named
// with "Time"). `first` receives the first variable row; returns the row
// after the last.
long Clb_RenderVariableRows(QZ_GridFit& sheet, long r, QZ_Gmap& layer, float zone, long& first);

// A number typed for a count or a factor as an int inside [lo, hi]; NaN
// gives lo (never a conversion outside the int range).
int Clb_TypedInt(double v, int lo, int hi);

// The value of a typed option text: "0x"/"0X" hexadecimal, a date and time
// when the fifth character is '/' (a Julian day at `zone` hours), else the
// first number. False (value untouched) when the text holds none of them.
bool Clb_ReadOptionValue(const std::string& text, float zone, double& value);

// Runs command `code` of a layer with command type `type`: codes of 100 and
// above go to the document (type 1 with the document table, shown when the
// answer is non-zero; type 2 makes an object that becomes the frame's result
// object "_new_"; others give flags), lower codes to the layer in the same
// three ways. Returns the flags of the third way (0 otherwise); `toDocument`
// tells whether the document ran it.
int Clb_RunLayerCommand(QZ_Frame& frame, QZ_Gmap& layer, QZ_GeoProj* proj, int code, int type,
                        bool& toDocument);
