#pragma once

#include <QString>

// Points HOME, the XDG folders and TMPDIR at a fresh private directory for
// the life of one test process, so no test touches a user's data and tests
// can run in parallel. Construct it before the QApplication.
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
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestClass tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

// The same with the program's own application object (or any class built
// from argc and argv) in place of a plain QApplication.
#define QUILLOMAR_TEST_MAIN_WITH_APP(AppClass, TestClass) \
    int main(int argc, char **argv) \
    { \
        TestEnvironment environment; \
        AppClass app(argc, argv); \
        TestClass tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
