/*
 * Fetches and decodes the version manifest and hands the downloads page to the desktop's browser.
 * An address comes from the environment first and from the build's host second, and an empty one
 * stops the work before any network or process call. checkVersionAsync runs the fetch on a
 * detached thread and sends its outcome, a manifest or an error, through a shared channel.
 */
#include "app/version_check.h"

#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/format.h"
#include "buildinfo/buildinfo.h"

extern char** environ;

namespace app {
namespace {

// A manifest is a few dozen bytes; anything past this is not one.
constexpr size_t kManifestLimit = 64 * 1024;

// A variable set to the empty string counts as unset, so it cannot blank out the build's address.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Filled by collect during the transfer and read by fetchManifest after it.
struct body {
  std::string bytes;
  bool overflow = false;
};

size_t collect(char* data, size_t size, size_t n, void* user) {
  auto* b = static_cast<body*>(user);
  const size_t len = size * n;
  // Curl calls this once per chunk, so the sum is tested before appending: 65536 bytes in all
  // pass, one more stops the transfer.
  if (b->bytes.size() + len > kManifestLimit) {
    b->overflow = true;
    return 0;  // aborts the transfer
  }
  b->bytes.append(data, len);
  return len;
}

// Only a web page goes to the opener: it would as readily run a local file.
bool webAddress(const std::string& url) {
  auto starts = [&](const char* p) {
    const size_t n = std::strlen(p);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; i++) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

// Fetches may start on several threads; call_once makes the later ones wait until the global setup
// is done.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string manifestURL(const std::string& host) {
  return envOr("VEXAL_MANIFEST", host.empty() ? "" : "https://" + host + "/vexal/version.json");
}
std::string manifestURL() { return manifestURL(buildinfo::ManifestHost); }

std::string downloadsURL(const std::string& host) {
  return envOr("VEXAL_DOWNLOADS", host.empty() ? "" : "https://" + host + "/applications/vexal/");
}
std::string downloadsURL() { return downloadsURL(buildinfo::DownloadsHost); }

base::Result<versionManifest> parseManifest(const std::string& text) {
  // With exceptions turned off, a syntax error comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return base::Error("manifest: not valid JSON");
  versionManifest m;
  if (!j.is_object()) {
    // A body of plain null gives the defaults, an empty version and protocol 0, just as an empty
    // object does.
    if (j.is_null()) return m;
    return base::Error("manifest: not a JSON object");
  }
  if (auto it = j.find("version"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return base::Error("manifest: version is not a string");
    m.version = it->get<std::string>();
  }
  if (auto it = j.find("protocol"); it != j.end() && !it->is_null()) {
    if (!it->is_number_integer()) return base::Error("manifest: protocol is not an integer");
    // Values above INT64_MAX are held as unsigned and would turn negative in the conversion:
    // 9223372036854775807 is kept, 9223372036854775808 is refused.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      return base::Error("manifest: protocol is out of range");
    }
    m.protocol = it->get<int64_t>();
  }
  return m;
}

base::Result<versionManifest> fetchManifest() { return fetchManifest(manifestURL()); }

base::Result<versionManifest> fetchManifest(const std::string& url) {
  if (url.empty()) return base::Error("no version manifest address is configured");
  initCurl();
  CURL* h = curl_easy_init();
  if (!h) return base::Error("manifest: cannot start an HTTP client");
  body b;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 5000L);
  // The timeout must not rely on signals, as the fetch runs on a side thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &b);
  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  // Tested before rc, because a transfer stopped by collect also fails with a write error and
  // would hide the real cause.
  if (b.overflow) return base::Error("manifest: response too large");
  if (rc != CURLE_OK) return base::Errorf("manifest: %s", curl_easy_strerror(rc));
  // With redirects followed, this is the status of the last response.
  if (status != 200) return base::Errorf("manifest: HTTP %d", static_cast<int64_t>(status));
  return parseManifest(b.bytes);
}

std::shared_ptr<render::versionChan> checkVersionAsync() {
  auto ch = std::make_shared<render::versionChan>();
  // The thread holds its own reference to the channel, so the caller may drop its copy before the
  // result arrives.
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

base::Status openDownloads() { return openDownloads(downloadsURL()); }

base::Status openDownloads(const std::string& url) {
  if (url.empty()) return base::Error("no downloads page address is configured");
  if (!webAddress(url)) return base::Errorf("open downloads: %s is not an http or https address", url);
  // The desktop's opener takes the address as its one argument; no shell sees it.
  std::string prog = "xdg-open";
  // argv wants writable pointers, hence the cast and the local string; both strings outlive the
  // spawn call.
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and does not promise to set errno. Success means
  // only that the opener started, not that a page was shown.
  if (int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
    return base::Errorf("open downloads: %s", std::string(std::strerror(rc)));
  }
  // Reaped on the side so the browser's opener never lingers as a zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return base::Ok();
}

}  // namespace app
