// main() of the GUI test programs: one QApplication set up as the programs set theirs up, so the
// tests see the Japanese standard buttons; offscreen unless a platform is named, because test
// discovery runs the binary at build time with no display.

#include "platform/gui/gui_application.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    testing::InitGoogleTest(&argc, argv);
    static int qtArgc = argc;  // QApplication keeps a reference to it
    QApplication app(qtArgc, argv);
    if (!platform::SetUpApplication(app, QStringLiteral("Korvane 1.0"))) {
        std::fprintf(stderr, "warning: Qt's Japanese translation could not be loaded\n");
    }
    std::error_code error;
    std::filesystem::create_directories(KV_TEST_OUTPUT_DIR, error);
    return RUN_ALL_TESTS();
}
