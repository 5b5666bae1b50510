// The asset provider: built-in files first, then stored pack files that the list names.
#include <cstdlib>
#include <gtest/gtest.h>

#include <map>

#include "art_state.h"
#include "fake_shell.h"
#include "pack_assets.h"
#include "pack_fixture.h"
#include "startup.h"

using namespace wf;
using packfix::StoreOnDisk;

namespace {

// Stands in for the embedded files: each test fills the map by hand, with the leading slash in the
// keys. A missing key gives no value rather than empty bytes, so a lookup can go on to the stored
// packs.
class MapAssets : public shell::AssetProvider {
public:
    // The transparent comparator lets get look up a string_view without building a string from it
    // first.
    std::map<std::string, std::string, std::less<>> files;
    // Counts the calls, so a test can see that a wrapping provider passes its own set-up on.
    int setups = 0;
    void setup(shell::App&) override { ++setups; }
    std::optional<std::vector<uint8_t>> get(std::string_view key) override {
        auto it = files.find(key);
        if (it == files.end()) return std::nullopt;
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
    }
    std::vector<std::string> keys() override {
        std::vector<std::string> out;
        for (auto& [k, v] : files) out.push_back(k);
        return out;
    }
    // The answer carries the key, so a wrapper that passed on a different key would show.
    std::vector<std::string> csp_hashes(std::string_view key) override { return {"h:" + std::string(key)}; }
};

// Keeps "nothing served" apart from an empty file: no bytes stay an empty optional, while a file
// of zero bytes becomes an empty string.
std::optional<std::string> text(std::optional<std::vector<uint8_t>> bytes) {
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The cast is unchecked and relies on build returning the fake shell's application. The folder is
// set after the build, so it counts only for what reads it later, such as the set-up call the
// tests make themselves. An empty path means no app data folder.
std::shared_ptr<shell::fake::FakeApp> make_app(const std::filesystem::path& data_dir) {
    auto built = shell::build(shell::Builder{});
    EXPECT_TRUE(built.has_value());
    auto app = std::static_pointer_cast<shell::fake::FakeApp>(*built);
    app->data_dir = data_dir;
    return app;
}

}  // namespace

TEST(PackAssets, BuiltInFirstThenListedFilesOfTheRightSize) {
    StoreOnDisk s;
    MapAssets inner;
    inner.files["/3d/cat-dodozir/index.html"] = "dodozir page";
    inner.files["/3d/dog-beagle/index.html"] = "beagle page";
    // No list has been written to disk yet, so the store starts without one and the first lookup
    // below finds nothing.
    PackStore& store = s.build(inner.keys());

    EXPECT_EQ(text(pack_assets_get(inner, &store, "/3d/dog-beagle/designs.json")), std::nullopt);  // no list yet

    PackFile designs = s.put("designs.json", "beagle designs");
    PackFile coat = s.put("coats/spots.webp", "spotted coat");
    PackFile page_copy = s.put("index.html", "packed page");
    PackFile short_file = s.put("short.glb", "short");
    // The stored file has 5 bytes and the list now says 6. It exists under the right fingerprint,
    // so only the size can rule it out.
    short_file.size += 1;
    PackList list;
    list.n = 1;
    // The page goes in under a path that is also built in, and the coat under the second design,
    // so the cases can check precedence and a design other than the first.
    list.pets["dog-beagle"] = packfix::make_pet({designs, page_copy, short_file}, {{"plain", {}}, {"spotted", {coat}}});
    PackFile other = s.put("pug.glb", "pug model");
    // Pages and scripts in a pack (make_pack never writes them) stay unserved.
    PackFile script = s.put("probe.js", "alert(1)");
    // This ending and the one on the next line are in mixed case: a check that compared them
    // letter for letter with mjs or svg would let both through.
    PackFile module = s.put("lib/x.MJS", "export {}");
    PackFile picture = s.put("face.Svg", "<svg/>");
    list.pets["dog-pug"] = packfix::make_pet({s.put("designs.json", "pug designs"), other, page_copy, script, module, picture},
                                             {{"plain", {}}});
    // A path in the base and again in a design (a verified list never has it): the base wins.
    list.pets["dog-pug"].designs[0].files.push_back(s.put("pug.glb", "other pug"));
    // The store gets a copy of its own, so the list has to be complete before this call; later
    // changes to the local one would not reach it.
    replace_pack_list(store, std::make_shared<const PackList>(list));

    struct Case {
        std::string key;
        // An empty value, written {} in the table, means that nothing is served.
        std::optional<std::string> want;
    } cases[] = {
        {"/3d/cat-dodozir/index.html", "dodozir page"},
        {"/3d/dog-beagle/index.html", "beagle page"},  // built in beats the packed copy
        {"/3d/dog-beagle/designs.json", "beagle designs"},
        {"3d/dog-beagle/designs.json", "beagle designs"},
        {"/3d/dog-beagle/coats/spots.webp", "spotted coat"},  // a design not worn
        {"/3d/dog-pug/pug.glb", "pug model"},
        {"/3d/dog-pug/index.html", {}},
        {"/3d/dog-pug/probe.js", {}},
        {"/3d/dog-pug/lib/x.MJS", {}},
        {"/3d/dog-pug/face.Svg", {}},
        {"//3d/dog-beagle/designs.json", {}},
        {"/3d/dog-beagle", {}},
        {"/3d/", {}},
        {"/3d//designs.json", {}},
        {"/3d/dog-beagle/", {}},
        {"/3d/dog-beagle/short.glb", {}},  // stored one byte short of the list
        {"/3d/dog-beagle/Designs.json", {}},
        {"/3d/dog-beagle/../dog-pug/pug.glb", {}},
        {"/3d/dog-beagle/coats/../designs.json", {}},
        {"/3d/dog-pug/coats/spots.webp", {}},  // stored, but listed for another pet
        {"/3d/dog-boxer/designs.json", {}},
        {"/designs.json", {}},
        {"/art/list", {}},
        {"/3d/dog-beagle/" + designs.fingerprint, {}},
    };
    // One leading slash is optional, a second is not skipped, and dots are not resolved:
    // coats/../designs.json would otherwise end at a listed file and be served.
    for (const Case& c : cases) EXPECT_EQ(text(pack_assets_get(inner, &store, c.key)), c.want) << c.key;

    // Removed from disk: nothing.
    std::filesystem::remove(stored_file_path(s.art(), coat.fingerprint));
    // The list still names the coat and the same address was served in the loop above, so the disk
    // has to be consulted at each lookup.
    EXPECT_EQ(text(pack_assets_get(inner, &store, "/3d/dog-beagle/coats/spots.webp")), std::nullopt);
    // Without a store, only the built-in files.
    EXPECT_EQ(text(pack_assets_get(inner, nullptr, "/3d/dog-beagle/designs.json")), std::nullopt);
    EXPECT_EQ(text(pack_assets_get(inner, nullptr, "/3d/dog-beagle/index.html")), "beagle page");
}

TEST(PackAssets, SetupBuildsTheStoreWithTheEmbeddedPetFiles) {
    TempDir data;
    auto app = make_app(data.path);
    PackStoreSlot slot;
    auto inner = std::make_unique<MapAssets>();
    inner->files["/3d/cat-dodozir/pet.json"] = "{}";
    inner->files["/stage.html"] = "<html>";
    // Taken before the move, because the provider owns the map afterwards. The pointer stays good
    // as long as assets lives.
    MapAssets* seen = inner.get();
    PackAssets assets(std::move(inner), slot);
    assets.setup(*app);
    EXPECT_EQ(seen->setups, 1);
    ASSERT_TRUE(pack_store(slot));
    EXPECT_EQ(pack_store(slot)->art_dir, data.path / "art");
    // Only the address under 3d/ is kept, and without its leading slash; stage.html is embedded
    // too but does not count as pet art.
    EXPECT_EQ(pack_store(slot)->builtin_art, (std::set<std::string, std::less<>>{"3d/cat-dodozir/pet.json"}));
    EXPECT_EQ(assets.keys().size(), 2u);
    EXPECT_EQ(assets.csp_hashes("/stage.html"), std::vector<std::string>{"h:/stage.html"});
    EXPECT_EQ(text(assets.get("/stage.html")), "<html>");

    // A second set-up finds the store built and changes nothing.
    PackStore* first = pack_store(slot);
    // Added after the store was built: a second set-up that filled the store again would pick this
    // name up.
    seen->files["/3d/dog-pug/designs.json"] = "{}";
    assets.setup(*app);
    EXPECT_EQ(pack_store(slot), first);
    EXPECT_FALSE(first->builtin_art.contains("3d/dog-pug/designs.json"));
}

TEST(PackAssets, SetupWithoutAppDataFolderCountsOnlyBuiltInArt) {
    auto app = make_app({});
    PackStoreSlot slot;
    auto inner = std::make_unique<MapAssets>();
    inner->files["/3d/dog-beagle/designs.json"] = "{}";
    PackAssets assets(std::move(inner), slot);
    assets.setup(*app);
    ASSERT_TRUE(pack_store(slot));
    EXPECT_TRUE(pack_store(slot)->art_dir.empty());
    // There is no folder to hold a list, so the built-in designs.json alone makes the beagle
    // ready, and the pug, which has none, is not.
    EXPECT_TRUE(pet_art_ready(pack_store(slot), "dog-beagle"));
    EXPECT_FALSE(pet_art_ready(pack_store(slot), "dog-pug"));
}

TEST(PackAssets, StartUpPutsItInFrontOfTheEmbeddedFiles) {
    auto inner = std::make_unique<MapAssets>();
    inner->files["/stage.html"] = "<html>";
    auto provider = program_assets(std::move(inner));
    ASSERT_NE(dynamic_cast<PackAssets*>(provider.get()), nullptr);
    // No set-up has run on this provider, so embedded files must be served without it.
    EXPECT_EQ(text(provider->get("/stage.html")), "<html>");
}

// The pack tool's output, used as the program uses a pack store.
TEST(PackAssets, ServesWhatThePackToolWrote) {
    // The tool is looked for beside the running test program, so the working directory does not
    // matter. The link under /proc exists on Linux.
    std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "make_pack";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "build the make_pack tool";
    TempDir pets, data;
    pets.write("dog-pug/designs.json", "{\"designs\":[]}");
    pets.write("dog-pug/pug.glb", "pug model");
    pets.write("dog-pug/designs/fawn/coat.webp", "fawn coat");
    pets.write("dog-pug/designs/black/coat.webp", "black coat");
    // The lines give the order of the designs: black becomes the first and fawn the one at index
    // 1, as checked below.
    pets.write("dog-pug/.designs", "black\nfawn\n");
    pets.write("dog-pug/.hidden", "left out");
    pets.write("bats-colony/designs.json", "{}");
    pets.write("bats-colony/bat.glb", "bat model");

    // 64 hex digits "a" are 32 bytes of 0xaa, the same seed that seed_bytes holds below, so both
    // sides derive one key pair.
    std::string seed(64, 'a');
    std::string cmd = tool.string() + " --pets " + pets.path.string() + " --out " + (data.path / "art").string() +
                      " --key-seed " + seed + " --serial 42";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[80] = {};
    size_t n = fread(buf, 1, 64, p);
    // Closing waits for the tool to end, so the list and files are complete before the store reads
    // them.
    ASSERT_EQ(pclose(p), 0);
    ASSERT_EQ(n, 64u);
    std::array<uint8_t, 32> seed_bytes;
    seed_bytes.fill(0xaa);
    PackKey key = pack_public_key(pack_secret_key_from_seed(seed_bytes));
    EXPECT_EQ(std::string(buf, 64), sha256_hex(key));  // any 32 bytes as hex

    PackStoreSlot slot;
    PackStore& store = init_pack_store_with_builtins(data.path, {}, slot, key);
    ASSERT_TRUE(store.list);
    EXPECT_EQ(store.list->n, 42u);
    const PackPet& pug = store.list->pets.at("dog-pug");
    EXPECT_EQ(pug.first, "black");
    ASSERT_EQ(pug.designs.size(), 2u);
    EXPECT_EQ(pug.designs[1].files[0].path, "designs/fawn/coat.webp");
    // The base is designs.json and pug.glb; neither .designs nor .hidden is listed, and the coats
    // belong to their designs.
    EXPECT_EQ(pug.base.size(), 2u);

    // Left empty, so whatever is served below can only come from the store.
    MapAssets inner;
    EXPECT_EQ(text(pack_assets_get(inner, &store, "/3d/dog-pug/designs/fawn/coat.webp")), "fawn coat");
    EXPECT_EQ(text(pack_assets_get(inner, &store, "/3d/bats-colony/bat.glb")), "bat model");
    EXPECT_EQ(text(pack_assets_get(inner, &store, "/3d/dog-pug/.hidden")), std::nullopt);
    EXPECT_TRUE(pet_ready(store, store.list.get(), "dog-pug"));
    // The sizes add up to 14 for designs.json, 9 for the model, 10 for the black coat and 9 for
    // the fawn one, 42 in all. That this equals the serial is a coincidence.
    EXPECT_EQ(build_art_state(&store).at("pets").at("dog-pug").at("got"), 42);  // every byte listed

    // The same text under another key is refused.
    PackStoreSlot other;
    EXPECT_FALSE(init_pack_store_with_builtins(data.path, {}, other, packfix::key()).list);
}

// A pack never carries a page or a script: the tool writes nothing for a folder holding one.
TEST(PackAssets, PackToolRefusesPages) {
    std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "make_pack";
    // Without this check a missing tool would pass the test, since the shell also returns non-zero
    // for a command it cannot find.
    ASSERT_TRUE(std::filesystem::exists(tool)) << "build the make_pack tool";
    // The names cover a page at the top, files in subfolders and endings in upper case.
    for (const char* page : {"index.html", "lib/probe.js", "x.mjs", "designs/fawn/icon.SVG", "page.HTM"}) {
        TempDir pets, data;
        pets.write("dog-pug/designs.json", "{\"designs\":[]}");
        pets.write(std::string("dog-pug/") + page, "<script>");
        std::string cmd = tool.string() + " --pets " + pets.path.string() + " --out " + (data.path / "art").string() +
                          " --key-seed " + std::string(64, 'a') + " >/dev/null 2>&1";
        EXPECT_NE(std::system(cmd.c_str()), 0) << page;
        EXPECT_FALSE(std::filesystem::exists(data.path / "art" / "list")) << page;
    }
}

// Through the shell's own serving, as a pet page's fetch reaches it.
TEST(PackAssets, PetPageFetchIsServedFromTheStore) {
    StoreOnDisk s;
    PackFile designs = s.put("designs.json", "{\"designs\":[]}");
    PackList list;
    list.n = 1;
    list.t = 1;
    list.pets["dog-pug"] = packfix::make_pet({designs}, {{"plain", {}}});
    // Written before the store is built, because building is what loads the list from disk.
    s.write_list(list);
    // The store exists before the application's set-up, which then leaves it as it is.
    ASSERT_TRUE(s.build().list);

    auto inner = std::make_unique<MapAssets>();
    inner->files["/3d/dog-pug/index.html"] = "<html></html>";
    shell::Builder b;
    // The provider shares the fixture's slot, so its set-up meets the store built above.
    b.context.assets = std::make_unique<PackAssets>(std::move(inner), s.slot);
    auto built = shell::build(std::move(b));
    ASSERT_TRUE(built.has_value());
    auto app = std::static_pointer_cast<shell::fake::FakeApp>(*built);

    auto r = app->request("stage", "/3d/dog-pug/designs.json");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "{\"designs\":[]}");
    EXPECT_EQ(r.mime, "application/json");
    // Neither built in nor listed, so the empty answer of the provider reaches the page as a 404.
    EXPECT_EQ(app->request("stage", "/3d/dog-pug/pet.json").status, 404);
    EXPECT_EQ(app->request("stage", "/3d/dog-pug/index.html").status, 200);
}
