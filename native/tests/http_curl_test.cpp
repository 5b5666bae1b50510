// The libcurl client against a local https server with a throwaway certificate: redirects are
// decided by the network rule, and bodies arrive piece by piece as the server sends them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "curl_client.h"
#include "pack_fixture.h"
#include "pack_live.h"
#include "temp_dir.h"
#include "updater.h"
#include "updates.h"

using namespace std::chrono_literals;

namespace {

// A certificate for the three allowed hosts and one outside the rule, made fresh for the test run.
struct Certificate {
    TempDir dir;
    std::filesystem::path cert = dir.path / "cert.pem";
    std::filesystem::path key = dir.path / "key.pem";
    bool made = false;

    Certificate() {
        const std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
            "/CN=download.mossbright.example -addext "
            "subjectAltName=DNS:download.mossbright.example,DNS:mossbright.example,DNS:www.mossbright.example,"
            "DNS:evil.example"
            " -keyout " + key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
        made = std::system(cmd.c_str()) == 0;
    }
};

// What one request gets: status line and headers are written first, then each body piece; a
// piece waits until the test lets it go. `stall` keeps the connection open and silent after the
// pieces until the client has gone; `delay` holds the whole answer back that long.
struct Reply {
    std::string head;
    std::vector<std::string> pieces;
    bool stall = false;
    std::chrono::milliseconds delay{0};
};

class TlsServer {
public:
    explicit TlsServer(const Certificate& cert) {
        // A client that has gone must fail the server's write, not end the test binary.
        std::signal(SIGPIPE, SIG_IGN);
        ctx_ = SSL_CTX_new(TLS_server_method());
        ok_ = ctx_ && SSL_CTX_use_certificate_file(ctx_, cert.cert.c_str(), SSL_FILETYPE_PEM) == 1 &&
              SSL_CTX_use_PrivateKey_file(ctx_, cert.key.c_str(), SSL_FILETYPE_PEM) == 1;
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ok_ = ok_ && ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(listen_, 8) == 0 && ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
        port_ = ntohs(addr.sin_port);
        if (ok_) thread_ = std::thread([this] { serve(); });
    }
    ~TlsServer() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        ::shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
        SSL_CTX_free(ctx_);
    }

    bool ok() const { return ok_; }
    int port() const { return port_; }

    // Replies by "host path".
    void on(const std::string& host_path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[host_path] = std::move(reply);
    }
    // Lets the next held piece go.
    void release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // The Authorization header of each request asked, in order; empty when it had none.
    std::vector<std::string> tokens() {
        std::lock_guard lock(mutex_);
        return tokens_;
    }

private:
    void serve() {
        for (;;) {
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) answer(ssl);
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ::close(fd);
        }
    }

    void answer(SSL* ssl) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) return;
            request.append(buf, size_t(n));
        }
        const size_t sp = request.find(' ');
        const std::string path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        std::string host;
        if (size_t h = request.find("\r\nHost: "); h != std::string::npos)
            host = request.substr(h + 8, request.find("\r\n", h + 8) - h - 8);
        for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
        Reply reply;
        std::string token;
        if (size_t a = request.find("\r\nAuthorization: "); a != std::string::npos)
            token = request.substr(a + 17, request.find("\r\n", a + 17) - a - 17);
        {
            std::lock_guard lock(mutex_);
            asked_.push_back(host + " " + path);
            tokens_.push_back(token);
            reply = replies_[host + " " + path];
        }
        if (reply.delay.count() > 0) {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, reply.delay, [&] { return done_; })) return;
        }
        if (SSL_write(ssl, reply.head.data(), int(reply.head.size())) <= 0) return;
        for (size_t i = 0; i < reply.pieces.size(); ++i) {
            if (i > 0) {
                std::unique_lock lock(mutex_);
                if (!changed_.wait_for(lock, 10s, [&] { return done_ || released_ > 0; }) || done_) return;
                --released_;
            }
            if (SSL_write(ssl, reply.pieces[i].data(), int(reply.pieces[i].size())) <= 0) return;
        }
        if (reply.stall) {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, 10s, [&] { return done_ || released_ > 0; });
        }
    }

    SSL_CTX* ctx_ = nullptr;
    bool ok_ = false;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> asked_;
    std::vector<std::string> tokens_;
    int released_ = 0;
    bool done_ = false;
};

