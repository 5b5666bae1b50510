/*
 * Fetches an https address with libcurl and passes the status and body pieces to the caller's
 * receiver as they arrive. Redirects are followed here and not by libcurl: each turn of the loop
 * in get is one hop, set up by prepare and run with curl_easy_perform. The callbacks share that
 * hop's Hop; on_header either keeps a redirect target the policy accepts, which starts another
 * turn, or hands the final status to the receiver and so opens the way for on_body. One easy
 * handle serves all hops, so a client can run only one request at a time.
 */
#include "curl_client.h"

#include <curl/curl.h>

#include <mutex>

#include "curl_url.h"

namespace http::curl {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// Runs once, even when several threads come first together. The result is kept, so a failed start
// is not tried again.
bool global_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Line ends are cut only at the back, where header lines carry them: " /a\r\n" becomes "/a", and
// the bare "\r\n" that ends the headers becomes empty, which on_header tests for.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// 300 and 304 are left out, so they reach the receiver as final answers.
bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// One hop of a request: what the transfer callbacks share.
struct Hop {
    // The pointers are borrowed from get and the client. A Hop lives for one turn of the loop, and
    // they must stay valid until curl_easy_perform returns.
    CURL* easy = nullptr;
    const Settings* settings = nullptr;
    const Receiver* receiver = nullptr;
    // The address of this hop, and the base against which a relative Location is read.
    CURLU* url = nullptr;
    const std::vector<std::string>* visited = nullptr;

    std::optional<std::string> location;
    long status = 0;
    bool answered = false;             // the final status went to the receiver
    Url next;                          // a redirect the policy follows: the body is skipped
    std::string next_url;
    bool stopped = false;              // a callback of the receiver ended the transfer
    Clock::time_point last_data = Clock::now();
    bool idle_expired = false;
};

// Called once per header line; returning anything but `n` makes libcurl end the transfer with an
// error. Nothing is decided until the blank line, when status and Location are both known.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    const size_t n = size * count;
    hop->last_data = Clock::now();
    // One status per hop: once it is given, later lines (a chunked body's trailers and the blank
    // line that ends them) are no new answer.
    if (hop->answered) return n;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new status line starts a new answer, so a Location from an interim one must not carry
        // over.
        hop->location.reset();
        return n;
    }
    if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view name = line.substr(0, colon);
        // The size test is needed because only 8 characters are compared: "location-x" would match
        // without it. Letter case does not matter.
        if (name.size() == 8 && curl_strnequal(name.data(), "location", 8))
            hop->location = std::string(trim(line.substr(colon + 1)));
        return n;
    }
    if (trim(line).empty()) {  // the end of one answer's headers
        curl_easy_getinfo(hop->easy, CURLINFO_RESPONSE_CODE, &hop->status);
        if (hop->status < 200) return n;  // an interim answer; the real one follows
        // A redirect without a Location, without a policy, with an unreadable target or refused by
        // the policy falls through and reaches the receiver as an ordinary answer, such as a 302.
        if (is_redirect(hop->status) && hop->location && hop->settings->redirect) {
            // The policy judges the very handle the next hop connects with, so no second reading
            // of the text can differ from the one it allowed.
            Url target = parse_url(*hop->location, hop->url);
            auto address = target ? address_of(target.get()) : std::nullopt;
            if (address && hop->settings->redirect(*address, *hop->visited) == Redirect::Follow) {
                hop->next = std::move(target);
                hop->next_url = std::move(address->url);
                return 0;  // nothing of this answer is wanted
            }
        }
        hop->answered = true;
        if (hop->receiver->status && !hop->receiver->status(int(hop->status))) {
            hop->stopped = true;
            return 0;
        }
    }
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    const size_t n = size * count;
    hop->last_data = Clock::now();
    // Body bytes are taken only after the status was handed over and while the receiver still
    // wants them.
    if (!hop->answered || hop->stopped) return 0;
    if (hop->receiver->piece && !hop->receiver->piece(std::span(reinterpret_cast<const uint8_t*>(data), n))) {
        hop->stopped = true;
        return 0;
    }
    return n;
}

// The read time-out: nothing arrived for that long once connected.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* hop = static_cast<Hop*>(user);
    curl_off_t connected = 0;
    curl_easy_getinfo(hop->easy, CURLINFO_CONNECT_TIME_T, &connected);
    const auto now = Clock::now();
    // Until the connection stands, the idle clock is kept at now, so slow connecting counts
    // against the connect time-out and not the read time-out.
    if (connected == 0) {
        hop->last_data = now;
        return 0;
    }
    // Checked only when libcurl calls in, which on a quiet connection is about once a second, so
    // it can fire a little late. The flag tells get why the transfer was ended.
    if (now - hop->last_data >= hop->settings->read_timeout) {
        hop->idle_expired = true;
        return 1;
    }
    return 0;
}

class CurlClient : public Client {
public:
    explicit CurlClient(Settings settings, Easy easy) : settings_(std::move(settings)), easy_(std::move(easy)) {}

