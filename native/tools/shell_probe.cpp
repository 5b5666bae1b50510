// A small program on the real shell for the desktop tests (not the product). It serves its own
// test pages, opens the windows named on its command line, and speaks JSON lines:
//   stdout: {"kind":"run"|"report"|"handled"|"window"|"reply"|"posted", ...}
//   stdin:  {"id":N, "op":"create"|"destroy"|"ignore"|"eval"|"emit"|"rect"|"monitors"|"cursor"|
//            "call"|"post"|"exit"|"tray"|"tray_text"|"top"|"move"|"size"|"theme", ...}
// Window operations from stdin run on the reader thread, so they cross to the UI thread.
//
//   shell_probe [--window JSON]... [--prevent-exit] [--fail-setup]
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "shell.h"
#include "updater.h"

using namespace shell;

namespace {

// Held for a whole line of output, because replies come from the stdin reader thread while other
// lines come from the shell's callbacks.
std::mutex g_out;

// Prints one JSON value per line: an indent of -1 keeps the dump free of line breaks, and
// std::endl flushes so that a test reading a pipe gets the line at once. Invalid UTF-8 in a string
// is replaced, where the default handler would throw.
void say(const Json& line) {
    std::lock_guard lock(g_out);
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
}

// Gives the form a Content-Security-Policy expects for a hashed script: the raw digest in standard
// padded base64, inside single quotes. The 32 digest bytes become 44 characters, and the buffer
// size macro also counts the closing zero. The hash covers the exact bytes, so one changed space
// in a script gives another source.
std::string sha256_source(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

// ---- The test pages ------------------------------------------------------------------------------

constexpr const char* kHashedInline = "window.hashedInlineRan = true;";

// A page that loads its own script after the report helper; `extra` goes at the end of the body.
std::string plain_page(const std::string& script, const std::string& extra = "") {
    // The helper is loaded first because the page's own script calls window.report. The extra part
    // follows both scripts, so a frame placed there finds the parent's fromChild already defined.
    return "<!doctype html><meta charset=\"utf-8\"><body>\n<script src=\"/report.js\"></script><script src=\"/" + script +
           "\"></script>" + extra + "</body>\n";
}

// Hands back the promise from invoke, so a page can wait until its report has been printed and
// answered.
const char* kReportJs = R"JS(
window.report = (data) => window.__shell.invoke('probe_report', data);
)JS";

// The first inline script must stay byte for byte the same as kHashedInline, since that constant
// is what csp_hashes hashes for this page. The second has no hash, so unhashedInlineRan shows
// whether the policy held it back.
const char* kInvokeHtml = R"HTML(<!doctype html><meta charset="utf-8">
<style nonce="__SHELL_NONCE__">#styled { color: rgb(0, 0, 255); } body { background: rgb(200, 200, 40); }</style>
<script>window.hashedInlineRan = true;</script>
<script>window.unhashedInlineRan = true;</script>
<p id="styled">styled</p><p id="scripted">scripted</p>
<script src="/report.js"></script><script src="/invoke.js"></script>
)HTML";

// Gathers everything into one report at the end. The calls expected to fail have a try each, so
// one rejection does not stop the rest. A rejected probe_echo has none and would end the script
// without a report.
const char* kInvokeJs = R"JS(
(async () => {
  const style = document.createElement('style');
  style.textContent = '#scripted { color: rgb(255, 0, 0); }';
  document.head.appendChild(style);
  const colour = (id) => getComputedStyle(document.getElementById(id)).color;
  const out = {
    label: window.__shell.metadata.label,
    hashedInlineRan: window.hashedInlineRan === true,
    unhashedInlineRan: window.unhashedInlineRan === true,
    styledColour: colour('styled'),
    scriptedColour: colour('scripted'),
  };
  out.echo = await window.__shell.invoke('probe_echo', { n: 42, s: 'hi', list: [1, 2] });
  try { await window.__shell.invoke('probe_secret', {}); out.secret = 'answered'; }
  catch (e) { out.secretError = e; out.secretErrorType = typeof e; }
  try { await window.__shell.invoke('probe_missing', {}); } catch (e) { out.missingError = e; }
  try { await window.__shell.invoke('probe_fail', {}); } catch (e) { out.failError = e; }
  await window.report(out);
})();
)JS";

