// Records shaped like the system's own, for the tests of this package.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recordstream/type.h"

namespace rstest {

// The eight flags of a ship's input.
struct Input {
  bool Thrust = false, Reverse = false, Left = false, Right = false;
  bool Fire = false, Bomb = false, LayMine = false, Afterburner = false;
};
// The writer leaves a false flag out, so an Input with no flag set is only its closing zero.
VEXAL_WIRE_RECORD(Input, "sim.Input", {"Thrust", &Input::Thrust}, {"Reverse", &Input::Reverse},
                  {"Left", &Input::Left}, {"Right", &Input::Right}, {"Fire", &Input::Fire},
                  {"Bomb", &Input::Bomb}, {"LayMine", &Input::LayMine},
                  {"Afterburner", &Input::Afterburner})

struct JoinReq {
  std::string Name, Token;
};
VEXAL_WIRE_RECORD(JoinReq, "protocol.JoinReq", {"Name", &JoinReq::Name}, {"Token", &JoinReq::Token})

struct InputMsg {
  uint32_t Seq = 0;
  Input In;
};
VEXAL_WIRE_RECORD(InputMsg, "protocol.InputMsg", {"Seq", &InputMsg::Seq}, {"In", &InputMsg::In})

struct Command {
  uint8_t Kind = 0;
  uint64_t ShipID = 0;
  std::string Hull, Cat;
  int64_t Idx = 0, Freq = 0;
  std::string Persona;
  bool Benched = false;
  std::string Mode, Text;
  bool Team = false;
  double Value = 0;
  int64_t ModeTarget = 0, ModePrize = 0;
};
// The order here sets the field numbers: Kind is 0, ShipID 1, Hull 2. The writer sends the gap
// from the last written field, so a Command with only Kind and Hull set carries gaps 1 and 2.
VEXAL_WIRE_RECORD(Command, "protocol.Command", {"Kind", &Command::Kind},
                  {"ShipID", &Command::ShipID}, {"Hull", &Command::Hull}, {"Cat", &Command::Cat},
                  {"Idx", &Command::Idx}, {"Freq", &Command::Freq},
                  {"Persona", &Command::Persona}, {"Benched", &Command::Benched},
                  {"Mode", &Command::Mode}, {"Text", &Command::Text}, {"Team", &Command::Team},
                  {"Value", &Command::Value}, {"ModeTarget", &Command::ModeTarget},
                  {"ModePrize", &Command::ModePrize})

struct ClientMsg {
  uint8_t Kind = 0;
  // An absent message is skipped, but a present one is written even when all its fields are zero,
  // because a record is never left out. That keeps an empty Join distinct from none.
  std::optional<JoinReq> Join;
  std::optional<InputMsg> Input;
  std::optional<Command> Cmd;
};
VEXAL_WIRE_RECORD(ClientMsg, "protocol.ClientMsg", {"Kind", &ClientMsg::Kind},
                  {"Join", &ClientMsg::Join}, {"Input", &ClientMsg::Input},
                  {"Cmd", &ClientMsg::Cmd})

// The client's input message: sequence 5, only Thrust set.
inline ClientMsg InputMessage() {
  // On the wire this is gap 1 and Kind 2, gap 2 past the absent Join to Input, gap 1 and Seq 5,
  // gap 1 to In, gap 1 and Thrust 1, then three zeros closing In, Input and the message.
  ClientMsg m;
  m.Kind = 2;
  m.Input.emplace();
  m.Input->Seq = 5;
  m.Input->In.Thrust = true;
  return m;
}

// The shape of a map file: a list of records, a byte list and a map whose elements are records.
struct TilePos {
  int64_t X = 0, Y = 0;
};
VEXAL_WIRE_RECORD(TilePos, "maps.TilePos", {"X", &TilePos::X}, {"Y", &TilePos::Y})

struct Placement {
  TilePos Anchor;
  uint16_t Code = 0;
};
VEXAL_WIRE_RECORD(Placement, "maps.Placement", {"Anchor", &Placement::Anchor},
                  {"Code", &Placement::Code})

struct ExtTile {
  uint8_t Kind = 0;
  std::string Name;
};
VEXAL_WIRE_RECORD(ExtTile, "maps.ExtTile", {"Kind", &ExtTile::Kind}, {"Name", &ExtTile::Name})

using ExtTable = std::map<uint16_t, ExtTile>;
// The writer numbers types by address, so each call must return the same object. The copy made by
// Named keeps the map's operations, key and element, which lets it pass the layout check against
// the member's own type.
inline const recordstream::Type& ExtTableType() {
  static const recordstream::Type& t =
      *new recordstream::Type(recordstream::Named<ExtTable>("map[maps.TileType]maps.ExtTile"));
  return t;
}

struct MapFile {
  int64_t Version = 0;
  std::string Name;
  double TileSize = 0;
  std::vector<Placement> Cells;
  std::vector<uint8_t> AtlasPNG;
  ExtTable Ext;
  uint64_t MaxCode = 0;
};
VEXAL_WIRE_RECORD(MapFile, "maps.vxmapFile", {"Version", &MapFile::Version},
                  {"Name", &MapFile::Name}, {"TileSize", &MapFile::TileSize},
                  {"Cells", &MapFile::Cells}, {"AtlasPNG", &MapFile::AtlasPNG},
                  {"Ext", &MapFile::Ext, &ExtTableType}, {"MaxCode", &MapFile::MaxCode})

// Every kind a field can have, for round trips.
struct Leaf {
  int8_t I8 = 0;
  int32_t I32 = 0;
  int64_t I64 = 0;
  uint8_t U8 = 0;
  uint64_t U64 = 0;
  double F = 0;
  float F32 = 0;
  bool B = false;
  std::string S;
};
VEXAL_WIRE_RECORD(Leaf, "rstest.Leaf", {"I8", &Leaf::I8}, {"I32", &Leaf::I32}, {"I64", &Leaf::I64},
                  {"U8", &Leaf::U8}, {"U64", &Leaf::U64}, {"F", &Leaf::F}, {"F32", &Leaf::F32},
                  {"B", &Leaf::B}, {"S", &Leaf::S})

enum class Color : uint8_t { None, Red, Blue };

struct Tree {
  Leaf Top;
  std::vector<Leaf> Leaves;
  std::optional<Leaf> Opt;
  // Makes the type refer to itself. The field table holds functions, not descriptions, so it can
  // be built before Tree's description exists, and the writer numbers Tree before visiting its
  // fields, so that walk ends.
  std::unique_ptr<Tree> Next;
  std::shared_ptr<Leaf> Shared;
  // Arrays are written even when all their elements are zero; lists are left out when empty.
  std::array<int16_t, 3> Arr{};
  std::array<Leaf, 2> Pair{};
  std::map<std::string, Leaf> ByName;
  // Has three states on the wire: absent is left out, present but empty is written with count 0,
  // and filled is written with its entries.
  std::optional<std::map<uint16_t, int32_t>> Codes;
  std::vector<uint8_t> Raw;
  std::vector<std::vector<uint32_t>> Grid;
  std::map<std::string, std::vector<int64_t>> Lists;
  std::vector<std::string> Words;
  // Travels as a uint8: Blue is sent as 2, and None, being 0, is left out.
  Color Tint = Color::None;
};
VEXAL_WIRE_RECORD(Tree, "rstest.Tree", {"Top", &Tree::Top}, {"Leaves", &Tree::Leaves},
                  {"Opt", &Tree::Opt}, {"Next", &Tree::Next}, {"Shared", &Tree::Shared},
                  {"Arr", &Tree::Arr}, {"Pair", &Tree::Pair}, {"ByName", &Tree::ByName},
                  {"Codes", &Tree::Codes}, {"Raw", &Tree::Raw}, {"Grid", &Tree::Grid},
                  {"Lists", &Tree::Lists}, {"Words", &Tree::Words}, {"Tint", &Tree::Tint})

}  // namespace rstest
