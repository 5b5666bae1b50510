/*
 * Answers a page's requests for files and for commands. serve turns a path into an asset with its
 * type and content policy, and gives each HTML answer new nonces. route_invoke checks the window's
 * permissions, then tries a "shell:" command as a query and after that as an operation, and passes
 * other commands to the application's handler. The remaining functions limit the size and depth of
 * messages and build the script that delivers an event.
 */
#include "serve.h"
#include "renewal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>

#include <sodium.h>

namespace shell {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string base64(const unsigned char* data, size_t len) {
    std::string out(sodium_base64_encoded_len(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing NUL, which has to go: 16 bytes need a buffer of 25 and
    // leave 24 characters.
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

// Counts brackets outside strings, so no parse is needed to refuse a deep text.
bool text_nesting_within(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            // A backslash covers just the next character, so an escaped quote does not end the
            // string, while a quote after an escaped backslash does.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // The limit itself is allowed: with 2, "[[1]]" passes and "[[[" is refused at its
            // third bracket.
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Stray closing brackets are ignored, or the unsigned depth would wrap round; judging
            // the syntax is left to the parser.
            --depth;
        }
    }
    return true;
}

bool nesting_within(const Json& value, size_t limit) {
    // An explicit stack in place of recursion, so a deep value cannot exhaust the call stack.
    // Depth starts at 1 and only arrays and objects count: 5 passes a limit of 0, [5] needs 1 and
    // [[5]] needs 2.
    std::vector<std::pair<const Json*, size_t>> open{{&value, 1}};
    while (!open.empty()) {
        auto [v, depth] = open.back();
        open.pop_back();
        if (!v->is_structured()) continue;
        if (depth > limit) return false;
        for (const Json& child : *v) open.emplace_back(&child, depth + 1);
    }
    return true;
}

std::string mime_type(std::string_view path) {
    static const std::array<std::pair<std::string_view, std::string_view>, 14> table{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".glb", "model/gltf-binary"},
        {".webp", "image/webp"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".m4a", "audio/mp4"},
        {".wasm", "application/wasm"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".txt", "text/plain"},
    }};
    // The comparison is case-sensitive, so "/a.PNG" falls through to the general binary type.
    for (auto& [ext, mime] : table)
        if (ends_with(path, ext)) return std::string(mime);
    return "application/octet-stream";
}

std::string make_nonce() {
    // sodium_init returns 1 when it has already run, so calling it for every nonce is allowed.
    if (sodium_init() < 0) return "0";
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return base64(bytes.data(), bytes.size());
}

// Splits the base at semicolons, trims each directive and joins them again with "; ". With hash H
// and nonces S and T, the base "default-src 'self'; script-src 'self'" becomes "default-src
// 'self'; script-src 'self' H 'nonce-S'; style-src 'self' 'nonce-T'".
std::string page_policy(std::string_view base, const std::vector<std::string>& hashes, std::string_view script_nonce,
                        std::string_view style_nonce) {
    // Directives of the base policy, in order, with script-src and style-src amended.
    std::vector<std::string> parts;
    bool had_script = false, had_style = false;
    size_t start = 0;
    std::string b(base);
    // The last directive may lack a semicolon: its end is then the text's size, and start moves
    // one past that, which ends the loop. After a closing semicolon, start equals the size and
    // gives one empty part, dropped below.
    while (start <= b.size()) {
        size_t end = b.find(';', start);
        if (end == std::string::npos) end = b.size();
        std::string part = b.substr(start, end - start);
        auto first = part.find_first_not_of(" \t");
        auto last = part.find_last_not_of(" \t");
        if (first != std::string::npos) {
            part = part.substr(first, last - first + 1);
            if (part.starts_with("script-src")) {
                had_script = true;
                for (auto& h : hashes) part += " " + h;
                part += " 'nonce-" + std::string(script_nonce) + "'";
            } else if (part.starts_with("style-src")) {
                had_style = true;
                part += " 'nonce-" + std::string(style_nonce) + "'";
            }
            parts.push_back(part);
        }
        start = end + 1;
    }
    // Without a script-src of its own a policy falls back to default-src, where the hashes and the
    // nonce would be missing, so the directive is added.
    if (!had_script) {
        std::string s = "script-src 'self'";
        for (auto& h : hashes) s += " " + h;
        s += " 'nonce-" + std::string(script_nonce) + "'";
        parts.push_back(s);
    }
    if (!had_style) parts.push_back("style-src 'self' 'nonce-" + std::string(style_nonce) + "'");
    std::string out;
    for (auto& p : parts) {
        if (!out.empty()) out += "; ";
        out += p;
    }
    return out;
}