std::string head(int status, const std::string& extra, size_t length) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + extra + "Content-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

struct Fixture {
    Certificate cert;
    TlsServer server{cert};

    std::unique_ptr<http::Client> client(http::Settings settings = wf::configure_update_client({})) {
        settings.test_ca_file = cert.cert.string();
        for (const std::string& host : wf::allowed_hosts())
            settings.test_connect_to.push_back(host + ":443:127.0.0.1:" + std::to_string(server.port()));
        // Were the client to go there, the server would be asked and would show it.
        for (const char* elsewhere : {"evil.example:443", "download.mossbright.example:80"})
            settings.test_connect_to.push_back(std::string(elsewhere) + ":127.0.0.1:" + std::to_string(server.port()));
        auto made = http::curl::make_curl_client(settings);
        EXPECT_TRUE(made);
        return made ? std::move(*made) : nullptr;
    }
};

struct Got {
    int status = 0;
    std::vector<std::string> pieces;
    std::function<void()> after_piece;

    http::Receiver receiver() {
        return {[this](int s) {
                    status = s;
                    return true;
                },
                [this](std::span<const uint8_t> p) {
                    pieces.emplace_back(p.begin(), p.end());
                    if (after_piece) after_piece();
                    return true;
                }};
    }
    std::string body() const {
        std::string all;
        for (const auto& p : pieces) all += p;
        return all;
    }
};

}  // namespace

TEST(CurlClient, FollowsAnAllowedRedirectAndStreamsTheBody) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    f.server.on("download.mossbright.example /packs/hop",
                {head(302, "Location: https://WWW.mossbright.example/packs/list\r\n", 5), {"moved"}});
    f.server.on("www.mossbright.example /packs/list", {head(200, "", 10), {"first", "later"}});
    auto client = f.client();
    ASSERT_TRUE(client);
    Got got;
    // The second piece leaves the server only after the first has reached us.
    got.after_piece = [&] { f.server.release(); };
    auto answer = client->get({"https://download.mossbright.example/packs/hop",
                               {{"Authorization", "Bearer t", true}}},
                              got.receiver());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.pieces, (std::vector<std::string>{"first", "later"}));
    EXPECT_EQ(f.server.asked(), (std::vector<std::string>{"download.mossbright.example /packs/hop",
                                                          "www.mossbright.example /packs/list"}));
}

TEST(CurlClient, AHeaderBoundToAHostGoesThereOnly) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    f.server.on("download.mossbright.example /a", {head(302, "Location: https://www.mossbright.example/b\r\n", 0), {}});
    f.server.on("www.mossbright.example /b", {head(302, "Location: https://mossbright.example/c\r\n", 0), {}});
    f.server.on("mossbright.example /c", {head(302, "Location: https://download.mossbright.example/d\r\n", 0), {}});
    f.server.on("download.mossbright.example /d", {head(200, "", 4), {"file"}});
    auto client = f.client();
    ASSERT_TRUE(client);
    Got got;
    auto answer = client->get({"https://download.mossbright.example/a",
                               {{"Authorization", "Bearer t", true, "download.mossbright.example"}, {"X-Any", "1"}}},
                              got.receiver());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(got.body(), "file");
    EXPECT_EQ(f.server.tokens(), (std::vector<std::string>{"Bearer t", "", "", "Bearer t"}));
}

TEST(CurlClient, ARedirectThePolicyStopsIsTheAnswer) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    f.server.on("download.mossbright.example /packs/list",
                {head(301, "Location: http://download.mossbright.example/packs/list\r\n", 5), {"moved"}});
    auto client = f.client();
    ASSERT_TRUE(client);
    Got got;
    auto answer = client->get({"https://download.mossbright.example/packs/list", {}}, got.receiver());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 301);
    EXPECT_EQ(got.body(), "moved");
    EXPECT_EQ(f.server.asked().size(), 1u);
}

