/*
 * Stores per-user text values either in Qt's INI settings, one file per application under the
 * organization, or in a map in memory for tests. Both address a value by section and key joined
 * with a slash.
 */
#include "platform/user_settings.h"

#include <QSettings>

namespace zentavo {

namespace {

// The test map keys on all three parts, so the same section and key under two applications stay
// apart: "pos", "main", "x" gives "pos/main/x".
QString fullKey(const QString& application, const QString& section, const QString& key) {
    return application + '/' + section + '/' + key;
}

} // namespace

QtUserSettings::QtUserSettings(QString organization) : organization_(std::move(organization)) {}

QString QtUserSettings::get(const QString& application, const QString& section, const QString& key,
                            const QString& fallback) const {
    // A store is opened on each call and nothing is held between calls; the "section/key" path
    // puts the key under the section's INI group.
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, organization_, application);
    return store.value(section + '/' + key, fallback).toString();
}

void QtUserSettings::save(const QString& application, const QString& section, const QString& key,
                          const QString& value) {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, organization_, application);
    // The write is not checked; QSettings writes the value to disk at the latest when the store is
    // destroyed at the end of this call.
    store.setValue(section + '/' + key, value);
}

QString FakeUserSettings::get(const QString& application, const QString& section, const QString& key,
                              const QString& fallback) const {
    return values_.value(fullKey(application, section, key), fallback);
}

void FakeUserSettings::save(const QString& application, const QString& section, const QString& key,
                            const QString& value) {
    values_.insert(fullKey(application, section, key), value);
}

} // namespace zentavo
