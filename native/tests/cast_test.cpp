// The cast table and the design slot words.
#include <gtest/gtest.h>

#include <set>

#include "cast.h"

using namespace wf;

// Fixes both the number of pets and their order. The checks at 0, 11, 22 and the end catch a row
// that is inserted or moved.
TEST(Cast, RosterOrder) {
    auto ids = available_pet_ids();
    ASSERT_EQ(ids.size(), 32u);
    EXPECT_EQ(ids.front(), "cat-dodozir");
    EXPECT_EQ(ids[11], "dog-labrador");
    EXPECT_EQ(ids[22], "lion-c2");
    EXPECT_EQ(ids.back(), "bfly-electric");
    // A set drops duplicates, so an equal size proves that the ids are distinct.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 32u);
    size_t dogs = 0;
    // The comparison adds 1 for each dog and 0 for other kinds.
    for (const auto& row : PETS) dogs += row.kind == PetKind::Dog;
    EXPECT_EQ(dogs, 22u);
    EXPECT_EQ(kind_text(PETS[27].kind), "bat");
}

// A word from the table is answered as it stands. Without one, dogs and bats alone have numbered
// slots, 1 through 64, written in plain digits: "design-01" and "design-+5" are refused although a
// number parser could read 1 and 5.
TEST(Cast, DesignSlotWords) {
    struct Case {
        std::optional<std::string_view> table;
        PetKind kind;
        const char* key;
        std::optional<std::string> word;
    };
    const std::vector<Case> cases = {
        {{}, PetKind::Dog, "design-1", "design 1"},
        {{}, PetKind::Dog, "design-64", "design 64"},
        {{}, PetKind::Bat, "design-7", "design 7"},
        {{}, PetKind::Cat, "design-7", {}},
        {{}, PetKind::Bird, "design-7", {}},
        {{}, PetKind::Butterfly, "design-7", {}},
        {{}, PetKind::Dog, "design-0", {}},
        {{}, PetKind::Dog, "design-01", {}},
        {{}, PetKind::Dog, "design-65", {}},
        {{}, PetKind::Dog, "design-99", {}},
        {{}, PetKind::Dog, "design-100", {}},
        {{}, PetKind::Dog, "design-", {}},
        {{}, PetKind::Dog, "design-x1", {}},
        {{}, PetKind::Dog, "design-+5", {}},
        {{}, PetKind::Dog, "designs-1", {}},
        {"feed", PetKind::Dog, "feed", "feed"},
        {"coat tuxedo", PetKind::Cat, "coat-tuxedo", "coat tuxedo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(design_slot_word(c.table, c.kind, c.key), c.word);
    }
}
