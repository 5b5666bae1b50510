// Pet-menu ids, the away list, the pets out and the tray's pet submenus.
#include <gtest/gtest.h>

#include "fake_shell.h"
#include "pack_fixture.h"
#include "stage_menu.h"

using namespace wf;
using K = MenuAction::Kind;

namespace {

// Checks how a pet-menu id becomes a MenuAction and what running that action does, against a fake
// shell app. The id tables need no app; the MenuRun fixture builds one with a tray menu and two
// stage windows, then runs ids and reads back the scripts recorded per window and the texts set on
// tray items. The away list outlives a single test, so the fixture empties it before and after. An
// action run with a PackStore may be held back until its design is on disk; without a store it
// goes out at once.
TEST(MenuIds, ValidAndRefused) {
    struct Case {
        const char* id;
        // std::nullopt means the id must be refused.
        std::optional<MenuAction> want;
    };
    // The last part of an id turns into the word the page gets: "come" gives "follow", "acc-3-off"
    // gives "acc 3 off" and "coat-orange" gives "coat live". Which words are taken depends on the
    // pet, so "sit" is valid for dog-pug and refused for cat-dodozir. A design number runs up to
    // 64 and has no leading zero, and "Stage" with a capital is refused.
    const std::vector<Case> cases = {
        {"stage:dog-pug:come", MenuAction{K::Move, "dog-pug", "follow"}},
        {"stage:dog-pug:sit", MenuAction{K::Move, "dog-pug", "sit"}},
        {"stage:dog-pug:acc-3-off", MenuAction{K::Move, "dog-pug", "acc 3 off"}},
        {"stage:dog-pug:design-64", MenuAction{K::Move, "dog-pug", "design 64"}},
        {"stage:cat-panther:design-1", MenuAction{K::Move, "cat-panther", "design 1"}},
        {"stage:bats-colony:design-2", MenuAction{K::Move, "bats-colony", "design 2"}},
        {"stage:cat-dodozir:coat-orange", MenuAction{K::Move, "cat-dodozir", "coat live"}},
        {"stage:cat-dodozir:pounce", MenuAction{K::Move, "cat-dodozir", "pounce"}},
        {"stage:birds-backyard:away", MenuAction{K::ToggleAway, "birds-backyard", ""}},
        {"stage:dog-boxer:hide", MenuAction{K::PutAway, "dog-boxer", ""}},
        {"stage:dog-boxer:out", MenuAction{K::BringOut, "dog-boxer", ""}},
        {"stage:bfly-tails:bar", MenuAction{K::OpenBar, "bfly-tails", ""}},
        {"stage:dog-pug:come-here", std::nullopt},
        {"stage:cat-dodozir:sit", std::nullopt},
        {"stage:cat-dodozir:design-1", std::nullopt},
        {"stage:bats-colony:feed", std::nullopt},
        {"stage:birds-bright:design-1", std::nullopt},
        {"stage:dog-pug:design-65", std::nullopt},
        {"stage:dog-pug:design-01", std::nullopt},
        {"stage:dog-pug:", std::nullopt},
        {"stage:dog-pugs:sit", std::nullopt},
        {"stage:dog-pug", std::nullopt},
        {"stage:", std::nullopt},
        {"Stage:dog-pug:sit", std::nullopt},
        {"dog-pug:sit", std::nullopt},
    };
    // The id is printed on a mismatch because the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(menu_ask(c.id), c.want) << c.id;
}

TEST(MenuIds, LookKeysLeaveTheCoatsAlone) {
    EXPECT_TRUE(is_look_key("design-3"));
    EXPECT_TRUE(is_look_key("acc-1-on"));
    EXPECT_FALSE(is_look_key("coat-tuxedo"));
    // The sizes are pinned, so adding or removing a move fails here until the count is changed
    // too.
    EXPECT_EQ(CAT_MOVES.size(), 11u);
    EXPECT_EQ(DOG_MOVES.size(), 15u);
}

class MenuRun : public ::testing::Test {
protected:
    // The tray must be created under the id "main", because item_text() looks it up by that name.
    // The away list is emptied before the menus are built.
    void SetUp() override {
        built = shell::build(shell::Builder{});
        app = shell::fake::last_app();
        clear_away_list();
        auto menus = build_pet_menus(*app);
        ASSERT_TRUE(menus);
        shell::TrayOptions tray;
        tray.id = "main";
        tray.menu = *menus;
        ASSERT_TRUE(app->create_tray(tray));
        // Two stage windows, so that a test can tell a move sent to every stage from one sent to
        // the first only.
        for (auto label : {"stage", "stage-1"}) {
            shell::WindowOptions w;
            w.label = label;
            ASSERT_TRUE(app->create_window(w));
        }
    }
    void TearDown() override { clear_away_list(); }
    // Returns a copy made under the app's lock. The window must exist, as the result of find is
    // used unchecked.
    std::vector<std::string> scripts(const std::string& label) {
        std::lock_guard lock(app->mutex());
        return app->windows.find(label)->second.scripts;
    }
    std::string item_text(const std::string& id) {
        std::lock_guard lock(app->mutex());
        // An id whose text was not set since the tray was made is added here with an empty text,
        // so "" means "not relabelled yet".
        return app->trays.find("main")->second.item_texts[id];
    }

