#pragma once
// Opening web and store pages and sharing a link, through the platform. Until a platform
// installs its own backend the requests are recorded and logged, not delivered.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/world_system.h"

namespace kx::platform {

class LinkBackend {
 public:
  virtual ~LinkBackend() = default;
  // True when the platform accepted the request. The url has been checked by the service.
  virtual bool Open(const std::string& url) = 0;
  // Shares text and a link (the platform's share sheet, or the clipboard); true when done.
  virtual bool Share(const std::string& text, const std::string& url) = 0;
  virtual const char* Name() const = 0;
};

// Keeps the requests in memory: the headless runner, tests, platforms without a backend.
class RecordingLinkBackend : public LinkBackend {
 public:
  bool Open(const std::string& url) override {
    opened_.push_back(url);
    return true;
  }
  bool Share(const std::string& text, const std::string& url) override {
    shared_.push_back(text + " " + url);
    return true;
  }
  const char* Name() const override { return "recording"; }
  const std::vector<std::string>& Opened() const { return opened_; }
  const std::vector<std::string>& Shared() const { return shared_; }

 private:
  std::vector<std::string> opened_;
  std::vector<std::string> shared_;
};

class LinkService : public WorldSystem {
 public:
  explicit LinkService(World&) : backend_(std::make_unique<RecordingLinkBackend>()) {}

  LinkBackend& Backend() { return *backend_; }
  void SetBackend(std::unique_ptr<LinkBackend> backend) {
    if (backend) backend_ = std::move(backend);
  }
  RecordingLinkBackend* Recording() { return dynamic_cast<RecordingLinkBackend*>(backend_.get()); }

  // Only http, https, market, mailto and file links of printable characters without spaces or
  // quotes are passed on, so a link can never become a command or an option.
  static bool IsSafeLink(const std::string& url) {
    static const char* const kSchemes[] = {"https://", "http://", "market://", "mailto:", "file://"};
    bool known = false;
    for (const char* scheme : kSchemes)
      if (url.rfind(scheme, 0) == 0) known = true;
    if (!known || url.size() > 2048) return false;
    for (unsigned char c : url)
      if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\') return false;
    return true;
  }

  bool Open(const std::string& url) {
    if (!IsSafeLink(url)) {
      Log::Warning("Links: refused to open '" + url + "'");
      return false;
    }
    Log::Info("Open URL: " + url + (Recording() ? " (recorded, no browser on this platform)" : ""));
    return backend_->Open(url);
  }
  bool Share(const std::string& text, const std::string& url) {
    if (!IsSafeLink(url)) {
      Log::Warning("Links: refused to share '" + url + "'");
      return false;
    }
    return backend_->Share(text, url);
  }

 private:
  std::unique_ptr<LinkBackend> backend_;
};

}  // namespace kx::platform