// The browser sends a storage event to other documents of the same origin, not to the one that
// wrote, so seeing it takes two windows, one of them opened with ?write=. The listener is added
// before storageReady is reported, so a write made after that report is not missed.
const char* kStorageJs = R"JS(
(async () => {
  const q = new URLSearchParams(location.search);
  window.addEventListener('storage', (e) => {
    window.report({ storageEvent: { key: e.key, newValue: e.newValue, url: e.url } });
  });
  if (q.get('write') !== null) localStorage.setItem('probe-key', q.get('write'));
  await window.report({ storageReady: true, value: localStorage.getItem('probe-key'), origin: location.origin });
})();
)JS";

// Runs in the parent page. The child calls this function directly across the frame border, which
// the browser allows only when both have the same origin.
const char* kFrameJs = R"JS(
window.fromChild = (message) => window.report({ fromChild: message, parentLabel: window.__shell.metadata.label });
)JS";

// A failed invoke is turned into text, so the parent hears from the frame whether or not the
// frame's call was answered.
const char* kChildJs = R"JS(
(async () => {
  let echoed = null;
  try { echoed = await window.__shell.invoke('probe_echo', { from: 'child' }); } catch (e) { echoed = 'failed: ' + e; }
  window.parent.fromChild({ hello: 'from the frame', frameLabel: window.__shell.metadata.label, echoed });
})();
)JS";

// A blue clear with a red triangle over the middle.
const char* kWebglHtml = R"HTML(<!doctype html><meta charset="utf-8">
<style nonce="__SHELL_NONCE__">html, body { margin: 0; height: 100%; overflow: hidden; } canvas { display: block; width: 100%; height: 100%; }</style>
<body><canvas id="c"></canvas><script src="/report.js"></script><script src="/webgl.js"></script></body>
)HTML";

// The centre of the canvas lies inside the triangle: at height 0 it reaches about 0.32 to either
// side, so the pixel read there should be red, 255, 0, 0, 255, while the corners keep the blue
// clear. The report waits two animation frames to let the drawing reach the window before a test
// looks at it.
const char* kWebglJs = R"JS(
(() => {
  const canvas = document.getElementById('c');
  canvas.width = innerWidth; canvas.height = innerHeight;
  const gl = canvas.getContext('webgl', { preserveDrawingBuffer: true, alpha: false });
  if (!gl) { window.report({ webgl: false }); return; }
  const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }'));
  gl.linkProgram(program);
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.6, -0.6, 0.6, -0.6, 0.0, 0.7]), gl.STATIC_DRAW);
  const at = gl.getAttribLocation(program, 'p');
  gl.enableVertexAttribArray(at);
  gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
  gl.clearColor(0.0, 0.0, 1.0, 1.0);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  const pixel = new Uint8Array(4);
  gl.readPixels(canvas.width >> 1, canvas.height >> 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  requestAnimationFrame(() => requestAnimationFrame(() =>
    window.report({ webgl: true, centre: Array.from(pixel), size: [canvas.width, canvas.height] })));
})();
)JS";

// A module that imports another, as the pages load three.js.
const char* kModuleJs = R"JS(
import { answer } from './dep.mjs';
window.report({ module: answer });
)JS";

// Serves two pages: module.js imports it, and wasm.js fetches it to look at its status and
// headers.
const char* kDepMjs = R"JS(
export const answer = 'imported';
)JS";

// Compiles the smallest WebAssembly module and fetches a file and a missing key.
const char* kWasmJs = R"JS(
(async () => {
  const out = {};
  try {
    await WebAssembly.instantiate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));
    out.wasm = 'compiled';
  } catch (e) { out.wasm = 'refused'; }
  const file = await fetch('/dep.mjs');
  out.fetched = [file.status, file.headers.get('Content-Type'), file.headers.get('X-Probe-Window')];
  out.missing = (await fetch('/no/such.json')).status;
  window.report(out);
})();
)JS";

