/*
 * Adds up, for each art pet, the bytes its files need and the bytes already present, and lists the
 * designs that are ready. build_art_state() gathers this under the store's list lock, and
 * emit_art_state() builds it afresh and sends it to the pages.
 */
#include "art_state.h"

#include <mutex>

#include "cast.h"

// Told every art state as it goes out.
#ifndef WF_ART_SENT
#define WF_ART_SENT(state)
#endif

namespace wf {

namespace {

// Totals cover the base files and those of every design. Without a list, or for a pet it lacks,
// both totals are 0 and designs is empty.
shell::Json pet_art_state(const PackStore& store, const PackList* list, const std::string& id) {
    uint64_t got = 0, all = 0;
    shell::Json designs = shell::Json::array();
    const PackPet* pet = nullptr;
    if (list)
        if (auto it = list->pets.find(id); it != list->pets.end()) pet = &it->second;
    if (pet) {
        auto count = [&](const std::vector<PackFile>& files) {
            for (const PackFile& f : files) {
                all += f.size;
                if (pack_file_present(store, id, f)) got += f.size;
            }
        };
        count(pet->base);
        for (const PackDesign& d : pet->designs) count(d.files);
        for (const PackDesign& d : pet->designs)
            if (design_ready(store, *list, id, d.name)) designs.push_back(d.name);
    }
    return {{"all", all}, {"designs", std::move(designs)}, {"got", got}, {"ready", pet_ready(store, list, id)}};
}

}  // namespace

const std::vector<std::string>& art_pets() {
    static const std::vector<std::string> pets = [] {
        std::vector<std::string> out;
        for (const PetRow& row : PETS)
            if (row.id != "cat-dodozir") out.emplace_back(row.id);
        return out;
    }();
    return pets;
}

ArtState build_art_state() { return build_art_state(pack_store()); }

ArtState build_art_state(PackStore* store) {
    shell::Json pets = shell::Json::object();
    if (store) {
        std::lock_guard lock(store->list_lock);
        // The list goes down as a raw pointer, so the lock must last until the final pet is done.
        for (const std::string& id : art_pets()) pets[id] = pet_art_state(*store, store->list.get(), id);
    }
    return {{"pets", std::move(pets)}};
}

void emit_art_state(shell::App& app) { emit_art_state(app, pack_store()); }

void emit_art_state(shell::App& app, PackStore* store) {
    // Must come before the build, or the state could repeat a remembered readiness that no longer
    // holds.
    if (store) forget_readiness(*store);
    ArtState state = build_art_state(store);
    WF_ART_SENT(state);
    (void)app.emit("art", std::move(state));
}

}  // namespace wf
