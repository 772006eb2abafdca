// The one game object the frame loop drives: the play screen, and inside it the front end
// (launcher), the in-game menus and the sound bank. Fields are grouped by the part of the game
// that owns their behaviour; the record is laid out once so later screens only add methods.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/rng.h"
#include "loadout/views.h"
#include "platform/color.h"
#include "platform/game.h"
#include "platform/image.h"
#include "platform/vector.h"
#include "render/effects.h"
#include "render/effects/draw_ceiling.h"
#include "render/hud/layout.h"
#include "render/launcher/cycles.h"
#include "render/launcher/hooks.h"
#include "render/launcher/layout.h"
#include "render/launcher/retry.h"
#include "render/launcher/style.h"
#include "render/map_renderer.h"
#include "render/projectile_budget.h"
#include "render/projectile_sprites.h"
#include "render/menu/menu.h"
#include "protocol/messages.h"
#include "sim/event.h"
#include "sound/sfx.h"
#include "sim/geom.h"
#include "sim/records.h"
#include "snapshot/mapinfo.h"
#include "snapshot/world.h"
#include "ui/hit.h"
#include "ui/kit.h"

namespace client {
class Client;
}
namespace items {
struct Catalog;
}

namespace render {

using platform::Color;

// Records the items page defines for itself; the game object only holds them.
struct resolvedLoadout;  // one set of statistics of the items page's stats column
struct itemsLayoutRec;   // the items page's geometry
struct itemCard;         // one category card of the items page
struct itemPopupGeom;    // the item popup's geometry
// The bots page's layout and one visible row of it (menu/bots_layout.h).
struct botsRects;
struct pilotRow;

// A line of the kill feed, newest last.
struct killMsg {
  std::string text;
  double life = 0;  // seconds left
  Color col;
};

// A chat line received from the server, newest last.
struct chatMsg {
  std::string from;
  std::string text;
  bool team = false;
  double life = 0;
};

// Key of the HUD's formatted-text cache.
struct hudKey {
  std::string format;
  int64_t a = 0, b = 0;
  auto operator<=>(const hudKey&) const = default;
};

// One clickable scoreboard row of the last drawn frame.
struct scoreRow {
  int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  uint64_t shipID = 0;
};

// A team's summed score for the scoreboard.
struct teamTotal {
  int64_t freq = 0;
  int64_t score = 0;
  int players = 0;
};

// Icon cache key of the item icons.
struct iconKey {
  std::string cat;
  int64_t idx = 0;
  int size = 0;
  auto operator<=>(const iconKey&) const = default;
};
// The running range of one measure over a category's items.
struct iconMinMax {
  double lo = 0, hi = 0;
  bool set = false;
  void add(double v) {
    if (!set) {
      lo = hi = v;
      set = true;
      return;
    }
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
};
// Per-category ranges the icon painter normalises by (ab, am, as: armour against bullets, bombs
// and shrapnel).
struct catRanges {
  iconMinMax rate, splash, energy, recharge, speed, thrust, burn, ab, am, as;
};

// v limited to [lo, hi]; the midpoint when hi < lo, so a map smaller than the view is centred.
double clamp(double v, double lo, double hi);
// Writes the image's pixels to a PNG file; a failure is one line on standard error.
void saveScreenshot(const platform::Image& img, const std::string& path);

// The widget kit's focus and dropdown state (openMenuDD, menuFocus, focusRect, kbNav, lastCurX,
// lastCurY) and its navKeys, runDropdowns, ddButton, drawFocusRing and drawOpenDropdown come with
// ui::KitState.

// The last positions of a plain bullet near the view, in a ring: a new one replaces the oldest
// in place.
struct bulletTrail {
  static constexpr int kPoints = 16;
  uint64_t id = 0;
  int n = 0;     // positions held
  int next = 0;  // where the next one goes
  sim::Vec2 pts[kPoints];
  // The j-th oldest position held (j < n).
  sim::Vec2 at(int j) const { return pts[(next - n + j + kPoints) % kPoints]; }
  void push(sim::Vec2 p) {
    pts[next] = p;
    next = (next + 1) % kPoints;
    n = std::min(n + 1, kPoints);
  }
};

class Game : public platform::Game, public ui::KitState {
 public:
  // newGame: the defaults every game object starts from.
  Game();
  ~Game() override;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Frame-loop entry points.
  base::Status Update() override;
  void Draw(const platform::Image& screen) override;
  platform::Size Layout(int outside_w, int outside_h) override;

