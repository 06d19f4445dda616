#include "core/Tokens.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace {

bool IsFieldSeparator(char c) { return c == ';' || c == ',' || c == ' ' || c == '\t'; }

// The next separator character, or null; a zero separator never matches (it
// would find the terminator).
const char* FindSep(const char* text, int sep) {
  if (sep == 0) return nullptr;
  return std::strchr(text, sep);
}

const char* SkipRepeats(const char* p, int sep) {
  while (*p && *p == static_cast<char>(sep)) ++p;
  return p;
}

template <typename T>
const char* ReadNumberToken(const char* text, int sep, T& value, const char* fmt) {
  if (!text) return nullptr;
  const char* p = text;
  while (*p == ' ') ++p;
  platform::ScanC(p, fmt, &value);
  const char* q = FindSep(p, sep);
  if (!q) return nullptr;
  return SkipRepeats(q, sep);
}

// Shared body of both CopyToken forms; the token is [*begin, *begin + *len).
const char* TokenSpan(const char* text, int sep, const char** begin, size_t* len) {
  *begin = text;
  *len = 0;
  if (!text) return nullptr;
  if (const char* q = FindSep(text, sep)) {
    if (q == text) return nullptr;  // empty token ends the scan
    *len = static_cast<size_t>(q - text);
    return SkipRepeats(q, sep);
  }
  size_t n = std::strlen(text);
  size_t keep = n;
  while (keep > 0 && static_cast<unsigned char>(text[keep - 1]) >= 1 &&
         static_cast<unsigned char>(text[keep - 1]) <= 32)
    --keep;
  if (keep == 0) return nullptr;
  *len = keep;
  return keep < n ? text + keep : nullptr;
}

void CopyBounded(char* buffer, size_t size, const char* src, size_t len) {
  if (!buffer || size == 0) return;
  if (len > size - 1) len = size - 1;
  std::memcpy(buffer, src, len);
  buffer[len] = 0;
}

}  // namespace

const char* SkipFields(const char* text, int n) {
  if (!text) return nullptr;
  if (n <= 0) return text;
  bool afterSep = true;  // a separator at the very start does not count
  int count = 0;
  for (const char* p = text; *p; ++p) {
    if (IsFieldSeparator(*p)) {
      if (!afterSep && ++count == n) return p + 1;
      afterSep = true;
    } else {
      afterSep = false;
    }
  }
  return nullptr;
}

const char* ReadIntToken(const char* text, int sep, int& value) {
  return ReadNumberToken(text, sep, value, "%d");
}
const char* ReadFloatToken(const char* text, int sep, float& value) {
  return ReadNumberToken(text, sep, value, "%f");
}
const char* ReadDoubleToken(const char* text, int sep, double& value) {
  return ReadNumberToken(text, sep, value, "%lf");
}

const char* CopyToken(const char* text, int sep, std::string& token) {
  const char* b;
  size_t len;
  const char* r = TokenSpan(text, sep, &b, &len);
  token.assign(b ? b : "", len);
  return r;
}

const char* CopyToken(const char* text, int sep, char* buffer, size_t size) {
  const char* b;
  size_t len;
  const char* r = TokenSpan(text, sep, &b, &len);
  CopyBounded(buffer, size, b ? b : "", len);
  return r;
}

const char* CopyNthToken(const char* text, int sep, std::string& token, int n) {
  const char* p = text;
  for (int i = 0; i <= n; ++i) p = CopyToken(p, sep, token);
  return p;
}

const char* CopyNthToken(const char* text, int sep, char* buffer, size_t size, int n) {
  const char* p = text;
  for (int i = 0; i <= n; ++i) p = CopyToken(p, sep, buffer, size);
  return p;
}

const char* CopyBetween(const char* text, int open, int close, std::string& out) {
  out.clear();
  if (!text) return nullptr;
  const char* p = FindSep(text, open);
  if (!p) return nullptr;
  const char* q = FindSep(p + 1, close);
  if (!q) return nullptr;
  out.assign(p + 1, q);
  return q;
}

