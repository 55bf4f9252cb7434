// Qt's own texts (the buttons of message boxes, the file, print and page-setup dialogs) in the
// language the catalogue shows.
#pragma once

#include <cstdint>

// Installs Qt's translations for the catalogue language `language` (a TLanguage index) in the
// running application, in place of those this function installed before. English, and a
// language Qt has no translation for, leave Qt's own English texts. True when a translation
// was installed.
bool LoadQtTranslations(std::uint8_t language);
// The same for CurrentLanguage.
bool LoadQtTranslations();
