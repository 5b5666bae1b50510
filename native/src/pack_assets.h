// The program's asset provider: the embedded files first, then, for the pet folders, the stored
// pack files that the current list names.
#pragma once

#include <memory>

#include "pack_store.h"
#include "shell.h"

namespace wf {

// Runs the inner set-up, then builds the pack store with the embedded pet files. Without an app
// data folder the store is built without disk, so only built-in art counts as ready.
void pack_assets_setup(shell::AssetProvider& inner, shell::App& app, PackStoreSlot& slot);

// A key is a URL path: "/3d/<pet id>/<path as listed>". Built-in files always win; a pack file is
// served whole, only when stored at its listed size, and never when its path names a page or a
// script.
std::optional<std::vector<uint8_t>> pack_assets_get(shell::AssetProvider& inner, PackStore* store,
                                                    std::string_view key);

class PackAssets : public shell::AssetProvider {
public:
    explicit PackAssets(std::unique_ptr<shell::AssetProvider> inner, PackStoreSlot& slot = process_pack_store_slot())
        : inner_(std::move(inner)), slot_(slot) {}
    void setup(shell::App& app) override { pack_assets_setup(*inner_, app, slot_); }
    std::optional<std::vector<uint8_t>> get(std::string_view key) override {
        return pack_assets_get(*inner_, pack_store(slot_), key);
    }
    // Pack files are never listed and are never pages.
    std::vector<std::string> keys() override { return inner_->keys(); }
    std::vector<std::string> csp_hashes(std::string_view key) override { return inner_->csp_hashes(key); }

private:
    std::unique_ptr<shell::AssetProvider> inner_;
    PackStoreSlot& slot_;
};

}  // namespace wf
