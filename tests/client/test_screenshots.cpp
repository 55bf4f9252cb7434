// The client's windows on a real X server (Xvfb), in Turkish and in English, grabbed as the
// screen shows them and kept in the build's tests/artifacts folder to be looked at.
#include "client/windows/uabout.h"
#include "client/windows/ucheckthread.h"
#include "client/windows/ufirm.h"
#include "client/windows/umain.h"
#include "client/windows/usettings.h"
#include "tests/client/clientfixture.h"
#include "tests/support/xservermain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using krvtest::ClientFixture;
using krvtest::RemoteFirm;

const char* kNewsRtf = "{\\rtf1\\ansi\\ansicpg1254\\deff0{\\fonttbl{\\f0 Tahoma;}}"
                       "{\\colortbl;\\red192\\green0\\blue0;}"
                       "\\f0\\fs20{\\b Yeni sefer saatleri}\\par "
                       "\\cf1 Ankara - \\'dcstanbul\\cf0  seferleri 1 Ocak'tan itibaren "
                       "{\\i her saat ba\\'fe\\'fd} kalkar.\\par "
                       "Bilet iadesi i\\'e7in kalk\\'fd\\'fe saatinden 1 saat \\u246?nce "
                       "\\ul gi\\'feeye\\ulnone  ba\\'f0vurunuz.}";

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// What the X server shows of the widget's window, once it shows more than next to nothing (a
// blank or single-coloured picture): a busy machine may paint it a while after it is mapped.
// Saved under `name`; false when it is still next to nothing after a few seconds.
bool keep(QWidget& widget, const QString& name) {
    QImage picture;
    bool painted = false;
    for (QDeadlineTimer deadline(5000); !painted && !deadline.hasExpired();) {
        QTest::qWait(20);
        picture = widget.screen()
                      ->grabWindow(widget.winId())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
                colours.insert(picture.pixel(x, y));
        painted =
            picture.size() == widget.size() * widget.devicePixelRatio() && colours.size() > 20;
    }
    QDir().mkpath(QStringLiteral(KRV_ARTIFACTS_DIR));
    picture.save(QStringLiteral(KRV_ARTIFACTS_DIR "/%1.png").arg(name));
    return painted;
}

class Screenshots : public ::testing::TestWithParam<int> {
protected:
    ClientFixture client;

    // The main window of a workstation with two firms, in the language of the parameter.
    std::unique_ptr<TClientDM> startClient() {
        client.publish(
            {{12, QStringLiteral("Anadolu Turizm")}, {13, QStringLiteral("Ege Seyahat")}},
            QString::fromLatin1(kNewsRtf),
            QStringLiteral("New timetable\nAnkara - Istanbul coaches leave every "
                           "hour from 1 January."));
        QFile language(QStringLiteral(KRV_SOURCE_DIR "/data/krvclient.lang.ini"));
        if (language.open(QIODevice::ReadOnly))
            client.publishLanguageFile(language.readAll());
        client.writeSettings(QByteArray(krvtest::kAllPrinters) + "language=" +
                             QByteArray::number(GetParam()) + "\n[firms]\nF0=12|T01\nF1=13|T02\n");
        return client.makeDataModule(true);
    }
    QString suffix() const { return GetParam() == 0 ? QStringLiteral("tr") : QStringLiteral("en"); }
};

// The main window once started, then the dialogs its options open, each over the main window.
TEST_P(Screenshots, Windows) {
    ASSERT_TRUE(client.ready());
    auto dm = startClient();
    TfMain window(*dm, {{QStringLiteral("127.0.0.1"), closedPort()}});
    QSignalSpy idle(&window, &TfMain::FirstIdleDone);
    window.show();
    ASSERT_TRUE(idle.wait(10000));
    EXPECT_EQ(client.texts(), QStringList());
    EXPECT_TRUE(keep(window, QStringLiteral("main-") + suffix()));

    TfSettings settings(*dm, &window);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    EXPECT_TRUE(keep(settings, QStringLiteral("settings-") + suffix()));
    settings.close();

    TfFirm firm(*dm, &window);
    firm.SelectFirm(13);
    firm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&firm));
    EXPECT_TRUE(keep(firm, QStringLiteral("firm-") + suffix()));
    firm.close();

    TfAbout about(&window);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_TRUE(keep(about, QStringLiteral("about-") + suffix()));
    about.close();
    EXPECT_EQ(client.texts(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshots, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Turkish" : "English"; });

} // namespace

int main(int argc, char** argv) {
    // The windows are drawn by a real X server of their own, large enough that the start-up
    // asks nothing about the screen.
    return krvtest::RunOnPrivateXServer(argc, argv, QSize(1920, 1080));
}
