/*
 * Fetches a web document into memory through libcurl. ReadUrl checks the address first; without a
 * job control it offers the work to the installed runner, which calls ReadUrl again with one, and
 * otherwise it makes the transfer on the calling thread. During the transfer curl calls back to
 * store the body within the size limit and to report progress and ask for a stop. The runner
 * pointer is shared by all calls, while each transfer has its own curl handle, sink and error
 * buffer.
 */
#include "platform/UrlReader.h"

#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <mutex>

#include "platform/JobControl.h"
#include "platform/StrFormat.h"

namespace platform {

bool IsWebAddress(const std::string& text) {
  static const char* const kSchemes[] = {"http://", "https://", "ftp://"};
  for (const char* s : kSchemes)
    if (::strncasecmp(text.c_str(), s, std::char_traits<char>::length(s)) == 0) return true;
  return false;
}

const char* RedirectProtocols(const std::string& url) {
  return ::strncasecmp(url.c_str(), "https://", 8) == 0 ? "https" : "http,https,ftp";
}

namespace {

// data points into the caller's result and is not owned. tooLarge records why the write callback
// refused, which curl's own code for a failed write does not tell.
struct UrlSink {
  std::string* data;
  std::size_t max;
  bool tooLarge = false;
};

std::size_t UrlWriteBody(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
  auto* sink = static_cast<UrlSink*>(user);
  std::size_t n = size * nmemb;
  // A server need not announce a size, so bytes are counted as they arrive. With max 10 and 8
  // held, a block of 2 still fits and one of 3 ends the transfer.
  if (sink->data->size() + n > sink->max) {
    sink->tooLarge = true;
    return 0;  // aborts the transfer
  }
  sink->data->append(ptr, n);
  return n;
}

int UrlProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* control = static_cast<JobControl*>(user);
  // curl gives a total of 0 while the size is unknown; the job's read-out then shows no
  // percentage.
  control->SetProgress(static_cast<long long>(now), static_cast<long long>(total));
  return control->StopRequested() ? 1 : 0;  // non-zero aborts the transfer
}

// Atomic because a read on another thread may load it while it is being set; null means no runner.
std::atomic<UrlWaitRunner> g_runner{nullptr};

// Threads making their first read together wait here until the one initialisation is complete.
void UrlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void SetUrlWaitRunner(UrlWaitRunner runner) { g_runner.store(runner); }

UrlResult ReadUrl(const std::string& url, const UrlOptions& options) {
  UrlResult result;
  if (!IsWebAddress(url)) {
    result.error = "not a web address: " + url;
    return result;
  }
  if (!options.control) {
    if (UrlWaitRunner run = g_runner.load()) {
      // The work writes to these locals by reference, so a runner may return true only after the
      // work has ended. ran is set last: a wait whose work did not complete counts as stopped.
      bool ran = false;
      const bool waited = run("Reading " + url, [&](JobControl& control) {
        UrlOptions watched = options;
        watched.control = &control;
        result = ReadUrl(url, watched);
        ran = true;
      });
      if (waited) {
        if (!ran) result = UrlResult{false, {}, kUrlStopped, 0};
        return result;
      }
    }
  }
  UrlGlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "the network library could not start";
    return result;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  UrlSink sink{&result.data, options.maxBytes};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, UrlWriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Without this curl may use signals for name lookup timeouts, which does not suit transfers made
  // on job threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only the three schemes, also after a redirect; a secure address is never
  // redirected to a plain one.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(url));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);  // http status >= 400 is a failure
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
  // curl leaves progress calls off by default, so without a control nothing can stop the transfer
  // but its limits.
  if (options.control) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, UrlProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, options.control);
  }

  CURLcode rc = curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  // Filled on failure too: a missing page gives ok false with status 404, and 0 means no reply
  // code came.
  result.status = code;
  if (rc == CURLE_OK) {
    result.ok = true;
  } else {
    result.data.clear();
    // The order matters: a stop and the size limit are named before curl's own text, which would
    // only speak of an aborted transfer or a failed write.
    if (rc == CURLE_ABORTED_BY_CALLBACK)
      result.error = kUrlStopped;
    else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
      result.error = StrFormat("the document is larger than %zu bytes", options.maxBytes);
    else if (errbuf[0])
      result.error = errbuf;
    else
      result.error = curl_easy_strerror(rc);
  }
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace platform
