// libcurl's own URL parser: the one reading of an address that the client connects with.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "http.h"

namespace http::curl {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// `text` read on its own, or resolved against `base`; none when libcurl refuses it.
Url parse_url(std::string_view text, CURLU* base = nullptr);

// The parts of a parsed address; none when it has no scheme or host.
std::optional<Address> address_of(CURLU* url);

}  // namespace http::curl
