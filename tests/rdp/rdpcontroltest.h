// The fixture of the tests that drive a control against krvtestserver: two server
// certificates for the suite, a private folder for each test (certificate store, messages, what
// the capture plug-in received) and the control's events as they arrived.
#pragma once

#include "platform/rdp/rdpcontrol.h"
#include "tests/rdp/rdptestsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace krvtest {

class RdpControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates = new QTemporaryDir();
        ASSERT_TRUE(MakeCertificate(certificates->path(), QStringLiteral("a")));
        ASSERT_TRUE(MakeCertificate(certificates->path(), QStringLiteral("b")));
    }
    static void TearDownTestSuite() {
        EXPECT_TRUE(krv::RdpControl::WaitForEndedSessions(10000));
        delete certificates;
        certificates = nullptr;
    }

    static QString certFile(const QString& name) {
        return certificates->filePath(name + QStringLiteral(".pem"));
    }
    static QString keyFile(const QString& name) {
        return certificates->filePath(name + QStringLiteral(".key"));
    }
    // The arguments that give krvtestserver certificate `name`.
    static QStringList serverIdentity(const QString& name = QStringLiteral("a")) {
        return {QStringLiteral("--cert"), certFile(name), QStringLiteral("--key"), keyFile(name)};
    }

    void SetUp() override { qputenv("KRV_CAPTURE_DIR", dir.path().toLocal8Bit()); }

    // A control as the session window sets it up, with the capture plug-in.
    std::unique_ptr<krv::RdpControl> makeControl(std::uint16_t port, int timeoutSeconds = 10) {
        auto control = std::make_unique<krv::RdpControl>();
        control->setCertificateStoreFile(dir.filePath(QStringLiteral("known")));
        control->setServer(QStringLiteral("127.0.0.1"));
        control->setUserName(QStringLiteral("T001"));
        control->setDesktopWidth(800);
        control->setDesktopHeight(600);
        control->setConnectingText(QStringLiteral("Bağlantı kurulurken lütfen bekleyiniz..."));
        control->AdvancedSettings()->setPluginDlls(QStringLiteral(KRV_CAPTURE_PLUGIN));
        auto* s = control->AdvancedSettings6();
        s->setRDPPort(port);
        s->setClearTextPassword(QStringLiteral("s3cret-Pass"));
        s->setoverallConnectionTimeout(timeoutSeconds);
        s->setEnableAutoReconnect(false);
        QObject::connect(control.get(), &krv::RdpControl::OnConnected,
                         [this] { ++connectedEvents; });
        QObject::connect(control.get(), &krv::RdpControl::OnDisconnected,
                         [this](int reason) { disconnected.push_back(reason); });
        QObject::connect(control.get(), &krv::RdpControl::OnFatalError,
                         [this](int code) { fatal.push_back(code); });
        return control;
    }

    // A control of 800 by 600 on the screen, connected to `server`; null when it did not come up.
    std::unique_ptr<krv::RdpControl> connectShown(TestServer& server) {
        auto control = makeControl(server.Port());
        control->resize(800, 600);
        control->show();
        if (!control->Connect() || !WaitUntil([&] { return control->Connected() == 1; }, 10000)) {
            ADD_FAILURE() << "not connected\n" << server.Output().toStdString();
            return nullptr;
        }
        return control;
    }

    bool waitForEnd(int timeoutMs = 15000) {
        return WaitUntil([&] { return !disconnected.empty() || !fatal.empty(); }, timeoutMs);
    }

    // The messages each plug-in instance of this test received, in order.
    std::vector<std::vector<QByteArray>> captured() {
        std::map<int, std::map<int, QByteArray>> found;
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*-*.bin")})) {
            const QStringList parts = QString(name).remove(QStringLiteral(".bin")).split('-');
            QFile file(dir.filePath(name));
            if (parts.size() == 2 && file.open(QIODevice::ReadOnly))
                found[parts[0].toInt()][parts[1].toInt()] = file.readAll();
        }
        std::vector<std::vector<QByteArray>> result;
        for (const auto& [instance, messages] : found) {
            result.emplace_back();
            for (const auto& [number, data] : messages)
                result.back().push_back(data);
        }
        return result;
    }

    QString writeMessage(const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }

    QTemporaryDir dir;
    int connectedEvents = 0;
    std::vector<int> disconnected;
    std::vector<int> fatal;

    static inline QTemporaryDir* certificates = nullptr;
};

} // namespace krvtest
