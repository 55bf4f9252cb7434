#include "shared/uformtools.h"

#include "shared/ufonts.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <algorithm>

void SetDialogFrame(QDialog* dialog, QSize clientSize) {
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    // Shown modally it holds its owner's window alone: the tray icon, which brings that window
    // back from the tray together with the dialog, still answers.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFixedSize(clientSize);
    dialog->setFont(WindowFont(11));
    dialog->setAutoFillBackground(true);
    QPalette white = dialog->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    dialog->setPalette(white);
    const QWidget* owner = dialog->parentWidget();
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
}

QString PlainCaption(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

void SetCaption(QAbstractButton* button, const QString& caption) {
    button->setText(caption);
    button->setAccessibleName(PlainCaption(caption));
}

void SetCaption(QLabel* label, const QString& caption) {
    label->setText(caption);
    label->setAccessibleName(PlainCaption(caption));
    if (QWidget* buddy = label->buddy())
        buddy->setAccessibleName(PlainCaption(caption));
}

void SetCaption(QAction* action, const QString& caption, const QString& hint) {
    action->setText(caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
}

namespace {

// How much wider than now `widget` must be to show its whole text; 0 when it fits.
int missingWidth(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->wordWrap())
            return 0;
        return std::max(0, label->sizeHint().width() - label->width());
    }
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || button->text().isEmpty())
        return 0;
    if (const auto* tool = qobject_cast<const QToolButton*>(button))
        return tool->toolButtonStyle() == Qt::ToolButtonIconOnly
                   ? 0
                   : std::max(0, tool->sizeHint().width() - tool->width());
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QStyle::SubElement contents =
        qobject_cast<const QCheckBox*>(button)      ? QStyle::SE_CheckBoxContents
        : qobject_cast<const QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                    : QStyle::SE_PushButtonContents;
    const int room = button->style()->subElementRect(contents, &option, button).width();
    int text = 0;
    for (const QString& line : PlainCaption(button->text()).split(u'\n'))
        text = std::max(text, button->fontMetrics().horizontalAdvance(line));
    if (contents == QStyle::SE_PushButtonContents && !button->icon().isNull())
        text += button->iconSize().width() + 4;
    return std::max(0, text - room);
}

// A widget whose children stand where the design put them (no layout of its own, or pages).
bool placesByHand(const QWidget* widget) {
    return !widget->layout() || qobject_cast<const QStackedLayout*>(widget->layout());
}

// Fits the texts of `container`'s children; returns how much wider the container must grow.
int fitChildren(QWidget* container) {
    QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    children.removeIf([](const QWidget* w) { return w->isWindow(); });
    if (children.isEmpty())
        return 0;
    int designedRight = 0;
    for (const QWidget* child : children)
        designedRight = std::max(designedRight, child->geometry().right() + 1);
    const int margin = std::max(0, container->width() - designedRight);
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    int right = designedRight;
    for (QWidget* child : children) {
        const int missing = placesByHand(child) && !child->children().isEmpty() &&
                                    !qobject_cast<QAbstractButton*>(child) &&
                                    !qobject_cast<QLabel*>(child)
                                ? fitChildren(child)
                                : missingWidth(child);
        if (missing <= 0)
            continue;
        const int oldRight = child->geometry().right();
        child->resize(child->width() + missing, child->height());
        for (QWidget* other : children)
            if (other != child && other->x() > oldRight)
                other->move(other->x() + missing, other->y());
        right = 0;
        for (const QWidget* w : children)
            right = std::max(right, w->geometry().right() + 1);
    }
    return std::max(0, right + margin - container->width());
}

} // namespace

void FitTexts(QWidget* window) {
    if (!placesByHand(window))
        return;
    const int growth = fitChildren(window);
    if (growth <= 0)
        return;
    const QSize size(window->width() + growth, window->height());
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
    if (window->isWindow() && window->testAttribute(Qt::WA_Moved))
        window->move(window->x() - growth / 2, window->y());
}

void FitFontToText(QLabel* label, int pixelHeight, int smallest) {
    QFont font = label->font();
    for (int size = pixelHeight; size >= smallest; --size) {
        font.setPixelSize(size);
        label->setFont(font);
        if (label->sizeHint().width() <= label->contentsRect().width())
            return;
    }
}
