#pragma once
// DB_08: the confirmation before a message is deleted. "SI" sets WRespuesta true, "NO" (or Esc)
// false; both close it.

#include <QDialog>

class QLabel;
class QPushButton;

namespace zentavo {
struct Terminal;
}

namespace zentavo::messages {

class DB_08 : public QDialog {
    Q_OBJECT
public:
    explicit DB_08(Terminal& terminal, QWidget* parent = nullptr);

    QLabel* Label1;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    void OKButton_Click();
    void CancelButton_Click();
    void reject() override;

private:
    Terminal& terminal_;
};

} // namespace zentavo::messages
