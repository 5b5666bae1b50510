/*
 * Answers which pet art can be used right now, from files stored on disk under their fingerprints
 * and from a set of built-in keys. A store is built once per slot and published through an atomic
 * pointer, with its cached list loaded before another thread can see it. Presence checks go from
 * pet to design to file, and the answer for a pet is kept until forget_readiness clears it. The
 * list is immutable and swapped whole, so a snapshot can be read without a lock. A one-place
 * request slot with a wake flag passes design requests between threads.
 */
#include "pack_store.h"

#include <sys/stat.h>

#include <algorithm>

#include "state_file.h"

namespace wf {

namespace {

constexpr std::string_view kDodozir = "cat-dodozir";

// Must give the same form that make_store keeps in builtin_art: pet "cat-x" and path
// "designs.json" give "3d/cat-x/designs.json".
std::string builtin_key(std::string_view pet_id, std::string_view path) {
    std::string key = "3d/";
    key += pet_id;
    key += '/';
    key += path;
    return key;
}

// load_cached_pack_list reads art_dir and list_key, so both are set before it runs. No lock is
// taken, as no other thread can reach the store yet.
std::unique_ptr<PackStore> make_store(const std::filesystem::path& app_data_dir,
                                      const std::vector<std::string>* embedded_keys, const PackKey& key) {
    auto store = std::make_unique<PackStore>();
    if (!app_data_dir.empty()) store->art_dir = app_data_dir / "art";
    store->list_key = key;
    if (embedded_keys)
        for (std::string_view k : *embedded_keys) {
            while (k.starts_with('/')) k.remove_prefix(1);
            // An embedded key "/3d/cat-x/a.png" is kept as "3d/cat-x/a.png"; keys outside "3d/"
            // are left out.
            if (k.starts_with("3d/")) store->builtin_art.emplace(k);
        }
    store->list = load_cached_pack_list(*store);
    return store;
}

PackStore& build_once(PackStoreSlot& slot, const std::filesystem::path& app_data_dir,
                      const std::vector<std::string>* embedded_keys, const PackKey& key) {
    // The acquire pairs with the release store below, so a caller that sees the pointer also sees
    // the finished store. Callers that find null queue on build_lock and test slot.built again, so
    // one of them builds and the arguments of the later ones are ignored.
    if (PackStore* built = slot.ready.load(std::memory_order_acquire)) return *built;
    std::lock_guard lock(slot.build_lock);
    if (!slot.built) {
        slot.built = make_store(app_data_dir, embedded_keys, key);
        slot.ready.store(slot.built.get(), std::memory_order_release);
    }
    return *slot.built;
}

const PackPet* find_pet(const PackList& list, std::string_view pet_id) {
    auto it = list.pets.find(pet_id);
    return it == list.pets.end() ? nullptr : &it->second;
}

const PackDesign* find_design(const PackPet& pet, std::string_view name) {
    auto it = std::ranges::find(pet.designs, name, &PackDesign::name);
    return it == pet.designs.end() ? nullptr : &*it;
}

// True for an empty file list, so a design that lists no files counts as present.
bool all_present(const PackStore& store, std::string_view pet_id, const std::vector<PackFile>& files) {
    return std::ranges::all_of(files, [&](const PackFile& f) { return pack_file_present(store, pet_id, f); });
}

}  // namespace

PackStoreSlot& process_pack_store_slot() {
    // Never destroyed: background threads may use the store while the process exits.
    static auto* slot = new PackStoreSlot;
    return *slot;
}

PackStore* pack_store(PackStoreSlot& slot) { return slot.ready.load(std::memory_order_acquire); }

PackStore& init_pack_store_with_builtins(const std::filesystem::path& app_data_dir,
                                         const std::vector<std::string>& embedded_keys, PackStoreSlot& slot,
                                         const PackKey& key) {
    return build_once(slot, app_data_dir, &embedded_keys, key);
}

PackStore& init_pack_store(const std::filesystem::path& app_data_dir, PackStoreSlot& slot, const PackKey& key) {
    return build_once(slot, app_data_dir, nullptr, key);
}

PackListRef load_cached_pack_list(const PackStore& store) {
    if (store.art_dir.empty()) return nullptr;
    auto bytes = read_plain_file<std::vector<uint8_t>>(store.art_dir / "list",
                                                       [](uint64_t size) { return size <= kPackListMaxBytes; });
    if (!bytes) return nullptr;
    // A minimum of 0 cannot make a list stale, since a parsed serial is at least 1.
    auto list = verify_pack_list(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                 store.list_key, 0);
    if (!list) return nullptr;
    return std::make_shared<const PackList>(std::move(*list));
}

std::filesystem::path stored_file_path(const std::filesystem::path& art_dir, std::string_view fingerprint) {
    return art_dir / "files" / fingerprint;
}

bool pack_file_present(const PackStore& store, std::string_view pet_id, const PackFile& file) {
    if (store.builtin_art.contains(builtin_key(pet_id, file.path))) return true;
    // The fingerprint becomes a file name, so it must be 64 hex digits before it is joined to a
    // path; no separator or ".." gets through.
    if (store.art_dir.empty() || !valid_fingerprint(file.fingerprint)) return false;
    struct stat st;
    // lstat describes a link itself and not its target, so a link fails the S_ISREG test below.
    if (::lstat(stored_file_path(store.art_dir, file.fingerprint).c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_size >= 0 && uint64_t(st.st_size) == file.size;
}

std::optional<std::vector<uint8_t>> read_stored_file(const PackStore& store, const PackFile& file) {
    // Looks at the disk alone: a file that is present through builtin_art but not stored gives
    // none here.
    if (store.art_dir.empty() || !valid_fingerprint(file.fingerprint)) return std::nullopt;
    return read_plain_file<std::vector<uint8_t>>(stored_file_path(store.art_dir, file.fingerprint),
                           [&](uint64_t size) { return size == file.size; });
}

bool design_files_present(const PackStore& store, const PackList& list, std::string_view pet_id,
                          std::string_view design) {
    const PackPet* pet = find_pet(list, pet_id);
    const PackDesign* d = pet ? find_design(*pet, design) : nullptr;
    return d && all_present(store, pet_id, d->files);
}

bool design_ready(const PackStore& store, const PackList& list, std::string_view pet_id, std::string_view design) {
    const PackPet* pet = find_pet(list, pet_id);
    return pet && all_present(store, pet_id, pet->base) && design_files_present(store, list, pet_id, design);
}

bool pet_ready(const PackStore& store, const PackList* list, std::string_view pet_id) {
    // A list that names the pet decides alone, even when designs.json is built in. Built-in files
    // still count one by one through pack_file_present.
    if (const PackPet* pet = list ? find_pet(*list, pet_id) : nullptr)
        return all_present(store, pet_id, pet->base) && design_files_present(store, *list, pet_id, pet->first);
    return store.builtin_art.contains(builtin_key(pet_id, "designs.json"));
}

bool pet_art_ready(std::string_view pet_id) { return pet_art_ready(pack_store(), pet_id); }

bool pet_art_ready(PackStore* store, std::string_view pet_id) {
    if (pet_id == kDodozir || !store) return true;
    // Held across the whole check, so forget_readiness has to wait and then clears this answer
    // too. Otherwise an answer worked out from the old state could be stored after the clearing.
    std::lock_guard readiness(store->readiness_lock);
    if (auto it = store->readiness.find(pet_id); it != store->readiness.end()) return it->second;
    bool ready;
    {
        std::lock_guard list(store->list_lock);
        ready = pet_ready(*store, store->list.get(), pet_id);
    }
    store->readiness.emplace(pet_id, ready);
    return ready;
}

void forget_readiness(PackStore& store) {
    std::lock_guard lock(store.readiness_lock);
    store.readiness.clear();
}

PackListRef pack_list_snapshot(PackStore& store) {
    std::lock_guard lock(store.list_lock);
    return store.list;
}

// Remembered readiness is not touched here, so pet_art_ready keeps its earlier answers until
// forget_readiness is called.
void replace_pack_list(PackStore& store, PackListRef list) {
    PackListRef old;
    {
        std::lock_guard lock(store.list_lock);
        old = std::exchange(store.list, std::move(list));
    }
    // The old list, when this was its last holder, is freed here, outside the lock.
}

void put_design_request(PackStore& store, DesignRequest request) {
    {
        // The flag is set under the lock the waiter tests it under, so a request put just before a
        // wait begins still ends that wait at once.
        std::lock_guard lock(store.request_lock);
        store.design_request = std::move(request);
        store.wake = true;
    }
    store.request_signal.notify_all();
}

std::optional<DesignRequest> look_at_design_request(PackStore& store) {
    std::lock_guard lock(store.request_lock);
    // The request itself stays in the slot until answer_design_request takes it. A later put sets
    // the flag again, so it is not missed.
    store.wake = false;
    return store.design_request;
}

std::optional<DesignRequest> answer_design_request(PackStore& store, const PackList& snapshot) {
    std::lock_guard lock(store.request_lock);
    // Judges the request in the slot now, which may be newer than the copy last looked at. The
    // list comes in as a snapshot, so list_lock is not needed while request_lock is held.
    if (!store.design_request ||
        !design_ready(store, snapshot, store.design_request->pet, store.design_request->design))
        return std::nullopt;
    return std::exchange(store.design_request, std::nullopt);
}

bool wait_for_design_request(PackStore& store, std::chrono::milliseconds limit) {
    std::unique_lock lock(store.request_lock);
    // The predicate absorbs spurious wake-ups. The flag is left set, so waiting again without
    // look_at_design_request in between returns true at once.
    return store.request_signal.wait_for(lock, limit, [&] { return store.wake; });
}

}  // namespace wf
