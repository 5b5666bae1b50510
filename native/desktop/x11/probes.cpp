// The product's desktop: the X11 backend on $DISPLAY.
#include "x11_desktop.h"

namespace desktop {

Desktop& probes() {
    static const std::unique_ptr<Desktop> desktop = x11::open();
    return *desktop;
}

}  // namespace desktop
