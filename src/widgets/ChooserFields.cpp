/*
 * Implements form fields that show a value and let the user change it through a menu or a dialog.
 * Most follow one path: the button's slot asks for a choice, a cancelled choice returns early, and
 * otherwise the value is stored, the display refreshed and, in most fields, a change signal
 * emitted. The identity field instead matches typed or picked text against the known identities.
 * Directory, template and font choices go through replaceable hooks, each with a built-in fallback
 * while its hook is empty.
 */
#include "widgets/ChooserFields.h"

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/FileUtils.h"
#include "app/ShellUtils.h"
#include "app/TextUtils.h"
#include "widgets/AccountMenus.h"
#include "widgets/IconRegistry.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// This hook and the two below are created on first use and start out empty, which the fields test
// before calling them.
DirectoryChooser &directoryChooser()
{
    static DirectoryChooser chooser;
    return chooser;
}

TemplateMenuBuilder &templateMenuBuilder()
{
    static TemplateMenuBuilder builder;
    return builder;
}

FontChooser &fontChooser()
{
    static FontChooser chooser;
    return chooser;
}

QHBoxLayout *fieldLayout(QWidget *field)
{
    auto *layout = new QHBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// Also makes the button the field's focus proxy, so giving the field focus lands on the button and
// not on the display.
QPushButton *changeButton(QWidget *field, QHBoxLayout *layout)
{
    auto *button = new QPushButton(QCoreApplication::translate("ChooserFields", "Change..."), field);
    layout->addWidget(button);
    field->setFocusProxy(button);
    return button;
}

QLineEdit *readOnlyDisplay(QWidget *field, QHBoxLayout *layout)
{
    auto *display = new QLineEdit(field);
    display->setReadOnly(true);
    layout->addWidget(display);
    return display;
}

QString noneText()
{
    return QCoreApplication::translate("ChooserFields", "None");
}

// Turns the registry's null pointer for an unknown name into a null pixmap, which leaves the icon
// label empty.
QPixmap registryPixmap(const QString &name)
{
    const QPixmap *pixmap = namedPixmap(name);
    return pixmap ? *pixmap : QPixmap();
}

} // namespace

void setFieldDirectoryChooser(DirectoryChooser chooser)
{
    directoryChooser() = std::move(chooser);
}

void setTemplateMenuBuilder(TemplateMenuBuilder builder)
{
    templateMenuBuilder() = std::move(builder);
}

void setFieldFontChooser(FontChooser chooser)
{
    fontChooser() = std::move(chooser);
}

// --- IdentityEdit ------------------------------------------------------------

IdentityEdit::IdentityEdit(QWidget *parent) : IdentityEdit(false, parent) { }

IdentityEdit::IdentityEdit(bool allowNone, QWidget *parent) : QComboBox(parent), allowNone(allowNone)
{
    setEditable(true);
    connect(this, &QComboBox::textActivated, this, &IdentityEdit::identitySelected);
    // Runs before editTextChanged is connected, so the first filling does not count as a
    // modification by the user.
    fillList();
    // Text entered by hand must name an existing identity and is not added to the list as a new
    // item.
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, &IdentityEdit::textModified);
}

// "None" is added before the names, so it stays on top of the sorted list. The sort goes by
// character codes, which puts "Zebra" before "apple".
void IdentityEdit::fillList()
{
    clear();
    if (allowNone)
        addItem(namedIcon(QStringLiteral("blankgroup")), noneText(), 0);
    QStringList names = Identity::fromAddresses(false);
    std::sort(names.begin(), names.end());
    const QIcon icon = namedIcon(QStringLiteral("identity"));
    for (const QString &name : std::as_const(names))
        addItem(icon, name);
    // Clearing and refilling the combo box also changes its edit line, so the text of the current
    // identity is put back.
    updateText();
}

void IdentityEdit::updateText()
{
    if (!showCurrent)
        return;
    if (identity)
        setEditText(identity->fromAddress());
    else
        setEditText(allowNone ? noneText() : QString());
}

