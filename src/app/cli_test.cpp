// The command line, through the real executable.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <regex>

#include "app/testing_util.h"
#include "base/files.h"
#include "base/testing.h"
#include "platform/raster.h"
#include "replay/recorder.h"

namespace app {
namespace {

using apptest::runVexal;

// The second command line adds flags that would dial, profile, take a screenshot and record. Exit
// 0, a single line of output and the absent files show that -version wins over them all.
TEST(CommandLine, VersionPrintsOnlyTheBuildLine) {
  apptest::TempDir d;
  // The first element spells out its type because the loop deduces the list's type from it; a bare
  // braced list gives nothing to deduce from.
  for (std::vector<std::string> args : {std::vector<std::string>{"-version"},
                                        {"--version", "-connect", "127.0.0.1:1", "-cpuprofile", "p.prof",
                                         "-screenshot", "s.png", "-record", "r.replay"}}) {
    auto r = runVexal(args, d.path, {"DISPLAY="});
    EXPECT_EQ(r.status, 0);
    // The bracketed part is optional, and so is the time inside it: "Vexal x", "Vexal x (ab12)"
    // and "Vexal x (ab12, 10:20Z)" all match. regex_match covers the whole output, so a second
    // line fails.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Vexal [^ \n]+( \\([0-9a-z]+(, [0-9TZ:-]+)?\\))?\n")))
        << r.out;
    EXPECT_EQ(r.err, "");
  }
  for (const char* f : {"p.prof", "s.png", "r.replay"}) {
    EXPECT_FALSE(std::filesystem::exists(d.path + "/" + f)) << f;
  }
}

// The recording is built here rather than played, and its ShipsPath names a file that does not
// exist, so playback has to succeed without it.
TEST(CommandLine, ReplayPlaysAFileBackWithoutAWindow) {
  apptest::TempDir d;
  replay::Recording r;
  r.Cfg.ShipsPath = "/nonexistent/ships.toml";
  r.Cfg.Seed = 3;
  r.Cfg.PlayerShip = "warbird";
  r.Cfg.BotShips = {"javelin", "leviathan", "warbird"};
  r.Inputs.resize(240);
  // Steps 0, 3, 6 and so on release both controls and the two steps after each hold them, so 160
  // of the 240 steps thrust and fire.
  for (size_t i = 0; i < r.Inputs.size(); i++) r.Inputs[i].Thrust = r.Inputs[i].Fire = i % 3 != 0;
  auto bytes = replay::Encode(r);
  ASSERT_TRUE(bytes.ok());
  const std::string path = d.path + "/a.replay";
  ASSERT_TRUE(base::WriteFile(path, std::string(bytes->begin(), bytes->end())));
  auto first = runVexal({"-replay", path}, d.path, {"DISPLAY="});
  EXPECT_EQ(first.status, 0) << first.err;
  // 240 is the size of Inputs, so a playback that stops early fails here even if it exits with 0.
  EXPECT_TRUE(std::regex_match(first.out, std::regex("replayed 240 steps of .*a\\.replay: world digest [0-9a-f]{16}\n")))
      << first.out;
  // Compares the whole line, digest included, so a playback that depended on the clock or on
  // unseeded chance would show up as a difference.
  EXPECT_EQ(runVexal({"-replay", path}, d.path, {"DISPLAY="}).out, first.out);  // the same match again

  auto missing = runVexal({"-replay", d.path + "/none.replay"}, d.path, {"DISPLAY="});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("replay: "), std::string::npos) << missing.err;
}

// Help that was asked for goes to stdout with status 0. A bad flag gives status 2, an empty
// stdout, and its reason followed by the same help text on stderr.
TEST(CommandLine, HelpAndBadFlags) {
  apptest::TempDir d;
  auto help = runVexal({"-h"}, d.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage of "), std::string::npos);
  EXPECT_NE(help.out.find("  -version\n    \tprint the build version and exit (default false)\n"),
            std::string::npos);
  EXPECT_EQ(runVexal({"--help"}, d.path).out, help.out);

  struct Case {
    std::vector<std::string> args;
    std::string first;
  } cases[] = {
      {{"-nosuch"}, "flag provided but not defined: -nosuch\n"},
      {{"-shotframes", "x"}, "invalid value \"x\" for flag -shotframes: parse error\n"},
      {{"-version", "-winw"}, "flag needs an argument: -winw\n"},
  };
  // In the last case -winw is the final argument and so has no value; the valid -version before it
  // does not rescue the command line.
  for (const Case& c : cases) {
    auto r = runVexal(c.args, d.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.first + help.out) << c.first;
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A loopback port with a listener that never answers, or (closed) none at all.
struct loopback {
  // -1 means there is no socket for the destructor to close.
  int fd = -1;
  // Set only once the socket is bound and, where asked for, listening; until then it is 0.
  int port = 0;
  explicit loopback(bool listen) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, which asks the kernel for any free port, so tests
    // running side by side do not collide.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The parameter hides the function of its name, hence ::listen. The kernel completes
    // handshakes for queued connections without an accept, so a client does connect and then waits
    // for a reply that never comes.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || (listen && ::listen(fd, 4) != 0)) return;
    // Reads back the port the kernel chose; bind does not write it into the address.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    if (!listen) {
      close(fd);  // nothing listens there now
      fd = -1;
    }
  }
  // The listener lives as long as the object, so the object must outlast the run that dials it.
  ~loopback() {
    if (fd >= 0) close(fd);
  }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port); }
};

