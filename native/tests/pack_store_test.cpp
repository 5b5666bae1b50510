// The pack store over temporary folders.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "pack_fixture.h"

using namespace wf;
using packfix::StoreOnDisk;

// Exercises the pack store on real files, links, folders and pipes, with a fresh slot in each test
// so that no state leaks between them. The list is read from disk and verified while the store is
// built, so a test that wants one loaded writes it first. Stored files are looked up when asked
// about, by fingerprint, and may arrive after the build. Readiness of a pet combines the list,
// stored files and built-in art, and its answer is kept until forgotten. Design requests go
// through a single slot that one side fills and another waits on.
TEST(PackStore, StoredFileCountsByPlainFileAndExactSize) {
    StoreOnDisk s;
    PackStore& store = s.build({"/3d/dog-pug/built.glb"});
    PackFile good = s.put("a.glb", "twelve bytes");
    // The copies keep path and fingerprint, so both still lead to the 12-byte file; sizes 11 and
    // 13 must fail on size alone.
    PackFile shorter = good, longer = good;
    shorter.size -= 1;
    longer.size += 1;
    EXPECT_TRUE(pack_file_present(store, "dog-pug", good));
    EXPECT_FALSE(pack_file_present(store, "dog-pug", shorter));
    EXPECT_FALSE(pack_file_present(store, "dog-pug", longer));
    EXPECT_FALSE(pack_file_present(store, "dog-pug", StoreOnDisk::absent("a.glb", 'e')));

    // Built in under the pet's folder: present whatever the disk holds.
    EXPECT_TRUE(pack_file_present(store, "dog-pug", StoreOnDisk::absent("built.glb", 'e')));
    // Built-in art is matched per pet: "built.glb" is found for the pug under 3d/dog-pug, while
    // the boxer has no such entry.
    EXPECT_FALSE(pack_file_present(store, "dog-boxer", StoreOnDisk::absent("built.glb", 'e')));

    // A link of the right size, and a folder, are not stored files.
    PackFile target = s.put("t", "link target!");
    std::string linked = std::string(64, '7');
    // The link leads to a plain file of exactly the listed 12 bytes, so a check that followed
    // links would say yes. Both the presence check and the read have to judge the link itself.
    std::filesystem::create_symlink(stored_file_path(s.art(), target.fingerprint), stored_file_path(s.art(), linked));
    EXPECT_FALSE(pack_file_present(store, "dog-pug", {"a.glb", linked, target.size}));
    EXPECT_FALSE(read_stored_file(store, {"a.glb", linked, target.size}));
    std::filesystem::create_directories(stored_file_path(s.art(), std::string(64, '8')));
    EXPECT_FALSE(pack_file_present(store, "dog-pug", {"a.glb", std::string(64, '8'), 4096}));

    auto bytes = read_stored_file(store, good);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "twelve bytes");
    // A size mismatch gives no bytes at all, not the first 11 of the 12.
    EXPECT_FALSE(read_stored_file(store, shorter));
}

TEST(PackStore, LoadsTheStoredListOnlyWhenItVerifies) {
    PackList list;
    list.n = 3;
    list.t = 1;
    list.pets["dog-pug"] = packfix::make_pet({StoreOnDisk::absent("designs.json", 'd')}, {{"fawn", {}}});
    {
        // Every block has its own StoreOnDisk because a slot builds its store once; a second build
        // on the same slot would return the first store and never read the new list.
        StoreOnDisk s;
        s.write_list(list);
        PackStore& store = s.build();
        ASSERT_TRUE(store.list);
        EXPECT_EQ(store.list->n, 3u);
        EXPECT_EQ(store.list->pets.at("dog-pug").base[0].fingerprint, std::string(64, 'd'));
    }
    {
        StoreOnDisk s;
        std::string text = packfix::sign(pack_list_body(list));
        // Flipping one bit three bytes from the end changes the signed body but neither the
        // signature line nor the length. The store is still built, only with no list.
        text[text.size() - 3] ^= 1;
        s.data.write("art/list", text);
        EXPECT_FALSE(s.build().list);
    }
    {
        StoreOnDisk s;
        std::array<uint8_t, 32> seed{};
        s.data.write("art/list", sign_pack_list(pack_list_body(list), pack_secret_key_from_seed(seed)));
        EXPECT_FALSE(s.build().list);
    }
}

