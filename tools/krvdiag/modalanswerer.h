// Answers the windows a plug-in opens during a headless session (krvdiag replay, connect): each
// message box is printed as a "message: " line and answered (questions with the --confirm
// answer, a refused receipt cancel confirmed the next time), the receipt-cancel dialog is
// filled from --receipt and --serial or cancelled, and a preview is closed after --close-after
// milliseconds with a "preview: " line.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QAbstractButton;

struct AnswerOptions {
    bool confirm = true;
    QString receipt;
    QString serial;
    int closeAfterMs = 0;
};

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    explicit ModalAnswerer(const AnswerOptions& options, QObject* parent = nullptr);

private:
    void look();
    void press(QAbstractButton* button);
    static bool fiscalOpen();

    AnswerOptions options_;
    QTimer timer_;
    bool busy_ = false;
    bool refusedCancel_ = false;
    QPointer<QWidget> preview_;
    QElapsedTimer shown_;
};
