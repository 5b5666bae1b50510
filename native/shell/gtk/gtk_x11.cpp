// The few X calls GDK has no word for; Xlib's names stay out of the other files.
#include "gtk_shell.h"

// After the shell's own header: Xlib defines macros such as Status.
#include <gdk/gdkx.h>

namespace shell::gtk {

void start_clear(GdkWindow* window) {
    if (!window || !GDK_IS_X11_WINDOW(window)) return;
    // Pixel 0 of a 32-bit visual is transparent black.
    XSetWindowBackground(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), 0);
}

}  // namespace shell::gtk
