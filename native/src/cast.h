// The cast: every animal or flock the program can show, in roster order, and the design slot words.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

// The word set of a pet's page, not the animal: the eight other cats, the horse and the lion
// share the dogs' page and words.
enum class PetKind { Cat, Dog, Bird, Bat, Butterfly };

struct PetRow {
    std::string_view id;
    std::string_view name;  // shown to the user as it stands
    PetKind kind;
};

inline constexpr std::array<PetRow, 32> PETS = {{
    {"cat-dodozir", "Dodozir", PetKind::Cat},
    {"dog-doberman", "Doberman", PetKind::Dog},
    {"dog-rottweiler", "Rottweiler", PetKind::Dog},
    {"dog-dalmatian", "Dalmatian", PetKind::Dog},
    {"dog-pitbull", "Pit Bull", PetKind::Dog},
    {"dog-bullterrier", "Bull Terrier", PetKind::Dog},
    {"dog-jrterrier", "Jack Russell Terrier", PetKind::Dog},
    {"dog-boxer", "Boxer", PetKind::Dog},
    {"dog-pug", "Pug", PetKind::Dog},
    {"dog-toyterrier", "Toy Terrier", PetKind::Dog},
    {"dog-beagle", "Beagle", PetKind::Dog},
    {"dog-labrador", "Labrador Retriever", PetKind::Dog},
    {"dog-frenchie", "French Bulldog", PetKind::Dog},
    {"cat-sphynx", "Sphynx", PetKind::Dog},
    {"cat-abyssinian", "Abyssinian", PetKind::Dog},
    {"cat-mau", "Egyptian Mau", PetKind::Dog},
    {"cat-bombay", "Bombay", PetKind::Dog},
    {"cat-russianblue", "Russian Blue", PetKind::Dog},
    {"cat-bobtail", "Japanese Bobtail", PetKind::Dog},
    {"cat-panther", "Black Panther", PetKind::Dog},
    {"cat-donskoy", "Donskoy", PetKind::Dog},
    {"horse-g10", "Horse", PetKind::Dog},
    {"lion-c2", "Lion", PetKind::Dog},
    {"birds-bluebirds", "Bluebirds & Buntings", PetKind::Bird},
    {"birds-backyard", "Backyard America", PetKind::Bird},
    {"birds-bright", "Bright Colours", PetKind::Bird},
    {"birds-europe", "European Garden", PetKind::Bird},
    {"bats-colony", "Bats", PetKind::Bat},
    {"bfly-garden", "Garden Classics", PetKind::Butterfly},
    {"bfly-rainforest", "Rainforest Jewels", PetKind::Butterfly},
    {"bfly-tails", "Tails & Tricks", PetKind::Butterfly},
    {"bfly-electric", "Electric Blues & Reds", PetKind::Butterfly},
}};

// A stage window shows at most one pet per cast row, so it posts at most this many boxes.
inline constexpr size_t MAX_RECTS = PETS.size();
inline constexpr int DESIGN_SLOTS = 64;

// "cat", "dog", "bird", "bat", "butterfly".
std::string_view kind_text(PetKind kind);

std::vector<std::string> available_pet_ids();

// The command word for one pet-menu key: the move table's word when it gave one, else "design N"
// for a key design-N (N 1..64, no leading zero) of the kinds whose pages wear designs; none
// means the key is not a pet-menu item.
std::optional<std::string> design_slot_word(std::optional<std::string_view> table_word, PetKind kind,
                                            std::string_view key);

}  // namespace wf
