// The launcher's hooks as the command line fills them, and the starters behind them: each start
// or join runs on a task of its own and delivers exactly one result through a one-slot channel.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/inprocess.h"
#include "render/launcher/hooks.h"

namespace app {

// The public server's host name; the launcher's PLAY ONLINE joins it on port 7000 unless
// VEXAL_SERVER names another address.
inline constexpr const char* kOnlineHost = "play.vexal.net";

// The filled hook record; the single-player settings are copied once here.
render::Launcher launcherHooks(const std::string& style, int music, int font, singleConfig single);

std::shared_ptr<render::startChan> startSingleAsync(bool loadSave, singleConfig s);
std::shared_ptr<render::startChan> startHostAsync(singleConfig s, HostOptions h);
std::shared_ptr<render::startChan> connectAsync(const std::string& addr, const std::string& callsign,
                                                const std::string& token);
// The same join with a shorter wait, for tests.
std::shared_ptr<render::startChan> connectAsyncWithin(const std::string& addr,
                                                      const std::string& callsign,
                                                      const std::string& token,
                                                      std::chrono::milliseconds wait);

// "Default", "Small", then the map files of dir (.vxmap, .lvl, .txt, any case; not default.*)
// by name.
std::vector<render::HostMap> hostMaps(const std::string& dir = "data/maps");

// VEXAL_SERVER when set and not empty, else the public server on port 7000.
std::string officialAddr();

// This machine's address on the LAN in dotted decimal, else "localhost".
std::string localLANAddr();

}  // namespace app
