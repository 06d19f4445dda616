#pragma once
// The window implementations of the message-box and file-dialog seams and the
// wait-cursor hooks. A program installs them once after QApplication exists.
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace platform {
void InstallWindowSeams();
void RemoveWindowSeams();
// The title of message boxes that name no caption: the program's name as the
// user knows it ("Lunavex", "Lunavex_Map", "Halvect"); until set, the
// application's name.
void SetMessageBoxTitle(const std::string& title);
const std::string& MessageBoxTitle();

// The dialog's filter text for a classic filter ("Text (*.txt)|*.txt||"),
// each pattern shown once; each (when given) gets every filter's own text.
QString QtFilter(const std::string& classic, std::vector<QString>* each = nullptr);
}  // namespace platform

class QDialog;
class QLineEdit;

namespace platform {
// Runs a dialog modally, or, when a test gives its seam, calls the seam in
// place of the event loop: IDOK when the dialog was closed by OK (closed is
// the dialog's own flag, set by its done()), else IDCANCEL.
int RunModal(QDialog& dialog, bool& closed, const std::function<void()>& seam);

// The number in a dialog's edit (C locale) when it lies within lo..hi;
// otherwise a message ("Please enter a number." or "Please enter a number
// between %g and %g."), the edit focused and selected, and false.
bool ReadNumberEdit(QLineEdit* edit, double lo, double hi, double& out);
}  // namespace platform
