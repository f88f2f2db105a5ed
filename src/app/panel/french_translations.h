#pragma once

class QCoreApplication;

namespace zix {

// Qt's own texts (file and save dialogs, standard buttons, context menus) in French, from
// the installed Qt translations. Answers whether they were found; without them those texts
// stay in English and nothing else changes.
bool installFrenchTranslations(QCoreApplication& application);

}  // namespace zix
