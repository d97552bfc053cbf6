#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("zentavo-banca: the embedded central server (under construction)");
            return 0;
        }
    }
    std::fputs("zentavo-banca: not built yet\n", stderr);
    return 1;
}
