#include "pack_live.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "art_state.h"
#include "one_copy.h"
#include "setup.h"
#include "sha256.h"
#include "stage_menu.h"
#include "state_file.h"
#include "updates.h"

// The pack thread's clock and its wait between passes.
#ifndef WF_PACK_TIME
#define WF_PACK_TIME                                                       \
    [] { return PackClock::now(); }, [](PackStore& store, seconds limit) { \
        wait_for_design_request(store, limit);                             \
        return true;                                                       \
    }
#endif

namespace wf {

namespace {

using std::chrono::seconds;

constexpr seconds kPassWait{60};
constexpr seconds kFailedPetsAge{1800};
constexpr seconds kListCheckEvery{21600};
constexpr seconds kBackOffCap{3600};
constexpr const char* kTokenVariable = "WENDLEFOX_PACK_TOKEN";

constexpr int kMostNestedPlant = 16;

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A folder of the store, never reached through a link: a link at "art" or "art/files" would carry
// the downloads and the clean-up's removals to another folder.
FileHandle open_store_folder(int at, const char* name) {
    return FileHandle(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileHandle open_art_folder(const PackStore& store) {
    return open_store_folder(AT_FDCWD, store.art_dir.c_str());
}

// The art folder, made with its parents when missing.
FileHandle make_art_folder(const PackStore& store) {
    std::error_code ec;
    std::filesystem::create_directories(store.art_dir, ec);
    return open_art_folder(store);
}

// "files" in the art folder, made when missing.
FileHandle make_files_folder(const PackStore& store) {
    FileHandle art = make_art_folder(store);
    if (art.fd() < 0) return {};
    if (::mkdirat(art.fd(), "files", 0755) != 0 && errno != EEXIST) return {};
    return open_store_folder(art.fd(), "files");
}

// The names in an open folder, "." and ".." left out.
std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0) ::close(listing);
        return names;
    }
    while (const dirent* e = ::readdir(d))
        if (std::string_view n = e->d_name; n != "." && n != "..") names.emplace_back(n);
    ::closedir(d);
    return names;
}

// Removes whatever stands at the name: a file, a link (not followed), a pipe, or a folder with all it
// holds, down to a bounded depth. False when something is left there.
bool remove_at(int dir, const std::string& name, int depth = 0) {
    if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    if ((errno != EISDIR && errno != EPERM) || depth >= kMostNestedPlant) return false;
    FileHandle folder = open_store_folder(dir, name.c_str());
    if (folder.fd() < 0) return false;
    for (const std::string& n : names_in(folder.fd())) (void)remove_at(folder.fd(), n, depth + 1);
    return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// The part file, made afresh: whatever stands at its name or at the final name (a leftover, a link, a
// hard link to a file elsewhere, a pipe, a folder) is removed first and never written through.
FileHandle open_part_file(int files, const std::string& part, const std::string& final_name) {
    if (!remove_at(files, part) || !remove_at(files, final_name)) return {};
    return FileHandle(::openat(files, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

std::string trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool names_fingerprint(const PackPet& pet, std::string_view fingerprint) {
    auto in = [&](const std::vector<PackFile>& files) {
        return std::ranges::any_of(files, [&](const PackFile& f) { return f.fingerprint == fingerprint; });
    };
    return in(pet.base) || std::ranges::any_of(pet.designs, [&](const PackDesign& d) { return in(d.files); });
}

struct Queued {
    const PackFile* file;
    std::string pet;
};

// This step's queue: the design request first, then every candidate's base and first design, then
// every candidate's other designs; each missing fingerprint once.
std::vector<Queued> build_queue(const PackStore& store, const PackList& list,
                                const std::vector<std::string>& candidates, const std::optional<DesignRequest>& request) {
    std::vector<Queued> queue;
    std::set<std::string_view> queued;
    auto add = [&](const std::string& pet, const std::vector<PackFile>& files) {
        for (const PackFile& f : files)
            if (!queued.contains(f.fingerprint) && !pack_file_present(store, pet, f)) {
                queued.insert(f.fingerprint);
                queue.push_back({&f, pet});
            }
    };
    auto design_of = [](const PackPet& pet, std::string_view name) -> const PackDesign* {
        auto it = std::ranges::find(pet.designs, name, &PackDesign::name);
        return it == pet.designs.end() ? nullptr : &*it;
    };
    if (request && std::ranges::find(candidates, request->pet) != candidates.end()) {
        const PackPet& pet = list.pets.find(request->pet)->second;
        if (const PackDesign* d = design_of(pet, request->design)) {
            add(request->pet, pet.base);
            add(request->pet, d->files);
        }
    }
    for (const std::string& id : candidates) {
        const PackPet& pet = list.pets.find(id)->second;
        add(id, pet.base);
        if (const PackDesign* d = design_of(pet, pet.first)) add(id, d->files);
    }
    for (const std::string& id : candidates)
        for (const PackDesign& d : list.pets.find(id)->second.designs) add(id, d.files);
    return queue;
}

enum class DownloadsEnd { QueueEmpty, Failed };

struct Downloads {
    DownloadsEnd end;
    bool stored_any = false;
};

// Runs the request's menu id once its design is on disk.
void answer_if_ready(shell::App& app, PackStore& store, const PackSyncEnv& env, const PackList& list) {
    if (auto answered = answer_design_request(store, list); answered && answered->menu_id)
        run_deferred_stage_command(app, env, *answered->menu_id);
}

Downloads run_downloads(shell::App& app, PackStore& store, PackSyncState& state, const PackSyncEnv& env,
                        const PackList& list, http::Client& client, const std::string& token) {
    Downloads out{DownloadsEnd::QueueEmpty};
    for (;;) {
        // Answered at every step, not only after a stored file: a request put just after its
        // design's last file landed would otherwise wait behind an unrelated download, or forever.
        answer_if_ready(app, store, env, list);
        std::optional<DesignRequest> request = look_at_design_request(store);
        std::vector<std::string> candidates;
        for (const std::string& id : art_pets())
            if (!state.failed_pets.contains(id) && list.pets.contains(id)) candidates.push_back(id);
        std::vector<Queued> queue = build_queue(store, list, candidates, request);
        if (queue.empty()) {
            answer_if_ready(app, store, env, list);
            return out;
        }

        const PackFile& file = *queue.front().file;
        switch (fetch_pack_file(token, pack_base_address() + file.fingerprint, store, file, client)) {
            case PackFileOutcome::Stored:
                // A file reported stored that is not there would be queued again at once, for ever.
                if (!pack_file_present(store, queue.front().pet, file)) {
                    out.end = DownloadsEnd::Failed;
                    return out;
                }
                emit_art_state(app, &store);
                out.stored_any = true;
                break;
            case PackFileOutcome::Refused:
            case PackFileOutcome::BadFile:
                for (const std::string& id : candidates)
                    if (names_fingerprint(list.pets.find(id)->second, file.fingerprint)) state.failed_pets.insert(id);
                break;
            case PackFileOutcome::Failed:
                out.end = DownloadsEnd::Failed;
                return out;
        }
    }
}

// Removes every entry of "files" that the list does not name, part files included; names that are
// not text are left alone.
void clean_up(const PackStore& store, const PackList& list) {
    std::set<std::string, std::less<>> named;
    for (const auto& [id, pet] : list.pets) {
        for (const PackFile& f : pet.base) named.insert(f.fingerprint);
        for (const PackDesign& d : pet.designs)
            for (const PackFile& f : d.files) named.insert(f.fingerprint);
    }
    FileHandle art = open_art_folder(store);
    FileHandle files = art.fd() < 0 ? FileHandle() : open_store_folder(art.fd(), "files");
    if (files.fd() < 0) return;
    // unlinkat without AT_REMOVEDIR removes files and links but never a folder.
    for (const std::string& name : names_in(files.fd()))
        if (!named.contains(name) && valid_utf8(name)) (void)::unlinkat(files.fd(), name.c_str(), 0);
}

enum class ListCheck { Good, Failed };

ListCheck check_list(shell::App& app, PackStore& store, PackSyncState& state, const PackSyncEnv& env,
                     http::Client& client) {
    const auto now = env.now();
    if (state.last_list_check && now - *state.last_list_check < kListCheckEvery && pack_list_snapshot(store))
        return ListCheck::Good;
    auto body = fetch_body_capped(client, pack_base_address() + "list");
    if (!body) return ListCheck::Failed;
    const PackListRef stored = load_cached_pack_list(store);
    auto verified = verify_pack_list(*body, store.list_key, stored ? stored->n : 0);
    if (!verified) {
        if (verified.error() != PackListRefusal::Stale) return ListCheck::Failed;
        state.last_list_check = now;
        state.failed_pets.clear();
        return ListCheck::Good;
    }
    if (store.art_dir.empty()) return ListCheck::Failed;
    FileHandle art = make_art_folder(store);
    if (art.fd() < 0 || !write_file_whole_at(art.fd(), "list", *body)) return ListCheck::Failed;
    replace_pack_list(store, std::make_shared<const PackList>(std::move(*verified)));
    state.last_list_check = now;
    state.failed_pets.clear();
    emit_art_state(app, &store);
    state.cleanup_done = false;
    return ListCheck::Good;
}

seconds back_off(uint32_t fail_count) {
    const uint32_t doublings = std::min<uint32_t>(fail_count - 1, 7);
    return std::min(seconds(30) * (1u << doublings), kBackOffCap);
}

}  // namespace

const std::string& pack_base_address() {
    static const std::string base = "https://" + download_host() + "/packs/";
    return base;
}

std::optional<std::string> fetch_body_capped(http::Client& client, const std::string& address) {
    std::string body;
    bool refused = false;
    http::Receiver receiver{
        [&](int status) {
            refused = status >= 400 && status <= 599;
            return !refused;
        },
        [&](std::span<const uint8_t> piece) {
            if (body.size() + piece.size() > kPackListMaxBytes) {
                refused = true;
                return false;
            }
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        }};
    auto answer = client.get({address, {}}, receiver);
    if (!answer || refused) return std::nullopt;
    return body;
}

PackFileOutcome fetch_pack_file(std::string_view token, const std::string& address, const PackStore& store,
                                const PackFile& file, http::Client& client) {
    std::optional<PackFileOutcome> decided;
    const std::string part = file.fingerprint + ".part";
    FileHandle files, out;
    Sha256 digest = sha256_start();
    uint64_t received = 0;
    bool answered = false;

    http::Receiver receiver{
        [&](int status) {
            // A second answer in one request would start the part file again under bytes already
            // counted and hashed.
            if (std::exchange(answered, true)) {
                decided = PackFileOutcome::Failed;
            } else if (status == 401 || status == 403 || status == 404) {
                decided = PackFileOutcome::Refused;
            } else if (status >= 400 && status <= 599) {
                decided = PackFileOutcome::Failed;
            } else if (!valid_fingerprint(file.fingerprint) || store.art_dir.empty() ||
                       (files = make_files_folder(store)).fd() < 0) {
                // The fingerprint names the file on disk, so nothing else may stand in for it.
                decided = PackFileOutcome::Failed;
            } else if ((out = open_part_file(files.fd(), part, file.fingerprint)).fd() < 0) {
                // Set aside like a spoilt file: failing the pass would bring this file first again
                // at every pass, ahead of every other.
                decided = PackFileOutcome::BadFile;
            }
            return !decided;
        },
        [&](std::span<const uint8_t> piece) {
            received += piece.size();
            if (received > file.size) {  // "more bytes than the list gives this file"
                decided = PackFileOutcome::BadFile;
                return false;
            }
            sha256_feed(digest, piece);
            if (!write_all(out.fd(), piece.data(), piece.size())) {
                decided = PackFileOutcome::BadFile;
                return false;
            }
            return true;
        }};

    // The token is the download host's alone: a redirect to the site or www host does not carry it.
    http::Request request{address, {{"Authorization", "Bearer " + std::string(token), true, download_host()}}};
    auto answer = client.get(request, receiver);
    if (decided) return *decided;
    if (!answer || out.fd() < 0) return PackFileOutcome::Failed;

    const bool flushed = ::fsync(out.fd()) == 0;
    out = FileHandle();
    const std::string hex = sha256_hex(sha256_finish(digest));
    if (!flushed || received != file.size || hex != file.fingerprint) return PackFileOutcome::BadFile;
    if (::renameat(files.fd(), part.c_str(), files.fd(), file.fingerprint.c_str()) != 0)
        return PackFileOutcome::BadFile;
    return PackFileOutcome::Stored;
}

FileHandle hold_pack_lock(const PackStore& store, const std::function<void()>& waiting) {
    if (store.art_dir.empty()) return {};
    const std::filesystem::path data_dir = store.art_dir.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    FileHandle lock(::open((data_dir / PACK_LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                           0644));
    if (lock.fd() < 0) return {};
    int how = LOCK_EX | LOCK_NB;
    while (::flock(lock.fd(), how) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || how == LOCK_EX) return {};
        if (waiting) waiting();
        how = LOCK_EX;
    }
    return lock;
}

void run_deferred_stage_command(shell::App& app, const PackSyncEnv& env, std::string menu_id) {
    app.post([&app, run = env.run_menu, id = std::move(menu_id)] { run(app, id); });
}

std::optional<seconds> pack_sync_pass(shell::App& app, PackStore& store, PackSyncState& state,
                                      const PackSyncEnv& env) {
    // 1. The failed set ages out 1800 s after it was first seen non-empty.
    const auto now = env.now();
    if (state.failed_pets.empty()) {
        state.failed_since.reset();
    } else if (!state.failed_since) {
        state.failed_since = now;
    } else if (now - *state.failed_since >= kFailedPetsAge) {
        state.failed_pets.clear();
        state.failed_since.reset();
    }
    seconds wait = kPassWait;

    auto client = env.make_client(configure_update_client(http::Settings{}));
    if (!client || !*client) return std::nullopt;

    const bool list_good = check_list(app, store, state, env, **client) == ListCheck::Good;
    bool good = list_good;

    if (const PackListRef list = pack_list_snapshot(store)) {
        std::string token = env.token();
        if (token != state.previous_token) {
            state.failed_pets.clear();
            state.previous_token = token;
        }
        Downloads downloads = run_downloads(app, store, state, env, *list, **client, trimmed(token));
        if (downloads.stored_any) state.fail_count = 0;
        if (downloads.end == DownloadsEnd::Failed) good = false;
        if (list_good && downloads.end == DownloadsEnd::QueueEmpty && !state.cleanup_done) {
            clean_up(store, *list);
            state.cleanup_done = true;
        }
    }

    if (state.fail_count < std::numeric_limits<uint32_t>::max()) ++state.fail_count;
    if (good) {
        state.fail_count = 0;
    } else {
        wait = back_off(state.fail_count);
    }
    return wait;
}

PackSyncEnv system_pack_sync_env() {
    return {
        WF_PACK_TIME,
        [](const http::Settings& settings) { return http::make_client(settings); },
        [] {
            const char* value = std::getenv(kTokenVariable);
            return std::string(value ? value : "");
        },
        [](shell::App& app, const std::string& id) { run_menu_id(app, id); },
    };
}

void pack_sync_loop(shell::App& app, const PackSyncEnv& env, PackStoreSlot& slot, const PackKey& key) {
    auto data_dir = app.app_data_dir();
    if (!data_dir || data_dir->empty()) return;
    PackStore* store = pack_store(slot);
    if (!store) store = &init_pack_store(*data_dir, slot, key);
    // Without the lock (something at its name that cannot be opened) the thread goes on unguarded.
    const FileHandle lock = hold_pack_lock(*store);
    PackSyncState state;
    for (;;) {
        auto wait = pack_sync_pass(app, *store, state, env);
        if (!wait || !env.wait(*store, *wait)) return;
    }
}

void pack_sync_thread(shell::App& app) {
    static std::once_flag started;
    std::call_once(started, [&app] { spawn_thread([&app] { pack_sync_loop(app, system_pack_sync_env()); }); });
}

}  // namespace wf
