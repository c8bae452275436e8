#pragma once

#include "app/app_state.h"
#include "event_wait.h"
#include "fake_download_component.h"
#include "modal_box_answerer.h"
#include "settings/settings_store.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tarnis::test {

// The main window on a scripted component, running a batch of two addresses (one saved,
// one failed) to its end, with the user in one of its windows or elsewhere.
class BatchNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        auto component = std::make_unique<FakeDownloadComponent>();
        m_component = component.get();
        startUp(std::move(component));
        const std::string directory = fromQString(m_dir.path());
        const SettingsStore store(directory);
        store.saveUrlList({"http://127.0.0.1/a.bin", "http://127.0.0.1/b.bin"});
        store.saveSaveFolder(directory);
        m_window = std::make_unique<MainWindow>(directory, directory + "/tarnis");
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(test::waitForActive(m_window.get()));
    }
    void TearDown() override {
        m_window.reset();
        shutdown();
    }

    // Runs the batch to its closing message, which is answered; answers the texts of the
    // message boxes that were shown.
    std::vector<QString> runBatch(bool userElsewhere) {
        m_window->onDownloadClicked();
        m_component->saveAndEnd(1000);
        EXPECT_TRUE(waitUntil([&] { return m_component->addedUrls().size() == 2; }));
        if (userElsewhere) {
            // The user turns to another program: no window of this one is active.
            QWidget other;
            other.show();
            other.activateWindow();
            EXPECT_TRUE(test::waitForActive(&other));
            other.hide();
            EXPECT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }));
        }
        ModalBoxAnswerer answerer([](const SeenBox&) { return QMessageBox::Ok; });
        m_component->endTask();
        EXPECT_TRUE(waitUntil([&] { return m_window->isDownloadButtonEnabled(); }));
        EXPECT_TRUE(waitUntil([&] { return !answerer.seen().empty(); }));
        std::vector<QString> texts;
        for (const SeenBox& box : answerer.seen())
            texts.push_back(box.text);
        return texts;
    }

    // The closing message of that batch, which says that one address failed and where why.
    QString endMessage() const {
        return QStringLiteral(
                   "下载完毕!\r\n共 2 个下载地址，已保存 1 个，失败 1 个。\r\n失败的原因见 ") +
               m_dir.filePath(QStringLiteral("tarnis.log"));
    }

    QTemporaryDir m_dir;
    FakeDownloadComponent* m_component = nullptr;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace tarnis::test
