// One client per user and desktop session. The first start holds a local socket named from the
// instance GUID, the user and the display; a later start connects to it, asks the first to show
// its main window and ends without showing anything.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

inline constexpr const char* InstanceGuid = "{E2873087-40CC-40C4-B876-F3DA3D90A0B6}";

class TInstanceGuard : public QObject {
    Q_OBJECT
public:
    // `name` overrides the socket name (tests); empty: the name of this user's desktop session.
    explicit TInstanceGuard(QString name = {}, QObject* parent = nullptr);
    ~TInstanceGuard() override;

    // True when this process now holds the instance. False when a running instance answered: it
    // has been asked to show its main window, and this process should end.
    bool Acquire();

    QString Name() const { return name_; }
    static QString SessionName();

signals:
    // A later start asked this instance to show itself.
    void ShowInstanceRequested();

private:
    bool askRunningInstance();
    void answer();

    QString name_;
    QLocalServer* server_ = nullptr;
};
