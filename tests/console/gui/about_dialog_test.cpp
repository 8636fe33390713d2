// The About box, the link control and the select-all edit.

#include "console/AboutDialog.h"
#include "console/HyperLinkStatic.h"
#include "console/SelectAllEdit.h"
#include "modulekit/module_identity.h"
#include "tests/support/gui/gui_driver.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

// The version text uses CRLF between entries, and three entries must give exactly three blocks, so
// each CRLF pair has to become a single line break with no empty block between them.
TEST(AboutDialog, ShowsOneVersionPerLineInOrder) {
    CAboutDialog dialog(QStringLiteral("KvPing 1.0.3\r\nKvPort 1.0.1\r\nKvHtml 1.0.0"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Korvane のﾊﾞｰｼﾞｮﾝ情報"));
    // The version list is found by its object name. If that child is renamed, the ASSERT stops the
    // test before any block is read.
    auto* versions = dialog.findChild<QPlainTextEdit*>("1039");
    ASSERT_NE(versions, nullptr);
    EXPECT_TRUE(versions->isReadOnly());
    // The count is asserted, not just expected, because the three findBlockByNumber checks below
    // assume that blocks 0 to 2 exist.
    ASSERT_EQ(versions->document()->blockCount(), 3);
    EXPECT_EQ(versions->document()->findBlockByNumber(0).text(), QStringLiteral("KvPing 1.0.3"));
    EXPECT_EQ(versions->document()->findBlockByNumber(1).text(), QStringLiteral("KvPort 1.0.1"));
    EXPECT_EQ(versions->document()->findBlockByNumber(2).text(), QStringLiteral("KvHtml 1.0.0"));
    // The dialog is captured without being shown first. The expectation only requires that the
    // image is saved.
    EXPECT_TRUE(testing_support::SaveScreenshot(&dialog, QStringLiteral("about_dialog.png")));
}

// Every module of the suite installed: each of the six lines shows whole, with nothing to scroll.
TEST(AboutDialog, SixModuleLinesShowWhollyWithoutScrolling) {
    // The six module version strings are joined with CRLF, the same separator the first test
    // passes in.
    QString text;
    for (const ModuleIdentity& identity : {kPingIdentity, kPortIdentity, kHtmlIdentity,
                                           kFtpIdentity, kSmtpIdentity, kPop3Identity}) {
        // moduleVersion supplies data() and size(), so the text is converted with an explicit
        // length. The size is cast to the qsizetype that QString::fromUtf8 takes.
        text += QString::fromUtf8(identity.moduleVersion.data(),
                                  static_cast<qsizetype>(identity.moduleVersion.size())) +
                QStringLiteral("\r\n");
    }
    // This drops the CRLF after the last entry, so six entries give six blocks rather than six
    // plus a trailing empty one.
    text.chop(2);
    CAboutDialog dialog(text);
    // The dialog is shown and activated before measuring, because the scroll bar range and the
    // caret rectangles come from a laid-out viewport.
    testing_support::ShowActive(&dialog);
    auto* versions = dialog.findChild<QPlainTextEdit*>("1039");
    ASSERT_NE(versions, nullptr);
    ASSERT_EQ(versions->document()->blockCount(), 6);
    // A scroll bar maximum of zero means the whole document fits in the viewport's height.
    EXPECT_EQ(versions->verticalScrollBar()->maximum(), 0);
    // The viewport rectangle is in the same coordinates that cursorRect reports.
    const QRect visible = versions->viewport()->rect();
    for (QTextBlock block = versions->document()->begin(); block.isValid(); block = block.next()) {
        SCOPED_TRACE(block.text().toStdString());
        QTextCursor start(block);
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        // A line's extent is the union of the caret rectangles at its start and its end. A line
        // cut off at any viewport edge would fall outside the visible rectangle.
        const QRect line = versions->cursorRect(start).united(versions->cursorRect(end));
        EXPECT_TRUE(visible.contains(line))
            << "line " << line.top() << "-" << line.bottom() << ", viewport 0-" << visible.bottom();
    }
    EXPECT_TRUE(testing_support::SaveScreenshot(&dialog, QStringLiteral("about_dialog_six.png")));
}

TEST(AboutDialog, LinksToTheSupportAddress) {
    // Braces are used instead of parentheses, so the line declares an object rather than a
    // function that takes a QString.
    CAboutDialog dialog{QString()};
    // The link's shown text, its target and its tooltip must all equal the same SupportAddress
    // value.
    auto* link = dialog.findChild<CHyperLinkStatic*>("1059");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), CAboutDialog::SupportAddress());
    EXPECT_EQ(link->address(), CAboutDialog::SupportAddress());
    EXPECT_EQ(link->toolTip(), CAboutDialog::SupportAddress());
    // The link styling is checked through its font underline and its pointing-hand cursor shape.
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

// Enter and Leave events are sent straight to the widget, so no real pointer movement is needed to
// drive the hover state.
TEST(HyperLinkStatic, TurnsPurpleWhileThePointerIsOverItAndBlueAgainAfter) {
    CHyperLinkStatic link;
    link.setText(QStringLiteral("https://korvane.example/"));
    link.show();
    // The colours are exact RGB triples and are compared against the palette's WindowText role.
    const QColor blue(0, 0, 255);
    const QColor purple(128, 0, 255);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), blue);
    // The local, window and screen positions are all (2, 2), near the link's top-left corner.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.hovering());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), purple);
    // A plain Leave event carries no position, and none is needed for leaving.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.hovering());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), blue);
}

