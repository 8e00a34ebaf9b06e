// Links: only safe urls leave the game; the recording backend keeps what was asked; the desktop
// backend hands the url to its opener as one argument, never through a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/links/link_service.h"
#include "support/test_world.h"

#ifdef KALVEX_HAS_WINDOW
#include "platform/desktop/desktop_links.h"
#endif

using kx::platform::LinkService;

// The table goes through the static IsSafeLink, so no world or backend is needed. The schemes that
// pass here are https, market and mailto; a mixed-case "JavaScript:" is refused like the
// lower-case one. The NUL case gives its length, 18 visible characters plus the NUL makes 19,
// because a plain literal would end at the NUL and test a different url.
TEST(Links, OnlySafeLinksPass) {
  struct Case {
    std::string url;
    bool safe;
  } cases[] = {
      {"https://brontwell.example/privacy", true},
      {"market://details?id=com.brontwell.kalvex", true},
      {"market://search?q=pub:Brontwell", true},
      {"mailto:support@brontwell.example", true},
      {"https://x.example/?q=1;rm&a=$(id)|b", true},  // harmless without a shell
      {"", false},
      {"-option", false},
      {"--help", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"ftp://x.example/", false},
      {"https://x.example/a b", false},
      {"https://x.example/\"quoted\"", false},
      {"https://x.example/it's", false},
      {"https://x.example/`id`", false},
      {"https://x.example/a\\b", false},
      {"https://x.example/\nsecond", false},
      {"https://x.example/\tx", false},
      {std::string("https://x.example/\0x", 19), false},
      {"https://x.example/caf\xc3\xa9", false},
      {"https://x.example/" + std::string(3000, 'a'), false},
  };
  // EXPECT lets the loop go on, so one run reports every url that is judged wrongly.
  for (const Case& c : cases) EXPECT_EQ(LinkService::IsSafeLink(c.url), c.safe) << c.url;
}

TEST(Links, TheRecordingBackendKeepsOnlyWhatWasSent) {
  kxtest::TestWorld tw;
  LinkService& links = tw->System<LinkService>();
  ASSERT_NE(links.Recording(), nullptr) << "recorded until a platform installs its own";
  EXPECT_TRUE(links.Open("https://brontwell.example/more"));
  EXPECT_FALSE(links.Open("javascript:alert(1)"));
  // Share has no separate url field in the record: title and url are joined with one space, as the
  // comparison at the end shows.
  EXPECT_TRUE(links.Share("Share Kalvex?", "market://details?id=com.brontwell.kalvex"));
  EXPECT_FALSE(links.Share("x", "https://a b"));
  links.SetBackend(nullptr);  // ignored: there is always a backend
  ASSERT_NE(links.Recording(), nullptr);
  // Comparing whole vectors checks count and order too, so the refused javascript: link and the
  // url with a space must have left no entry.
  EXPECT_EQ(links.Recording()->Opened(), (std::vector<std::string>{"https://brontwell.example/more"}));
  EXPECT_EQ(links.Recording()->Shared(), (std::vector<std::string>{"Share Kalvex? market://details?id=com.brontwell.kalvex"}));
}

#ifdef KALVEX_HAS_WINDOW
TEST(Links, TheDesktopOpenerGetsTheUrlAsItsOnlyArgument) {
  kxtest::TempDir dir;
  std::string out = dir.File("args.txt");
  std::string opener = dir.File("opener.sh");
  {
    std::ofstream s(opener);
    // The script puts each argument in its own brackets and appends, so a url split in two would
    // give two lines and a second run adds to the first.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '" << out << "'\n";
  }
  // The opener is started as a program by its path, so it needs the execute bit.
  chmod(opener.c_str(), 0755);
  kxtest::TestWorld tw;
  LinkService& links = tw->System<LinkService>();
  auto backend = std::make_unique<kx::platform::DesktopLinks>(nullptr, opener);
  // The raw pointer is taken before the move, since the service owns the backend afterwards; it
  // stays valid while that backend is installed.
  auto* desktop = backend.get();
  links.SetBackend(std::move(backend));
  // ${IFS} expands to blanks in a shell, so the url holds no literal space and passes the link
  // check, yet a shell would run both touch commands and create the two files.
  std::string hostile = "https://x.example/?q=1;touch${IFS}" + dir.File("pwned") + "&a=$(touch${IFS}" + dir.File("pwned2") + ")";
  EXPECT_TRUE(links.Open(hostile));
  ASSERT_TRUE(desktop->Children().WaitAll(5000)) << "one opener at a time keeps the record in order";
  EXPECT_FALSE(links.Open("-option"));
  EXPECT_FALSE(links.Open("https://x.example/\" ; touch pwned"));
  EXPECT_TRUE(links.Open("https://brontwell.example/privacy"));
  ASSERT_TRUE(desktop->Children().WaitAll(5000));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  // The whole hostile url in one pair of brackets shows that it arrived as one argument,
  // unexpanded. The two refused links add no line.
  EXPECT_EQ(got.str(), "[" + hostile + "]\n[https://brontwell.example/privacy]\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("pwned2")));
  EXPECT_FALSE(links.Share("Share Kalvex?", "https://brontwell.example/")) << "no window, no clipboard";

  // An opener that cannot be started makes Open return false, even for an acceptable url.
  kx::platform::DesktopLinks missing(nullptr, dir.File("no-such-opener"));
  EXPECT_FALSE(missing.Open("https://brontwell.example/"));
}
#endif
