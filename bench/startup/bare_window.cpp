// The references of the start-up benchmark: a bare Qt Widgets program showing one empty window,
// and (with --text) the same window with a menu bar and a line of text, which is what it takes
// Qt to load the system's font database, as any window showing text must.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QMainWindow window;
    window.setObjectName(QStringLiteral("bare"));
    if (text) {
        window.menuBar()->addMenu(QStringLiteral("&Archivo"));
        window.setCentralWidget(new QLabel(QStringLiteral("Usuario"), &window));
    }
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
