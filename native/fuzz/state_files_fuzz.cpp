// The state files as the program reads them back at start: "bar-place.json", "stay-off.json" and
// "updates.json" with arbitrary bytes. Whatever is read is a value the program could have written,
// and writing it then reading it again gives the same value.
#include <cmath>
#include <set>

#include "bar_place.h"
#include "fuzz_support.h"
#include "stayoff.h"
#include "temp_dir.h"
#include "updates.h"

using namespace wf;

namespace {

void bar_place(std::string_view text) {
    auto point = parse_bar_place(text);
    if (!point) return;
    fuzz::require(std::isfinite(point->x) && std::isfinite(point->y), "bar place: finite");
    fuzz::require(parse_bar_place(bar_place_text(*point)) == point, "bar place: reads back as written");
}

void stay_off(std::string_view text) {
    // As load_stay_off reads the file.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return;
    const StayOffSettings s = parse_stay_off(value);
    fuzz::require(s.apps.size() <= STAY_OFF_MAX_APPS, "stay-off: at most 32 apps");
    std::set<std::string> seen;
    for (const auto& app : s.apps) {
        fuzz::require(!app.empty(), "stay-off: no empty app");
        fuzz::require(seen.insert(app).second, "stay-off: no two apps alike");
    }
    fuzz::require(parse_stay_off(stay_off_json(s)) == s, "stay-off: reads back as written");
}

void update_state(std::string_view text) {
    static TempDir dir;
    const auto file = dir.path / "updates.json";
    dir.write("updates.json", text);
    const UpdateState s = load_update_state(file);
    fuzz::require(s.boot_starts <= kUpdateCounterMax && s.download_fails <= kUpdateCounterMax,
                  "update state: counters held");
    fuzz::require(!s.bucket || *s.bucket < 100, "update state: bucket below 100");
    fuzz::require(save_update_state(file, s).has_value(), "update state: saved");
    // A give-up without a version is none, and is not written.
    UpdateState written = s;
    if (written.gave_up.version.empty()) written.gave_up = {};
    fuzz::require(load_update_state(file) == written, "update state: reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: bar_place(text); break;
        case 1: stay_off(text); break;
        case 2: update_state(text); break;
    }
    return 0;
}
