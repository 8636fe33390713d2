// The owner window a child's dialogs stay above: only a window system with window ids takes
// part; elsewhere nothing changes.

#include "platform/gui/owner_window.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(OwnerWindow, WithoutWindowIdsNothingIsHandedOverAndNothingFollows) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QDialog owner;
    EXPECT_EQ(platform::OwnerWindowId(&owner), "");
    EXPECT_EQ(platform::OwnerWindowId(nullptr), "");

    setenv(platform::kOwnerWindowVariable, "4194310", 1);
    platform::FollowOwnerWindow(*qApp);
    QDialog dialog;
    dialog.show();
    ASSERT_NE(dialog.windowHandle(), nullptr);
    EXPECT_EQ(dialog.windowHandle()->transientParent(), nullptr);
    unsetenv(platform::kOwnerWindowVariable);
}

}  // namespace
