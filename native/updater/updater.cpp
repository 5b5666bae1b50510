/*
 * Turns a configured list of feed addresses into an offered version, its package bytes and a
 * hand-off to the platform's installer. An Updater from build goes to check, which asks each
 * address in turn and passes a parsed manifest to update_from_manifest; the resulting Update
 * carries a copy of that Updater, so download, verify and install need nothing else. Neither
 * download nor install looks at the signature: the caller has to run verify on the same bytes in
 * between. Nothing is kept between calls, and failures come back as error strings.
 */
#include "updater.h"

#include <algorithm>
#include <cctype>

#include "shell.h"

namespace updater {

namespace {

constexpr size_t kManifestMaxBytes = 1 << 20;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

bool digit(char c) { return c >= '0' && c <= '9'; }
bool ident_char(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// Nineteen digits is the longest input taken: 9999999999999999999 is still below 2^64 (about
// 1.8e19), so the sum cannot wrap. "0" passes, "01" and "" do not.
std::optional<uint64_t> number(std::string_view s) {
    if (s.empty() || (s.size() > 1 && s[0] == '0') || !std::ranges::all_of(s, digit) || s.size() > 19) return {};
    uint64_t v = 0;
    for (char c : s) v = v * 10 + uint64_t(c - '0');
    return v;
}

// Dot-separated identifiers; numeric ones of a pre-release carry no leading zero.
bool identifiers(std::string_view s, bool pre) {
    for (;;) {
        const size_t dot = s.find('.');
        const std::string_view id = s.substr(0, dot);
        // An empty identifier covers an empty string, a leading or trailing dot and two dots in a
        // row, so "1.2.3-" and "1.2.3-a..b" both fail here.
        if (id.empty() || !std::ranges::all_of(id, ident_char)) return false;
        if (pre && std::ranges::all_of(id, digit) && id.size() > 1 && id[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        s.remove_prefix(dot + 1);
    }
}

// Query values: every byte but the unreserved ones as %XX.
std::string encoded(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned, since a negative char would index before the hex table. In
    // "1.0.0+5" the plus (0x2B) becomes "%2B", giving "1.0.0%2B5".
    for (unsigned char c : s) {
        if (ident_char(char(c)) || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string replaced(std::string text, std::string_view name, std::string_view value) {
    // The search resumes behind the inserted value, so a value that contained the name would not
    // be expanded again and the loop ends.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

bool absolute_address(std::string_view s) {
    const size_t colon = s.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = s.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
        !std::ranges::all_of(scheme, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }))
        return false;
    const std::string_view rest = s.substr(colon + 3);
    return !rest.empty() && rest[0] != '/' && s.find_first_of(" \t\r\n") == std::string_view::npos;
}

Result<std::unique_ptr<http::Client>> client_for(const Updater& u) {
    http::Settings settings;
    settings.total_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(u.config.timeout);
    // The hook receives settings that already hold the configured timeout, and what it returns
    // replaces them whole, so it can override that too.
    if (u.config.configure_client) settings = u.config.configure_client(std::move(settings));
    if (!u.platform->make_client) return fail("no HTTP client");
    auto client = u.platform->make_client(settings);
    if (!client) return fail(client.error());
    if (!*client) return fail("no HTTP client");
    return client;
}

struct Body {
    int status = 0;
    std::string bytes;
};

// A GET whose body is kept up to a bound; an answer past the bound is an error.
Result<Body> fetch(http::Client& client, const std::string& url, size_t limit, std::vector<http::Header> headers) {
    Body body;
    bool too_big = false;
    http::Receiver receiver{[&](int status) {
                                body.status = status;
                                return status >= 200 && status < 300;
                            },
                            [&](std::span<const uint8_t> piece) {
                                // Tested before appending, so the kept bytes never exceed the
                                // limit; a body of exactly the limit is accepted. Returning false
                                // reports the stop to the client, and too_big lets the code after
                                // the request tell this cause apart.
                                if (body.bytes.size() + piece.size() > limit) {
                                    too_big = true;
                                    return false;
                                }
                                body.bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                                return true;
                            }};
    auto answer = client.get({url, std::move(headers)}, receiver);
    if (!answer) return fail(answer.error());
    if (too_big) return fail("answer too large");
    if (answer->status < 200 || answer->status >= 300) return fail("status " + std::to_string(answer->status));
    return body;
}

// The one file the signature names must carry the version.
Status names_version(const std::string& signature, std::string_view version) {
    auto sig = minisign::parse_signature(signature);
    if (!sig) return fail(sig.error());
    const auto names = minisign::signed_file_names(sig->trusted_comment);
    if (names.size() != 1 || !file_names_version(names[0], version))
        return fail("the signature does not name version " + std::string(version));
    return {};
}

// Null for a missing member and for one that is not a string. The pointer refers into the object
// and is valid only as long as that is.
const Json* text_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The build part is cut off first because it may itself hold a "-": in "1.2.3+a-b" the dash
    // belongs to the build, not to a pre-release.
    const size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!identifiers(v.build, false)) return {};
        text = text.substr(0, plus);
    }
    const size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (!identifiers(v.pre, true)) return {};
        text = text.substr(0, dash);
    }
    const size_t d1 = text.find('.');
    const size_t d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return {};
    auto major = number(text.substr(0, d1));
    auto minor = number(text.substr(d1 + 1, d2 - d1 - 1));
    auto patch = number(text.substr(d2 + 1));
    if (!major || !minor || !patch) return {};
    v.major = *major, v.minor = *minor, v.patch = *patch;
    return v;
}

bool file_names_version(std::string_view name, std::string_view version) {
    const size_t first = name.find('_');
    if (first == std::string_view::npos || version.empty()) return false;
    const std::string_view rest = name.substr(first + 1);
    // The "_" after the version stops prefix matches: "app_1.2.30_amd64" does not name 1.2.3. A
    // product name with its own "_" does not match either, as "my_app_1.2.3_x" is compared from
    // "app" on.
    return rest.starts_with(version) && rest.substr(version.size()).starts_with('_');
}

Result<Updater> build(std::shared_ptr<const Platform> platform, Config config) {
    if (!platform) return fail("no platform");
    for (const std::string& e : config.endpoints)
        if (!absolute_address(e)) return fail("not an address: " + e);
    // The key is parsed before config is moved into the Updater below.
    auto key = minisign::parse_public_key(config.pubkey);
    if (!key) return fail(key.error());
    return Updater{std::move(platform), std::move(config), *key};
}

Result<std::optional<Update>> update_from_manifest(const Updater& u, const Json& manifest) {
    if (!manifest.is_object()) return fail("the manifest is not an object");
    const Json* version = text_member(manifest, "version");
    if (!version || !parse_semver(version->get_ref<const std::string&>())) return fail("the manifest has no version");
    const std::string offered = version->get<std::string>();
    // Without a hook, every unequal string counts as an update, an older version included;
    // ordering versions is left to version_differs.
    const bool differs = u.config.version_differs ? u.config.version_differs(u.platform->current_version, offered)
                                                  : offered != u.platform->current_version;
    if (!differs) return std::optional<Update>();
    const Json* entry = &manifest;
    // Once "platforms" is present the top-level "url" and "signature" are no fallback: a missing
    // entry for this target and arch is an error.
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
        const std::string name = u.platform->target + "-" + u.platform->arch;
        auto it = platforms->is_object() ? platforms->find(name) : platforms->end();
        if (it == platforms->end() || !it->is_object()) return fail("no package for " + name);
        entry = &*it;
    }
    const Json* url = text_member(*entry, "url");
    const Json* signature = text_member(*entry, "signature");
    if (!url || !signature) return fail("the manifest has no package");
    Update update{offered, url->get<std::string>(), signature->get<std::string>(), manifest, u};
    if (u.platform->require_signed_version)
        if (auto named = names_version(update.signature, update.version); !named) return fail(named.error());
    return std::optional<Update>(std::move(update));
}

Result<std::optional<Update>> check(const Updater& u) {
    std::string error = "no check address";
    for (const std::string& endpoint : u.config.endpoints) {
        auto client = client_for(u);
        // Ends the whole check, since making a client does not depend on the endpoint; the
        // failures below move on to the next address.
        if (!client) return fail(client.error());
        std::string url = replaced(endpoint, "{{target}}", encoded(u.platform->target));
        url = replaced(std::move(url), "{{arch}}", encoded(u.platform->arch));
        url = replaced(std::move(url), "{{current_version}}", encoded(u.platform->current_version));
        auto body = fetch(**client, url, kManifestMaxBytes, {{"Accept", "application/json"}});
        if (!body) {
            error = body.error();
            continue;
        }
        // A 204 has no manifest to parse, and it settles the check: later endpoints are not asked.
        // A manifest whose version does not differ ends it in the same way.
        if (body->status == 204) return std::optional<Update>();
        // Parsing, copying and storing a value go one call deeper per level: a deep answer is
        // refused before it is built.
        if (!shell::text_nesting_within(body->bytes, kManifestMaxDepth)) {
            error = "the answer nests too deeply";
            continue;
        }
        // With exceptions turned off, a syntax error yields a discarded value, which is tested
        // next.
        Json manifest = Json::parse(body->bytes, nullptr, false);
        if (manifest.is_discarded()) {
            error = "the answer is not JSON";
            continue;
        }
        auto update = update_from_manifest(u, manifest);
        if (!update) {
            error = update.error();
            continue;
        }
        return update;
    }
    return fail(error);
}

Result<std::string> download(const Update& update) {
    auto client = client_for(update.updater);
    if (!client) return fail(client.error());
    auto body = fetch(**client, update.url, kPackageMaxBytes, {{"Accept", "application/octet-stream"}});
    if (!body) return fail(body.error());
    return std::move(body->bytes);
}

Status verify(const Update& update, std::string_view package) {
    auto sig = minisign::parse_signature(update.signature);
    if (!sig) return fail(sig.error());
    // This must come before the name check, because it proves the trusted comment, from which
    // names_version takes the file name, to be by the same key.
    if (auto ok = minisign::verify(update.updater.key, *sig, package); !ok) return ok;
    if (update.updater.platform->require_signed_version) return names_version(update.signature, update.version);
    return {};
}

Status install(const Update& update, std::string_view package) {
    if (!update.updater.platform->install) return fail("no installer");
    return update.updater.platform->install(update, package);
}

}  // namespace updater
