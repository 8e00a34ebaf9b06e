// Consent from the splash: the region endpoint on a loopback server (true, false, garbage, too
// slow), the dialog's answers and what they change, the double back press, and the analytics
// log of a scripted session.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "ads/consent.h"
#include "ads/gdpr_pop_up.h"
#include "analytics/analytic_manager.h"
#include "analytics/analytics_sink.h"
#include "app/game_manager.h"
#include "app/load_the_game.h"
#include "app/shell_fixture.h"
#include "engine/net/http_client.h"
#include "platform/links/link_service.h"
#include "support/house_ads.h"
#ifdef KALVEX_HAS_CURL
#include "platform/net/curl_http_backend.h"
#endif

namespace {

using shelltest::Shell;
constexpr const char* kDialog = "Managers/ConsentDialog";

// Answers every GET with a fixed body, or after a delay.
class LoopbackServer {
 public:
  // Port 0 lets the kernel pick a free port, and getsockname reads back which one before Host can
  // be asked for it. The thread starts last, so Serve finds the listening socket already in place.
  LoopbackServer(std::string body, int delayMs) : body_(std::move(body)), delayMs_(delayMs) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters. The flag goes up first so that a delay in progress ends within about 10 ms,
  // then the shutdown wakes an accept that is still blocked, which returns a negative value and
  // ends Serve. The join comes last because the thread uses the members until it returns.
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string Host() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string LastPath() const { return lastPath_; }

