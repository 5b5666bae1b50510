// The programs built for the self-update's and the packs' desktop tests: what a release build fixes
// at build time comes from the test's environment instead, since the test makes its keys,
// certificate and host when it runs.
//
//   WF_TEST_UPDATE_KEYS   the two update public keys, separated by a blank
//   WF_TEST_CA            a CA bundle the HTTP client trusts
//   WF_TEST_CONNECT_TO    "host:port:to-host:to-port" entries, separated by commas
//   WF_TEST_TIME_SCALE    the update or pack thread's clocks run this many times faster
//   WF_TEST_IDLE_FILE     a file holding the idle time in milliseconds (none: unknown)
//   WF_TEST_NO_WATCH      set: the install watch cannot be started
// and the version is the text of the file "test-version" beside the executable, when there is one;
// a file "test-time-scale" beside it takes the place of WF_TEST_TIME_SCALE.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "one_copy.h"

namespace wf::test_build {

std::string env(const char* name);
double scale();
std::string update_key(int index);
std::string folder_version();
uint64_t unix_now();
WaitClock clock();
std::optional<uint32_t> idle_ms();
// Starts the install watch, unless WF_TEST_NO_WATCH is set.
std::expected<pid_t, std::string> start_install_watch(const std::filesystem::path& exe, std::vector<std::string> env);

}  // namespace wf::test_build
