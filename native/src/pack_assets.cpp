/*
 * Answers asset requests from the embedded files, then from stored pack files that the current
 * list names. Set-up must build the store first; until then only embedded files are served.
 */
#include "pack_assets.h"

namespace wf {

namespace {

const PackFile* find_listed(const PackPet& pet, std::string_view path) {
    // Base files come first, so they win over a design's file with the same path. The pointer
    // leads into the pet and lives only as long as its list.
    for (const PackFile& f : pet.base)
        if (f.path == path) return &f;
    for (const PackDesign& d : pet.designs)
        for (const PackFile& f : d.files)
            if (f.path == path) return &f;
    return nullptr;
}

}  // namespace

void pack_assets_setup(shell::AssetProvider& inner, shell::App& app, PackStoreSlot& slot) {
    // Runs before inner.keys() is read below.
    inner.setup(app);
    if (pack_store(slot)) return;
    auto dir = app.app_data_dir();
    init_pack_store_with_builtins(dir ? *dir : std::filesystem::path(), inner.keys(), slot);
}

std::optional<std::vector<uint8_t>> pack_assets_get(shell::AssetProvider& inner, PackStore* store,
                                                    std::string_view key) {
    if (auto built_in = inner.get(key)) return built_in;
    if (!store) return std::nullopt;
    // Holding this reference keeps pet and file valid until the read ends, even if the list is
    // replaced meanwhile.
    PackListRef list = pack_list_snapshot(*store);
    if (!list) return std::nullopt;

    // "/3d/fox/a/b.png" becomes "fox/a/b.png", which splits at the first slash into pet "fox" and
    // path "a/b.png".
    if (key.starts_with('/')) key.remove_prefix(1);
    if (!key.starts_with("3d/")) return std::nullopt;
    key.remove_prefix(3);
    size_t slash = key.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view path = key.substr(slash + 1);
    if (pack_path_is_page(path)) return std::nullopt;
    auto pet = list->pets.find(key.substr(0, slash));
    if (pet == list->pets.end()) return std::nullopt;
    const PackFile* file = find_listed(pet->second, path);
    if (!file) return std::nullopt;
    return read_stored_file(*store, *file);
}

}  // namespace wf
