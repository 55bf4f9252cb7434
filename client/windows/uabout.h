// The about dialog: the maker's name, support telephone, postal address, web site and e-mail
// address, as the build sets them; the two links open in the desktop's browser and mail
// program.
#pragma once

#include "ui_uabout.h"

#include <QDialog>

class TfAbout : public QDialog, public Ui::fAbout {
    Q_OBJECT
public:
    explicit TfAbout(QWidget* parent);

    // The targets of the two links: the web address and the "mailto:" address.
    static QString WebTarget();
    static QString MailTarget();

protected:
    // The OK button is the cancel button too: Escape ends the dialog with OK.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void LinkClick(const QString& target);
};
