#pragma once
// TAQ20: the calendar of the main menu, on the server's date. Esc closes it.

#include <QWidget>

class QCalendarWidget;

namespace zentavo {

struct Terminal;

class TAQ20 : public QWidget {
    Q_OBJECT
public:
    explicit TAQ20(const Terminal& terminal, QWidget* parent = nullptr);

    QCalendarWidget* calendario = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zentavo