// Transparent but for one magenta square in the top left corner.
const char* kGlassHtml = R"HTML(<!doctype html><meta charset="utf-8">
<style nonce="__SHELL_NONCE__">html, body { margin: 0; background: transparent; } #box { width: 40px; height: 40px; background: rgb(255, 0, 255); }</style>
<body><div id="box"></div></body>
)HTML";

const char* kClickHtml = R"HTML(<!doctype html><meta charset="utf-8">
<style nonce="__SHELL_NONCE__">html, body { margin: 0; height: 100%; background: rgb(40, 160, 60); }</style>
<body><script src="/report.js"></script><script src="/click.js"></script></body>
)HTML";

// clickReady is reported after both listeners are in place, so a test that waits for it can click
// without a race. The coordinates are CSS pixels within the page.
const char* kClickJs = R"JS(
document.addEventListener('mousedown', (e) => window.report({ click: [e.clientX, e.clientY] }));
document.addEventListener('contextmenu', (e) => window.report({ contextmenu: [e.clientX, e.clientY] }));
window.report({ clickReady: true });
)JS";

// Waits for listen to finish before it reports, so an event emitted after the "listening" report
// has a listener.
const char* kEventsJs = R"JS(
(async () => {
  await window.__shell.event.listen('probe-event', (e) => window.report({ gotEvent: e.event, payload: e.payload }));
  await window.report({ listening: true });
})();
)JS";

// Sequential invokes; the native side times the gap between one call's arrival and the next,
// which is one whole round trip (answer to the page, next call back), free of the page clock's
// coarse resolution.
const char* kBenchJs = R"JS(
(async () => {
  const n = Number(new URLSearchParams(location.search).get('n') || 2000);
  for (let i = 0; i < 50; i++) await window.__shell.invoke('probe_echo', { i });
  await window.__shell.invoke('probe_tick', { reset: true });
  for (let i = 0; i < n; i++) await window.__shell.invoke('probe_tick', { i });
  const stats = await window.__shell.invoke('probe_tick_stats', {});
  window.report({ bench: stats });
})();
)JS";

// A message nested far too deeply, posted as raw text since the page API could not stringify it,
// then an ordinary call: the program must refuse the one and still answer the other.
const char* kDeepJs = R"JS(
(async () => {
  const depth = 100000;
  const text = '{"cmd":"probe_echo","args":{"x":' + '['.repeat(depth) + ']'.repeat(depth) + '}}';
  let deep;
  try { deep = JSON.parse(await window.webkit.messageHandlers.__shell.postMessage(text)); }
  catch (e) { deep = 'threw: ' + e; }
  const next = await window.__shell.invoke('probe_echo', { after: true });
  window.report({ deep, next });
})();
)JS";

// The update component's page check, from a page and from its frame; and the inspector toggle.
const char* kUpdateJs = R"JS(
window.fromChild = async (child) => {
  const out = { child, updater: typeof (window.__shell.updater && window.__shell.updater.check) };
  try { await window.__shell.updater.check(); out.checked = 'answered'; } catch (e) { out.checkError = e; }
  out.size = [innerWidth, innerHeight];
  out.devtools = await window.__shell.webview.toggleDevtools().then((v) => v, (e) => 'failed: ' + e);
  out.version = await window.__shell.app.version();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  out.sizeAfter = [innerWidth, innerHeight];
  await window.report(out);
};
)JS";

// Runs the check inside the frame first. The parent makes its own check once this result arrives
// and sends both in a single report.
const char* kUpdateChildJs = R"JS(
(async () => {
  const out = { updater: typeof (window.__shell.updater && window.__shell.updater.check) };
  try { await window.__shell.updater.check(); out.checked = 'answered'; } catch (e) { out.checkError = e; }
  window.parent.fromChild(out);
})();
)JS";