TEST(CurlClient, AsksThePolicyWithTheResolvedTargetAndEveryVisitedAddress) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    for (int i = 1; i <= 6; ++i)
        f.server.on("download.mossbright.example /r" + std::to_string(i),
                    {head(302, "Location: /r" + std::to_string(i + 1) + "\r\n", 0), {}});
    std::vector<std::pair<std::string, size_t>> asked;
    http::Settings settings = wf::configure_update_client({});
    settings.redirect = [&](const http::Address& target, const std::vector<std::string>& visited) {
        asked.emplace_back(target.url, visited.size());
        EXPECT_EQ(visited.front(), "https://download.mossbright.example/r1");
        return wf::update_redirect_policy(target, visited);
    };
    auto client = f.client(settings);
    ASSERT_TRUE(client);
    Got got;
    auto answer = client->get({"https://download.mossbright.example/r1", {}}, got.receiver());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->status, 302);  // the fifth redirect answer
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0], (std::pair<std::string, size_t>{"https://download.mossbright.example/r2", 1}));
    EXPECT_EQ(asked[4], (std::pair<std::string, size_t>{"https://download.mossbright.example/r6", 5}));
    EXPECT_EQ(f.server.asked().size(), 5u);
}

// Each of these reads as an allowed address to a browser or as a sound address at first sight; the
// client must not carry the token anywhere the rule does not allow, so the redirect is the answer.
TEST(CurlClient, ARedirectTheConnectionWouldReadElsewhereIsTheAnswer) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    f.server.on("evil.example /x", {head(200, "", 6), {"leaked"}});
    f.server.on("download.mossbright.example /x", {head(200, "", 6), {"leaked"}});
    auto client = f.client();
    ASSERT_TRUE(client);
    for (const char* location : {"https://download.mossbright.example\\@evil.example/x",
                                 "https:/\\@download.mossbright.example/x", "https:@download.mossbright.example/x",
                                 "https://user:pw@download.mossbright.example/x", "https://@download.mossbright.example/x",
                                 "http://download.mossbright.example/x", "http://download.mossbright.example:80/x",
                                 "https://download.mossbright.example:443\\@evil.example/x"}) {
        f.server.on("download.mossbright.example /packs/list", {head(302, std::string("Location: ") + location + "\r\n", 5), {"moved"}});
        const size_t before = f.server.asked().size();
        Got got;
        auto answer = client->get({"https://download.mossbright.example/packs/list",
                                   {{"Authorization", "Bearer t", true}}},
                                  got.receiver());
        ASSERT_TRUE(answer) << location << ": " << answer.error();
        EXPECT_EQ(answer->status, 302) << location;
        EXPECT_EQ(got.body(), "moved") << location;
        EXPECT_EQ(f.server.asked().size(), before + 1) << location;
    }
}

TEST(CurlClient, SpeaksHttpsOnly) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    auto client = f.client();
    ASSERT_TRUE(client);
    Got got;
    auto answer = client->get({"http://download.mossbright.example/x", {}}, got.receiver());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL));
}

// Each hop alone is well within the limit; together they are not.
TEST(CurlClient, TheTotalTimeOutCoversEveryHop) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    // Each hop alone well inside the total, both together over it; the first hop's short wait
    // leaves a loaded machine room for the connection and handshake.
    f.server.on("download.mossbright.example /one", {head(302, "Location: /two\r\n", 0), {}, false, 200ms});
    f.server.on("download.mossbright.example /two", {head(200, "", 4), {"done"}, false, 1900ms});
    http::Settings settings = wf::configure_update_client({});
    settings.total_timeout = 2000ms;
    auto client = f.client(settings);
    ASSERT_TRUE(client);
    Got got;
    auto answer = client->get({"https://download.mossbright.example/one", {}}, got.receiver());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "total time-out");
    EXPECT_EQ(f.server.asked().size(), 2u);
    EXPECT_EQ(got.status, 0);
}

TEST(CurlClient, ABodyThatStopsDeliveringFailsAfterTheReadTimeOut) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    f.server.on("download.mossbright.example /slow", {head(200, "", 100), {"part"}, true});
    http::Settings settings = wf::configure_update_client({});
    settings.read_timeout = 300ms;
    auto client = f.client(settings);
    ASSERT_TRUE(client);
    Got got;
    auto answer = client->get({"https://download.mossbright.example/slow", {}}, got.receiver());
    f.server.release();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "read time-out");
    EXPECT_EQ(got.body(), "part");
}

