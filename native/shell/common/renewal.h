// When a transparent web view's own copy of its page is made anew (WebKitGTK 2.50 lays each update
// over that copy, so what moves away leaves a trail there until it is remade).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

// Whether the view's copy holding `shown` (a part's mark, 0: none) is to be shown, with `kept` the
// mark of the picture shown last (if any) and `asked` the last one asked: it holds a part asked
// after that picture's, up to the last (marks run 1 to 0xffffff and round again; one asked after
// the page began again is the last asked), or that picture's own while no later one is asked.
// Once a later part is asked, what the page paints into the copy of the earlier part is laid over
// it (the next frame over the last): the last picture stays until the later part's arrives.
bool part_mark_current(uint32_t shown, uint32_t kept, uint32_t asked, bool any_kept);

// A part asked, with its mark and where it lies (logical, in the window).
struct MarkedPart {
    uint32_t mark = 0;
    PaintBox at;
};

// Whether a copy holding `shown`, a part asked before the last (`now`), may be shown where the view
// lies now: the page painted it shifted for its own part, so only if that part began at the same
// corner and is no larger (else it stands off her place, or is cut). `asked`: the parts asked
// lately, oldest first; a mark not among them does not fit.
bool part_picture_fits(const std::vector<MarkedPart>& asked, uint32_t shown, const PaintBox& now);

// A view made anew is asked a size it has not had lately: the web engine answers quick successive
// sizes only for the last, and a copy of the view of that size it still holds is then painted
// over, not made anew. The narrowing (0 to kNarrowings - 1 pixels off `width`) next after `last`
// that gives a size other than the view's now and than each of `recent`; `last` + 1 if none does.
constexpr int kNarrowings = 6;
struct ViewSize {
    int width = 0, height = 0;
};
int renewal_narrowing(int width, int height, ViewSize now, const std::vector<ViewSize>& recent, int last);

// Marks run 1 to kPartMarkMax. A mark is painted half transparent (alpha 128), each of its three
// 5-bit digits as 4 * digit + 2 in red, green and blue (premultiplied): laid over anything (an
// older mark), it shows another alpha, so a copy made by laying the page's picture over an older
// one (the view keeps a copy of the size asked) is never taken for a whole picture.
constexpr uint32_t kPartMarkMax = 0x7fff;

// The mark a premultiplied ARGB pixel holds, or 0 (none, or laid over something).
uint32_t part_mark_of(uint32_t argb);

}  // namespace shell
