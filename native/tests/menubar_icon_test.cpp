// The tray: its images, menu, clicks, dimming and the theme it follows.
#include <gtest/gtest.h>

#include <thread>

#include "app_support.h"
#include "menubar_icon.h"

using namespace wf;
using namespace std::chrono_literals;

namespace {

// A pixel inside the dog's haunch in the squared tray image.
constexpr size_t BODY = (size_t(60) * 84 + 20) * 4;

// Pixels lie row by row, four bytes each with alpha last, so (1, 2) in a picture 5 wide is byte (2
// * 5 + 1) * 4 + 3 = 47. Nothing checks the range: x and y must lie inside the picture.
uint8_t alpha_at(const shell::Rgba& p, uint32_t x, uint32_t y) { return p.pixels[(size_t(y) * p.width + x) * 4 + 3]; }

// Starts fully transparent and black, then sets just the alpha of the given (x, y, alpha) points;
// a mask carries its shape in alpha alone.
shell::Rgba mask_of(uint32_t w, uint32_t h, std::vector<std::tuple<uint32_t, uint32_t, uint8_t>> set) {
    shell::Rgba m{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0)};
    for (auto [x, y, a] : set) m.pixels[(size_t(y) * w + x) * 4 + 3] = a;
    return m;
}

// Builds the tray on a fake app, with the links out of the tray replaced by recorders. The
// replacements capture nothing, so what they write lives in static members, which outlast a single
// test and are reset in SetUp.
struct TrayFixture : ::testing::Test {
    fixture::Restore<TrayLinks> links{tray_links};
    TempDir tmp;
    std::shared_ptr<shell::fake::FakeApp> app = fixture::program_app(tmp.path);
    static inline std::vector<std::string> ran_ids;
    static inline std::vector<std::string> bar_words;
    static inline bool pets_out = true;

    void SetUp() override {
        // These flags are globals that the tests change: the theme tests leave light_theme true,
        // for example. They are reset before build_tray so that a test does not depend on which
        // one ran before it.
        stage_wanted = true;
        tray_dimmed = false;
        light_theme = false;
        ran_ids.clear();
        bar_words.clear();
        pets_out = true;
        tray_links.run_menu_id = [](shell::App&, const std::string& id) { ran_ids.push_back(id); };
        tray_links.open_bar_window = [](shell::App&, std::string_view word) {
            bar_words.emplace_back(word);
            return shell::Status{};
        };
        // Read at the moment of the call, so a test can change pets_out after the tray is built.
        tray_links.any_pet_out = [] { return pets_out; };
        // No submenus, which leaves the four entries that MenuAndTooltip counts.
        tray_links.pet_submenus = [](shell::App&) { return shell::Result<std::vector<shell::MenuItem>>{}; };
        ASSERT_TRUE(build_tray(*app));
    }

    // A copy taken under the app's lock, not a live view: call it again after a click to see what
    // changed.
    shell::fake::FakeTray tray() {
        std::lock_guard lock(app->mutex());
        return app->trays.at("main");
    }
    // The reference points into the tray passed in. With a temporary from tray() it holds only to
    // the end of that expression, so a test that needs the image longer copies it into an auto
    // variable.
    const shell::Rgba& last_icon(const shell::fake::FakeTray& t) { return t.icons.back(); }
};

}  // namespace

TEST(TrayImages, DimmedAlphaRounding) {
    // 45 % of the alpha, halves rounded up: 10 gives 4.5 and so 5, 50 gives 22.5 and so 23, 255
    // gives 114.75 and so 115.
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 0}, {10, 5}, {50, 23}, {100, 45}, {255, 115}};
    for (auto [in, out] : cases) EXPECT_EQ(dim_alpha(uint8_t(in)), out) << in;
}

