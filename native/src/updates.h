// The self-update's pure parts: the network rule shared by every HTTP client of the program (the
// allowed hosts, the redirect policy, the client settings), the update state and its file, the
// roll-out bucket, the check address, and the decoding of keys and signatures.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "http.h"
#include "updater.h"

namespace wf {

// Build settings: the site host, its www host, the download host, in that order.
const std::array<std::string, 3>& allowed_hosts();
const std::string& download_host();

// An absolute https address on an allowed host, with no port but 443 and no user or password.
// Both the way browsers parse addresses and the way the client connects must read it so; an IP
// address is never allowed.
bool is_allowed_download_url(std::string_view address);

// At most four earlier addresses, and only to an allowed address, judged by the parts the client
// will connect with.
http::Redirect update_redirect_policy(const http::Address& target, const std::vector<std::string>& visited);

// Connect time-out 30 s, read time-out 60 s and the redirect policy; everything else as it was.
http::Settings configure_update_client(http::Settings settings);

// ---- The update state ----------------------------------------------------------------------------

struct UpdatePaths {
    std::filesystem::path state;    // "updates.json"
    std::filesystem::path package;  // "update.pkg"
    std::filesystem::path record;   // "install.json": where an install stands
};
UpdatePaths update_paths(const std::filesystem::path& data_dir);

struct GaveUp {
    std::string version;  // empty: none
    uint64_t at = 0;      // Unix seconds
    bool operator==(const GaveUp&) const = default;
};

// A verified package waits in "update.pkg" exactly while this is set.
struct PendingUpdate {
    std::string version;
    nlohmann::json json;  // the release manifest as the feed gave it
    uint32_t tries = 0;   // install attempts so far
    bool operator==(const PendingUpdate&) const = default;
};

struct UpdateState {
    std::string boot_version;  // the version seen at the last start
    GaveUp gave_up;
    std::optional<PendingUpdate> pending;
    uint64_t last_check = 0;   // Unix seconds; 0: never
    uint32_t boot_starts = 0;  // starts of boot_version that died before 60 s
    uint32_t download_fails = 0;
    std::optional<uint8_t> bucket;  // 0..99
    // This run's alone, never saved: the version whose refusal to download has been logged.
    std::string refusal_logged;
    bool operator==(const UpdateState&) const = default;
};

inline constexpr uint32_t kUpdateCounterMax = 1000;
// A pending update whose manifest nests deeper is not taken from the file.
using updater::kManifestMaxDepth;

// Never fails: whatever cannot be read takes its default.
UpdateState load_update_state(const std::filesystem::path& file);
UpdateState parse_update_state(std::string_view text);
// Compact JSON, keys sorted, only the keys that are due.
std::string update_state_text(const UpdateState& state);
// Whole or not at all: the file keeps its last good content when the write fails.
std::expected<void, std::string> save_update_state(const std::filesystem::path& file, const UpdateState& state);

// The state's bucket, drawn (uniformly at random) and stored when it has none; the caller saves.
uint8_t update_bucket(UpdateState& state);
// Counts this start of the version; true on the third start in a row of a version whose earlier
// starts each died young.
bool note_boot(UpdateState& state, std::string_view version);
// Forgets the waiting package: pending cleared, "update.pkg" deleted, the state saved.
void drop_pending_update(const UpdatePaths& paths, UpdateState& state);
uint64_t unix_now();

// ---- The check -------------------------------------------------------------------------------------

inline constexpr uint64_t kCheckInterval = 21600;
inline constexpr uint64_t kCheckRetry = 1800;
inline constexpr uint64_t kGiveUpWindow = 259200;

// The one check address for this bucket, with the update component's address variables.
std::vector<std::string> update_endpoints(uint8_t bucket, bool bad);
// Any difference in major, minor, patch, pre-release or build is an update, an older one too.
bool update_version_differs(std::string_view running, std::string_view offered);
// last_check such that the next check falls due `delay` seconds from now.
uint64_t last_check_for_next(uint64_t now, uint64_t delay);
// The back-off after this many failed downloads in a row: 1800 s, doubling, at most 21600 s.
uint64_t download_back_off(uint32_t fails);

// ---- Keys and signatures ---------------------------------------------------------------------------

// Build settings: the first and the second update public key (base64 of minisign key files).
const std::array<std::string, 2>& update_public_keys();
// Allowed package name prefixes, compared without ASCII case.
inline constexpr std::array<std::string_view, 2> kPackagePrefixes = {"Wendlefox_", "Mossbright_"};

std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text);
// The second line of a base64-encoded minisign file.
std::expected<std::string, std::string> minisign_second_line(std::string_view base64_text);
// The key id of a decoded key or signature line of the wanted length with one of the tags.
std::expected<std::array<uint8_t, 8>, std::string> minisign_key_id(std::string_view base64_line, size_t length,
                                                                   const std::vector<std::string_view>& tags);
std::vector<std::string> signed_file_names(std::string_view trusted_comment);
// Whether a package name "<prefix><version>_<platform>[.<extension>]" is for this platform
// ("linux-x86_64"), compared without ASCII case.
bool names_platform(std::string_view file_name, std::string_view platform);
// Index of the built-in key that made this signature text, after the package name rules (an
// allowed prefix and this platform); none when the signature names no single such file or no
// built-in key made it.
std::optional<size_t> signing_key_index(std::string_view signature_text, const std::array<std::string, 2>& keys,
                                        std::string_view platform);

bool valid_utf8(std::string_view s);

}  // namespace wf
