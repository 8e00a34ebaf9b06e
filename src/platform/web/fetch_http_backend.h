#pragma once
// HTTP GET through the browser's fetch (emscripten's fetch API): asynchronous, answered on the
// main thread and handed out at the next poll.
#include <map>
#include <string>
#include <vector>

#include "engine/net/http_client.h"

namespace kx::web {

class FetchHttpBackend : public net::HttpBackend {
 public:
  ~FetchHttpBackend() override;
  int Start(const std::string& url, float timeoutSeconds) override;
  std::vector<std::pair<int, net::HttpResponse>> Poll() override;
  void Cancel(int id) override;

  // Called by the fetch callbacks.
  void Finish(int id, net::HttpResponse response);

 private:
  std::map<int, void*> running_;
  std::vector<std::pair<int, net::HttpResponse>> done_;
  int last_ = 0;
};

}  // namespace kx::web
