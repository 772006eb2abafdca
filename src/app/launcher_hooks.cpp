#include "app/launcher_hooks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/join_wait.h"
#include "app/log.h"
#include "app/tokens.h"
#include "app/version_check.h"
#include "base/files.h"
#include "base/format.h"
#include "buildinfo/buildinfo.h"
#include "client/client.h"
#include "maps/builtin.h"
#include "server/join_refusal.h"
#include "transport/tcp.h"

namespace app {
namespace {

constexpr auto kJoinWait = std::chrono::seconds(6);
constexpr auto kJoinPoll = std::chrono::milliseconds(10);
constexpr auto kRemoteInterp = std::chrono::milliseconds(100);

render::ConnectResult failed(base::Error e) {
  render::ConnectResult r;
  r.Err = std::move(e);
  return r;
}

// Moves an in-process game into a result: the client stays valid while the result's owner
// (the started game itself) lives.
render::ConnectResult startedResult(base::Result<Started> st) {
  if (!st.ok()) return failed(st.error());
  auto owned = std::make_shared<Started>(std::move(*st));
  render::ConnectResult r;
  r.Result.Client = owned->client.get();
  r.Result.Pump = owned->pump;
  r.Result.Shutdown = owned->shutdown;
  r.Result.Owner = owned;
  return r;
}

// The launcher stopped waiting for this join: Esc, or the launcher itself is gone.
bool givenUp(const std::shared_ptr<render::startChan>& ch) { return ch->Cancelled() || ch.use_count() == 1; }

render::ConnectResult cancelled(transport::Conn& conn) {
  // Closed at once, however much of the answer is still on its way: the host sees the game
  // close and lets the pilot go, so the next CONNECT can have it.
  conn.Close();
  return failed(base::Error(render::kCancelledText));
}

// While a join holds its connection, Esc closes it from the launcher's thread at once: a decode
// of a big answer under way on the join's task makes the host wait for nothing.
struct closeOnCancel {
  closeOnCancel(render::startChan& ch, transport::Conn& conn) : ch(ch) {
    ch.SetCloser([&conn] { conn.Close(); });
  }
  ~closeOnCancel() { ch.SetCloser(nullptr); }
  closeOnCancel(const closeOnCancel&) = delete;
  closeOnCancel& operator=(const closeOnCancel&) = delete;
  render::startChan& ch;
};

render::ConnectResult join(const std::string& addr, const std::string& callsign, const std::string& token,
                           joinWait waited, const std::shared_ptr<render::startChan>& ch) {
  render::JoinProgress& progress = ch->Progress;
  auto dialed = transport::Dial(addr);
  if (!dialed.ok()) return failed(dialed.error());
  std::shared_ptr<transport::Conn> conn = std::move(*dialed);
  const closeOnCancel closing(*ch, *conn);  // gone before conn is
  if (givenUp(ch)) return cancelled(*conn);
  auto made = client::NewWithToken(conn, callsign, token);
  if (!made.ok()) return failed(made.error());
  std::shared_ptr<client::Client> cl = std::move(*made);
  for (;;) {
    if (givenUp(ch)) return cancelled(*conn);
    if (cl->Ready()) {
      cl->SetInterpDelay(kRemoteInterp);
      render::ConnectResult r;
      r.Result.Client = cl.get();
      r.Result.Owner = cl;
      return r;
    }
    cl->Poll();
    // The client's own refusal of the acknowledgement is known at once; it says why.
    if (!cl->Refused().empty()) {
      conn->Close();
      return failed(base::Error(cl->Refused()));
    }
    if (!cl->Rejected().empty()) {
      conn->Close();
      render::ConnectResult r = failed(base::Errorf("server refused: %s", cl->Rejected()));
      r.PilotFlying = cl->Rejected() == server::kPilotSilentReason;
      r.PilotClosing = cl->Rejected() == server::kPilotClosingReason;
      r.PilotInAnotherGame = cl->Rejected() == server::kPilotFlyingReason;
      return r;
    }
    if (conn->IsClosed()) {
      if (givenUp(ch)) return cancelled(*conn);  // closed by Esc meanwhile
      return failed(base::Error("connection refused (server full or incompatible version)"));
    }
    // Given up on while still open: its snapshots were all refused for the client's limit.
    if (!cl->Lost().empty()) {
      conn->Close();
      return failed(base::Error(cl->Lost()));
    }
    const transport::Arrived arrived = cl->Arrival();
    if (waited.Over(arrived)) {
      conn->Close();
      return failed(base::Error(waited.Failure(addr)));
    }
    const auto [of, have] = waited.Shown(arrived);
    progress.Received.store(have, std::memory_order_relaxed);
    progress.Announced.store(of, std::memory_order_relaxed);
    std::this_thread::sleep_for(kJoinPoll);
  }
}

// A failed start or join goes to the log as well as to the launcher's message line.
render::ConnectResult logged(const std::string& what, render::ConnectResult r) {
  if (r.Err) Logf("launcher: %s: %s", what, r.Err->Text());
  return r;
}

template <class Fn>
std::shared_ptr<render::startChan> runTask(Fn fn) {
  auto ch = std::make_shared<render::startChan>();
  // The task owns its channel too, so its one send lands even when nobody waits any more.
  std::thread([ch, fn = std::move(fn)]() mutable {
    render::ConnectResult r = fn(ch);
    deliver(std::move(ch), std::move(r));
  }).detach();
  return ch;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The file the built-in small map is made from (data/maps/smallmap.lvl in a checkout) is the
// "Small" entry already; a changed copy is a map of its own.
bool builtinSmallCopy(const std::string& path) {
  const std::string_view small = maps::BuiltinSmallLVL();
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size != small.size()) return false;
  auto data = base::ReadFile(path, small.size());
  return data.ok() && *data == small;
}

std::string dotted(const in_addr& a) {
  char buf[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &a, buf, sizeof buf)) return "";
  return buf;
}

}  // namespace