// Refills the list each time it opens, so identities added meanwhile appear. The refill overwrites
// the edit line, hence the saved text. While refilling is set, neither these text changes nor a
// loss of focus to the popup is taken as user input.
void IdentityEdit::showPopup()
{
    refilling = true;
    const QString typed = currentText();
    fillList();
    QComboBox::showPopup();
    setEditText(typed);
    refilling = false;
}

// Text that matches no identity clears the current one if allowNone is set, and the edit line then
// goes back to "None". Without allowNone such text changes nothing and the previous identity stays
// in force.
void IdentityEdit::takeTypedIdentity()
{
    if (refilling)
        return;
    Identity *found = Identity::findByFromAddress(currentText());
    if ((found || allowNone) && found != identity) {
        // Stored before the signals, so that a slot reading the field already finds the new
        // identity.
        identity = found;
        emit identityChanged(identity);
        emit modified();
        updateText();
    }
}

// A picked item has already put its text in the edit line, so it is looked up just like typed
// text.
void IdentityEdit::identitySelected()
{
    takeTypedIdentity();
}

void IdentityEdit::focusOutEvent(QFocusEvent *event)
{
    takeTypedIdentity();
    QComboBox::focusOutEvent(event);
}

// Reports each edit at once, even while the text does not yet name an identity; identityChanged
// waits until takeTypedIdentity finds a change.
void IdentityEdit::textModified()
{
    if (!refilling)
        emit modified();
}

// Unlike takeTypedIdentity, this drops the current identity when the name is unknown, whatever
// allowNone says, and still shows the name given. An empty name shows "None" or a blank line.
void IdentityEdit::setIdentityName(const QString &name)
{
    Identity *found = Identity::findByFromAddress(name);
    if (found != identity) {
        identity = found;
        emit identityChanged(identity);
        emit modified();
    }
    if (!name.isEmpty())
        setEditText(name);
    else
        setEditText(allowNone ? noneText() : QString());
}

// --- TemplateEdit ------------------------------------------------------------

TemplateEdit::TemplateEdit(QWidget *parent) : QWidget(parent)
{
    QHBoxLayout *layout = fieldLayout(this);
    m_icon = new QLabel(this);
    layout->addWidget(m_icon);
    m_name = readOnlyDisplay(this, layout);
    m_change = changeButton(this, layout);
    connect(m_change, &QPushButton::clicked, this, &TemplateEdit::slotButtonPressed);
    updateDisplay();
}

// An empty templateName stands for no template. Code that sets templateName directly has to call
// this to bring the display into line.
void TemplateEdit::updateDisplay()
{
    if (templateName.isEmpty()) {
        m_icon->setPixmap(registryPixmap(QStringLiteral("blankgroup")));
        m_name->setText(noneText());
    } else {
        m_icon->setPixmap(registryPixmap(QStringLiteral("template")));
        m_name->setText(templateName);
    }
}

void TemplateEdit::slotButtonPressed()
{
    kQPopupMenu *menu = nullptr;
    if (templateMenuBuilder()) {
        menu = templateMenuBuilder()(allowNone, this);
    } else {
        // Without a builder the menu has one entry with id 0, which is handled below like "None".
        menu = new kQPopupMenu(this);
        menu->insertItem(QCoreApplication::translate("Templates", "No templates defined"), 0);
    }
    const int id = menu->exec(QCursor::pos());
    QAction *chosen = id >= 0 ? menu->actionForId(id) : nullptr;
    // The text is copied before the menu is deleted, because the action may go with it.
    const QString text = chosen ? chosen->text() : QString();
    // The field is the parent of the fallback menu, so without this each click would leave another
    // menu behind until the field is destroyed.
    delete menu;
    if (id < 0)
        return;
    if (id == 0) {
        // "None", or "No templates defined": no template at all.
        if (!allowNone)
            return;
        templateName.clear();
    } else {
        // The template is identified by its menu text, not by its id: choosing an entry with id 3
        // labelled "Reply" stores "Reply".
        templateName = text;
    }
    updateDisplay();
    emit templateChanged(templateName);
}

