/*
 * Reads address text with libcurl's URL API and copies the pieces into an Address. read_address
 * parses the base first when there is one, then the text against it, and address_of copies the
 * parts out, so the result outlives the handles.
 */
#include "curl_url.h"

namespace http::curl {

namespace {

// A part, or none when the address has none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* out = nullptr;
    if (curl_url_get(url, which, &out, 0) != CURLUE_OK || !out) return std::nullopt;
    std::string text(out);
    // libcurl allocated this text and takes it back with its own free, hence the copy first.
    curl_free(out);
    return text;
}

}  // namespace

Url parse_url(std::string_view text, CURLU* base) {
    // libcurl reads a C string: a NUL inside would cut the address short.
    if (text.find('\0') != std::string_view::npos) return nullptr;
    // Setting a URL changes the handle, so a relative text is resolved in a duplicate and the
    // caller's base stays as it was.
    Url url(base ? curl_url_dup(base) : curl_url());
    if (!url) return nullptr;
    const std::string whole(text);
    if (curl_url_set(url.get(), CURLUPART_URL, whole.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return nullptr;
    return url;
}

std::optional<Address> address_of(CURLU* url) {
    Address a;
    auto whole = part(url, CURLUPART_URL);
    auto scheme = part(url, CURLUPART_SCHEME);
    auto host = part(url, CURLUPART_HOST);
    if (!whole || !scheme || !host) return std::nullopt;
    a.url = std::move(*whole);
    a.scheme = std::move(*scheme);
    a.host = std::move(*host);
    a.user = part(url, CURLUPART_USER);
    a.password = part(url, CURLUPART_PASSWORD);
    a.port = part(url, CURLUPART_PORT).value_or("");
    return a;
}

}  // namespace http::curl

namespace http {

std::optional<Address> read_address(std::string_view text, std::string_view base) {
    curl::Url from;
    if (!base.empty() && !(from = curl::parse_url(base))) return std::nullopt;
    curl::Url url = curl::parse_url(text, from.get());
    return url ? curl::address_of(url.get()) : std::nullopt;
}

}  // namespace http
