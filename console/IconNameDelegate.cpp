/*
 * Paints large-icon items as a centred icon with the name wrapped beneath it, and sizes them from
 * the same Lines() layout, so measuring and painting agree. paint() draws the style's item
 * background, the icon, a highlight box just wide enough for the widest line, each line centred,
 * and a focus frame around that box. sizeHint() adds up margins, icon, gap and line count. Items
 * whose icon is not on top go to the base delegate unchanged.
 */
#include "console/IconNameDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kMargin = 3;  // around the icon and the name, inside the grid cell
constexpr int kGap = 2;     // between the icon and the name

int TextWidth(const QStyleOptionViewItem& opt) {
    // Never narrower than the icon, so a cell narrower than the icon plus margins still gives the
    // text the icon's width.
    return std::max(opt.rect.width() - 2 * kMargin, opt.decorationSize.width());
}

// The lines the grid cell holds below the icon; the cell is measured for two.
int MaxLines(const QStyleOptionViewItem& opt) {
    // Example: cell height 80, icon 32, spacing 16 gives room 80-6-32-2 = 40 and 40/16 = 2 lines.
    // The inner max guards against a zero spacing; the outer one keeps at least one line.
    const int room = opt.rect.height() - 2 * kMargin - opt.decorationSize.height() - kGap;
    return std::max(1, room / std::max(1, QFontMetrics(opt.font).lineSpacing()));
}

// name broken into at most maxLines lines of width; the last one ends in an ellipsis when the
// rest of the name does not fit it.
QStringList Lines(const QString& name, const QFont& font, int width, int maxLines) {
    QStringList lines;
    QTextLayout layout(name, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // When the line about to be filled is the last one allowed, the whole remaining text is
        // elided into it instead of being laid out. With maxLines 1 the first line holds the whole
        // name, elided.
        if (static_cast<int>(lines.size()) == maxLines - 1) {
            lines << QFontMetrics(font).elidedText(name.mid(line.textStart()).trimmed(),
                                                   Qt::ElideRight, width);
            break;
        }
        // trimmed() drops the blank the line broke at, so it does not count in centring or in the
        // widest line.
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

void CIconNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (option.decorationPosition != QStyleOptionViewItem::Top) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    // Fills the text, icon, font and decoration size for this index into the copy.
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    // Centred horizontally, kMargin below the top of the cell.
    const QRect iconRect(opt.rect.left() + (opt.rect.width() - opt.decorationSize.width()) / 2,
                         opt.rect.top() + kMargin, opt.decorationSize.width(),
                         opt.decorationSize.height());
    opt.icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

    const QFontMetrics metrics(opt.font);
    const QStringList lines = Lines(opt.text, opt.font, TextWidth(opt), MaxLines(opt));
    int widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const int textTop = iconRect.bottom() + 1 + kGap;
    const QRect textRect(opt.rect.left() + (opt.rect.width() - widest) / 2 - kMargin + 1, textTop,
                         widest + 2 * kMargin - 2,
                         static_cast<int>(lines.size()) * metrics.lineSpacing());
    // The colour group is chosen in this order: disabled, then active, then inactive.
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    if (selected) {
        painter->fillRect(textRect, opt.palette.brush(group, QPalette::Highlight));
    }
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    for (int i = 0; i < lines.size(); ++i) {
        const QRect lineRect(opt.rect.left(), textTop + i * metrics.lineSpacing(), opt.rect.width(),
                             metrics.lineSpacing());
        // A line can be as wide as TextWidth, which exceeds the cell when the icon is wider than
        // it; TextDontClip keeps such a line whole.
        painter->drawText(lineRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, lines[i]);
    }
    painter->restore();
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies only the base QStyleOption part (state, palette, font and so on) of opt; the rect
        // is then narrowed to the text box.
        focus.QStyleOption::operator=(opt);
        focus.rect = textRect;
        focus.backgroundColor =
            opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

QSize CIconNameDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (option.decorationPosition != QStyleOptionViewItem::Top) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const auto lines = Lines(opt.text, opt.font, TextWidth(opt), MaxLines(opt)).size();
    const int height = kMargin + opt.decorationSize.height() + kGap +
                       static_cast<int>(lines) * QFontMetrics(opt.font).lineSpacing() + kMargin;
    // The width is at least the icon plus margins. The height is capped at a cell height already
    // set; when the rect has no height yet, the computed height is used.
    return {std::max(opt.rect.width(), opt.decorationSize.width() + 2 * kMargin),
            opt.rect.height() > 0 ? std::min(height, opt.rect.height()) : height};
}
