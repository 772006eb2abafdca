/*
 * Packs the messages of both directions into bytes and reads them back through the envelope's
 * shared encode and decode, choosing for each direction whether compression is asked for and which
 * size bounds apply.
 */
#include "base/format.h"
#include "protocol/envelope.h"
#include "protocol/messages_wire.h"

namespace protocol {

base::Result<std::vector<uint8_t>> EncodeClient(const ClientMsg& m) { return encode(m, true); }

base::Status EncodeServerTo(const ServerMsg& m, bool wire, std::vector<uint8_t>& out) {
  return encodeTo(recordstream::TypeOf<ServerMsg>(), &m, wire, out);
}

base::Result<std::vector<uint8_t>> EncodeServerFor(const ServerMsg& m, bool wire) {
  return encode(m, wire);
}

base::Result<ClientMsg> DecodeClient(std::span<const uint8_t> bytes) {
  ClientMsg m;
  base::Status st = decode(bytes, m, kMaxClientMessage);
  if (!st.ok()) return st.error();
  return m;
}

base::Result<ServerKind> PeekServerKind(std::span<const uint8_t> bytes) {
  base::Result<uint64_t> k = peekLeadingUint(bytes, "Kind");
  if (!k.ok()) return k.error();
  // Checked before the cast, which keeps only the low eight bits: 258 would otherwise pass for 2,
  // a snapshot.
  if (*k > 0xFF) return base::Errorf("protocol: message kind %d", *k);
  return static_cast<ServerKind>(*k);
}

base::Result<ServerMsg> DecodeServer(std::span<const uint8_t> bytes) {
  ServerMsg m;
  base::Status st = decode(bytes, m, kMaxServerStream, kServerLimits);
  if (!st.ok()) return st.error();
  return m;
}

}  // namespace protocol
