#pragma once
// A31_TICKET: one ticket in full, as chosen by the window that opens it (TerminalState::WDetalle).

#include "services/ticket_detail.h"
#include "services/windows/service_window.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zentavo {

class A31_TICKET : public ServiceWindow {
    Q_OBJECT
public:
    explicit A31_TICKET(Terminal& terminal, QWidget* parent = nullptr);

    void Form_Activate() override;

    std::array<QLineEdit*, 9> Text1{};
    std::array<QLabel*, 11> Label2{}; // 8, 9 and 10 are used
    QTableWidget* GRID;
    std::array<QLabel*, 5> footer{}; // footers of columns 3 and 4
    QPushButton* Command1;

    void Text1_0_Enter();
    // A ticket code scanned (or typed) into the ticket field: its date, desk and number become
    // the selection, and the ticket is shown as for a typed number.
    void TicketCode_Enter(const TicketCode& code);

private:
    void MUESTRA_TICKET();
    void clearWindow();
};

} // namespace zentavo
