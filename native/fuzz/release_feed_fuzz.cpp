// The release feed's answer as the updater reads it into an offered update, and as the program then
// binds that offer to a built-in key. An answer nested deeper than the update state keeps is
// refused. Whatever is offered differs from the running version, names that version in the one
// file its signature names, is kept in the update state and read back unchanged, and is made again
// the same from its stored manifest; once bound to a key it is on an allowed host, for this
// platform, and verified with the key whose id signed it.
#include <memory>
#include <mutex>

#include "fake_http.h"
#include "fuzz_support.h"
#include "update_live.h"

using namespace wf;

namespace {

// Two minisign public keys (base64 of the key files) whose secret halves signed the seeds and were
// then thrown away.
const std::array<std::string, 2> kKeys = {
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMUNBRTJCREMzNkRERDlBQgpSV1NyMmQwMjNDdXVITXpZNlY2b1dhYzkweU5lNkljWTIwcEtxVy9GUmxEVFhUc1dRUnJDVGR0dAo=",
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjQwNjA5QTNDQTVGRUU5ClJXVHAvcVU4bW1CQUJnckFvVlJLRTRKSjhsY2ZvN1pwaWJ4U1VzOTI3Z1RSZ2V4bmRtTncxNlhDCg==",
};
constexpr const char* kPlatform = "linux-x86_64";

struct World {
    std::string answer;  // what the feed answers this run
    UpdateEnv env;
    updater::Updater updater;
};

World& world() {
    static World* w = [] {
        auto* made = new World;
        auto platform = std::make_shared<updater::Platform>();
        platform->arch = "x86_64";
        platform->current_version = "1.0.43";
        platform->make_client = [](const http::Settings& s) { return http::make_client(s); };
        made->env.keys = kKeys;
        made->env.platform = platform;
        auto u = build_updater(made->env, kKeys[0], update_endpoints(7, false), kUpdateTimeout);
        fuzz::require(u.has_value(), "the updater is built");
        made->updater = std::move(*u);
        http::fake::network().route = [made](const std::string&) {
            http::fake::Answer a;
            a.pieces = {made->answer};
            return a;
        };
        return made;
    }();
    return *w;
}

const nlohmann::json* text_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    w.answer.assign(reinterpret_cast<const char*>(data), size);
    {
        // The fake network records every request: keep that from growing over a run.
        std::lock_guard lock(http::fake::network().mutex());
        http::fake::network().sent.clear();
        http::fake::network().clients.clear();
    }
    const auto got = updater::check(w.updater);

    const bool shallow = shell::text_nesting_within(w.answer, kManifestMaxDepth);
    const nlohmann::json parsed = nlohmann::json::parse(w.answer, nullptr, false);
    if (shallow && !parsed.is_discarded())
        fuzz::require(shell::nesting_within(parsed, kManifestMaxDepth), "the bracket count is the depth");
    if (!shallow) fuzz::require(!got, "a deep answer is refused");
    if (!got || !*got) return 0;

    const updater::Update& offer = **got;
    fuzz::require(!parsed.is_discarded() && offer.manifest == parsed, "the manifest is the answer as received");
    fuzz::require(shell::nesting_within(offer.manifest, kManifestMaxDepth), "the manifest is shallow");
    fuzz::require(updater::parse_semver(offer.version).has_value(), "the version is a version");
    fuzz::require(update_version_differs("1.0.43", offer.version), "an update differs from the running version");

    const nlohmann::json* entry = &offer.manifest;
    if (auto p = offer.manifest.find("platforms"); p != offer.manifest.end()) entry = &p->at(kPlatform);
    const nlohmann::json* url = text_member(*entry, "url");
    const nlohmann::json* signature = text_member(*entry, "signature");
    fuzz::require(url && *url == offer.url && signature && *signature == offer.signature,
                  "the package is this platform's entry or the top level's");

    const auto sig = minisign::parse_signature(offer.signature);
    fuzz::require(sig.has_value(), "the signature is one");
    const auto names = minisign::signed_file_names(sig->trusted_comment);
    fuzz::require(names.size() == 1 && updater::file_names_version(names[0], offer.version),
                  "the one signed file names the version");

    UpdateState state;
    state.pending = PendingUpdate{offer.version, offer.manifest, 0};
    fuzz::require(parse_update_state(update_state_text(state)).pending == state.pending,
                  "the update state keeps the offer as it came");

    const auto again = updater::update_from_manifest(w.updater, offer.manifest);
    fuzz::require(again && *again && (*again)->version == offer.version && (*again)->url == offer.url &&
                      (*again)->signature == offer.signature,
                  "the stored manifest makes the same offer");

    const auto chosen = select_update_key(w.env, offer, 7);
    if (!chosen) return 0;
    fuzz::require(is_allowed_download_url(chosen->url), "a chosen package is on an allowed host");
    fuzz::require(names_platform(names[0], kPlatform), "a chosen package is this platform's");
    fuzz::require(chosen->updater.key.id == sig->key_id, "a chosen package is verified with the key that signed it");
    fuzz::require(chosen->version == offer.version && chosen->url == offer.url && chosen->signature == offer.signature,
                  "the chosen package is the one offered");
    return 0;
}