// Anchored at the start and ending in a space; the message follows on the same line, so tests use
// regex_search with it, not regex_match.
const std::regex kLogPrefix("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ");

// Covers the two ways a dial can go wrong: a port that refuses at once, and one that connects but
// stays silent until the join times out.
TEST(CommandLine, ConnectFailures) {
  apptest::TempDir d;
  const std::string home = "XDG_CONFIG_HOME=" + d.path;
  loopback closed(false);
  auto r = runVexal({"-connect", closed.addr(), "-cpuprofile", "p.prof"}, d.path, {home});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_search(r.err, kLogPrefix)) << r.err;
  EXPECT_NE(r.err.find("connect to " + closed.addr() + ": "), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(d.path + "/p.prof"));  // -connect ignores -cpuprofile

  loopback silent(true);
  const auto t0 = std::chrono::steady_clock::now();
  r = runVexal({"-connect", silent.addr(), "-record", "r.replay"}, d.path, {home});
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_search(r.err, kLogPrefix)) << r.err;
  EXPECT_NE(r.err.find(" timed out joining " + silent.addr() + "\n"), std::string::npos) << r.err;
  // Only a lower bound is checked: the time also includes starting the process, so an upper one
  // would depend on how busy the machine is.
  EXPECT_GE(waited, std::chrono::seconds(5));
  EXPECT_FALSE(std::filesystem::exists(d.path + "/r.replay"));
  // The config home is d.path, so a token stored by the failed join would appear here.
  EXPECT_FALSE(std::filesystem::exists(d.path + "/vexal/tokens.json"));
}

// Covers a port above the range, one that is no number, one below the range, and an address
// without a port. The expected text quotes the address and the accepted form.
TEST(CommandLine, ConnectNamesABadPortAndDialsNothing) {
  apptest::TempDir d;
  struct Case {
    std::string addr, line;
  } cases[] = {
      {"127.0.0.1:99999", "connect to 127.0.0.1:99999: bad port \"99999\" in \"127.0.0.1:99999\": want 1-65535\n"},
      {"127.0.0.1:abc", "connect to 127.0.0.1:abc: bad port \"abc\" in \"127.0.0.1:abc\": want 1-65535\n"},
      {"127.0.0.1:0", "connect to 127.0.0.1:0: bad port \"0\" in \"127.0.0.1:0\": want 1-65535\n"},
      {"localhost", "connect to localhost: missing port in \"localhost\": want host:port\n"},
  };
  // The expected line is compared as plain text with the end of stderr, so its dots need no
  // escaping. The regex's dot does not match a newline, so a second line of output fails too.
  for (const Case& c : cases) {
    auto r = runVexal({"-connect", c.addr}, d.path, {"XDG_CONFIG_HOME=" + d.path, "DISPLAY="});
    EXPECT_EQ(r.status, 1) << c.addr;
    // One line: the log's time, then the dial failure's form with the reason.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} (.*)\n")) &&
                r.err.substr(r.err.size() - c.line.size()) == c.line)
        << r.err;
  }
}

