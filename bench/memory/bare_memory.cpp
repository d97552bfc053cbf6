// The reference of the memory benchmark: a bare Qt Widgets program showing one empty window
// prints its resident memory once the window is shown.

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();
    QApplication::processEvents();
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) std::printf("bare Qt Widgets window: %ld kB\n", std::stol(line.substr(6)));
    return 0;
}