void deliver(std::shared_ptr<render::startChan> ch, render::ConnectResult r) {
  if (ch.use_count() == 1) {
    // The player stopped waiting (Escape): nothing may keep a port open or a pilot on a server
    // for a game nobody plays.
    if (r.Result.Shutdown) r.Result.Shutdown();
    r = {};
    return;
  }
  // A result left unread after this still closes everything when the channel goes.
  ch->Send(std::move(r));
}

std::string routedAddr(const std::string& ip, int port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  std::string out;
  if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) {
    ::close(fd);
    return out;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET &&
        local.sin_addr.s_addr != htonl(INADDR_ANY)) {
      out = dotted(local.sin_addr);
    }
  }
  ::close(fd);
  return out;
}

namespace {

std::string firstInterfaceAddr() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    const auto* a = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if ((ntohl(a->sin_addr.s_addr) >> 24) == 127) continue;
    out = dotted(a->sin_addr);
    if (!out.empty()) break;
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace

std::shared_ptr<render::startChan> startSingleAsync(bool loadSave, singleConfig s) {
  return runTask([loadSave, s = std::move(s)](const std::shared_ptr<render::startChan>&) {
    return logged("single player", startedResult(startSingle(loadSave, s)));
  });
}

std::shared_ptr<render::startChan> startHostAsync(singleConfig s, HostOptions h) {
  return runTask([s = std::move(s), h = std::move(h)](const std::shared_ptr<render::startChan>&) {
    return logged("host on port " + (h.Port.empty() ? std::string("7000") : h.Port), startedResult(startHost(s, h)));
  });
}

namespace {

std::shared_ptr<render::startChan> connectWaiting(const std::string& addr, const std::string& callsign,
                                                  const std::string& token, joinWait w) {
  return runTask([addr, callsign, token, w](const std::shared_ptr<render::startChan>& ch) {
    return logged("join " + addr, join(addr, callsign, token, w, ch));
  });
}

}  // namespace

std::shared_ptr<render::startChan> connectAsyncWithin(const std::string& addr,
                                                      const std::string& callsign,
                                                      const std::string& token,
                                                      std::chrono::milliseconds wait) {
  return connectWaiting(addr, callsign, token, joinWait(wait, wait));
}

std::shared_ptr<render::startChan> connectAsync(const std::string& addr, const std::string& callsign,
                                                const std::string& token) {
  return connectWaiting(addr, callsign, token, joinWait(kJoinWait, kFirstByteWait));
}

std::vector<render::HostMap> hostMaps(const std::string& dir) {
  std::vector<render::HostMap> out = {{"Default", ""}, {"Small", "smallmap"}};
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeErr;
    if (it->is_directory(typeErr)) continue;
    names.push_back(it->path().filename().string());
  }
  if (ec) return {{"Default", ""}, {"Small", "smallmap"}};
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string ext = lower(name.substr(dot));
    if (ext != ".vxmap" && ext != ".lvl" && ext != ".txt") continue;
    if (name.rfind("default.", 0) == 0) continue;
    if (builtinSmallCopy(dir + "/" + name)) continue;
    out.push_back({name.substr(0, dot), dir + "/" + name});
  }
  return out;
}

std::string officialAddr(const std::string& host) {
  const char* env = std::getenv("VEXAL_SERVER");
  if (env && *env) return env;
  if (host.empty()) return "";
  return host + ":7000";
}

std::string officialAddr() { return officialAddr(buildinfo::ServerHost); }

std::string localLANAddr() {
  // Any routable address serves: nothing is sent to it.
  if (std::string a = routedAddr("192.0.2.1", 80); !a.empty()) return a;
  if (std::string a = firstInterfaceAddr(); !a.empty()) return a;
  return "localhost";
}

render::Launcher launcherHooks(const std::string& style, int music, int font, singleConfig single) {
  render::Launcher l;
  // The launcher's single player always joins as "You"; a host joins with the callsign field.
  single.name = "You";
  l.StartSingle = [single] { return startSingleAsync(true, single); };
  l.Connect = [](const std::string& addr, const std::string& callsign, const std::string& token) {
    return connectAsync(addr, callsign, token);
  };
  l.StartHost = [single](const HostOptions& h) { return startHostAsync(single, h); };
  l.HostMaps = hostMaps();
  l.OnlineAddr = officialAddr();
  l.HostIP = localLANAddr();
  l.LoadToken = [](const std::string& addr) {
    const TokenTable t = loadTokens();
    auto it = t.find(addr);
    return it == t.end() ? std::string() : it->second;
  };
  l.SaveToken = [](const std::string& addr, const std::string& token) { saveToken(addr, token); };
  l.WipeToken = [](const std::string& addr) { wipeToken(addr); };
  l.TokenPath = tokenFilePath();
  l.Version = buildinfo::Version;
  l.CheckVersion = [] { return checkVersionAsync(); };
  l.OpenDownloads = [] { (void)openDownloads(); };
  l.Style = style;
  l.Music = music;
  l.Font = font;
  return l;
}

}  // namespace app
