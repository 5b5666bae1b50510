/*
 * Builds each pet's submenu, turns a chosen menu id back into an action and carries it out. Ids
 * have the form "stage:<pet>:<key>": build_pet_menus writes them, menu_ask parses them and
 * run_menu_action acts on the result. Moves reach the pages as script text, while putting pets
 * away or bringing them out goes through set_away, which changes one shared list. That list and
 * the ids of the away items each have their own mutex, so menu and watcher code can ask from
 * different threads.
 */
#include "stage_menu.h"

#include <algorithm>
#include <charconv>

#include "menubar_icon.h"
#include "open_bar.h"
#include "pack_store.h"
#include "stage.h"

namespace wf {

namespace {

constexpr std::string_view MENU_PREFIX = "stage:";
constexpr std::string_view DESIGN_WORD = "design ";

std::mutex g_away_mutex;
// Ids in the order they were put away, guarded by g_away_mutex; a pet not listed counts as not
// away.
std::vector<std::string> g_away;

std::mutex g_items_mutex;
// Empty until build_pet_menus has run; before that set_away changes the list but has no item texts
// to renew.
std::optional<PetAwayItems> g_away_items;

// "design N" with N a whole decimal number of at least 1.
std::optional<size_t> design_number(std::string_view word) {
    if (!word.starts_with(DESIGN_WORD)) return std::nullopt;
    const auto digits = word.substr(DESIGN_WORD.size());
    size_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The end check refuses trailing characters: "design 12" gives 12, while "design 12b", "design
    // 0" and a number too large for size_t give none.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || n < 1) return std::nullopt;
    return n;
}

// A design the pack list names but that is not on disk yet waits for the pack thread, which runs
// the menu id again once it is; answers whether the word was held back.
bool defer_design(const MenuAction& action, PackStore* store) {
    auto n = design_number(action.word);
    if (!n || !store) return false;
    auto list = pack_list_snapshot(*store);
    if (!list) return false;
    auto pet = list->pets.find(action.pet);
    // Designs count from 1 in the word, so with 4 designs "design 4" reads index 3 and "design 5"
    // is not held back.
    if (pet == list->pets.end() || *n > pet->second.designs.size()) return false;
    const std::string& design = pet->second.designs[*n - 1].name;
    if (design_ready(*store, *list, action.pet, design)) return false;
    std::string word = action.word;
    // Menu keys use a dash where the word has a space: "design 3" is stored as an id ending in
    // ":design-3".
    std::replace(word.begin(), word.end(), ' ', '-');
    put_design_request(*store, {action.pet, design, std::string(MENU_PREFIX) + action.pet + ":" + word});
    return true;
}

}  // namespace

std::span<const MoveRow> moves_of_kind(PetKind kind) {
    if (kind == PetKind::Cat) return CAT_MOVES;
    if (kind == PetKind::Dog) return DOG_MOVES;
    return {};
}

bool is_look_key(std::string_view key) {
    return (key.starts_with("design-") && key.size() > 6) || key.starts_with("acc-");
}

const PetRow* pet_by_id(std::string_view id) {
    auto it = std::find_if(PETS.begin(), PETS.end(), [&](const PetRow& p) { return p.id == id; });
    return it == PETS.end() ? nullptr : &*it;
}

// The pet ends at the first colon after the prefix. The fixed keys are tried before the move
// table, so a move with the key "away" could never be reached. An unknown pet or a key without a
// word gives none.
std::optional<MenuAction> menu_ask(std::string_view menu_id) {
    if (!menu_id.starts_with(MENU_PREFIX)) return std::nullopt;
    const auto rest = menu_id.substr(MENU_PREFIX.size());
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const PetRow* pet = pet_by_id(rest.substr(0, colon));
    if (!pet) return std::nullopt;
    const auto key = rest.substr(colon + 1);
    const std::string id(pet->id);
    using K = MenuAction::Kind;
    if (key == "out") return MenuAction{K::BringOut, id, {}};
    if (key == "bar") return MenuAction{K::OpenBar, id, {}};
    if (key == "away") return MenuAction{K::ToggleAway, id, {}};
    if (key == "hide") return MenuAction{K::PutAway, id, {}};
    std::optional<std::string_view> table_word;
    for (const auto& row : moves_of_kind(pet->kind))
        if (row.key == key) table_word = row.word;
    auto word = design_slot_word(table_word, pet->kind, key);
    if (!word) return std::nullopt;
    return MenuAction{K::Move, id, *word};
}

// Both arguments go between the quotes unescaped, so they must hold no quote, backslash or line
// break. A page that has not defined stageCommand ignores the script.
std::string stage_command_js(std::string_view pet, std::string_view word) {
    return "window.stageCommand && stageCommand(\"" + std::string(pet) + "\",\"" + std::string(word) + "\")";
}

void run_menu_action(shell::App& app, const MenuAction& action) { run_menu_action(app, action, pack_store()); }

void run_menu_action(shell::App& app, const MenuAction& action, PackStore* store) {
    using K = MenuAction::Kind;
    switch (action.kind) {
        case K::Move: {
            if (defer_design(action, store)) return;
            const std::string js = stage_command_js(action.pet, action.word);
            for (auto label : LABELS)
                if (app.has_window(label)) (void)app.eval(label, js);
            return;
        }
        case K::ToggleAway: {
            bool away = false;
            {
                // The lock must end with this block: set_away takes the same non-recursive mutex
                // and would deadlock.
                auto lock = lock_away();
                away = std::find(g_away.begin(), g_away.end(), action.pet) != g_away.end();
            }
            set_away(app, action.pet, !away);
            return;
        }
        case K::PutAway:
            set_away(app, action.pet, true);
            return;
        case K::BringOut:
            set_away(app, action.pet, false);
            return;
        case K::OpenBar:
            (void)start_team_home_page(app);
            return;
    }
}

void run_menu_id(shell::App& app, const std::string& menu_id) {
    if (auto action = menu_ask(menu_id)) run_menu_action(app, *action);
}

// The caller holds the list for as long as it keeps the returned lock, and must not call set_away,
// away_ids or pets_out meanwhile.
std::unique_lock<std::mutex> lock_away() { return std::unique_lock(g_away_mutex); }

void set_away(shell::App& app, std::string_view pet, bool away) {
    {
        auto lock = lock_away();
        // Erasing before appending keeps an id at most once in the list, even when a pet is put
        // away twice.
        std::erase(g_away, pet);
        if (away) g_away.emplace_back(pet);
    }
    if (const PetRow* row = pet_by_id(pet)) {
        // The ids are copied out so that no lock of this code is held during the calls into the
        // app.
        std::vector<std::string> items;
        {
            std::lock_guard lock(g_items_mutex);
            if (g_away_items)
                for (const auto& item : *g_away_items)
                    if (item.pet == pet) items.push_back(item.item_id);
        }
        for (const auto& id : items) (void)app.set_menu_item_text(TRAY_ID, id, away_item_text(*row, away));
    }
    refresh_tray_icon_state(app);
}

std::vector<std::string> away_ids() {
    auto lock = lock_away();
    return g_away;
}

void clear_away_list() {
    auto lock = lock_away();
    g_away.clear();
}

// Gives ids in PETS order, leaving out pets that are away and those whose art is not ready.
std::vector<std::string> pets_out() {
    std::vector<std::string> out;
    auto lock = lock_away();
    for (const auto& row : PETS)
        if (std::find(g_away.begin(), g_away.end(), row.id) == g_away.end() && pet_art_ready(row.id))
            out.emplace_back(row.id);
    return out;
}

bool any_pet_out() { return !pets_out().empty(); }

// Lists the away pets in PETS order, whereas away_ids keeps the order in which they were put away.
shell::Json stage_state_answer(bool wanted) {
    auto away = shell::Json::array();
    auto lock = lock_away();
    for (const auto& row : PETS)
        if (std::find(g_away.begin(), g_away.end(), row.id) != g_away.end()) away.push_back(row.id);
    return {{"wanted", wanted}, {"away", away}};
}

std::string away_item_text(const PetRow& pet, bool away) {
    return (away ? "Bring " : "Put ") + std::string(pet.name) + (away ? " out" : " away");
}

shell::Result<std::vector<shell::MenuItem>> build_pet_menus(shell::App&) {
    std::vector<shell::MenuItem> menus;
    PetAwayItems items;
    for (const auto& pet : PETS) {
        const std::string prefix = std::string(MENU_PREFIX) + std::string(pet.id) + ":";
        std::vector<shell::MenuItem> children;
        for (const auto& row : moves_of_kind(pet.kind)) {
            // Rows skipped here only stay out of the menu; menu_ask still accepts their keys.
            if (row.key == "come" || is_look_key(row.key) || (row.key == "pounce" && pet.kind == PetKind::Dog)) continue;
            children.push_back(shell::MenuItem::item(prefix + std::string(row.key), std::string(row.label)));
        }
        children.push_back(shell::MenuItem::item(prefix + "away", away_item_text(pet, false)));
        items.push_back({std::string(pet.id), prefix + "away"});
        menus.push_back(shell::MenuItem::submenu(std::string(pet.name), std::move(children)));
    }
    // The new ids replace the old ones in one step after the loop, so set_away never sees a
    // half-built set.
    std::lock_guard lock(g_items_mutex);
    g_away_items = std::move(items);
    return menus;
}

}  // namespace wf
