/*
 * Decides when a view's copy of its page is remade and which marked picture may be shown. The
 * functions keep no state: the caller holds the painted box, the marks and the recent sizes and
 * passes them in each time.
 */
#include "renewal.h"

#include <algorithm>

namespace shell {

RenewalStep renewal_after(const std::optional<PaintBox>& since, const PaintBox& paint, int slack) {
    if (!since) return {Renewal::Later, paint};
    const PaintBox& a = *since;
    // With slack 2 and a painted left edge at 10, a paint from 8 keeps the copy and one from 7
    // asks soon.
    const bool clear = paint.x < a.x - slack || paint.y < a.y - slack ||
                       paint.x + paint.width > a.x + a.width + slack ||
                       paint.y + paint.height > a.y + a.height + slack;
    const int x0 = std::min(a.x, paint.x), y0 = std::min(a.y, paint.y);
    const int x1 = std::max(a.x + a.width, paint.x + paint.width), y1 = std::max(a.y + a.height, paint.y + paint.height);
    return {clear ? Renewal::Soon : Renewal::Keep, {x0, y0, x1 - x0, y1 - y0}};
}

int64_t renewal_due(int64_t now, int64_t delay, std::optional<int64_t> last, int64_t spacing) {
    const int64_t asked = now + delay;
    return last ? std::max(asked, *last + spacing) : asked;
}

bool engine_blends_updates(unsigned major, unsigned minor, unsigned) {
    return major < 2 || (major == 2 && minor < 54);
}

bool part_mark_current(uint32_t shown, uint32_t kept, uint32_t asked, bool any_kept) {
    if (shown == 0) return false;
    if (!any_kept || shown == asked) return true;
    if (shown == kept) return false;
    // how far after b a comes, in the marks' round
    const auto after = [](uint32_t a, uint32_t b) { return (a + kPartMarkMax - b) % kPartMarkMax; };
    // With kept 32766 and asked 2, the last is 3 steps on. Mark 1 is 2 steps on and is shown; mark
    // 32765 is 32766 steps on and is not.
    return after(shown, kept) < after(asked, kept);
}

int renewal_narrowing(int width, int height, ViewSize now, const std::vector<ViewSize>& recent, int last) {
    const auto taken = [&](int w) {
        const auto same = [&](ViewSize s) { return s.width == w && s.height == height; };
        return same(now) || std::any_of(recent.begin(), recent.end(), same);
    };
    // Starts after `last` and tries `last` itself at the end: from 5 the order is 0, 1, 2, 3, 4,
    // 5.
    for (int k = 1; k <= kNarrowings; ++k) {
        const int n = (last + k) % kNarrowings;
        if (!taken(std::max(1, width - n))) return n;
    }
    return (last + 1) % kNarrowings;
}

bool part_picture_fits(const std::vector<MarkedPart>& asked, uint32_t shown, const PaintBox& now) {
    // Searched from the newest, since marks come round again and the latest use of one counts.
    const auto it = std::find_if(asked.rbegin(), asked.rend(), [&](const MarkedPart& p) { return p.mark == shown; });
    if (it == asked.rend()) return false;
    const PaintBox& a = it->at;
    return a.x == now.x && a.y == now.y && a.width <= now.width && a.height <= now.height;
}

uint32_t part_mark_of(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a < 126 || a > 130) return 0;
    // Digit 3 is painted as 14, and 12 to 15 all read back as 3, so small rounding does no harm.
    const auto digit = [&](int shift) { return std::min(31u, ((argb >> shift) & 0xff) / 4); };
    return (digit(16) << 10) | (digit(8) << 5) | digit(0);
}

}  // namespace shell
