/*
 * Turns the configuration's XML into a filled structure or refuses it as a whole. The build number
 * is read first, then the single texts, then the host entries, and two helpers decide what counts
 * as a number and as a text. A malformed value in a place that is read ends the parse with
 * nothing, while an active host entry that is merely incomplete is skipped. The message lookup
 * works on the finished structure.
 */
#include "client/uremoteconfig.h"

#include <QDomDocument>
#include <QRegularExpression>

namespace {

// A decimal integer as the configuration writes it, kept in its low 16 bits.
std::optional<std::uint16_t> decimal16(const QString& text) {
    // Stricter than toInt, which would ignore spaces around the digits; an empty string fails here
    // too.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    // Digits alone do not guarantee a fit: "3000000000" passes the pattern but overflows int.
    if (!ok)
        return std::nullopt;
    // Wraps instead of refusing: 65537 becomes 1 and -1 becomes 65535. A port of 65536 becomes 0,
    // which later drops its host entry.
    return static_cast<std::uint16_t>(value);
}

// The value of the root's first child element of that name: empty when absent or empty,
// nothing when it holds anything but a single text or CDATA node.
std::optional<QString> textElement(const QDomElement& root, const char* name) {
    const QDomElement element = root.firstChildElement(QString::fromLatin1(name));
    const QDomNodeList children = element.childNodes();
    if (element.isNull() || children.isEmpty())
        return QString();
    const QDomNode node = children.at(0);
    // A comment or a nested element beside the text makes a second child, so the result is
    // nothing, which the caller must keep apart from an empty string.
    if (children.size() != 1 || !(node.isText() || node.isCDATASection()))
        return std::nullopt;
    return node.nodeValue();
}

} // namespace

std::optional<TRemoteConfig> ParseRemoteConfig(const QByteArray& document) {
    QDomDocument doc;
    if (!doc.setContent(document))
        return std::nullopt;
    const QDomElement root = doc.documentElement();
    if (root.isNull() || !root.hasAttribute(QStringLiteral("build")))
        return std::nullopt;
    TRemoteConfig config;
    const std::optional<std::uint16_t> build = decimal16(root.attribute(QStringLiteral("build")));
    if (!build)
        return std::nullopt;
    config.wBuild = *build;

    // The pointers lead into the local structure, so the loop below fills its fields in place; a
    // further text needs only its pair here.
    const std::pair<const char*, QString*> texts[] = {
        {"rdpurl", &config.rdpURL},
        {"updateurl", &config.updateURL},
        {"mainmessage", &config.sMainMessageTR},
        {"mainmessageen", &config.sMainMessageEN},
        {"mainmessagemk", &config.sMainMessageMK},
        {"mainmessageal", &config.sMainMessageAL},
        {"mainmessagebg", &config.sMainMessageBG},
        {"mainmessagegr", &config.sMainMessageGR},
    };
    for (const auto& [name, field] : texts) {
        std::optional<QString> value = textElement(root, name);
        if (!value)
            return std::nullopt;
        *field = std::move(*value);
    }

    // Without a "hosts" element this is a null element with no children, so the loop does not run
    // and the firm list stays empty.
    const QDomElement hosts = root.firstChildElement(QStringLiteral("hosts"));
    for (QDomElement entry = hosts.firstChildElement(); !entry.isNull();
         entry = entry.nextSiblingElement()) {
        // Checked before the numbers are parsed, so a malformed id or port in an inactive entry
        // does not refuse the document.
        if (entry.attribute(QStringLiteral("active")) != u"1")
            continue;
        // A missing attribute reads as "0" and only drops the entry below; one that is present but
        // empty fails the pattern and refuses the whole document.
        const std::optional<std::uint16_t> id =
            decimal16(entry.attribute(QStringLiteral("id"), QStringLiteral("0")));
        const std::optional<std::uint16_t> port =
            decimal16(entry.attribute(QStringLiteral("port"), QStringLiteral("0")));
        if (!id || !port)
            return std::nullopt;
        const QString name = entry.attribute(QStringLiteral("name"));
        const QString host = entry.attribute(QStringLiteral("host"));
        const QString pass = entry.attribute(QStringLiteral("pass"));
        if (*id != 0 && *port != 0 && !name.isEmpty() && !host.isEmpty() && !pass.isEmpty())
            config.oFirmList.push_back(std::make_unique<TFirmObject>(*id, name, host, *port, pass));
    }
    return config;
}

// The reference points into the given configuration and is valid only as long as that object and
// its string are.
const QString& MainMessage(const TRemoteConfig& config, unsigned language) {
    switch (language) {
    case 1:
        return config.sMainMessageEN;
    case 2:
        return config.sMainMessageMK;
    case 3:
        return config.sMainMessageAL;
    case 4:
        return config.sMainMessageBG;
    case 5:
        return config.sMainMessageGR;
    default:
        return config.sMainMessageTR;
    }
}