std::string insert_style_nonce(std::string html, std::string_view nonce) {
    const std::string needle = std::string("nonce=\"") + std::string(kStyleNoncePlaceholder) + "\"";
    const std::string with = "nonce=\"" + std::string(nonce) + "\"";
    // The search goes on behind the inserted nonce, so replaced text is not scanned again. The
    // needle is the whole attribute; the placeholder elsewhere in the page stays.
    for (size_t at = html.find(needle); at != std::string::npos; at = html.find(needle, at + with.size()))
        html.replace(at, needle.size(), with);
    return html;
}

Response serve(const Context& context, std::string_view path, const std::function<void(Headers&)>& on_response) {
    Response r;
    // Cut before the lookup, since asset keys hold plain paths: "/?a=1" becomes "/" and then
    // "/index.html".
    if (auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
    if (path.empty() || path == "/") path = "/index.html";
    auto data = context.assets ? context.assets->get(path) : std::nullopt;
    if (!data) {
        r.status = 404;
        r.mime = "text/plain";
        const std::string text = "not found";
        r.body.assign(text.begin(), text.end());
        r.headers.emplace_back("Content-Security-Policy", kFilePolicy);
        // Returns before the common headers are added and before on_response, which therefore sees
        // only answers for files that were found.
        return r;
    }
    r.mime = mime_type(path);
    if (r.mime == "text/html") {
        // The style nonce has to reach both the markup and the policy header of the same answer,
        // or the browser refuses the page's style elements.
        std::string script_nonce = make_nonce(), style_nonce = make_nonce();
        std::string html(data->begin(), data->end());
        html = insert_style_nonce(std::move(html), style_nonce);
        r.body.assign(html.begin(), html.end());
        r.headers.emplace_back("Content-Security-Policy",
                               page_policy(context.csp, context.assets->csp_hashes(path), script_nonce, style_nonce));
    } else {
        r.body = std::move(*data);
        // A script's answer keeps none: a worker would take it as its own policy.
        if (r.mime != "text/javascript") r.headers.emplace_back("Content-Security-Policy", kFilePolicy);
    }
    r.headers.emplace_back("Content-Type", r.mime);
    r.headers.emplace_back("Cache-Control", "no-store");
    // Runs last, so it can change or remove any header set above.
    if (on_response) on_response(r.headers);
    return r;
}

bool own_origin(std::string_view uri) {
    // What follows the origin must end the host part. A longer host name or a port that merely
    // begins with the same text is not this origin.
    return uri.starts_with(kOrigin) &&
           (uri.size() == kOrigin.size() || std::string_view("/?#").find(uri[kOrigin.size()]) != std::string_view::npos);
}

bool may_navigate(std::string_view uri) { return own_origin(uri) || uri == "about:blank" || uri == "about:srcdoc"; }

// The spans point at static arrays and stay valid. An unknown name gives an empty span and so
// grants nothing. Moving, sizing, closing, repainting and "shell:part" are in no set: a permission
// must list those commands by name.
std::span<const std::string_view> shell_set(std::string_view name) {
    static constexpr std::string_view app[] = {"shell:app_name", "shell:app_identifier", "shell:app_version"};
    static constexpr std::string_view event[] = {"shell:emit", "shell:emit_to", "shell:listen", "shell:unlisten"};
    static constexpr std::string_view path[] = {"shell:app_data_dir", "shell:app_log_dir"};
    static constexpr std::string_view webview[] = {"shell:webviews", "shell:webview_rect", "shell:toggle_devtools"};
    static constexpr std::string_view window[] = {"shell:windows",  "shell:outer_rect",      "shell:inner_rect",
                                                  "shell:scale_factor", "shell:theme",       "shell:monitors",
                                                  "shell:primary_monitor", "shell:cursor_position"};
    if (name == "app") return app;
    if (name == "event") return event;
    if (name == "path") return path;
    if (name == "webview") return webview;
    if (name == "window") return window;
    return {};
}

// Permissions only add up: one entry that names the label and holds the command, directly or
// through a set, is enough, and no entry can take a grant away. An empty table permits nothing.
bool permitted(const std::vector<Permission>& table, std::string_view label, std::string_view command) {
    for (auto& p : table) {
        if (std::find(p.labels.begin(), p.labels.end(), label) == p.labels.end()) continue;
        if (std::find(p.commands.begin(), p.commands.end(), command) != p.commands.end()) return true;
        for (auto& set : p.shell_sets) {
            auto in = shell_set(set);
            if (std::find(in.begin(), in.end(), command) != in.end()) return true;
        }
    }
    return false;
}

namespace {

// The part a page asks to be shown in: {x, y, w, h} in page pixels, rounded out to whole pixels, or
// {} for the whole window. Nothing: the ask is malformed.
std::optional<std::optional<Rect>> part_of(const Json& a) {
    // A mark alone still means the whole window. With any other key present, all four numbers are
    // required.
    if (a.empty() || (a.size() == 1 && a.contains("mark"))) return std::optional<Rect>();
    constexpr double kMax = 1 << 20;
    double v[4];
    const char* keys[] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        if (!a.contains(keys[i]) || !a[keys[i]].is_number()) return std::nullopt;
        v[i] = a[keys[i]].get<double>();
        // The bound also keeps the conversions to int64_t below within range.
        if (!std::isfinite(v[i]) || std::abs(v[i]) > kMax) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    // Both edges are rounded, not the width: x 10.4 with w 5.2 ends at 15.6, so the part runs from
    // 10 to 16 and is 6 wide.
    const auto x0 = int64_t(std::floor(v[0])), y0 = int64_t(std::floor(v[1]));
    const auto x1 = int64_t(std::ceil(v[0] + v[2])), y1 = int64_t(std::ceil(v[1] + v[3]));
    return std::optional<Rect>(Rect{x0, y0, x1 - x0, y1 - y0});
}

// The mark painted with a part (see show_part): 1 to kPartMarkMax; 0 when none is given.
std::optional<uint32_t> mark_of(const Json& a) {
    if (!a.contains("mark")) return 0u;
    const Json& m = a["mark"];
    // A number written as 1.0 is no integer here and is refused. So is an explicit 0, since 0
    // stands for no mark given.
    if (!m.is_number_integer()) return std::nullopt;
    const auto v = m.get<int64_t>();
    if (v < 1 || v > int64_t(kPartMarkMax)) return std::nullopt;
    return uint32_t(v);
}

Json rect_json(const Rect& r) { return Json{{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}; }

Json monitor_json(const Monitor& m) {
    return Json{{"name", m.name}, {"rect", rect_json(m.rect)}, {"work", rect_json(m.work)}, {"scale", m.scale}};
}

template <class T, class F>
CommandReply reply_of(const Result<T>& result, F to_json) {
    // The error goes on unchanged, and to_json runs only on a value.
    if (!result) return fail(result.error());
    return to_json(*result);
}

// A shell query's answer (the calling window's facts, the application's, the screens'); none for a
// command that asks nothing.
std::optional<CommandReply> query(App& app, std::string_view c, std::string_view label) {
    const auto& ctx = app.context();
    const auto as_is = [](const auto& v) { return Json(v); };
    const auto path_text = [](const std::filesystem::path& p) { return Json(p.string()); };
    if (c == "shell:app_name") return Json(ctx.product_name);
    if (c == "shell:app_identifier") return Json(ctx.identifier);
    if (c == "shell:app_version") return Json(ctx.version);
    if (c == "shell:app_data_dir") return reply_of(app.app_data_dir(), path_text);
    if (c == "shell:app_log_dir") return reply_of(app.app_log_dir(), path_text);
    if (c == "shell:windows" || c == "shell:webviews") return Json(app.window_labels());
    // The label is the calling window's own, not an argument, so a page cannot ask for another
    // window's place.
    if (c == "shell:outer_rect") return reply_of(app.outer_rect(label), rect_json);
    if (c == "shell:inner_rect" || c == "shell:webview_rect") return reply_of(app.inner_rect(label), rect_json);
    if (c == "shell:scale_factor") return reply_of(app.scale_factor(label), as_is);
    if (c == "shell:theme") return reply_of(app.theme(label), as_is);
    if (c == "shell:cursor_position") return reply_of(app.cursor_position(), [](Point p) { return Json{{"x", p.x}, {"y", p.y}}; });
    if (c == "shell:monitors")
        return reply_of(app.monitors(), [](const std::vector<Monitor>& all) {
            Json out = Json::array();
            for (auto& m : all) out.push_back(monitor_json(m));
            return out;
        });
    if (c == "shell:primary_monitor")
        return reply_of(app.primary_monitor(), [](const std::optional<Monitor>& m) { return m ? monitor_json(*m) : Json(); });
    // Tells route_invoke to try the name as an operation.
    return std::nullopt;
}

// A shell operation on the calling window or its events: whether it was done; none for a command
// that is no operation.
std::optional<Status> operate(App& app, const Invocation& inv) {
    const auto& a = inv.args;
    const auto& c = inv.command;
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (!a.contains(key) || !a[key].is_string()) return std::nullopt;
        return a[key].get<std::string>();
    };
    auto whole = [&](const char* key) -> std::optional<int64_t> {
        constexpr double kMax = 1 << 20;
        if (!a.contains(key) || !a[key].is_number()) return std::nullopt;
        const double v = a[key].get<double>();
        if (!std::isfinite(v) || std::abs(v) > kMax) return std::nullopt;
        // Rounds to the nearest whole number, halves away from zero: 10.5 gives 11 and -10.5 gives
        // -11.
        return int64_t(std::llround(v));
    };
    // Only a JSON boolean counts; 1 or "true" leaves this empty, and the commands that need it
    // refuse the call.
    const auto on = a.contains("on") && a["on"].is_boolean() ? std::optional<bool>(a["on"].get<bool>()) : std::nullopt;
    const auto invalid = [&] { return fail("invalid args for command `" + c + "`"); };
    if (c == "shell:set_position") {
        auto x = whole("x"), y = whole("y");
        if (!x || !y) return invalid();
        return app.set_position(inv.label, *x, *y);
    }
    if (c == "shell:set_size") {
        auto w = whole("w"), h = whole("h");
        // Checked after rounding, so a width of 0.4 has become 0 and is refused.
        if (!w || !h || *w <= 0 || *h <= 0) return invalid();
        return app.set_size(inv.label, *w, *h);
    }
    if (c == "shell:set_always_on_top" || c == "shell:set_ignore_cursor_events") {
        if (!on) return invalid();
        return c == "shell:set_always_on_top" ? app.set_always_on_top(inv.label, *on) : app.set_ignore_cursor(inv.label, *on);
    }
    if (c == "shell:toggle_devtools") return app.toggle_devtools(inv.label);
    if (c == "shell:close") {
        std::string label = inv.label;
        // The answer says only that the close was posted: destroy's own result is dropped. The
        // label is copied because the task may run after `inv` is gone.
        app.post([&app, label] { (void)app.destroy(label); });
        return Status{};
    }
    if (c == "shell:emit") {
        auto event = text("event");
        if (!event) return fail("invalid args `event` for command `shell:emit`");
        // A missing payload is sent as null. value() throws on anything but an object, which
        // route_invoke rules out beforehand.
        return app.emit(*event, a.value("payload", Json()));
    }
    if (c == "shell:emit_to") {
        auto event = text("event");
        auto target = text("target");
        if (!event || !target) return invalid();
        return app.emit_to(*target, *event, a.value("payload", Json()));
    }
    if (c == "shell:repaint") return app.repaint(inv.label);
    if (c == "shell:part") {
        auto part = part_of(a);
        auto mark = mark_of(a);
        // Both are checked before the view is touched, so a bad mark does not leave a part half
        // applied.
        if (!part || !mark) return invalid();
        return app.show_part(inv.label, *part, *mark);
    }
    // Listeners live in the page; the shell only grants them.
    if (c == "shell:listen" || c == "shell:unlisten") return Status{};
    return std::nullopt;
}

}  // namespace

void route_invoke(App& app, const InvokeHandler& handler, Invocation inv) {
    // Comes before any look at the arguments or the handler, so a command that is not permitted
    // gets the same refusal whether it exists or not.
    if (!permitted(app.context().permissions, inv.label, inv.command)) {
        inv.reply(fail(inv.command + " not allowed on window " + inv.label));
        return;
    }
    if (!inv.args.is_object()) inv.args = Json::object();
    if (inv.command.starts_with("shell:")) {
        if (auto answer = query(app, inv.command, inv.label)) return inv.reply(std::move(*answer));
        auto done = operate(app, inv);
        // Two layers: an empty `done` means no such operation, while a filled one may still hold
        // the operation's own error. Success without a value answers null.
        if (!done) return inv.reply(fail("command " + inv.command + " not found"));
        if (!*done) return inv.reply(fail(done->error()));
        return inv.reply(Json());
    }
    std::string name = inv.command;
    auto reply = inv.reply;
    // Shared, not on this stack: a handler may keep the reply and call it after returning.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    inv.reply = [answered, reply](CommandReply r) {
        // exchange sets the flag and returns its old value in one step, so of several calls, even
        // from different threads, just the first gets through.
        if (answered->exchange(true)) return;
        reply(std::move(r));
    };
    bool handled = handler && handler(inv);
    // Claims the answer for this function if the handler has not replied yet: null when it handled
    // the command, an error when it did not. A reply the handler makes later finds the flag set
    // and is dropped.
    if (answered->exchange(true)) return;
    if (!handled) reply(fail("command " + name + " not found"));
    else reply(Json());
}

std::optional<Json> read_command_message(std::string_view text) {
    // The cheap size check bounds the nesting scan, and both run before the parser, which then
    // never meets a text deeper than the limit.
    if (text.size() > kMaxMessageBytes || !text_nesting_within(text, kMaxMessageDepth)) return std::nullopt;
    // The last argument turns exceptions off: malformed text gives a discarded value, which is not
    // an object and fails the next check.
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) return std::nullopt;
    return message;
}

std::optional<std::string> event_delivery_script(std::string_view event, const Json& payload) {
    // The envelope built below adds one level, so the payload may use one less and the whole stays
    // within the limit.
    if (!nesting_within(payload, kMaxMessageDepth - 1)) return std::nullopt;
    Json e = {{"event", event}, {"payload", payload}};
    // The guards let a page without the receiving function ignore the script. Invalid UTF-8 in the
    // payload becomes the replacement character, where dump would otherwise throw.
    return "window.__shell && window.__shell.__deliver && window.__shell.__deliver(" +
           e.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

}  // namespace shell
