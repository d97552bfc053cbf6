#pragma once
// A32_DUPLICA: copies the plays of an earlier ticket into the ticket the sale screen is building.
// Shown modally by the sale screen over a DuplicationExchange (see play_duplication.h).

#include "services/play_duplication.h"
#include "services/windows/service_window.h"

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;

namespace zentavo {

class A32_DUPLICA : public ServiceWindow {
    Q_OBJECT
public:
    A32_DUPLICA(Terminal& terminal, duplication::DuplicationExchange& exchange, QWidget* parent = nullptr);

    void Form_Activate() override;

    QLineEdit* Text1;
    QLineEdit* Text11;
    QPushButton* otra;
    QPushButton* SALIR;
    QGroupBox* Frame2;
    QPushButton* nEXT_SORTEO;
    QPushButton* DUP_IGUAL;
    QListWidget* List1;
    QListWidget* list3;
    std::array<QCheckBox*, 4> TURNO{}; // 1 "am", 2 "tm", 3 "pm"
    QPushButton* ADELANTE;
    QTableWidget* GRID2;
    QPushButton* borra;
    QLineEdit* Textm;
    QPushButton* PROCESA;

    void Text1_Enter();
    // A ticket code scanned (or typed) into the ticket or desk field: its desk and number, looked
    // up as Enter in the ticket field does.
    void TicketCode_Enter(const TicketCode& code);
    void otra_Click();
    void TURNO_Click();
    void List1_ItemCheck(QListWidgetItem* item);
    void list3_ItemCheck(QListWidgetItem* item);
    void DUP_IGUAL_Click();
    void nEXT_SORTEO_Click();
    void ADELANTE_Click();
    void borra_Click();
    void PROCESA_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LISTA_SORTEOS();
    void showNewPlays();
    std::array<bool, 4> ticked() const;

    duplication::DuplicationExchange& exchange_;
    duplication::Duplication rules_;
    bool initialised_ = false;
    bool checking_ = false; // a tick being undone by the window itself
};

// Shows the duplication window modally over the exchange.
void showDuplication(Terminal& terminal, duplication::DuplicationExchange& exchange, QWidget* parent);

// DUPLICA_JUGADAS (the sale screen's D key and "Dup"): the open draws from the sale screen, the
// window, and the accepted plays appended to the sale screen's ticket.
void DUPLICA_JUGADAS(Terminal& terminal, duplication::DuplicationHost& saleScreen, QWidget* parent);

} // namespace zentavo
