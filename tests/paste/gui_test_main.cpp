/*
 * Supplies the test program's main and a runner that carries work to the Qt application's thread.
 * A blocking call from a test can finish only while main is inside app.exec().
 */
#include "gui_test_main.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <thread>

namespace test_support {

framework::GuiThreadRunner gui_thread_runner() {
    return [](const std::function<void()>& work) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return false;
        // A blocking queued call to the current thread would wait for itself forever, so the work
        // runs directly.
        if (QThread::currentThread() == app->thread()) {
            work();
            return true;
        }
        // Capturing by reference is sound because this call returns only after the work has run.
        return QMetaObject::invokeMethod(app, [&work] { work(); }, Qt::BlockingQueuedConnection);
    };
}

}  // namespace test_support

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    int result = 1;
    std::thread tests([&] {
        result = RUN_ALL_TESTS();
        // Queued, so that the exit is handled inside the event loop even if the tests end before
        // app.exec() has started.
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    app.exec();
    tests.join();
    return result;
}