  // newGame, attach, and the title card in local play only.
  static std::unique_ptr<Game> New(client::Client* cl, std::function<void(double)> pump);
  // Binds the object to a joined client; pump steps the local arena (empty for a remote game).
  void attach(client::Client* cl, std::function<void(double)> pump);
  // Runs the shutdown hook once.
  void Shutdown();

  // Options set by the application shell.
  void EnableScreenshot(const std::string& path, int frames);
  void SetShowStats(bool on) { showStats = on; }
  // Whether the window opens full screen, as the video page's switch shows it.
  void SetFullscreenShown(bool on) { fullscreen = on; }
  void SetInputRecorder(std::function<void(const sim::Input&)> rec) { recInput = std::move(rec); }
  void SetMaxRenderH(int h) { maxRenderH = h; }
  void SkipTitle() { titleScreen = false; }
  void SetShutdownHook(std::function<void()> hook) { onShutdown = std::move(hook); }

  // --- Ship lookups shared by every screen ---
  const snapshot::Ship* focusShip();
  const snapshot::Ship* controlledShip() const;
  const snapshot::Ship* playerShip() const;
  int botCount() const;

  // --- Frame composition and camera ---
  void updateCamera();
  void addBombShake(sim::Vec2 pos, double radius);
  bool onScreen(sim::Vec2 p, double margin) const;
  // The world point at the middle of the view: effects past a frame's ceiling are picked by
  // their distance from it.
  sim::Vec2 viewCentre() const { return {camX + viewW / 2, camY + viewH / 2}; }
  void drawBomb(const platform::Image& dst, const snapshot::Bullet& b, int level, float x, float y) const;
  void drawMine(const platform::Image& dst, const snapshot::Bullet& b, int level, float x, float y) const;
  void drawShrapnel(const platform::Image& dst, const snapshot::Bullet& b, int level, float x, float y) const;
  void drawPlainBullet(const platform::Image& dst, const snapshot::Bullet& b, int level, float x, float y) const;
  // Glows, mines, bombs, shrapnel and plain projectiles of the snapshot, within the budgets of
  // render/projectile_budget.h.
  void drawProjectiles(const platform::Image& dst);
  // Fills projPick for the snapshot and the view, unless it holds them already, and tells the
  // client which projectiles to move.
  void pickProjectiles();
  // The kTrailBudget best of the plain projectiles in projNear, into projPick.trails.
  void pickTrails();
  // The indices of the snapshot's bombs and mines, ascending, found once a snapshot: what the
  // bomb trails, the minimap and the mine count walk every update or frame, where a flood of
  // plain projectiles would cost each of them a pass over all.
  const std::vector<uint32_t>& bombsAndMines();
  void drawShipName(const platform::Image& dst, const snapshot::Ship& s);
  void drawHill(const platform::Image& dst);
  void maybeCaptureScreenshot(const platform::Image& frame);
  Color bgColor() const;

  // --- Hull art ---
  void drawShipFlame(const platform::Image& dst, const snapshot::Ship& s) const;
  void drawShipGlow(const platform::Image& dst, const snapshot::Ship& s) const;
  void drawShipSprite(const platform::Image& dst, const snapshot::Ship& s, Color team) const;

  // --- Per-tick update ---
  void advance();
  void refresh();
  void ageCosmetics(double dt);
  void updateBulletTrails();
  void updateThrustTimers();
  void syncElimination();
  sim::Input readInput();
  void panFreeCam();
  void updateChatInput();
  void sendChatLine(const std::string& line);
  void drainChat();
  void drainResults();
  void handleSpectatorClicks();
  void hostTick(double dt);
  void sendInput(const sim::Input& in);
  // Over the network, the last input sent again after kKeepAliveTicks updates without one, so a host never
  // drops a player who shops or spectates as silent.
  void keepAlive();
  void sendCmd(const protocol::Command& c);
  void showTip(const std::string& key, const std::string& text);
  void playUI(const platform::AudioBuffer& buf, double volume) const;
  void menuClick() const;
  bool buyItem(uint64_t ship, const std::string& cat, int64_t idx);
  bool buyShip(const std::string& hull);
  void resetAll();
  void resetServer();

