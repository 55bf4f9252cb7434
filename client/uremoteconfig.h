// The maker's remote configuration document: what it holds and how the client reads it.
#pragma once

#include "shared/ulib.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

inline constexpr const char* ConfigPath = "/krvclient/v2/krvclient.txt";
inline constexpr const char* LangFilePath = "/krvclient/v2/krvclient.lang.ini";

struct TRemoteConfig {
    std::uint16_t wBuild = 0;
    QString rdpURL;
    QString updateURL;
    QString sMainMessageTR;
    QString sMainMessageEN;
    QString sMainMessageMK;
    QString sMainMessageAL;
    QString sMainMessageBG;
    QString sMainMessageGR;
    TFirmList oFirmList; // the usable firms, in document order
};

// Reads an unscrambled document. Nothing when it is not usable: malformed or empty XML, a
// missing or non-numeric "build" on the root, a text element holding anything but one text or
// CDATA node, or an active "hosts" entry with a non-numeric "id" or "port". Active entries
// lacking an id, name, host, port or password are left out silently.
std::optional<TRemoteConfig> ParseRemoteConfig(const QByteArray& document);

// The news message of a language index; any index without its own slot gets the Turkish one.
const QString& MainMessage(const TRemoteConfig& config, unsigned language);
