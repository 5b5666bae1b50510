/*
 * Gives the update code its keys, version, idle time and clocks from environment variables and
 * from files beside the executable. Both clocks start from one pair of readings taken at first use
 * and add the same scaled time, so they keep in step. Waits are divided by the same scale, so a
 * thread that sleeps and then reads its clock sees about the time it asked for.
 */
#include "test_build.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "config.h"
#include "updates.h"

namespace wf::test_build {

namespace {

// Trailing line ends and blanks go, so a file written by a shell command compares equal. A missing
// file reads as empty, which the callers take as not set.
std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}


struct Origin {
    std::chrono::steady_clock::time_point mono = std::chrono::steady_clock::now();
    uint64_t wall = wf::unix_now();
};
const Origin& origin() {
    static const Origin o;
    return o;
}

std::chrono::steady_clock::duration scaled_elapsed() {
    const auto real = std::chrono::steady_clock::now() - origin().mono;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(real * scale());
}

}  // namespace

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

double scale() {
    // A release may run on clocks of its own (a file of it), read once.
    static const double own = std::atof(file_text(installed_executable().parent_path() / "test-time-scale").c_str());
    const double s = own > 0 ? own : std::atof(env("WF_TEST_TIME_SCALE").c_str());
    return s > 0 ? s : 1;
}

std::string update_key(int index) {
    std::istringstream keys(env("WF_TEST_UPDATE_KEYS"));
    // Stays when no key is set. With fewer keys than asked for, the last one read is returned.
    std::string key = "UPDATE-PUBLIC-KEY-NOT-SET";
    for (int i = 0; i <= index && keys >> key; ++i) {}
    return key;
}

std::string folder_version() {
    const std::string text = file_text(installed_executable().parent_path() / "test-version");
    return text.empty() ? std::string(VERSION) : text;
}

uint64_t unix_now() {
    return origin().wall + uint64_t(std::chrono::duration_cast<std::chrono::seconds>(scaled_elapsed()).count());
}

WaitClock clock() {
    return {[] { return origin().mono + scaled_elapsed(); },
            [](std::chrono::milliseconds d) {
                // At a scale of 1000, a wait of 1500 ms lasts 1.5 ms; microseconds keep that half.
                std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(d / scale()));
            }};
}

std::expected<pid_t, std::string> start_install_watch(const std::filesystem::path& exe, std::vector<std::string> env) {
    if (!test_build::env("WF_TEST_NO_WATCH").empty()) return std::unexpected("no watch in this test");
    return start_with_environment(exe, std::move(env));
}

std::optional<uint32_t> idle_ms() {
    const std::string path = env("WF_TEST_IDLE_FILE");
    if (path.empty()) return std::nullopt;
    const std::string text = file_text(path);
    if (text.empty()) return std::nullopt;
    return uint32_t(std::strtoul(text.c_str(), nullptr, 10));
}

}  // namespace wf::test_build
