/*
 * Reads one machine's INI file into InstallationSettings, starting from the struct's defaults and
 * overwriting only keys that are present. Helpers in the anonymous namespace each read one kind of
 * value: text, flag, bounded number, fixed-length name list, enum, URL or whole group. Each throws
 * InstallationSettingsError naming the key when a present value is malformed, so load either
 * returns a complete result or throws. The permission check runs after the secrets are read and
 * only when one of them is set.
 */
#include "connection/installation_settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace zentavo {

namespace {

// QSettings reads an unquoted value with commas as a list; these values are plain text.
QString text(const QSettings& ini, const QString& key, const QString& fallback = {}) {
    const QVariant value = ini.value(key);
    if (!value.isValid()) return fallback;
    // An unquoted "a,b" comes back from QSettings as a two-item list; joining restores a single
    // comma-separated text.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(',');
    return value.toString();
}

// A list of exactly N comma-separated names.
template <std::size_t N>
std::array<QString, N> names(const QSettings& ini, const QString& key,
                             const std::array<QString, N>& fallback) {
    const QVariant value = ini.value(key);
    if (!value.isValid()) return fallback;
    const QStringList list =
        value.typeId() == QMetaType::QStringList ? value.toStringList() : value.toString().split(',');
    // A day_names entry with six names instead of the expected seven throws rather than leaving a
    // gap.
    if (static_cast<std::size_t>(list.size()) != N)
        throw InstallationSettingsError(
            QStringLiteral("%1 must list %2 names separated by commas").arg(key).arg(N));
    std::array<QString, N> result;
    for (std::size_t i = 0; i < N; ++i)
        result[i] = list[static_cast<qsizetype>(i)].trimmed();
    return result;
}

bool flag(const QSettings& ini, const QString& key, bool fallback) {
    // Matching is case-insensitive: "Yes" gives true, "maybe" throws, and a missing or blank value
    // keeps the fallback.
    const QString value = text(ini, key).trimmed().toLower();
    if (value.isEmpty()) return fallback;
    if (value == QLatin1String("true") || value == QLatin1String("yes") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("no") || value == QLatin1String("0"))
        return false;
    throw InstallationSettingsError(QStringLiteral("%1 must be true or false").arg(key));
}

// A whole number from `least` to `most`.
int number(const QSettings& ini, const QString& key, int fallback, int least, int most) {
    const QString value = text(ini, key).trimmed();
    if (value.isEmpty()) return fallback;
    bool ok = false;
    // toInt fails on text such as "12a"; for journal/keep_days both 0 and 36601 fall outside the
    // range and throw.
    const int result = value.toInt(&ok);
    if (!ok || result < least || result > most)
        throw InstallationSettingsError(
            QStringLiteral("%1 must be a whole number from %2 to %3").arg(key).arg(least).arg(most));
    return result;
}

Encryption readEncryption(const QSettings& ini) {
    // A missing key reads as "request"; any other word outside the three names throws.
    const QString value =
        text(ini, QStringLiteral("database/encryption"), QStringLiteral("request")).trimmed().toLower();
    if (value == QLatin1String("request")) return Encryption::Request;
    if (value == QLatin1String("require")) return Encryption::Require;
    if (value == QLatin1String("off")) return Encryption::Off;
    throw InstallationSettingsError(QStringLiteral("database/encryption must be request, require or off"));
}

TextTicketCode readTextTicketCode(const QSettings& ini) {
    const QString value =
        text(ini, QStringLiteral("printing/ticket_code"), QStringLiteral("off")).trimmed().toLower();
    if (value == QLatin1String("off")) return TextTicketCode::Off;
    if (value == QLatin1String("escpos")) return TextTicketCode::EscPos;
    throw InstallationSettingsError(QStringLiteral("printing/ticket_code must be off or escpos"));
}

QString readLookupUrl(const QSettings& ini) {
    const QString value = text(ini, QStringLiteral("server/lookup_url")).trimmed();
    // An empty address means no lookup, so no URL checks apply.
    if (value.isEmpty()) return value;
    // StrictMode rejects malformed addresses instead of repairing them; the scheme check then
    // limits the lookup to http and https.
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw InstallationSettingsError(QStringLiteral("server/lookup_url must be an http or https address"));
    return value;
}

// Upper-cased key -> value of every key of a group ([drives], [devices]).
QMap<QString, QString> group(QSettings& ini, const QString& name) {
    QMap<QString, QString> result;
    ini.beginGroup(name);
    for (const QString& key : ini.childKeys())
        result.insert(key.toUpper(), text(ini, key).trimmed());
    ini.endGroup();
    return result;
}

QString defaultDriveC() {
    // Drive C defaults to a "C" folder under the application's local data location.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/C");
}

void refuseIfShared(const QString& path) {
    // Any group or other permission bit fails: modes 0600 and 0400 pass, while 0640 throws.
    constexpr auto shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFileInfo(path).permissions() & shared)
        throw InstallationSettingsError(
            QStringLiteral("%1 holds the database login and other users can open it; make it private "
                           "to this account (chmod 600 %1)")
                .arg(path));
}

} // namespace