  // --- Drawing helpers shared with the menus ---
  // The kit's hover test (off while the confirm dialog's hover block is set).
  bool hover(int minX, int minY, int maxX, int maxY) const;
  bool hover(const platform::Rect& r) const { return ui::hover(r); }

  // --- HUD, scoreboard, title card, notices and tips, minimap (render/hud) ---
  // Where the HUD's panels go this frame: from the view's size and what the frame shows.
  hud::layout hudLayout();
  // A chat line as shown, before wrapping: "[team] " for team lines, the sender, the text.
  static std::string chatLineText(const chatMsg& m);
  // The finished game's banner texts and size; empty title when the game is not over.
  struct bannerTexts {
    std::string title, prize, footer;
    int w = 0, h = 0;
  };
  bannerTexts banner() const;
  // The top-right panel with the scoreboard below it; the open menu draws it too.
  void drawStatsPanel(const platform::Image& dst);
  // The board at (x, y), w wide, ending above bottom: the rows that do not fit give way to a
  // count of them, and only the rows drawn are clicked.
  void drawScoreboard(const platform::Image& dst, double x, double y, double w,
                      double bottom = std::numeric_limits<double>::infinity());
  // Fills teamTotals (by ascending freq) and scoreOrder (indices into the snapshot's ships).
  void sortScoreboard();
  int64_t teamTotalOf(int64_t freq) const;
  // The red edge warning while the flown ship's energy fraction is below a quarter.
  void drawLowEnergyVignette(const platform::Image& dst, double fraction);
  // Formatted texts of one or two integers, cached by format and values.
  std::string hudf1(std::string_view format, int64_t a);
  std::string hudf2(std::string_view format, int64_t a, int64_t b);
  void hudStore(hudKey key, std::string text);
  // The ship's pilot name, else its name, else "this ship".
  static std::string pilotLabel(const snapshot::Ship& s);
  void drawShipEnergy(const platform::Image& dst, const snapshot::Ship& s);
  std::string gunBadge(const snapshot::Ship& s);
  std::string mineBadge(const snapshot::Ship& s);
  std::string bombBadge(const snapshot::Ship& s, const std::string& mines);
  // The name of the item the ship has equipped in a category; empty when none or unknown.
  std::string equippedName(const snapshot::Ship& s, std::string_view cat) const;
  // One row of the weapon panel with its row line at y.
  void drawWeaponRow(const platform::Image& dst, std::string_view label, int64_t level, const std::string& name,
                     const std::string& badge, int y);
  void drawComposeLine(const platform::Image& dst);
  // A typed "/admin" line with everything after the command word starred out.
  static std::string maskAdminInput(std::string_view line);
  // The minimap with the blink phase given (0 or 1); drawMinimap takes it from the wall clock.
  void drawMinimapPhase(const platform::Image& dst, int blink);

