// The HTTP client of the test builds: the test's CA and its loopback host stand in for the real ones.
#include <sstream>

#include "curl_client.h"
#include "test_build.h"

namespace http {

std::expected<std::unique_ptr<Client>, std::string> make_client(const Settings& settings) {
    Settings s = settings;
    s.test_ca_file = wf::test_build::env("WF_TEST_CA");
    std::stringstream entries(wf::test_build::env("WF_TEST_CONNECT_TO"));
    for (std::string entry; std::getline(entries, entry, ',');)
        if (!entry.empty()) s.test_connect_to.push_back(entry);
    return curl::make_curl_client(s);
}

}  // namespace http
