// Watches one X window for the benchmark: how often its pixels change, and whether it shows
// anything.   xwatch damage <window id> <seconds>          -> "<events> <damaged pixels>"
//             xwatch shots <window id> <count> <gap ms>     -> "<shots with a drawn pixel> <count>"
// damage counts XDamage reports (one per repaint the server saw); shots reads the window's own
// pixels (its off-screen picture under a compositor) and counts the ones with some drawn pixel.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_s(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int count_damage(Display* d, Window w, double secs) {
    int event_base, error_base;
    if (!XDamageQueryExtension(d, &event_base, &error_base)) {
        fprintf(stderr, "no DAMAGE extension\n");
        return 1;
    }
    // Raw rectangles: one event per drawing request, so a frame counts once per rectangle the
    // client drew; frames are counted as bursts at least 4 ms apart.
    Damage damage = XDamageCreate(d, w, XDamageReportRawRectangles);
    XSync(d, False);
    long events = 0, frames = 0;
    double pixels = 0, last = 0;
    const double end = now_s() + secs;
    struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        double left = end - now_s();
        if (left <= 0) break;
        if (!XPending(d)) {
            poll(&p, 1, (int)(left * 1000) + 1);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != event_base + XDamageNotify) continue;
        XDamageNotifyEvent* n = (XDamageNotifyEvent*)&e;
        events++;
        pixels += (double)n->area.width * n->area.height;
        const double t = now_s();
        if (t - last > 0.004) frames++;
        last = t;
    }
    XDamageDestroy(d, damage);
    printf("%ld %.0f %ld\n", frames, pixels, events);
    return 0;
}

static int count_shots(Display* d, Window w, int count, int gap_ms) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 1;
    int drawn = 0;
    for (int i = 0; i < count; i++) {
        XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        int any = 0;
        if (img) {
            // A 32-bit visual keeps alpha in the top byte; otherwise any non-black pixel counts.
            const unsigned long mask = a.depth == 32 ? 0xff000000ul : 0xfffffful;
            for (int y = 0; y < img->height && !any; y += 2)
                for (int x = 0; x < img->width; x += 2)
                    if (XGetPixel(img, x, y) & mask) { any = 1; break; }
            XDestroyImage(img);
        }
        drawn += any;
        struct timespec s = {gap_ms / 1000, (gap_ms % 1000) * 1000000L};
        nanosleep(&s, NULL);
    }
    printf("%d %d\n", drawn, count);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: xwatch damage <window> <seconds> | shots <window> <count> [gap ms]\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) { fprintf(stderr, "no display\n"); return 1; }
    Window w = (Window)strtoul(argv[2], NULL, 0);
    if (!strcmp(argv[1], "damage")) return count_damage(d, w, atof(argv[3]));
    if (!strcmp(argv[1], "shots")) return count_shots(d, w, atoi(argv[3]), argc > 4 ? atoi(argv[4]) : 50);
    return 2;
}
