/*
 * Fallbacks for connections that have no queue, writer or reader thread of their own. The richer
 * sends step down to the plain ones, the hooks are ignored, and the measures answer zero.
 */
#include "transport/conn.h"

#include <utility>

namespace transport {

base::Status Conn::SendFinished(Delivery d, std::vector<uint8_t> msg, FinishFn finish) {
  if (IsClosed()) return base::Error(kClosedText);
  // finish runs at once on the caller's thread, and only while open; its refusal drops the message
  // yet returns Ok.
  if (finish != nullptr && !finish(msg)) return base::Ok();
  return d == Delivery::Reliable ? SendReliable(msg) : SendUnreliable(msg);
}

base::Status Conn::SendReplaceable(std::vector<uint8_t> msg, MergeFn, Due) {
  return SendUnreliable(msg);
}

base::Status Conn::SendSpliced(std::vector<uint8_t> msg, MergeFn merge, Due due, SpliceFn, Due) {
  // The call is virtual, so a class that overrides only SendReplaceable gets spliced messages
  // there too.
  return SendReplaceable(std::move(msg), merge, std::move(due));
}

std::optional<std::vector<uint8_t>> Conn::TryRecvCarried(std::vector<std::vector<uint8_t>>& carried) {
  carried.clear();
  return TryRecv();
}

void Conn::SetDroppable(DroppableFn, MergeFn) {}

void Conn::SetFirstCheck(FirstFn) {}

std::chrono::nanoseconds Conn::SendBehind() { return std::chrono::nanoseconds(0); }

std::chrono::nanoseconds Conn::ShownBehind() { return std::chrono::nanoseconds(0); }

std::chrono::nanoseconds Conn::QueuedFor() { return std::chrono::nanoseconds(0); }

bool Conn::ReliableTaken() { return false; }
Arrived Conn::Arrival() { return {}; }

Taken Conn::TakenIn() { return {}; }

std::string Conn::CloseReason() { return IsClosed() ? "connection closed" : ""; }

bool IsLocal(const Conn& c) {
  // Conn and LocalConn are unrelated bases, so only a runtime cast can find the second; it gives
  // null without one.
  const auto* l = dynamic_cast<const LocalConn*>(&c);
  return l != nullptr && l->Local();
}

}  // namespace transport