    shell::Result<std::shared_ptr<shell::App>> built;
    std::shared_ptr<shell::fake::FakeApp> app;
};

TEST_F(MenuRun, MovesGoToEveryOpenStage) {
    run_menu_id(*app, "stage:dog-pug:come");
    run_menu_id(*app, "stage:dog-pug:come-here");  // not a menu id: nothing
    // One script in each window, although two ids were run: the refused id adds nothing. The
    // "window.stageCommand &&" guard makes the call do nothing on a page that has not defined the
    // function yet.
    const std::vector<std::string> want = {R"(window.stageCommand && stageCommand("dog-pug","follow"))"};
    EXPECT_EQ(scripts("stage"), want);
    EXPECT_EQ(scripts("stage-1"), want);
}

TEST_F(MenuRun, DesignNotYetDownloadedWaitsForThePackThread) {
    packfix::StoreOnDisk disk;
    PackStore& store = disk.build();
    PackFile here = disk.put("here.glb", "on disk");
    PackList list;
    // Designs count from 1 in list order: 1 is "plain" with no files of its own, 2 is "spots"
    // whose file is on disk, 3 is "stripes" whose file is not.
    list.pets["dog-beagle"] = packfix::make_pet(
        {here}, {{"plain", {}}, {"spots", {here}}, {"stripes", {packfix::StoreOnDisk::absent("s.glb", 'a')}}});
    replace_pack_list(store, std::make_shared<const PackList>(list));

    struct Case {
        const char* id;
        // False when the word must be held back until the design's files are here.
        bool sent_now;
    };
    const std::vector<Case> cases = {
        {"stage:dog-beagle:design-2", true},   // its files are here
        {"stage:dog-beagle:design-3", false},  // waits
        {"stage:dog-beagle:design-9", true},   // beyond the list: the page decides
        {"stage:dog-pug:design-3", true},      // a pet the list does not name
        {"stage:dog-beagle:sit", true},
    };
    for (const auto& c : cases) {
        {
            // Emptied before each id, so the count below belongs to that id alone. The block ends
            // the lock before scripts() takes the same mutex.
            std::lock_guard lock(app->mutex());
            app->windows.find("stage")->second.scripts.clear();
        }
        // The result of menu_ask is used unchecked, so each id in the table must be a valid one.
        run_menu_action(*app, *menu_ask(c.id), &store);
        EXPECT_EQ(scripts("stage").size(), c.sent_now ? 1u : 0u) << c.id;
    }
    // Only design 3 left a request, and the rows run after it did not replace it. The request
    // carries the menu id, so the action can be run again later.
    auto request = look_at_design_request(store);
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, (DesignRequest{"dog-beagle", "stripes", "stage:dog-beagle:design-3"}));

