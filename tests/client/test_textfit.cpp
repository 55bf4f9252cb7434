// Every window of the client, offscreen, in Turkish and with a language file of long texts: no
// label or button is narrower than its text, and none runs past the window's edge. (The
// plug-in's windows are checked the same way in its own tests.)
#include "client/sessions/urdp2.h"
#include "client/windows/uabout.h"
#include "client/windows/ucheckthread.h"
#include "client/windows/udownstatus.h"
#include "client/windows/ufirm.h"
#include "client/windows/umain.h"
#include "client/windows/usettings.h"
#include "client/windows/ustatus.h"
#include "tests/client/clientfixture.h"
#include "tests/support/formchild.h"
#include "tests/support/textfit.h"
#include "tests/support/turkishletters.h"
#include <QItemSelectionModel>
#include <QTabWidget>

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

using krvtest::ClientFixture;

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The texts of the window, shown, that are cut off; each named with its window. A picture of
// the window is kept in the artefacts to be looked at.
QStringList cutOff(QWidget& window) {
    window.show();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR));
    window.grab().save(QStringLiteral(KRV_ARTIFACTS_DIR "/textfit-%1-%2.png")
                           .arg(CurrentLanguage == 0 ? "tr" : "long", window.objectName()));
    QStringList cut;
    for (const QString& text : krvtest::TextsCutOff(window))
        cut << window.objectName() + QStringLiteral(": ") + text;
    return cut;
}

class ClientWindowTexts : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<TClientDM> startClient() {
        client.publish({{12, QStringLiteral("Anadolu Turizm Seyahat ve Taşımacılık")},
                        {13, QStringLiteral("Ege")}});
        int language = 0;
        if (GetParam()) {
            client.publishLanguageFile(
                krvtest::LongTextsLanguageFile(DefaultCatalogue(), /*language=*/1));
            language = 1;
        }
        client.writeSettings(QByteArray(krvtest::kAllPrinters) + "language=" +
                             QByteArray::number(language) + "\n[firms]\nF0=12|T01\nF1=13|T02\n");
        return client.makeDataModule();
    }

    ClientFixture client;
};

TEST_P(ClientWindowTexts, NoTextIsCutOff) {
    ASSERT_TRUE(client.ready());
    auto dm = startClient();
    QStringList cut;

    TfMain main(*dm, {{QStringLiteral("127.0.0.1"), closedPort()}});
    QSignalSpy idle(&main, &TfMain::FirstIdleDone);
    main.show();
    ASSERT_TRUE(idle.wait(10000));
    cut << cutOff(main);

    TfSettings settings(*dm, &main);
    cut << cutOff(settings);
    settings.close();
    TfFirm firm(*dm, &main);
    cut << cutOff(firm);
    firm.close();
    TfAbout about(&main);
    cut << cutOff(about);
    about.close();

    ShowStatus(GetLangText(QStringLiteral("Client_Info_DownSetting")));
    if (TfStatus* status = TfStatus::Find())
        cut << cutOff(*status);
    CloseStatus();
    auto* download = new TfDownStatus; // freed when it closes
    download->lblStatus->setText(GetLangText(QStringLiteral("Client_Info_DownUpdate")));
    cut << cutOff(*download);
    download->close();

    auto* sessions = new TfRdp2(*dm);
    cut << cutOff(*sessions);
    delete sessions;

    for (const QString& text : cut)
        ADD_FAILURE() << text.toStdString();
}

// Every window's faces draw the Turkish letters whole in the rows its controls draw their texts
// in; the rows of each window are kept in the artefacts (letters-WINDOW.png) to be looked at.
TEST_P(ClientWindowTexts, TurkishLettersAreWhole) {
    if (GetParam())
        GTEST_SKIP() << "the faces are the same in every language";
    ASSERT_TRUE(client.ready());
    auto dm = startClient();
    QStringList cut;
    const auto check = [&cut](QWidget& window, const QHash<QString, QString>& ownTexts = {}) {
        window.show();
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR));
        cut << krvtest::LettersCut(
            krvtest::TextRows(window),
            QStringLiteral(KRV_ARTIFACTS_DIR "/letters-%1.png").arg(window.objectName()), ownTexts);
    };

    TfMain main(*dm, {{QStringLiteral("127.0.0.1"), closedPort()}});
    QSignalSpy idle(&main, &TfMain::FirstIdleDone);
    main.show();
    ASSERT_TRUE(idle.wait(10000));
    // The version label shows the program's version alone: digits, "v", "b" and "?".
    check(main, {{QStringLiteral("QLabel lbVersion"), QStringLiteral("v? v1.2.3 b45")}});
    TfSettings settings(*dm, &main);
    check(settings);
    settings.close();
    TfFirm firm(*dm, &main);
    check(firm);
    firm.close();
    TfAbout about(&main);
    check(about);
    about.close();
    ShowStatus(GetLangText(QStringLiteral("Client_Info_DownSetting")));
    if (TfStatus* status = TfStatus::Find())
        check(*status);
    CloseStatus();
    auto* download = new TfDownStatus; // freed when it closes
    download->lblStatus->setText(GetLangText(QStringLiteral("Client_Info_DownUpdate")));
    check(*download);
    download->close();
    // The session window's tabs are captioned with the firms' names.
    auto* sessions = new TfRdp2(*dm);
    krvtest::FormChild<QTabWidget>(sessions, "PC")
        ->addTab(new QWidget, QStringLiteral("Anadolu Turizm (T01)"));
    check(*sessions);
    delete sessions;

    for (const QString& text : cut)
        ADD_FAILURE() << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientWindowTexts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongTexts" : "Turkish"; });

} // namespace
