// Whether the texts of a window fit: every label and button that shows is at least as wide as
// its text (a label that wraps, as tall as its text at its width) and lies inside the widget
// that holds it, and no tool bar hides buttons for want of room. Tests open a window in a
// language and list what is cut off.
#pragma once

#include "shared/uformtools.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

namespace krvtest {

namespace textfit {

// The widest line of a caption as it reads on screen.
inline int TextWidth(const QFontMetrics& metrics, const QString& caption) {
    int widest = 0;
    for (const QString& line : PlainCaption(caption).split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

inline QString Describe(const QWidget& widget, const QString& text, int need, int have) {
    return QStringLiteral("%1 %2 \"%3\": needs %4, has %5")
        .arg(QString::fromLatin1(widget.metaObject()->className()), widget.objectName(), text)
        .arg(need)
        .arg(have);
}

// Contents that may run past their holder: what a scroll area scrolls, and what a tool bar
// moves into its extension menu.
inline bool Scrolled(const QWidget& widget) {
    for (const QWidget* w = widget.parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
    return false;
}

inline void CheckLabel(const QLabel& label, QStringList& cut) {
    if (label.text().isEmpty())
        return;
    const QString text = label.text();
    if (label.wordWrap()) {
        const int need = label.heightForWidth(label.width());
        if (need > label.height())
            cut << Describe(label, text, need, label.height()) + QStringLiteral(" (height)");
        return;
    }
    const QSize need = label.sizeHint();
    if (need.width() > label.width())
        cut << Describe(label, text, need.width(), label.width());
    else if (label.fontMetrics().height() > label.contentsRect().height())
        cut << Describe(label, text, label.fontMetrics().height(), label.contentsRect().height()) +
                   QStringLiteral(" (height)");
}

inline void CheckButton(const QAbstractButton& button, QStringList& cut) {
    if (button.text().isEmpty())
        return;
    const QString text = button.text();
    if (auto* tool = qobject_cast<const QToolButton*>(&button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        const QSize need = tool->sizeHint();
        if (need.width() > tool->width() || need.height() > tool->height())
            cut << Describe(button, text, need.width(), tool->width());
        return;
    }
    // The room the style leaves for the text inside the button's frame and beside its icon.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = text;
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(&button))
        contents = QStyle::SE_RadioButtonContents;
    const QRect room = button.style()->subElementRect(contents, &option, &button);
    int need = TextWidth(button.fontMetrics(), text);
    if (contents == QStyle::SE_PushButtonContents && !button.icon().isNull())
        need += button.iconSize().width() + 4;
    if (need > room.width())
        cut << Describe(button, text, need, room.width());
}

} // namespace textfit

// The labels and buttons of `window` (shown) whose text is cut off, each described.
inline QStringList TextsCutOff(const QWidget& window) {
    QStringList cut;
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        if (!widget->isVisibleTo(&window) || widget->window() != &window)
            continue;
        // A tool bar too narrow for its buttons hides some behind its extension button.
        if (widget->objectName() == QLatin1String("qt_toolbar_ext_button")) {
            cut << QStringLiteral("tool bar %1: buttons hidden for want of room")
                       .arg(widget->parentWidget()->objectName());
            continue;
        }
        if (auto* label = qobject_cast<const QLabel*>(widget))
            textfit::CheckLabel(*label, cut);
        else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            textfit::CheckButton(*button, cut);
        else
            continue;
        // Inside what holds it, or the window's edge cuts it.
        const QWidget* holder = widget->parentWidget();
        if (holder && !textfit::Scrolled(*widget) && !holder->rect().contains(widget->geometry()))
            cut << textfit::Describe(*widget, widget->property("text").toString(),
                                     widget->geometry().right(), holder->rect().right()) +
                       QStringLiteral(" (outside ") + holder->objectName() + u')';
    }
    return cut;
}

// A language file whose section for `language` gives every key of `catalogue` a longer text:
// the text followed by itself once more without its accelerator and placeholders. A text
// that is a fragment keeps its blanks at either end.
template <typename Catalogue>
QByteArray LongTextsLanguageFile(const Catalogue& catalogue, int language) {
    QByteArray file = "[" + QByteArray::number(language) + "]\n";
    for (int i = 0; i < catalogue.Count(); ++i) {
        const auto& [key, text] = catalogue.At(i);
        QString again = PlainCaption(text).remove(QStringLiteral("%s")).trimmed();
        const qsizetype end = text.size() - (text.endsWith(u' ') ? 1 : 0);
        const QString longer = text.left(end) + u' ' + again + text.mid(end);
        file += key.toUtf8() + '=' + longer.toUtf8() + '\n';
    }
    return file;
}

} // namespace krvtest
