/*
 * Sends GET requests through a replaceable backend and hands the answers out in EndFrame. Get
 * either starts a request and keeps it in the pending list under the backend's id, or puts it in
 * the refused list. EndFrame turns both into answers, the refused ones first, and only then runs
 * the callbacks.
 */
#include "engine/net/http_client.h"

#include <algorithm>

#include "engine/core/log.h"

namespace kx::net {

std::vector<std::pair<int, HttpResponse>> OfflineHttpBackend::Poll() {
  std::vector<std::pair<int, HttpResponse>> out;
  for (int id : pending_) {
    HttpResponse r;
    r.error = "no network on this platform";
    out.emplace_back(id, std::move(r));
  }
  pending_.clear();
  return out;
}

void OfflineHttpBackend::Cancel(int id) { std::erase(pending_, id); }

HttpClient::HttpClient(World&) : backend_(std::make_unique<OfflineHttpBackend>()) {}

HttpClient::~HttpClient() {
  for (const Pending& p : pending_) backend_->Cancel(p.id);
}

void HttpClient::SetBackend(std::unique_ptr<HttpBackend> backend) {
  // Keeps the current backend, so the pointer is not null when Get and EndFrame use it.
  if (!backend) return;
  // Ids belong to the backend that gave them, so they are cancelled before it is replaced.
  for (const Pending& p : pending_) backend_->Cancel(p.id);
  // Requests of the old backend fail rather than hang.
  for (Pending& p : pending_) refused_.push_back(std::move(p));
  pending_.clear();
  backend_ = std::move(backend);
}

void HttpClient::Get(const std::string& url, float timeoutSeconds, const Object* owner,
                     std::function<void(const HttpResponse&)> done) {
  Pending p;
  // An empty weak pointer cannot tell "no owner" from "owner gone", hence the flag.
  p.hasOwner = owner != nullptr;
  if (owner) p.owner = owner->Life();
  p.done = std::move(done);
  bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
  if (!web || url.size() > 2048) {
    Log::Warning("HTTP: refused to request '" + url + "'");
    refused_.push_back(std::move(p));
    return;
  }
  p.id = backend_->Start(url, timeoutSeconds);
  pending_.push_back(std::move(p));
}

void HttpClient::EndFrame() {
  std::vector<std::pair<Pending, HttpResponse>> ready;
  for (Pending& p : refused_) {
    HttpResponse r;
    r.error = "refused";
    ready.emplace_back(std::move(p), std::move(r));
  }
  refused_.clear();
  for (auto& answer : backend_->Poll()) {
    const int id = answer.first;
    auto it = std::find_if(pending_.begin(), pending_.end(), [id](const Pending& p) { return p.id == id; });
    // An answer whose id is not pending is dropped.
    if (it == pending_.end()) continue;
    ready.emplace_back(std::move(*it), std::move(answer.second));
    pending_.erase(it);
  }
  // Both lists are settled by now, so a callback may call Get again; a request refused there is
  // answered at the next EndFrame.
  for (auto& [p, response] : ready) {
    if (p.hasOwner) {
      auto life = p.owner.lock();
      if (!life || !life->alive) continue;
    }
    if (p.done) p.done(response);
  }
}

}  // namespace kx::net
