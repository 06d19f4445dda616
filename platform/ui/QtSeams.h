#pragma once
// The window implementations of the message-box and file-dialog seams and the
// wait-cursor hooks. A program installs them once after QApplication exists.
namespace platform {
void InstallWindowSeams();
void RemoveWindowSeams();
}  // namespace platform
