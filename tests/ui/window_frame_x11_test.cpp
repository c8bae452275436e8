// The main window's outer frame under a real window manager: a virtual X screen (Xvfb) of
// a known size with icewm on it, the xcb platform, and the window as the program opens it.
// The frame sizes exist only there; the offscreen platform draws no frame at all.
#include "app/app_state.h"
#include "event_wait.h"
#include "required_tools.h"
#include "ui/main_window.h"
#include "virtual_screen.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

// The suppressions for what the xcb platform's libraries raise under AddressSanitizer; an
// ASAN_OPTIONS of the environment adds to this and does not replace it.
extern "C" const char* __asan_default_options() {
    return "suppressions=" TARNIS_ASAN_SUPPRESSIONS;
}

namespace tarnis {
namespace {

constexpr int screenWidth = test::VirtualScreen::width;
constexpr int screenHeight = test::VirtualScreen::height;

[[maybe_unused]] ::testing::Environment* const screen =
    ::testing::AddGlobalTestEnvironment(new test::VirtualScreen);

TEST(WindowFrameUnderWindowManager, OuterSizeHoldsWithTheFrameAndTheWindowIsCentred) {
    if (!test::VirtualScreen::skipReason().isEmpty())
        TARNIS_WITHOUT_TOOL(test::VirtualScreen::skipReason().toStdString());
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const std::string directory = program.path().toStdString();
    startUp();
    {
        MainWindow window(directory, directory + "/tarnis");
        window.show();
        // The frame is known once the window manager has decorated the window.
        ASSERT_TRUE(test::waitUntil([&] {
            return window.frameGeometry().height() > window.height() &&
                   window.frameGeometry().size() == QSize(391, 276);
        })) << "frame "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height()
            << ", client " << window.width() << "x" << window.height();
        EXPECT_TRUE(test::waitUntil([&] {
            return window.frameGeometry().topLeft() ==
                   QPoint((screenWidth - 391) / 2, (screenHeight - 276) / 2);
        })) << window.frameGeometry().x()
            << "," << window.frameGeometry().y();
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        // The controls keep their client positions inside the smaller client area.
        const auto* about = window.findChild<QPushButton*>(QStringLiteral("关于"));
        EXPECT_EQ(about->geometry(), QRect(284, 205, 81, 24));
        EXPECT_TRUE(window.rect().contains(about->geometry()));
    }
    shutdown();
}

} // namespace
} // namespace tarnis
