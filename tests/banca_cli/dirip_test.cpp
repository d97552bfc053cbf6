// The DirIP endpoint through raw sockets: a slow client holds up nobody, a request that never
// ends is cut off, and clients beyond the cap are turned away at once.
#include "dirip.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace banca::testing {
namespace {

using namespace std::chrono_literals;
using app::DirIpEndpoint;

constexpr const char* kRequest = "GET /DirIP.txt HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";

class Client {
public:
    explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool connected() const { return connected_; }
    void send(const std::string& text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // True when something (or the end) is there to read within `wait`.
    bool answered(std::chrono::milliseconds wait = 0ms) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
    }
    // Everything up to the server's close (at most 10 s).
    std::string reply() {
        std::string all;
        char buffer[512];
        while (answered(10s)) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST(DirIp, ASlowClientDelaysNobody) {
    DirIpEndpoint endpoint(0, "10.0.0.7", {.requestTime = 20s, .maxClients = 8});
    Client slow(endpoint.port());
    ASSERT_TRUE(slow.connected());
    slow.send("GET /Di"); // and then it dawdles

    // Others come and go while it dawdles, one after another and side by side.
    for (int round = 0; round < 3; ++round) {
        Client a(endpoint.port()), b(endpoint.port());
        b.send(kRequest);
        a.send(kRequest);
        const std::string replyA = a.reply(), replyB = b.reply();
        EXPECT_NE(replyA.find("200 OK"), std::string::npos) << replyA;
        EXPECT_TRUE(replyA.ends_with("\r\n\r\n10.0.0.7")) << replyA;
        EXPECT_NE(replyB.find("200 OK"), std::string::npos) << replyB;
    }
    EXPECT_FALSE(slow.answered()) << "the slow client is still being waited for";
    slow.send("rIP.txt HTTP/1.0\r\n\r\n");
    EXPECT_NE(slow.reply().find("10.0.0.7"), std::string::npos);
}

TEST(DirIp, RequestTimeLimitAndClientCap) {
    DirIpEndpoint endpoint(0, "10.0.0.7", {.requestTime = 2s, .maxClients = 2});
    Client silent1(endpoint.port()), silent2(endpoint.port());
    ASSERT_TRUE(silent1.connected() && silent2.connected());
    silent1.send("G");
    silent2.send("G");
    // Both slots are taken by clients that send nothing more: the next one is turned away at once.
    std::string turnedAway;
    for (int attempt = 0; attempt < 50 && turnedAway.find("503") == std::string::npos; ++attempt) {
        Client third(endpoint.port());
        third.send(kRequest);
        turnedAway = third.reply();
    }
    EXPECT_NE(turnedAway.find("503 Service Unavailable"), std::string::npos) << turnedAway;
    // The silent ones are cut off at the time limit; then the slots are free again.
    const std::string cut1 = silent1.reply(), cut2 = silent2.reply();
    EXPECT_NE(cut1.find("408 Request Timeout"), std::string::npos) << cut1;
    EXPECT_NE(cut2.find("408 Request Timeout"), std::string::npos) << cut2;
    std::string answer;
    for (int attempt = 0; attempt < 50 && answer.find("200 OK") == std::string::npos; ++attempt) {
        Client next(endpoint.port());
        next.send(kRequest);
        answer = next.reply();
    }
    EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
}

TEST(DirIp, AnswersOnlyTheAddressFile) {
    DirIpEndpoint endpoint(0, "10.0.0.7");
    struct Case {
        const char* request;
        const char* status;
    };
    for (const Case& c : {Case{"GET /DirIP.txt HTTP/1.1\r\nHost: x\r\n\r\n", "200 OK"},
                          Case{"GET /dirip.txt HTTP/1.0\r\n\r\n", "200 OK"},
                          Case{"GET /etc/passwd HTTP/1.0\r\n\r\n", "404 Not Found"},
                          Case{"POST /DirIP.txt HTTP/1.0\r\n\r\n", "405 Method Not Allowed"}}) {
        Client client(endpoint.port());
        client.send(c.request);
        EXPECT_NE(client.reply().find(c.status), std::string::npos) << c.request;
    }
}

} // namespace
} // namespace banca::testing
