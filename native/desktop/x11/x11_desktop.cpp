// Desktop probes over Xlib and the EWMH hints a window manager publishes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/Xlib-xcb.h>
#include <xcb/res.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "x11_desktop.h"

namespace desktop::x11 {

namespace {

// Windows may vanish between two requests; their errors must not end the program. Xlib has one
// error handler per process, so ours only swallows errors of our own connections and hands the
// others to whoever was there before (GTK's handler, in the product).
std::mutex g_displays_mutex;
std::vector<Display*> g_displays;
XErrorHandler g_previous = nullptr;
std::once_flag g_handler_once;

int on_x_error(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(g_displays_mutex);
        if (std::find(g_displays.begin(), g_displays.end(), display) != g_displays.end()) return 0;
    }
    return g_previous ? g_previous(display, event) : 0;
}

// The window types that Windows would call tool windows, and those of the desktop shell itself.
constexpr std::array kToolTypes = {
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",       "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_SPLASH",  "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",  "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
};
constexpr std::array kShellTypes = {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK"};

constexpr long kNormalState = 1;
constexpr long kIconicState = 3;
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;
// Two readings of the idle time closer than this are taken as the same last input.
constexpr uint32_t kInputJitterMs = 20;

// The properties read of one window, in the order they are asked.
struct PropCookies {
    xcb_get_property_cookie_t frame, net_name, name, class_hint, wm_state, states, types, pid, desktop, transient;
};
struct Props {
    std::optional<std::vector<uint32_t>> frame;
    std::optional<std::string> net_name, name, class_hint;
    std::optional<std::vector<uint32_t>> wm_state, states, types, pid, desktop, transient;
};
// What is kept of a window between readings; its own events keep the size and map state current.
struct Kept {
    Props props;
    int32_t width = 0, height = 0;
    bool mapped = false;
};

class X11Desktop final : public Desktop {
public:
    explicit X11Desktop(Display* display) : display_(display) {
        if (!display_) return;
        root_ = DefaultRootWindow(display_);
        xcb_ = XGetXCBConnection(display_);
        std::call_once(g_handler_once, [] { g_previous = XSetErrorHandler(on_x_error); });
        {
            std::lock_guard lock(g_displays_mutex);
            g_displays.push_back(display_);
        }
        int event_base = 0, error_base = 0;
        if (XScreenSaverQueryExtension(display_, &event_base, &error_base)) saver_info_ = XScreenSaverAllocInfo();
        int major = 0, minor = 0;
        has_xres_ = XResQueryExtension(display_, &event_base, &error_base) &&
                    XResQueryVersion(display_, &major, &minor) && (major > 1 || (major == 1 && minor >= 2));
        int xi_event = 0, xi_error = 0, xi_major = 2, xi_minor = 2;
        if (XQueryExtension(display_, "XInputExtension", &xi_opcode_, &xi_event, &xi_error) &&
            (XIQueryVersion(display_, &xi_major, &xi_minor) != Success || xi_major < 2))
            xi_opcode_ = 0;
        auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
        client_list_stacking_ = atom("_NET_CLIENT_LIST_STACKING");
        active_window_ = atom("_NET_ACTIVE_WINDOW");
        wm_pid_ = atom("_NET_WM_PID");
        wm_name_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        wm_state_ = atom("WM_STATE");
        net_wm_state_ = atom("_NET_WM_STATE");
        state_hidden_ = atom("_NET_WM_STATE_HIDDEN");
        max_vert_ = atom("_NET_WM_STATE_MAXIMIZED_VERT");
        max_horz_ = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        window_type_ = atom("_NET_WM_WINDOW_TYPE");
        wm_desktop_ = atom("_NET_WM_DESKTOP");
        current_desktop_ = atom("_NET_CURRENT_DESKTOP");
        frame_extents_ = atom("_NET_FRAME_EXTENTS");
        for (const char* name : kToolTypes) tool_types_.push_back(atom(name));
        for (const char* name : kShellTypes) shell_types_.push_back(atom(name));
    }

    ~X11Desktop() override {
        if (!display_) return;
        if (saver_info_) XFree(saver_info_);
        XCloseDisplay(display_);
        std::lock_guard lock(g_displays_mutex);
        std::erase(g_displays, display_);
    }

    std::vector<WindowId> top_windows() override {
        std::lock_guard lock(mutex_);
        std::vector<WindowId> out;
        if (!display_) return out;
        auto stacking = longs(root_, client_list_stacking_, XA_WINDOW);
        if (stacking) {
            for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) out.push_back(static_cast<WindowId>(*it));
            return out;
        }
        // Without a window manager that lists its clients, the root's children stand in for them.
        Window root_return = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, root_, &root_return, &parent, &children, &count)) {
            for (unsigned int i = count; i > 0; --i) out.push_back(children[i - 1]);
            if (children) XFree(children);
        }
        return out;
    }

    std::optional<WindowInfo> window_info(WindowId id) override { return std::move(window_infos({id}).front()); }

    // Every request for every window goes out before the first reply is read: a scan of a busy
    // desktop costs a round trip or two, not a dozen per window. A window's properties, size and map
    // state are read once and kept: its own events report every change to them. Only its place is
    // asked each time, since a window manager moves the frame around it without telling it.
    std::vector<std::optional<WindowInfo>> window_infos(const std::vector<WindowId>& ids) override {
        std::lock_guard lock(mutex_);
        std::vector<std::optional<WindowInfo>> out(ids.size());
        if (!xcb_ || ids.empty()) return out;
        // Every change made before this round trip has its event queued ahead of the reply.
        XSync(display_, False);
        drain_events();
        if (kept_.size() > kMaxKept) kept_.clear();
        // A window not kept yet is read whole.
        struct FirstRead {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
            PropCookies props;
        };
        struct Pending {
            xcb_translate_coordinates_cookie_t position;
            std::optional<FirstRead> first;
        };
        std::vector<std::optional<Pending>> pending(ids.size());
        const auto current = property(static_cast<xcb_window_t>(root_), current_desktop_, XA_CARDINAL, 4096);
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == 0 || ids[i] > UINT32_MAX) continue;
            const auto w = static_cast<xcb_window_t>(ids[i]);
            std::optional<FirstRead> first;
            if (!kept_.contains(ids[i])) {
                // Heard from before anything is read, so no change slips between the read and the keeping.
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(xcb_, w, XCB_CW_EVENT_MASK, &mask);
                first = FirstRead{xcb_get_window_attributes(xcb_, w), xcb_get_geometry(xcb_, w), ask_props(w)};
            }
            pending[i] = Pending{xcb_translate_coordinates(xcb_, w, static_cast<xcb_window_t>(root_), 0, 0), first};
        }
        const auto current_desktop = reply_values(current, XA_CARDINAL, 32);
        std::vector<std::pair<size_t, xcb_res_query_client_ids_cookie_t>> pid_asks;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (!pending[i]) continue;
            const auto& p = *pending[i];
            // Every reply is read, also when an early one says the window is gone, so that none is
            // left waiting on the connection.
            xcb_generic_error_t* error = nullptr;
            auto position = owned(xcb_translate_coordinates_reply(xcb_, p.position, &error), error);
            std::optional<Kept> fresh;
            bool gone = !position;
            if (p.first) {
                error = nullptr;
                auto attributes = owned(xcb_get_window_attributes_reply(xcb_, p.first->attributes, &error), error);
                error = nullptr;
                auto geometry = owned(xcb_get_geometry_reply(xcb_, p.first->geometry, &error), error);
                Props props = read_props(p.first->props);
                if (attributes && geometry)
                    fresh = Kept{std::move(props), geometry->width, geometry->height,
                                 attributes->map_state != XCB_MAP_STATE_UNMAPPED};
                else
                    gone = true;
            }
            if (gone) {
                kept_.erase(ids[i]);
                continue;
            }
            const Kept& kept = fresh ? kept_.insert_or_assign(ids[i], std::move(*fresh)).first->second
                                     : kept_.at(ids[i]);
            out[i] = describe(ids[i], kept, *position, current_desktop);
            // Not every program publishes its process id; the server knows it for local clients.
            if (out[i]->pid == 0 && has_xres_) {
                xcb_res_client_id_spec_t spec{static_cast<uint32_t>(ids[i]), XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
                pid_asks.emplace_back(i, xcb_res_query_client_ids(xcb_, 1, &spec));
            }
        }
        for (auto& [i, cookie] : pid_asks) out[i]->pid = client_pid(cookie);
        return out;
    }

    std::optional<WindowId> foreground() override {
        std::lock_guard lock(mutex_);
        if (!display_) return std::nullopt;
        auto active = longs(root_, active_window_, XA_WINDOW);
        if (!active || active->empty() || (*active)[0] == 0) return std::nullopt;
        return static_cast<WindowId>(static_cast<unsigned long>((*active)[0]));
    }

    std::optional<std::string> process_image(uint32_t pid) override {
        if (pid == 0) return std::nullopt;
        std::array<char, 4096> buffer{};
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
        if (n <= 0) return std::nullopt;
        std::string path(buffer.data(), static_cast<size_t>(n));
        // A program replaced on disk while it runs (an update) still has its name.
        constexpr std::string_view deleted = " (deleted)";
        if (path.ends_with(deleted)) path.erase(path.size() - deleted.size());
        return path;
    }

    uint32_t own_pid() override { return static_cast<uint32_t>(getpid()); }

    std::optional<InputSample> input_sample() override {
        std::lock_guard lock(mutex_);
        if (!display_ || !saver_info_) return std::nullopt;
        if (!XScreenSaverQueryInfo(display_, root_, saver_info_)) return std::nullopt;
        const uint32_t now = tick();
        const uint32_t last = now - static_cast<uint32_t>(saver_info_->idle);
        // The server measures idle time on its own clock; keep the last input time steady unless
        // the new reading is clearly later, so that two samples without input compare equal.
        if (!last_input_ || static_cast<int32_t>(last - *last_input_) > static_cast<int32_t>(kInputJitterMs) ||
            static_cast<int32_t>(*last_input_ - last) > static_cast<int32_t>(kInputJitterMs))
            last_input_ = last;
        return InputSample{*last_input_, now};
    }

    std::optional<Buttons> buttons() override {
        std::lock_guard lock(mutex_);
        if (!display_) return std::nullopt;
        Window root_return = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_, root_, &root_return, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
        // The pointer mapping turns physical buttons into logical ones; the state mask is logical.
        std::array<unsigned char, 16> map{1, 2, 3};
        const int n = XGetPointerMapping(display_, map.data(), static_cast<int>(map.size()));
        auto down = [&](int physical) {
            const int logical = physical <= n ? map[static_cast<size_t>(physical - 1)] : physical;
            return logical >= 1 && logical <= 5 && (mask & (Button1Mask << (logical - 1))) != 0;
        };
        Buttons b;
        b.left = down(1);
        b.right = down(3);
        b.swapped = n >= 1 && map[0] == 3;
        return b;
    }

    // Raw button events reach us whoever has the pointer grabbed and whatever window is under it;
    // they queue on this connection between two calls. Asked for on the first call only, so a
    // process that never calls keeps no queue.
    Buttons presses_since_last() override {
        std::lock_guard lock(mutex_);
        Buttons out;
        if (!display_ || xi_opcode_ == 0) return out;
        if (!raw_selected_) {
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, XI_RawButtonPress);
            XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
            XISelectEvents(display_, root_, &mask, 1);
            XFlush(display_);
            raw_selected_ = true;
        }
        drain_events();
        out.left = pressed_.left;
        out.right = pressed_.right;
        pressed_ = {};
        std::array<unsigned char, 16> map{1, 2, 3};
        out.swapped = XGetPointerMapping(display_, map.data(), static_cast<int>(map.size())) >= 1 && map[0] == 3;
        return out;
    }

    Power power() override { return read_power_supply("/sys/class/power_supply"); }