// --- AccountEdit -------------------------------------------------------------

AccountEdit::AccountEdit(bool allowNone, QWidget *parent) : AccountEdit(0, allowNone, parent) { }

AccountEdit::AccountEdit(int accountType, bool allowNone, QWidget *parent)
    : QWidget(parent), m_type(accountType), m_allowNone(allowNone)
{
    QHBoxLayout *layout = fieldLayout(this);
    m_icon = new QLabel(this);
    m_icon->setPixmap(registryPixmap(QStringLiteral("blankgroup")));
    layout->addWidget(m_icon);
    m_name = readOnlyDisplay(this, layout);
    m_change = changeButton(this, layout);
    connect(m_change, &QPushButton::clicked, this, &AccountEdit::slotButtonPressed);
    updateDisplay();
}

// Without an account this shows the blank icon and "None". An account that has a name but no icon
// keeps its name beside the blank icon.
void AccountEdit::updateDisplay()
{
    const QPixmap pixmap = AccountMenus::pixmap(account, QSize());
    m_icon->setPixmap(pixmap.isNull() ? registryPixmap(QStringLiteral("blankgroup")) : pixmap);
    const QString name = account ? account->name() : QString();
    m_name->setText(name.isEmpty() ? noneText() : name);
}

// Passing no menu makes a new one on each call, which the caller has to delete. Disabled accounts
// are included.
kQPopupMenu *AccountEdit::buildMenu()
{
    return AccountMenus::buildAccountMenu(nullptr, m_type, m_allowNone, this, true);
}

// A negative id means the menu was closed without a choice and keeps the account. An id that finds
// no account stores null, shown as "None". The signal is sent even when the same account is picked
// again.
void AccountEdit::choose(int id)
{
    if (id < 0)
        return;
    account = Account::find(id);
    updateDisplay();
    emit accountChanged(account);
}

void AccountEdit::slotButtonPressed()
{
    kQPopupMenu *menu = buildMenu();
    const int id = menu->exec(QCursor::pos());
    // The id is all that is needed from the menu, so it is gone before accountChanged reaches any
    // slot.
    delete menu;
    choose(id);
}

// --- SampleEdit --------------------------------------------------------------