TEST(TrayImages, SquareCentresThePicture) {
    std::vector<uint8_t> row = {1, 2, 3, 4, 5, 6, 7, 8};  // 2 x 1
    auto s = square_tray_image(2, 1, row);
    ASSERT_EQ(s.width, 2u);
    // The half row left over goes below: offsets are rounded down.
    EXPECT_EQ(s.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<uint8_t> column(2 * 5 * 4, 9);  // 2 x 5: one column left, two right
    auto t = square_tray_image(2, 5, column);
    ASSERT_EQ(t.width, 5u);
    // The offset is (5 - 2) / 2 = 1, so the picture fills columns 1 and 2 and the rest stays
    // transparent.
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(alpha_at(t, x, 2), (x == 1 || x == 2) ? 9 : 0) << x;
}

TEST(TrayImages, CropTintAndDim) {
    auto mask = mask_of(6, 5, {{2, 1, 200}, {3, 1, 10}, {2, 3, 50}});
    auto pair = tray_icon_images(true, mask);
    ASSERT_TRUE(pair);
    // Crop: columns 2..3, rows 1..3, so 2 x 3, squared to 3 x 3 with the picture at x 0.
    ASSERT_EQ(pair->normal.width, 3u);
    ASSERT_EQ(pair->normal.height, 3u);
    // Mask point (2, 1) is the crop's corner and lands on (0, 0); (3, 1) lands on (1, 0) and (2,
    // 3) on (0, 2). The faint alpha of 10 counts for the crop too.
    EXPECT_EQ(alpha_at(pair->normal, 0, 0), 200);
    EXPECT_EQ(alpha_at(pair->normal, 1, 0), 10);
    EXPECT_EQ(alpha_at(pair->normal, 0, 2), 50);
    EXPECT_EQ(alpha_at(pair->dimmed, 1, 0), 5);
    EXPECT_EQ(alpha_at(pair->dimmed, 0, 2), 23);
    // A light theme gets the dark tint 28, a dark theme 255. Dimming lowers the alpha and leaves
    // the tint as it is.
    EXPECT_EQ(pair->normal.pixels[0], 28);
    EXPECT_EQ(pair->dimmed.pixels[2], 28);
    EXPECT_EQ(tray_icon_images(false, mask)->normal.pixels[1], 255);
    // With no visible pixel there is nothing to crop to, so no images come back.
    EXPECT_FALSE(tray_icon_images(false, mask_of(4, 4, {})));
}

TEST(TrayImages, ProgramMaskTouchesEveryEdge) {
    auto mask = embedded_picture(TRAY_MASK_KEY, TRAY_MASK_WIDTH, TRAY_MASK_HEIGHT);
    ASSERT_TRUE(mask);
    auto any = [&](auto pick, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (pick(i)) return true;
        return false;
    };
    // Since the shape reaches all four edges, the crop takes nothing off, and the sizes checked
    // below follow from the full 84 x 72.
    EXPECT_TRUE(any([&](uint32_t x) { return alpha_at(*mask, x, 0) > 0; }, 84));
    EXPECT_TRUE(any([&](uint32_t x) { return alpha_at(*mask, x, 71) > 0; }, 84));
    EXPECT_TRUE(any([&](uint32_t y) { return alpha_at(*mask, 0, y) > 0; }, 72));
    EXPECT_TRUE(any([&](uint32_t y) { return alpha_at(*mask, 83, y) > 0; }, 72));
    for (size_t i = 0; i < mask->pixels.size(); i += 4) ASSERT_EQ(mask->pixels[i] | mask->pixels[i + 1] | mask->pixels[i + 2], 0);
    auto pair = tray_icon_images(false, *mask);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->normal.width, 84u);
    EXPECT_EQ(pair->normal.height, 84u);
    // Squaring 72 rows to 84 leaves (84 - 72) / 2 = 6 empty rows above and below. Rows 5 and 78
    // are the empty ones next to the picture, and mask row 30 moves to row 36.
    for (uint32_t x = 0; x < 84; ++x) {
        EXPECT_EQ(alpha_at(pair->normal, x, 5), 0);
        EXPECT_EQ(alpha_at(pair->normal, x, 78), 0);
        EXPECT_EQ(alpha_at(pair->normal, x, 6 + 30), alpha_at(*mask, x, 30));
    }
}