 private:
  // Handles one connection at a time on the server thread, and treats what a single recv returns
  // as the request, since only its first line is used.
  void Serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[2048];
      ssize_t n = ::recv(c, buf, sizeof buf - 1, 0);
      std::string request(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
      std::size_t sp = request.find(' ');
      // The path is what stands between the first two spaces: "GET /getconfig/pubvendors HTTP/1.1"
      // gives "/getconfig/pubvendors". Without a second space the count becomes huge and substr
      // simply runs to the end.
      if (sp != std::string::npos) lastPath_ = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
      // The delay is slept in slices of 10 ms that watch the stop flag, so the destructor need not
      // sit out the full 3 s of the slow case.
      for (int waited = 0; waited < delayMs_ && !stop_; waited += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // A client that has timed out may have closed its end before this reply goes out.
      // MSG_NOSIGNAL turns that into a failed send, where a SIGPIPE would end the whole test
      // process.
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body_.size()) +
                          "\r\nConnection: close\r\n\r\n" + body_;
      ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  std::string body_;
  int delayMs_;
  int fd_ = -1;
  int port_ = 0;
  // Written by the destructor on the test's thread and read by Serve on its own, hence atomic.
  std::atomic<bool> stop_{false};
  std::string lastPath_;
  std::thread thread_;
};

// Also false when the current scene has no dialog object at all, so callers can ask in any scene.
bool DialogShown(Shell& s) {
  kx::SceneObject* d = s.At(kDialog);
  return d && d->ActiveSelf();
}

#ifdef KALVEX_HAS_CURL
// Runs the splash once per case over a real socket, answers the dialog if it appears, then follows
// the result through to the stored consent and the flag on the advertisement requests.
TEST(ConsentEndpoint, EachAnswerEndsAsTheSplashPromises) {
  struct Case {
    const char* name;
    std::string body;
    int delayMs;
    bool dialog;
    const char* route;
    // Empty when no dialog is expected, as nothing is tapped then.
    const char* answer;  // the dialog's button
    const char* stored;
    // The npa flag expected on each request; true just for the cases answered with No.
    bool npa;
  };
  // Only a real JSON false under the exact key skips the dialog. A wrong letter case, the string
  // "false", broken JSON and a late answer all end in asking the player. The slow case carries a
  // body that says false, so its dialog also shows that the late answer was not used.
  const Case cases[] = {
      {"in the EEA", R"({"is_request_in_eea_or_unknown": true})", 0, true, "endpoint: EEA", "Yes", "PERSONAL_CONSENT", false},
      {"outside", R"({"is_request_in_eea_or_unknown": false})", 0, false, "endpoint: outside the EEA", "", "AUTOMATIC_PERSONAL_CONSENT", false},
      {"garbage", "<html>oops", 0, true, "endpoint unparsable", "No", "NON_PERSONAL_CONSENT_ONLY", true},
      {"other letter case", R"({"Is_Request_In_Eea_Or_Unknown": false})", 0, true, "endpoint unparsable", "No", "NON_PERSONAL_CONSENT_ONLY", true},
      {"not a bool", R"({"is_request_in_eea_or_unknown": "false"})", 0, true, "endpoint unparsable", "Yes", "PERSONAL_CONSENT", false},
      {"too slow", R"({"is_request_in_eea_or_unknown": false})", 3000, true, "endpoint timed out", "No", "NON_PERSONAL_CONSENT_ONLY", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the shell and therefore destroyed after it, so the server outlives the
    // client that talks to it.
    LoopbackServer server(c.body, c.delayMs);
    kxtest::TempDir dir;
    Shell s(dir.path);
    s->System<kx::net::HttpClient>().SetBackend(std::make_unique<kx::platform::CurlHttpBackend>());
    s->LoadScene("Splash");
    auto* splash = s->FindObjectOfType<LoadTheGame>();
    ASSERT_NE(splash, nullptr);
    // The splash component exists once LoadScene returns, so the host is put in place before the
    // first step runs.
    splash->consentHost = server.Host();
    auto started = std::chrono::steady_clock::now();
    nlohmann::json state;
    // The server and curl run in real time, which stepping the world does not wait for, so each
    // poll sleeps 5 ms. 1200 polls give at least 6 s, well past the 2 s time-out. An empty route
    // or plain "endpoint" means that the outcome is still open.
    ASSERT_TRUE(s.StepUntil([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      state = {};
      splash->DumpState(state);
      return state["consentRoute"] != "endpoint" && state["consentRoute"] != "";
    }, 1200));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(state["consentRoute"], c.route);
    EXPECT_EQ(server.LastPath(), "/getconfig/pubvendors");
    // Ended by the 2 s time-out (the route says so), not by the server's answer at 3 s.
    if (c.delayMs) {
      EXPECT_GT(took, 1.9);
    }
    s.Step(2);
    EXPECT_EQ(DialogShown(s), c.dialog);
    if (c.dialog) s.Tap(std::string(kDialog) + "/Window/Buttons/" + c.answer);
    // Holds for both ways through: the advertising starts after the tapped answer, or with no tap
    // when consent was automatic.
    ASSERT_TRUE(s.StepUntil([&] { return AdsManager::Instance() && AdsManager::Instance()->Inilized(); }, 10));
    EXPECT_EQ(LoadTheGame::StoredConsentState(), c.stored);
    // The answer decides the personalisation flag of every request that follows.
    s.Step(45 * 6);
    HouseAdNetwork* primary = adstest::House(*s);
    ASSERT_NE(primary, nullptr);
    // Without this check the loop below would pass on an empty list and prove nothing about the
    // flag.
    ASSERT_FALSE(primary->Requests().empty());
    for (const auto& r : primary->Requests()) EXPECT_EQ(r.npa, c.npa) << r.unit;
  }
}
#endif

TEST(ConsentDialog, TwoBackPressesWithinHalfASecondQuitAndASinglePressAtStartDoesNot) {
  for (int gapFrames : {0, 18, 27}) {  // a single press; 0.4 s; 0.6 s
    SCOPED_TRACE(gapFrames);
    Shell s;
    s->LoadScene("Splash");
    s.Step(2);
    ASSERT_TRUE(DialogShown(s));
    s->GetInput().PressKey(kx::Key::Back);
    s.Step();
    s->GetInput().ReleaseKey(kx::Key::Back);
    if (gapFrames) {
      // One step has already passed since the first press, so one is taken off. For 18, the first
      // press is seen in step 1, 17 steps follow, and the second press is seen in step 19, which
      // is 18 frames or 0.4 s later.
      s.Step(gapFrames - 1);
      s->GetInput().PressKey(kx::Key::Back);
      s.Step();
      s->GetInput().ReleaseKey(kx::Key::Back);
    }
    s.Step();
    EXPECT_EQ(s->QuitRequested(), gapFrames == 18);
    EXPECT_TRUE(DialogShown(s)) << "the back key is no answer";
  }
}

TEST(Analytics, AScriptedSessionLogsExactlyTheConsentEventsInOrder) {
  kxtest::TempDir dir;
  Shell s(dir.path);
  s->LoadScene("Splash");
  s.Step(3);
  ASSERT_TRUE(DialogShown(s));
  s.Tap(std::string(kDialog) + "/Window/Privacy");
  auto* links = s->System<kx::platform::LinkService>().Recording();
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->Opened().size(), 1u);
  const std::string url = links->Opened()[0];
  // rfind with position 0 looks only at the start of the string, so this tests for a prefix.
  EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
  EXPECT_NE(url.find("/ads/privacy/privacy.html"), std::string::npos) << url;
  EXPECT_TRUE(AdsManager::VisitingMyLinks);
  s.Step(45);
  s.Tap(std::string(kDialog) + "/Window/Buttons/No");
  ASSERT_TRUE(s.StepUntil([&] { return s.Panel() && s.Panel()->ContinueShown(); }, 400));
  // The flag is static and outlives this shell, so it is put back for the tests that run after
  // this one in the same process.
  AdsManager::VisitingMyLinks = false;

  // Read only after the load has reached Continue, so an event logged by the load itself would
  // also turn up in the list and break the exact comparison below.
  std::ifstream in(dir.File(AnalyticsSink::kFileName));
  std::vector<std::string> events;
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line);
    ASSERT_EQ(j.size(), 2u) << "time and event only, no identifiers: " << line;
    EXPECT_EQ(j["time"].get<std::string>().substr(0, 11), "2026-01-01T") << line;
    EXPECT_EQ(j["time"].get<std::string>().back(), 'Z');
    events.push_back(j["event"]);
  }
  EXPECT_EQ(events, (std::vector<std::string>{"Gdpr Dialog showed", "V2 privacy clicked", "V2 No_Consent"}));
}

