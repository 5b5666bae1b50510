// The setup hook: the single running copy first, then the tray and its theme.
#include <gtest/gtest.h>

#include "app_support.h"
#include "setup.h"

using namespace wf;

namespace {

// Supplies the outside world that setup_with works against and counts how often it asks to leave,
// instead of ending the test process.
struct Hook {
    int leaves = 0;
    // This promise is not fulfilled anywhere here, so a wait on it does not return. Its future can
    // be taken only once, so at most one wait may be started per Hook.
    std::shared_ptr<std::promise<void>> never = std::make_shared<std::promise<void>>();

    // The leave callback captures this, so the Hook must outlive each environment it hands out.
    // The clock stands still and sleeping returns at once, so no test spends real time waiting.
    SetupEnv env(bool handoff = false) {
        // The waiting callback holds its own share of the promise, which keeps it alive even after
        // the Hook is gone.
        auto never_ = never;
        return {handoff,
                {[] { return std::chrono::steady_clock::time_point{}; }, [](std::chrono::milliseconds) {}},
                [this] { ++leaves; },
                {[] { return false; }, [never_] { never_->get_future().wait(); }}};
    }
};

shell::Result<std::vector<shell::MenuItem>> two_pets(shell::App&) {
    return std::vector<shell::MenuItem>{
        shell::MenuItem::submenu("Dodozir", {shell::MenuItem::item("stage:cat-dodozir:away", "Put Dodozir away")}),
        shell::MenuItem::submenu("Pug", {shell::MenuItem::item("stage:dog-pug:away", "Put Pug away")}),
    };
}

shell::Result<std::vector<shell::MenuItem>> broken_pets(shell::App&) { return std::unexpected("menu item refused"); }

// Counts under the app's lock. A missing tray gives 0, the same as a tray without icons.
size_t icon_count(shell::fake::FakeApp& app) {
    std::lock_guard lock(app.mutex());
    auto it = app.trays.find("main");
    return it == app.trays.end() ? 0 : it->second.icons.size();
}

}  // namespace

TEST(Setup, FirstCopyBuildsTheTraySecondCopyLeaves) {
    // tray_links is shared by the whole program, so the change made below is put under a Restore
    // first.
    fixture::Restore links(tray_links);
    TempDir dir_tmp;
    auto dir = dir_tmp.path;
    tray_links.pet_submenus = &two_pets;
    Hook hook;
    auto first = fixture::program_app(dir);
    ASSERT_TRUE(setup_with(*first, hook.env()));
    EXPECT_EQ(hook.leaves, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "running.lock"));
    {
        std::lock_guard lock(first->mutex());
        const auto& menu = first->trays.at("main").options.menu;
        // Six entries with the two pets at 2 and 3: two come before them, then a separator and one
        // more follow.
        ASSERT_EQ(menu.size(), 6u);
        EXPECT_EQ(menu[2].text, "Dodozir");
        EXPECT_EQ(menu[3].text, "Pug");
        EXPECT_EQ(menu[4].kind, shell::MenuItem::Kind::Separator);
    }
    EXPECT_EQ(icon_count(*first), 2u);  // the window icon, then the themed image

    // The first app is still alive on the same folder. The second copy asks to leave and builds no
    // tray, yet its setup returns success.
    auto second = fixture::program_app(dir);
    ASSERT_TRUE(setup_with(*second, hook.env()));
    EXPECT_EQ(hook.leaves, 1);
    EXPECT_FALSE(second->has_tray("main"));
}

TEST(Setup, WithoutADataFolderRunsUnprotected) {
    Hook hook;
    TempDir tmp;
    auto app = fixture::program_app(tmp.path);
    {
        std::lock_guard lock(app->mutex());
        // With the folder's path empty there is no place for a lock file. Setup goes on without
        // one, even with handoff asked for.
        app->data_dir.clear();
    }
    ASSERT_TRUE(setup_with(*app, hook.env(true)));
    EXPECT_EQ(hook.leaves, 0);
    EXPECT_TRUE(app->has_tray("main"));
}

TEST(Setup, TrayMenuErrorFailsTheHook) {
    fixture::Restore links(tray_links);
    Hook hook;
    tray_links.pet_submenus = &broken_pets;
    TempDir tmp;
    auto app = fixture::program_app(tmp.path);
    auto status = setup_with(*app, hook.env());
    ASSERT_FALSE(status);
    // The text from the submenu builder reaches the caller unchanged, and no tray is left behind.
    EXPECT_EQ(status.error(), "menu item refused");
    EXPECT_FALSE(app->has_tray("main"));
}

TEST(Setup, StartsTheUpdateThenThePackThreadOnceBeforeTheTrayAndNotInASecondCopy) {
    Hook hook;
    TempDir tmp;
    std::vector<std::string> started;
    auto first = fixture::program_app(tmp.path);
    SetupEnv env = hook.env();
    // Each callback looks for the tray at the moment it is called, so a start that came too late
    // would leave a different text in the list.
    env.start_updates = [&](shell::App& app) { started.push_back(app.has_tray("main") ? "updates after tray" : "updates"); };
    env.start_packs = [&](shell::App& app) { started.push_back(app.has_tray("main") ? "packs after tray" : "packs"); };
    ASSERT_TRUE(setup_with(*first, env));
    EXPECT_EQ(started, (std::vector<std::string>{"updates", "packs"}));

    auto second = fixture::program_app(tmp.path);
    // The same callbacks are passed again, so a list still two long shows that the second copy
    // started neither.
    ASSERT_TRUE(setup_with(*second, env));
    EXPECT_EQ(hook.leaves, 1);
    EXPECT_EQ(started.size(), 2u);
}
