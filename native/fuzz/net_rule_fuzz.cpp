// The network rule against libcurl's own reading of the same text: an address the rule allows, or a
// redirect it follows, is one that libcurl connects to as https on an allowed host, port 443, with
// no user or password.
#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "updates.h"

using namespace wf;

namespace {

struct CurlUrl {
    CURLU* u = curl_url();
    ~CurlUrl() { curl_url_cleanup(u); }
};

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* out = nullptr;
    if (curl_url_get(u, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
}

bool host_allowed(std::string host) {
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::ranges::find(allowed_hosts(), host) != allowed_hosts().end();
}

// libcurl's reading, with the flags the connection uses and with none; both must agree with the rule.
void require_curl_allows(const std::string& text, const std::string& base, std::string_view what) {
    for (unsigned flags : {0u, unsigned(CURLU_NON_SUPPORT_SCHEME)}) {
        CurlUrl url;
        if (!base.empty()) fuzz::require(curl_url_set(url.u, CURLUPART_URL, base.c_str(), flags) == CURLUE_OK, what);
        fuzz::require(curl_url_set(url.u, CURLUPART_URL, text.c_str(), flags) == CURLUE_OK, what);
        fuzz::require(part(url.u, CURLUPART_SCHEME) == "https", what);
        auto host = part(url.u, CURLUPART_HOST);
        fuzz::require(host && host_allowed(*host), what);
        fuzz::require(!part(url.u, CURLUPART_USER) && !part(url.u, CURLUPART_PASSWORD), what);
        fuzz::require(part(url.u, CURLUPART_PORT, CURLU_DEFAULT_PORT) == "443", what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.find('\0') != std::string::npos) {
        fuzz::require(!is_allowed_download_url(input), "a NUL is never allowed");
        return 0;
    }
    // "<address>" or "<current address>\n<redirect target>".
    const size_t cut = input.find('\n');
    const std::string first = input.substr(0, cut);
    if (is_allowed_download_url(first)) require_curl_allows(first, "", "allowed address: libcurl agrees");
    // A redirect answers a request the rule allowed.
    if (cut == std::string::npos || !is_allowed_download_url(first)) return 0;

    const std::string target = input.substr(cut + 1);
    auto resolved = http::read_address(target, first);
    if (!resolved) return 0;
    const std::vector<std::string> visited(size % 7, first);
    if (update_redirect_policy(*resolved, visited) == http::Redirect::Follow) {
        fuzz::require(visited.size() <= 4, "at most four earlier addresses");
        require_curl_allows(target, first, "followed redirect: libcurl agrees");
        require_curl_allows(resolved->url, "", "followed redirect: its written form agrees");
    }
    return 0;
}
