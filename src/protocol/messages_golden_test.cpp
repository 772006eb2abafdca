// Stored messages of every kind, whose bytes were written once and are kept under testdata/: each
// decodes to exactly the values it was written with, and the same values encode to the same bytes.
// Every field of every record carries a value no other field of its record carries (flags are
// spread over several list entries so that any two differ somewhere), so two fields whose wire
// names are swapped in the field tables cannot pass: a round trip would not see it, since both
// of its ends share the swap. With VEXAL_WRITE_GOLDEN=1 the test writes the files again; only do
// that for a deliberate change of the wire format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "protocol/messages_wire.h"

namespace protocol {
namespace {

namespace fs = std::filesystem;
using recordstream::Kind;
using recordstream::Type;

// Values no two fields share: every call gives the next one.
struct Counter {
  // Number of the last draw. The stored files depend on the order of draws: adding, removing or
  // moving one in a builder shifts every later number of that message, and its stored file no
  // longer matches.
  int n = 0;
  // The first draw gives 1.25. A quarter is exact in binary, and the fraction keeps a float from
  // equalling any whole number drawn elsewhere.
  double f() { return ++n + 0.25; }
  // Negative, so signed fields also carry a sign: a third draw made here gives -3.
  int64_t i() { return -++n; }
  uint64_t u() { return static_cast<uint64_t>(++n); }
  // Values would repeat once n passes 255, so bytes have to be drawn early in a message. The
  // highest now is 63, the last tileset byte of the join answer.
  uint8_t u8() { return static_cast<uint8_t>(++n); }
  std::string s() { return "v" + std::to_string(++n); }
  sim::Vec2 v() {
    const double x = f();
    return {x, f()};
  }
  sim::Rect r() {
    const double x = f(), y = f(), w = f();
    return {x, y, w, f()};
  }
};

// Flag j of entry k: over three entries any two of up to eight flags differ at least once.
bool flag(int k, int j) { return ((j >> k) & 1) != 0; }

// Flag j is bit k of j, so entry 1 sets the third, fourth, seventh and eighth flags. Three
// entries, k from 0 to 2, are needed to tell all eight apart.
sim::Input input(int k) {
  return {flag(k, 0), flag(k, 1), flag(k, 2), flag(k, 3), flag(k, 4), flag(k, 5), flag(k, 6), flag(k, 7)};
}

// Takes 31 numbers from the counter. Its four flags use j from 0 to 3, whose two bits already
// differ within two entries, so callers that build only two records still tell them apart.
sim::ShipStats stats(Counter& c, int k) {
  sim::ShipStats s;
  s.MaxThrust = c.f();
  s.MaxSpeed = c.f();
  s.RotationSpeed = c.f();
  s.Radius = c.f();
  s.MaxEnergy = c.f();
  s.Recharge = c.f();
  s.BulletFireEnergy = c.f();
  s.BulletSpeed = c.f();
  s.BulletLife = c.f();
  s.FireCooldown = c.f();
  s.MultifireFireEnergy = c.f();
  s.MultifireCooldown = c.f();
  s.BombFireEnergy = c.f();
  s.ShrapnelMul = c.f();
  s.ShrapnelRate = c.i();
  s.ShrapnelLevel = c.i();
  s.BombSpeedFactor = c.f();
  s.BombCooldown = c.f();
  s.MaxMines = c.i();
  s.MineEnergy = c.f();
  s.MineDelay = c.f();
  s.BulletBounces = c.i();
  s.BombBounces = c.i();
  s.SingleFire = flag(k, 0);
  s.MuzzleForward = c.f();
  s.GunSep = c.f();
  s.MultifirePair = flag(k, 1);
  s.MultifireDrift = c.f();
  s.MultifireSpread = c.f();
  s.Multifire = flag(k, 2);
  s.BombShrapnel = flag(k, 3);
  s.AfterburnerEnergy = c.f();
  s.AfterburnerSpeed = c.f();
  s.AfterburnerThrust = c.f();
  s.MapZoom = c.i();
  return s;
}

// One ship takes 50 numbers, 31 of them for its stats. In the snapshot the three ships therefore
// have the IDs 21, 71 and 121.
snapshot::Ship ship(Counter& c, int k) {
  snapshot::Ship s;
  s.ID = c.u();
  s.Name = c.s();
  s.Pilot = c.s();
  s.HullType = c.s();
  s.PersonaName = c.s();
  s.Pos = c.v();
  s.Vel = c.v();
  s.Angle = c.f();
  s.Stats = stats(c, k);
  s.Control = input(k);
  // This follows the same pattern as Benched, which is harmless because the two belong to
  // different records and so to different field tables.
  s.Loadout.EnergyScanner = flag(k, 1);
  s.Energy = c.f();
  s.Alive = flag(k, 0);
  s.Benched = flag(k, 1);
  s.IsBot = flag(k, 2);
  s.Warped = flag(k, 3);
  s.RespawnTimer = c.f();
  s.Score = c.i();
  s.Bounty = c.i();
  s.Exp = c.i();
  s.GunLevel = c.i();
  s.BombLevel = c.i();
  s.BombProx = c.i();
  s.Freq = c.i();
  return s;
}

snapshot::World world(Counter& c) {
  snapshot::World w;
  w.Tick = c.u();
  w.AckSeq = static_cast<uint32_t>(c.u());
  w.Mode.Name = c.s();
  w.Mode.Status = c.s();
  w.Mode.Hill = c.r();
  w.Mode.Over = true;
  w.Mode.ResetIn = c.f();
  w.Mode.Winner = c.s();
  w.Mode.Target = c.i();
  w.Mode.Prize = c.i();
  for (int k = 0; k < 2; k++) {
    const int64_t freq = c.i();
    w.Mode.Standings.push_back({freq, c.i()});
  }
  for (int k = 0; k < 2; k++) {
    // The key is drawn in a statement of its own because the right side of an assignment is
    // evaluated before the left: inside the brackets it would get the later number. The entries
    // are 17 to -18 and 19 to -20.
    const uint64_t id = c.u();
    w.Mode.ShipLives[id] = c.i();
  }
  for (int k = 0; k < 3; k++) w.Ships.push_back(ship(c, k));
  for (int k = 0; k < 2; k++) {
    snapshot::Bullet b;
    b.ID = c.u();
    b.OwnerID = c.u();
    b.Pos = c.v();
    b.Vel = c.v();
    b.Level = c.i();
    b.Bounces = c.i();
    b.IsBomb = flag(k, 0);
    b.IsMine = flag(k, 1);
    b.IsShrapnel = flag(k, 2);
    w.Bullets.push_back(b);
  }
  for (int k = 0; k < 2; k++) {
    sim::Event e;
    // A plain counter number, 187 for the first event and 200 for the second. The value only has
    // to differ from its neighbours and need not name an event type.
    e.Type = static_cast<sim::EventType>(c.u());
    e.Pos = c.v();
    e.Vel = c.v();
    e.IsBomb = flag(k, 0);
    e.Level = c.i();
    e.Radius = c.f();
    e.Killer = c.s();
    e.Victim = c.s();
    e.ExpGained = c.i();
    e.MoneyReward = c.i();
    // flag(k, 0) is false for every k, so IsBomb is false and LowHealth true in both events.
    // Negating it is what keeps the two apart.
    e.LowHealth = !flag(k, 0);
    e.BombDir = c.v();
    w.Events.push_back(e);
  }
  return w;
}

snapshot::MapInfo mapInfo(Counter& c) {
  snapshot::MapInfo m;
  m.Width = c.f();
  m.Height = c.f();
  m.Wall = c.f();
  m.Bounce = c.f();
  // The lists of rectangles have different lengths, here 2 and 1, then 3 safe zones and 4 hill
  // zones, so two swapped lists already show as a difference in length. Braced lists evaluate left
  // to right, which fixes the number each rectangle gets.
  m.Obstacles = {c.r(), c.r()};
  m.Asteroids = {c.r()};
  m.SafeZone = c.r();
  m.SafeZones = {c.r(), c.r(), c.r()};
  m.HillZones = {c.r(), c.r(), c.r(), c.r()};
  for (int k = 0; k < 2; k++) {
    sim::Wormhole h;
    h.Pos = c.v();
    h.Radius = c.f();
    h.Dest = c.v();
    m.Wormholes.push_back(h);
  }
  m.Tileset = {c.u8(), c.u8(), c.u8()};
  m.TileGrid = {static_cast<uint16_t>(c.u()), static_cast<uint16_t>(c.u())};
  // Columns and rows are negative counter values that do not fit the two tiles above. The record
  // serves as data for the codec here, not as a usable map.
  m.GridCols = c.i();
  m.GridRows = c.i();
  m.GridTile = c.f();
  return m;
}

loadout::State pilotState(Counter& c) {
  loadout::State st;
  st.Money = c.i();
  st.OwnedHulls = {c.s(), c.s()};
  for (int k = 0; k < 2; k++) {
    loadout::LogEntry e;
    e.When = c.s();
    e.Unix = c.i();
    e.Session = c.i();
    e.Victim = c.s();
    e.Money = c.i();
    e.Exp = c.i();
    e.Death = flag(k, 0);
    // Death is false and Prize true in both entries, by the same negation as for the events of a
    // snapshot.
    e.Prize = !flag(k, 0);
    e.Credits = c.i();
    st.PilotLog.push_back(e);
  }
  for (int k = 0; k < 2; k++) {
    loadout::ShipState s;
    s.ID = c.u();
    s.Base.Stats = stats(c, k);
    s.Base.Gun = c.i();
    s.Base.Bomb = c.i();
    s.Base.Prox = c.i();
    for (int item = 0; item < 2; item++) {
      // Drawn before the assignment so that the category takes the lower number of the pair, as
      // with the ship lives.
      const std::string cat = c.s();
      s.Items[cat] = c.i();
    }
    s.Tier = c.f();
    s.TierTarget = c.f();
    s.Heat = c.f();
    s.Manual = flag(k, 0);
    st.Ships.push_back(s);
  }
  return st;
}

config::GameRules rules(Counter& c) {
  config::GameRules r;
  // Economy and Bots are filled by position, so each value goes to the member declared at that
  // place. Reordering members in the struct changes the expected values even when the wire names
  // stay the same.
  r.Economy = {c.f(), c.f(), c.f(), c.f(), c.i(), c.i(), c.i()};
  r.Prices.MinPrice = c.i();
  r.Prices.MaxPrice = c.i();
  r.Prices.SellFrac = c.f();
  r.Prices.ShipBasePrice = c.i();
  r.Prices.ShipPriceStep = c.i();
  const std::string cat = c.s();
  r.Prices.Bands[cat] = {c.i(), c.i()};
  r.Bots = {c.f(), c.f(), c.f(), c.f(), c.f(), c.f(), c.f()};
  return r;
}

// Each message builder starts its own counter, so a change in one message leaves the numbers of
// the others alone. Here the name is v1 and the token v2.
ClientMsg clientJoin() {
  Counter c;
  ClientMsg m{.Kind = ClientJoin};
  m.Join = std::make_shared<JoinReq>();
  m.Join->Name = c.s();
  m.Join->Token = c.s();
  return m;
}

ClientMsg clientInput() {
  Counter c;
  ClientMsg m{.Kind = ClientInput};
  m.Input = std::make_shared<InputMsg>(InputMsg{static_cast<uint32_t>(c.u()), input(1)});
  return m;
}

ClientMsg clientCmd() {
  Counter c;
  ClientMsg m{.Kind = ClientCmd};
  m.Cmd = std::make_shared<Command>();
  Command& k = *m.Cmd;
  k.Kind = c.u8();
  k.ShipID = c.u();
  k.Hull = c.s();
  k.Cat = c.s();
  k.Idx = c.i();
  k.Freq = c.i();
  k.Persona = c.s();
  // Benched and Team are the only flags of the record, and opposite values are enough to tell them
  // apart.
  k.Benched = true;
  k.Mode = c.s();
  k.Text = c.s();
  k.Team = false;
  k.Value = c.f();
  k.ModeTarget = c.i();
  k.ModePrize = c.i();
  return m;
}

ServerMsg serverJoinAck() {
  Counter c;
  ServerMsg m{.Kind = ServerJoinAck};
  m.JoinAck = std::make_shared<JoinAck>();
  JoinAck& a = *m.JoinAck;
  a.ShipID = c.u();
  a.Token = c.s();
  a.Admin = true;
  a.Hosted = false;
  // One counter runs on through map, rules, loadouts and pilot state, so an extra draw in mapInfo
  // also shifts everything built after it.
  a.Map = mapInfo(c);
  a.Rules = rules(c);
  for (int k = 0; k < 2; k++) {
    loadout::Loadout l;
    l.Name = c.s();
    l.Stats = stats(c, k);
    l.HullType = c.s();
    l.BombProx = c.i();
    a.Loadouts.push_back(l);
  }
  a.State = pilotState(c);
  return m;
}

ServerMsg serverSnapshot() {
  Counter c;
  ServerMsg m{.Kind = ServerSnapshot};
  m.Snapshot = std::make_shared<snapshot::World>(world(c));
  return m;
}

ServerMsg serverState() {
  Counter c;
  ServerMsg m{.Kind = ServerState};
  m.State = std::make_shared<loadout::State>(pilotState(c));
  return m;
}

ServerMsg serverResult() {
  Counter c;
  ServerMsg m{.Kind = ServerResult};
  m.Result = std::make_shared<CmdResult>();
  m.Result->Cmd = c.u8();
  m.Result->OK = true;
  m.Result->Msg = c.s();
  return m;
}

ServerMsg serverChat() {
  Counter c;
  ServerMsg m{.Kind = ServerChat};
  m.Chat = std::make_shared<ChatLine>();
  m.Chat->From = c.s();
  m.Chat->Text = c.s();
  m.Chat->Team = true;
  return m;
}

ServerMsg serverReject() {
  Counter c;
  ServerMsg m{.Kind = ServerReject};
  m.Reject = std::make_shared<RejectMsg>(RejectMsg{c.s()});
  return m;
}

// The paths, by wire names, where two values of one wire type differ. It walks the members by
// their offsets, which a swap of wire names leaves alone, so it compares every member listed.
void differences(const Type& t, const void* a, const void* b, const std::string& path,
                 std::vector<std::string>& out) {
  switch (t.kind) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
      // Compares the raw bytes, so floats must match bit for bit: 0.0 and -0.0 count as different,
      // which == would hide.
      if (std::memcmp(a, b, t.width) != 0) out.push_back(path);
      return;
    case Kind::String:
      if (*static_cast<const std::string*>(a) != *static_cast<const std::string*>(b)) out.push_back(path);
      return;
    case Kind::Bytes:
      if (*static_cast<const std::vector<uint8_t>*>(a) != *static_cast<const std::vector<uint8_t>*>(b)) {
        out.push_back(path);
      }
      return;
    case Kind::Record:
      for (const recordstream::Field& f : t.fields) {
        // The root path is empty, so a result reads like .Snapshot.Ships[0].Stats.MaxThrust.
        differences(f.type(), static_cast<const char*>(a) + f.offset, static_cast<const char*>(b) + f.offset,
                    path + "." + std::string(f.name), out);
      }
      return;
    case Kind::List:
    case Kind::Array: {
      // Lengths are compared first because elements are paired by index; with unequal lengths the
      // loop could read past the end of the shorter list.
      const size_t n = t.seq->size(a);
      if (n != t.seq->size(b)) {
        out.push_back(path + " (length)");
        return;
      }
      const char* da = static_cast<const char*>(t.seq->data(a));
      const char* db = static_cast<const char*>(t.seq->data(b));
      for (size_t i = 0; i < n; i++) {
        differences(t.elem(), da + i * t.seq->elem_size, db + i * t.seq->elem_size,
                    path + "[" + std::to_string(i) + "]", out);
      }
      return;
    }
    case Kind::Map: {
      using Entries = std::vector<std::pair<const void*, const void*>>;
      auto entries = [&](const void* m) {
        Entries e;
        // The callback is a plain function pointer and cannot capture, so the list travels through
        // ctx. Returning true keeps the walk going. The stored pointers outlive the callback, so
        // each must hand out addresses inside the map itself, as the item set table does.
        t.map->each(m, &e, [](void* ctx, const void* k, const void* v) {
          static_cast<Entries*>(ctx)->emplace_back(k, v);
          return true;
        });
        return e;
      };
      const Entries ea = entries(a), eb = entries(b);
      if (ea.size() != eb.size()) {
        out.push_back(path + " (size)");
        return;
      }
      // Entries are paired by position, which relies on both maps being walked in the same key
      // order. A differing key is reported as, for example, {0} key.
      for (size_t i = 0; i < ea.size(); i++) {
        const std::string at = path + "{" + std::to_string(i) + "}";
        differences(t.key(), ea[i].first, eb[i].first, at + " key", out);
        differences(t.elem(), ea[i].second, eb[i].second, at, out);
      }
      return;
    }
    case Kind::Pointer: {
      const void* pa = t.ptr->get(a);
      const void* pb = t.ptr->get(b);
      // Two absent members count as equal, which is the normal case for the members a message's
      // kind does not use. One present and one absent is a difference and must not reach the
      // recursion, which would read through null.
      if ((pa == nullptr) != (pb == nullptr)) {
        out.push_back(path + " (presence)");
      } else if (pa) {
        differences(t.elem(), pa, pb, path, out);
      }
      return;
    }
  }
}

template <class T>
std::vector<std::string> differences(const T& a, const T& b) {
  std::vector<std::string> out;
  differences(recordstream::TypeOf<T>(), &a, &b, "", out);
  return out;
}

// The path leads into the source tree, so a writing run replaces the stored files themselves.
fs::path goldenFile(const std::string& name) {
  return fs::path(VEXAL_SOURCE_DIR) / "src/protocol/testdata" / (name + ".msg");
}

// Only the exact value 1 turns writing on; unset, empty or any other text leaves the files
// untouched.
bool writingGolden() {
  const char* w = std::getenv("VEXAL_WRITE_GOLDEN");
  return w != nullptr && std::string_view(w) == "1";
}

// A file that cannot be opened gives an empty vector, which checkGolden reports as missing. Binary
// mode keeps line-end bytes from being translated.
std::vector<uint8_t> readGolden(const std::string& name) {
  std::ifstream f(goldenFile(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The stored message decodes to the values it was written with, and they encode to its bytes.
template <class Msg, class DecodeFn>
void checkGolden(const std::string& name, const Msg& want, DecodeFn decodeFn) {
  SCOPED_TRACE(name);
  // Encoded without compression, so the stored bytes do not depend on how a compressor packs them.
  auto plain = encode(want, false);
  ASSERT_TRUE(plain.ok()) << plain.error().Text();
  // The file is written before it is read back, so in a writing run the byte comparison below has
  // nothing older to compare with. The stream closes at the end of this block, before readGolden
  // opens the file.
  if (writingGolden()) {
    fs::create_directories(goldenFile(name).parent_path());
    std::ofstream f(goldenFile(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(plain->data()), static_cast<std::streamsize>(plain->size()));
  }
  const std::vector<uint8_t> stored = readGolden(name);
  ASSERT_FALSE(stored.empty()) << goldenFile(name) << " is missing";
  auto got = decodeFn(stored);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // With the wire names of Admin and Hosted swapped, the stored true would land in the wrong
  // member and both paths would be listed here.
  const std::vector<std::string> diff = differences(*got, want);
  EXPECT_TRUE(diff.empty()) << "fields that decode to another value: " << ::testing::PrintToString(diff);
  EXPECT_TRUE(*plain == stored) << "the same values encode to other bytes";
}

TEST(GoldenMessages, StoredMessagesCarryTheirValuesUnderTheirNames) {
  const std::pair<const char*, ClientMsg (*)()> client[] = {
      {"client-join", clientJoin}, {"client-input", clientInput}, {"client-cmd", clientCmd}};
  // A failed ASSERT leaves only checkGolden, so the remaining messages are still checked. A new
  // kind needs a row here and a stored file of the same name.
  for (const auto& [name, make] : client) checkGolden(name, make(), DecodeClient);
  const std::pair<const char*, ServerMsg (*)()> server[] = {
      {"server-joinack", serverJoinAck}, {"server-snapshot", serverSnapshot}, {"server-state", serverState},
      {"server-result", serverResult},   {"server-chat", serverChat},         {"server-reject", serverReject}};
  for (const auto& [name, make] : server) checkGolden(name, make(), DecodeServer);
}

}  // namespace
}  // namespace protocol
