// The libcurl backend of the HTTP client, under its own name so that a test binary can link it
// beside the fake one.
#pragma once

#include "http.h"

namespace http::curl {

std::expected<std::unique_ptr<Client>, std::string> make_curl_client(const Settings& settings);

}  // namespace http::curl