  // --- Event reactions, sounds, particles and debris (render/effects) ---
  // One simulation event's sounds, effects, shake, feed lines and flashes; unknown kinds do nothing.
  void reactTo(const sim::Event& e);
  // The buffer once at eventVolume(pos) x volume; nothing while muted or without a bank.
  void playSound(const platform::AudioBuffer& buf, sim::Vec2 pos, double volume);
  // 1 at the followed ship, falling to 0 at 1,700 px; 0 without a ship to follow.
  double eventVolume(sim::Vec2 pos);
  // One of the explosion sounds, drawn with rng; none without a bank.
  platform::AudioBuffer boomBuf();
  // The nearest alive ship within maxDist (a later one wins a tie), or none.
  const snapshot::Ship* shipAt(sim::Vec2 pos, double maxDist) const;
  // The team colour of the first dead ship within 1 px, else a pale red.
  Color shipColorAt(sim::Vec2 pos) const;
  // Lines the kill feed shows at most, the newest.
  static constexpr size_t kFeedLines = 6;
  void addKill(const std::string& killer, const std::string& victim);
  // A kill's reward flash for the own ship, or its death tip.
  void rewardOrDeath(const sim::Event& kill);
  // Bursts; none applies the cap, and each adds nothing past the burst ceilings.
  void spawnExplosion(Color col, bool isBomb, sim::Vec2 pos, sim::Vec2 vel, sim::Vec2 bombDir);
  void shedHullChip(sim::Vec2 pos, sim::Vec2 vel);
  void spawnSplatter(sim::Vec2 pos, sim::Vec2 vel);
  void spawnBombFlash(int64_t level, sim::Vec2 pos);
  void spawnBombHitFlash(bool lowHealth, sim::Vec2 pos);
  // Drops the oldest particles that are not the own ship's until kParticleCap remain.
  void capParticles();
  // A random outline of 5 to 8 points for a debris chunk, in units of its size.
  std::vector<sim::Vec2> chunkShape();
  std::vector<shard> splitShard(const shard& s);

  // --- Effects the update drives: events, engine sounds, exhaust, bomb trails, particles.
  void processEvents();
  void updateEngineSounds();
  void emitExhaust();
  void emitBombTrails();
  void stepParticles(double dt);
  void stepDebris(double dt);
  void drawParticles(const platform::Image& dst);
  void drawWaves(const platform::Image& dst);
  void drawSpawnFX(const platform::Image& dst);
  void drawDebris(const platform::Image& dst);
  bool showsSafetyLabel(const snapshot::Ship& s);
  void drawSafetyLabel(const platform::Image& dst, const snapshot::Ship& s);
  void drawEnergyLabel(const platform::Image& dst);
  void drawHUD(const platform::Image& dst);
  void drawModeHUD(const platform::Image& dst);
  void drawWeaponHUD(const platform::Image& dst);
  void drawKillFeed(const platform::Image& dst);
  void drawChat(const platform::Image& dst);
  void drawMinimap(const platform::Image& dst);
  void drawNotice(const platform::Image& dst);
  void drawTip(const platform::Image& dst);
  void drawRespawnCountdown(const platform::Image& dst);
  void drawStats(const platform::Image& dst, double frameMs);
  void drawTitle(const platform::Image& dst);
  void updateMenu();
  void drawMenu(const platform::Image& dst);
  void updateLauncher();
  void drawLauncher(const platform::Image& dst);

  // --- Launcher layout and backdrop (launcher/) ---
  lcLayout launcherLayout() const;
  lcConfirm lcConfirmRects() const;
  void setLauncherStyle(const std::string& name);
  void seedLauncherStars(int count);
  double lcBeat() const;
  void drawLauncherBackdrop(const platform::Image& dst);
  void drawLauncherButton(const platform::Image& dst, const platform::Rect& r, std::string_view label, bool disabled);

  // --- Launcher drawing and wordmark (launcher/) ---
  void drawLauncherHome(const platform::Image& dst, const lcLayout& l);
  void drawLauncherMP(const platform::Image& dst, int cx, const lcLayout& l);
  void drawLauncherConnect(const platform::Image& dst, int cx, const lcLayout& l);
  void drawLauncherHost(const platform::Image& dst, int cx, const lcLayout& l);
  void drawLauncherVersion(const platform::Image& dst, int cx) const;
  void drawLauncherConfirm(const platform::Image& dst);
  // With of > 0 the bar shows have of of arrived; else it animates.
  void drawLauncherLoading(const platform::Image& dst, int cx, const std::string& title, const std::string& sub,
                           uint64_t have = 0, uint64_t of = 0);
  void drawField(const platform::Image& dst, const platform::Rect& box, const std::string& value, bool focused,
                 std::string_view placeholder) const;
  void drawCycle(const platform::Image& dst, const platform::Rect& box, const std::string& value) const;
  void drawArrowChip(const platform::Image& dst, const platform::Rect& chip, std::string_view glyph, bool lit) const;
  void drawLauncherCycleList(const platform::Image& dst);
  void drawLoadingBar(const platform::Image& dst, int x, int y, uint64_t have = 0, uint64_t of = 0) const;
  // Builds lcTitle on first use; glow, wordmark and reflection centred on x with the top at top.
  void drawLauncherTitle(const platform::Image& dst, int x, int top);
  void drawTitleReflection(const platform::Image& dst, const platform::Image& mark, int left, int top, float alpha,
                           float frac) const;

