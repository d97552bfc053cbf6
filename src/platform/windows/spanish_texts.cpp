#include "platform/windows/spanish_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zentavo {

QTranslator* useSpanishTexts(QCoreApplication& application) {
    const QLocale spanish(QLocale::Spanish, QLocale::Venezuela);
    QLocale::setDefault(spanish);
    auto* translator = new QTranslator(&application);
    if (!translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace zentavo
