#pragma once
// Fetching one small text file over HTTP or HTTPS (the server-address lookup).

#include <QMap>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

namespace zentavo {

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // The body of a successful GET as text; none on any failure (no answer within the time
    // limit, an HTTP error status, a certificate that does not check out, a scheme other than
    // http or https).
    virtual std::optional<QString> getText(const QUrl& url) = 0;
};

// Waits for the answer in a local event loop that leaves out the operator's keys and clicks, so
// the window behaves as during any other blocking step; repaints and timers still run.
class NetworkHttpClient : public HttpClient {
public:
    explicit NetworkHttpClient(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    std::optional<QString> getText(const QUrl& url) override;

private:
    std::chrono::milliseconds timeout_;
};

// For tests: answers by URL; an unknown URL fails.
class FakeHttpClient : public HttpClient {
public:
    std::optional<QString> getText(const QUrl& url) override;
    QMap<QUrl, QString> answers;
    QList<QUrl> requested;
};

} // namespace zentavo