  // --- Launcher: construction, pages and the hand-over to play ---
  static std::unique_ptr<Game> NewLauncher(std::shared_ptr<Launcher> hooks);
  bool needsUpdate() const;
  void pageSound() const;
  void goPage(int page);  // a page change clears the message line
  void handOver(LaunchResult r, bool remote);
  void keepToken(const client::Client& c);
  // Leaves a remote game whose server was lost for the connect page, showing lcLost.
  void backToLauncher();
  void launcherHome();
  void launcherMulti();
  void launcherConnect();
  void launcherHost();
  void openConnectPage(int focus);
  // The token field from the saved token of the address field's text.
  void loadToken();
  // A new pilot asked for and not made (the question cancelled, the connect failed or cancelled):
  // the field shows what is still kept for the address again.
  void showKeptToken();
  void syncToken();
  cycleSpec lcCycleSpec();
  std::vector<platform::Rect> lcOpenCells(const cycleSpec& s) const;
  int cycleHit(const platform::Rect& r, int open);
  void editFocusedField();
  void beginSingle();
  void beginHost();
  // A blank token field while a token is kept for the address asks first (replacing: asked).
  void beginConnect(bool replacing = false);
  // Stops waiting for a start or a join (Esc): a join is told to end and close its connection;
  // a start goes on and is shut down once it has started. Its result is never read.
  void cancelWait(bool connecting);
  // Between two asks of a join the host turned away while it flies the pilot: Esc, or the next ask.
  void waitToAskAgain();
  void initIcons();

  // --- In-game menu frame, main page, ships page and confirm dialogs (render/menu) ---
  // Rectangles of the open page for the current view width; recomputed on every call.
  menuRects menuLayout() const;
  // The ship the items page configures: configShipID's, else the followed, else the own ship.
  const snapshot::Ship* configTarget();
  bool isLanHost() const;
  bool ownsHull(const std::string& hull) const;
  // Asks for the own ship on that hull, unless it is out of an elimination game.
  void equipShip(const std::string& hull);
  // Hand control between the own ship and the spectator views; each closes the menu.
  void resumeControl();
  void freeSpectate();
  void spectate(const snapshot::Ship& s);
  void updateMainMenu();
  void drawMainMenu(const platform::Image& dst);
  void updateShipsMenu();
  void drawShipsMenu(const platform::Image& dst);
  // Input of a pending reset confirm on the main page (two or three buttons).
  void updateResetConfirm();
  void drawConfirmDialog(const platform::Image& dst, const Rect& panel);
  void drawHostResetDialog(const platform::Image& dst, const Rect& panel);

  // --- Pages of the in-game menu (menu/items_*, bots_*, video_*, log_*, mode_*) ---
  void updateItemsMenu();
  void drawItemsMenu(const platform::Image& dst);
  void updateBotsMenu();
  void drawBotsMenu(const platform::Image& dst);
  void updateVideoMenu();
  void drawVideoMenu(const platform::Image& dst);
  void updateLogMenu();
  void drawLogMenu(const platform::Image& dst);
  void updateModeMenu();
  void drawModeMenu(const platform::Image& dst);
  // Stages the running mode's key, target and prize for the game-mode page.
  void initModeStage();

