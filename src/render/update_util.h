// Small pieces shared by the update and the client link.
#pragma once

#include <cctype>
#include <string>

#include "protocol/messages.h"

namespace render::detail {

inline constexpr double kDt = 1.0 / 120;

// The command kinds the play screen sends.
inline constexpr protocol::CmdKind CmdEquipShip = 1;
inline constexpr protocol::CmdKind CmdBuyShip = 2;
inline constexpr protocol::CmdKind CmdBuyItem = 3;
inline constexpr protocol::CmdKind CmdSpectate = 14;
inline constexpr protocol::CmdKind CmdTestGrant = 15;
inline constexpr protocol::CmdKind CmdResetAll = 16;
inline constexpr protocol::CmdKind CmdChat = 18;
inline constexpr protocol::CmdKind CmdReload = 19;
inline constexpr protocol::CmdKind CmdAdminAuth = 22;
inline constexpr protocol::CmdKind CmdResetServer = 23;

// A command of that kind with every other field zero.
inline protocol::Command cmd(protocol::CmdKind kind) {
  protocol::Command c;
  c.Kind = kind;
  return c;
}

inline std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace render::detail
