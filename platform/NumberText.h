#pragma once
// The one reader of numbers a user types into a cell. It takes C notation
// ("0.7", "-1e-3", "+5", ".5") and a decimal comma where the text can mean
// nothing else ("0,7", "-1,5e-3"), optionally followed by a unit ("10 km",
// "1.5day") where the cell takes one, and a hexadecimal integer ("0x1F", a
// colour code). It refuses, with a reason, what is no
// number ("abc", "", "1.2.3"), several numbers where one is wanted ("1,2,3",
// "1, 2"), and a comma that may group thousands ("1,000": one thousand or
// one?). It never depends on the locale; the text it gives back is in C
// notation, as numbers are kept in files.
#include <string>
#include <string_view>

namespace platform {

struct TypedNumber {
  bool ok = false;
  double value = 0;
  std::string text;      // the text to keep: trimmed, a decimal comma made a point
  std::string reason;    // why the text was refused (ok false)
  bool several = false;  // refused as several numbers ("1, 2")
};

// Reads a text typed where exactly one number is wanted; unitAllowed lets a
// unit follow the number (it is kept in `text`, not applied to `value`).
TypedNumber ReadTypedNumber(std::string_view text, bool unitAllowed);

// True when the text is one number in C notation (a unit after it counts when
// unitAllowed): what a cell that holds one number shows.
bool IsOneNumberText(std::string_view text, bool unitAllowed);

// A list of numbers typed into a cell ("5.2, 8", "T=0.1, 2, +=0.001"): the
// commas between two digits ("5,2") read by the desktop's rule, given as
// decimalPoint. Under a decimal comma they are decimal marks (made points in
// `text`) unless a number would then hold two marks ("5,2,8", "1.5,2"); under
// a decimal point they separate numbers, unless the text also separates
// numbers by a comma and a space ("5,2, 8": one list in two styles). A text
// read otherwise is refused with a reason that says how to write it.
struct TypedList {
  bool ok = false;
  std::string text;    // in C notation: decimal commas made points
  std::string reason;  // why the text was refused (ok false)
};
TypedList ReadTypedListCommas(std::string_view text, char decimalPoint);

// The decimal mark of the desktop's own locale (LC_ALL, LC_NUMERIC, LANG, as
// the environment names it; '.' when it names none): how the user writes a
// decimal in a typed text, whatever the process's LC_NUMERIC is.
char DesktopDecimalPoint();

}  // namespace platform
