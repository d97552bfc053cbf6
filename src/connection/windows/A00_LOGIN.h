#pragma once
// A00_LOGIN: the first window. It refuses a second copy of the program, finds the server's
// address, takes the user code and password, connects, asks the server whether the user may
// work on this machine, keeps the version in step, sets the clock, loads the reference catalog
// and hands the terminal over to the sale screen.

#include <QWidget>

#include <array>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zentavo {

struct Terminal;
class MDIForm1;
class TaqPing;

class A00_LOGIN : public QWidget {
    Q_OBJECT
public:
    A00_LOGIN(Terminal& terminal, MDIForm1& frame, QString executableName, QWidget* parent = nullptr);
    ~A00_LOGIN() override;

    // Builds the window, runs its Load, shows it in the frame and runs its Activate. Nothing is
    // shown when the Load ended the program.
    static void open(Terminal& terminal, MDIForm1& frame);

    QLabel* Label1;
    std::array<QLabel*, 4> lblLabels;
    QLineEdit* USUARIO;
    QLineEdit* Password;
    QLineEdit* Text1;
    QLineEdit* DATA;
    QLineEdit* Text99;
    QLineEdit* Text3;
    QPushButton* ENTER;
    QPushButton* Cancel;
    std::array<QRadioButton*, 2> Option3;
    QFrame* Frame2;

    // False when the Load found another running copy (the program is ending).
    bool Form_Load();
    void Form_Activate();
    void ENTER_Click();
    void Cancel_Click();
    void Label1_Click();
    void Text1_Change();
    void Text1_GotFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showMessage(const QString& text, int seconds);
    void setLabel(const QString& text);
    void setButtonsEnabled(bool enabled);
    void remember();
    // The steps of "Conectar" after the connection; false when the login stopped (the window
    // stays open) or the program ended.
    bool CONTROL_LOGIN();
    bool CONTROL_VERSION();
    void finishLogin();
    void endProgram();

    Terminal& terminal_;
    MDIForm1& frame_;
    QString executableName_;
    std::unique_ptr<TaqPing> taqPing_;
};

} // namespace zentavo
