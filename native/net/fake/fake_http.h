// The test backend of the HTTP client: a scripted network. Tests route each address to an answer;
// every client made and every request sent is recorded.
#pragma once

#include <mutex>

#include "http.h"

namespace http::fake {

struct Answer {
    bool no_answer = false;            // the request gets no answer at all
    int status = 200;
    std::string location;              // a 3xx answer's target, already absolute
    std::vector<std::string> pieces;   // the body, piece by piece
    bool drop = false;                 // the connection breaks after the pieces
    bool status_again = false;         // the status comes a second time after the pieces
};

struct Sent {
    std::string url;
    std::vector<Header> headers;
};

class Network {
public:
    // Back to a network where every address gets no answer, with nothing recorded.
    void reset();

    std::mutex& mutex() const { return mutex_; }
    // Guarded by mutex(). Called outside the lock for each address a request visits.
    std::function<Answer(const std::string& url)> route;
    std::vector<Settings> clients;  // the settings of every client made, in order
    std::vector<Sent> sent;         // every address visited, redirects included, in order
    bool refuse_clients = false;    // make_client fails

private:
    mutable std::mutex mutex_;
};

// The network that http::make_client's clients use in this binary.
Network& network();

// A body in pieces of at most `size` bytes.
std::vector<std::string> pieces_of(std::string_view body, size_t size);

}  // namespace http::fake
