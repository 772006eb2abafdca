/*
 * Hands out the bytes of three embedded maps as string views; each VEXAL_EMBEDDED name must match
 * the _bytes() function called below.
 */
#include "maps/builtin.h"

#include "base/embed.h"

VEXAL_EMBEDDED(maps_default_vxmap)
VEXAL_EMBEDDED(maps_default_txt)
VEXAL_EMBEDDED(maps_smallmap_lvl)

namespace maps {

std::string_view BuiltinDefaultVXMAP() { return maps_default_vxmap_bytes(); }
std::string_view BuiltinDefaultASCII() { return maps_default_txt_bytes(); }
std::string_view BuiltinSmallLVL() { return maps_smallmap_lvl_bytes(); }

}  // namespace maps
