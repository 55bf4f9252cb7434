// What the client's progress windows share (the wait window and the download window): a small
// white box above the other windows, centred on the screen, that the user cannot close. Neither
// the window manager's close (Alt+F4) nor Escape ends it: the step it shows goes on meanwhile,
// and only that step's end (or its time-out) leads on, so the program closes it itself.
#pragma once

#include <QApplication>
#include <QDialog>

class TProgressDialog : public QDialog {
    Q_OBJECT
public:
    // Named `componentName`, `size` pixels, freed when closed.
    TProgressDialog(const char* componentName, QSize size, QWidget* parent = nullptr);

    // Closes the window: the step it showed is over.
    void Finish();

    // The open window of this process named `componentName` that is a `Window`, or none.
    // Another program part's window of the same name (the plug-in's progress window is
    // "fStatus" too) is passed over.
    template <typename Window> static Window* FindOpen(const char* componentName) {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<Window*>(widget);
                window && widget->objectName() == QLatin1String(componentName) &&
                widget->isVisible())
                return window;
        return nullptr;
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool finishing_ = false;
};
