/*
 * Checks the sale's change window: the total and ticket-serial texts, and the accept button. On
 * the first press it shows the change owed; on a later press, or on an empty or unreadable amount,
 * it closes the window.
 */
#include "sale/submission_change.h"

#include <gtest/gtest.h>

using namespace zentavo;

TEST(D11, Texts) {
    EXPECT_EQ(D11_total(1500), "1.500");
    EXPECT_EQ(D11_total(0), "0");
    EXPECT_EQ(D11_ticketSerial(1234, 87), "1234-87");
}

// Each case gives the state before the press, the typed amount, the sale total, whether the window
// closes and the change text; 10000 against 1500 leaves 8500, shown as "8.500".
TEST(D11, Aceptar) {
    struct Case {
        int state;
        QString paid;
        double total;
        bool closes;
        QString change;
    };
    const std::vector<Case> cases = {
        {0, "2000", 1500, false, "500"},
        {0, "1200", 1500, false, "-300"},
        {0, "2.000", 1500, false, "500"},   // regional thousands separator
        {0, "2000,75", 1500, false, "500"}, // the whole part of the amount paid
        {0, "10000", 1500, false, "8.500"},
        {1, "2000", 1500, true, ""}, // the second press closes
        {0, "", 1500, true, ""},
        {0, "dos mil", 1500, true, ""},
    };
    for (const Case& c : cases) {
        const D11_Aceptar press = OKButton_Click(c.state, c.paid, c.total);
        EXPECT_EQ(press.closes, c.closes) << c.paid.toStdString();
        EXPECT_EQ(press.Text1_2, c.change) << c.paid.toStdString();
        // A press that shows change moves to state 1, so the next press takes the closing case.
        if (!press.closes) {
            EXPECT_EQ(press.state, 1);
        }
    }
}
