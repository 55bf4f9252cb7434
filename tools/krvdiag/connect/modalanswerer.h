// Answers the modal windows a plug-in opens during a headless session, as a user at the desk
// would: each message box is printed as a "message: " line and answered; any other modal
// window is closed.
#pragma once

#include <QObject>
#include <QTimer>

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    // `yes`: the answer to questions (Yes or No).
    explicit ModalAnswerer(bool yes, QObject* parent = nullptr);

private:
    void look();

    bool yes_;
    QTimer timer_;
};
