#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

namespace ovilar::test {

// Runs `step` on the modal dialog as soon as it is shown.
template <class Dialog>
void whenShown(std::function<void(Dialog&)> step) {
    QTimer::singleShot(0, [step] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no modal dialog is shown";
        step(*dialog);
    });
}

}  // namespace ovilar::test