// An SVG of the program's own in a frame; its inline script would call the parent when it runs.
const char* kSvgJs = R"JS(
window.fromChild = (message) => window.report({ fromChild: message });
const frame = document.createElement('iframe');
frame.onload = () => window.report({ svgLoaded: true });
frame.src = '/pic.svg';
document.body.appendChild(frame);
)JS";

// Serves the test pages from memory. The table and the script hashes are both built in the
// constructor and not changed afterwards, so the lookups are plain reads.
class ProbeAssets : public AssetProvider {
public:
    ProbeAssets() {
        // Keys are paths with a leading slash, and a page made by plain_page needs a second entry
        // for the script it names. Some pages share one: module.html and away.html load
        // storage.js, so they also report storageReady.
        files_ = {
            {"/index.html", "<!doctype html><meta charset=\"utf-8\"><title>probe</title>"},
            {"/report.js", kReportJs},
            {"/invoke.html", kInvokeHtml},
            {"/invoke.js", kInvokeJs},
            {"/storage.html", plain_page("storage.js")},
            {"/storage.js", kStorageJs},
            {"/frame.html", plain_page("frame.js", "<iframe src=\"/child.html\"></iframe>")},
            {"/frame.js", kFrameJs},
            {"/child.html", plain_page("child.js")},
            {"/child.js", kChildJs},
            {"/webgl.html", kWebglHtml},
            {"/webgl.js", kWebglJs},
            {"/click.html", kClickHtml},
            {"/glass.html", kGlassHtml},
            {"/module.html", plain_page("storage.js", "<script type=\"module\" src=\"/module.js\"></script>")},
            {"/module.js", kModuleJs},
            {"/dep.mjs", kDepMjs},
            {"/wasm.html", plain_page("wasm.js")},
            {"/wasm.js", kWasmJs},
            {"/click.js", kClickJs},
            {"/events.html", plain_page("events.js")},
            {"/events.js", kEventsJs},
            {"/bench.html", plain_page("bench.js")},
            {"/bench.js", kBenchJs},
            {"/deep.html", plain_page("deep.js")},
            {"/away.html", plain_page("storage.js")},
            {"/update.html", plain_page("update.js", "<iframe src=\"/update-child.html\"></iframe>")},
            {"/update.js", kUpdateJs},
            {"/update-child.html", plain_page("update-child.js")},
            {"/update-child.js", kUpdateChildJs},
            {"/svg.html", plain_page("svg.js")},
            {"/svg.js", kSvgJs},
            {"/pic.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>window.parent.fromChild('svg ran')</script></svg>"},
            {"/deep.js", kDeepJs},
        };
        // Has to run after the table is filled. It takes script files by their ending, so the
        // inline scripts in invoke.html and pic.svg get no hash here.
        for (auto& [key, text] : files_)
            if (key.ends_with(".js") || key.ends_with(".mjs")) script_hashes_.push_back(sha256_source(text));
    }
    // Nothing to do, as the constructor has already filled the table.
    void setup(App&) override {}
    // Returns a copy of the bytes, or nothing for an unknown key, such as the /no/such.json that
    // wasm.js asks for.
    std::optional<std::vector<uint8_t>> get(std::string_view key) override {
        auto it = files_.find(key);
        if (it == files_.end()) return std::nullopt;
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
    }
    std::vector<std::string> keys() override {
        std::vector<std::string> out;
        for (auto& [k, _] : files_) out.push_back(k);
        return out;
    }
    // Gives the hashes of all script files whatever the page, so a new page needs no list of its
    // own. The allowed inline script is added for /invoke.html alone.
    std::vector<std::string> csp_hashes(std::string_view key) override {
        auto out = script_hashes_;
        if (key == "/invoke.html") out.push_back(sha256_source(kHashedInline));
        return out;
    }

private:
    // std::less<> lets get look up a string_view without first building a std::string.
    std::map<std::string, std::string, std::less<>> files_;
    std::vector<std::string> script_hashes_;
};

// Arrival times of probe_tick calls (UI thread only).
std::vector<std::chrono::steady_clock::time_point> g_ticks;