const char* CopyBetween(const char* text, int open, int close, char* buffer, size_t size) {
  std::string s;
  const char* r = CopyBetween(text, open, close, s);
  CopyBounded(buffer, size, s.data(), s.size());
  return r;
}

// ---- paths ----

std::string GetFolderPart(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string GetExtension(const std::string& path) {
  size_t p = path.rfind('.');
  if (p == std::string::npos || p == 0) return {};
  return path.substr(p + 1);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  size_t p = path.rfind('.');
  if (p == std::string::npos) return ext;
  return path.substr(0, p + 1) + ext;
}

std::string GetFileNamePart(const std::string& path, bool noExtension) {
  size_t p = path.find_last_of("/\\");
  std::string name = p == std::string::npos ? path : path.substr(p + 1);
  if (noExtension) {
    size_t d = name.rfind('.');
    if (d != std::string::npos) name.erase(d);
  }
  return name;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char p = static_cast<unsigned char>(a[i]), q = static_cast<unsigned char>(b[i]);
    if (p >= 'A' && p <= 'Z') p = static_cast<unsigned char>(p - 'A' + 'a');
    if (q >= 'A' && q <= 'Z') q = static_cast<unsigned char>(q - 'A' + 'a');
    if (p != q) return false;
  }
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool FileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// ---- dialogs ----

long long BrowseFolder(const std::string& title, std::string& path) {
  std::string chosen = platform::FileDialog::AskFolder(title);
  if (chosen.empty()) return 0;
  path = chosen;
  struct statvfs st;
  if (statvfs(chosen.c_str(), &st) != 0) return 0;
  return static_cast<long long>(static_cast<unsigned long long>(st.f_bavail) * st.f_frsize /
                                1000000ULL);
}

long long BrowseFolder(const std::string& title, char* buffer, size_t size) {
  std::string path;
  long long free = BrowseFolder(title, path);
  if (path.empty() || !buffer || path.size() + 1 > size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return free;
}

std::string AskOutputFolder(const std::string& title, int checkSg2) {
  std::string folder;
  BrowseFolder(title, folder);
  if (folder.empty()) return {};
  folder += folder.find('/') != std::string::npos ? '/' : '\\';
  if (checkSg2 > 0) {
    // The folder is passed on explicitly instead of becoming the process's
    // current folder; only regular files not beginning with '.' count.
    int count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.substr(0, folder.size() - 1), ec), end;
         !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      if (!it->is_regular_file(ec)) continue;
      if (EndsWithNoCase(name, ".sg2")) ++count;
    }
    if (count > 0 &&
        platform::MessageBox::Format(platform::MB_YESNO, "%d sg2 file found in %s, are you sure?",
                                     count, folder.c_str()) == platform::IDNO)
      return {};
  }
  return folder;
}

std::string AskSavePath(const std::string& title, const std::string& filter, void* /*parent*/) {
  platform::FileDialogRequest req;
  req.kind = platform::FileDialogRequest::Save;
  req.title = title;
  req.filter = filter;
  // The replace question is asked here, so that it is the same whichever
  // dialog implementation answers.
  req.confirmOverwrite = false;
  for (;;) {
    platform::FileDialogResult r = platform::FileDialog::Ask(req);
    if (!r.ok || r.path().empty()) return {};
    const std::string path = r.path();
    if (!std::filesystem::exists(path)) return path;
    int answer = platform::MessageBox::Show(path + " already exists.\nDo you want to replace it?",
                                            platform::MB_YESNO | platform::MB_ICONWARNING, title);
    if (answer == platform::IDYES) return path;
    req.initialPath = path;  // back to the dialog, as the classic one does
  }
}

std::string AskOpenPath(const std::string& title, const std::string& filter, void* /*parent*/) {
  platform::FileDialogRequest req;
  req.kind = platform::FileDialogRequest::Open;
  req.title = title;
  req.filter = filter;
  platform::FileDialogResult r = platform::FileDialog::Ask(req);
  return r.ok ? r.path() : std::string();
}
