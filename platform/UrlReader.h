#pragma once
// Reading a document from a web address (http, https, ftp). Certificates are
// checked, every transfer has time limits and a size limit, and failures come
// back as a message in the result: nothing is thrown.
#include <cstddef>
#include <string>

namespace platform {

// True only for a text that begins with "http://", "https://" or "ftp://"
// (the scheme in any letter case). A local folder whose name merely contains
// "http" is not a web address.
bool IsWebAddress(const std::string& text);

// The schemes a transfer of url may be redirected to: a secure address
// ("https://") only to secure ones, so that a redirect never downgrades it.
const char* RedirectProtocols(const std::string& url);

struct UrlOptions {
  long connectTimeoutSeconds = 20;
  long timeoutSeconds = 120;        // whole transfer
  long lowSpeedBytesPerSecond = 1;  // below this for lowSpeedSeconds: give up
  long lowSpeedSeconds = 30;
  std::size_t maxBytes = 512u << 20;  // refuse larger documents
  int maxRedirects = 5;
};

struct UrlResult {
  bool ok = false;
  std::string data;   // the document's bytes when ok
  std::string error;  // why not, when !ok
  long status = 0;    // http status or ftp reply code, when one came
};

UrlResult ReadUrl(const std::string& url, const UrlOptions& options = {});

}  // namespace platform
