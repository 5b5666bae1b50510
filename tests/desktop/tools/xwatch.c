// Watches one X window for the benchmark: how often its pixels change, and whether it shows
// anything.   xwatch damage <window id> <seconds>          -> "<events> <damaged pixels>"
//             xwatch shots <window id> <count> <gap ms>     -> "<shots with a drawn pixel> <count> <fewest> <most drawn pixels> <median> <90th percentile>"
//             xwatch box <window id>                        -> "<x0> <y0> <x1> <y1>" of the drawn pixels, or "none"
//             xwatch runs <window id> <count> <gap ms>      -> "<width> <height>", then a line a capture:
//                 "<wall ms> [<y> <x0> <x1>]... ;<drawn pixels>" (the rows' runs of drawn pixels, x1 included)
//             xwatch mapped <min width> <seconds>          -> "ready", then "<window> <x0> <y0> <x1> <y1>" or
//                 "<window> none": the drawn pixels of the first top-level window that wide, read as it
//                 is mapped, the server held so that its program cannot draw first ("<window> missed":
//                 it was mapped before this watcher heard of it)
// damage counts XDamage reports (one per repaint the server saw); shots reads the window's own
// pixels (its off-screen picture under a compositor) and counts the ones with some drawn pixel.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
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

// The next event, or 0 once the clock reaches end.
static int next_event(Display* d, double end, XEvent* e) {
    struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        const double left = end - now_s();
        if (left <= 0) return 0;
        if (XPending(d)) break;
        poll(&p, 1, (int)(left * 1000) + 1);
    }
    XNextEvent(d, e);
    return 1;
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
    XEvent e;
    while (next_event(d, end, &e)) {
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

// One capture of the window: through shared memory where the server offers it (a whole-screen
// capture through the socket takes a loaded server half a second), else XGetImage.
static XImage* capture(Display* d, Window w, const XWindowAttributes* a) {
    static XImage* shm_img = NULL;
    static XShmSegmentInfo info;
    static int tried = 0;
    if (!tried) {
        tried = 1;
        if (XShmQueryExtension(d)) {
            shm_img = XShmCreateImage(d, a->visual, a->depth, ZPixmap, NULL, &info, a->width, a->height);
            if (shm_img) {
                info.shmid = shmget(IPC_PRIVATE, (size_t)shm_img->bytes_per_line * shm_img->height, IPC_CREAT | 0600);
                info.shmaddr = shm_img->data = info.shmid >= 0 ? shmat(info.shmid, NULL, 0) : (char*)-1;
                info.readOnly = False;
                if (info.shmid < 0 || info.shmaddr == (char*)-1 || !XShmAttach(d, &info)) {
                    XDestroyImage(shm_img);
                    shm_img = NULL;
                } else {
                    XSync(d, False);
                    shmctl(info.shmid, IPC_RMID, NULL);  // freed once both sides detach
                }
            }
        }
    }
    if (shm_img) return XShmGetImage(d, w, shm_img, 0, 0, AllPlanes) ? shm_img : NULL;
    return XGetImage(d, w, 0, 0, a->width, a->height, AllPlanes, ZPixmap);
}

static long g_drawn_pixels;  // in the last capture

// The box of the window's drawn pixels in one capture (x0 y0 x1 y1), and whether any.
static int drawn_box(Display* d, Window w, const XWindowAttributes* a, int box[4]) {
    XImage* img = capture(d, w, a);
    if (!img) return 0;
    const int shared = img->obdata != NULL;
    // A 32-bit visual keeps alpha in the top byte; otherwise any non-black pixel counts.
    const unsigned mask = a->depth == 32 ? 0xff000000u : 0xffffffu;
    int found = 0;
    g_drawn_pixels = 0;
    box[0] = img->width; box[1] = img->height; box[2] = -1; box[3] = -1;
    if (img->bits_per_pixel == 32) {
        for (int y = 0; y < img->height; y++) {
            const unsigned* row = (const unsigned*)(img->data + (size_t)y * img->bytes_per_line);
            for (int x = 0; x < img->width; x++) {
                if (!(row[x] & mask)) continue;
                found = 1;
                g_drawn_pixels++;
                if (x < box[0]) box[0] = x;
                if (x > box[2]) box[2] = x;
                if (y < box[1]) box[1] = y;
                box[3] = y;
            }
        }
    } else {
        for (int y = 0; y < img->height; y++)
            for (int x = 0; x < img->width; x++)
                if (XGetPixel(img, x, y) & mask) {
                    found = 1;
                    g_drawn_pixels++;
                    if (x < box[0]) box[0] = x;
                    if (x > box[2]) box[2] = x;
                    if (y < box[1]) box[1] = y;
                    box[3] = y;
                }
    }
    if (!shared) XDestroyImage(img);
    return found;
}

static int by_size(const void* a, const void* b) {
    const long x = *(const long*)a, y = *(const long*)b;
    return (x > y) - (x < y);
}

static int count_shots(Display* d, Window w, int count, int gap_ms) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || count < 1) return 1;
    int drawn = 0, box[4];
    long least = -1, most = 0;
    long* sizes = calloc((size_t)count, sizeof(long));
    if (!sizes) return 1;
    for (int i = 0; i < count; i++) {
        const int any = drawn_box(d, w, &a, box);
        drawn += any;
        sizes[i] = g_drawn_pixels;
        if (any && (least < 0 || g_drawn_pixels < least)) least = g_drawn_pixels;
        if (g_drawn_pixels > most) most = g_drawn_pixels;
        struct timespec s = {gap_ms / 1000, (gap_ms % 1000) * 1000000L};
        nanosleep(&s, NULL);
    }
    qsort(sizes, (size_t)count, sizeof(long), by_size);
    printf("%d %d %ld %ld %ld %ld\n", drawn, count, least < 0 ? 0 : least, most, sizes[count / 2], sizes[count * 9 / 10]);
    free(sizes);
    return 0;
}

