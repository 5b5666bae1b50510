// The pack store: downloaded pet art on disk ("art/list", "art/files/<fingerprint>"), the current
// verified list, the pet files built into the program, the design request slot and the remembered
// readiness of each pet. One per process, built once, never torn down.
//
// Locks: readiness_lock may be taken before list_lock, never the other way round; request_lock is
// never held with either. A caller may hold a lock of its own that ranks before all three.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "packs.h"

namespace wf {

struct DesignRequest {
    std::string pet;
    std::string design;                  // as the pack list names it
    std::optional<std::string> menu_id;  // run once the design is on disk
    bool operator==(const DesignRequest&) const = default;
};

struct PackStore {
    // The app data folder joined with "art". Empty when the program has no app data folder: then
    // nothing is ever read from or written to disk, and only built-in art counts.
    std::filesystem::path art_dir;
    PackKey list_key{};
    std::set<std::string, std::less<>> builtin_art;  // embedded keys under "3d/", no leading "/"

    std::mutex list_lock;
    PackListRef list;

    std::mutex request_lock;
    std::optional<DesignRequest> design_request;
    bool wake = false;
    std::condition_variable request_signal;

    std::mutex readiness_lock;
    std::map<std::string, bool, std::less<>> readiness;
};

// The one-time build guard around a store. The program uses the process-wide slot; tests make
// their own.
struct PackStoreSlot {
    std::mutex build_lock;
    std::unique_ptr<PackStore> built;
    std::atomic<PackStore*> ready{nullptr};
};

PackStoreSlot& process_pack_store_slot();
// The built store, or null while it does not exist yet.
PackStore* pack_store(PackStoreSlot& slot = process_pack_store_slot());

// Whichever of the two comes first builds the store; the other finds it built and changes nothing.
// An empty app data folder builds a store without disk (see art_dir).
PackStore& init_pack_store_with_builtins(const std::filesystem::path& app_data_dir,
                                         const std::vector<std::string>& embedded_keys,
                                         PackStoreSlot& slot = process_pack_store_slot(),
                                         const PackKey& key = builtin_pack_list_key());
PackStore& init_pack_store(const std::filesystem::path& app_data_dir, PackStoreSlot& slot = process_pack_store_slot(),
                           const PackKey& key = builtin_pack_list_key());

// "list" in art_dir, verified with minimum 0; null when missing, unreadable or refused.
PackListRef load_cached_pack_list(const PackStore& store);
std::filesystem::path stored_file_path(const std::filesystem::path& art_dir, std::string_view fingerprint);

// Built in under 3d/<pet>/<path>, or stored as a plain file (no folder, no link) of the listed size.
bool pack_file_present(const PackStore& store, std::string_view pet_id, const PackFile& file);
// The stored file's bytes when it is a plain file of the listed size; not hashed again.
std::optional<std::vector<uint8_t>> read_stored_file(const PackStore& store, const PackFile& file);

bool design_files_present(const PackStore& store, const PackList& list, std::string_view pet_id,
                          std::string_view design);
bool design_ready(const PackStore& store, const PackList& list, std::string_view pet_id, std::string_view design);
// With a list naming the pet: base files and the first design present. Otherwise: whether the
// pet's designs.json is built in.
bool pet_ready(const PackStore& store, const PackList* list, std::string_view pet_id);

// Whether the pet counts as having its art, for the pets out. Remembered per pet until the next
// art state; Dodozir, and every pet before the store exists, count as ready.
bool pet_art_ready(std::string_view pet_id);
bool pet_art_ready(PackStore* store, std::string_view pet_id);
void forget_readiness(PackStore& store);

PackListRef pack_list_snapshot(PackStore& store);
void replace_pack_list(PackStore& store, PackListRef list);

// The stage's side: replaces any waiting request and wakes the pack thread.
void put_design_request(PackStore& store, DesignRequest request);
// The pack thread's side. Looking clears the wake flag and copies the request.
std::optional<DesignRequest> look_at_design_request(PackStore& store);
// Removes and returns the request when its design is ready on the snapshot.
std::optional<DesignRequest> answer_design_request(PackStore& store, const PackList& snapshot);
// Waits up to `limit` unless a request has woken the store since it was last looked at; true when
// woken.
bool wait_for_design_request(PackStore& store, std::chrono::milliseconds limit);

}  // namespace wf
