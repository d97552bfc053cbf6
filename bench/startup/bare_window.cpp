// The reference of the start-up benchmark: a bare Qt Widgets program showing one empty window.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("bare"));
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
