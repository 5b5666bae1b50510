// The update component: what the program asks of the platform to keep itself up to date. It asks a
// release feed whether another version is offered, downloads that version's package, checks its
// minisign signature against the configured key and installs it. It is the program's own layer:
// the network goes through the HTTP client seam (native/net/http.h) and the install through the
// platform's installer, both injected, so tests run it against the fake network and a recording
// installer.
//
// The release feed answers with a release manifest, a JSON object: "version", the package's "url"
// and "signature" (base64 of a minisign signature file), either at the top level or under
// "platforms" by "<target>-<arch>" (such as "linux-x86_64"), and optionally "notes" and "pub_date".
// A 204 answer means that nothing is offered.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "http.h"
#include "minisign.h"

namespace updater {

using Json = nlohmann::json;
template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

struct Update;

// The deepest release manifest taken: a real one is a few levels deep, and the update state keeps
// an offered one no deeper.
inline constexpr size_t kManifestMaxDepth = 32;
// The largest package downloaded or read back from disk.
inline constexpr size_t kPackageMaxBytes = size_t(512) << 20;

// What the platform fixes for the whole process.
struct Platform {
    std::string target = "linux";
    std::string arch;             // the processor, as "x86_64" or "aarch64"
    std::string current_version;  // the running program's version
    bool require_signed_version = true;  // a signature must name the version it was signed for
    std::function<Result<std::unique_ptr<http::Client>>(const http::Settings&)> make_client;
    // Installs a verified package; an error when the installer could not be prepared or run.
    std::function<Status(const Update&, std::string_view package)> install;
    // Whether a package could be installed now; an error says why not. None: always.
    std::function<Status()> can_install;
};

// The running version and the offered one: whether that is an update.
using VersionDiffers = std::function<bool(std::string_view running, std::string_view offered)>;

// One use of the component. The check addresses may carry {{target}}, {{arch}} and
// {{current_version}}, which the component fills in.
struct Config {
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of a minisign public-key file
    std::chrono::seconds timeout{300};  // each request's total time, across every redirect
    std::function<http::Settings(http::Settings)> configure_client;
    VersionDiffers version_differs;
};

struct Updater {
    std::shared_ptr<const Platform> platform;
    Config config;
    minisign::PublicKey key;
};

// An offered update, with the updater that made it (whose key verifies it).
struct Update {
    std::string version;
    std::string url;
    std::string signature;
    Json manifest;  // as received
    Updater updater;
};

struct SemVer {
    uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;    // without its "-"
    std::string build;  // without its "+"
    bool operator==(const SemVer&) const = default;
};
std::optional<SemVer> parse_semver(std::string_view text);

// Refuses an endpoint that is no absolute address, and a key that is no minisign public key.
Result<Updater> build(std::shared_ptr<const Platform> platform, Config config);

// The endpoints in order until one answers: an update, nothing offered, or the last error.
Result<std::optional<Update>> check(const Updater& updater);
// The update a stored manifest offers, judged as a check that received it would judge it.
Result<std::optional<Update>> update_from_manifest(const Updater& updater, const Json& manifest);

// The package bytes, on a success status only.
Result<std::string> download(const Update& update);
// A valid signature of the bytes by the updater's key, naming the update's version when the
// platform requires that.
Status verify(const Update& update, std::string_view package);
Status install(const Update& update, std::string_view package);

// The component's page-side API: a script the shell puts into every page after its own, adding
// `__shell.updater.check()`, which asks the shell for kCheckCommand. The program checks from its
// update thread only and grants that command to no window, so every page's call is refused.
inline constexpr std::string_view kCheckCommand = "updater:check";
inline constexpr std::string_view kPageScript = R"JS((function () {
  const shell = window.__shell;
  if (!shell || shell.updater) return;
  const check = () => shell.invoke('updater:check', {});
  Object.defineProperty(shell, 'updater', { value: Object.freeze({ check }), enumerable: true });
})();
)JS";

// "<product>_<version>_<rest>": the name's second "_"-field is the version.
bool file_names_version(std::string_view file_name, std::string_view version);

}  // namespace updater
