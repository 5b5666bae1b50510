// A page's request for any URL path, answered as the program answers it: the built-in files first,
// then the stored pack files the list names. Every answer but a script's carries a content policy,
// a page's holds its own script nonce, and nothing that could run (a page, a script, an SVG) ever
// comes from the pack store, whatever the list says.
#include <map>

#include "config.h"
#include "fuzz_support.h"
#include "pack_assets.h"
#include "serve.h"
#include "sha256.h"
#include "stage.h"
#include "temp_dir.h"

using namespace wf;

namespace {

constexpr std::string_view kBuiltInMark = "built-in:";

class Memory : public shell::AssetProvider {
public:
    std::map<std::string, std::string, std::less<>> files;
    void setup(shell::App&) override {}
    std::optional<std::vector<uint8_t>> get(std::string_view key) override {
        auto it = files.find(key);
        if (it == files.end()) return std::nullopt;
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
    }
    std::vector<std::string> keys() override {
        std::vector<std::string> out;
        for (const auto& [k, v] : files) out.push_back(k.substr(1));
        return out;
    }
    std::vector<std::string> csp_hashes(std::string_view) override { return {"'sha256-AAAA'"}; }
};

struct World {
    TempDir data;
    PackStoreSlot slot;
    shell::Context context;
    PackStore* store = nullptr;

    World() {
        auto memory = std::make_unique<Memory>();
        for (const char* key : {"/index.html", "/stage.html", "/team.html", "/stage.js", "/3d/host.js",
                                "/3d/lib/three.module.js", "/icons/tray.svg", "/team.css", "/3d/dog-beagle/designs.json"})
            memory->files[key] = std::string(kBuiltInMark) + key + " <style nonce=\"__SHELL_NONCE__\"></style>";
        std::vector<std::string> keys = memory->keys();
        context.csp = content_policy();
        context.assets = std::make_unique<PackAssets>(std::move(memory), slot);
        store = &init_pack_store_with_builtins(data.path, keys, slot, PackKey{});

        // A list as no signed list could be: page and script paths too, each stored at its size.
        PackPet pet;
        for (const char* path : {"model.glb", "skin.webp", "designs.json", "page.html", "run.MJS", "pic.svg",
                                 "x.js", "sub/deep.json", "../escape.glb"}) {
            const std::string content = std::string("pack:") + path;
            const std::string fp = sha256_hex_of(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
            data.write(std::filesystem::path("art") / "files" / fp, content);
            pet.base.push_back({path, fp, content.size()});
        }
        PackDesign plain{"plain", {}};
        pet.designs.push_back(plain);
        pet.first = "plain";
        PackList list;
        list.n = 1;
        list.pets["dog-beagle"] = pet;
        list.pets["cat-tabby"] = pet;
        replace_pack_list(*store, std::make_shared<const PackList>(std::move(list)));
    }
};

bool runnable(std::string_view mime) {
    return mime == "text/html" || mime == "text/javascript" || mime == "image/svg+xml";
}

std::string header(const shell::Headers& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return {};
}

// The value of one directive of a policy, e.g. "script-src"; empty when missing.
std::string directive(const std::string& policy, std::string_view name) {
    size_t at = 0;
    while (at < policy.size()) {
        size_t end = policy.find(';', at);
        if (end == std::string::npos) end = policy.size();
        std::string_view part(policy.data() + at, end - at);
        while (part.starts_with(' ')) part.remove_prefix(1);
        if (part.starts_with(name) && (part.size() == name.size() || part[name.size()] == ' ')) return std::string(part);
        at = end + 1;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) return 0;
    const std::string_view path(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The stage windows widen their answers' policy; the bar's keep the served one.
    const bool stage = data[0] & 1;
    shell::Response r = shell::serve(world.context, path, stage ? std::function<void(shell::Headers&)>(&widen_stage_csp) : nullptr);

    const std::string policy = header(r.headers, "Content-Security-Policy");
    const std::string_view body(reinterpret_cast<const char*>(r.body.data()), r.body.size());
    if (r.mime != "text/javascript") fuzz::require(!policy.empty(), "every answer but a script's has a policy");
    if (r.status == 200 && runnable(r.mime))
        fuzz::require(body.starts_with(kBuiltInMark), "a page, script or SVG is always built in");
    if (r.mime == "text/html" && r.status == 200) {
        const std::string script = directive(policy, "script-src");
        fuzz::require(script.find("'nonce-") != std::string::npos, "a page's policy holds its script nonce");
        fuzz::require(script.find("'unsafe-inline'") == std::string::npos, "a page's scripts are never inline at will");
        fuzz::require(body.find("__SHELL_NONCE__") == std::string::npos, "a page's style nonce is filled in");
    }
    if (r.status != 200 && r.status != 404) fuzz::require(false, "an answer is 200 or 404");
    return 0;
}