// Three cases are checked: text only, address only, and both set.
TEST(HyperLinkStatic, AddressDefaultsToTheTextAndFillsAnEmptyText) {
    CHyperLinkStatic shown;
    shown.setText(QStringLiteral("https://a.example/"));
    EXPECT_EQ(shown.address(), QStringLiteral("https://a.example/"));
    // When a link has no text, setting its address also sets its text to that address.
    CHyperLinkStatic empty;
    empty.SetAddress(QStringLiteral("https://b.example/"));
    EXPECT_EQ(empty.text(), QStringLiteral("https://b.example/"));
    // When the link already has text, setting the address leaves the text as it was, and address()
    // returns the explicit value instead of the text.
    CHyperLinkStatic both;
    both.setText(QStringLiteral("Support"));
    both.SetAddress(QStringLiteral("https://c.example/"));
    EXPECT_EQ(both.text(), QStringLiteral("Support"));
    EXPECT_EQ(both.address(), QStringLiteral("https://c.example/"));
}

TEST(BrowserCommandLine, CutsAtThePlaceholderAndQuotesTheAddress) {
    struct Case {
        const char* variable;
        const char* expected;
    };
    // An empty setting gives an empty command. A bare program name gets the quoted address
    // appended. With "%s", the command is cut at the placeholder and the quoted address is added,
    // so the trailing " --new" is lost and a quote around the placeholder does not double up. In a
    // colon-separated list, only the part before the first colon is used.
    const Case cases[] = {
        {"", ""},
        {"firefox", "firefox \"https://x.example/\""},
        {"firefox %s", "firefox \"https://x.example/\""},
        {"open \"%s\" --new", "open \"https://x.example/\""},
        {"w3m:lynx", "w3m \"https://x.example/\""},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with the browser setting under test.
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(
            BrowserCommandLine(QString::fromUtf8(c.variable), QStringLiteral("https://x.example/")),
            QString::fromUtf8(c.expected));
    }
}

// Ctrl+A must select all the text, while a plain A must still be typed.
TEST(SelectAllEdit, CtrlASelectsEverythingAndAAloneTypes) {
    CSelectAllEdit edit;
    // The edit is shown and activated so that the sent key events reach it.
    testing_support::ShowActive(&edit);
    edit.setPlainText(QStringLiteral("first line\nsecond line"));
    testing_support::SendKey(&edit, Qt::Key_A, Qt::ControlModifier);
    // selectedText returns a line break as the Unicode paragraph separator rather than "\n", which
    // is why the expected string uses that QChar.
    EXPECT_EQ(edit.textCursor().selectedText(), QStringLiteral("first line") +
                                                    QChar(QChar::ParagraphSeparator) +
                                                    QStringLiteral("second line"));
    // The selection is collapsed to the end of the text. Otherwise typing "a" would replace
    // everything that Ctrl+A selected.
    QTextCursor end = edit.textCursor();
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
    // A plain A sent with the text "a" appends to the second line.
    testing_support::SendKey(&edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("first line\nsecond linea"));
}

}  // namespace
