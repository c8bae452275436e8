#include "app/app_state.h"

#include "fake_download_component.h"

#include <gtest/gtest.h>

namespace tarnis {
namespace {

TEST(AppState, StartUpFillsTheTemplateWithStartValues) {
    auto component = std::make_unique<test::FakeDownloadComponent>();
    const auto lifecycle = component->lifecycle;
    startUp(std::move(component));
    const AppState& state = appState();
    EXPECT_TRUE(state.urlList.empty());
    EXPECT_TRUE(state.saveFolder.empty());
    EXPECT_EQ(state.currentIndex, 0);
    EXPECT_EQ(state.taskFinished, 0);
    EXPECT_EQ(state.isDownloading, 0);
    EXPECT_EQ(state.currentFileSize, 0.0);

    const DownloadTask& task = state.taskTemplate;
    EXPECT_EQ(task.mode, 1);
    EXPECT_EQ(task.url, "");
    EXPECT_EQ(task.savePath, "");
    EXPECT_EQ(task.ftpUser, "anonymous");
    EXPECT_EQ(task.ftpPassword.size(), 17u);
    EXPECT_NE(task.ftpPassword.find('@'), std::string::npos);
    EXPECT_EQ(task.connectionCount, 1);
    EXPECT_EQ(task.speedLimit, 0);
    EXPECT_EQ(task.connectTimeout, 20000);
    EXPECT_EQ(task.sendTimeout, 20000);
    EXPECT_EQ(task.receiveTimeout, 20000);
    EXPECT_EQ(task.stopWait, 1000);
    EXPECT_EQ(task.receiveBlockSize, 20480);
    EXPECT_EQ(task.uploadBlockSize, 1024);
    EXPECT_EQ(task.messageCallback, nullptr);
    EXPECT_EQ(task.eventCallback, nullptr);
    EXPECT_EQ(task.uploadName, "");
    EXPECT_EQ(task.ftpTransferType, 1);
    EXPECT_EQ(task.imageModeExtensions, ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm");
    EXPECT_EQ(task.proxy, "");
    EXPECT_EQ(task.referer, "");

    shutdown();
    EXPECT_EQ(lifecycle->destroyCalls, 1);
    EXPECT_TRUE(lifecycle->released);
    // A TaskEnded that arrives after shutdown still finds the state.
    appState().taskFinished = 1;
    shutdown();
    EXPECT_EQ(lifecycle->destroyCalls, 1);
}

} // namespace
} // namespace tarnis