TEST_F(TrayFixture, MenuAndTooltip) {
    auto t = tray();
    EXPECT_EQ(t.options.tooltip, "Mossbright: Pets that live on your screen.");
    ASSERT_EQ(t.options.menu.size(), 4u);
    EXPECT_EQ(t.options.menu[0].id, "hide");
    EXPECT_EQ(t.options.menu[0].text, "Hide Mossbright");
    EXPECT_EQ(t.options.menu[1].id, "settings");
    EXPECT_EQ(t.options.menu[1].text, "Open Mossbright bar");
    EXPECT_EQ(t.options.menu[2].kind, shell::MenuItem::Kind::Separator);
    EXPECT_EQ(t.options.menu[3].id, "quit");
    EXPECT_EQ(t.options.menu[3].text, "Quit Mossbright");
    ASSERT_EQ(t.icons.size(), 1u);  // the window icon until the themed image is put up
    // The width tells the two apart: the window icon is 64 wide, the themed image 84.
    EXPECT_EQ(t.icons[0].width, 64u);
}

TEST_F(TrayFixture, HideAndShowFlipTheFlagTextAndDimming) {
    app->click_tray("main", "hide");
    EXPECT_FALSE(stage_wanted);
    EXPECT_EQ(tray().item_texts.at("hide"), "Show Mossbright");
    EXPECT_TRUE(tray_dimmed);
    auto dim = last_icon(tray());
    app->click_tray("main", "hide");
    EXPECT_TRUE(stage_wanted);
    EXPECT_EQ(tray().item_texts.at("hide"), "Hide Mossbright");
    auto bright = last_icon(tray());
    EXPECT_EQ(bright.width, 84u);
    // The dimmed image keeps the tint at 45 % of the opacity.
    const size_t i = BODY;
    EXPECT_EQ(bright.pixels[i + 3], 255);
    // The fixture starts with the dark theme, hence the tint 255.
    EXPECT_EQ(dim.pixels[i], 255);
    EXPECT_EQ(dim.pixels[i + 3], 115);
}

TEST_F(TrayFixture, NoPetOutDimsAlthoughWanted) {
    // The pets must be both wanted and out for a bright icon. Here stage_wanted stays true, and
    // the new answer shows only after a refresh.
    pets_out = false;
    refresh_tray_icon_state(*app);
    EXPECT_TRUE(tray_dimmed);
    pets_out = true;
    refresh_tray_icon_state(*app);
    EXPECT_FALSE(tray_dimmed);
}

TEST_F(TrayFixture, ClicksByItemId) {
    app->click_tray("main", "stage:");
    app->click_tray("main", "stage");
    app->click_tray("main", "stage:dog-pug:sit");
    app->click_tray("main", "settings");
    app->click_tray("main", "other");
    // Ids that start with "stage:" are passed on whole, even with nothing after the colon. Plain
    // "stage" and the unknown "other" do nothing.
    EXPECT_EQ(ran_ids, (std::vector<std::string>{"stage:", "stage:dog-pug:sit"}));
    EXPECT_EQ(bar_words, std::vector<std::string>{"home"});
    EXPECT_FALSE(app->exit_code);
    app->click_tray("main", "hide");
    app->click_tray("main", "quit");
    // Compared by value, since an exit code of 0 that is set differs from none at all.
    EXPECT_EQ(app->exit_code, 0);
}

TEST_F(TrayFixture, ThemeChangeIsPutUpOnTheUiThread) {
    const size_t before = tray().icons.size();
    std::thread watcher([&] { EXPECT_TRUE(theme_watch_step(*app, [] { return true; })); });
    watcher.join();
    EXPECT_TRUE(light_theme);
    // The watcher thread changes the flag but only queues the new image; it goes up when
    // run_pending runs the queue here.
    EXPECT_EQ(tray().icons.size(), before);
    app->run_pending();
    ASSERT_EQ(tray().icons.size(), before + 1);
    EXPECT_EQ(last_icon(tray()).pixels[BODY], 28);
    // The same answer again is no change: the step returns false and queues nothing.
    EXPECT_FALSE(theme_watch_step(*app, [] { return true; }));
    EXPECT_EQ(app->run_pending(), 0u);
}

TEST_F(TrayFixture, StartTrayThemeReadsTheThemeAndPutsTheImageUp) {
    tray_dimmed = true;
    // This promise is never kept, so the second callable blocks for good once called and must not
    // run on the test's own thread. The shared pointer keeps the promise alive in the lambda, as
    // destroying it would end the wait with an error.
    auto never = std::make_shared<std::promise<void>>();
    start_tray_theme(*app, {[] { return true; }, [never] { never->get_future().wait(); }});
    EXPECT_TRUE(light_theme);
    EXPECT_FALSE(tray_dimmed);
    EXPECT_EQ(last_icon(tray()).width, 84u);
    EXPECT_EQ(last_icon(tray()).pixels[BODY], 28);
}

