#pragma once
// HTTP GET through libcurl's multi interface, moved on by each poll: no thread, no blocking.
#include <map>
#include <string>

#include "engine/net/http_client.h"

namespace kx::platform {

class CurlHttpBackend : public net::HttpBackend {
 public:
  CurlHttpBackend();
  ~CurlHttpBackend() override;
  int Start(const std::string& url, float timeoutSeconds) override;
  std::vector<std::pair<int, net::HttpResponse>> Poll() override;
  void Cancel(int id) override;

 private:
  struct Transfer {
    void* easy = nullptr;
    std::string body;
  };
  void* multi_ = nullptr;
  std::map<int, Transfer> transfers_;
  std::vector<std::pair<int, net::HttpResponse>> failedAtStart_;
  int last_ = 0;
};

}  // namespace kx::platform
