#pragma once
// The wheel over a sheet scrolls the sheet. A drop-down list, spin box or
// slider standing in a sheet's cell (a cell widget or an open editor) takes
// the wheel only while its list is open: closed, the turn goes to the
// sheet, so that a wheel turned to scroll never changes a stored value.
// Sheets call KeepSheetWheel once; one filter of the application serves all.
class QAbstractItemView;

namespace platform {
void KeepSheetWheel(QAbstractItemView* sheet);
}  // namespace platform
