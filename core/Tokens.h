#pragma once
// Walking through separated fields of a line, splitting file paths ('/' and
// '\' both separate folders), and asking the user for files and folders.
// Field functions return a position inside the caller's text, or null when the
// line is used up. Token buffers are bounded: a token longer than its buffer
// is cut (the position still moves past the whole token).
#include <cstddef>
#include <string>
#include <string_view>

// Position just after the n-th separator (';', ',', blank, tab; a run counts
// once, one at the very start not at all); null when there are fewer.
const char* SkipFields(const char* text, int n);
inline char* SkipFields(char* text, int n) {
  return const_cast<char*>(SkipFields(static_cast<const char*>(text), n));
}

// Skip blanks, scan one number (value unchanged when there is none), return
// the position after the next separator and its direct repeats; null when no
// separator follows or the text is null.
const char* ReadIntToken(const char* text, int sep, int& value);
const char* ReadFloatToken(const char* text, int sep, float& value);
const char* ReadDoubleToken(const char* text, int sep, double& value);
inline char* ReadIntToken(char* t, int sep, int& v) {
  return const_cast<char*>(ReadIntToken(static_cast<const char*>(t), sep, v));
}
inline char* ReadFloatToken(char* t, int sep, float& v) {
  return const_cast<char*>(ReadFloatToken(static_cast<const char*>(t), sep, v));
}
inline char* ReadDoubleToken(char* t, int sep, double& v) {
  return const_cast<char*>(ReadDoubleToken(static_cast<const char*>(t), sep, v));
}

// The token before the next separator; the last token loses its trailing
// blanks and control characters. An empty token gives null, ending a scan.
const char* CopyToken(const char* text, int sep, std::string& token);
const char* CopyToken(const char* text, int sep, char* buffer, size_t size);
template <size_t N>
const char* CopyToken(const char* text, int sep, char (&buffer)[N]) {
  return CopyToken(text, sep, buffer, N);
}
template <size_t N>
char* CopyToken(char* text, int sep, char (&buffer)[N]) {
  return const_cast<char*>(CopyToken(static_cast<const char*>(text), sep, buffer, N));
}
inline char* CopyToken(char* text, int sep, std::string& token) {
  return const_cast<char*>(CopyToken(static_cast<const char*>(text), sep, token));
}

// Token n (0-based); returns what the last CopyToken returned.
const char* CopyNthToken(const char* text, int sep, std::string& token, int n);
const char* CopyNthToken(const char* text, int sep, char* buffer, size_t size, int n);
template <size_t N>
const char* CopyNthToken(const char* text, int sep, char (&buffer)[N], int n) {
  return CopyNthToken(text, sep, buffer, N, n);
}

// Text strictly between the first open character and the next close character;
// returns the close position, or null when either is missing.
const char* CopyBetween(const char* text, int open, int close, std::string& out);
const char* CopyBetween(const char* text, int open, int close, char* buffer, size_t size);
template <size_t N>
const char* CopyBetween(const char* text, int open, int close, char (&buffer)[N]) {
  return CopyBetween(text, open, close, buffer, N);
}

// Paths.
std::string GetFolderPart(const std::string& path);  // up to and including the last separator
std::string GetExtension(const std::string& path);   // after the last '.', none at position 0
std::string ReplaceExtension(const std::string& path, const std::string& ext);
std::string GetFileNamePart(const std::string& path, bool noExtension);
// Case-blind (ASCII) equality and suffix tests; the ones every library uses.
// Only 'A'..'Z' fold to 'a'..'z', whatever the locale; other bytes must match.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
bool FileExists(const std::string& path);

// ASCII case changes (bytes above 127 are left as they are); the ones every
// library uses.
std::string UpperAscii(std::string text);
std::string LowerAscii(std::string text);

// Dialogs (through the platform file-dialog seam). Filters are classic pairs
// "Data file(*.sim)|*.sim||".
// Free space on the chosen folder's volume in units of 1000000 bytes; 0 when
// cancelled. The path is written only when a folder was chosen.
long long BrowseFolder(const std::string& title, std::string& path);
// The same into a character buffer; a path that does not fit leaves it
// unchanged and gives 0.
long long BrowseFolder(const std::string& title, char* buffer, size_t size);
template <size_t N>
long long BrowseFolder(const std::string& title, char (&buffer)[N]) {
  return BrowseFolder(title, buffer, N);
}
// Chosen folder with a trailing separator ('/' when its path holds one, else
// '\'); empty when cancelled. checkSg2 > 0 asks before using a folder that
// already holds "*.sg2" files.
std::string AskOutputFolder(const std::string& title, int checkSg2 = 0);
// Save dialog that asks before replacing an existing file; empty when cancelled.
std::string AskSavePath(const std::string& title, const std::string& filter,
                        void* parent = nullptr);
std::string AskOpenPath(const std::string& title, const std::string& filter,
                        void* parent = nullptr);