SampleEdit::SampleEdit(const QString &sample, QWidget *parent) : QWidget(parent)
{
    QHBoxLayout *layout = fieldLayout(this);
    m_display = readOnlyDisplay(this, layout);
    m_display->setText(sample);
    // Leaves room for about ten wide characters, so a short path or an empty field does not shrink
    // to nothing.
    m_display->setMinimumWidth(m_display->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    QPushButton *change = changeButton(this, layout);
    auto *clear = new QPushButton(tr("Clear"), this);
    auto *play = new QPushButton(tr("Play"), this);
    layout->addWidget(clear);
    layout->addWidget(play);
    connect(change, &QPushButton::clicked, this, &SampleEdit::slotChangeClicked);
    connect(clear, &QPushButton::clicked, this, &SampleEdit::slotClearClicked);
    connect(play, &QPushButton::clicked, this, &SampleEdit::slotPlayClicked);
}

// Sends no sampleChanged, so an owner can load a stored value without being told of it as a
// change; slotChangeClicked emits the signal itself.
void SampleEdit::setSample(const QString &sample)
{
    m_display->setText(sample);
}

QString SampleEdit::sample() const
{
    return m_display->text();
}

void SampleEdit::slotChangeClicked()
{
    // The dialog starts at the current sound file, or in the default directory while none is set.
    const QString start = sample().isEmpty() ? defaultDirectory() : sample();
    const QString chosen = getOpenFileName(start, tr("Sound files (*.wav)"), this, nullptr,
                                           tr("Select Sound File"));
    if (chosen.isEmpty())
        return;
    setSample(chosen);
    emit sampleChanged();
}

void SampleEdit::slotClearClicked()
{
    m_display->clear();
}

void SampleEdit::slotPlayClicked()
{
    playSound(sample());
}

// --- FontEdit ----------------------------------------------------------------

FontEdit::FontEdit(QWidget *parent) : QWidget(parent)
{
    QHBoxLayout *layout = fieldLayout(this);
    m_display = readOnlyDisplay(this, layout);
    QPushButton *change = changeButton(this, layout);
    connect(change, &QPushButton::clicked, this, &FontEdit::slotChangeClicked);
}

// Shows family and point size, such as "Courier 12", drawn in the font itself. The constructor
// leaves the display blank, so this has to be called once font is set.
void FontEdit::updateDisplay()
{
    m_display->setText(font.family() + QLatin1Char(' ') + QString::number(font.pointSize()));
    m_display->setFont(font);
}

void FontEdit::slotChangeClicked()
{
    bool ok = false;
    if (fontChooser()) {
        // The hook works on a copy, so a font it altered before being cancelled does not reach the
        // field.
        QFont chosen = font;
        ok = fontChooser()(this, chosen);
        if (ok)
            font = chosen;
    } else {
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
    }
    if (!ok)
        return;
    updateDisplay();
    emit fontChanged();
}

// --- FileEdit and DirEdit ----------------------------------------------------

FileEdit::FileEdit(const QString &directory, const QString &filter, const QString &text,
                   bool readOnly, QWidget *parent)
    : QWidget(parent), m_filter(filter), m_directory(directory)
{
    QHBoxLayout *layout = fieldLayout(this);
    m_edit = new QLineEdit(text, this);
    m_edit->setReadOnly(readOnly);
    layout->addWidget(m_edit);
    QPushButton *change = changeButton(this, layout);
    connect(change, &QPushButton::clicked, this, &FileEdit::slotChangeClicked);
}

QString FileEdit::text() const
{
    return m_edit->text();
}

void FileEdit::setText(const QString &text)
{
    m_edit->setText(text);
}

// A typed or chosen path takes precedence; the remembered directory serves only while the field is
// empty.
QString FileEdit::startPath() const
{
    return text().isEmpty() ? m_directory : text();
}

// An empty path is a cancelled dialog and keeps the old text. Otherwise the directory is
// remembered too, so after the field is emptied the next dialog opens near the last choice.
void FileEdit::takeChoice(const QString &path)
{
    if (path.isEmpty())
        return;
    m_directory = directoryPart(path);
    setText(path);
}

void FileEdit::slotChangeClicked()
{
    takeChoice(getOpenFileName(startPath(), m_filter, this, nullptr, tr("Select File")));
}

DirEdit::DirEdit(const QString &directory, const QString &text, bool readOnly, QWidget *parent)
    : FileEdit(directory, QString(), text, readOnly, parent)
{
}

// The installed chooser and Qt's own dialog get the same caption and starting path, and an empty
// result from either leaves the field as it was.
void DirEdit::slotChangeClicked()
{
    const QString caption = tr("Select Directory");
    const QString chosen = directoryChooser()
            ? directoryChooser()(this, caption, startPath())
            : QFileDialog::getExistingDirectory(this, caption, startPath(),
                                                QFileDialog::ShowDirsOnly);
    takeChoice(chosen);
}

// --- ColourEdit --------------------------------------------------------------

ColourEdit::ColourEdit(int rgb, QWidget *parent) : QtColorPicker(parent, -1, true)
{
    addStandardColors();
    setColorDialog(true);
    // Set before the signal is connected, so the initial colour is not reported as a change.
    setColour(rgb);
    connect(this, &QtColorPicker::colorChanged, this, &ColourEdit::colourChanged);
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xff8000 becomes 255,
// 128, 0. Higher bits are ignored and the colour is always opaque.
void ColourEdit::setColour(int rgb)
{
    setCurrentColor(QColor((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 255));
}

int ColourEdit::colour() const
{
    // rgb() carries the alpha value in its top byte; the mask removes it, so 0xffff8000 comes back
    // as the 0xff8000 that setColour takes.
    return int(currentColor().rgb() & 0xffffff);
}
