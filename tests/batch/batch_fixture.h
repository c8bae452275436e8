#pragma once

#include "app/app_state.h"
#include "download/download_event.h"
#include "fake_download_component.h"
#include "platform/gbk_text.h"
#include "recording_batch_view.h"
#include "temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarnis {

// A fresh program state around a scripted component and a recording window, and a folder
// on the real disk for what a batch writes (the runner creates a missing target folder).
class BatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<test::FakeDownloadComponent>();
        component = fake.get();
        startUp(std::move(fake));
    }
    void TearDown() override { shutdown(); }

    AppState& state() { return appState(); }

    // Delivers an event the way a component thread would. TaskEnded comes from the
    // component, which detaches the task first, leaving what `component->ended` says.
    void deliver(DownloadEvent event, std::int64_t value = 0) {
        if (event == DownloadEvent::TaskEnded) {
            component->endTask();
            return;
        }
        state().taskTemplate.eventCallback(static_cast<std::int32_t>(event), 0, value, 0, 1);
    }
    // Delivers a status text (UTF-8 here, GBK to the callback) the way a component would.
    void say(MessageLevel level, const std::string& text) {
        state().taskTemplate.messageCallback(1, "2025-01-01 00:00:00", utf8ToGbk(text).c_str(),
                                             static_cast<std::int32_t>(level), 1);
    }

    test::FakeDownloadComponent* component = nullptr;
    RecordingBatchView view;
    test::TempFolder folder;
};

} // namespace tarnis
