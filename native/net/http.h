// The HTTP client: the program's only way onto the network. Two backends implement it: curl/ (the
// product, over libcurl) and fake/ (scripted answers for the unit tests). A binary links exactly one
// http::make_client.
//
// A request is one GET over https. The answer's status comes first, then the body piece by piece as it
// arrives; either callback may stop the transfer. Redirects are never followed by the backend on
// its own: the policy decides each one, and a redirect it stops is itself the answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace http {

enum class Redirect { Follow, Stop };

// An address as the connection reads it: the parts it will connect with and send, not what some
// other parser makes of the same text.
struct Address {
    std::string url;                      // the whole address, as the client requests it
    std::string scheme;                   // lower case
    std::optional<std::string> user;      // present even when empty, as in "https://@host/"
    std::optional<std::string> password;
    std::string host;
    std::string port;                     // empty: none written
};

// An absolute address, or one resolved against `base`, read the way the client connects to it;
// none when that reading refuses it.
std::optional<Address> read_address(std::string_view text, std::string_view base = {});

// Asked once for every redirect answer, with the target already resolved against the current
// address and every address this request has visited so far (its first address included). The
// client connects to exactly the parts it was asked about.
using RedirectPolicy = std::function<Redirect(const Address& target, const std::vector<std::string>& visited)>;

struct Settings {
    std::chrono::milliseconds connect_timeout{30'000};
    // The request fails when the answer delivers nothing for this long.
    std::chrono::milliseconds read_timeout{60'000};
    // The whole request, redirects and all, fails when it takes longer; none: no limit.
    std::optional<std::chrono::milliseconds> total_timeout;
    RedirectPolicy redirect;                                  // none: every redirect is the answer

    // For tests only: a CA bundle to trust, and "host:port:to-host:to-port" entries that send the
    // connections for an address elsewhere. The product never sets them.
    std::string test_ca_file;
    std::vector<std::string> test_connect_to;
};

struct Header {
    std::string name;
    std::string value;
    bool sensitive = false;  // a secret: never printed, logged or traced
    // When set, the header goes to this host only: a redirect to any other host drops it.
    std::string only_to_host = {};
};

// Whether a header goes out to a host; host names compare with the letters A to Z folded.
inline bool header_goes_to(const Header& header, std::string_view host) {
    if (header.only_to_host.empty()) return true;
    if (header.only_to_host.size() != host.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < host.size(); ++i)
        if (lower(header.only_to_host[i]) != lower(host[i])) return false;
    return true;
}

struct Request {
    std::string url;
    std::vector<Header> headers;
};

struct Receiver {
    // The final answer's status, once, before any piece; false ends the transfer unread.
    std::function<bool(int status)> status;
    // One piece of the body, in arrival order; false ends the transfer.
    std::function<bool(std::span<const uint8_t> piece)> piece;
};

struct Response {
    int status = 0;
    bool stopped = false;  // a callback ended the transfer
};

// An error is a request that got no answer (connection, TLS, time-out, an unsendable header) or one
// whose body broke off; the receiver may have seen the status and pieces before it.
using Result = std::expected<Response, std::string>;

class Client {
public:
    virtual ~Client() = default;
    virtual Result get(const Request& request, const Receiver& receiver) = 0;
};

std::expected<std::unique_ptr<Client>, std::string> make_client(const Settings& settings);

// A value that can go out in a header line: no line break, no NUL.
inline bool sendable_header_value(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace http
