// A client workstation for window tests: a folder with the settings file, a configuration
// server on 127.0.0.1 (HTTPS, test CA) publishing a firm list and news, a data module made
// against it, and message boxes recorded and answered instead of shown.
#pragma once

#include "client/uclientdm.h"
#include "generated/buildconfig.h"
#include "tests/fixtures/https/httpsserver.h"
#include "texts/uorvekinilang.h"
#include "texts/uresources.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace krvtest {

struct Box {
    TMessageBoxKind kind;
    QString text;
};

// One remote firm of the published configuration.
struct RemoteFirm {
    int id;
    QString name;
    QString host = QStringLiteral("127.0.0.1");
    int port = 3389;
    QString pass = QStringLiteral("secret");
    bool active = true;
};

inline const char* kAllPrinters = "[general]\n"
                                  "ticketprinter=Bilet\ninvoiceprinter=Fatura\nbillprinter=Fatura\n"
                                  "passengerlistprinter=Rapor\ncashbookprinter=Rapor\n"
                                  "baggageprinter=Bilet\nreportprinter=Rapor\n";

class ClientFixture {
public:
    // The configuration server listens on `port` of 127.0.0.1, or on a free one for 0.
    explicit ClientFixture(quint16 port = 0) : server(HttpsServer::Certificate::Trusted, port) {
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = 0;
        server.setFile(QString::fromLatin1(LangFilePath), "[0]\n");
        SetMessageBoxHandler([this](TMessageBoxKind kind, const QString& text) {
            boxes.append({kind, text});
            return confirmAnswer;
        });
    }
    ~ClientFixture() {
        SetMessageBoxHandler({});
        Catalogue() = DefaultCatalogue();
        CurrentLanguage = 0;
    }

    bool ready() const {
        return folder.isValid() && server.listening() && TestCertificates::Get().ok;
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    QString settingsFile() const { return path(QStringLiteral("krvclient.ini")); }

    void publish(const QList<RemoteFirm>& firms, const QString& newsTr = QStringLiteral("Duyuru"),
                 const QString& newsEn = QStringLiteral("News"), int build = 0) {
        QString hosts;
        for (const RemoteFirm& f : firms)
            hosts +=
                QStringLiteral("<h active=\"%1\" id=\"%2\" name=\"%3\" host=\"%4\" port=\"%5\" "
                               "pass=\"%6\"/>")
                    .arg(f.active ? 1 : 0)
                    .arg(f.id)
                    .arg(f.name.toHtmlEscaped(), f.host)
                    .arg(f.port)
                    .arg(f.pass);
        QByteArray document =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<krv build=\"%1\">"
                           "<mainmessage>%2</mainmessage><mainmessageen>%3</mainmessageen>"
                           "<hosts>%4</hosts></krv>")
                .arg(build)
                .arg(newsTr.toHtmlEscaped(), newsEn.toHtmlEscaped(), hosts)
                .toUtf8();
        DescrambleStream(document, krv::build::ConfigScrambleKey);
        server.setFile(QString::fromLatin1(ConfigPath), document);
    }
    void publishLanguageFile(const QByteArray& text) {
        server.setFile(QString::fromLatin1(LangFilePath), text);
    }

    bool writeSettings(const QByteArray& text) const {
        QFile file(settingsFile());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    }
    QByteArray readSettings() const {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The program in the folder; a copy of the built client when asked for, so that its
    // version is the build's.
    TClientDMOptions options(bool withBuiltProgram = false) const {
        TClientDMOptions o;
        o.baseUrl = server.baseUrl();
        o.programPath = path(QStringLiteral("krvclient"));
        if (withBuiltProgram && !QFile::exists(o.programPath))
            QFile::copy(QStringLiteral(KRV_STAGE_DIR "/krvclient"), o.programPath);
        o.caFile = TestCertificates::Get().caFile;
        return o;
    }
    std::unique_ptr<TClientDM> makeDataModule(bool withBuiltProgram = false) const {
        return std::make_unique<TClientDM>(options(withBuiltProgram));
    }

    QStringList texts() const {
        QStringList all;
        for (const Box& box : boxes)
            all << box.text;
        return all;
    }

    QTemporaryDir folder;
    HttpsServer server;
    QList<Box> boxes;
    bool confirmAnswer = false;
};

// Answers every modal dialog that opens while it lives (rejects it), and remembers which.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QDialog&)> answer = [](QDialog& d) { d.reject(); })
        : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen << dialog->metaObject()->className();
                answer_(*dialog);
            }
        });
        timer_.start(20);
    }
    QStringList seen;

private:
    std::function<void(QDialog&)> answer_;
    QTimer timer_;
};

} // namespace krvtest
