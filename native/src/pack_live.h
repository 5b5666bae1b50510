// The pack thread and its two network operations: the signed list and one listed file at a time,
// verified on the fly into the pack store.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "http.h"
#include "one_copy.h"
#include "pack_store.h"
#include "shell.h"

namespace wf {

enum class PackFileOutcome {
    Stored = 0,   // verified and moved into place
    Refused = 1,  // 401, 403 or 404: the host will not give this file
    BadFile = 2,  // something came, but not this file
    Failed = 3,   // no answer, another error status, or the transfer broke off
};

// "https://<download host>/packs/"; the list is at "list", a file at its fingerprint.
const std::string& pack_base_address();

// The whole body of a plain GET, up to the list's size bound; none on no answer, a status from 400
// to 599, a broken body or a body past the bound.
std::optional<std::string> fetch_body_capped(http::Client& client, const std::string& address);

// Streams the file into files/<fingerprint>.part, counting and hashing each piece, and moves it onto
// its fingerprint name only when size and digest match. The token goes out as a bearer token.
PackFileOutcome fetch_pack_file(std::string_view token, const std::string& address, const PackStore& store,
                                const PackFile& file, http::Client& client);

using PackClock = std::chrono::steady_clock;

// What the thread keeps from pass to pass.
struct PackSyncState {
    std::set<std::string, std::less<>> failed_pets;  // left out of downloads for a while
    std::optional<PackClock::time_point> failed_since;
    std::optional<PackClock::time_point> last_list_check;
    uint32_t fail_count = 0;  // failed passes in a row; stops at its maximum
    bool cleanup_done = false;
    std::string previous_token;
};

// Everything outside the thread's own logic, injected so tests run without a network or a clock.
struct PackSyncEnv {
    std::function<PackClock::time_point()> now;
    // Waits up to the limit unless a design request wakes the store; false ends the loop.
    std::function<bool(PackStore&, std::chrono::seconds)> wait;
    std::function<std::expected<std::unique_ptr<http::Client>, std::string>(const http::Settings&)> make_client;
    std::function<std::string()> token;  // the bearer token, read afresh each pass
    // Runs a menu id on the UI thread once its design is on disk.
    std::function<void(shell::App&, const std::string&)> run_menu;
};
PackSyncEnv system_pack_sync_env();

// One pass: list check, downloads, clean-up, bookkeeping. The wait before the next pass; none when
// no HTTP client can be made, which ends the thread.
std::optional<std::chrono::seconds> pack_sync_pass(shell::App& app, PackStore& store, PackSyncState& state,
                                                   const PackSyncEnv& env);

// Posts the menu id to the UI thread; dropped when the loop has ended.
void run_deferred_stage_command(shell::App& app, const PackSyncEnv& env, std::string menu_id);

inline constexpr const char* PACK_LOCK_FILE = "art.lock";

// One pack thread per data folder: "art.lock" beside the art folder, held while the thread lives, so
// that a copy handing over to its update never downloads beside the new one. Waits while another
// holds it, calling `waiting` first. An empty handle when the store has no disk or the lock cannot
// be opened.
FileHandle hold_pack_lock(const PackStore& store, const std::function<void()>& waiting = {});

// The thread's body: builds the store if nobody has, waits for the pack lock, then passes and waits
// until the process ends.
void pack_sync_loop(shell::App& app, const PackSyncEnv& env, PackStoreSlot& slot = process_pack_store_slot(),
                    const PackKey& key = builtin_pack_list_key());
// Starts the thread; once per process.
void pack_sync_thread(shell::App& app);

}  // namespace wf
