#include "renewal.h"

namespace shell {

Renewal renewal_after(const std::optional<PaintBox>& since, const PaintBox& paint, int slack) {
    if (!since) return Renewal::Later;
    const PaintBox& a = *since;
    const bool outside = paint.x < a.x - slack || paint.y < a.y - slack ||
                         paint.x + paint.width > a.x + a.width + slack ||
                         paint.y + paint.height > a.y + a.height + slack;
    return outside ? Renewal::Soon : Renewal::Keep;
}

}  // namespace shell
