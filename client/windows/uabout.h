// The about dialog: the maker's name, support telephone, postal address, web site and e-mail
// address, as the build sets them; the two links open in the desktop's browser and mail
// program.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class fAbout;
}

class TfAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfAbout(QWidget* parent);
    ~TfAbout() override;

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

    // The form's widgets, the window's own.
    std::unique_ptr<Ui::fAbout> ui;
};
