/*
 * Ties each command-line flag to a field of Options, together with its default as text and its
 * help line. The table holds pointers, so ParseFlags writes its results straight into the caller's
 * Options, and Usage prints from the same entries. The values Options starts with do not matter
 * after a parse, because the defaults given here replace them first.
 */
#include "app/cmdline.h"

namespace app {

// The entries point into o, so o must stay alive and in place for as long as the table is used.
std::vector<Flag> CommandLineFlags(Options& o) {
  // Fields go by position: name, target, default, help, then the optional minimum and given
  // pointer. Without a minimum a number flag takes any value its type holds, so -bots accepts -1.
  // The two window flags share o.sized, so either one sets it; that works because ParseFlags
  // clears the given pointers before it reads any argument.
  return {
      {"ships", &o.ships, "data/ships.toml", "path to ships config"},
      {"ship", &o.ship, "warbird", "which ship the player flies"},
      {"bot", &o.bot, "javelin", "which ship the bot flies"},
      {"bot2", &o.bot2, "leviathan", "which ship the conservative 2nd bot flies"},
      {"bot3", &o.bot3, "warbird", "which ship the 3rd bot flies"},
      {"screenshot", &o.screenshot, "", "render a few frames to this PNG path then exit"},
      {"shotframes", &o.shotframes, "120", "frames to render before the screenshot"},
      {"seed", &o.seed, "1", "RNG seed for respawns"},
      {"map", &o.map, "", "path to a .lvl or ASCII map; empty = bundled default"},
      {"stats", &o.stats, "false", "show the performance overlay on start (also toggled with F3)"},
      {"cpuprofile", &o.cpuprofile, "",
       "write a CPU profile (gperftools) to this path; view it with google-pprof --text vexal <path>"},
      {"bots", &o.bots, "0", "spawn this many extra bots at startup (capped at maxBots)"},
      {"winw", &o.winw, "1280", "window/render width", 1, &o.sized},
      {"winh", &o.winh, "720", "window/render height", 1, &o.sized},
      {"maxh", &o.maxh, "0",
       "cap logical render height (0=uncapped); e.g. 720 or 900 to boost FPS on hi-DPI/fullscreen"},
      {"connect", &o.connect, "", "join a remote Vexal server at host:port instead of hosting locally"},
      {"name", &o.name, "You", "pilot callsign sent on join"},
      {"mode", &o.mode, "ffa", "single-player game mode: ffa | tdm | koth | elim (also ESC+M in-game)"},
      {"record", &o.record, "",
       "record this single-player session to a .replay file (deterministic playback via vexal -replay)"},
      {"launcherstyle", &o.launcherstyle, "",
       "front-end menu theme: deepspace | nebula | hangar | arcade (empty = default)"},
      {"music", &o.music, "0", "front-end menu music track index (0-based; 0 = Drifter, the default)"},
      {"launcherfont", &o.launcherfont, "4",
       "front-end wordmark font index (0-based; 4 = Bold Italic, the default)"},
      {"shotlauncher", &o.shotlauncher, "false",
       "with -screenshot: capture the front-end menu (use with -launcherstyle) instead of gameplay"},
      {"version", &o.version, "false", "print the build version and exit"},
      {"replay", &o.replay, "",
       "play a .replay file back without a window, then print its steps and the final world's digest"},
  };
}

}  // namespace app
