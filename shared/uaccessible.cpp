/*
 * Supplies screen readers with replacement interfaces for drop-down lists and for labels that act
 * as buttons or links. MakePictureButton and MakeLink only leave dynamic properties on a label;
 * accessibleControl, the factory registered with Qt, reads them when Qt first asks for the label's
 * interface. Qt then keeps that interface for the object, so a label has to be marked before it is
 * first queried.
 */
#include "shared/uaccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Holds a QAccessible::Role as an int; a label without this property is left to Qt.
constexpr const char* kRoleProperty = "krvAccessibleRole";
constexpr const char* kTargetProperty = "krvLinkTarget";

// A drop-down list (no free text) read by its name, with its choice as its value; its one
// child is the list it drops down.
class ListBoxInterface : public QAccessibleWidget {
public:
    explicit ListBoxInterface(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return list()->currentText();
        if (kind == QAccessible::Name) {
            const QString name = list()->accessibleName();
            // A list that was given no name falls back to its current choice, so that it is not
            // read as nameless.
            return name.isEmpty() ? list()->currentText() : name;
        }
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        // Qt makes and owns the view's interface; indexOfChild recognises it by its object, the
        // view.
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == list()->view() ? 0 : -1;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Taken from the popup's view at the time of the query, the same test doAction uses to
        // choose between opening and closing.
        state.expanded = list()->view()->isVisible();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Both names do the same thing: they toggle the popup. Other actions go to Qt's
        // implementation.
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

// A label read as a button or a link, whose press action does what pressing it does. The press
// is posted: what it opens (a dialog shown modally) runs after the screen reader's call has
// been answered.
class PressableLabelInterface : public QAccessibleWidget {
public:
    PressableLabelInterface(QLabel* label, QAccessible::Role role)
        : QAccessibleWidget(label, role) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // A link emits the label's linkActivated signal, with the target read at the time of the
        // press, so a later MakeLink call takes effect. A button gets a posted Space key press
        // with no release after it, so the label must react to the press itself. The event queue
        // takes ownership of the QKeyEvent.
        if (role() == QAccessible::Link)
            QMetaObject::invokeMethod(
                widget(), "linkActivated", Qt::QueuedConnection,
                Q_ARG(QString, widget()->property(kTargetProperty).toString()));
        else
            QCoreApplication::postEvent(widget(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Space,
                                                      Qt::NoModifier, QStringLiteral(" ")));
    }
};

// Qt calls this with the object's class name and, if nothing is returned, with those of its base
// classes, so subclasses arrive here too and the casts hold. Returning nullptr passes the object
// on.
QAccessibleInterface* accessibleControl(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox")) {
        auto* list = static_cast<QComboBox*>(object);
        // An editable list keeps Qt's interface, which also covers its text field.
        return list->isEditable() ? nullptr : new ListBoxInterface(list);
    }
    if (className == QLatin1String("QLabel")) {
        const QVariant role = object->property(kRoleProperty);
        if (role.isValid())
            return new PressableLabelInterface(static_cast<QLabel*>(object),
                                               QAccessible::Role(role.toInt()));
    }
    return nullptr;
}

} // namespace

void InstallAccessibleControls() {
    // After the application's own factory, which would be asked first otherwise.
    if (!QCoreApplication::instance())
        return;
    // The static's initialiser runs once, so further calls add no second factory. A call made
    // before the application exists returns above without using it up, and a later call still
    // installs.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    Q_UNUSED(installed);
}

void MakePictureButton(QLabel* picture) {
    // No target is stored: with the button role, the press action takes the Space branch of
    // doAction.
    picture->setProperty(kRoleProperty, int(QAccessible::Button));
}

void MakeLink(QLabel* label, const QString& target) {
    label->setProperty(kRoleProperty, int(QAccessible::Link));
    label->setProperty(kTargetProperty, target);
}