QString InstallationSettings::standardPath() {
    return QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Zentavo"),
                     QStringLiteral("zentavo"))
        .fileName();
}

InstallationSettings InstallationSettings::load(const QString& path, bool mustExist) {
    InstallationSettings settings;
    // Inserting drive C before anything else is read means it exists even when no file is there.
    settings.paths.drives.insert(QStringLiteral("C"), defaultDriveC());
    if (!QFileInfo::exists(path)) {
        if (mustExist) throw InstallationSettingsError(QStringLiteral("%1 does not exist").arg(path));
        return settings;
    }
    if (!QFileInfo(path).isReadable())
        throw InstallationSettingsError(QStringLiteral("%1 cannot be read").arg(path));

    QSettings ini(path, QSettings::IniFormat);
    // A file QSettings cannot parse stops loading here, before any value is taken from it.
    if (ini.status() != QSettings::NoError)
        throw InstallationSettingsError(QStringLiteral("%1 is not a valid settings file").arg(path));

    settings.databaseUser = text(ini, QStringLiteral("database/user"));
    settings.databasePassword = text(ini, QStringLiteral("database/password"));
    // A missing driver key keeps the default driver name.
    settings.odbcDriver = text(ini, QStringLiteral("database/driver"), settings.odbcDriver).trimmed();
    settings.encryption = readEncryption(ini);

    settings.defaultServerAddress = text(ini, QStringLiteral("server/default_address")).trimmed();
    settings.lookupUrl = readLookupUrl(ini);

    settings.masterCode = text(ini, QStringLiteral("login/master_code"));
    settings.secondCode = text(ini, QStringLiteral("login/second_code"));
    settings.secondCodePrefix = text(ini, QStringLiteral("login/second_code_prefix")).trimmed();

    // A file with only a user name and no password or codes may be shared; the check applies only
    // once a secret is set.
    if (!settings.databasePassword.isEmpty() || !settings.masterCode.isEmpty() ||
        !settings.secondCode.isEmpty())
        refuseIfShared(path);

    // QMap::insert with a map replaces shared keys, so a C entry in [drives] overrides the default
    // drive C.
    settings.paths.drives.insert(group(ini, QStringLiteral("drives")));
    settings.paths.devices = group(ini, QStringLiteral("devices"));
    settings.paths.updater = text(ini, QStringLiteral("programs/updater")).trimmed();
    settings.paths.calculator = text(ini, QStringLiteral("programs/calculator")).trimmed();
    settings.paths.viewer = text(ini, QStringLiteral("programs/viewer")).trimmed();

    settings.setSystemClock = flag(ini, QStringLiteral("clock/set_system_clock"), settings.setSystemClock);
    settings.textTicketCode = readTextTicketCode(ini);
    settings.printFolderWithoutQueue = text(ini, QStringLiteral("printing/folder_without_queue")).trimmed();
    // Range 1 to 36600; a blank or missing value keeps the default of 90 days.
    settings.journalKeepDays =
        number(ini, QStringLiteral("journal/keep_days"), settings.journalKeepDays, 1, 36600);

    Regional& regional = settings.regional;
    regional.thousandsSeparator =
        text(ini, QStringLiteral("regional/thousands_separator"), regional.thousandsSeparator);
    regional.decimalSeparator =
        text(ini, QStringLiteral("regional/decimal_separator"), regional.decimalSeparator);
    regional.amMarker = text(ini, QStringLiteral("regional/am_marker"), regional.amMarker);
    regional.pmMarker = text(ini, QStringLiteral("regional/pm_marker"), regional.pmMarker);
    regional.dayNames = names(ini, QStringLiteral("regional/day_names"), regional.dayNames);
    regional.monthNames = names(ini, QStringLiteral("regional/month_names"), regional.monthNames);
    return settings;
}

} // namespace zentavo
