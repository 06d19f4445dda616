/*
 * Checks an address by its prefix and then as a strict URL with a host, and passes it to the
 * desktop, or to the tests' opener when one is set.
 */
#include "platform/ui/Browser.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace platform {
namespace {
std::function<void(const std::string&)>& TestOpener() {
  static std::function<void(const std::string&)> f;
  return f;
}
}  // namespace

bool IsHttpAddress(const std::string& text) {
  auto starts = [&](const char* p) {
    size_t n = std::char_traits<char>::length(p);
    if (text.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(text[i])) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

bool OpenInBrowser(const std::string& address) {
  if (!IsHttpAddress(address)) return false;
  QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  // Asked after both checks, so tests catch just the addresses the desktop would get.
  if (TestOpener()) {
    TestOpener()(address);
    return true;
  }
  return QDesktopServices::openUrl(url);
}

void SetBrowserForTests(std::function<void(const std::string&)> opener) {
  TestOpener() = std::move(opener);
}

}  // namespace platform
