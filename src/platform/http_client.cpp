/*
 * NetworkHttpClient does a blocking GET inside a local event loop, with a transfer timeout, and
 * returns the body only on success. FakeHttpClient logs every URL and answers from its map.
 */
#include "platform/http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace zentavo {

std::optional<QString> NetworkHttpClient::getText(const QUrl& url) {
    // Other schemes are rejected before any network object is made.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return std::nullopt;
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    QNetworkReply* reply = network.get(request); // owned by `network`
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop runs only while the reply is unfinished; an already finished reply would send no
    // further finished signal to end it.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (reply->error() != QNetworkReply::NoError) return std::nullopt;
    return QString::fromUtf8(reply->readAll());
}

std::optional<QString> FakeHttpClient::getText(const QUrl& url) {
    requested.append(url);
    if (!answers.contains(url)) return std::nullopt;
    // The contains() check tells an unknown URL apart from one mapped to empty text.
    return answers.value(url);
}

} // namespace zentavo
