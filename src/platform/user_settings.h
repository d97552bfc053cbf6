#pragma once
// The per-user settings store: named text values by application, section and key (remembered
// login values, the sale screen's saved position). Failures are ignored, as the callers expect.

#include <QMap>
#include <QString>

namespace zentavo {

class UserSettings {
public:
    virtual ~UserSettings() = default;
    // The stored value, or `fallback` when there is none.
    virtual QString get(const QString& application, const QString& section, const QString& key,
                        const QString& fallback = {}) const = 0;
    virtual void save(const QString& application, const QString& section, const QString& key,
                      const QString& value) = 0;
};

// One INI file per application in the user's configuration folder
// (~/.config/<organization>/<application>.ini on Linux).
class QtUserSettings : public UserSettings {
public:
    explicit QtUserSettings(QString organization);
    QString get(const QString& application, const QString& section, const QString& key,
                const QString& fallback) const override;
    void save(const QString& application, const QString& section, const QString& key,
              const QString& value) override;

private:
    QString organization_;
};

// For tests: kept in memory.
class FakeUserSettings : public UserSettings {
public:
    QString get(const QString& application, const QString& section, const QString& key,
                const QString& fallback) const override;
    void save(const QString& application, const QString& section, const QString& key,
              const QString& value) override;

private:
    QMap<QString, QString> values_;
};

} // namespace zentavo
