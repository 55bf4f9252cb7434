// The wait window: one at a time, its text replaced by the next step, gone when closed.
#include "qtprint.h"
#include "ustatus.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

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

} // namespace
