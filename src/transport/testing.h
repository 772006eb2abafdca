// Shared by tests that play a TCP peer by hand: a plain socket, to write broken or slow frames
// or to stall a writer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transport/conn.h"
#include "transport/tcp.h"

namespace transport::testing {

// A blocking socket connected to the loopback port of addr ("127.0.0.1:port").
inline int RawConnect(const std::string& addr) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1))));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

// A plain socket listening on a free loopback port, its address in addr; a receive buffer of
// rcvbuf bytes when not 0 (a small one stalls the writer of whoever dials it early).
inline int RawListen(std::string& addr, int rcvbuf = 0) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  addr = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  return fd;
}

// A connection dialled to a plain socket on loopback that the test reads, or leaves unread, by
// hand; a receive buffer of rcvbuf bytes as RawListen's.
struct RawPeer {
  int listenFd = -1, fd = -1;
  std::unique_ptr<Conn> conn;
  explicit RawPeer(int rcvbuf = 0) {
    std::string addr;
    listenFd = RawListen(addr, rcvbuf);
    auto dialed = Dial(addr);
    EXPECT_TRUE(dialed.ok());
    if (dialed.ok()) conn = std::move(*dialed);
    fd = accept(listenFd, nullptr, nullptr);
    EXPECT_GE(fd, 0);
  }
  ~RawPeer() {
    if (conn) conn->Close();
    if (fd >= 0) close(fd);
    close(listenFd);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
};

// A connection that reads as one over the network (it has no Local), around another (a pipe's
// end) that carries the messages, whole: what has arrived is the test's to say, a frame still
// arriving included.
struct ToldArrivals final : Conn {
  std::unique_ptr<Conn> inner;
  Arrived arrived;
  explicit ToldArrivals(std::unique_ptr<Conn> c) : inner(std::move(c)) {}
  void Close() override { inner->Close(); }
  bool IsClosed() override { return inner->IsClosed(); }
  base::Status SendReliable(std::span<const uint8_t> m) override { return inner->SendReliable(m); }
  base::Status SendUnreliable(std::span<const uint8_t> m) override { return inner->SendUnreliable(m); }
  std::optional<std::vector<uint8_t>> TryRecv() override { return inner->TryRecv(); }
  Arrived Arrival() override { return arrived; }
  // n more bytes of a frame of len, read now.
  void arrive(uint64_t n, uint64_t len) {
    arrived.Bytes += n;
    arrived.FrameLen = len;
    arrived.FrameHave = std::min(arrived.FrameHave + n, len);
    arrived.At = std::chrono::steady_clock::now();
  }
};

}  // namespace transport::testing
