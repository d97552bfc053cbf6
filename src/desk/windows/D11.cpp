/*
 * Builds the modal change dialog: four fields, of which only the paid amount (index 1) is
 * editable. "Aceptar" hands the entered text, the ticket total and the current state to the free
 * function OKButton_Click. That function returns the next state, whether to close, and the change
 * text. opener() wraps construction and exec() in a closure for the submission code.
 */
#include "desk/windows/D11.h"

#include "sale/submission_change.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zentavo {

namespace {

constexpr int TwipsPerPixel = 15;

// Integer division truncates; example: 5500 twips give 366 pixels and 4000 give 266.
int pixels(int twips) {
    return twips / TwipsPerPixel;
}

} // namespace

D11::D11(const ChangeWindowFacts& facts, const Regional& regional, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint),
      regional_(regional), total_(facts.total) {
    setWindowTitle(QString());
    setGeometry(pixels(3000), pixels(4000), pixels(5500), pixels(5500));
    // Fixed at 366 by 366 pixels, so the user cannot resize the dialog.
    setFixedSize(pixels(5500), pixels(5500));

    const std::array<QString, 4> labels = {QStringLiteral("TOTAL TICKET"), QStringLiteral("      PAGO CON "),
                                           QStringLiteral("           VUELTO"),
                                           QStringLiteral("TICKET-SERIAL")};
    auto* layout = new QGridLayout(this);
    for (size_t i = 0; i < Text1.size(); ++i) {
        Text1[i] = new QLineEdit(this);
        Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        // Total, change and ticket-serial are shown only; the operator types only the paid amount.
        Text1[i]->setReadOnly(i != 1);
        layout->addWidget(new QLabel(labels[i], this), static_cast<int>(i), 0);
        layout->addWidget(Text1[i], static_cast<int>(i), 1);
    }
    OKButton = new QPushButton(QStringLiteral("Aceptar"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    // Enter in the paid field presses "Aceptar".
    OKButton->setDefault(true);
    layout->addWidget(OKButton, 4, 0);
    layout->addWidget(CancelButton, 4, 1);

    Text1[0]->setText(D11_total(facts.total, regional));
    Text1[3]->setText(D11_ticketSerial(facts.WTicket, facts.WSerial));
    Text1[1]->setFocus();

    connect(OKButton, &QPushButton::clicked, this, &D11::OKButton_Click);
    // Esc closes the window as "Cancelar" does (QDialog::reject).
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void D11::OKButton_Click() {
    // Qualified, because inside this member the unqualified name would find D11::OKButton_Click
    // itself.
    const D11_Aceptar result = zentavo::OKButton_Click(state_, Text1[1]->text(), total_, regional_);
    state_ = result.state;
    // The state is stored first, so a later click continues from it; a close ends exec() with an
    // accepted result.
    if (result.closes) {
        accept();
        return;
    }
    Text1[2]->setText(result.Text1_2);
}

ChangeWindowOpener D11::opener(QWidget* parent, const Regional& regional) {
    // Regional is captured by reference, so it must outlive every use of the returned opener.
    return [parent, &regional](const ChangeWindowFacts& facts) {
        // Built on the stack; exec() blocks until the dialog closes, then the window is destroyed.
        D11 window(facts, regional, parent);
        window.exec();
    };
}

} // namespace zentavo
