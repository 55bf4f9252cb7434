/*
 * Formats an error's text from its catalogue key and values, and passes it to the log and the
 * error box.
 */
#include "texts/krverror.h"

#include "texts/logcategories.h"

#include "texts/ulib_boxes.h"
#include "texts/uorvekinilang.h"

#include <QDebug>

namespace krv {

// The base is initialised before the members, so the text is formatted while key and args are
// still intact.
Error::Error(ErrorCode code, QString key, QStringList args, QString detail)
    : std::runtime_error(FormatLangText(key, args).toStdString()), code_(code),
      key_(std::move(key)), args_(std::move(args)), detail_(std::move(detail)) {}

QString Error::text() const {
    return FormatLangText(key_, args_);
}

void LogError(const Error& error) {
    if (!error.detail().isEmpty())
        qCWarning(lcError).noquote() << error.text() + QStringLiteral(" (") + error.detail() + u')';
}

void ShowError(const Error& error) {
    LogError(error);
    ErrorBox(error.text());
}

} // namespace krv
