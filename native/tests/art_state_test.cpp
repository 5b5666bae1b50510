// The art state and the "art" event.
#include <gtest/gtest.h>

#include "art_state.h"
#include "fake_shell.h"
#include "pack_fixture.h"

using namespace wf;
using packfix::StoreOnDisk;

namespace {

// Builds an app from a default Builder and casts it to FakeApp, so that a test can read what was
// put in `emitted`. The cast is static and unchecked: it holds because the fake shell is what
// builds the app here.
std::shared_ptr<shell::fake::FakeApp> make_app() {
    auto app = shell::build(shell::Builder{});
    EXPECT_TRUE(app.has_value());
    return std::static_pointer_cast<shell::fake::FakeApp>(*app);
}

}  // namespace

// Without a store the answer is an empty object, not a list of pets that are not ready.
TEST(ArtState, NoStoreNoPets) { EXPECT_EQ(build_art_state(nullptr).dump(), R"({"pets":{}})"); }

// A store with no list still names each art pet, so a reader finds an entry for every id in
// art_pets().
TEST(ArtState, StoreWithoutListReportsEveryArtPetNotReady) {
    StoreOnDisk s;
    auto state = build_art_state(&s.build());
    const auto& pets = state.at("pets");
    EXPECT_EQ(pets.size(), 31u);
    EXPECT_FALSE(pets.contains("cat-dodozir"));
    for (const auto& id : art_pets()) {
        ASSERT_TRUE(pets.contains(id)) << id;
        // Comparing the dumped text pins the key order as well as the values.
        EXPECT_EQ(pets.at(id).dump(), R"({"all":0,"designs":[],"got":0,"ready":false})") << id;
    }
    EXPECT_EQ(art_pets().front(), "dog-doberman");
    EXPECT_EQ(art_pets().back(), "bfly-electric");
}

// For dog-pug, `all` is 7 + 10 + 4 + 4 + 100 = 125 and `got` leaves out the absent 100, giving 25.
// The pet is ready although "black" is incomplete, because its base files and "fawn" are there.
TEST(ArtState, CountsListedBytesAndCompleteDesigns) {
    StoreOnDisk s;
    PackStore& store = s.build();
    PackFile designs = s.put("designs.json", "{\"d\":1}");   // 7 bytes
    PackFile model = s.put("pug.glb", "0123456789");         // 10
    PackFile fawn = s.put("fawn.webp", "fawn");              // 4
    // Describes a file of 100 bytes that is listed but not stored.
    PackFile black = StoreOnDisk::absent("black.webp", 'b', 100);
    PackFile fawn_again = fawn;
    fawn_again.path = "again/fawn.webp";  // the same stored file under a second path counts twice
    PackList list;
    list.n = 1;
    list.pets["dog-pug"] = packfix::make_pet({designs, model}, {{"fawn", {fawn, fawn_again}}, {"black", {black}}});
    // A design with no files of its own is complete once the base files are there.
    list.pets["dog-beagle"] = packfix::make_pet({designs}, {{"plain", {}}});
    list.pets["cat-other"] = packfix::make_pet({designs}, {{"plain", {}}});  // not an art pet
    // The store gets its own copy of the list, so later edits to `list` need another
    // replace_pack_list.
    replace_pack_list(store, std::make_shared<const PackList>(list));

    auto pets = build_art_state(&store).at("pets");
    EXPECT_EQ(pets.at("dog-pug").dump(), R"({"all":125,"designs":["fawn"],"got":25,"ready":true})");
    EXPECT_EQ(pets.at("dog-beagle").dump(), R"({"all":7,"designs":["plain"],"got":7,"ready":true})");
    EXPECT_EQ(pets.at("dog-boxer").dump(), R"({"all":0,"designs":[],"got":0,"ready":false})");
    EXPECT_FALSE(pets.contains("cat-other"));
}

TEST(ArtState, EmitForgetsReadinessAndSendsTheFreshState) {
    StoreOnDisk s;
    PackStore& store = s.build();
    PackList list;
    list.n = 1;
    PackFile designs = StoreOnDisk::absent("designs.json", 'd', 2);
    list.pets["dog-pug"] = packfix::make_pet({designs}, {{"fawn", {}}});
    replace_pack_list(store, std::make_shared<const PackList>(list));
    // This first answer is the one that gets remembered.
    EXPECT_FALSE(pet_art_ready(&store, "dog-pug"));

    // The file arrives under the listed fingerprint.
    list.pets["dog-pug"].base[0] = s.put("designs.json", "{}");
    replace_pack_list(store, std::make_shared<const PackList>(list));
    // The file is there now, yet the remembered answer outlives the new list; the emit below is
    // what drops it.
    EXPECT_FALSE(pet_art_ready(&store, "dog-pug"));

    auto app = make_app();
    emit_art_state(*app, &store);
    ASSERT_EQ(app->emitted.size(), 1u);
    EXPECT_EQ(app->emitted[0].target, "");
    EXPECT_EQ(app->emitted[0].event, "art");
    EXPECT_EQ(app->emitted[0].payload.at("pets").at("dog-pug").dump(),
              R"({"all":2,"designs":["fawn"],"got":2,"ready":true})");
    EXPECT_TRUE(pet_art_ready(&store, "dog-pug"));

    // A null store still sends an event, so the last entry is checked.
    emit_art_state(*app, nullptr);
    EXPECT_EQ(app->emitted.back().payload.dump(), R"({"pets":{}})");
}
