#include "updates.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <optional>

#include "install_record.h"
#include "minisign.h"
#include "shell.h"
#include "state_file.h"
#include "updater.h"

#ifndef WF_SITE_HOST
#define WF_SITE_HOST "mossbright.example"
#endif
#ifndef WF_DOWNLOAD_HOST
#define WF_DOWNLOAD_HOST "download.mossbright.example"
#endif
#ifndef WF_UPDATE_PUBKEY
#define WF_UPDATE_PUBKEY "UPDATE-PUBLIC-KEY-NOT-SET"
#endif
#ifndef WF_UPDATE_PUBKEY_2
#define WF_UPDATE_PUBKEY_2 "UPDATE-PUBLIC-KEY-NOT-SET"
#endif

namespace wf {

namespace {

constexpr size_t kMaxVisitedBeforeRedirect = 4;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) { return ascii_digit(c) ? c - '0' : ascii_lower(c) - 'a' + 10; }

bool equal_folded(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// What the URL parser keeps of an https address that matters here.
struct Parsed {
    std::string scheme;
    bool credentials = false;  // a non-empty user name or password
    bool port = false;         // a port other than the scheme's default
    std::string host;          // empty: an IP address
};

// Leading and trailing C0 controls and spaces go, and every tab and line break inside.
std::string strip_input(std::string_view in) {
    auto control_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!in.empty() && control_or_space(in.front())) in.remove_prefix(1);
    while (!in.empty() && control_or_space(in.back())) in.remove_suffix(1);
    std::string out;
    for (char c : in)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

std::string percent_decode(std::string_view in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && ascii_hex(in[i + 1]) && ascii_hex(in[i + 2])) {
            out += char(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// A label the IPv4 parser takes as a number: decimal, or hexadecimal after 0x.
bool numeric_label(std::string_view label) {
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
        return std::ranges::all_of(label.substr(2), ascii_hex);
    return !label.empty() && std::ranges::all_of(label, ascii_digit);
}

// The host ends in a number, so the parser reads it as an IPv4 address (or refuses it).
bool ends_in_number(std::string_view host) {
    if (host.ends_with('.')) host.remove_suffix(1);
    const size_t dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    return numeric_label(last);
}

bool forbidden_domain_char(unsigned char c) {
    return c <= 0x20 || c == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(char(c)) != std::string_view::npos;
}

std::optional<Parsed> parse_special_url(std::string_view raw) {
    const std::string input = strip_input(raw);
    std::string_view s = input;
    // Scheme: a letter, then letters, digits, "+", "-" or "."; then ":".
    if (s.empty() || !ascii_alpha(s[0])) return std::nullopt;
    size_t i = 1;
    while (i < s.size() && (ascii_alpha(s[i]) || ascii_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    Parsed out;
    for (char c : s.substr(0, i)) out.scheme += ascii_lower(c);
    if (out.scheme != "https") return out;  // only https is read further
    s.remove_prefix(i + 1);
    // A special scheme ignores any run of slashes and backslashes before the authority.
    while (!s.empty() && (s.front() == '/' || s.front() == '\\')) s.remove_prefix(1);
    std::string_view authority = s.substr(0, s.find_first_of("/\\?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        const size_t colon = userinfo.find(':');
        std::string_view user = userinfo.substr(0, colon);
        std::string_view pass = colon == std::string_view::npos ? std::string_view() : userinfo.substr(colon + 1);
        out.credentials = !user.empty() || !pass.empty();
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    if (host.starts_with('[')) {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        authority = host.substr(close + 1);
        host = {};  // an IPv6 address
        if (!authority.empty() && authority.front() != ':') return std::nullopt;
    } else {
        const size_t colon = host.find(':');
        authority = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
        host = host.substr(0, colon);
        if (host.empty()) return std::nullopt;
    }
    if (!authority.empty()) {  // ":" and the port
        std::string_view port = authority.substr(1);
        if (!std::ranges::all_of(port, ascii_digit)) return std::nullopt;
        if (!port.empty()) {
            const size_t nonzero = std::min(port.find_first_not_of('0'), port.size());
            std::string_view digits = port.substr(nonzero);
            if (digits.size() > 5) return std::nullopt;
            unsigned value = 0;
            for (char c : digits) value = value * 10 + unsigned(c - '0');
            if (value > 65535) return std::nullopt;
            out.port = value != 443;
        }
    }
    if (!host.empty()) {
        std::string decoded = percent_decode(host);
        for (char& c : decoded) {
            // Names beyond ASCII would need the IDNA mapping; none of the allowed hosts has one,
            // so they are refused outright.
            if (static_cast<unsigned char>(c) >= 0x80 || forbidden_domain_char(static_cast<unsigned char>(c)))
                return std::nullopt;
            c = ascii_lower(c);
        }
        if (decoded.empty()) return std::nullopt;
        if (!ends_in_number(decoded)) out.host = std::move(decoded);
    }
    return out;
}

bool allowed_host(std::string_view host) {
    return std::ranges::any_of(allowed_hosts(), [&](const std::string& h) { return equal_folded(host, h); });
}

// A user part is refused even when empty: the connection would take it as credentials.
bool allowed_parts(const http::Address& a) {
    return a.scheme == "https" && !a.user && !a.password && (a.port.empty() || a.port == "443") && allowed_host(a.host);
}

}  // namespace

const std::array<std::string, 3>& allowed_hosts() {
    static const std::array<std::string, 3> hosts = {WF_SITE_HOST, std::string("www.") + WF_SITE_HOST,
                                                     WF_DOWNLOAD_HOST};
    return hosts;
}

const std::string& download_host() { return allowed_hosts()[2]; }

bool is_allowed_download_url(std::string_view address) {
    auto url = parse_special_url(address);
    if (!url || url->scheme != "https" || url->port || url->credentials || !allowed_host(url->host)) return false;
    // The connection reads the text with its own parser; where the two disagree, refuse.
    auto connected = http::read_address(address);
    return connected && allowed_parts(*connected);
}

http::Redirect update_redirect_policy(const http::Address& target, const std::vector<std::string>& visited) {
    if (visited.size() > kMaxVisitedBeforeRedirect) return http::Redirect::Stop;
    return allowed_parts(target) && is_allowed_download_url(target.url) ? http::Redirect::Follow : http::Redirect::Stop;
}

http::Settings configure_update_client(http::Settings settings) {
    settings.read_timeout = std::chrono::seconds(60);
    settings.connect_timeout = std::chrono::seconds(30);
    settings.redirect = &update_redirect_policy;
    return settings;
}

// ---- The update state ----------------------------------------------------------------------------

namespace {

using Json = nlohmann::json;

// A JSON number without fraction, exponent or sign that fits 64 bits.
std::optional<uint64_t> plain_count(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
}

uint32_t clamped(std::optional<uint64_t> v, uint64_t max) { return uint32_t(std::min(v.value_or(0), max)); }

std::string text_or_empty(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string ascii_lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace

UpdatePaths update_paths(const std::filesystem::path& data_dir) {
    return {data_dir / "updates.json", data_dir / "update.pkg", data_dir / INSTALL_RECORD_FILE};
}

UpdateState parse_update_state(std::string_view text) {
    UpdateState state;
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return state;
    state.boot_starts = clamped(plain_count(doc, "boot_starts"), kUpdateCounterMax);
    state.boot_version = text_or_empty(doc, "boot_version");
    if (auto b = plain_count(doc, "bucket"); b && *b < 100) state.bucket = uint8_t(*b);
    state.download_fails = clamped(plain_count(doc, "download_fails"), kUpdateCounterMax);
    if (auto g = doc.find("gave_up"); g != doc.end() && g->is_object()) {
        state.gave_up.version = text_or_empty(*g, "version");
        state.gave_up.at = plain_count(*g, "at").value_or(0);
    }
    state.last_check = plain_count(doc, "last_check").value_or(0);
    if (auto p = doc.find("pending"); p != doc.end() && p->is_object()) {
        auto version = p->find("version");
        auto json = p->find("json");
        // A release manifest is a few levels deep; a deeper one is damage, and copying it could
        // exhaust the stack at every start.
        if (version != p->end() && version->is_string() && json != p->end() && json->is_object() &&
            shell::nesting_within(*json, kManifestMaxDepth))
            state.pending = PendingUpdate{version->get<std::string>(), *json,
                                          clamped(plain_count(*p, "tries"), std::numeric_limits<uint32_t>::max())};
    }
    return state;
}

UpdateState load_update_state(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return {};
    return parse_update_state(text);
}

std::string update_state_text(const UpdateState& s) {
    Json doc = Json::object();  // a sorted map: the keys come out in alphabetical order
    doc["boot_starts"] = s.boot_starts;
    doc["boot_version"] = s.boot_version;
    if (s.bucket) doc["bucket"] = *s.bucket;
    if (s.download_fails != 0) doc["download_fails"] = s.download_fails;
    if (!s.gave_up.version.empty()) doc["gave_up"] = {{"version", s.gave_up.version}, {"at", s.gave_up.at}};
    doc["last_check"] = s.last_check;
    if (s.pending) doc["pending"] = {{"version", s.pending->version}, {"json", s.pending->json}, {"tries", s.pending->tries}};
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<void, std::string> save_update_state(const std::filesystem::path& file, const UpdateState& state) {
    return write_file_whole(file, update_state_text(state));
}

uint8_t update_bucket(UpdateState& state) {
    if (!state.bucket) {
        if (sodium_init() < 0) std::abort();
        state.bucket = uint8_t(randombytes_uniform(100));
    }
    return *state.bucket;
}

bool note_boot(UpdateState& state, std::string_view version) {
    if (state.boot_version == version) {
        const bool crash_loop = state.boot_starts >= 2;
        if (state.boot_starts < std::numeric_limits<uint32_t>::max()) ++state.boot_starts;
        return crash_loop;
    }
    state.boot_version = std::string(version);
    state.boot_starts = 1;
    return false;
}

void drop_pending_update(const UpdatePaths& paths, UpdateState& state) {
    state.pending.reset();
    std::error_code ignored;
    std::filesystem::remove(paths.package, ignored);
    (void)save_update_state(paths.state, state);
}

uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0 ? 0 : uint64_t(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// ---- The check -------------------------------------------------------------------------------------

std::vector<std::string> update_endpoints(uint8_t bucket, bool bad) {
    std::string address = "https://" + allowed_hosts()[0] +
                          "/api/update?c=stable&t={{target}}&a={{arch}}&v={{current_version}}&b=" +
                          std::to_string(unsigned(bucket));
    if (bad) address += "&bad=1";
    address += "&app=wendlefox";
    return {address};
}

bool update_version_differs(std::string_view running, std::string_view offered) {
    auto a = updater::parse_semver(running);
    auto b = updater::parse_semver(offered);
    if (!a || !b) return running != offered;
    return *a != *b;
}

uint64_t last_check_for_next(uint64_t now, uint64_t delay) {
    const uint64_t due = now + delay;
    return std::max<uint64_t>(due > kCheckInterval ? due - kCheckInterval : 0, 1);
}

uint64_t download_back_off(uint32_t fails) {
    return std::min<uint64_t>(900 * (uint64_t(1) << std::min<uint32_t>(fails, 16)), kCheckInterval);
}

// ---- Keys and signatures ---------------------------------------------------------------------------

const std::array<std::string, 2>& update_public_keys() {
    static const std::array<std::string, 2> keys = {WF_UPDATE_PUBKEY, WF_UPDATE_PUBKEY_2};
    return keys;
}

std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text) {
    return minisign::base64_decode(text);
}

std::expected<std::string, std::string> minisign_second_line(std::string_view base64_text) {
    auto bytes = base64_decode(base64_text);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string text(bytes->begin(), bytes->end());
    if (!valid_utf8(text)) return std::unexpected("not text");
    const auto lines = minisign::lines_of(text);
    if (lines.size() < 2) return std::unexpected("fewer than two lines");
    return std::string(lines[1]);
}

std::expected<std::array<uint8_t, 8>, std::string> minisign_key_id(std::string_view base64_line, size_t length,
                                                                   const std::vector<std::string_view>& tags) {
    auto bytes = base64_decode(base64_line);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() != length) return std::unexpected("wrong length");
    const std::string_view tag(reinterpret_cast<const char*>(bytes->data()), 2);
    if (std::ranges::find(tags, tag) == tags.end()) return std::unexpected("wrong tag");
    std::array<uint8_t, 8> id;
    std::copy_n(bytes->begin() + 2, 8, id.begin());
    return id;
}

std::vector<std::string> signed_file_names(std::string_view trusted_comment) {
    return minisign::signed_file_names(trusted_comment);
}

bool names_platform(std::string_view file_name, std::string_view platform) {
    const std::string name = ascii_lowered(file_name);
    for (std::string_view prefix : kPackagePrefixes) {
        if (!name.starts_with(ascii_lowered(prefix))) continue;
        const size_t version_end = name.find('_', prefix.size());
        if (version_end == std::string::npos) return false;
        const std::string_view rest = std::string_view(name).substr(version_end + 1);
        const std::string wanted = ascii_lowered(platform);
        return !wanted.empty() && rest.starts_with(wanted) && (rest.size() == wanted.size() || rest[wanted.size()] == '.');
    }
    return false;
}

std::optional<size_t> signing_key_index(std::string_view signature_text, const std::array<std::string, 2>& keys,
                                        std::string_view platform) {
    auto bytes = base64_decode(signature_text);
    if (!bytes) return std::nullopt;
    const std::string text(bytes->begin(), bytes->end());
    if (!valid_utf8(text)) return std::nullopt;
    constexpr std::string_view kTrusted = "trusted comment: ";
    std::optional<std::string_view> comment;
    for (std::string_view line : minisign::lines_of(text))
        if (line.starts_with(kTrusted)) {
            comment = line.substr(kTrusted.size());
            break;
        }
    if (!comment) return std::nullopt;
    const auto names = signed_file_names(*comment);
    if (names.size() != 1) return std::nullopt;
    const std::string name = ascii_lowered(names[0]);
    if (std::ranges::none_of(kPackagePrefixes, [&](std::string_view p) { return name.starts_with(ascii_lowered(p)); }))
        return std::nullopt;
    // The feed is not signed and the signature binds no platform but through the name: another
    // platform's package, signed all the same, would install and not start.
    if (!names_platform(names[0], platform)) return std::nullopt;
    auto second = minisign_second_line(signature_text);
    if (!second) return std::nullopt;
    auto signer = minisign_key_id(*second, 74, {"ED", "Ed"});
    if (!signer) return std::nullopt;
    for (size_t i = 0; i < keys.size(); ++i) {
        auto line = minisign_second_line(keys[i]);
        if (!line) continue;
        if (auto id = minisign_key_id(*line, 42, {"Ed"}); id && *id == *signer) return i;
    }
    return std::nullopt;
}

bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not text.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace wf