// With DISPLAY empty no X window could open, so getting the map's or the hull's own error shows
// that both are checked first.
TEST(CommandLine, BadMapAndHullEndBeforeTheWindow) {
  apptest::TempDir d;
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"-screenshot", "s.png", "-map", "nosuch.txt"}, " load map: "},
      {{"-screenshot", "s.png", "-ship", "nosuch"}, " ship \"nosuch\" not found in config\n"},
  };
  for (const Case& c : cases) {
    auto r = runVexal(c.args, d.path, {"XDG_CONFIG_HOME=" + d.path, "DISPLAY="});
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d.path + "/s.png"));
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const std::string& png) {
  // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type, 4
  // each of width and height. Anything else gives {0, 0}, a size no test expects.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](size_t at) {
    // Each byte passes through uint8_t because char may be signed, and a byte of 0x80 or more
    // would then spread ones over the higher bits. For example, 00 00 01 40 gives 320.
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  return {static_cast<int>(be(16)), static_cast<int>(be(20))};
}

TEST(CommandLine, SinglePlayerScreenshot) {
  // The pointer is tested before it is read, and an empty DISPLAY counts as no display.
  VEXAL_NEEDS(std::getenv("DISPLAY") && *std::getenv("DISPLAY"), "needs a display");
  apptest::TempDir d;
  // Leaks checked too under the sanitizers: what the GL driver held when it was unloaded at exit
  // is not read as leaked (platform::KeepLoadedLibraries), so a leak found is ours.
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + d.path, "SDL_AUDIODRIVER=dummy",
                                        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"};
  auto r = runVexal({"-screenshot", "shot.png", "-shotframes", "3", "-winw", "320", "-winh", "200",
                     "-maxh", "100", "-record", "r.replay", "-name", "Zed"},
                    d.path, env);
  EXPECT_EQ(r.status, 0) << r.err;
  // -maxh 100 halves the height of 200 and the width keeps the proportion: 320 * 100 / 200 = 160.
  EXPECT_EQ(pngSize(apptest::readAll(d.path + "/shot.png")), (std::pair<int, int>{160, 100}));
  EXPECT_FALSE(std::filesystem::exists(d.path + "/r.replay"));        // the screenshot wins
  EXPECT_FALSE(std::filesystem::exists(d.path + "/vexal/save.json"));  // nor the pilot save

  // A map without tiles plays too.
  ASSERT_TRUE(base::WriteFile(d.path + "/empty.txt", "").ok());
  r = runVexal({"-screenshot", "empty.png", "-shotframes", "3", "-winw", "160", "-winh", "100", "-map",
                "empty.txt"},
               d.path, env);
  EXPECT_EQ(r.status, 0) << r.err;
  // No -maxh in this run, so the picture keeps the window's size.
  EXPECT_EQ(pngSize(apptest::readAll(d.path + "/empty.png")), (std::pair<int, int>{160, 100}));

  // The directory does not exist, so the picture cannot be written; that must end in status 1 and
  // a message naming the path, not a quiet success.
  r = runVexal({"-screenshot", d.path + "/nosuch/shot.png", "-shotframes", "2", "-winw", "160",
                "-winh", "100"},
               d.path, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("screenshot: " + d.path + "/nosuch/shot.png was not written\n"), std::string::npos)
      << r.err;
}