  // --- Bots page (menu/bots_*) ---
  // The page's rectangles for the current view, snapshot and scroll position.
  botsRects botsLayout() const;
  // The hull and persona dropdowns of the visible bots, in row order, hull first.
  std::vector<ui::menuDD> botDropdowns(const botsRects& l);
  // Benches or unbenches a bot (with a click sound); nothing for any other ship.
  void toggleBot(const snapshot::Ship& s);
  // The first visible bot whose name or gear controls are under the cursor, or none.
  const snapshot::Ship* hoveredBotRow(const botsRects& l) const;
  // The persona under the cursor (an open persona list's option where it is drawn on dst, or a
  // closed AI button); empty when none.
  std::string hoveredPersona(const botsRects& l, const platform::Image& dst) const;
  void drawBotGear(const platform::Image& dst, const pilotRow& row) const;
  // The footer line for a hovered bot.
  std::string botTierDetail(const snapshot::Ship& s) const;
  // The items page on that ship.
  void openItemsOn(const snapshot::Ship& s);
  // The gear slider of the row while the left button holds it.
  void dragGear(const pilotRow& row);
  // The drag ends: its newest value goes out if the arena has not been sent it yet.
  void endGearDrag();
  void sendBotTier(uint64_t ship, double tier);
  // --- Video page and game-mode page (menu/video_*, menu/mode_*) ---
  // The page's two dropdowns, "video:res" first.
  std::vector<ui::menuDD> videoDropdowns(const menuRects& l);
  // -1 in full-screen mode or at a window size the page does not offer.
  int currentResIndex() const;
  std::string currentResLabel() const;
  int renderCapIndex() const;
  // Leaves full-screen mode and sizes the window to the offered size i.
  void chooseResolution(int i);
  void setFullscreenMode(bool on);
  // Caps the render height from the next frame on.
  void setRenderCap(int cap);
  // Stages a mode with its default target; the prize stays.
  void stageMode(std::string_view key);
  // The staged key, target or prize differs from the running mode's.
  bool modeStagePending() const;
  // Sends the staged mode to the arena; nothing else changes.
  void applyStagedMode();
  // --- Pilot's log page (menu/log_*); updateLogMenu and drawLogMenu are declared above ---
  // The list's wheel and scroll-bar drag, once per tick.
  void scrollLogList(const Rect& list, const Rect& track);

  // --- Item icons, item stats panel, items page and item popup (menu/) ---
  // The cached icon of (category, index, size), painted on first request; no image for an
  // index outside the category's list or without a catalog.
  platform::Image itemIcon(const std::string& cat, int64_t idx, int size);
  // The icon centred on (cx, cy), unscaled.
  void drawItemIcon(const platform::Image& dst, const std::string& cat, int64_t idx, int size, int cx, int cy);
  // The ring colour of a slot holding that item; the empty-slot colour for any other index.
  Color iconAccent(const std::string& cat, int64_t idx) const;
  // The statistics column at (x, y): the configured ship compared with the change the page points
  // at (cat, idx): a hovered popup row (idx -1 for the row that empties the slot), a pending sale
  // (idx -1), or nothing (empty cat).
  void drawItemStats(const platform::Image& dst, const snapshot::Ship& ship, int x, int y, const std::string& cat,
                     int64_t idx);
  resolvedLoadout resolveLoadout(const snapshot::Ship& ship, const loadout::ItemSet& set) const;
  // The map with cat set to idx, or emptied for a negative idx, resolved; set is not changed.
  resolvedLoadout previewLoadout(const snapshot::Ship& ship, const loadout::ItemSet& set, const std::string& cat,
                                 int64_t idx) const;
  // The ship's items with, for the own ship only, the staged picks laid over them.
  loadout::ItemSet effectiveLoadout(const snapshot::Ship& ship) const;
  // The items page (page 1): one ship's loadout, staged and bought card by card for a player's
  // ship, fitted at once on a bot.
  itemsLayoutRec itemsLayout() const;
  void cardAction(const snapshot::Ship& ship, const std::string& cat);
  // The confirm dialog's CONFIRM for an item sale or purchase.
  void confirmItemAction(const snapshot::Ship& ship);
  void highlightSlotRegion(const platform::Image& dst, const platform::Rect& bounds, const std::string& hull,
                           const itemsLayoutRec& L, const itemCard& c);
  bool slotOccupied(uint64_t ship, const std::string& cat) const;
  bool cardHasAction(const snapshot::Ship& ship, const std::string& cat) const;
  int64_t netCost(const snapshot::Ship& ship, const std::string& cat, int64_t idx) const;
  void sellItem(const snapshot::Ship& ship, const std::string& cat);
  void flashSlot(const std::string& cat);
  void leaveItems();
  // The item popup of a category card.
  itemPopupGeom itemPopupRects(const std::string& cat, const itemsLayoutRec& L, const snapshot::Ship& ship) const;
  void pickPopupItem(const snapshot::Ship& ship, const std::string& cat, int64_t idx);
  void popupSell(const snapshot::Ship& ship, const std::string& cat);
  void drawItemPopup(const platform::Image& dst, const std::string& cat, const snapshot::Ship& ship,
                     const itemsLayoutRec& L);