    // An answer with any final status, a 404 too, is a Response; its second value is true when the
    // receiver ended the transfer. Errors are for requests that gave no complete answer.
    Result get(const Request& request, const Receiver& receiver) override {
        // All headers are checked before anything is sent, even those that would not go to the
        // first host.
        for (const Header& h : request.headers)
            if (!sendable_header_value(h.value) || h.name.empty()) return std::unexpected("header value not allowed");
        Url url = parse_url(request.url);
        auto first = url ? address_of(url.get()) : std::nullopt;
        if (!first) return std::unexpected("address not readable");
        std::vector<std::string> visited{first->url};
        // One deadline for all hops together: with 10 seconds in total and 4 spent on a redirect,
        // the next hop gets 6.
        const auto deadline = settings_.total_timeout
                                  ? std::optional(Clock::now() + *settings_.total_timeout)
                                  : std::nullopt;
        for (;;) {
            Hop hop;
            hop.easy = easy_.get();
            hop.settings = &settings_;
            hop.receiver = &receiver;
            hop.url = url.get();
            hop.visited = &visited;
            auto headers = headers_for(request.headers, url.get());
            if (!headers) return std::unexpected(headers.error());
            if (auto set = prepare(url.get(), headers->get(), hop, deadline); !set) return std::unexpected(set.error());
            const CURLcode code = curl_easy_perform(easy_.get());
            // Looked at before `code`: on_header ends a followed redirect by returning 0, so
            // libcurl reports an error for it. The same holds for `stopped` below.
            if (hop.next) {
                url = std::move(hop.next);
                visited.push_back(std::move(hop.next_url));
                continue;
            }
            if (hop.stopped) return Response{int(hop.status), true};
            if (code != CURLE_OK) {
                if (hop.idle_expired) return std::unexpected("read time-out");
                // The clock tells the total time-out from the connect time-out, as libcurl has one
                // error code for both.
                if (deadline && Clock::now() >= *deadline) return std::unexpected("total time-out");
                return std::unexpected(curl_easy_strerror(code));
            }
            if (!hop.answered) return std::unexpected("no answer");
            return Response{int(hop.status), false};
        }
    }

private:
    // This hop's header lines: a header bound to a host goes only where this hop connects.
    static std::expected<List, std::string> headers_for(const std::vector<Header>& all, CURLU* url) {
        // Worked out anew for each hop, so a header bound to the first host is left out after a
        // redirect to another.
        auto here = address_of(url);
        if (!here) return std::unexpected("address not readable");
        List lines;
        for (const Header& h : all) {
            if (!header_goes_to(h, here->host)) continue;
            std::string line = h.name + ": " + h.value;
            // On failure the old list is untouched and `lines` still frees it. On success the head
            // may be the pointer already held, so it is released before reset; reset alone would
            // free the list just extended.
            curl_slist* more = curl_slist_append(lines.get(), line.c_str());
            if (!more) return std::unexpected("out of memory");
            (void)lines.release();
            lines.reset(more);
        }
        return lines;
    }

    std::expected<void, std::string> prepare(CURLU* url, curl_slist* headers, Hop& hop,
                                             std::optional<Clock::time_point> deadline) {
        CURL* e = easy_.get();
        // Drops the last hop's options, among them pointers to a Hop, address and header list that
        // may be gone. Open connections are kept for reuse.
        curl_easy_reset(e);
        bool ok = curl_easy_setopt(e, CURLOPT_CURLU, url) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        // With libcurl following by itself, neither the policy nor the choice of headers per host
        // would be asked.
        ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(settings_.connect_timeout.count())) == CURLE_OK;
        if (deadline) {
            // What is left of the whole request's time; 0 would mean no limit at all.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            // Rounding up turns 0.4 ms left into 1, so only a deadline already reached ends here.
            if (left.count() <= 0) return std::unexpected("total time-out");
            ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(left.count())) == CURLE_OK;
        }
        ok = ok && curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop) == CURLE_OK;
        // Without this libcurl never calls on_progress, and the read time-out would not work.
        ok = ok && curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_XFERINFODATA, &hop) == CURLE_OK;
        if (!settings_.test_ca_file.empty())
            ok = ok && curl_easy_setopt(e, CURLOPT_CAINFO, settings_.test_ca_file.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(e, CURLOPT_CONNECT_TO, connect_to_.get()) == CURLE_OK;
        if (!ok) return std::unexpected("client setting refused");
        return {};
    }

public:
    // Apart from the constructor because it can fail. It has to run before the first get, since
    // prepare hands the list to libcurl on each hop; with no entries the list stays null.
    std::expected<void, std::string> set_connect_to() {
        for (const std::string& entry : settings_.test_connect_to) {
            curl_slist* more = curl_slist_append(connect_to_.get(), entry.c_str());
            if (!more) return std::unexpected("out of memory");
            (void)connect_to_.release();
            connect_to_.reset(more);
        }
        return {};
    }

private:
    Settings settings_;
    Easy easy_;
    // libcurl does not copy this list, so it is kept as long as the client.
    List connect_to_;
};

}  // namespace

// Global start comes before the handle. The client keeps its own copy of the settings, and on a
// later failure its destructor frees the handle.
std::expected<std::unique_ptr<Client>, std::string> make_curl_client(const Settings& settings) {
    if (!global_ready()) return std::unexpected("libcurl could not start");
    Easy easy(curl_easy_init());
    if (!easy) return std::unexpected("libcurl could not make a handle");
    auto client = std::make_unique<CurlClient>(settings, std::move(easy));
    if (auto set = client->set_connect_to(); !set) return std::unexpected(set.error());
    return client;
}

}  // namespace http::curl
