// The product's HTTP client.
#include "curl_client.h"

namespace http {

std::expected<std::unique_ptr<Client>, std::string> make_client(const Settings& settings) {
    return curl::make_curl_client(settings);
}

}  // namespace http
