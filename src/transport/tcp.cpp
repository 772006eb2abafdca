// Dialling, listening and accepting; the connection itself is in tcp_conn.cpp and its reading in
// poller.cpp.
#include "transport/tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/format.h"
#include "transport/address.h"
#include "transport/poller.h"

namespace transport {
namespace {

std::string errnoText(int err) { return std::strerror(err); }

bool splitHostPort(const std::string& address, std::string& host, std::string& port) {
  size_t colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return !port.empty();
}

std::string sockName(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  char host[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (ss.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
    return base::Sprintf("%s:%d", host, port);
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
  inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
  port = ntohs(in6->sin6_port);
  return base::Sprintf("[%s]:%d", host, port);
}

// Resolves address and tries each of its addresses on a fresh socket with attempt, which sets the
// socket up (connect, or bind and listen) and returns 0 or an errno; gives the first socket that
// works. An empty host means every interface (IPv6 and IPv4 together where possible).
base::Result<int> openSocket(const char* verb, const std::string& address, bool passive,
                             int (*attempt)(int fd, const addrinfo& a, bool any_host)) {
  std::string host, port;
  if (!splitHostPort(address, host, port)) {
    return base::Error(base::Sprintf("%s tcp %s: missing port in address", verb, address));
  }
  addrinfo hints{};
  hints.ai_family = passive && host.empty() ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* res = nullptr;
  const char* node = host.empty() ? nullptr : host.c_str();
  int rc = getaddrinfo(node, port.c_str(), &hints, &res);
  if (rc != 0 && hints.ai_family == AF_INET6) {
    hints.ai_family = AF_INET;  // no IPv6 here
    rc = getaddrinfo(node, port.c_str(), &hints, &res);
  }
  if (rc != 0) {
    return base::Error(
        base::Sprintf("%s tcp %s: lookup %s: %s", verb, address, host, gai_strerror(rc)));
  }
  int err = 0;
  for (addrinfo* a = res; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    err = attempt(fd, *a, host.empty());
    if (err == 0) {
      freeaddrinfo(res);
      return fd;
    }
    ::close(fd);
  }
  freeaddrinfo(res);
  return base::Error(base::Sprintf("%s tcp %s: %s", verb, address, errnoText(err)));
}

int connectTo(int fd, const addrinfo& a, bool) {
  for (;;) {
    if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int listenOn(int fd, const addrinfo& a, bool any_host) {
  int one = 1, zero = 0;
  (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (a.ai_family == AF_INET6 && any_host) {
    (void)setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);  // IPv4 too
  }
  if (::bind(fd, a.ai_addr, a.ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) return errno;
  return 0;
}

}  // namespace

base::Result<std::unique_ptr<Conn>> Dial(const std::string& address) {
  if (base::Status ok = CheckAddress(address); !ok) return ok.error();
  base::Result<int> fd = openSocket("dial", address, false, &connectTo);
  if (!fd.ok()) return fd.error();
  return newTCPConn(*fd);
}

base::Result<std::unique_ptr<Listener>> Listen(const std::string& address, FrameBounds reads) {
  if (base::Status ok = CheckAddress(address, true); !ok) return ok.error();
  base::Result<int> fd = openSocket("listen", address, true, &listenOn);
  if (!fd.ok()) return fd.error();
  // The reader of every connection is made now, while descriptors are likely free, rather than
  // in a burst of connections; one that cannot be made now is made by a later connection.
  (void)poller::get();
  return std::make_unique<Listener>(*fd, sockName(*fd), reads);
}

base::Result<std::unique_ptr<Conn>> Listener::Accept() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return base::Error(base::Sprintf("accept tcp %s: listener closed", addr_));
    accepting_++;
  }
  int fd;
  int err = 0;
  for (;;) {
    fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) break;
    err = errno;
    // A connection that was reset while waiting is not the listener's failure.
    if (err != EINTR && err != ECONNABORTED) break;
  }
  std::lock_guard<std::mutex> lock(mu_);
  accepting_--;
  if (closed_) {
    if (fd >= 0) ::close(fd);
    if (accepting_ == 0 && fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    return base::Error(base::Sprintf("accept tcp %s: listener closed", addr_));
  }
  if (fd < 0) return base::Error(base::Sprintf("accept tcp %s: %s", addr_, errnoText(err)));
  return newTCPConn(fd, reads_);
}

bool Listener::Closed() {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

void Listener::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  closed_ = true;
  // On Linux closing alone does not wake a thread blocked in accept; shutting down does.
  ::shutdown(fd_, SHUT_RDWR);
  if (accepting_ == 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Listener::~Listener() {
  Close();
  // An Accept still waiting now would outlive the listener: its owner must end it first.
}

}  // namespace transport