// The overlays of a screenshot run, read back from the PNG: fills that no anti-aliasing or
// blending touches.
TEST(CommandLine, ScreenshotShowsTheOverlaysExactFills) {
  VEXAL_NEEDS(std::getenv("DISPLAY") && *std::getenv("DISPLAY"), "needs a display");
  apptest::TempDir d;
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + d.path, "SDL_AUDIODRIVER=dummy",
                                        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  // Uses EXPECT because gtest's ASSERT macros return without a value, which a lambda returning a
  // Raster cannot do. On failure it returns a default Raster, and the callers assert the size
  // before reading any pixel.
  auto shot = [&](const std::string& name, const std::string& w) {
    auto r = runVexal({"-screenshot", name, "-shotframes", "3", "-winw", w, "-winh", "720"}, d.path, env);
    EXPECT_EQ(r.status, 0) << r.err;
    auto img = platform::DecodePNG(apptest::readAll(d.path + "/" + name));
    EXPECT_TRUE(img.ok());
    return img.ok() ? *img : platform::Raster{};
  };
  const platform::Color green{90, 220, 140, 255}, frameFill{30, 32, 46, 255}, border{140, 146, 184, 255};

  const platform::Raster a = shot("a.png", "1280");
  ASSERT_EQ(a.W, 1280);
  ASSERT_EQ(a.H, 720);
  // Measured from the right edge: x is 1280 - 213 = 1067.
  EXPECT_EQ(a.At(1280 - 213, 60), (platform::Color{102, 191, 255, 255})) << "the stats strip in the freq-0 colour";
  EXPECT_EQ(a.At(640, 20), green) << "the energy bar";
  // The minimap's frame: exact at the corners, and along nearly all of each edge (ship dots and
  // edge markers may sit on it).
  const platform::Color mm{84, 84, 116, 255};
  for (auto [x, y] : {std::pair{982, 492}, {1262, 492}, {982, 702}, {1262, 702}}) {
    EXPECT_EQ(a.At(x, y), mm) << x << "," << y;
  }
  // Both ends are inclusive, so the loops look at 2 * 281 + 2 * 211 = 984 pixels, with each corner
  // counted in both. More than 885 of them must have the frame's colour.
  int onEdge = 0, edge = 0;
  for (int x = 982; x <= 1262; x++, edge += 2) onEdge += (a.At(x, 492) == mm) + (a.At(x, 702) == mm);
  for (int y = 492; y <= 702; y++, edge += 2) onEdge += (a.At(982, y) == mm) + (a.At(1262, y) == mm);
  EXPECT_GT(onEdge, edge * 9 / 10);

  // At 1280 the weapon panel overlaps the bar's left end; a wider view shows where the fill
  // starts: 3 px inside the frame's left edge.
  const platform::Raster b = shot("b.png", "1600");
  ASSERT_EQ(b.W, 1600);
  // -1 stands for not found and also keeps the scan going; the first hit ends it.
  int left = -1;
  for (int x = 400; x < 800 && left < 0; x++) {
    // Takes the last border pixel before another colour, so left is the innermost column of the
    // frame's edge.
    if (b.At(x, 20) == border && !(b.At(x + 1, 20) == border)) left = x;
  }
  ASSERT_GT(left, 0) << "no bar frame on row 20";
  EXPECT_EQ(b.At(left + 1, 20), frameFill);
  EXPECT_EQ(b.At(left + 2, 20), frameFill);
  // Checks 37 pixels, from left + 3 to left + 39, so the bar must be filled at least that far.
  for (int x = left + 3; x < left + 40; x++) EXPECT_EQ(b.At(x, 20), green) << x;
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(CommandLine, LauncherScreenshotIsRepeatable) {
  VEXAL_NEEDS(std::getenv("DISPLAY") && *std::getenv("DISPLAY"), "needs a display");
  apptest::TempDir d;
  // The VEXAL_ variables are set to empty so that values from the tester's own environment do not
  // change the picture.
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + d.path, "SDL_AUDIODRIVER=dummy", "VEXAL_SERVER=",
                                        "VEXAL_MANIFEST=", "VEXAL_DOWNLOADS=",
                                        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  for (const char* style : {"hangar", "arcade"}) {
    std::string first;
    for (int run = 0; run < 2; run++) {
      // Each run has its own file, such as hangar0.png and hangar1.png, so a second run that wrote
      // nothing cannot pass on the first one's picture.
      const std::string png = std::string(style) + std::to_string(run) + ".png";
      auto r = runVexal({"-screenshot", png, "-shotlauncher", "-launcherstyle", style, "-launcherfont", "6",
                         "-shotframes", "4", "-winw", "480", "-winh", "300"},
                        d.path, env);
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string bytes = apptest::readAll(d.path + "/" + png);
      EXPECT_EQ(pngSize(bytes), (std::pair<int, int>{480, 300})) << style;
      // The files are compared byte for byte, which is stricter than equal pixels. EXPECT_TRUE
      // keeps a mismatch from printing two binary files into the log.
      if (run == 0) first = bytes;
      else EXPECT_TRUE(bytes == first) << style << ": two runs differ";
    }
  }
}

}  // namespace
}  // namespace app
