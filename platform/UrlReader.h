#pragma once
// Reading a document from a web address (http, https, ftp). Certificates are
// checked, every transfer has time limits and a size limit, and failures come
// back as a message in the result: nothing is thrown.
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

class JobControl;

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
  // While set: its Stop ends the transfer and the bytes come in as its
  // progress (not owned).
  JobControl* control = nullptr;
};

struct UrlResult {
  bool ok = false;
  std::string data;   // the document's bytes when ok
  std::string error;  // why not, when !ok
  long status = 0;    // http status or ftp reply code, when one came
};

// A transfer without a control asks the runner first: the programs install
// one that makes it a job the window waits for, with the read-out and Stop,
// and returns false where it cannot (not the window's thread, another job
// running, inside a paint), and the transfer is then made in place.
using UrlWaitRunner = bool (*)(const std::string& what,
                               const std::function<void(JobControl&)>& work);
void SetUrlWaitRunner(UrlWaitRunner runner);

UrlResult ReadUrl(const std::string& url, const UrlOptions& options = {});

// The error of a transfer the user stopped.
inline constexpr const char* kUrlStopped = "stopped by the user";

}  // namespace platform
