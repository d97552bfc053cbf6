/*
 * Tests InstallationSettings::load, which reads an INI file into typed settings, along with the
 * Terminal built over those settings. The second argument to load says whether the file was named
 * explicitly: if so a missing or faulty file throws InstallationSettingsError, otherwise a missing
 * file gives defaults. A file holding the database password or the master code must be readable
 * and writable by its owner alone. Each test writes its file into a fresh temporary folder through
 * write.
 */
#include "connection/installation_settings.h"
#include "connection/terminal.h"
#include "platform/fake_platform.h"
#include "qt_printing.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zentavo;

namespace {

class InstallationSettingsTest : public testing::Test {
protected:
    // Overwrites zentavo.ini and sets its permissions after closing, so the mode under test is in
    // place before load reads the file. The default mode is owner read and write, which load
    // accepts for secrets.
    QString write(const QByteArray& content,
                  QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
        const QString path = folder.filePath("zentavo.ini");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        file.close();
        file.setPermissions(mode);
        return path;
    }

    QTemporaryDir folder;
};

// Checks the built-in regional defaults: a dot for thousands, a comma for decimals, a.m. and p.m.,
// and the default names. Index 5 being sábado means index 0 is Monday.
void expectVenezuelanSpanish(const Regional& regional) {
    const Regional& defaults = Regional::defaults();
    EXPECT_EQ(regional.thousandsSeparator, ".");
    EXPECT_EQ(regional.decimalSeparator, ",");
    EXPECT_EQ(regional.amMarker, "a.m.");
    EXPECT_EQ(regional.pmMarker, "p.m.");
    EXPECT_EQ(regional.dayNames, defaults.dayNames);
    EXPECT_EQ(regional.monthNames, defaults.monthNames);
    EXPECT_EQ(regional.dayNames[5], "sábado");
}

constexpr QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

TEST_F(InstallationSettingsTest, ReadsEveryKey) {
    // Drive and device keys come back upper-case whatever case they were written in. Quoted values
    // lose their quotes and keep their commas and semicolons, and day names are split on commas
    // with the surrounding spaces dropped.
    const QString path = write(R"([database]
user=terminal_login
password="pa;ss,word"
driver=ODBC Driver 18 for SQL Server
encryption=require

[server]
default_address=10.20.30.40
lookup_url=https://lookup.example.net/zentavo/

[login]
master_code=M7
second_code=s2
second_code_prefix=99

[drives]
C=/srv/zentavo/c
d=/srv/zentavo/d

[devices]
LPT1=/dev/usb/lp0
com1=/dev/ttyS0

[programs]
updater=/opt/zentavo/update
calculator=gnome-calculator
viewer=xdg-open

[clock]
set_system_clock=false

[printing]
ticket_code=ESCPOS
folder_without_queue=C:/IMPRESORA

[journal]
keep_days=30

[regional]
thousands_separator=,
decimal_separator="."
am_marker=AM
pm_marker=PM
day_names=Mon, Tue, Wed, Thu, Fri, Sat, Sun
month_names=Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec
)");

    // true: the file was named explicitly, so any problem in it throws.
    const InstallationSettings settings = InstallationSettings::load(path, true);

    EXPECT_EQ(settings.databaseUser, "terminal_login");
    EXPECT_EQ(settings.databasePassword, "pa;ss,word");
    EXPECT_EQ(settings.odbcDriver, "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(settings.encryption, Encryption::Require);
    EXPECT_EQ(settings.defaultServerAddress, "10.20.30.40");
    EXPECT_EQ(settings.lookupUrl, "https://lookup.example.net/zentavo/");
    EXPECT_EQ(settings.masterCode, "M7");
    EXPECT_EQ(settings.secondCode, "s2");
    EXPECT_EQ(settings.secondCodePrefix, "99");
    // Drive paths are expected exactly as written, with nothing appended.
    PathSettings paths;
    paths.drives = {{"C", "/srv/zentavo/c"}, {"D", "/srv/zentavo/d"}};
    paths.devices = {{"LPT1", "/dev/usb/lp0"}, {"COM1", "/dev/ttyS0"}};
    paths.updater = "/opt/zentavo/update";
    paths.calculator = "gnome-calculator";
    paths.viewer = "xdg-open";
    EXPECT_EQ(settings.paths, paths);
    EXPECT_FALSE(settings.setSystemClock);
    EXPECT_EQ(settings.textTicketCode, TextTicketCode::EscPos);
    EXPECT_EQ(settings.printFolderWithoutQueue, "C:/IMPRESORA");
    EXPECT_EQ(settings.journalKeepDays, 30);
    EXPECT_EQ(settings.regional.thousandsSeparator, ",");
    EXPECT_EQ(settings.regional.decimalSeparator, ".");
    EXPECT_EQ(settings.regional.amMarker, "AM");
    EXPECT_EQ(settings.regional.pmMarker, "PM");
    EXPECT_EQ(settings.regional.dayNames,
              (std::array<QString, 7>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    EXPECT_EQ(settings.regional.monthNames.at(11), "Dec");
}

TEST_F(InstallationSettingsTest, MissingFileGivesDefaultsUnlessNamedOnTheCommandLine) {
    const QString path = folder.filePath("absent.ini");
    // false: the file may be absent, and defaults are used for every key.
    const InstallationSettings settings = InstallationSettings::load(path, false);

    EXPECT_TRUE(settings.databasePassword.isEmpty());
    EXPECT_EQ(settings.odbcDriver, "FreeTDS");
    EXPECT_EQ(settings.encryption, Encryption::Request);
    EXPECT_TRUE(settings.setSystemClock);
    EXPECT_EQ(settings.textTicketCode, TextTicketCode::Off);
    EXPECT_TRUE(settings.printFolderWithoutQueue.isEmpty());
    EXPECT_EQ(settings.journalKeepDays, 90);
    expectVenezuelanSpanish(settings.regional);
    EXPECT_FALSE(settings.paths.drives.value("C").isEmpty());

    // The same absent path, named explicitly, throws instead.
    EXPECT_THROW(InstallationSettings::load(path, true), InstallationSettingsError);
}

// Group or other access of any kind to a file holding password or master_code is refused. A file
// with only a user name holds no secret, so open modes pass. The error names the chmod command for
// the path and never the password itself.
TEST_F(InstallationSettingsTest, RefusesSecretsOthersCanOpen) {
    using P = QFileDevice;
    struct Case {
        QByteArray content;
        QFileDevice::Permissions mode;
        bool refused;
    };
    const Case cases[] = {
        {"[database]\npassword=Sup3rS3cret\n", owner | P::ReadGroup | P::ReadOther, true},
        {"[database]\npassword=Sup3rS3cret\n", owner | P::ReadGroup, true},
        {"[database]\npassword=Sup3rS3cret\n", owner | P::WriteOther, true},
        {"[login]\nmaster_code=M7\n", owner | P::ReadOther, true},
        {"[database]\npassword=Sup3rS3cret\n", owner, false},
        {"[database]\npassword=Sup3rS3cret\n", P::ReadOwner, false},
        {"[database]\nuser=terminal_login\n", owner | P::ReadGroup | P::ReadOther, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.content.toStdString() + " mode " + std::to_string(test.mode.toInt()));
        const QString path = write(test.content, test.mode);
        try {
            InstallationSettings::load(path, true);
            EXPECT_FALSE(test.refused);
        } catch (const InstallationSettingsError& error) {
            EXPECT_TRUE(test.refused);
            EXPECT_TRUE(error.message().contains("chmod 600 " + path)) << error.what();
            EXPECT_FALSE(error.message().contains("Sup3rS3cret"));
        }
    }
}

// Each file holds one bad value: an unknown word for an enumerated key, a lookup URL with an ftp
// scheme or no scheme, keep_days that is zero or not a number, or a day or month list of the wrong
// length.
TEST_F(InstallationSettingsTest, RefusesValuesOutOfRange) {
    const QByteArray cases[] = {
        "[database]\nencryption=maybe\n",
        "[server]\nlookup_url=ftp://lookup.example.net/\n",
        "[server]\nlookup_url=lookup.example.net\n",
        "[clock]\nset_system_clock=sometimes\n",
        "[printing]\nticket_code=qr\n",
        "[journal]\nkeep_days=0\n",
        "[journal]\nkeep_days=ninety\n",
        "[regional]\nday_names=lunes,martes\n",
        "[regional]\nmonth_names=enero\n",
    };
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        EXPECT_THROW(InstallationSettings::load(write(content), true), InstallationSettingsError);
    }
}

TEST_F(InstallationSettingsTest, TheDocumentedExampleLoads) {
    // The example lives in the source tree named by ZENTAVO_SOURCE_DIR. Copying it through write
    // gives it owner-only permissions, so the secrecy check passes.
    QFile example(qEnvironmentVariable("ZENTAVO_SOURCE_DIR") + "/docs/zentavo.example.ini");
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));

    const InstallationSettings settings = InstallationSettings::load(write(example.readAll()), true);

    EXPECT_EQ(settings.odbcDriver, "FreeTDS");
    EXPECT_EQ(settings.encryption, Encryption::Request);
    EXPECT_EQ(settings.paths.devices.value("LPT1"), "/dev/usb/lp0");
    EXPECT_FALSE(settings.setSystemClock);
    EXPECT_EQ(settings.textTicketCode, TextTicketCode::Off);
    EXPECT_EQ(settings.journalKeepDays, 90);
    expectVenezuelanSpanish(settings.regional);
}

// Terminal refers to the fake platform's own services (same addresses) and copies the database
// login into its state. It starts with no user, no gateway, no catalog, and opening a window by
// name fails.
TEST(TerminalContext, StartsEmptyOverTheGivenPlatform) {
    FakePlatform fake;
    InstallationSettings settings;
    settings.databaseUser = "terminal_login";
    settings.databasePassword = "example-only";

    Terminal terminal(fake.platform, settings);

    EXPECT_EQ(&terminal.platform.clock, &fake.clock);
    EXPECT_EQ(&terminal.platform.messageBoxes, &fake.messageBoxes);
    EXPECT_EQ(terminal.state.WDbUsuario, "terminal_login");
    EXPECT_EQ(terminal.state.WDbClave, "example-only");
    EXPECT_TRUE(terminal.state.WUsuario.isEmpty());
    EXPECT_FALSE(terminal.state.WEnLogin);
    EXPECT_FALSE(terminal.gateway);
    EXPECT_FALSE(terminal.catalog);
    EXPECT_FALSE(terminal.openWindow("A04_PAGA"));
}