static int print_box(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 1;
    int box[4];
    if (drawn_box(d, w, &a, box)) printf("%d %d %d %d\n", box[0], box[1], box[2], box[3]);
    else printf("none\n");
    return 0;
}

static double wall_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Each capture's drawn pixels as runs along its rows, stamped with the wall time halfway through
// the capture, so they can be held against what the program said it drew then.
static int print_runs(Display* d, Window w, int count, int gap_ms) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || count < 1) return 1;
    const unsigned mask = a.depth == 32 ? 0xff000000u : 0xffffffu;
    printf("%d %d\n", a.width, a.height);
    for (int i = 0; i < count; i++) {
        const double t0 = wall_ms();
        XImage* img = capture(d, w, &a);
        const double t1 = wall_ms();
        if (!img) return 1;
        long drawn = 0;
        printf("%.0f", (t0 + t1) / 2);
        for (int y = 0; y < img->height; y++) {
            int start = -1;
            for (int x = 0; x <= img->width; x++) {
                const int on = x < img->width && (XGetPixel(img, x, y) & mask);
                if (on) drawn++;
                if (on && start < 0) start = x;
                if (!on && start >= 0) { printf(" %d %d %d", y, start, x - 1); start = -1; }
            }
        }
        printf(" ;%ld\n", drawn);
        if (!img->obdata) XDestroyImage(img);
        struct timespec s = {gap_ms / 1000, (gap_ms % 1000) * 1000000L};
        nanosleep(&s, NULL);
    }
    return 0;
}

static int print_mapped(Display* d, int min_width, double secs) {
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    printf("ready\n");
    fflush(stdout);
    const double end = now_s() + secs;
    XEvent e;
    while (next_event(d, end, &e)) {
        // Its own map events are asked for as it is made: a program maps a window only after
        // making it, and the window manager's round trip lies between.
        if (e.type == CreateNotify && e.xcreatewindow.parent == root && e.xcreatewindow.width >= min_width) {
            XSelectInput(d, e.xcreatewindow.window, StructureNotifyMask);
            // (a window mapped before that reached the server cannot be read as it was)
            XWindowAttributes a;
            if (XGetWindowAttributes(d, e.xcreatewindow.window, &a) && a.map_state != IsUnmapped) {
                printf("0x%lx missed\n", e.xcreatewindow.window);
                return 3;
            }
            continue;
        }
        if (e.type != MapNotify || e.xmap.event != e.xmap.window) continue;
        XGrabServer(d);
        XWindowAttributes a;
        int box[4], any = 0;
        if (XGetWindowAttributes(d, e.xmap.window, &a)) any = drawn_box(d, e.xmap.window, &a, box);
        XUngrabServer(d);
        XFlush(d);
        if (any) printf("0x%lx %d %d %d %d\n", e.xmap.window, box[0], box[1], box[2], box[3]);
        else printf("0x%lx none\n", e.xmap.window);
        return 0;
    }
    fprintf(stderr, "no window %d wide was mapped\n", min_width);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: xwatch damage <window> <seconds> | shots <window> <count> [gap ms] | box <window> | runs <window> <count> [gap ms] | mapped <min width> <seconds>\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) { fprintf(stderr, "no display\n"); return 1; }
    if (!strcmp(argv[1], "mapped")) return argc > 3 ? print_mapped(d, atoi(argv[2]), atof(argv[3])) : 2;
    Window w = (Window)strtoul(argv[2], NULL, 0);
    if (!strcmp(argv[1], "damage")) return count_damage(d, w, atof(argv[3]));
    if (!strcmp(argv[1], "box")) return print_box(d, w);
    if (argc < 4) return 2;
    if (!strcmp(argv[1], "shots")) return count_shots(d, w, atoi(argv[3]), argc > 4 ? atoi(argv[4]) : 50);
    if (!strcmp(argv[1], "runs")) return print_runs(d, w, atoi(argv[3]), argc > 4 ? atoi(argv[4]) : 50);
    return 2;
}
