// A window's form widget, found by its object name as a user's tools find it: the forms keep
// their widgets to themselves. A missing one fails the test where it is asked for.
#pragma once

#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace krvtest {

template <typename T> T* FormChild(const QObject* window, const char* name) {
    T* child = window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
    if (!child)
        ADD_FAILURE() << "no " << name << " in the window";
    return child;
}

template <typename T, typename W> T* FormChild(const std::unique_ptr<W>& window, const char* name) {
    return FormChild<T>(window.get(), name);
}

} // namespace krvtest
