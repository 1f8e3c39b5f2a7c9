#pragma once

#include <QString>

// Tests of the windows run under a QApplication; those of the message model
// and the store do not link the widgets and run under a QGuiApplication; the
// core's link no Qt Gui and run under a QCoreApplication.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#define QUILLOMAR_TEST_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define QUILLOMAR_TEST_APPLICATION QGuiApplication
#else
#include <QCoreApplication>
#define QUILLOMAR_TEST_APPLICATION QCoreApplication
#endif

// Tests that link the accounts, filters and engines run with the store's
// ties to them installed, as the program installs them at start-up; their
// support defines QUILLOMAR_TEST_SERVICES.
#ifdef QUILLOMAR_TEST_SERVICES
void installTestServices();
#define QUILLOMAR_INSTALL_TEST_SERVICES() installTestServices()
#else
#define QUILLOMAR_INSTALL_TEST_SERVICES() ((void)0)
#endif

// Tests of the windows load the icon names the program's start-up loads, so
// that a window under test shows the pictures and sizes a user sees; their
// support defines QUILLOMAR_TEST_WINDOWS.
#ifdef QUILLOMAR_TEST_WINDOWS
bool loadProgramIcons();
#define QUILLOMAR_PREPARE_WINDOWS() (void)loadProgramIcons()
#else
#define QUILLOMAR_PREPARE_WINDOWS() ((void)0)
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
        QUILLOMAR_INSTALL_TEST_SERVICES(); \
        QUILLOMAR_TEST_APPLICATION app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        QUILLOMAR_PREPARE_WINDOWS(); \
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
        QUILLOMAR_INSTALL_TEST_SERVICES(); \
        AppClass app(argc, argv); \
        QUILLOMAR_PREPARE_WINDOWS(); \
        TestClass tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
