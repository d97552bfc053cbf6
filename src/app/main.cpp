#include "zentavo_version.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("zentavo %s\n", ZENTAVO_VERSION_TEXT);
    return 0;
}
