#include "shared/uqttranslations.h"

#include "texts/uorvekinilang.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <iterator>
#include <memory>

namespace {

// The translation this module installed; replaced on every change of language.
std::unique_ptr<QTranslator>& installed() {
    static auto* translator = new std::unique_ptr<QTranslator>;
    return *translator;
}

} // namespace

bool LoadQtTranslations(std::uint8_t language) {
    if (!QCoreApplication::instance())
        return false;
    if (installed()) {
        QCoreApplication::removeTranslator(installed().get());
        installed().reset();
    }
    const QLocale::Language qt = language < std::size(LangLocales)
                                     ? LanguageOfLcid(LangLocales[language])
                                     : QLocale::English;
    if (qt == QLocale::English)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // The language's own file only: QTranslator's locale search would also try the other
    // languages of the user's desktop settings.
    const QString file = QStringLiteral("qtbase_") + QLocale(qt).name().section(u'_', 0, 0);
    if (!translator->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed() = std::move(translator);
    return true;
}

bool LoadQtTranslations() {
    return LoadQtTranslations(CurrentLanguage);
}
