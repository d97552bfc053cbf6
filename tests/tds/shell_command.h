#pragma once
// Runs a command line through the shell and gives its standard output; `status` is what pclose
// says of it (-1 when it could not be started).

#include <array>
#include <cstdio>
#include <string>

namespace testing_tds {

inline std::string run(const std::string& command, int& status) {
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 512> buf{};
    while (p && std::fgets(buf.data(), buf.size(), p))
        out += buf.data();
    status = p ? pclose(p) : -1;
    return out;
}

} // namespace testing_tds
