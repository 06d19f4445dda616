#pragma once
// Opening web pages outside the program. Only http and https addresses go to
// the desktop's browser; no other name is handed to the desktop, so nothing
// named in a data file can start a program.
#include <functional>
#include <string>

namespace platform {

bool IsHttpAddress(const std::string& text);
// True when the address was handed to the desktop.
bool OpenInBrowser(const std::string& address);
// Tests catch what would be opened (nullptr restores the desktop).
void SetBrowserForTests(std::function<void(const std::string&)> opener);

}  // namespace platform
