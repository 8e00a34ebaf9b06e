#pragma once
// Requests for a picture of the next drawn frame (without the user interface), served by the
// host that draws: the desktop window reads its frame back after the world stepped. Without
// such a host a request is refused with a message.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/texture.h"
#include "engine/scene/world_system.h"

namespace kx {

class FrameCapture : public WorldSystem {
 public:
  explicit FrameCapture(World&) {}
  using Delivery = std::function<void(const Image& frame)>;

  // Set by a host that serves requests while it runs.
  void SetServed(bool served) { served_ = served; }
  bool Served() const { return served_; }

  // False (with the reason) when nothing will serve it.
  bool Request(Delivery delivery, std::string* error = nullptr) {
    if (!served_) {
      if (error) *error = "no renderer on this platform reads frames back";
      return false;
    }
    pending_.push_back(std::move(delivery));
    return true;
  }
  bool Pending() const { return !pending_.empty(); }
  // The host hands over the frame it drew for the requests (an empty image when it failed).
  void Deliver(const Image& frame) {
    std::vector<Delivery> now;
    now.swap(pending_);
    for (auto& d : now) d(frame);
  }

 private:
  bool served_ = false;
  std::vector<Delivery> pending_;
};

}  // namespace kx
