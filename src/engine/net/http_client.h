#pragma once
// HTTP GET with a time-out, answered on the main thread at a frame step. The platform installs
// a backend (libcurl on the desktop, fetch in the browser); without one every request fails
// at once, which keeps the headless runner deterministic.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/scene/world_system.h"

namespace kx::net {

struct HttpResponse {
  bool ok = false;      // the request completed with a 2xx status
  int status = 0;       // HTTP status, 0 when none arrived
  bool timedOut = false;
  std::string body;
  std::string error;    // why it did not complete, for the log
};

class HttpBackend {
 public:
  virtual ~HttpBackend() = default;
  // Starts a GET; the response is handed out by a later Poll (never from inside Start).
  virtual int Start(const std::string& url, float timeoutSeconds) = 0;
  // Completed requests since the last poll, by the id Start gave.
  virtual std::vector<std::pair<int, HttpResponse>> Poll() = 0;
  virtual void Cancel(int id) = 0;
};

// No network: every request fails on the next poll.
class OfflineHttpBackend : public HttpBackend {
 public:
  int Start(const std::string&, float) override {
    pending_.push_back(++last_);
    return last_;
  }
  std::vector<std::pair<int, HttpResponse>> Poll() override;
  void Cancel(int id) override;

 private:
  std::vector<int> pending_;
  int last_ = 0;
};

class HttpClient : public WorldSystem {
 public:
  explicit HttpClient(World&);
  ~HttpClient() override;

  void SetBackend(std::unique_ptr<HttpBackend> backend);
  // Only http and https URLs are sent; anything else fails on the next frame. The answer
  // reaches `done` once, and never after its owner (when given) has been destroyed.
  void Get(const std::string& url, float timeoutSeconds, const Object* owner, std::function<void(const HttpResponse&)> done);
  std::size_t PendingCount() const { return pending_.size(); }

  void EndFrame() override;

 private:
  struct Pending {
    int id = 0;
    bool hasOwner = false;
    std::weak_ptr<LifeToken> owner;
    std::function<void(const HttpResponse&)> done;
  };
  std::unique_ptr<HttpBackend> backend_;
  std::vector<Pending> pending_;
  std::vector<Pending> refused_;
};

}  // namespace kx::net
