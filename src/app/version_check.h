// The launcher's version check (one small JSON manifest over HTTPS) and the downloads page,
// opened in the user's browser when the player asks for the update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "render/launcher/hooks.h"

namespace app {

// The game's web site; VEXAL_MANIFEST and VEXAL_DOWNLOADS override the two addresses on it.
inline constexpr const char* kSiteURL = "https://vexal.net";

struct versionManifest {
  std::string version;
  int64_t protocol = 0;
};

std::string manifestURL();
std::string downloadsURL();

// Decodes a manifest body: "version" a string and "protocol" an integer when present.
base::Result<versionManifest> parseManifest(const std::string& body);

// One GET of the manifest, 5 s for the whole request.
base::Result<versionManifest> fetchManifest();

// Starts the fetch on a task of its own; the channel delivers one result.
std::shared_ptr<render::versionChan> checkVersionAsync();

// Opens the downloads page in the browser without waiting for it.
base::Status openDownloads();

}  // namespace app