TEST(PackStore, NamedPipesInTheStoreAreTurnedAwayWithoutWaiting) {
    StoreOnDisk s;
    // mkfifo does not create parent folders, and this one call makes both the folder for the list
    // and the one for stored files.
    std::filesystem::create_directories(s.art() / "files");
    ASSERT_EQ(::mkfifo((s.art() / "list").c_str(), 0600), 0);
    // Opening a named pipe for reading normally blocks until a writer opens it, so a build that
    // opened the list carelessly would hang here. That is why the call goes through run_past_pipe
    // along with the pipe's path.
    PackStore* store = packfix::run_past_pipe(s.art() / "list", [&] { return &s.build(); });
    EXPECT_FALSE(store->list);

    // Size 0 is what Linux reports for an empty pipe, so the size check alone would let it through
    // and the file type must decide.
    const PackFile piped{"a.glb", std::string(64, 'a'), 0};
    const auto at = stored_file_path(s.art(), piped.fingerprint);
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    EXPECT_FALSE(pack_file_present(*store, "dog-pug", piped));
    EXPECT_FALSE(packfix::run_past_pipe(at, [&] { return read_stored_file(*store, piped); }));
}

TEST(PackStore, BuiltOnceByWhicheverComesFirst) {
    StoreOnDisk s;
    EXPECT_EQ(pack_store(s.slot), nullptr);
    PackStore& first = init_pack_store(s.data.path, s.slot, packfix::key());
    // The second call gets the store already in the slot and its built-in art is dropped, not
    // merged, which is why builtin_art stays empty below.
    PackStore& second = s.build({"/3d/dog-pug/designs.json"});
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(pack_store(s.slot), &first);
    EXPECT_TRUE(first.builtin_art.empty());
    EXPECT_EQ(first.art_dir, s.art());
}

TEST(PackStore, ReadinessOfPetsAndDesigns) {
    StoreOnDisk s;
    PackStore& store = s.build({"/3d/cat-dodozir/pet.json", "3d/dog-beagle/designs.json", "/stage.html"});
    // Entries are kept without their leading slash, with or without one in the input, and
    // "/stage.html" is left out because it is not under 3d/.
    EXPECT_EQ(store.builtin_art, (std::set<std::string, std::less<>>{"3d/cat-dodozir/pet.json",
                                                                      "3d/dog-beagle/designs.json"}));
    // Both pets list this one file; a single stored copy serves them, since lookup goes by
    // fingerprint.
    PackFile designs = s.put("designs.json", "{}");
    PackFile model = s.put("pug.glb", "model bytes");
    PackFile fawn = s.put("fawn.webp", "fawn coat");
    PackFile black = StoreOnDisk::absent("black.webp", 'b');
    PackList list;
    list.n = 1;
    list.pets["dog-pug"] = packfix::make_pet({designs, model}, {{"fawn", {fawn}}, {"black", {black}}, {"bare", {}}});
    list.pets["dog-boxer"] = packfix::make_pet({designs, StoreOnDisk::absent("boxer.glb", 'c')}, {{"plain", {}}});

    EXPECT_TRUE(pet_ready(store, &list, "dog-pug"));
    EXPECT_TRUE(design_ready(store, list, "dog-pug", "fawn"));
    EXPECT_FALSE(design_ready(store, list, "dog-pug", "black"));
    EXPECT_TRUE(design_ready(store, list, "dog-pug", "bare"));  // no files of its own
    EXPECT_FALSE(design_ready(store, list, "dog-pug", "none"));
    // The beagle has built-in art, yet a design is ready only if the list names its pet.
    EXPECT_FALSE(design_ready(store, list, "dog-beagle", "fawn"));
    // The boxer's base lacks its model, so even a design without files is not ready.
    EXPECT_TRUE(design_files_present(store, list, "dog-boxer", "plain"));
    EXPECT_FALSE(design_ready(store, list, "dog-boxer", "plain"));
    EXPECT_FALSE(pet_ready(store, &list, "dog-boxer"));

    // Without a list, or for a pet the list does not name: a built-in designs.json decides.
    EXPECT_TRUE(pet_ready(store, nullptr, "dog-beagle"));
    EXPECT_TRUE(pet_ready(store, &list, "dog-beagle"));
    EXPECT_FALSE(pet_ready(store, nullptr, "dog-pug"));
}