// Turns arrival times into gaps, one fewer than the times: the bench page's reset call plus 2000
// ticks leave 2001 times and so 2000 gaps. With fewer than two times the answer is just n = 0,
// without the other fields.
Json tick_stats() {
    std::vector<double> gaps;
    for (size_t i = 1; i < g_ticks.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::micro>(g_ticks[i] - g_ticks[i - 1]).count());
    if (gaps.empty()) return Json{{"n", 0}};
    std::sort(gaps.begin(), gaps.end());
    // Picks a value from the sorted gaps without interpolating: for 2000 gaps the median is index
    // 1000 and the 99th percentile index 1980. The min keeps the index in range should q reach 1.
    auto at = [&](double q) { return gaps[std::min(gaps.size() - 1, size_t(q * double(gaps.size())))]; };
    return Json{{"n", gaps.size()}, {"medianUs", at(0.5)}, {"p99Us", at(0.99)}, {"minUs", gaps.front()},
                {"maxUs", gaps.back()}};
}

// Reads one window description, from --window or from the "create" command. A missing field takes
// the default given here, while a field of the wrong type makes value() throw.
WindowOptions window_from(const Json& j) {
    WindowOptions o;
    o.label = j.value("label", "main");
    o.page = j.value("page", "index.html");
    // Needs the label read above: a window "a" without a title is called "probe a".
    o.title = j.value("title", "probe " + o.label);
    o.x = j.value("x", 0.0);
    o.y = j.value("y", 0.0);
    o.width = j.value("w", 300.0);
    o.height = j.value("h", 200.0);
    o.visible = j.value("visible", true);
    o.focusable = j.value("focusable", true);
    o.focused = j.value("focused", false);
    o.transparent = j.value("transparent", true);
    o.always_on_top = j.value("top", true);
    o.init_script = j.value("init", "");
    // Lets frames come from one more origin, so that only the shell's own rule stands in their way.
    if (j.contains("frames"))
        o.on_response = [frames = j.value("frames", "")](Headers& h) {
            // Appends a whole new directive, since the policy set in main has no frame-src and
            // frames would otherwise fall under default-src. If "widen" is given too, its hook
            // below replaces this one.
            for (auto& [name, value] : h)
                if (name == "Content-Security-Policy") value += "; frame-src 'self' " + frames;
        };
    // The response hook: marks every response, and lets scripts compile WebAssembly.
    if (j.value("widen", false))
        o.on_response = [](Headers& h) {
            h.emplace_back("X-Probe-Window", "seen");
            // "script-src" is 10 characters long, so the new source lands right after the name:
            // "script-src 'self'" becomes "script-src 'wasm-unsafe-eval' 'self'". A policy without
            // that directive is left as it is. The marker header is added before this loop,
            // because appending during it could invalidate the iteration.
            for (auto& [name, value] : h)
                if (name == "Content-Security-Policy")
                    if (auto at = value.find("script-src"); at != std::string::npos)
                        value.insert(at + 10, " 'wasm-unsafe-eval'");
        };
    return o;
}

// The common shape of a reply: "ok", and "error" with the text on failure. The reader thread adds
// "kind" and "id" afterwards.
Json status_json(const Status& s) { return s ? Json{{"ok", true}} : Json{{"ok", false}, {"error", s.error()}}; }

// Callers must name T, as in result_json<Point>, because it cannot be deduced from a lambda passed
// as a std::function. The converter runs only on success.
template <class T>
Json result_json(const Result<T>& r, const std::function<Json(const T&)>& to) {
    return r ? Json{{"ok", true}, {"value", to(*r)}} : Json{{"ok", false}, {"error", r.error()}};
}