    // Once the pack thread runs the menu id again with the design on disk, the word goes out.
    std::filesystem::create_directories(disk.art() / "files");
    // The 64 times 'a' matches the 'a' given to absent() above, so this puts the missing file of
    // "stripes" in place.
    std::ofstream(stored_file_path(disk.art(), std::string(64, 'a')), std::ios::binary) << std::string(10, 'x');
    run_menu_action(*app, *menu_ask(*request->menu_id), &store);
    // The script of the last table row is still in the list, so only the newest one is compared.
    EXPECT_EQ(scripts("stage").back(), R"(window.stageCommand && stageCommand("dog-beagle","design 3"))");
}

TEST_F(MenuRun, AwayListAndTrayTexts) {
    EXPECT_EQ(item_text("stage:birds-backyard:away"), "");
    run_menu_id(*app, "stage:birds-backyard:away");
    EXPECT_EQ(away_ids(), std::vector<std::string>{"birds-backyard"});
    EXPECT_EQ(item_text("stage:birds-backyard:away"), "Bring Backyard America out");
    run_menu_id(*app, "stage:birds-backyard:away");
    EXPECT_TRUE(away_ids().empty());
    EXPECT_EQ(item_text("stage:birds-backyard:away"), "Put Backyard America away");

    // Putting the same pet away twice must leave one entry.
    set_away(*app, "dog-pug", true);
    set_away(*app, "dog-pug", true);
    set_away(*app, "cat-dodozir", true);
    EXPECT_EQ(away_ids(), (std::vector<std::string>{"dog-pug", "cat-dodozir"}));
    // The answer lists the pets in another order than away_ids(), which keeps the order they were
    // put away in.
    EXPECT_EQ(stage_state_answer(true), (shell::Json{{"wanted", true}, {"away", {"cat-dodozir", "dog-pug"}}}));
    set_away(*app, "dog-boxer", false);  // not away: only relabelled
    EXPECT_EQ(item_text("stage:dog-boxer:away"), "Put Boxer away");
    EXPECT_EQ(away_ids().size(), 2u);

    // Without a pack store every pet counts as ready: the pets out are the roster minus the away.
    auto out = pets_out();
    EXPECT_EQ(out.size(), PETS.size() - 2);
    // Shows that both away pets are skipped and the roster's order is kept for the rest.
    EXPECT_EQ(out.front(), "dog-doberman");
    for (const auto& pet : PETS) set_away(*app, pet.id, true);
    EXPECT_TRUE(pets_out().empty());
    EXPECT_FALSE(any_pet_out());
}

TEST_F(MenuRun, TraySubmenus) {
    auto menus = build_pet_menus(*app);
    ASSERT_TRUE(menus);
    // One submenu per pet in roster order, which the fixed indexes 0, 22 and 31 below rely on.
    // Inserting a pet before them shifts those indexes.
    ASSERT_EQ(menus->size(), PETS.size());
    auto texts = [](const shell::MenuItem& m) {
        std::vector<std::string> out;
        for (const auto& c : m.children) out.push_back(c.text);
        return out;
    };
    EXPECT_EQ((*menus)[0].text, "Dodozir");
    EXPECT_EQ(texts((*menus)[0]),
              (std::vector<std::string>{"Feed", "Fresh water", "Climb", "Come down", "Pounce on the pointer",
                                        "Coat: Tuxedo", "Coat: Black and white", "Coat: Orange", "Coat: Solid White",
                                        "Coat: Solid Black", "Put Dodozir away"}));
    // Children count from 0: five moves take 0 to 4, then Tuxedo is 5, Black and white 6 and
    // Orange 7.
    EXPECT_EQ((*menus)[0].children[7].id, "stage:cat-dodozir:coat-orange");
    const auto& lion = (*menus)[22];
    EXPECT_EQ(lion.text, "Lion");
    EXPECT_EQ(texts(lion), (std::vector<std::string>{"Feed", "Fresh water", "Climb", "Come down", "Sit", "Put Lion away"}));
    const auto& bfly = (*menus)[31];
    EXPECT_EQ(bfly.text, "Electric Blues & Reds");
    // This pet has no moves to offer, so its submenu holds the away item alone.
    ASSERT_EQ(bfly.children.size(), 1u);
    EXPECT_EQ(bfly.children[0].id, "stage:bfly-electric:away");
    EXPECT_EQ(bfly.children[0].text, "Put Electric Blues & Reds away");
}

}  // namespace