  // ===== Run state (set by the shell, the front end or the play screen) =====
  int phase = 0;  // 0 play screen, 1 front end
  std::function<void()> onShutdown;
  bool titleScreen = false;
  bool shouldQuit = false;
  bool muted = false;
  bool showStats = false;
  double updateMs = 0, drawMs = 0;
  int maxRenderH = 0;
  std::string shotPath;
  int shotAfter = 0, frames = 0;
  std::function<void(const sim::Input&)> recInput;
  sim::Input tickInput;

  // ===== World link (play screen) =====
  client::Client* cl = nullptr;  // never freed here
  std::function<void(double)> pump;
  int quietTicks = 0;  // updates since the last input went to the server (see keepAlive)
  sim::Input lastSent;  // the last input that went to the server, which it holds meanwhile
  snapshot::World* snap = nullptr;  // the client's current world, read in place
  snapshot::MapInfo mapInfo;
  MapRenderer mapR;
  uint64_t playerID = 0, controlledID = 0, focusID = 0;
  bool eliminated = false;
  const items::Catalog* itemCatalog = nullptr;

  // ===== Chat, kill feed and notices (play screen; drawn by the HUD) =====
  std::vector<killMsg> killFeed;
  std::string deathKiller;
  std::vector<chatMsg> chatLog;
  bool chatTyping = false, chatTeam = false;
  std::string chatInput;
  std::string noticeText;
  double noticeTimer = 0;
  std::string tipText;
  double tipTimer = 0;
  std::set<std::string> tipsShown;
  int64_t gainMoney = 0, gainExp = 0;
  double gainTimer = 0;

  // ===== Camera and view (frame composition) =====
  int64_t tick = 0;  // frames drawn: the clock of every pulse and blink
  double camX = 0, camY = 0;
  bool freeCam = false;
  double camFreeX = 0, camFreeY = 0;
  double viewW = 1280, viewH = 720;
  double shakeMag = 0;
  base::Rand rng{99};  // cosmetic only: particles, debris, stars, shake, explosion sounds

  // ===== Effects and scratch (particles, debris, HUD, scoreboard, minimap) =====
  std::vector<particle> parts;
  std::vector<shard> debris;
  std::vector<shockwave> waves;
  std::vector<render::spawnFX> spawnFX;
  std::vector<bombMark> bombMarks;
  std::map<uint64_t, double> thrustTimer;  // seconds since the ship last thrusted
  std::map<uint64_t, double> spawnTimer;   // seconds left of the warp-in pop
  // Trails sorted by bullet id, rebuilt from the snapshot each tick into the other list and
  // swapped, so vanished bullets drop out by themselves and a flood allocates nothing per tick.
  std::vector<bulletTrail> bulletTrails, bulletTrailsB;
  const bulletTrail* trailOf(uint64_t id) const;
  // Plain projectiles and their trails, stamped from one sheet (made on the first draw).
  mutable ProjectileSprites projSprites;
  // The projectile budgets of the snapshot, how many times they were picked, and the scratch
  // they are picked with.
  projectilePick projPick;
  uint64_t projPicks = 0;
  std::vector<uint32_t> projNear;
  std::vector<std::pair<double, uint32_t>> projRank;
  struct {
    uint64_t snapshot = 0;  // as projPick's
    size_t count = 0;
    std::vector<uint32_t> list;
  } heavyPick;
  std::vector<platform::PathPoint> polyScratch;
  std::vector<sim::Rect> hillScratch;
  std::vector<size_t> scoreOrder;
  std::vector<scoreRow> scoreRows;
  std::vector<teamTotal> teamTotals;
  std::map<hudKey, std::string> hudCache;
  std::vector<const snapshot::Ship*> shipScratch;
  std::vector<platform::Vertex> partVerts;
  std::vector<uint16_t> partIdx;
  std::vector<platform::Vertex> debrisVerts;  // the debris mesh, reused from frame to frame
  std::vector<uint16_t> debrisIdx;
  drawPick effectPick;  // the effects a frame draws, when more are in view than it may
  platform::Image minimapBG;
  double minimapBGScale = 0;
  // Milliseconds of the wall clock for the minimap's blink; the system clock when empty.
  std::function<int64_t()> wallMs;

