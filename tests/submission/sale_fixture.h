#pragma once
// A demo desk logged in on the embedded central server, seen through a Terminal whose files
// live in a temporary folder (C: and the ports mapped there) and whose printer is a fake or
// a PDF file, with a recording sale screen and a submission flow on it.

#include "recording_screen.h"

#include "support/terminal_fixture.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"
#include "platform/windows/qt_printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace zentavo::testing {

// The random source, with the bounds the terminal asked for.
class RecordingRandom : public RandomSource {
public:
    int between(int low, int high) override {
        asked = {low, high};
        return answer;
    }
    std::pair<int, int> asked{};
    int answer = 4321;
};

// The fake printer, with a hook that runs when a document is sent.
class HookedPrinter : public FakePrinter {
public:
    bool endDoc() override {
        if (onEndDoc) onEndDoc();
        return FakePrinter::endDoc();
    }
    std::function<void()> onEndDoc;
};

inline PathSettings folderPaths(const QString& folder) {
    PathSettings paths = testsupport::TerminalFixture::driveC(folder);
    paths.devices.insert(QStringLiteral("COM2"), QDir(folder).filePath(QStringLiteral("COM2.dev")));
    return paths;
}

inline InstallationSettings withTextTicketCode(InstallationSettings settings, TextTicketCode code) {
    settings.textTicketCode = code;
    return settings;
}

class SaleFixture {
public:
    explicit SaleFixture(Printer* printer = nullptr, TextTicketCode textTicketCode = TextTicketCode::Off)
        : paths(folderPaths(dir.path())), files(paths),
          platform(login.fake.with({.files = &files,
                                    .printer = printer ? printer : &fakePrinter,
                                    .random = &random,
                                    .paths = &paths})),
          terminal(platform, withTextTicketCode(testsupport::TerminalFixture::demoSettings(), textTicketCode)) {
        login.loginAs();
        login.handOverTo(terminal);
        testsupport::printTicketsToFile(settings());
    }

    CatalogSettings& settings() { return terminal.catalog->settings; }

    // The system printer fails the ticket and the link goes down with it, so that the ticket
    // can be neither printed nor cancelled.
    void printerFailsAndLinkDrops() {
        settings().WPuerto = QStringLiteral("WINDOW");
        fakePrinter.available = false;
        fakePrinter.onEndDoc = [this] { central.stop(); };
    }
    const std::vector<Message>& shown() const { return login.fake.messageBoxes.shown(); }

    // A file of the C: folder, or nothing when it was not written.
    std::optional<QByteArray> fileOnC(const QString& name) const {
        QFile file(QDir(dir.path()).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }

    // One number from the sales database.
    double number(const std::string& sql) {
        const banca::Value v = central.admin().select(sql).rows.at(0).at(0);
        if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&v)) return *d;
        return 0;
    }
    std::string text(const std::string& sql) {
        const banca::Value v = central.admin().select(sql).rows.at(0).at(0);
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
        return {};
    }
    int callsOf(const QString& procedure) const {
        int count = 0;
        for (const QString& line : central.statementLog())
            if (line.contains(procedure, Qt::CaseInsensitive)) ++count;
        return count;
    }

    testsupport::EmbeddedCentral central;
    testsupport::TerminalFixture login{central};
    QTemporaryDir dir;
    PathMap paths;
    LocalFiles files;
    HookedPrinter fakePrinter;
    RecordingRandom random;
    Platform platform;
    Terminal terminal;
    RecordingScreen screen;
    std::vector<ChangeWindowFacts> changeWindows;
    SubmissionFlow flow{terminal, screen, [this](const ChangeWindowFacts& f) { changeWindows.push_back(f); }};
};

} // namespace zentavo::testing