private:
    static uint32_t tick() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<uint32_t>(ms.count());
    }

    // A 32-bit format property as a list of longs (Xlib's representation), or none.
    std::optional<std::vector<long>> longs(Window w, Atom property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                               &data) != Success)
            return std::nullopt;
        std::optional<std::vector<long>> out;
        if (data && actual == type && format == 32) {
            const long* values = reinterpret_cast<const long*>(data);
            out.emplace(values, values + count);
        }
        if (data) XFree(data);
        return out;
    }

    // A property's bytes when it has the asked type and format, else none; the reply is always read.
    std::optional<std::string> reply_bytes(xcb_get_property_cookie_t cookie, Atom type, uint8_t format) {
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb_, cookie, &error);
        free(error);
        if (!reply) return std::nullopt;
        std::optional<std::string> out;
        if (reply->type == type && reply->format == format)
            out.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<size_t>(xcb_get_property_value_length(reply)));
        free(reply);
        return out;
    }

    std::optional<std::vector<uint32_t>> reply_values(xcb_get_property_cookie_t cookie, Atom type, uint8_t format) {
        auto bytes = reply_bytes(cookie, type, format);
        if (!bytes) return std::nullopt;
        std::vector<uint32_t> values(bytes->size() / 4);
        std::memcpy(values.data(), bytes->data(), values.size() * 4);
        return values;
    }

    template <typename Reply>
    static std::unique_ptr<Reply, decltype(&free)> owned(Reply* reply, xcb_generic_error_t* error) {
        free(error);
        return {reply, &free};
    }

    // The events queued on this connection: raw presses are kept for the next reading, a window's
    // new size or map state is kept, and a change to a property we keep, or the window's end, drops
    // what was kept of that window.
    void drain_events() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
            case PropertyNotify:
                if (kept_property(event.xproperty.atom)) kept_.erase(event.xproperty.window);
                continue;
            case DestroyNotify:
                kept_.erase(event.xdestroywindow.window);
                continue;
            case ConfigureNotify:
                if (auto it = kept_.find(event.xconfigure.window); it != kept_.end()) {
                    it->second.width = event.xconfigure.width;
                    it->second.height = event.xconfigure.height;
                }
                continue;
            case MapNotify:
            case UnmapNotify:
                if (auto it = kept_.find(event.xany.window); it != kept_.end()) it->second.mapped = event.type == MapNotify;
                continue;
            default:
                break;
            }
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != xi_opcode_ || !XGetEventData(display_, cookie))
                continue;
            if (cookie->evtype == XI_RawButtonPress) {
                // A raw event's button is the physical one, before the pointer mapping.
                const int button = static_cast<const XIRawEvent*>(cookie->data)->detail;
                pressed_.left |= button == 1;
                pressed_.right |= button == 3;
            }
            XFreeEventData(display_, cookie);
        }
    }

    bool kept_property(Atom a) const {
        return a == frame_extents_ || a == wm_name_ || a == XA_WM_NAME || a == XA_WM_CLASS || a == wm_state_ ||
               a == net_wm_state_ || a == window_type_ || a == wm_pid_ || a == wm_desktop_ || a == XA_WM_TRANSIENT_FOR;
    }

    xcb_get_property_cookie_t property(xcb_window_t w, Atom name, Atom type, uint32_t length) {
        return xcb_get_property(xcb_, 0, w, static_cast<xcb_atom_t>(name), static_cast<xcb_atom_t>(type), 0, length);
    }

    PropCookies ask_props(xcb_window_t w) {
        return PropCookies{
            property(w, frame_extents_, XA_CARDINAL, 4096), property(w, wm_name_, utf8_, 1024),
            property(w, XA_WM_NAME, XA_STRING, BUFSIZ),      property(w, XA_WM_CLASS, XA_STRING, BUFSIZ),
            property(w, wm_state_, wm_state_, 4096),         property(w, net_wm_state_, XA_ATOM, 4096),
            property(w, window_type_, XA_ATOM, 4096),        property(w, wm_pid_, XA_CARDINAL, 4096),
            property(w, wm_desktop_, XA_CARDINAL, 4096),     property(w, XA_WM_TRANSIENT_FOR, XA_WINDOW, 1),
        };
    }

    Props read_props(const PropCookies& c) {
        Props p;
        p.frame = reply_values(c.frame, XA_CARDINAL, 32);
        p.net_name = reply_bytes(c.net_name, utf8_, 8);
        p.name = reply_bytes(c.name, XA_STRING, 8);
        p.class_hint = reply_bytes(c.class_hint, XA_STRING, 8);
        p.wm_state = reply_values(c.wm_state, wm_state_, 32);
        p.states = reply_values(c.states, XA_ATOM, 32);
        p.types = reply_values(c.types, XA_ATOM, 32);
        p.pid = reply_values(c.pid, XA_CARDINAL, 32);
        p.desktop = reply_values(c.desktop, XA_CARDINAL, 32);
        p.transient = reply_values(c.transient, XA_WINDOW, 32);
        return p;
    }

    WindowInfo describe(WindowId id, const Kept& kept, const xcb_translate_coordinates_reply_t& position,
                        const std::optional<std::vector<uint32_t>>& current) {
        const auto& [frame, net_name, name, class_hint, wm_state, states, types, pid, desktop, transient] = kept.props;
        WindowInfo info;
        info.id = id;
        const int32_t width = kept.width, height = kept.height;
        if (position.same_screen) {
            const int32_t rx = position.dst_x, ry = position.dst_y;
            info.rect = Box{rx, ry, rx + width, ry + height};
            if (frame && frame->size() >= 4) {
                // left, right, top, bottom
                info.frame = Box{rx - static_cast<int32_t>((*frame)[0]), ry - static_cast<int32_t>((*frame)[2]),
                                 rx + width + static_cast<int32_t>((*frame)[1]),
                                 ry + height + static_cast<int32_t>((*frame)[3])};
            }
        }

        if (net_name) info.title = *net_name;
        // The old WM_NAME and WM_CLASS are C strings: they end at the first NUL.
        if (info.title.empty() && name) info.title = name->c_str();
        if (class_hint) {
            const size_t end = class_hint->find('\0');
            if (end != std::string::npos && end + 1 < class_hint->size())
                info.class_name = class_hint->c_str() + end + 1;
        }

        const bool iconic = wm_state && !wm_state->empty() && (*wm_state)[0] == kIconicState;
        if (wm_state && !wm_state->empty())
            info.visible = (*wm_state)[0] == kNormalState || iconic;
        else
            info.visible = kept.mapped;
        info.minimised = iconic;

        bool hidden = false, vert = false, horz = false;
        if (states) {
            for (uint32_t s : *states) {
                hidden |= s == state_hidden_;
                vert |= s == max_vert_;
                horz |= s == max_horz_;
            }
        }
        info.maximised = vert && horz;
        const bool other_desktop = desktop && !desktop->empty() && current && !current->empty() &&
                                   (*desktop)[0] != kAllDesktops && (*desktop)[0] != (*current)[0];
        info.cloaked = (hidden && !iconic) || other_desktop;

        if (types && !types->empty()) {
            const Atom first = types->front();
            info.tool = std::find(tool_types_.begin(), tool_types_.end(), first) != tool_types_.end();
            info.shell = std::find(shell_types_.begin(), shell_types_.end(), first) != shell_types_.end();
        }
        if (pid && !pid->empty()) info.pid = (*pid)[0];
        if (transient && !transient->empty() && (*transient)[0] != 0 && (*transient)[0] != root_)
            info.owner = (*transient)[0];
        return info;
    }

    uint32_t client_pid(xcb_res_query_client_ids_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        auto reply = owned(xcb_res_query_client_ids_reply(xcb_, cookie, &error), error);
        if (!reply) return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
            if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || it.data->length != 4) continue;
            const int32_t p = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
            if (p > 0) return static_cast<uint32_t>(p);
        }
        return 0;
    }

    std::mutex mutex_;
    Display* display_ = nullptr;
    // What is kept of each window heard from; dropped whole past this many (read again on the next ask).
    static constexpr size_t kMaxKept = 4096;
    std::unordered_map<WindowId, Kept> kept_;
    Buttons pressed_;  // raw presses drained from the queue since the last reading
    xcb_connection_t* xcb_ = nullptr;  // the same connection, for requests sent together
    Window root_ = 0;
    XScreenSaverInfo* saver_info_ = nullptr;
    bool has_xres_ = false;
    int xi_opcode_ = 0;
    bool raw_selected_ = false;
    std::optional<uint32_t> last_input_;
    Atom client_list_stacking_ = 0, active_window_ = 0, wm_pid_ = 0, wm_name_ = 0, utf8_ = 0, wm_state_ = 0,
         net_wm_state_ = 0, state_hidden_ = 0, max_vert_ = 0, max_horz_ = 0, window_type_ = 0, wm_desktop_ = 0,
         current_desktop_ = 0, frame_extents_ = 0;
    std::vector<Atom> tool_types_, shell_types_;
};

}  // namespace

std::unique_ptr<Desktop> open(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    return std::make_unique<X11Desktop>(display);
}

}  // namespace desktop::x11
