#pragma once
// A04_PAGA: pays a winning ticket of this cash desk or of another desk of the same agency.

#include "services/ticket_payment.h"
#include "services/windows/service_window.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zentavo {

class A04_PAGA : public ServiceWindow {
    Q_OBJECT
public:
    A04_PAGA(Terminal& terminal, StatusLineWriter statusLine, QWidget* parent = nullptr);

    void Form_Activate() override;

    QLineEdit* Text11;
    QPushButton* otra;
    QLineEdit* Text5;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text10;
    QLineEdit* Text4;
    QLabel* Label4;
    QLineEdit* Text9;
    QLabel* Label9;
    QTableWidget* grid;
    QPushButton* ACTUALIZAR;
    QPushButton* SALIR;

    void otra_Click();
    void Text11_Enter();
    void Text5_Enter();
    void Text1_Enter();
    // A ticket code scanned (or typed) into the desk, ticket or serial field: the three fields
    // are filled from it and looked up as Enter in the serial field does.
    void TicketCode_Enter(const TicketCode& code);
    void ACTUALIZAR_Click();

private:
    // The ticket that passed every check, paid by "Actualizar Pago".
    struct Payable {
        QString deskUser;
        QString sellingDesk;
        qint32 ticket = 0;
        QString ticketDate;
        double prize = 0;
    };

    void CONSULTA_PAGO(qint32 ticket, const QString& deskUser, const QString& sellingDesk);
    void LIMPIA_PAGO();
    void journalPayment(const Payable& paid, const QString& outcome, const QString& reason = {});
    void hidePayment();
    void showLookup(const payment::Lookup& lookup);

    StatusLineWriter statusLine_;
    qint16 ownDesk_ = 0;
    std::optional<Payable> payable_;
};

} // namespace zentavo
