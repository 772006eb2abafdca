/*
 * Sends commands through Arena::applyCommand on a small arena and compares the whole answer, flag
 * and refusal text, with the expected one. State behind the answer is then read straight from the
 * ship, the pilot record or the session. Each test builds its own Cmds, so nothing carries over
 * between tests. Within a test the order matters: money, hulls, benching and failed logins left by
 * one command are what the next one meets.
 */
#include "server/command.h"

#include <gtest/gtest.h>

#include "server/testing.h"

namespace server {
namespace {

using Answer = std::pair<bool, std::string>;

// An arena with the local player's pipe session (admin) and a remote human's TCP session.
struct Cmds {
  std::unique_ptr<Arena> a = testing::build(testing::baseConfig());
  // Neither is an element of a->sessions: applyCommand takes its session by reference, so a test
  // moves one into the list only when a command has to find it there.
  session pipe, wire;
  sim::Ship* remote = nullptr;

  Cmds() {
    pipe.admin = true;
    pipe.joined = true;
    // Rights over a ship rest on this match of IDs, so pipe commands the local player's ship and
    // wire only Ann's.
    pipe.shipID = a->playerID;
    remote = &a->lm.AddHuman("Ann", 0);
    wire.joined = true;
    wire.wire = true;
    wire.shipID = remote->ID;
  }
  Answer run(session& s, protocol::Command c) { return a->applyCommand(s, c); }
  sim::Ship& player() { return *a->Player(); }
  // Throws instead of returning null, so a configuration without bots ends the test here and not
  // at a bad reference later.
  sim::Ship& firstBot() {
    for (auto& s : a->world.Ships)
      if (s->IsBot) return *s;
    throw std::logic_error("no bot");
  }
};

Answer failed(const char* text) { return {false, text}; }
const Answer kOK{true, ""};

TEST(Commands, RightsAndUnknownKinds) {
  Cmds t;
  // The gaps are deliberate: 14, 18 and 22 are open to every session. No ShipID is needed, as
  // rights are tested before any target is looked at.
  for (uint8_t k : {6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 19, 20, 21, 23}) {
    EXPECT_EQ(t.run(t.wire, {.Kind = k}), failed("admins only")) << int(k);
  }
  EXPECT_EQ(t.run(t.wire, {.Kind = 0}), failed("unknown command"));
  // 0 and 24 lie just outside the valid 1 to 23. Neither is a reserved kind, so even a session
  // without admin rights hears "unknown command" and not "admins only".
  EXPECT_EQ(t.run(t.wire, {.Kind = 24}), failed("unknown command"));
  EXPECT_EQ(t.run(t.pipe, {.Kind = 30}), failed("unknown command"));
}

TEST(Commands, Teams) {
  Cmds t;
  const uint64_t bot = t.firstBot().ID;
  EXPECT_EQ(t.run(t.wire, {.Kind = 5, .ShipID = t.remote->ID, .Freq = 7}), kOK);
  EXPECT_EQ(t.remote->Freq, 7);
  EXPECT_EQ(t.run(t.wire, {.Kind = 5, .ShipID = t.remote->ID, .Freq = 100}), failed("freq out of range"));
  // The range is tested before the rights: the same bot with a valid freq answers "admins only" on
  // the next line.
  EXPECT_EQ(t.run(t.wire, {.Kind = 5, .ShipID = bot, .Freq = -1}), failed("freq out of range"));
  EXPECT_EQ(t.run(t.wire, {.Kind = 5, .ShipID = bot, .Freq = 3}), failed("admins only"));
  EXPECT_EQ(t.run(t.wire, {.Kind = 5, .ShipID = 999, .Freq = 3}), failed("no such ship"));
  EXPECT_EQ(t.run(t.pipe, {.Kind = 5, .ShipID = bot, .Freq = 3}), kOK);
}

TEST(Commands, ItemsAndHulls) {
  Cmds t;
  const uint64_t bot = t.firstBot().ID;
  const auto& guns = t.a->catalog.Items("Gun");
  // Indices are looked up by name, so the test does not depend on the order of the catalog's list.
  int64_t beam = -1, shredder = -1;
  for (size_t i = 0; i < guns.size(); i++) {
    if (guns[i].Name == "Beam Array") beam = static_cast<int64_t>(i);
    if (guns[i].Name == "Shredder") shredder = static_cast<int64_t>(i);
  }
  protocol::Command buy{.Kind = 3, .ShipID = t.remote->ID, .Cat = "Gun", .Idx = beam};
  EXPECT_EQ(t.run(t.wire, buy), failed("refused (credits or signature)"));
  // Exactly the price: the purchase that was refused a line earlier now succeeds and leaves 0.
  t.a->lm.pilotOf(*t.remote)->money = 400;
  EXPECT_EQ(t.run(t.wire, buy), kOK);
  EXPECT_EQ(t.a->lm.pilotOf(*t.remote)->money, 0);
  // Admin rights do not reach another human's ship; they do reach bots.
  EXPECT_EQ(t.run(t.pipe, buy), failed("not your ship"));
  EXPECT_EQ(t.run(t.wire, {.Kind = 4, .ShipID = bot, .Cat = "Gun"}), failed("not your ship"));
  EXPECT_EQ(t.run(t.pipe, {.Kind = 3, .ShipID = bot, .Cat = "Gun", .Idx = beam}), kOK);
  EXPECT_EQ(t.run(t.pipe, {.Kind = 4, .ShipID = bot, .Cat = "Gun"}), kOK);
  EXPECT_EQ(t.a->lm.LoadoutFor(*t.a->world.FindShip(bot)).count("Gun"), 0u);
  EXPECT_EQ(t.run(t.pipe, {.Kind = 3, .ShipID = 999, .Cat = "Gun"}), failed("no such ship"));
  // Beyond the list, or an item the hull may not carry (the Shredder on the weasel).
  for (protocol::Command c : {protocol::Command{.Kind = 3, .ShipID = t.remote->ID, .Cat = "Gun", .Idx = 999},
                              protocol::Command{.Kind = 3, .ShipID = t.remote->ID, .Cat = "Nope", .Idx = 0}}) {
    EXPECT_EQ(t.run(t.wire, c), failed("item not legal for this hull"));
  }
  // Set through the manager, which asks for neither ownership nor credits; the pilot's money stays
  // 0 for the refusals below.
  t.a->lm.SetShipType(*t.remote, *t.a->lm.LoadoutByHull("weasel"));
  EXPECT_EQ(t.run(t.wire, {.Kind = 3, .ShipID = t.remote->ID, .Cat = "Gun", .Idx = shredder}),
            failed("item not legal for this hull"));

  // Hulls: buy, then fly.
  EXPECT_EQ(t.run(t.wire, {.Kind = 1, .Hull = "spider"}), failed("hull not owned"));
  EXPECT_EQ(t.run(t.wire, {.Kind = 1, .Hull = "zeppelin"}), failed("unknown hull"));
  EXPECT_EQ(t.run(t.wire, {.Kind = 2, .Hull = "zeppelin"}), failed("unknown hull"));
  EXPECT_EQ(t.run(t.wire, {.Kind = 2, .Hull = "spider"}), failed("not enough credits"));
  t.a->lm.pilotOf(*t.remote)->money = 5500;
  EXPECT_EQ(t.run(t.wire, {.Kind = 2, .Hull = "spider"}), kOK);
  // Buying only adds the hull to those owned; the ship keeps flying the weasel until command 1
  // equips the other.
  EXPECT_EQ(t.remote->HullType, "weasel");
  EXPECT_EQ(t.run(t.wire, {.Kind = 1, .Hull = "spider"}), kOK);
  EXPECT_EQ(t.remote->HullType, "spider");
}

TEST(Commands, BenchedSpectatorChangingHullRespawns) {
  Cmds t;
  EXPECT_EQ(t.run(t.pipe, {.Kind = 14, .Benched = true}), kOK);
  EXPECT_EQ(t.player().Freq, -1);
  t.player().Pos = {1500, 1200};  // where spectating began, far from both spawn points
  t.player().Energy = 1;
  // Ownership is put in directly, since command 1 refuses a hull the pilot does not own.
  t.a->lm.pp()->ownedHulls.insert("javelin");
  EXPECT_EQ(t.run(t.pipe, {.Kind = 1, .Hull = "javelin"}), kOK);
  EXPECT_EQ(t.player().HullType, "javelin");
  const sim::Vec2 at = t.player().Pos;
  // Either spawn point will do, as the test does not fix which one is picked. Both differ from
  // 1500,1200, so a match proves that the ship was moved.
  EXPECT_TRUE((at == sim::Vec2{100, 100}) || (at == sim::Vec2{300, 300})) << at.X << "," << at.Y;
  // Energy was set to 1 above, so a full value shows that the hull change refilled it.
  EXPECT_EQ(t.player().Energy, t.player().Stats.MaxEnergy);
  EXPECT_FALSE(t.player().Alive);  // not a frozen live ship while benched
  EXPECT_TRUE(t.player().Benched);
  EXPECT_EQ(t.run(t.pipe, {.Kind = 14, .Benched = false}), kOK);
  EXPECT_TRUE(t.player().Alive);
  EXPECT_FALSE(t.player().Benched);
  EXPECT_EQ(t.player().Pos, at);  // back in play at the spawn point
}

TEST(Commands, Bots) {
  Cmds t;
  sim::Ship& bot = t.firstBot();
  const uint64_t id = bot.ID;
  EXPECT_EQ(t.run(t.pipe, {.Kind = 6, .ShipID = id, .Persona = "Sniper"}), kOK);
  EXPECT_EQ(bot.Persona.Name, "Sniper");
  // An unknown persona is no failure: the command succeeds and the bot falls back to Balanced.
  EXPECT_EQ(t.run(t.pipe, {.Kind = 6, .ShipID = id, .Persona = "Nobody"}), kOK);
  EXPECT_EQ(bot.Persona.Name, "Balanced");
  EXPECT_EQ(t.run(t.pipe, {.Kind = 6, .ShipID = t.remote->ID}), failed("not a bot"));
  EXPECT_EQ(t.run(t.pipe, {.Kind = 7, .ShipID = id, .Hull = "x"}), failed("unknown hull"));
  EXPECT_EQ(t.run(t.pipe, {.Kind = 7, .ShipID = id, .Hull = "terrier"}), kOK);
  EXPECT_EQ(bot.HullType, "terrier");
  // Command 8 flips the bench state and carries no wanted value; the bot was in play, so one call
  // benches it.
  EXPECT_EQ(t.run(t.pipe, {.Kind = 8, .ShipID = id}), kOK);
  EXPECT_TRUE(bot.Benched);
  EXPECT_FALSE(bot.Alive);
  EXPECT_EQ(t.run(t.pipe, {.Kind = 21, .ShipID = id, .Value = 0.5}), kOK);
  EXPECT_TRUE(t.a->lm.botProg.at(id).manual);
  EXPECT_EQ(t.run(t.pipe, {.Kind = 20, .ShipID = id}), kOK);
  EXPECT_FALSE(t.a->lm.botProg.at(id).manual);
  // A missing ship gets the same answer as a human's, because the handler's bot pointer is null
  // for both.
  EXPECT_EQ(t.run(t.pipe, {.Kind = 20, .ShipID = 999}), failed("not a bot"));

  while (t.a->lm.BotCount() < loadout::Manager::kMaxBots) t.a->lm.AddBot();
  // At the limit the command still answers ok, and the count checked next shows that nothing was
  // added.
  EXPECT_EQ(t.run(t.pipe, {.Kind = 9}), kOK);
  EXPECT_EQ(t.a->lm.BotCount(), loadout::Manager::kMaxBots);
  while (t.a->lm.BotCount() > 0) EXPECT_EQ(t.run(t.pipe, {.Kind = 10}), kOK);
  EXPECT_EQ(t.run(t.pipe, {.Kind = 10}), failed("no bot to remove"));
}

TEST(Commands, AdminLogin) {
  Cmds t;
  // No start path configures a key: every attempt is refused and none counts.
  for (const char* key : {"", "guess"}) {
    EXPECT_EQ(t.run(t.wire, {.Kind = 22, .Text = key}), failed("admin disabled on this server"));
  }
  // An unconfigured login returns before the counter is touched, so these attempts use up none of
  // the five.
  EXPECT_EQ(t.wire.adminTries, 0);
  EXPECT_EQ(t.run(t.pipe, {.Kind = 22}), kOK);  // already admin

  t.a->adminKey = "s3cret";
  for (int i = 0; i < 5; i++) EXPECT_EQ(t.run(t.wire, {.Kind = 22, .Text = "s3cre"}), failed("wrong admin key"));
  // The right key on the sixth attempt: the counter stands at 5, and the limit is tested before
  // the key is compared.
  EXPECT_EQ(t.run(t.wire, {.Kind = 22, .Text = "s3cret"}), failed("too many attempts"));
  EXPECT_FALSE(t.wire.admin);

  // Attempts are counted per session, so a new one starts at zero and the right key is accepted at
  // once.
  session fresh;
  EXPECT_EQ(authAdmin(fresh, "s3cret", "s3cret"), kOK);
  EXPECT_TRUE(fresh.admin);
}

TEST(Commands, GrantAndResets) {
  Cmds t;
  EXPECT_EQ(t.run(t.pipe, {.Kind = 15}), failed("test grant disabled on this server"));
  t.a->allowGrant = true;
  EXPECT_EQ(t.run(t.pipe, {.Kind = 15}), kOK);
  EXPECT_EQ(t.a->lm.pp()->money, 1000);
  t.a->lm.pilotOf(*t.remote)->money = 77;
  // Leaves wire as the only listed session, so that the reset meets Ann's pilot and not the local
  // player's. After the move t.wire is not used again; her ship is still reached through t.remote.
  t.a->sessions.clear();
  t.a->sessions.push_back(std::move(t.wire));
  EXPECT_EQ(t.run(t.pipe, {.Kind = 23}), kOK);
  EXPECT_EQ(t.a->lm.pilotOf(*t.remote)->money, 0);
  EXPECT_EQ(t.a->lm.pp()->money, 1000);  // the player's own session did not join here
  // Unlike command 23 just before, this reset does reach the local player's pilot, whose 1000 goes
  // to 0.
  EXPECT_EQ(t.run(t.pipe, {.Kind = 16}), kOK);
  EXPECT_EQ(t.a->lm.pp()->money, 0);
}

}  // namespace
}  // namespace server
