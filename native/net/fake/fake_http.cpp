/*
 * Plays HTTP answers from a script held in one Network for the whole process, with no sockets.
 * make_client records the settings and hands out a client. Its get loops over the addresses of one
 * request: it records what is sent, asks the route for an answer, then either moves on to a
 * redirect's target or plays status and pieces to the receiver.
 */
#include "fake_http.h"

#include <optional>

namespace http::fake {

namespace {

class FakeClient : public Client {
public:
    explicit FakeClient(Settings settings) : settings_(std::move(settings)) {}

    Result get(const Request& request, const Receiver& receiver) override {
        for (const Header& h : request.headers)
            if (!sendable_header_value(h.value)) return std::unexpected("header value not allowed");
        std::vector<std::string> visited;
        std::string url = request.url;
        for (;;) {
            visited.push_back(url);
            std::function<Answer(const std::string&)> route;
            std::vector<Header> headers;
            // Headers are chosen anew for each address. One that cannot be read gets none, not
            // even those without a host limit.
            const auto here = read_address(url);
            for (const Header& h : request.headers)
                if (here && header_goes_to(h, here->host)) headers.push_back(h);
            {
                // The route is copied under the lock and called after its release, so a route may
                // itself lock this mutex, which is not recursive.
                std::lock_guard lock(network().mutex());
                network().sent.push_back({url, std::move(headers)});
                route = network().route;
            }
            const std::optional<Answer> answer = route ? std::optional(route(url)) : std::nullopt;
            if (!answer || answer->no_answer) return std::unexpected("no answer");
            if (answer->status >= 300 && answer->status < 400 && !answer->location.empty() && settings_.redirect) {
                // A target that cannot be read counts as a stopped redirect: the 3xx answer itself
                // goes to the receiver.
                auto target = read_address(answer->location, url);
                if (target && settings_.redirect(*target, visited) == Redirect::Follow) {
                    url = std::move(target->url);
                    continue;
                }
            }
            if (receiver.status && !receiver.status(answer->status)) return Response{answer->status, true};
            for (const std::string& piece : answer->pieces)
                if (receiver.piece &&
                    !receiver.piece(std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())))
                    return Response{answer->status, true};
            if (answer->status_again && receiver.status && !receiver.status(answer->status))
                return Response{answer->status, true};
            // Checked last, so a callback that stopped the transfer earlier gets a stopped
            // Response, not this error.
            if (answer->drop) return std::unexpected("connection lost");
            return Response{answer->status, false};
        }
    }

private:
    Settings settings_;
};

}  // namespace

void Network::reset() {
    std::lock_guard lock(mutex_);
    route = nullptr;
    clients.clear();
    sent.clear();
    refuse_clients = false;
}

Network& network() {
    static auto* net = new Network;
    return *net;
}

std::vector<std::string> pieces_of(std::string_view body, size_t size) {
    std::vector<std::string> out;
    // `size` is the step and must be at least 1. Ten bytes by 4 give pieces of 4, 4 and 2; an
    // empty body gives none.
    for (size_t at = 0; at < body.size(); at += size) out.emplace_back(body.substr(at, size));
    return out;
}

}  // namespace http::fake

namespace http {

std::expected<std::unique_ptr<Client>, std::string> make_client(const Settings& settings) {
    {
        std::lock_guard lock(fake::network().mutex());
        if (fake::network().refuse_clients) return std::unexpected("client refused");
        fake::network().clients.push_back(settings);
    }
    return std::make_unique<fake::FakeClient>(settings);
}

}  // namespace http
