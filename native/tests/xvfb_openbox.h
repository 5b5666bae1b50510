// A private X server (Xvfb) with a window manager (openbox) for tests and benchmarks of the X11
// probes, and the small process helpers they need.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros last: they would break the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace xvfb {

using namespace std::chrono_literals;

inline bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

inline pid_t spawn(std::vector<std::string> argv, const std::string& display, int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep_fd) close(fd);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

inline void run(std::vector<std::string> argv, const std::string& display) {
    const pid_t pid = spawn(std::move(argv), display);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The number of windows the window manager lists as its clients.
inline unsigned long clients(Display* x) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False,
                       XA_WINDOW, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    return n;
}

struct Desktop {
    pid_t xvfb = 0, wm = 0;
    std::string display;
    Display* x = nullptr;  // a connection of the caller's own, to make windows with

    // False where Xvfb or openbox is missing or does not start.
    bool start(const std::string& size = "1280x800x24") {
        if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/openbox")) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp"}, "",
                     fds[1]);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        x = XOpenDisplay(display.c_str());
        if (!x) return false;
        wm = spawn({"openbox", "--sm-disable"}, display);
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        wait_for([&] {
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                               &data);
            if (data) XFree(data);
            // The manager also redirects the root's children: windows mapped from now on are its.
            XWindowAttributes root{};
            XGetWindowAttributes(x, DefaultRootWindow(x), &root);
            return n == 1 && (root.all_event_masks & SubstructureRedirectMask) != 0;
        }, 20000ms);
        // A window mapped while openbox is still starting may be left unmanaged: map a probe window
        // again until openbox lists one, then it takes every window.
        const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
        wait_for([&] {
            XUnmapWindow(x, probe);
            XMapWindow(x, probe);
            XSync(x, False);
            return wait_for([&] { return clients(x) > 0; }, 300ms);
        }, 20000ms);
        XDestroyWindow(x, probe);
        XSync(x, False);
        return true;
    }

    void stop() {
        if (x) XCloseDisplay(x);
        x = nullptr;
        for (pid_t pid : {wm, xvfb}) {
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        wm = xvfb = 0;
    }
};

}  // namespace xvfb
