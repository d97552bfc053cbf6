#pragma once
// TaqPing: the small window shown while PING_TIEMPO reconnects. Its upper line (Text2) shows
// the attempt; the lower one (Text1) tells the operator how to give up. Closing it by hand
// ends the program; the ping closes it quietly when the link is back.

#include "connection/ping.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace zentavo {

class TaqPing : public QWidget, public ReconnectionWindow {
    Q_OBJECT
public:
    explicit TaqPing(std::function<void()> endProgram, QWidget* parent = nullptr);

    void showReconnecting() override;
    void showAttempt(const QString& text) override;
    void closeReconnecting() override;

    QLineEdit* Text1;
    QLineEdit* Text2;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> endProgram_;
};

} // namespace zentavo
