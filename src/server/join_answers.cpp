#include "server/join_answers.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "protocol/messages.h"
#include "recordstream/primitives.h"
#include "server/snapshot_frames.h"

namespace server {
namespace {

constexpr size_t kHeader = 2;  // version, compression flag
// Field numbers, counted from 1: ServerMsg's Kind and JoinAck; the answer's ShipID, Token, Admin,
// Hosted and Map, the fields that come before the map's bytes.
constexpr uint64_t kKindField = 1, kJoinAckField = 2;
constexpr uint64_t kShipIDField = 1, kTokenField = 2, kAdminField = 3, kHostedField = 4, kMapField = 5;

bool getUint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
  return recordstream::GetUint(p, end, v) == recordstream::GetStatus::Ok;
}

// Where the parts of a plain join answer envelope are: its value message's count, the body after
// it, and the map record.
struct answerLayout {
  size_t countAt = 0, bodyAt = 0, mapAt = 0;
};

std::optional<answerLayout> layoutOf(std::span<const uint8_t> env) {
  if (env.size() <= kHeader || env[1] != 0) return std::nullopt;
  const uint8_t* const begin = env.data();
  const uint8_t* const end = begin + env.size();
  const uint8_t *countAt = nullptr, *body = nullptr;
  if (!valueMessage(begin, end, countAt, body)) return std::nullopt;
  const uint8_t* p = body;
  uint64_t id = 0, d = 0, v = 0, field = 0;
  (void)getUint(p, end, id);  // the value message's type, read already
  // ServerMsg: the kind, then the answer record.
  if (!getUint(p, end, d) || d != kKindField || !getUint(p, end, v) || !getUint(p, end, d) ||
      d != kJoinAckField - kKindField) {
    return std::nullopt;
  }
  // The answer: the fields before the map that are not left out, then the map's delta.
  for (;;) {
    if (!getUint(p, end, d) || d == 0) return std::nullopt;
    field += d;
    if (field == kMapField) break;
    if (field == kTokenField) {
      if (!getUint(p, end, v) || v > static_cast<uint64_t>(end - p)) return std::nullopt;
      p += v;
    } else if (field == kShipIDField || field == kAdminField || field == kHostedField) {
      if (!getUint(p, end, v)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return answerLayout{static_cast<size_t>(countAt - begin), static_cast<size_t>(body - begin),
                      static_cast<size_t>(p - begin)};
}

base::Error badLayout() { return base::Error("join answer: unexpected layout"); }

// What the map's encoding may take, from above: three bytes a tile, a few dozen a rectangle.
size_t estimatedBytes(const snapshot::MapInfo& m) {
  const size_t rects = m.Obstacles.size() + m.Asteroids.size() + m.SafeZones.size() + m.HillZones.size();
  return 3 * m.TileGrid.size() + m.Tileset.size() + 40 * rects + 100 * m.Wormholes.size() + 256;
}

// A joiner's answer from its own part and the map's, or why the map's could not be made.
base::Result<std::vector<uint8_t>> answerOf(std::span<const uint8_t> own,
                                            const base::Result<std::shared_ptr<const mapPart>>& part) {
  if (!part.ok()) return part.error();
  return assembleAnswer(own, **part);
}

}  // namespace

base::Result<std::shared_ptr<const mapPart>> encodeMapPart(snapshot::MapInfo m) {
  protocol::ServerMsg msg;
  msg.Kind = protocol::ServerJoinAck;
  msg.JoinAck = std::make_shared<protocol::JoinAck>();
  std::vector<uint8_t> empty, full;
  if (base::Status st = protocol::EncodeServerTo(msg, false, empty); !st.ok()) return st.error();
  msg.JoinAck->Map = std::move(m);
  base::Status st = protocol::EncodeServerTo(msg, false, full);
  msg.JoinAck.reset();  // the map's lists go before the copies below
  if (!st.ok()) return st.error();
  const auto e = layoutOf(empty), f = layoutOf(full);
  if (!e || !f) return badLayout();
  // Both end alike after the map (the answer's other fields, empty in both) and may end their maps
  // alike too: what they share at the end is left where it is.
  size_t same = 0;
  const size_t most = std::min(empty.size() - e->mapAt, full.size() - f->mapAt);
  while (same < most && empty[empty.size() - 1 - same] == full[full.size() - 1 - same]) same++;
  auto part = std::make_shared<mapPart>();
  part->emptyBytes.assign(empty.begin() + static_cast<std::ptrdiff_t>(e->mapAt),
                          empty.end() - static_cast<std::ptrdiff_t>(same));
  full.resize(full.size() - same);
  full.erase(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(f->mapAt));
  part->bytes = std::move(full);
  return std::shared_ptr<const mapPart>(std::move(part));
}

base::Result<std::vector<uint8_t>> assembleAnswer(std::span<const uint8_t> own, const mapPart& part) {
  const auto l = layoutOf(own);
  const size_t emptyLen = part.emptyBytes.size();
  if (!l || own.size() - l->mapAt < emptyLen ||
      !std::equal(part.emptyBytes.begin(), part.emptyBytes.end(), own.begin() + static_cast<std::ptrdiff_t>(l->mapAt))) {
    return badLayout();
  }
  const size_t body = own.size() - l->bodyAt - emptyLen + part.bytes.size();
  std::vector<uint8_t> out;
  out.reserve(l->countAt + 9 + body);
  out.insert(out.end(), own.begin(), own.begin() + static_cast<std::ptrdiff_t>(l->countAt));
  recordstream::PutUint(out, body);
  out.insert(out.end(), own.begin() + static_cast<std::ptrdiff_t>(l->bodyAt),
             own.begin() + static_cast<std::ptrdiff_t>(l->mapAt));
  out.insert(out.end(), part.bytes.begin(), part.bytes.end());
  out.insert(out.end(), own.begin() + static_cast<std::ptrdiff_t>(l->mapAt + emptyLen), own.end());
  return out;
}

joinAnswers::~joinAnswers() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  if (th_.joinable()) th_.join();
}

void joinAnswers::setMap(snapshot::MapInfo m) {
  if (estimatedBytes(m) <= inline_) {
    auto part = encodeMapPart(std::move(m));
    std::lock_guard<std::mutex> lock(mu_);
    mapGen_++;
    mapIn_.reset();
    part_ = std::move(part);
    encoded_++;
  } else {
    std::lock_guard<std::mutex> lock(mu_);
    mapGen_++;
    part_.reset();
    mapIn_ = std::move(m);
    startLocked();
  }
  wake_.notify_one();
}

std::shared_ptr<joinTicket> joinAnswers::request(std::vector<uint8_t> own) {
  auto t = std::make_shared<joinTicket>();
  std::unique_lock<std::mutex> lock(mu_);
  if (part_ && (!part_->ok() || (**part_)->bytes.size() <= inline_)) {
    // Made here: nobody else sees the ticket yet.
    const auto part = *part_;
    lock.unlock();
    t->made = answerOf(own, part);
    return t;
  }
  t->own = std::move(own);
  queue_.push_back(t);
  startLocked();
  lock.unlock();
  wake_.notify_one();
  return t;
}

std::optional<base::Result<std::vector<uint8_t>>> joinAnswers::take(joinTicket& t) {
  std::lock_guard<std::mutex> lock(mu_);
  return std::exchange(t.made, std::nullopt);
}

base::Result<std::vector<uint8_t>> joinAnswers::wait(joinTicket& t) {
  std::unique_lock<std::mutex> lock(mu_);
  made_.wait(lock, [&] { return t.made.has_value(); });
  return *std::exchange(t.made, std::nullopt);
}

uint64_t joinAnswers::mapsEncoded() const {
  std::lock_guard<std::mutex> lock(mu_);
  return encoded_;
}

void joinAnswers::startLocked() {
  if (!th_.joinable()) th_ = std::thread([this] { run(); });
}

void joinAnswers::run() {
  // Named, so that profiles and the host benchmark can tell what join answers cost.
  pthread_setname_np(pthread_self(), "join-answers");
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || mapIn_ || (part_ && !queue_.empty()); });
    if (stop_) return;
    if (mapIn_) {
      snapshot::MapInfo m = std::move(*mapIn_);
      mapIn_.reset();
      const uint64_t gen = mapGen_;
      lock.unlock();
      auto part = encodeMapPart(std::move(m));
      lock.lock();
      encoded_++;
      // A map set meanwhile replaces this one, encoded or being encoded.
      if (gen == mapGen_) part_ = std::move(part);
      continue;
    }
    std::shared_ptr<joinTicket> t = queue_.front().lock();
    queue_.pop_front();
    if (!t) continue;  // its session went
    const auto part = *part_;
    std::vector<uint8_t> own = std::move(t->own);
    lock.unlock();
    auto made = answerOf(own, part);
    own = {};
    lock.lock();
    t->made = std::move(made);
    made_.notify_all();
    // Its session may have gone meanwhile: the answer is freed, if it is, outside the lock.
    lock.unlock();
    t.reset();
    lock.lock();
  }
}

}  // namespace server
