#pragma once
// A sale screen for the submission tests: it holds the ticket as A00_NewTak does and records
// every message it was asked to show.

#include "support/held_ticket.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace zentavo::testing {

class RecordingScreen : public testsupport::HeldTicket {
public:
    void showTicketTotal(const QString& text) override { TEXT3 = text; }
    void showStatusLine(const QString& text) override { Text22 << text; }
    void MUESTRA_AVISO(const QString& text, int seconds) override {
        Text99 << text;
        noticeSeconds.push_back(seconds);
    }
    void hideNotice() override { ++hidden; }
    void startBlinking() override { blinking = true; }
    void LIMPIA_TICKET() override {
        if (onEmpty) onEmpty();
        clearTicket();
        blinking = false;
        ++emptied;
    }

    QString TEXT3;
    QStringList Text22;
    QStringList Text99;
    std::vector<int> noticeSeconds;
    int hidden = 0;
    bool blinking = false;
    int emptied = 0;
    std::function<void()> onEmpty;
};

} // namespace zentavo::testing
