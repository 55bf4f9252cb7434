// A layout that puts its widgets side by side in rows, starting a new row where the width ends,
// so that a bar of buttons shows every button whatever the length of their texts.
#pragma once

#include <QLayout>
#include <QList>

namespace krv::report {

class ButtonRows : public QLayout {
public:
    explicit ButtonRows(QWidget* parent = nullptr);
    ~ButtonRows() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // All in one row; at least the widest item.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when not `place`); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
};

} // namespace krv::report
