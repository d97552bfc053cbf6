#include "platform/windows/spanish_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace zentavo {

namespace {

// Qt's Spanish translations as installed, and the words they lack that the terminal shows: the
// kinds of entry in the file dialog's "Tipo" column (their context was renamed in Qt 6 and the
// Spanish file still has them under the old name, so the dialog would say "Folder").
class SpanishTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        const QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (!text.isEmpty() || !context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return text;
        static const struct {
            const char* english;
            const char* spanish;
        } words[] = {{"Folder", "Carpeta"},          {"File Folder", "Carpeta de archivos"},
                     {"Drive", "Unidad"},            {"Shortcut", "Acceso directo"},
                     {"Alias", "Alias"},             {"Unknown", "Desconocido"}};
        for (const auto& word : words)
            if (std::strcmp(sourceText, word.english) == 0) return QString::fromUtf8(word.spanish);
        return text;
    }

    bool isEmpty() const override { return false; }
};

} // namespace

QTranslator* useSpanishTexts(QCoreApplication& application) {
    const QLocale spanish(QLocale::Spanish, QLocale::Venezuela);
    QLocale::setDefault(spanish);
    auto* translator = new SpanishTranslator(&application);
    if (!translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace zentavo
