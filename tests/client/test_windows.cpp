// The wait window: one at a time, its text replaced by the next step, gone when closed, and
// found among other windows of its name.
#include "client/windows/ustatus.h"
#include "tests/support/qtprint.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

TEST(WaitWindow, ShowsTheTextOfTheRunningStepUntilClosed) {
    EXPECT_EQ(TfStatus::Find(), nullptr);
    ShowStatus("first step");
    TfStatus* window = TfStatus::Find();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("İşlem sürüyor"));
    EXPECT_EQ(window->lbStatus->text(), "first step");
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);

    ShowStatus("second step");
    EXPECT_EQ(TfStatus::Find(), window);
    EXPECT_EQ(window->lbStatus->text(), "second step");

    CloseStatus();
    EXPECT_EQ(TfStatus::Find(), nullptr);
    CloseStatus();
    EXPECT_EQ(TfStatus::Find(), nullptr);
}

// The plug-in's progress windows, open in the same process, bear the same name. Qt lists its
// windows in no set order: with several of them one comes before the wait window.
TEST(WaitWindow, IsFoundBesideAnotherPartsWindowOfTheSameName) {
    std::vector<std::unique_ptr<QWidget>> others;
    for (int i = 0; i < 16; ++i) {
        others.push_back(std::make_unique<QWidget>());
        others.back()->setObjectName(QString::fromLatin1(TfStatus::ComponentName));
        others.back()->show();
    }
    ShowStatus("first step");
    TfStatus* window = TfStatus::Find();
    ASSERT_NE(window, nullptr);
    ShowStatus("second step");
    EXPECT_EQ(TfStatus::Find(), window) << "one wait window, not one per step";
    EXPECT_EQ(window->lbStatus->text(), "second step");
    CloseStatus();
    EXPECT_EQ(TfStatus::Find(), nullptr);
    EXPECT_TRUE(others.front()->isVisible());
}

} // namespace
