// When a transparent web view's own copy of its page is made anew (WebKitGTK 2.50 lays each update
// over that copy, so what moves away leaves a trail there until it is remade).
#pragma once

#include <cstdint>
#include <optional>

namespace shell {

struct PaintBox {
    int x = 0, y = 0, width = 0, height = 0;
};

enum class Renewal { Keep, Later, Soon };

struct RenewalStep {
    Renewal renewal;
    PaintBox painted;  // what has been painted since the last renewal, this paint included
};

// After a paint of `paint`, with `since` what was painted since the last renewal (none: this is the
// first paint): the first paint asks for a renewal later (what changes in place trails a little);
// one reaching more than `slack` pixels clear of what was painted asks soon (something moved away).
// A picture held in place reports a box that wanders by a pixel or two, which is no move.
RenewalStep renewal_after(const std::optional<PaintBox>& since, const PaintBox& paint, int slack);

// When a renewal asked `delay` after `now` is due (microseconds): a trail is cleared soon after it
// is left, but never sooner than `spacing` after the last renewal (none yet: no such bound), since
// each one repaints the whole view and a picture moving every frame would otherwise pay that each frame.
int64_t renewal_due(int64_t now, int64_t delay, std::optional<int64_t> last, int64_t spacing);

// Whether a WebKitGTK of this version lays each update over that copy (WebKit bug 319864). Mended in
// 2.54.0, and in some 2.52.x tagged after 2026-07-27 whose number is not known: every 2.52 counts
// as blending, so there the workaround stays.
bool engine_blends_updates(unsigned major, unsigned minor, unsigned micro);

}  // namespace shell
