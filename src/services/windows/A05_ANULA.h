#pragma once
// A05_ANULA: cancels a ticket of today sold at this cash desk, within the minutes allowed and
// while none of its lotteries has closed.

#include "services/ticket_cancellation.h"
#include "services/windows/service_window.h"

#include <optional>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zentavo {

class A05_ANULA : public ServiceWindow {
    Q_OBJECT
public:
    A05_ANULA(Terminal& terminal, StatusLineWriter statusLine, QWidget* parent = nullptr);

    void Form_Activate() override;

    QLineEdit* Text5;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLineEdit* Text4;
    QTableWidget* grid;
    QPushButton* ACTUALIZAR;
    QPushButton* salir;

    void Text1_Enter();
    // A ticket code scanned (or typed) into the ticket field: its number, looked up as typed.
    void TicketCode_Enter(const TicketCode& code);
    void Text1_Change();
    void ACTUALIZAR_Click();

private:
    void BUSCA_ANULACION(qint32 ticket);
    void LISTA_ANULACION(qint32 ticket);
    void LIMPIA_ANULACION();

    StatusLineWriter statusLine_;
    QString today_;
    int activationMinute_ = 0;
    std::optional<qint32> listed_; // the ticket whose plays are listed
    double listedTotal_ = 0;       // and their total, for the desk journal
};

} // namespace zentavo
