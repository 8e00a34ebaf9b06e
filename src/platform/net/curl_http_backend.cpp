/*
 * Runs HTTP GET requests through libcurl's multi interface without blocking the caller. Start
 * queues a transfer and returns its id, and Poll both drives the network and hands back finished
 * responses, so nothing moves unless Poll is called repeatedly. A request that fails to start is
 * also reported by Poll, under the id Start returned. Each id leaves through Poll once or is
 * dropped by Cancel.
 */
#include "platform/net/curl_http_backend.h"

#include <curl/curl.h>

namespace kx::platform {
namespace {

constexpr std::size_t kMaxBody = 64 * 1024;

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  std::size_t n = size * count;
  // A body of exactly 65536 bytes still passes; one byte more fails the whole request.
  if (body->size() + n > kMaxBody) return 0;  // ends the transfer with a write error
  body->append(data, n);
  return n;
}

}  // namespace

CurlHttpBackend::CurlHttpBackend() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
}

CurlHttpBackend::~CurlHttpBackend() {
  // Each easy handle is detached and freed before the multi handle that drives it.
  for (auto& [id, t] : transfers_) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(t.easy));
    curl_easy_cleanup(static_cast<CURL*>(t.easy));
  }
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_global_cleanup();
}

int CurlHttpBackend::Start(const std::string& url, float timeoutSeconds) {
  int id = ++last_;
  CURL* easy = curl_easy_init();
  if (!easy || !multi_) {
    if (easy) curl_easy_cleanup(easy);
    net::HttpResponse r;
    r.error = "libcurl could not start a request";
    failedAtStart_.emplace_back(id, std::move(r));
    return id;
  }
  Transfer& t = transfers_[id];
  t.easy = easy;
  long ms = static_cast<long>(timeoutSeconds * 1000.0f);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a 302 comes back from Poll as a failure with the error "HTTP
  // status 302".
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // libcurl reads 0 as no time limit, so 0.0004 seconds, which truncates to 0 ms, becomes 1 ms.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms > 0 ? ms : 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ms > 0 ? ms : 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  // libcurl keeps this pointer, so the entry must stay at its address until the handle is removed.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t.body);
  curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
  return id;
}

std::vector<std::pair<int, net::HttpResponse>> CurlHttpBackend::Poll() {
  std::vector<std::pair<int, net::HttpResponse>> out = std::move(failedAtStart_);
  failedAtStart_.clear();
  if (!multi_ || transfers_.empty()) return out;
  int running = 0;
  curl_multi_perform(static_cast<CURLM*>(multi_), &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (it->second.easy != msg->easy_handle) continue;
      net::HttpResponse r;
      long status = 0;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      r.status = static_cast<int>(status);
      CURLcode code = msg->data.result;
      r.timedOut = code == CURLE_OPERATION_TIMEDOUT;
      // Success needs both a completed transfer and a 2xx status; a 404 completes but is not ok.
      r.ok = code == CURLE_OK && status >= 200 && status < 300;
      if (code != CURLE_OK) r.error = curl_easy_strerror(code);
      else if (!r.ok) r.error = "HTTP status " + std::to_string(status);
      r.body = std::move(it->second.body);
      curl_multi_remove_handle(static_cast<CURLM*>(multi_), msg->easy_handle);
      curl_easy_cleanup(msg->easy_handle);
      out.emplace_back(it->first, std::move(r));
      transfers_.erase(it);
      // The erase invalidated the iterator, so the search must stop here.
      break;
    }
  }
  return out;
}

void CurlHttpBackend::Cancel(int id) {
  std::erase_if(failedAtStart_, [id](const auto& p) { return p.first == id; });
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(it->second.easy));
  curl_easy_cleanup(static_cast<CURL*>(it->second.easy));
  transfers_.erase(it);
}

}  // namespace kx::platform
