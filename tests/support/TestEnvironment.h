#pragma once

#include <QString>

// Tests of the windows run under a QApplication; the others do not link the
// widgets and run under a QGuiApplication.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define QUILLOMAR_TEST_APPLICATION QApplication
#else
#include <QGuiApplication>
#define QUILLOMAR_TEST_APPLICATION QGuiApplication
#endif

// Points HOME, the XDG folders and TMPDIR at a fresh private directory for
// the life of one test process, so no test touches a user's data and tests
// can run in parallel. Construct it before the application object.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    // The private base directory; short, so Unix socket paths inside it fit.
    static QString base();

private:
    QString m_base;
};

// QTEST_MAIN with the private environment in place first.
#define QUILLOMAR_TEST_MAIN(TestClass) \
    int main(int argc, char **argv) \
    { \
        TestEnvironment environment; \
        QUILLOMAR_TEST_APPLICATION app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestClass tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

// The same with the program's own application object (or any class built
// from argc and argv) in place of the plain one.
#define QUILLOMAR_TEST_MAIN_WITH_APP(AppClass, TestClass) \
    int main(int argc, char **argv) \
    { \
        TestEnvironment environment; \
        AppClass app(argc, argv); \
        TestClass tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
