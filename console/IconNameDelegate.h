#pragma once

// Under large icons each name is drawn here rather than by the style: the style measures a name
// at one width and draws it at one a few pixels narrower, so a name that had room broke once more
// and lost its end to an ellipsis. Here one layout serves both: a name breaks at blanks or, where
// none fits (Japanese text), between characters, over the lines the grid holds; only a name
// longer than that ends in an ellipsis. Other view styles are drawn as usual.

#include <QStyledItemDelegate>

class CIconNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