TEST(CurlClient, AnUntrustedCertificateGetsNoAnswer) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    http::Settings settings = wf::configure_update_client({});
    settings.test_connect_to = {"download.mossbright.example:443:127.0.0.1:" + std::to_string(f.server.port())};
    auto client = http::curl::make_curl_client(settings);
    ASSERT_TRUE(client);
    Got got;
    EXPECT_FALSE((*client)->get({"https://download.mossbright.example/x", {}}, got.receiver()));
    EXPECT_EQ(got.status, 0);
}

// ---- Chunked answers ------------------------------------------------------------------------------

namespace {

const std::string kChunkedHead = "HTTP/1.1 200 X\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";

// A body in chunks of at most 5 bytes, then the last chunk with the trailer lines given (each
// ending "\r\n") and the empty line that ends them.
std::string chunked(const std::string& body, const std::string& trailers) {
    std::string out;
    for (size_t at = 0; at < body.size(); at += 5) {
        const std::string piece = body.substr(at, 5);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n" + trailers + "\r\n";
}

}  // namespace

TEST(CurlClient, AChunkedAnswerGivesItsStatusOnceWhateverItsTrailer) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    auto client = f.client();
    ASSERT_TRUE(client);
    // A trailer line of white space alone reads, as a header line, like the end of the headers.
    for (const char* trailers : {"", "X-Check: 1\r\n", " \r\n", "X-Check: 1\r\n\t\r\n"}) {
        SCOPED_TRACE(trailers);
        f.server.on("download.mossbright.example /c", {kChunkedHead, {chunked("the whole body", trailers)}});
        int statuses = 0;
        std::string body;
        http::Receiver receiver{[&](int) { return ++statuses, true; },
                                [&](std::span<const uint8_t> p) { return body.append(p.begin(), p.end()), true; }};
        auto answer = client->get({"https://download.mossbright.example/c", {}}, receiver);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->status, 200);
        EXPECT_FALSE(answer->stopped);
        EXPECT_EQ(statuses, 1);
        EXPECT_EQ(body, "the whole body");
    }
}

TEST(CurlClient, APackFileSentChunkedWithATrailerIsStoredInOneRequest) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    packfix::StoreOnDisk s;
    wf::PackStore& store = s.build();
    const std::string content = "a pet's model, sent in chunks";
    const wf::PackFile file{"body.glb",
                            wf::sha256_hex_of(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size())),
                            content.size()};
    const std::string address = wf::pack_base_address() + file.fingerprint;
    f.server.on("download.mossbright.example /packs/" + file.fingerprint,
                {kChunkedHead, {chunked(content, " \r\n")}});
    auto client = f.client();
    ASSERT_TRUE(client);
    EXPECT_EQ(wf::fetch_pack_file("tok", address, store, file, *client), wf::PackFileOutcome::Stored);
    EXPECT_TRUE(wf::pack_file_present(store, "dog-pug", file));
    EXPECT_EQ(f.server.asked().size(), 1u);
}

TEST(CurlClient, AnUpdatePackageSentChunkedWithATrailerArrivesWhole) {
    Fixture f;
    ASSERT_TRUE(f.cert.made && f.server.ok());
    const std::string package(100'000, 'p');
    f.server.on("download.mossbright.example /Wendlefox_1.0.44_linux-x86_64.tar.gz",
                {kChunkedHead, {chunked(package, " \r\n")}});
    auto platform = std::make_shared<updater::Platform>();
    platform->make_client = [&](const http::Settings& settings) -> updater::Result<std::unique_ptr<http::Client>> {
        auto made = f.client(settings);
        if (!made) return std::unexpected("no client");
        return made;
    };
    updater::Update update;
    update.url = "https://download.mossbright.example/Wendlefox_1.0.44_linux-x86_64.tar.gz";
    update.updater.platform = platform;
    update.updater.config.configure_client = &wf::configure_update_client;
    auto bytes = updater::download(update);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, package);
    EXPECT_EQ(f.server.asked().size(), 1u);
}
