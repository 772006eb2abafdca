/*
 * Checks the local save from its text form up to the running game. The first tests pass text
 * straight through EncodeSave and DecodeSave; most later ones drive a manager inside an Arena, or
 * a Loaded, which writes given text as the save file and loads it. State is compared through
 * snapshot, botSaveOf and ExportPilot rather than field by field where a whole record matters.
 * File writing happens on the writer's own thread, so a test that inspects the file after a save
 * or a reset first calls FlushSave or settle.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "loadout/manager.h"
#include "loadout/testing.h"

namespace loadout {
namespace {

using testing::catalog;
using testing::Fixture;
using testing::indexOf;
using testing::stockSet;

// The file's shape: keys in table order, map keys sorted, zero log fields left out, two-space
// indentation and no trailing newline.
TEST(SaveFile, Shape) {
  SaveState st;
  st.Version = 1;
  st.Money = 120;
  st.PlayerHull = "warbird";
  st.OwnedHulls = {"warbird"};
  st.PlayerLoadouts["warbird"] = {{"Gun", "Pea Shooter"}, {"Bomb", ""}};
  // The first entry gives Unix as 0 and the second leaves Unix, Session and Credits out; both must
  // produce no such key. Money and exp follow another rule: they are written even at zero, as the
  // second entry of the expected text shows.
  st.PilotLog = {LogEntry{.When = "21:07:45", .Unix = 0, .Session = 2, .Victim = "Vega", .Money = 120, .Exp = 3,
                          .Death = false, .Prize = false, .Credits = 120},
                 LogEntry{.When = "21:07:40", .Victim = "Rook", .Death = true}};
  const std::string want = R"({
  "version": 1,
  "money": 120,
  "player_exp": 0,
  "player_hull": "warbird",
  "owned_hulls": [
    "warbird"
  ],
  "player_loadouts": {
    "warbird": {
      "Bomb": "",
      "Gun": "Pea Shooter"
    }
  },
  "pilot_log": [
    {
      "when": "21:07:45",
      "session": 2,
      "victim": "Vega",
      "money": 120,
      "exp": 3,
      "credits": 120
    },
    {
      "when": "21:07:40",
      "victim": "Rook",
      "money": 0,
      "exp": 0,
      "death": true
    }
  ],
  "bots": null
})";
  EXPECT_EQ(EncodeSave(st), want);
  // Reading the expected text back proves that leaving keys out loses nothing: an absent log key
  // returns as zero or false, and a null "bots" returns as an unset optional, so the states
  // compare equal.
  base::Result<SaveState> back = DecodeSave(want);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(*back, st);

  // Turns both optional parts around: the bots are now set and the log is empty. In the local save
  // an empty log is null, while an account record writes it as an empty list.
  st.Bots = std::vector<botSave>{{"Vega", "javelin", "Ace", 3, 7, {{"Gun", "Phaser"}}}};
  st.PilotLog.clear();
  const std::string out = EncodeSave(st);
  EXPECT_NE(out.find(R"("pilot_log": null,)"), std::string::npos);
  EXPECT_NE(out.find(R"("bots": [
    {
      "pilot": "Vega",
      "hull": "javelin",
      "persona": "Ace",
      "freq": 3,
      "exp": 7,
      "loadout": {
        "Gun": "Phaser"
      }
    }
  ])"),
            std::string::npos)
      << out;
}

TEST(SaveFile, DecodeRefusesBadInput) {
  // Each text breaks one rule: malformed JSON, a top level that is not an object, or a value of
  // the wrong type. 9223372036854775808 is 2^63, one more than int64_t can hold, so it must be
  // refused rather than wrap to a negative number. Null is refused only as the whole document; as
  // a field's value it is accepted below.
  const char* bad[] = {
      "{",
      "[]",
      "null",
      R"({"money": "lots"})",
      R"({"money": 1.5})",
      R"({"money": 9223372036854775808})",
      R"({"owned_hulls": ["warbird", 2]})",
      R"({"player_loadouts": {"warbird": {"Gun": 3}}})",
      R"({"pilot_log": [{"death": 1}]})",
      R"({"bots": {}})",
      R"({"bots": [{"freq": "3"}]})",
  };
  for (const char* text : bad) EXPECT_FALSE(DecodeSave(text).ok()) << text;
  // Unknown keys are skipped, nulls read as zero, and a missing "bots" differs from an empty one.
  base::Result<SaveState> ok = DecodeSave(R"({"extra": {"x": [1]}, "money": null, "bots": []})");
  ASSERT_TRUE(ok.ok());
  ASSERT_TRUE(ok->Bots.has_value());
  EXPECT_TRUE(ok->Bots->empty());
  EXPECT_FALSE(DecodeSave("{}")->Bots.has_value());
}

// An arena after start-up: the initial bots captured, the save in use.
struct Arena : Fixture {
  Arena() {
    // The personas are set before CaptureInitial so that the captured records include them; the
    // ResetAll test compares the restored bots with those records.
    for (auto& s : world.Ships)
      if (s->IsBot) s->Persona = sim::PersonaByName("Sniper");
    m.CaptureInitial();
    m.SetLocalSave(true);
  }
};

TEST(Save, RoundTrip) {
  // These two outlive the first arena, so the second one shares nothing with it except the bytes
  // of the file.
  std::string saved;
  SaveState before;
  {
    Arena a;
    a.m.pp()->money = 10000;
    ASSERT_TRUE(a.m.BuyShipFor(*a.player, "spider"));
    a.m.EquipShip(*a.find("spider"));
    ASSERT_TRUE(a.m.BuyItem(*a.player, "Gun", a.m.LoadoutFor(*a.player).at("Gun") + 0));
    a.m.SellItem(*a.player, "Armor");
    a.player->Exp = 77;
    a.m.AwardKillTo(*a.player, 100, 5, "Vega");
    a.m.RandomizeItems(*a.bot);
    ASSERT_TRUE(a.m.FlushSave().ok());
    before = a.m.snapshot();
    saved = base::ReadFile(a.config.save()).value();
    // Unchanged state, unchanged file.
    ASSERT_TRUE(a.m.FlushSave().ok());
    EXPECT_EQ(base::ReadFile(a.config.save()).value(), saved);
    struct stat st {};
    ASSERT_EQ(::stat(a.config.save().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(base::FileExists(a.config.save() + ".tmp"));
  }
  Arena b;
  // The first write fails if the save's folder does not exist yet; only then does the right-hand
  // side create the folder and write again.
  ASSERT_TRUE(base::WriteFile(b.config.save(), saved).ok() || (base::MakeDirs(b.config.path + "/vexal").ok() &&
                                                               base::WriteFile(b.config.save(), saved).ok()));
  // The save has no key for the pilot's own session number, only for those of log entries, so Load
  // must leave the running one as it was.
  const uint64_t session = b.m.pp()->session;
  ASSERT_TRUE(b.m.Load().ok());
  EXPECT_EQ(b.m.snapshot(), before);
  EXPECT_EQ(b.player->HullType, "spider");
  EXPECT_EQ(b.m.pp()->session, static_cast<int64_t>(session));
  // The sold armour stays sold; the bots come back with their items.
  EXPECT_EQ(b.m.LoadoutFor(*b.player).count("Armor"), 0u);
  EXPECT_EQ(b.m.BotCount(), 2);
}

// Writes text as the save of a fresh arena and loads it.
struct Loaded : Arena {
  base::Status loaded;
  explicit Loaded(const std::string& text) {
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function, which a
    // constructor does not allow.
    EXPECT_TRUE(base::MakeDirs(config.path + "/vexal").ok());
    EXPECT_TRUE(base::WriteFile(config.save(), text).ok());
    // Cleared just before loading, so that whatever a test finds in Events was caused by Load.
    world.Events.clear();
    loaded = m.Load();
  }
};

TEST(Save, OlderFilesAndUnknownNames) {
  // No "Bomb" key: index 0 of the category (Salvo), as earlier versions read it; a missing
  // Equipment stays empty; a name the hull may not carry reads like a missing one.
  Loaded l(R"({"money": 10, "player_hull": "warbird", "owned_hulls": ["warbird"],
    "player_loadouts": {"warbird": {"Gun": "Pea Shooter", "Engine": "Retro Rockets", "Power": "Nope"},
                        "shark": {"Engine": "Asgard Engine"}}})");
  ASSERT_TRUE(l.loaded.ok()) << l.loaded.error().Text();
  const ItemSet& set = l.m.pp()->loadouts.at("warbird");
  EXPECT_EQ(set.at("Bomb"), 0);
  // Pins the catalog order that the check above relies on: index 0 means Salvo only while it is
  // the first bomb.
  EXPECT_EQ(catalog().Items("Bomb")[0].Name, "Salvo");
  EXPECT_EQ(set.count("Equipment"), 0u);
  EXPECT_EQ(set.at("Gun"), indexOf("Gun", "Pea Shooter"));
  EXPECT_EQ(set.at("Power"), 0);
  EXPECT_EQ(l.m.pp()->loadouts.at("shark").at("Engine"), 0);  // the shark may not carry Asgard
  EXPECT_EQ(l.m.pp()->money, 10);
  // The same hull as now: no hull change, no respawn; the bots stay without "bots".
  EXPECT_TRUE(l.world.Events.empty());
  EXPECT_EQ(l.m.BotCount(), 2);
}

TEST(Save, BotsListReplacesTheBots) {
  {
    Loaded l(R"({"bots": null})");
    EXPECT_EQ(l.m.BotCount(), 2);
  }
  {
    Loaded l(R"({"bots": []})");
    EXPECT_EQ(l.m.BotCount(), 0);
  }
  // Names resolve on hull 0 (no hull id for the key): only items every hull may carry.
  std::string everyHull;
  // Takes the first armour without a hull restriction, apart from the one excluded by name, so the
  // test does not depend on a particular item being unrestricted.
  for (const items::Item& it : catalog().Items("Armor"))
    if (it.ShipsAllowed.empty() && it.Name != "Ablative Armor" && everyHull.empty()) everyHull = it.Name;
  const std::string limited = "Phaser";
  // The expected fallback to gun 0 below only tests the hull rule while this gun is restricted to
  // certain hulls. The same name under "Bomb" covers the other case, an item that is not in the
  // category.
  ASSERT_FALSE(catalog().Items("Gun")[static_cast<size_t>(indexOf("Gun", limited))].ShipsAllowed.empty());
  Loaded l(R"({"bots": [{"pilot": "Zed", "hull": "nothing", "persona": "Who", "freq": 4, "exp": 9,
                           "loadout": {"Armor": ")" + everyHull + R"(", "Gun": "Phaser", "Bomb": "Phaser"}}]})");
  ASSERT_EQ(l.m.BotCount(), 1);
  const sim::Ship& z = *l.world.Ships.back();
  EXPECT_EQ(z.Pilot, "Zed");
  EXPECT_EQ(z.HullType, "warbird");          // unknown hull: the roster's first
  EXPECT_EQ(z.Persona.Name, "Balanced");     // unknown persona: the table's first
  EXPECT_EQ(z.Freq, 4);
  EXPECT_EQ(z.Exp, 9);
  const ItemSet& items = l.m.LoadoutFor(z);
  EXPECT_EQ(items.at("Armor"), indexOf("Armor", everyHull));
  EXPECT_EQ(items.at("Gun"), 0);
  EXPECT_EQ(items.at("Bomb"), 0);
  EXPECT_EQ(items.count("Equipment"), 0u);
  EXPECT_EQ(l.m.botProg.at(z.ID).lastKit, l.m.gearPower(z));
}

TEST(Save, BadFilesChangeNothing) {
  // The second text is valid JSON with a good "money" ahead of the bad "bots". Money staying 0
  // shows that nothing is applied until the whole file has been read.
  for (const char* text : {"{ not json", R"({"money": 10, "bots": "many"})"}) {
    Loaded l(text);
    EXPECT_FALSE(l.loaded.ok()) << text;
    EXPECT_EQ(l.m.pp()->money, 0);
    EXPECT_EQ(l.m.BotCount(), 2);
    // The next save overwrites the broken file.
    ASSERT_TRUE(l.m.FlushSave().ok());
    EXPECT_TRUE(DecodeSave(base::ReadFile(l.config.save()).value()).ok());
  }
}

TEST(Save, LongLogSurvives) {
  std::string saved;
  {
    Arena a;
    // The remainders mix zero and nonzero fields. Entry 0 has unix, session and credits all 0 but
    // death and prize true; entry 1 has those three at 1 and both flags false. The key checks at
    // the end depend on exactly these two.
    for (int i = 0; i < 500; i++) {
      a.m.pp()->pilotLog.push_back(LogEntry{.When = "01:02:03", .Unix = i % 2, .Session = i % 3,
                                            .Victim = "v" + std::to_string(i), .Money = i, .Exp = 1,
                                            .Death = i % 5 == 0, .Prize = i % 7 == 0, .Credits = i % 4});
    }
    ASSERT_TRUE(a.m.FlushSave().ok());
    saved = base::ReadFile(a.config.save()).value();
  }
  Loaded l(saved);
  ASSERT_TRUE(l.loaded.ok());
  ASSERT_EQ(l.m.pp()->pilotLog.size(), 500u);
  EXPECT_EQ(l.m.pp()->pilotLog[499].Victim, "v499");
  EXPECT_EQ(l.m.snapshot().PilotLog, DecodeSave(saved)->PilotLog);
  // Keys whose values are zero or false are left out.
  auto entry = [&](const std::string& victim) {
    // Cuts out one entry's text, from the last brace before the victim to the first one after it,
    // which works because log entries hold no nested objects. The quotes keep v1 from matching
    // v10.
    const size_t at = saved.find("\"" + victim + "\"");
    const size_t open = saved.rfind('{', at);
    return saved.substr(open, saved.find('}', at) - open);
  };
  for (const char* key : {"\"unix\"", "\"session\"", "\"credits\""}) EXPECT_EQ(entry("v0").find(key), std::string::npos);
  for (const char* key : {"\"death\"", "\"prize\""}) EXPECT_EQ(entry("v1").find(key), std::string::npos);
  // A positive check, so that the searches for absent keys cannot pass merely because the wrong
  // text was cut out.
  EXPECT_NE(entry("v1").find("\"unix\": 1"), std::string::npos);
}

TEST(Save, LegacyCopyAndReset) {
  Arena a;
  const std::string legacyDir = a.config.path + "/dravenholt";
  const std::string legacy = R"({"money": 777, "player_exp": 5})";
  ASSERT_TRUE(base::MakeDirs(legacyDir).ok());
  ASSERT_TRUE(base::WriteFile(legacyDir + "/save.json", legacy).ok());
  ASSERT_TRUE(a.m.Load().ok());
  EXPECT_EQ(a.m.pp()->money, 777);
  // Equal bytes show that the file was copied, not decoded and encoded again, which would have
  // added the other keys.
  EXPECT_EQ(base::ReadFile(a.config.save()).value(), legacy);  // byte for byte

  // A reset deletes the save, and the legacy pilot never comes back.
  a.m.ResetAll();
  // The writer's thread removes the file and leaves the reset marker, so the checks below hold
  // only after waiting for it.
  ASSERT_TRUE(a.settle().ok());
  EXPECT_FALSE(base::FileExists(a.config.save()));
  EXPECT_EQ(a.m.pp()->money, 0);
  EXPECT_FALSE(a.m.Load().ok());
  EXPECT_EQ(a.m.pp()->money, 0);
  EXPECT_FALSE(base::FileExists(a.config.save()));
}

TEST(Save, ResetAll) {
  Arena a;
  const std::vector<botSave> initial = a.m.initialBots;
  ASSERT_EQ(initial.size(), 2u);
  pilot& p = *a.m.pp();
  p.money = 9000;
  a.m.AwardKillTo(*a.player, 10, 1, "Vega");
  const int64_t session = p.session;
  ASSERT_TRUE(a.m.BuyShipFor(*a.player, "javelin"));
  a.m.EquipShip(*a.find("javelin"));
  a.player->Exp = 50;
  a.m.AddBots(3);
  a.m.ResetAll();
  EXPECT_EQ(a.player->HullType, "warbird");
  EXPECT_EQ(p.money, 0);
  EXPECT_TRUE(p.pilotLog.empty());
  EXPECT_EQ(p.session, session);
  EXPECT_EQ(p.ownedHulls, std::set<std::string>{"warbird"});
  EXPECT_EQ(p.loadouts.size(), 1u);
  EXPECT_EQ(a.m.LoadoutFor(*a.player), stockSet());
  EXPECT_EQ(a.player->Exp, 0);
  ASSERT_TRUE(a.settle().ok());
  EXPECT_FALSE(base::FileExists(a.config.save()));
  // The initial bots are back, as they were.
  std::vector<botSave> now;
  // The whole list is compared, so the three bots added above must also be gone.
  for (auto& s : a.world.Ships)
    if (s->IsBot) now.push_back(a.m.botSaveOf(*s));
  EXPECT_EQ(now, initial);
}

TEST(Save, AccountRecords) {
  Fixture f;
  sim::Ship& ann = f.m.AddHuman("Ann", 0);
  pilot& p = *f.m.pilotOf(ann);
  p.money = 4500;
  ASSERT_TRUE(f.m.BuyShipFor(ann, "javelin"));
  // The hull changes before the sale, so it is the javelin's loadout that loses its gun.
  f.m.SetShipType(ann, *f.find("javelin"));
  f.m.SellItem(ann, "Gun");
  f.m.AwardKillTo(ann, 30, 2, "Vega");
  // Set after the kill, so the exported value does not depend on the experience the kill awards.
  ann.Exp = 12;
  const PilotSave rec = f.m.ExportPilot(ann);
  // The 4500 credits plus 30 for the kill make 4530; the hull's price less anything the gun's sale
  // returns must therefore come to 4000.
  EXPECT_EQ(rec.Money, 530);
  EXPECT_EQ(rec.Hull, "javelin");
  EXPECT_EQ(rec.OwnedHulls, (std::vector<std::string>{"javelin", "warbird"}));
  EXPECT_EQ(rec.Loadouts.at("javelin").at("Gun"), "");
  EXPECT_EQ(rec.PilotLog.size(), 1u);
  // A bot has no pilot of its own to export, so the result is a default record.
  EXPECT_EQ(f.m.ExportPilot(*f.bot), PilotSave{});

  sim::Ship& bo = f.m.AddHuman("Bo", 0);
  f.m.ImportPilot(bo, rec);
  EXPECT_EQ(bo.HullType, "javelin");
  EXPECT_EQ(bo.Exp, 12);
  EXPECT_EQ(bo.Energy, bo.Stats.MaxEnergy);
  EXPECT_EQ(f.m.LoadoutFor(bo).count("Gun"), 0u);
  PilotSave back = f.m.ExportPilot(bo);
  EXPECT_EQ(back, rec);
  // An unknown hull leaves the ship on its own, which it then owns.
  PilotSave odd = rec;
  odd.Hull = "zeppelin";
  // The exported list already contains the warbird. Emptying it means the ownership checked below
  // can only come from the import itself.
  odd.OwnedHulls = {};
  sim::Ship& cy = f.m.AddHuman("Cy", 0);
  f.m.ImportPilot(cy, odd);
  EXPECT_EQ(cy.HullType, "warbird");
  EXPECT_TRUE(f.m.OwnsHullFor(cy, "warbird"));
}

TEST(Save, BenchedShipChangesHullAtASpawnPointWithoutComingAlive) {
  Fixture f;
  f.player->Benched = true;
  f.player->Alive = false;
  // A value well short of full, so that the refill on the hull change can be seen.
  f.player->Energy = 1;
  f.world.Events.clear();
  f.m.EquipShip(*f.find("spider"));
  EXPECT_EQ(f.player->HullType, "spider");
  EXPECT_FALSE(f.player->Alive);
  EXPECT_TRUE(f.player->Benched);
  EXPECT_EQ(f.player->Energy, f.player->Stats.MaxEnergy);
  ASSERT_EQ(f.world.Events.size(), 1u);  // respawned, where the spawn event says
  EXPECT_EQ(f.world.Events[0].Type, sim::EventSpawn);
  EXPECT_EQ(f.world.Events[0].Pos, f.player->Pos);
}

}  // namespace
}  // namespace loadout
