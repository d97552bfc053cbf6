#pragma once
// What a desk needs to sell without windows: the sale screen as a plain object, and the draws of
// the demo catalog it sells on. Shared by the load driver and the memory benchmark.

#include "support/held_ticket.h"

#include "connection/formats.h"
#include "sale/submission_records.h"

#include <array>
#include <vector>

namespace zentavo::load {

// The animal products of the demo catalog (group 1, animal set 1: numbers 01 to 36), in the
// order their draws are numbered: five draws each, the first at 10 a.m. (closed at the
// demo's 10:00).
constexpr std::array<int, 7> AnimalProducts = {1, 2, 3, 6, 9, 11, 17};
constexpr int DrawsPerProduct = 5;
constexpr int AnimalNumbers = 36;

// The sale screen without a window, counting the submissions that failed on the link and the
// answers that accepted nothing.
class HeadlessScreen : public testsupport::HeldTicket {
public:
    void showTicketTotal(const QString&) override {}
    void showStatusLine(const QString& text) override {
        if (text == avisos_envio::ErrorValidando) ++failedSubmissions;
        if (text == avisos_envio::SinCupoEstado) ++nothingAccepted;
    }
    void MUESTRA_AVISO(const QString&, int) override {}
    void hideNotice() override {}
    void startBlinking() override { blinking = true; }
    void LIMPIA_TICKET() override {
        clearTicket();
        blinking = false;
    }

    // An animal of set 1 on a draw of group 1.
    void addPlay(int draw, int number, double amount) {
        const QString code = Format(number, QStringLiteral("00"));
        HeldTicket::addPlay(1, draw, code, code, amount);
    }

    bool blinking = false;
    int failedSubmissions = 0;
    int nothingAccepted = 0;
};

} // namespace zentavo::load
