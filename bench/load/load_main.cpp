// The load driver from the command line:
//   load_bench [--terminals K] [--tickets N] [--plays P] [--room R] [--seed S]
//              [--print-failures per-mille] [--lost-answers per-mille]
//              [--server-process] [--kill-every ms] [--freeze-every ms] [--max-freeze ms] [--restart]
//              [--own-tickets N] [--house-desks K] [--house-tickets N] [--window W]
// Prints the figures and the invariant report; the exit status is 0 when every invariant holds.

#include "load_driver.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    zentavo::load::LoadOptions options;
    for (int i = 1; i < argc; i += 2) {
        const char* name = argv[i];
        if (!std::strcmp(name, "--server-process") || !std::strcmp(name, "--restart")) {
            if (!std::strcmp(name, "--restart")) options.restart = true;
            else options.serverProcess = true;
            --i;
            continue;
        }
        if (i + 1 == argc) {
            std::cerr << name << " needs a value\n";
            return 2;
        }
        const char* value = argv[i + 1];
        if (!std::strcmp(name, "--terminals")) options.terminals = std::atoi(value);
        else if (!std::strcmp(name, "--tickets")) options.ticketsEach = std::atoi(value);
        else if (!std::strcmp(name, "--plays")) options.playsPerTicket = std::atoi(value);
        else if (!std::strcmp(name, "--room")) options.roomPerNumber = std::atof(value);
        else if (!std::strcmp(name, "--print-failures")) options.printFailuresPerMille = std::atoi(value);
        else if (!std::strcmp(name, "--lost-answers")) options.lostAnswersPerMille = std::atoi(value);
        else if (!std::strcmp(name, "--kill-every")) options.killEveryMs = std::atoi(value);
        else if (!std::strcmp(name, "--freeze-every")) options.freezeEveryMs = std::atoi(value);
        else if (!std::strcmp(name, "--max-freeze")) options.maxFreezeMs = std::atoi(value);
        else if (!std::strcmp(name, "--own-tickets")) options.ownTicketsBefore = std::atoi(value);
        else if (!std::strcmp(name, "--house-desks")) options.houseDesks = std::atoi(value);
        else if (!std::strcmp(name, "--house-tickets")) options.houseTicketsEach = std::atoi(value);
        else if (!std::strcmp(name, "--window")) options.window = std::atoi(value);
        else if (!std::strcmp(name, "--seed")) options.seed = static_cast<unsigned>(std::atoi(value));
        else {
            std::cerr << "unknown option " << name << "\n";
            return 2;
        }
    }
    try {
        const zentavo::load::LoadResult result = zentavo::load::runLoad(options);
        std::cout << zentavo::load::describe(options, result);
        return result.invariants.ok() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "load run failed: " << e.what() << "\n";
        return 1;
    }
}
