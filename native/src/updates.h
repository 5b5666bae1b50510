// The network rule shared by every HTTP client of the program: the allowed hosts, the redirect
// policy and the client settings.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "http.h"

namespace wf {

// Build settings: the site host, its www host, the download host, in that order.
const std::array<std::string, 3>& allowed_hosts();
const std::string& download_host();

// An absolute https address on an allowed host, with no port but 443 and no user or password.
// Both the way browsers parse addresses and the way the client connects must read it so; an IP
// address is never allowed.
bool is_allowed_download_url(std::string_view address);

// At most four earlier addresses, and only to an allowed address, judged by the parts the client
// will connect with.
http::Redirect update_redirect_policy(const http::Address& target, const std::vector<std::string>& visited);

// Connect time-out 30 s, read time-out 60 s and the redirect policy; everything else as it was.
http::Settings configure_update_client(http::Settings settings);

}  // namespace wf
