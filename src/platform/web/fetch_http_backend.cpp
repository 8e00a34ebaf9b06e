/*
 * Runs each GET as an Emscripten fetch and queues its answer until the next Poll. A heap-allocated
 * Tag travels with the fetch and links it back to the backend and the request id. Cancelling a
 * request or destroying the backend only clears the Tag's backend pointer, because the fetch still
 * completes and its callback then frees the Tag.
 */
#include "platform/web/fetch_http_backend.h"

#include <cstring>

#include <emscripten/fetch.h>

namespace kx::web {
namespace {

struct Tag {
  FetchHttpBackend* backend;
  int id;
};

void Done(emscripten_fetch_t* fetch, bool success) {
  auto* tag = static_cast<Tag*>(fetch->userData);
  net::HttpResponse r;
  r.status = fetch->status;
  // Success from fetch is not enough: a 204 is ok, while a 304 is not and gets the error "HTTP
  // status 304".
  r.ok = success && fetch->status >= 200 && fetch->status < 300;
  r.timedOut = !success && fetch->status == 0 && fetch->readyState == 4;
  // The bytes belong to the fetch, so they are copied before it is closed below. The largest body
  // kept is 65535 bytes.
  if (fetch->data && fetch->numBytes > 0 && fetch->numBytes < 64 * 1024) r.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
  if (!r.ok) r.error = r.status ? "HTTP status " + std::to_string(r.status) : "the request failed or timed out";
  FetchHttpBackend* backend = tag->backend;
  int id = tag->id;
  delete tag;
  emscripten_fetch_close(fetch);
  if (backend) backend->Finish(id, std::move(r));
}

void OnSuccess(emscripten_fetch_t* fetch) { Done(fetch, true); }
void OnError(emscripten_fetch_t* fetch) { Done(fetch, false); }

}  // namespace

FetchHttpBackend::~FetchHttpBackend() {
  for (auto& [id, tag] : running_) static_cast<Tag*>(tag)->backend = nullptr;
}

int FetchHttpBackend::Start(const std::string& url, float timeoutSeconds) {
  int id = ++last_;
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned>(timeoutSeconds * 1000.0f);
  attr.onsuccess = OnSuccess;
  attr.onerror = OnError;
  auto* tag = new Tag{this, id};
  attr.userData = tag;
  // Registered before the fetch starts, since Finish drops an answer whose id is not in running_.
  running_[id] = tag;
  emscripten_fetch(&attr, url.c_str());
  return id;
}

void FetchHttpBackend::Finish(int id, net::HttpResponse response) {
  if (running_.erase(id)) done_.emplace_back(id, std::move(response));
}

std::vector<std::pair<int, net::HttpResponse>> FetchHttpBackend::Poll() { return std::exchange(done_, {}); }

void FetchHttpBackend::Cancel(int id) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  // The fetch still completes; its answer is dropped.
  static_cast<Tag*>(it->second)->backend = nullptr;
  running_.erase(it);
}

}  // namespace kx::web