TEST(Analytics, TheLogRotatesAtAboutOneMebibyteAndAFailureDropsEventsQuietly) {
  EXPECT_EQ(AnalyticsSink::IsoUtc(639028224000000000LL), "2026-01-01T00:00:00Z");
  // Ticks are 100 ns long, so this adds 86399 s and another half second to midnight. The half
  // second is cut off; rounding it up would give the next day.
  EXPECT_EQ(AnalyticsSink::IsoUtc(639028224000000000LL + 86399LL * 10000000LL + 5000000LL), "2026-01-01T23:59:59Z");
  EXPECT_EQ(AnalyticsSink::IsoUtc(DateTime::kUnixEpochTicks), "1970-01-01T00:00:00Z");
  kxtest::TempDir dir;
  AnalyticsSink sink(dir.path);
  // Ten bytes under the limit, while the line to be added is over fifty bytes long. The append
  // must therefore move the full file to the older name first and begin a fresh one, which is why
  // the older file keeps exactly this size and the fresh one starts with the new event.
  dir.Write(AnalyticsSink::kFileName, std::string(AnalyticsSink::kRotateBytes - 10, 'x'));
  EXPECT_TRUE(sink.Append(639028224000000000LL, "V2 Accepted"));
  // Opened at its end, so tellg gives the file size.
  std::ifstream older(dir.File(AnalyticsSink::kOlderFileName), std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<long long>(older.tellg()), AnalyticsSink::kRotateBytes - 10);
  std::ifstream fresh(dir.File(AnalyticsSink::kFileName));
  std::string line;
  std::getline(fresh, line);
  EXPECT_EQ(line, R"({"time":"2026-01-01T00:00:00Z","event":"V2 Accepted"})");
  // A folder in the file's place: the event is dropped, logged once, nothing thrown.
  kxtest::TempDir other;
  std::filesystem::create_directories(other.File(AnalyticsSink::kFileName));
  AnalyticsSink broken(other.path);
  kx::LogCapture log;
  EXPECT_FALSE(broken.Append(1, "a"));
  EXPECT_FALSE(broken.Append(2, "b"));
  EXPECT_EQ(log.Count("Analytics: could not write"), 1u);
}

}  // namespace

