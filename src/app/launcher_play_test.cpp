// The launcher driven as a player drives it, through an X server of its own: three copies of the game, one
// hosting a LAN game, one joining and playing it, one meeting a full host and a dead address.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/testing_util.h"
#include "base/testing.h"

// Last: its macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace app {
namespace {

using namespace std::chrono_literals;
using clk = std::chrono::steady_clock;

// Generous, for a loaded machine: every wait polls and gives up only this late.
constexpr auto kPatience = 60s;
// Longer than two updates at 120 per second, even when updates lag.
constexpr auto kHold = 250ms;
// Between steps, so each lands on an update of its own even when frames crawl on a loaded machine.
constexpr auto kStep = 1000ms;

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = kPatience) {
  const auto end = clk::now() + limit;
  while (clk::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// Runs a program to its end and returns its standard output.
std::string run(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (rc == 0) waitpid(pid, nullptr, 0);
  return out;
}

void xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  run(args);
}

bool haveXdotool() { return run({"sh", "-c", "command -v xdotool"}).find("xdotool") != std::string::npos; }

// One copy of the game with a config folder of its own.
struct copyOf {
  apptest::TempDir home;
  pid_t pid = -1;
  int status = -1;
  unsigned long win = 0;
  int w = 0, h = 0;
  std::string errPath;

  explicit copyOf(const std::vector<std::string>& flags) {
    errPath = home.path + "/stderr.txt";
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home.path, "VEXAL_SERVER=", "VEXAL_MANIFEST=",
                                    "VEXAL_DOWNLOADS=", "SDL_AUDIODRIVER=dummy",
                                    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    for (char** e = environ; *e; e++) {
      const std::string kv = *e;
      const std::string name = kv.substr(0, kv.find('='));
      if (name != "XDG_CONFIG_HOME" && name.rfind("VEXAL_", 0) != 0 && name != "SDL_AUDIODRIVER" &&
          name != "ASAN_OPTIONS") {
        env.push_back(kv);
      }
    }
    std::vector<std::string> args = {VEXAL_EXE};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, home.path.c_str());
    EXPECT_EQ(posix_spawn(&pid, VEXAL_EXE, &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
  }
  ~copyOf() {
    if (pid > 0 && !exited()) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  bool exited() {
    if (pid <= 0) return true;
    if (status >= 0) return true;
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) != pid) return false;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    return true;
  }
  std::string err() const { return apptest::readAll(errPath); }

  // The window, once it is on the screen, and its size.
  bool findWindow() {
    const bool found = waitFor([&] {
      if (exited()) return true;
      std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
      return static_cast<bool>(ids >> win);
    });
    if (!found || !win) return false;
    std::istringstream geo(run({"xdotool", "getwindowgeometry", "--shell", std::to_string(win)}));
    for (std::string line; std::getline(geo, line);) {
      if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
      if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
    }
    std::this_thread::sleep_for(4s);  // the first frames, and the sound bank the first update makes
    return w > 0 && h > 0;
  }

  void front() {
    xdo({"windowraise", std::to_string(win)});
    xdo({"windowfocus", std::to_string(win)});
    std::this_thread::sleep_for(kStep);
  }
  // A click at (dx, dy) from the view's centre.
  void click(int dx, int dy) {
    xdo({"mousemove", "--window", std::to_string(win), std::to_string(w / 2 + dx), std::to_string(h / 2 + dy)});
    std::this_thread::sleep_for(kHold);
    xdo({"mousedown", "1"});
    std::this_thread::sleep_for(kHold);
    xdo({"mouseup", "1"});
    std::this_thread::sleep_for(kStep);
  }
  // Each press is held over updates and released over updates of its own; the step follows the
  // last one only.
  void key(const std::string& k, int times = 1) {
    for (int i = 0; i < times; i++) {
      xdo({"keydown", k});
      std::this_thread::sleep_for(kHold);
      xdo({"keyup", k});
      std::this_thread::sleep_for(kHold);
    }
    std::this_thread::sleep_for(kStep);
  }
  void type(const std::string& text) {
    xdo({"type", "--delay", "80", text});
    std::this_thread::sleep_for(kStep);
  }
  // A normal close request, as a window manager's close button sends it.
  void close() {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, win, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
  }
  bool logged(const std::string& text) {
    return waitFor([&] { return err().find(text) != std::string::npos; }, 30s);
  }
};

// An X server of the test's own, so windows of other tests running meanwhile never cover these.
// Without auto-repeat: on a busy machine a key-up that comes late must not type a key twice.
struct privateX {
  pid_t pid = -1;
  std::string display;
  privateX() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb",       "-displayfd", fd,    "-screen", "0", "960x600x24",
                                     "-nolisten", "tcp",        "-noreset", "-r"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      pid = -1;
      close(fds[0]);
      return;
    }
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') num.push_back(c);
    close(fds[0]);
    if (!num.empty()) display = ":" + num;
  }
  ~privateX() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// DISPLAY set to d while it lives, then back to what it was.
