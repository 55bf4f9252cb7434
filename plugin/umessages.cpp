/*
 * Turns failures into text for the user and the log. Boxes are opened on the GUI thread through
 * plugin_gui::Run: a plain message goes to the log only when that fails, while a document failure
 * is logged first and then shown. Failures that differ only in the document name share one box
 * while it stays visible. The other functions prepare the error texts, sizes and names.
 */
#include "plugin/umessages.h"

#include "texts/logcategories.h"

#include "plugin/uguithread.h"
#include "shared/ulib.h"
#include "texts/uorvekinilang.h"

#include <QMessageBox>
#include <QPointer>

namespace {

// The box of the latest burst; touched on the GUI thread only.
struct TFailureBurst {
    // Becomes null when the box is deleted, so a closed box is never reached through a stale
    // pointer.
    QPointer<QMessageBox> box;
    QString cause;
    QString text;
    int count = 0;
};

TFailureBurst& lastBurst() {
    static TFailureBurst burst;
    return burst;
}

} // namespace

void ShowPluginMessage(const QString& text) {
    try {
        if (plugin_gui::Run([&] { InfoBox(text); }))
            return;
    } catch (...) {
    }
    PluginLog(text);
}

void ShowDocumentFailure(const QString& text, const QString& document) {
    QString line = text;
    line.replace(u'\r', QLatin1String(" / "));
    PluginLog(document.isEmpty() ? line : QStringLiteral("\"%1\": %2").arg(document, line));
    // The name gives way to a control character, so the same failure of "a.pdf" and "b.pdf" yields
    // one cause.
    const QString cause = document.isEmpty() ? text : QString(text).replace(document, QChar(1));
    try {
        plugin_gui::Run([&] {
            TFailureBurst& burst = lastBurst();
            if (burst.box && burst.box->isVisible() && burst.cause == cause) {
                ++burst.count;
                // Built from the first text each time, so the new count replaces the old one
                // instead of piling up below it.
                burst.box->setText(
                    burst.text + QStringLiteral("\r\r") +
                    FormatLangText("RDPPlugin_Info_FailedAlike", {QString::number(burst.count)}));
                burst.box->setProperty(FailureCountProperty, burst.count);
                return;
            }
            burst = TFailureBurst{OpenLastingInfoBox(text), cause, text, 1};
            if (burst.box) {
                burst.box->setProperty(FailureCountProperty, 1);
                burst.box->setProperty(FailureFirstTextProperty, text);
            }
        });
    } catch (...) {
    }
}

QString PluginErrorText(const krv::Error& error) {
    QString text = error.text();
    const qsizetype placeholders = GetLangText(error.key()).count(QLatin1String("%s"));
    // Arguments beyond the text's %s count are appended without a separator: with one %s and three
    // arguments, args 1 and 2 follow.
    for (qsizetype i = placeholders; i < error.args().size(); ++i)
        text += error.args()[i];
    return text;
}

void PluginLog(const QString& line) {
    qCWarning(lcPlugin).noquote() << line;
}

void LogErrorDetail(const QString& text, const QString& detail) {
    if (!detail.isEmpty())
        PluginLog(text + QStringLiteral(" (") + detail + u')');
}

QString DocumentSizeText(std::uint64_t bytes, const QLocale& regional) {
    return regional.toString(static_cast<double>(bytes) / 1024.0, 'f', 2) + QStringLiteral("KB");
}

QString ShownDocumentName(const QString& fullName) {
    // Bytes the code page leaves undefined read as control characters, which a box would show
    // as nothing: they are shown as the replacement character.
    QString name = fullName;
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    if (name.size() <= kShownNameLength)
        return name;
    // One unit is left for the ellipsis, so a cut name stays within kShownNameLength.
    qsizetype end = kShownNameLength - 1;
    // A character outside the basic plane is kept whole or left out whole.
    if (name[end - 1].isHighSurrogate())
        --end;
    return name.left(end) + QChar(0x2026);
}
