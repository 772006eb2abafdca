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

// The filled hook record; the single-player settings are copied once here.
render::Launcher launcherHooks(const std::string& style, int music, int font, singleConfig single);

std::shared_ptr<render::startChan> startSingleAsync(bool loadSave, singleConfig s);
std::shared_ptr<render::startChan> startHostAsync(singleConfig s, HostOptions h);
std::shared_ptr<render::startChan> connectAsync(const std::string& addr, const std::string& callsign,
                                                const std::string& token);
// The same join with a shorter wait, for its first byte too, for tests.
std::shared_ptr<render::startChan> connectAsyncWithin(const std::string& addr,
                                                      const std::string& callsign,
                                                      const std::string& token,
                                                      std::chrono::milliseconds wait);

// Hands a starter's one result to the launcher; when the launcher no longer waits for it (ch
// has no other owner), the started game is shut down and closed instead: its listener, arena,
// client and connection.
void deliver(std::shared_ptr<render::startChan> ch, render::ConnectResult r);

// "Default", "Small", then the map files of dir (.vxmap, .lvl, .txt, any case; not default.*)
// by name.
std::vector<render::HostMap> hostMaps(const std::string& dir = "data/maps");

// VEXAL_SERVER when set and not empty, else the public server (a build setting) on port 7000;
// empty when the build names no public server.
std::string officialAddr(const std::string& host);
std::string officialAddr();

// The local address of a UDP socket connected to ip:port: the interface the system would route
// through. A UDP connect sends no packet. "" when it is not an IPv4 address.
std::string routedAddr(const std::string& ip, int port);

// This machine's address on the LAN in dotted decimal, else "localhost".
std::string localLANAddr();

}  // namespace app