struct onDisplay {
  std::optional<std::string> was;
  explicit onDisplay(const std::string& d) {
    if (const char* shared = std::getenv("DISPLAY")) was = shared;
    setenv("DISPLAY", d.c_str(), 1);
  }
  ~onDisplay() {
    if (was) {
      setenv("DISPLAY", was->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
};

// A port that nothing on this machine uses now: the kernel's own pick for a socket bound to port
// 0, closed again before the host takes it. 0 when there is none to pick.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// The socket inode listening on the port in the kernel's tables, or "" when none; looking sends
// nothing.
std::string listenerOn(int port) {
  char suffix[8];
  snprintf(suffix, sizeof suffix, ":%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream f(table);
    for (std::string line; std::getline(f, line);) {
      std::istringstream in(line);
      std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
      in >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
      if (local.size() > 5 && local.substr(local.size() - 5) == suffix && state == "0A") return inode;
    }
  }
  return "";
}

// Whether the process holds the socket with that inode.
bool holds(pid_t pid, const std::string& inode) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code rl;
    if (std::filesystem::read_symlink(e.path(), rl).string() == "socket:[" + inode + "]") return true;
  }
  return false;
}

// The connect page from the home page, with the address and callsign typed in; Enter joins.
void joinFrom(copyOf& c, const std::string& addr, const std::string& callsign) {
  c.click(0, 62);    // MULTIPLAYER
  c.click(0, 22);    // DIRECT CONNECT: the address field has the focus
  c.key("BackSpace", 16);
  c.type(addr);
  c.key("Tab");      // the callsign
  c.key("BackSpace", 3);
  c.type(callsign);
  c.key("Return");
}

TEST(LauncherDriven, HostJoinPlayAndQuit) {
  VEXAL_NEEDS(haveXdotool(), "needs xdotool");
  // A free port of the machine's, never a fixed one that another program may hold.
  const int port = freePort();
  ASSERT_NE(port, 0) << "no free port to host on";
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  privateX x;
  VEXAL_NEEDS(!x.display.empty(), "no Xvfb to run on");
  // The test's own display, whether or not the run had one.
  const onDisplay on(x.display);

  {
    copyOf quitter({});
    ASSERT_TRUE(quitter.findWindow()) << quitter.err();
    quitter.front();
    quitter.key("Escape");
    ASSERT_TRUE(waitFor([&] { return quitter.exited(); })) << "Escape on the home page did not quit";
    EXPECT_EQ(quitter.status, 0) << quitter.err();
  }

  copyOf a({"-music", "1"});
  ASSERT_TRUE(a.findWindow()) << a.err();
  a.front();
  a.click(0, 62);   // MULTIPLAYER
  a.click(0, 96);   // HOST LAN GAME
  a.click(135, -100);  // the port field
  a.key("BackSpace", 5);
  a.type(std::to_string(port));
  for (int i = 0; i < 6; i++) a.click(25, 52);  // MAX PLAYERS down from 8 to 2
  a.click(-135, 178);  // START HOST
  ASSERT_TRUE(waitFor([&] { return !listenerOn(port).empty(); })) << a.err();
  ASSERT_TRUE(holds(a.pid, listenerOn(port))) << "port " << port << " was taken by another program meanwhile";

  copyOf b({});
  ASSERT_TRUE(b.findWindow()) << b.err();
  b.front();
  joinFrom(b, addr, "Bravo");
  const std::string tokens = b.home.path + "/vexal/tokens.json";
  ASSERT_TRUE(waitFor([&] { return apptest::readAll(tokens).find("\"" + addr + "\"") != std::string::npos; }))
      << b.err();
  // A few seconds of flight.
  xdo({"keydown", "Up"});
  std::this_thread::sleep_for(1500ms);
  xdo({"keyup", "Up"});
  xdo({"keydown", "Right"});
  std::this_thread::sleep_for(1000ms);
  xdo({"keyup", "Right"});

  // The host and Bravo fill the two places.
  copyOf c({});
  ASSERT_TRUE(c.findWindow()) << c.err();
  c.front();
  joinFrom(c, addr, "Charlie");
  EXPECT_TRUE(c.logged("launcher: join " + addr + ": server refused: server full") ||
              c.logged("launcher: join " + addr + ": connection refused (server full or incompatible version)"))
      << c.err();
  c.click(0, -76);  // back on the connect page: the address field
  c.key("BackSpace", 16);
  c.type("127.0.0.1:1");
  c.key("Return");
  EXPECT_TRUE(c.logged("launcher: join 127.0.0.1:1: ")) << c.err();
  c.close();
  EXPECT_TRUE(waitFor([&] { return c.exited(); }));
  EXPECT_EQ(c.status, 0) << c.err();
  EXPECT_EQ(apptest::readAll(c.home.path + "/vexal/tokens.json").find("127.0.0.1"), std::string::npos);

  b.close();
  EXPECT_TRUE(waitFor([&] { return b.exited(); }));
  EXPECT_EQ(b.status, 0) << b.err();
  const std::string saved = apptest::readAll(tokens);
  const std::string entry = "\"" + addr + "\": \"";
  const size_t at = saved.find(entry);
  ASSERT_NE(at, std::string::npos) << saved;
  const size_t from = at + entry.size();
  const std::string token = saved.substr(from, saved.find('"', from) - from);
  ASSERT_FALSE(token.empty());

  a.close();
  EXPECT_TRUE(waitFor([&] { return a.exited(); }));
  EXPECT_EQ(a.status, 0) << a.err();
  // The host keeps Bravo's pilot under Bravo's token.
  const std::string accounts = apptest::readAll(a.home.path + "/vexal/host-accounts.json");
  EXPECT_NE(accounts.find("\"" + token + "\": {"), std::string::npos) << accounts.substr(0, 200);
  // The token is a secret: no log carries it.
  for (copyOf* p : {&a, &b, &c}) EXPECT_EQ(p->err().find(token), std::string::npos);
}

// -winw and -winh are the window's size wherever a window opens: the launcher and a join from the
// command line open a window of that size instead of going full screen, as they do without.
TEST(LauncherDriven, WinwAndWinhSizeTheLauncherAndAJoin) {
  VEXAL_NEEDS(haveXdotool(), "needs xdotool");
  privateX x;
  VEXAL_NEEDS(!x.display.empty(), "no Xvfb to run on");
  const onDisplay on(x.display);

  auto opens = [](const std::vector<std::string>& flags, int w, int h) {
    copyOf c(flags);
    ASSERT_TRUE(c.findWindow()) << c.err();
    EXPECT_EQ(c.w, w);
    EXPECT_EQ(c.h, h);
    c.close();
    EXPECT_TRUE(waitFor([&] { return c.exited(); }));
    EXPECT_EQ(c.status, 0) << c.err();
  };
  opens({}, 960, 600);  // full screen on the test's 960 x 600 display
  opens({"-winw", "800", "-winh", "600"}, 800, 600);

  // A host of this process, stepped by a thread of the test's, for the join.
  apptest::ConfigHome home;
  HostOptions ho;
  ho.Port = "0";
  ho.Mode = "ffa";
  auto st = startHost(apptest::QuickSingle(), ho);
  ASSERT_TRUE(st.ok()) << st.error().Text();
  const std::string hostAddr = st->hostAddr();
  const std::string addr = "127.0.0.1:" + hostAddr.substr(hostAddr.rfind(':') + 1);
  std::atomic<bool> stop{false};
  std::thread pump([&] {
    while (!stop) {
      st->pump(1.0 / 120);
      std::this_thread::sleep_for(8ms);
    }
  });
  opens({"-connect", addr, "-winw", "800", "-winh", "600"}, 800, 600);
  stop = true;
  pump.join();
  st->shutdown();
}

}  // namespace
}  // namespace app
