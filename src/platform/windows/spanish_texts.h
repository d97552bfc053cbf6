#pragma once
// The terminal speaks Spanish (Venezuela): the widgets' own texts (month and day names of the
// calendars and date boxes) and Qt's own words (message box buttons "Sí", "No", "Aceptar",
// "Cancelar") come from the Spanish locale and Qt's Spanish translations.

class QCoreApplication;
class QTranslator;

namespace zentavo {

// Sets the Spanish (Venezuela) locale as every widget's default and installs Qt's Spanish
// translations (qtbase_es from Qt's translations folder). Gives the installed translator (owned
// by the application), or null when those translations are missing: Qt's own words stay
// English then.
QTranslator* useSpanishTexts(QCoreApplication& application);

} // namespace zentavo