// Bare numbers in braces become a JSON array, [x, y, w, h]. In monitor_json each element is a pair
// that starts with a string, which makes an object instead.
Json rect_json(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

Json monitor_json(const Monitor& m) {
    return {{"name", m.name}, {"rect", rect_json(m.rect)}, {"work", rect_json(m.work)}, {"scale", m.scale}};
}

// The text serves to compare threads within one run; its form depends on the platform.
std::string thread_name() {
    std::ostringstream s;
    s << std::this_thread::get_id();
    return s.str();
}

// One stdin command, on the reader thread.
Json perform(App& app, const Json& c) {
    const std::string op = c.value("op", "");
    const std::string label = c.value("label", "");
    // Takes the same fields as --window, except "ignore", which setup handles itself; here a
    // separate "ignore" command is needed.
    if (op == "create") return status_json(app.create_window(window_from(c.value("window", Json::object()))));
    if (op == "destroy") return status_json(app.destroy(label));
    if (op == "ignore") return status_json(app.set_ignore_cursor(label, c.value("on", true)));
    if (op == "protect") return status_json(app.set_content_protected(label, c.value("on", true)));
    if (op == "eval") return status_json(app.eval(label, c.value("script", "")));
    if (op == "top") return status_json(app.set_always_on_top(label, c.value("on", true)));
    if (op == "show") return status_json(app.show(label));
    if (op == "focus") return status_json(app.focus(label));
    if (op == "move") return status_json(app.set_position(label, c.value("x", 0), c.value("y", 0)));
    if (op == "size") return status_json(app.set_size(label, c.value("w", 100), c.value("h", 100)));
    if (op == "emit") {
        // With "to" the event goes to that one target, otherwise through the general emit. A
        // missing payload is sent as null.
        if (c.contains("to")) return status_json(app.emit_to(c["to"].get<std::string>(), c.value("event", ""), c.value("payload", Json())));
        return status_json(app.emit(c.value("event", ""), c.value("payload", Json())));
    }
    if (op == "rect") {
        auto outer = app.outer_rect(label);
        auto inner = app.inner_rect(label);
        auto scale = app.scale_factor(label);
        // One failed query fails the whole reply, so a test never gets an outer rectangle without
        // its inner one. The text is fixed and does not carry the shell's own error.
        if (!outer || !inner || !scale) return {{"ok", false}, {"error", "window " + label + " not found"}};
        return {{"ok", true}, {"outer", rect_json(*outer)}, {"inner", rect_json(*inner)}, {"scale", *scale}};
    }
    // Answers two questions at once: the list of labels, and whether the label in the command is
    // among the windows.
    if (op == "labels") return {{"ok", true}, {"value", app.window_labels()}, {"has", app.has_window(label)}};
    if (op == "theme") return result_json<std::string>(app.theme(label), [](const std::string& t) { return Json(t); });
    if (op == "monitors") {
        auto all = app.monitors();
        auto primary = app.primary_monitor();
        if (!all || !primary) return {{"ok", false}};
        Json list = Json::array();
        for (auto& m : *all) list.push_back(monitor_json(m));
        // The primary monitor is optional inside a result, hence the two dereferences. When the
        // query works but there is no primary monitor, the field is null.
        return {{"ok", true}, {"monitors", list}, {"primary", *primary ? monitor_json(**primary) : Json()}};
    }
    if (op == "cursor")
        return result_json<Point>(app.cursor_position(), [](const Point& p) { return Json{p.x, p.y}; });
    if (op == "call") {
        // A closure carried to the UI thread; its answer comes back here.
        const std::string caller = thread_name();
        // Capturing by reference works here because call hands back the closure's answer, so this
        // frame is still alive while the closure runs.
        Json answer = app.call([&] { return Json{{"onUi", app.on_ui_thread()}, {"thread", thread_name()}}; });
        return {{"ok", true}, {"caller", caller}, {"callerOnUi", app.on_ui_thread()}, {"answer", answer}};
    }
    if (op == "post") {
        const int tag = c.value("tag", 0);
        // The tag is captured by value, since the closure may run after this function has
        // returned. For the same reason the "posted" line may come before or after the reply.
        app.post([&app, tag] { say({{"kind", "posted"}, {"tag", tag}, {"onUi", app.on_ui_thread()}}); });
        return {{"ok", true}};
    }
    if (op == "tray") {
        TrayOptions t;
        t.id = c.value("tray", "probe");
        t.tooltip = c.value("tooltip", "probe tray");
        // 256 pixels of four bytes, all zero at first. The loop steps four bytes at a time and
        // sets the first and last of each pixel, which gives solid red.
        Rgba icon{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
        for (size_t i = 0; i < icon.pixels.size(); i += 4) icon.pixels[i] = 255, icon.pixels[i + 3] = 255;
        t.icon = icon;
        t.menu = {MenuItem::item("one", "One"), MenuItem::separator(),
                  MenuItem::submenu("More", {MenuItem::item("two", "Two"), MenuItem::item("quit", "Quit")})};
        t.on_menu = [&app](const std::string& id) {
            say({{"kind", "menu"}, {"item", id}, {"onUi", app.on_ui_thread()}});
        };
        auto s = app.create_tray(std::move(t));
        // The id is read from the command again because t has been moved from. "error" is present
        // on success too, as an empty string.
        return {{"ok", bool(s)}, {"error", s ? "" : s.error()}, {"has", app.has_tray(c.value("tray", "probe"))}};
    }
    if (op == "tray_text") return status_json(app.set_menu_item_text(c.value("tray", "probe"), c.value("item", ""), c.value("text", "")));
    if (op == "tray_icon") {
        // Solid white and half as wide as the first icon, so the change can be told by colour and
        // by size.
        Rgba icon{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
        return status_json(app.set_tray_icon(c.value("tray", "probe"), icon));
    }
    if (op == "exit") {
        app.exit(c.value("code", 0));
        return {{"ok", true}};
    }
    // An unknown command still gets a reply, so a test waiting for its id does not hang.
    return {{"ok", false}, {"error", "unknown op " + op}};
}

}  // namespace

// The order matters: sodium is started before ProbeAssets hashes its scripts, and the shell is
// built before the reader thread that uses it starts. The main thread then stays in the event
// loop.
int main(int argc, char** argv) {
    std::vector<Json> windows;
    bool prevent_exit = false, fail_setup = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A --window without a value after it fails this test and ends up as an unknown argument,
        // with exit code 2.
        if (a == "--window" && i + 1 < argc) windows.push_back(Json::parse(argv[++i]));
        else if (a == "--prevent-exit") prevent_exit = true;
        else if (a == "--fail-setup") fail_setup = true;
        else {
            std::cerr << "shell_probe: unknown argument " << a << "\n";
            return 2;
        }
    }
    // sodium_init returns 1 when the library was already started, so only a negative value counts
    // as failure.
    if (sodium_init() < 0) return 1;

    // The labels covered by the main grant below. A test window under another name does not get
    // the probe commands from it.
    const std::vector<std::string> labels{"main", "a", "b", "c", "over", "below", "frame", "gl", "bench", "events", "away"};
    // probe_missing is granted although the hook does not handle it, so its failure is that of an
    // unhandled command and not of a missing permission. probe_secret is left out on purpose of
    // the invoke page's test, which expects an error.
    const std::vector<std::string> commands{"probe_report", "probe_echo", "probe_fail", "probe_missing", "probe_tick",
                                            "probe_tick_stats"};

    Builder b;
    b.context.product_name = "Shell Probe";
    b.context.identifier = "org.mossbright.shell-probe";
    b.context.version = "0";
    // Names no script-src; the hashes that allow the scripts come from ProbeAssets::csp_hashes.
    b.context.csp = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'";
    b.context.assets = std::make_unique<ProbeAssets>();
    // every window may call what the shell offers, the update component's check excepted
    std::vector<std::string> granted = commands;
    granted.insert(granted.end(), kWindowOperations.begin(), kWindowOperations.end());
    granted.insert(granted.end(), {"shell:repaint", "shell:part"});
    const std::vector<std::string> sets(kShellSets.begin(), kShellSets.end());
    // The second entry lists probe_secret alone, for a window labelled "trusted", which is not
    // among the labels of the first.
    b.context.permissions = {{labels, granted, sets}, {{"trusted"}, {"probe_secret"}, {}}};
    b.context.init_scripts = {std::string(updater::kPageScript)};
    // Answers the probe commands and returns whether it took the call.
    b.invoke = [](Invocation& inv) {
        // Printed before the command is looked at, even for one that is not handled, so a test can
        // tell a call that got this far from one stopped earlier. The line is also part of what
        // the bench measures, as a tick's time is taken after it.
        say({{"kind", "handled"}, {"command", inv.command}, {"label", inv.label}});
        if (inv.command == "probe_report") {
            // Printed before the reply, so once a page's awaited report resolves, its line is
            // already out.
            say({{"kind", "report"}, {"label", inv.label}, {"data", inv.args}});
            inv.reply(Json());
            return true;
        }
        // Both simply return their arguments; what sets them apart is the permission, not the
        // handler.
        if (inv.command == "probe_echo" || inv.command == "probe_secret") {
            inv.reply(inv.args);
            return true;
        }
        if (inv.command == "probe_tick") {
            auto& ticks = g_ticks;
            // The reset call clears the list and is then recorded itself, so it marks the start of
            // the first gap and the 50 warm-up calls stay out of the figures.
            if (inv.args.value("reset", false)) ticks.clear();
            ticks.push_back(std::chrono::steady_clock::now());
            inv.reply(Json());
            return true;
        }
        if (inv.command == "probe_tick_stats") {
            inv.reply(tick_stats());
            return true;
        }
        if (inv.command == "probe_fail") {
            inv.reply(fail("probe failure text"));
            return true;
        }
        return false;
    };
    // Copies the window list and the flag, so the closure does not depend on main's locals.
    b.setup = [windows, fail_setup](App& app) -> Status {
        if (fail_setup) return fail("the probe was asked to fail");
        app.on_window_event([](const WindowEvent& e) {
            // Indexed by the numeric value of the event kind, so the order here must match the
            // enum, and a new kind needs a name in this list.
            static const char* names[] = {"moved", "resized", "destroyed", "theme"};
            say({{"kind", "window"}, {"event", names[int(e.kind)]}, {"label", e.label}, {"x", e.x}, {"y", e.y}});
        });
        // Opens the windows in command-line order and stops at the first failure, leaving the
        // later ones unopened. The fallback label "main" has to match the one in window_from, or
        // "ignore" would be set on the wrong window.
        for (auto& w : windows) {
            if (auto s = app.create_window(window_from(w)); !s) return s;
            if (w.value("ignore", false))
                if (auto s = app.set_ignore_cursor(w.value("label", "main"), true); !s) return s;
        }
        return {};
    };

    auto built = build(std::move(b));
    if (!built) {
        // Goes to stderr, as stdout carries nothing but JSON lines.
        std::cerr << "shell_probe: " << built.error() << "\n";
        return 1;
    }
    std::shared_ptr<App> app = *built;

    // Detached because it may sit in getline for as long as stdin stays open, so joining it could
    // block the exit. Its own shared_ptr keeps the App alive while a command is running. The end
    // of stdin ends this thread, not the program.
    std::thread([app] {
        std::string line;
        while (std::getline(std::cin, line)) {
            // Parsing without exceptions gives a discarded value for bad input, which is not an
            // object, so such a line is skipped without a reply.
            Json c = Json::parse(line, nullptr, false);
            if (!c.is_object()) continue;
            Json out = perform(*app, c);
            out["kind"] = "reply";
            // Returns the caller's number so that replies can be matched to commands; without one
            // it is 0.
            out["id"] = c.value("id", 0);
            say(out);
        }
    }).detach();

    app->run([prevent_exit](App&, RunEvent& e) {
        if (e.kind == RunEvent::Kind::Ready) say({{"kind", "run"}, {"event", "ready"}});
        if (e.kind == RunEvent::Kind::ExitRequested) {
            // Tests whether a code is present, not its value: a request with code 0 still goes
            // through under --prevent-exit, and one without a code is held back.
            e.prevent_exit = prevent_exit && !e.code;
            say({{"kind", "run"}, {"event", "exit"}, {"code", e.code ? Json(*e.code) : Json()},
                 {"prevented", e.prevent_exit}});
        }
    });
}
