#pragma once
// The ticket-service windows against the embedded central server: desk 00010101 logged in on
// 11/12/2026 at 10:00, tickets written straight into the plays table.

#include "support/terminal_fixture.h"

#include "catalog/catalog.h"
#include "connection/gateway.h"
#include "services/windows/service_window.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace zentavo::servicestest {

struct ServicesWindows : ::testing::Test {
    testsupport::EmbeddedCentral central;
    testsupport::TerminalFixture t{central};
    QStringList statusLines;

    void SetUp() override { t.loginAs(); }

    StatusLineWriter statusLine() {
        return [this](const QString& text) { statusLines << text; };
    }

    // One play of a ticket, as the server stores it.
    static banca::contract::PlayRow play(std::int64_t ticket, const std::string& fecha,
                                         const std::string& loteria, const std::string& numero, double monto,
                                         double premio = 0, int status = 0,
                                         const std::string& usuario = "00010101", int secuencia = 1) {
        banca::contract::PlayRow p;
        p.fecha = fecha;
        p.usuario = usuario;
        p.ticket = ticket;
        p.serial = 77;
        p.loteria = loteria;
        p.numero = numero;
        p.monto = monto;
        p.premio = premio;
        p.status = status;
        p.secuencia = secuencia;
        return p;
    }
    void write(const banca::contract::PlayRow& p) { central.admin().writePlay(p); }

    std::string serverText(const std::string& sql) {
        const banca::ResultSet rs = central.admin().select(sql);
        if (rs.rows.empty()) return {};
        const banca::Value& v = rs.rows[0][0];
        if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
        if (const auto* text = std::get_if<std::string>(&v)) return *text;
        return {};
    }

    QStringList messages() const {
        QStringList texts;
        for (const Message& m : t.fake.messageBoxes.shown())
            texts << m.text;
        return texts;
    }

    static void enter(QLineEdit* field, const QString& text) {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

} // namespace zentavo::servicestest