  // ===== Sound (the bank is made on the first unmuted update) =====
  std::unique_ptr<sound::sfx> sfx;
  double engineVol = 0, abVol = 0;

  // ===== Video options (set by the video page) =====
  bool otherExhaust = true;
  bool hideHints = false;
  bool tipsOff = false;
  bool darkBG = false;
  bool fullscreen = true;

  // ===== In-game menu (the menus own these; the play screen opens, steps back and closes) =====
  bool menuOpen = false, prevMenuOpen = false;
  int menuPage = 0;
  std::string openDropdown;  // category of an open item popup
  std::shared_ptr<confirmAction> confirm;
  std::string itemMsg;
  std::string menuMsg;  // why the arena refused a main-page action, shown on that page
  std::map<std::string, int64_t> staged;      // staged item picks per category
  std::map<std::string, double> slotFlash;    // seconds of an item slot's flash; aged here
  uint64_t configShipID = 0;
  int64_t pilotScroll = 0;
  bool scrollDrag = false;
  int64_t logScope = 0, logScroll = 0, logChart = 0;
  bool logScrollDrag = false;  // the pilot's log scroll bar is held
  std::string modeStageKey;
  int64_t modeStageTarget = 0, modeStagePrize = 0;
  // Bots page: the gear slider being dragged (0 none), the last tier it sent (-1 at the start of
  // a drag), the newest value it showed, and the updates until it may send again.
  uint64_t gearDragID = 0;
  double gearDragLast = -1;
  double gearDragWant = -1;
  int gearDragWait = 0;
  std::map<iconKey, platform::Image> iconCache;
  std::map<std::string, catRanges> iconRanges;

  // ===== Front end (the launcher owns these) =====
  std::shared_ptr<Launcher> launcher;
  int lcPage = 0;
  std::string lcOnlineAddr, lcHostIP;
  std::vector<HostMap> lcHostMaps;
  std::string lcHostPort = "7000";
  int lcHostMapIdx = 0, lcHostMode = 0, lcHostBots = 3, lcHostMax = 8;
  bool lcAddrLocked = false;
  std::string lcLoadingMsg;
  std::string lcAddr = "localhost:7000";
  std::string lcName = "You";
  std::string lcToken;
  int lcFocus = 0;
  std::string lcError;
  std::shared_ptr<startChan> lcConnectCh;
  std::string lcConnectAddr, lcTokenAddr;
  std::string lcConnectToken;  // the token the pending or last connect presented
  std::string lcConnectName;   // and the callsign
  flyingRetry lcFlying;        // the host still flies this pilot: asked again for a while
  bool lcConfirmWipe = false;
  bool lcConfirmConnect = false;   // the confirmation was opened by CONNECT and connects once given
  bool lcConnectReplaces = false;  // agreed: the new pilot of this connect replaces the kept one
  int lcOpenCycle = 0;
  std::shared_ptr<startChan> lcStartCh;
  int lcMusic = 0;
  bool lcMusicStarted = false;
  std::string lcSlogan = "Outfly. Outgun. Outlast.";
  int lcFont = 4;
  std::string lcVer, lcLatestVer;
  std::shared_ptr<versionChan> lcVerCh;
  std::shared_ptr<void> lcOwner;  // keeps the started game's arena or connection alive
  std::string lcLost;             // why the remote game just ended; handled on the next update
  platform::Image lcTitle;  // the cached wordmark
  launcherStyle lcStyle;
  std::vector<star> stars;  // the launcher's star field (fractions of the view)
};

}  // namespace render
