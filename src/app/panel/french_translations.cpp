#include "app/panel/french_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zix {

bool installFrenchTranslations(QCoreApplication& application) {
    // Owned by the application, so it lives as long as the texts it gives.
    auto* translator = new QTranslator(&application);
    const bool loaded = translator->load(QLocale(QLocale::French, QLocale::France),
                                         QStringLiteral("qtbase"), QStringLiteral("_"),
                                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!loaded) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace zix
