/*
 * Turns the cast's kinds, ids and design keys into the strings other code asks for, working from
 * the PETS table and DESIGN_SLOTS.
 */
#include "cast.h"

namespace wf {

std::string_view kind_text(PetKind kind) {
    switch (kind) {
        case PetKind::Cat: return "cat";
        case PetKind::Dog: return "dog";
        case PetKind::Bird: return "bird";
        case PetKind::Bat: return "bat";
        case PetKind::Butterfly: return "butterfly";
    }
    // No default case above, so a compiler that checks enum switches can report a kind added
    // without its word.
    return "";
}

std::vector<std::string> available_pet_ids() {
    std::vector<std::string> ids;
    ids.reserve(PETS.size());
    for (const auto& row : PETS) ids.emplace_back(row.id);
    return ids;
}

namespace {

const std::vector<std::string>& design_slot_words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        for (int n = 1; n <= DESIGN_SLOTS; ++n) w.push_back("design " + std::to_string(n));
        return w;
    }();
    return words;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> design_slot_word(std::optional<std::string_view> table_word, PetKind kind,
                                            std::string_view key) {
    // A word from the table wins for any kind, before the key is looked at.
    if (table_word) return std::string(*table_word);
    if (kind != PetKind::Dog && kind != PetKind::Bat) return std::nullopt;
    constexpr std::string_view prefix = "design-";
    // The prefix has seven characters, so this leaves one or two digits and n cannot pass 99.
    if (key.size() < 8 || key.size() > 9 || !key.starts_with(prefix)) return std::nullopt;
    std::string_view digits = key.substr(prefix.size());
    int n = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // "design-7" gives index 6, "design 7"; "design-07", "design-0" and "design-65" give none.
    if (digits.front() == '0' || n < 1 || n > DESIGN_SLOTS) return std::nullopt;
    return design_slot_words()[n - 1];
}

}  // namespace wf
