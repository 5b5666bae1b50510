#include "updates.h"

#include <algorithm>
#include <optional>

#ifndef WF_SITE_HOST
#define WF_SITE_HOST "mossbright.example"
#endif
#ifndef WF_DOWNLOAD_HOST
#define WF_DOWNLOAD_HOST "download.mossbright.example"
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

}  // namespace wf
