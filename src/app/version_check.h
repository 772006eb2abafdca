// The launcher's version check (one small JSON manifest over HTTPS) and the downloads page,
// opened in the user's browser when the player asks for the update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "render/launcher/hooks.h"

namespace app {

struct versionManifest {
  std::string version;
  int64_t protocol = 0;
};

// VEXAL_MANIFEST (VEXAL_DOWNLOADS) when set and not empty, else the address on the host that the
// build names; empty when it names none, and then nothing is fetched (opened).
std::string manifestURL(const std::string& host);
std::string manifestURL();
std::string downloadsURL(const std::string& host);
std::string downloadsURL();

// Decodes a manifest body: "version" a string and "protocol" an integer when present.
base::Result<versionManifest> parseManifest(const std::string& body);

// One GET of the manifest, 5 s for the whole request, certificates verified, at most 5
// redirects (http and https only) and 64 KiB of body.
base::Result<versionManifest> fetchManifest(const std::string& url);
base::Result<versionManifest> fetchManifest();

// Starts the fetch on a task of its own; the channel delivers one result.
std::shared_ptr<render::versionChan> checkVersionAsync();

// Opens the downloads page in the browser without waiting for it: xdg-open with the address as
// its one argument, never through a shell, and only for an http or https address.
base::Status openDownloads(const std::string& url);
base::Status openDownloads();

}  // namespace app