namespace {

TEST(ConsentRevoke, TheSplashAsksAgainAndTheMenuComesWithoutAdvertisements) {
  kxtest::TempDir dir;
  Shell s(dir.path);
  // A stored answer lets the first splash pass without the dialog, so that there is a consent to
  // revoke.
  s->Prefs().SetString(GDPRStatus::kKey, "PERSONAL_CONSENT");
  s->LoadScene("Splash");
  ASSERT_TRUE(s.StepUntil([&] { return s.Panel() && s.Panel()->ContinueShown(); }, 400));
  AdsManager* first = AdsManager::Instance();
  ASSERT_TRUE(first && first->Inilized());
  // A fill of 1 makes the house network answer its requests, so a rewarded video is ready within
  // the six seconds stepped below.
  adstest::House(*s)->SetFillForAll(1.0f);
  s.Step(45 * 6);
  ASSERT_TRUE(first->IsRewardedPrimaryReady());
  ASSERT_TRUE(adstest::House(*s)->PersonalisationAllowed());
  EXPECT_EQ(PrefManager::GetInt(Constants::GAME_START_COUNT), 1);

  // The revocation has to act at once: both networks lose personalisation and the stored state is
  // unknown before a single further step. The return to the splash follows over the next frames.
  ASSERT_TRUE(RevokeConsent());
  EXPECT_FALSE(adstest::House(*s)->PersonalisationAllowed());
  EXPECT_FALSE(adstest::House(*s, false)->PersonalisationAllowed()) << "the backup hears it too";
  EXPECT_EQ(GDPRStatus::ConsentState(), GDPRStatus::GDPRConsent::UNKNOWN);
  ASSERT_TRUE(s.StepUntil([&] { return DialogShown(s); }, 400));
  EXPECT_EQ(s.Scene(), "Splash");
  AdsManager* second = AdsManager::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->Inilized()) << "advertising waits for the new answer";
  // The splash's own paced load ends with Continue over the dialog.
  ASSERT_TRUE(s.StepUntil([&] { return s.Panel()->ContinueShown(); }, 100));
  s.Tap("Managers/SharedUI/LoadingPanel/Continue");
  s.Tap(std::string(kDialog) + "/Window/Buttons/No");
  ASSERT_TRUE(s.StepUntil([&] { return s.Scene() == "MainMenu" && s.Panel()->ContinueShown(); }, 400));
  // Coming back through the splash counts as another game start, so the counter goes from 1 to 2.
  EXPECT_EQ(PrefManager::GetInt(Constants::GAME_START_COUNT), 2);
  // Advertising is initialised by the answer No, yet neither an interstitial nor an app-open
  // advertisement may be requested on this way to the menu.
  EXPECT_EQ(second->InterstitialRequests() + second->AppOpenRequests(), 0);
  s.Tap("Managers/SharedUI/LoadingPanel/Continue");
  s.Step(45 * 3);
  EXPECT_EQ(adstest::Overlay(*s), nullptr);
  EXPECT_EQ(GDPRStatus::ConsentState(), GDPRStatus::GDPRConsent::NON_PERSONAL_CONSENT_ONLY);
  // Static state that would otherwise carry the revocation over into later tests.
  GameManager::SplashLoadDetails.forRevokeGdpr = false;
}

}  // namespace