TEST(ThemeProbe, SettingsDecideTheTheme) {
    using R = ProbeResult;
    const auto timeout = std::unexpected(ProbeFailure::TimedOut);
    const auto missing = std::unexpected(ProbeFailure::CannotRun);
    const std::optional<std::string> no_ini;
    const std::string ini_dark = "[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme = true\n";
    struct Case {
        R scheme;
        std::optional<R> gtk;  // none: must not be asked
        std::optional<std::string> ini;
        bool light;
    };
    // A scheme of prefer-dark or prefer-light decides alone, even against the ini. Otherwise a
    // dark theme name or a dark ini is enough for dark. With no usable theme name the answer is
    // dark, and a first question that times out ends the probe without a second.
    const std::vector<Case> cases = {
        {R("'prefer-dark'\n"), {}, no_ini, false},
        {R("'prefer-light'\n"), {}, ini_dark, true},
        // "default" says nothing: the theme decides
        {R("'default'\n"), R("'Adwaita'\n"), no_ini, true},
        {R("'default'\n"), R("'Arc-Dark'\n"), no_ini, false},
        {R("'default'\n"), R("'Yaru-dark'\n"), no_ini, false},
        {R("'default'\n"), R("'Materia-DARK'\n"), no_ini, false},
        {R("'default'\n"), R("'Adwaita'\n"), ini_dark, false},
        {R("'default'\n"), R("'Adwaita'\n"), std::string("[Settings]\ngtk-application-prefer-dark-theme=1\n"), false},
        {R("'default'\n"), R("'Adwaita'\n"), std::string("[Settings]\ngtk-application-prefer-dark-theme=false\n"), true},
        {R("'default'\n"), R("'Adwaita'\n"), std::string("[Other]\ngtk-application-prefer-dark-theme=true\n"), true},
        {R("'default'\n"), R("'Darkish'\n"), no_ini, true},
        // the same rule as the windows': dark as a word anywhere in the name
        {R("'default'\n"), R("'Arc-Dark-solid'\n"), no_ini, false},
        {R("'default'\n"), R("'Mint-Y-Dark-Aqua'\n"), no_ini, false},
        {R("'default'\n"), R("'Arc-Darker'\n"), no_ini, true},
        {R("'default'\n"), missing, no_ini, false},
        {R(""), R("'Adwaita-dark'\n"), no_ini, false},
        {R("'something-new'\n"), R("'Adwaita'\n"), no_ini, true},
        {missing, R("'Arc-Dark-dark'\n"), no_ini, false},
        {missing, R("''\n"), no_ini, false},
        {missing, missing, no_ini, false},
        {timeout, {}, no_ini, false},
        {missing, timeout, no_ini, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        bool asked_gtk = false;
        bool light = system_uses_light_theme(
            [&](const std::vector<std::string>& argv) -> R {
                EXPECT_EQ(argv[0], "gsettings");
                // The last argument tells the two questions apart; whatever is not color-scheme
                // counts as the question for the theme name.
                if (argv.back() == "color-scheme") return c.scheme;
                asked_gtk = true;
                // An empty answer lets the probe finish where the question was not expected, and
                // the check of asked_gtk then reports it.
                return c.gtk.value_or(R(""));
            },
            [&] { return c.ini; });
        EXPECT_EQ(light, c.light);
        EXPECT_EQ(asked_gtk, c.gtk.has_value());
    }
}

TEST(ThemeProbe, ChildProcessWithTimeOut) {
    // The output comes back with its line end, which is why the answers in the table above carry
    // one.
    EXPECT_EQ(run_probe({"sh", "-c", "echo hi"}, 10s), "hi\n");
    EXPECT_EQ(run_probe({"sleep", "30"}, 100ms), std::unexpected(ProbeFailure::TimedOut));
    EXPECT_EQ(run_probe({"/nonexistent/probe"}, 1s), std::unexpected(ProbeFailure::CannotRun));
    // A helper left running with the pipe open does not hold the answer back.
    EXPECT_EQ(run_probe({"sh", "-c", "sleep 30 & echo done"}, 10s), "done\n");
}
