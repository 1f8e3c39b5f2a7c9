#pragma once

#include "widgets/QtColorPicker.h"

#include <QComboBox>
#include <QFont>
#include <QWidget>

#include <functional>

class Account;
class Identity;
class QLabel;
class QLineEdit;
class QPushButton;
class kQPopupMenu;

// The small form fields the dialogs choose things with. Each shows the
// current choice and has a button (or list) that opens the matching chooser;
// a new choice is reported by a signal. The composite fields lay out their
// parts with no margin and make their "Change..." button the focus proxy.

// An identity, typed or picked from the list, as "name <address>".
class IdentityEdit : public QComboBox
{
    Q_OBJECT
public:
    explicit IdentityEdit(QWidget *parent = nullptr);
    IdentityEdit(bool allowNone, QWidget *parent = nullptr);

    void fillList();
    void updateText();
    void setIdentityName(const QString &name);
    void showPopup() override;

    bool allowNone;
    bool showCurrent = true;
    Identity *identity = nullptr; // null: none
    bool refilling = false;

signals:
    void identityChanged(Identity *identity);
    void modified();

private slots:
    void identitySelected();
    void textModified();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void takeTypedIdentity();
};

// A message template by name, chosen from the templates menu.
class TemplateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TemplateEdit(QWidget *parent = nullptr);
    void updateDisplay();

    bool allowNone = false;
    QString templateName; // empty: none

signals:
    void templateChanged(const QString &name);

private slots:
    void slotButtonPressed();

private:
    QLabel *m_icon;
    QLineEdit *m_name;
    QPushButton *m_change;
};

// An account, chosen from the account menu.
class AccountEdit : public QWidget
{
    Q_OBJECT
public:
    AccountEdit(bool allowNone, QWidget *parent = nullptr);
    AccountEdit(int accountType, bool allowNone, QWidget *parent = nullptr);
    void updateDisplay();

    Account *account = nullptr; // null: none
    QLineEdit *nameDisplay() const { return m_name; }

    // The menu the button runs; a seam so tests can choose in it.
    kQPopupMenu *buildMenu();
    // What choosing the entry of that id (-1: none chosen) does.
    void choose(int id);

signals:
    void accountChanged(Account *account);

private slots:
    void slotButtonPressed();

private:
    int m_type;
    QLabel *m_icon;
    QLineEdit *m_name;
    QPushButton *m_change;
    bool m_allowNone;
};

// A sound file with "Change...", "Clear" and "Play".
class SampleEdit : public QWidget
{
    Q_OBJECT
public:
    explicit SampleEdit(const QString &sample, QWidget *parent = nullptr);
    void setSample(const QString &sample);
    QString sample() const;

signals:
    void sampleChanged();

private slots:
    void slotChangeClicked();
    void slotClearClicked();
    void slotPlayClicked();

private:
    QLineEdit *m_display;
};

// A font shown as "family size" in that font.
class FontEdit : public QWidget
{
    Q_OBJECT
public:
    explicit FontEdit(QWidget *parent = nullptr);
    void updateDisplay();
    QLineEdit *display() const { return m_display; }

    QFont font;

signals:
    void fontChanged();

private slots:
    void slotChangeClicked();

private:
    QLineEdit *m_display;
};

// A file name, typed or chosen in the "Select File" dialog.
class FileEdit : public QWidget
{
    Q_OBJECT
public:
    FileEdit(const QString &directory, const QString &filter, const QString &text, bool readOnly,
             QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    QString startDirectory() const { return m_directory; }

protected slots:
    virtual void slotChangeClicked();

protected:
    // The chosen path becomes the text, its folder the next start.
    void takeChoice(const QString &path);
    QString startPath() const;

    QLineEdit *m_edit;
    QString m_filter;
    QString m_directory;
};

// A directory, chosen in the "Select Directory" dialog.
class DirEdit : public FileEdit
{
    Q_OBJECT
public:
    DirEdit(const QString &directory, const QString &text, bool readOnly, QWidget *parent = nullptr);

protected slots:
    void slotChangeClicked() override;
};

// A colour as 0xRRGGBB on the colour picker.
class ColourEdit : public QtColorPicker
{
    Q_OBJECT
public:
    explicit ColourEdit(int rgb, QWidget *parent = nullptr);
    void setColour(int rgb);
    int colour() const;

signals:
    void colourChanged();
};

// Seams for the choosers the fields open, so tests can answer them without
// a modal dialog. Each takes what the field would show and returns the
// choice, empty (or false) when cancelled. An empty function restores the
// system's dialog.
// Files go through getOpenFileName and its own seam.
using DirectoryChooser
        = std::function<QString(QWidget *parent, const QString &caption, const QString &start)>;
void setFieldDirectoryChooser(DirectoryChooser chooser);
// The templates menu TemplateEdit runs: a new menu (the caller deletes it)
// with "None" first when asked. The composer owns the templates and
// installs it at start-up; until then the menu reads "No templates defined".
using TemplateMenuBuilder = std::function<kQPopupMenu *(bool withNone, QWidget *parent)>;
void setTemplateMenuBuilder(TemplateMenuBuilder builder);

using FontChooser = std::function<bool(QWidget *parent, QFont &font)>;
void setFieldFontChooser(FontChooser chooser);
