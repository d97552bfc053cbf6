#pragma once
// D11: the change window shown after a printed ticket when cash control is on. The operator
// types what the customer paid; "Aceptar" shows the change, a second "Aceptar" closes.

#include "connection/formats.h"
#include "sale/submission_flow.h"

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;

namespace zentavo {

class D11 : public QDialog {
    Q_OBJECT
public:
    D11(const ChangeWindowFacts& facts, const Regional& regional, QWidget* parent = nullptr);

    // What the submission calls to show the window modally over `parent`.
    static ChangeWindowOpener opener(QWidget* parent, const Regional& regional);

    // Text1(0) total, Text1(1) amount paid, Text1(2) change, Text1(3) ticket-serial.
    std::array<QLineEdit*, 4> Text1{};
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void OKButton_Click();

    const Regional& regional_;
    double total_;
    int state_ = 0; // 0 before the change was shown, 1 after
};

} // namespace zentavo
