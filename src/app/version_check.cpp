#include "app/version_check.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/format.h"

extern char** environ;

namespace app {
namespace {

// A manifest is a few dozen bytes; anything past this is not one.
constexpr size_t kManifestLimit = 64 * 1024;

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

struct body {
  std::string bytes;
  bool overflow = false;
};

size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* b = static_cast<body*>(user);
  const size_t len = size * n;
  if (b->bytes.size() + len > kManifestLimit) {
    b->overflow = true;
    return 0;  // aborts the transfer
  }
  b->bytes.append(data, len);
  return len;
}

void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string manifestURL() { return envOr("VEXAL_MANIFEST", std::string(kSiteURL) + "/vexal/version.json"); }

std::string downloadsURL() {
  return envOr("VEXAL_DOWNLOADS", std::string(kSiteURL) + "/applications/vexal/");
}

base::Result<versionManifest> parseManifest(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return base::Error("manifest: not valid JSON");
  versionManifest m;
  if (!j.is_object()) {
    if (j.is_null()) return m;
    return base::Error("manifest: not a JSON object");
  }
  if (auto it = j.find("version"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return base::Error("manifest: version is not a string");
    m.version = it->get<std::string>();
  }
  if (auto it = j.find("protocol"); it != j.end() && !it->is_null()) {
    if (!it->is_number_integer()) return base::Error("manifest: protocol is not an integer");
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      return base::Error("manifest: protocol is out of range");
    }
    m.protocol = it->get<int64_t>();
  }
  return m;
}

base::Result<versionManifest> fetchManifest() {
  initCurl();
  CURL* h = curl_easy_init();
  if (!h) return base::Error("manifest: cannot start an HTTP client");
  body b;
  const std::string url = manifestURL();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &b);
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  if (b.overflow) return base::Error("manifest: response too large");
  if (rc != CURLE_OK) return base::Errorf("manifest: %s", curl_easy_strerror(rc));
  if (status != 200) return base::Errorf("manifest: HTTP %d", static_cast<int64_t>(status));
  return parseManifest(b.bytes);
}

std::shared_ptr<render::versionChan> checkVersionAsync() {
  auto ch = std::make_shared<render::versionChan>();
  std::thread([ch] {
    render::VersionResult r;
    auto m = fetchManifest();
    if (m.ok()) {
      r.Latest = m->version;
      r.Protocol = m->protocol;
    } else {
      r.Err = m.error();
    }
    ch->Send(std::move(r));
  }).detach();
  return ch;
}

base::Status openDownloads() {
  // The desktop's opener takes the address as its one argument; no shell sees it.
  const std::string url = downloadsURL();
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
    return base::Errorf("open downloads: %s", std::string(std::strerror(rc)));
  }
  // Reaped on the side so the browser's opener never lingers as a zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return base::Ok();
}

}  // namespace app
