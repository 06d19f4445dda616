#pragma once
// Message boxes as a seam: library code asks through MessageBox; the program
// installs a window implementation, tests install a MessageRecorder (both
// answer through the handler interface of platform/MessageRecorder.h).
#include <string>

namespace platform {

// Button sets and icons, numerically as the classic message-box flags.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONSTOP = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
  MB_TYPEMASK = 0xF,
  MB_ICONMASK = 0xF0
};
// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class MessageBoxHandler;  // platform/MessageRecorder.h

class MessageBox {
public:
  // Shows text and returns the button chosen (IDOK, IDYES, ...).
  static int Show(const std::string& text, unsigned type = MB_OK, const std::string& caption = {});
  // printf-style convenience for the many formatted messages of the system.
  static int Format(unsigned type, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Installs the handler that answers; nullptr restores the default, which
  // writes to stderr and answers the default button without waiting.
  static MessageBoxHandler* SetHandler(MessageBoxHandler* h);
  static MessageBoxHandler* Handler();
  // The answer the default handler gives for a button set.
  static int DefaultAnswer(unsigned type);
};

// Shows a wait cursor for its lifetime where a window system is present.
class WaitCursor {
public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  // The ui installs the functions that set and restore the cursor.
  static void SetHooks(void (*begin)(), void (*end)());
};

}  // namespace platform
