#include "renewal.h"

#include <algorithm>

namespace shell {

RenewalStep renewal_after(const std::optional<PaintBox>& since, const PaintBox& paint, int slack) {
    if (!since) return {Renewal::Later, paint};
    const PaintBox& a = *since;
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

}  // namespace shell