TEST(PackStore, ReadinessIsRememberedUntilForgotten) {
    StoreOnDisk s;
    PackStore& store = s.build();
    EXPECT_TRUE(pet_art_ready(nullptr, "dog-pug"));  // before the store exists
    EXPECT_FALSE(pet_art_ready(&store, "dog-pug"));  // no list, nothing of the pug built in
    EXPECT_TRUE(pet_art_ready(&store, "cat-dodozir"));
    // The cat's yes leaves no entry in the readiness map, so there is nothing to forget for it.
    EXPECT_EQ(store.readiness.count("cat-dodozir"), 0u);

    PackList list;
    list.n = 1;
    list.pets["dog-pug"] = packfix::make_pet({s.put("designs.json", "{}")}, {{"fawn", {}}});
    // Swapping the list does not clear remembered answers. Code that replaces the list or changes
    // stored files must call forget_readiness afterwards, or the old no (here) or the old yes
    // (after the folder is removed) lives on.
    replace_pack_list(store, std::make_shared<const PackList>(list));
    EXPECT_FALSE(pet_art_ready(&store, "dog-pug"));  // remembered
    forget_readiness(store);
    EXPECT_TRUE(pet_art_ready(&store, "dog-pug"));

    std::filesystem::remove_all(s.art() / "files");
    EXPECT_TRUE(pet_art_ready(&store, "dog-pug"));  // remembered
    forget_readiness(store);
    EXPECT_FALSE(pet_art_ready(&store, "dog-pug"));
}

TEST(PackStore, WithoutAppDataFolderOnlyBuiltInArtCounts) {
    PackStoreSlot slot;
    // An empty data path leaves art_dir empty and loads no list, so readiness rests on built-in
    // art.
    PackStore& store = init_pack_store_with_builtins({}, {"/3d/dog-beagle/designs.json"}, slot, packfix::key());
    EXPECT_TRUE(store.art_dir.empty());
    EXPECT_FALSE(store.list);
    EXPECT_FALSE(pet_art_ready(&store, "dog-pug"));
    EXPECT_TRUE(pet_art_ready(&store, "dog-beagle"));
    EXPECT_TRUE(pet_art_ready(&store, "cat-dodozir"));
    // Nothing is looked for relative to the working folder.
    EXPECT_FALSE(pack_file_present(store, "dog-pug", StoreOnDisk::absent("designs.json", 'd')));
}

TEST(PackStore, RequestSlotKeepsTheLatestAndWakesItsWaiter) {
    StoreOnDisk s;
    PackStore& store = s.build();
    EXPECT_FALSE(look_at_design_request(store));
    EXPECT_FALSE(wait_for_design_request(store, std::chrono::milliseconds(1)));

    // The waiter may start before or after the puts; a put leaves its wake behind, so either order
    // ends the wait long before the hour.
    auto waiter = std::async(std::launch::async, [&] { return wait_for_design_request(store, std::chrono::hours(1)); });
    put_design_request(store, {"dog-pug", "fawn", "stage:dog-pug:design-1"});
    put_design_request(store, {"dog-pug", "black", "stage:dog-pug:design-2"});
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());

    // A wake not yet looked at ends the next wait at once; looking clears it.
    EXPECT_TRUE(wait_for_design_request(store, std::chrono::hours(1)));
    // The second put replaced the first, so only "design-2" remains. Looking clears the wake but
    // leaves the request in the slot, where answer_design_request finds it later.
    EXPECT_EQ(look_at_design_request(store), (DesignRequest{"dog-pug", "black", "stage:dog-pug:design-2"}));
    EXPECT_FALSE(wait_for_design_request(store, std::chrono::milliseconds(1)));

    // Answered only once its design is ready on the snapshot.
    PackFile designs = s.put("designs.json", "{}");
    PackList list;
    list.n = 1;
    list.pets["dog-pug"] = packfix::make_pet({designs}, {{"fawn", {}}, {"black", {StoreOnDisk::absent("b.webp", 'b')}}});
    // While black's file is absent the request is not answered and stays put. Once designs[1]
    // points at a stored file, the same call returns it and empties the slot.
    EXPECT_FALSE(answer_design_request(store, list));
    list.pets["dog-pug"].designs[1].files[0] = s.put("b.webp", "black coat");
    auto answered = answer_design_request(store, list);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->menu_id, "stage:dog-pug:design-2");
    EXPECT_FALSE(look_at_design_request(store));
}

TEST(PackStore, ListBodyRoundTrips) {
    StoreOnDisk s;
    PackList list;
    list.n = 9;
    list.t = 4;
    list.pets["dog-pug"] = packfix::make_pet({StoreOnDisk::absent("designs.json", 'd'), StoreOnDisk::absent("m/a.glb", '1')},
                                             {{"fawn", {StoreOnDisk::absent("f.webp", '2', 77)}}, {"bare", {}}});
    list.pets["dog-pug"].first = "bare";
    // The minimum equals n, the lowest value that still passes. Comparing body texts checks what
    // pack_list_body writes, and "first" is set to the second design so that a reader falling back
    // on the first one would be caught.
    auto back = verify_pack_list(packfix::sign(pack_list_body(list)), packfix::key(), 9);
    ASSERT_TRUE(back);
    EXPECT_EQ(pack_list_body(*back), pack_list_body(list));
    EXPECT_EQ(back->pets.at("dog-pug").first, "bare");
}
