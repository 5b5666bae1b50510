// Pet-menu ids "stage:<pet id>:<key>": their parsing and running, the move tables, the away list,
// the pets out, and the tray's per-pet submenus.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cast.h"
#include "shell.h"
#include "stage_post.h"

namespace wf {

struct PackStore;

struct MoveRow {
    std::string_view key;
    std::string_view label;
    std::string_view word;
};

// The rows every move table starts with.
inline constexpr std::array<MoveRow, 6> SHARED_MOVES = {{
    {"feed", "Feed", "feed"},
    {"water", "Fresh water", "water"},
    {"climb", "Climb", "climb"},
    {"down", "Come down", "down"},
    {"come", "Come here", "follow"},
    {"pounce", "Pounce on the pointer", "pounce"},
}};

template <size_t N>
constexpr std::array<MoveRow, SHARED_MOVES.size() + N> after_shared_moves(const std::array<MoveRow, N>& own) {
    std::array<MoveRow, SHARED_MOVES.size() + N> rows{};
    for (size_t i = 0; i < SHARED_MOVES.size(); ++i) rows[i] = SHARED_MOVES[i];
    for (size_t i = 0; i < N; ++i) rows[SHARED_MOVES.size() + i] = own[i];
    return rows;
}

inline constexpr auto CAT_MOVES = after_shared_moves<5>({{
    {"coat-tuxedo", "Coat: Tuxedo", "coat tuxedo"},
    {"coat-bw", "Coat: Black and white", "coat bw_photo"},
    {"coat-orange", "Coat: Orange", "coat live"},
    {"coat-white", "Coat: Solid White", "coat solidwhite"},
    {"coat-black", "Coat: Solid Black", "coat solidblack"},
}});

inline constexpr auto DOG_MOVES = after_shared_moves<9>({{
    {"sit", "Sit", "sit"},
    {"acc-1-on", "Accessory 1 on", "acc 1 on"},
    {"acc-1-off", "Accessory 1 off", "acc 1 off"},
    {"acc-2-on", "Accessory 2 on", "acc 2 on"},
    {"acc-2-off", "Accessory 2 off", "acc 2 off"},
    {"acc-3-on", "Accessory 3 on", "acc 3 on"},
    {"acc-3-off", "Accessory 3 off", "acc 3 off"},
    {"acc-4-on", "Accessory 4 on", "acc 4 on"},
    {"acc-4-off", "Accessory 4 off", "acc 4 off"},
}});

// The move table of a kind; empty for the flocks.
std::span<const MoveRow> moves_of_kind(PetKind kind);
// A look of the pet menu: a design or an accessory (the coats are moves here, so Dodozir's coat
// items stay in her tray submenu).
bool is_look_key(std::string_view key);
const PetRow* pet_by_id(std::string_view id);

std::optional<MenuAction> menu_ask(std::string_view menu_id);
// Runs on the UI thread.
void run_menu_action(shell::App& app, const MenuAction& action);
// The same with the pack store to ask about designs (null: none yet).
void run_menu_action(shell::App& app, const MenuAction& action, PackStore* store);
// A text that does not read as a menu id is ignored.
void run_menu_id(shell::App& app, const std::string& menu_id);
std::string stage_command_js(std::string_view pet, std::string_view word);

// ---- The away list and the pets out --------------------------------------------------------------

std::unique_lock<std::mutex> lock_away();
void set_away(shell::App& app, std::string_view pet, bool away);
std::vector<std::string> away_ids();  // in the order they were put away
// The cast rows, in roster order, neither away nor waiting for their art.
std::vector<std::string> pets_out();
bool any_pet_out();
// {"wanted": ..., "away": [ids in roster order]}.
shell::Json stage_state_answer(bool wanted);
// Back to every pet out (tests).
void clear_away_list();

// ---- The tray's pet submenus ---------------------------------------------------------------------

struct PetAwayItem {
    std::string pet;
    std::string item_id;
};
using PetAwayItems = std::vector<PetAwayItem>;

// One submenu per cast row, in roster order; registers the away items for set_away.
shell::Result<std::vector<shell::MenuItem>> build_pet_menus(shell::App& app);
std::string away_item_text(const PetRow& pet, bool away);

}  // namespace wf
