/*
 * Defines the settings as one macro list that is expanded more than once, so that the constants,
 * names, types and defaults of the keys cannot drift apart. Cfg::Key takes the names from it and
 * the option table takes whole rows, which makes a key's number its place in the list. A program
 * loads first, then reads and changes values through the typed functions, and saves to write the
 * changes out. Those functions check neither the key nor its type, so the caller must pick the one
 * that fits the list.
 */
#pragma once

#include <QByteArrayView>
#include <QString>

// The configuration store: one fixed table of typed keys with compiled-in
// defaults, held in memory and kept in the text file "Config" of the
// configuration directory as one "Key=value" line per key in table order
// followed by "end". Code names a key by its constant in namespace Cfg.
//
// Values are single lines: a line break in a text value is stored as a blank,
// since the file format has no escape for it.

enum class ConfigType { Text = 1, Integer = 2, Boolean = 3 };

// X(name, type, default text), in the file's fixed order.
#define QUILLOMAR_CONFIG_KEYS(X) \
    X(AlwaysTrust, Boolean, "false") \
    X(AnnounceNewArrivals, Boolean, "true") \
    X(AppFont, Text, "") \
    X(AskDefaultMailClient, Boolean, "true") \
    X(AskDefaultNewsClient, Boolean, "true") \
    X(ASCIIRawDisplay, Boolean, "false") \
    X(AttributionText, Text, "%f wrote:") \
    X(AttributionTextPersonal, Text, "You wrote:") \
    X(AutoAddAddresses, Boolean, "false") \
    X(AutoCloseWindows, Boolean, "false") \
    X(AutoDisplayInbox, Boolean, "true") \
    X(AutoFetch, Boolean, "true") \
    X(AutoFetchBodies, Boolean, "true") \
    X(AutoOpenGroup, Integer, "0") \
    X(AutoRepairs, Boolean, "true") \
    X(AutoSend, Boolean, "true") \
    X(AutoWrapCompose, Boolean, "true") \
    X(BayesEnabled, Boolean, "false") \
    X(BayesMaxTokens, Integer, "200000") \
    X(BayesRequiredMessages, Integer, "0") \
    X(BayesThreshold, Integer, "50") \
    X(BrokenAttachmentNames, Boolean, "false") \
    X(CacheDNS, Boolean, "true") \
    X(CalendarView, Text, "D") \
    X(CalendarWorkTimes, Text, "900-1700;900-1700;900-1700;900-1700;900-1700") \
    X(CharacterSet, Integer, "0") \
    X(CheckForUpdates, Boolean, "false") \
    X(ChimeNewMail, Boolean, "true") \
    X(ClearPanes, Boolean, "true") \
    X(CloseAtGroupEnd, Boolean, "false") \
    X(CloseMessageOnReply, Boolean, "false") \
    X(CompressionThreshold, Integer, "50") \
    X(DefaultDirectory, Text, "") \
    X(DefaultKeymap, Text, "Windows") \
    X(DictionaryLanguage, Text, "en-gb") \
    X(DisabledConfirmations, Integer, "0") \
    X(DisabledWarnings, Integer, "0") \
    X(DisableImageDisplay, Boolean, "false") \
    X(DisableImageFetches, Boolean, "false") \
    X(DisableMessagePane, Boolean, "false") \
    X(DisplayPlainText, Boolean, "false") \
    X(DontCorrectWindowPositions, Boolean, "false") \
    X(DownloadKeys, Boolean, "false") \
    X(EditHeaders, Boolean, "false") \
    X(EnableDebugOptions, Boolean, "false") \
    X(EnableLogging, Boolean, "false") \
    X(EncryptByDefault, Boolean, "false") \
    X(ExpandThreadsByDefault, Boolean, "false") \
    X(FadeRead, Boolean, "true") \
    X(FadeReadSpecific, Boolean, "false") \
    X(FetchConcurrency, Integer, "5") \
    X(FileInSameFolder, Boolean, "false") \
    X(FilterSpam, Boolean, "false") \
    X(FlagImportantMessages, Boolean, "true") \
    X(FlushLogs, Boolean, "false") \
    X(FlushMail, Boolean, "true") \
    X(FlushNews, Boolean, "false") \
    X(ForceQP, Boolean, "false") \
    X(FullFolderNames, Boolean, "false") \
    X(GListColourBG, Integer, "16777215") \
    X(GlobalLogIncludesFetchers, Boolean, "false") \
    X(GroupingColourBG, Integer, "15790320") \
    X(GroupingColourFG, Integer, "0") \
    X(GroupListWidths, Text, "250,80") \
    X(GroupTabs, Text, "") \
    X(GViewColourBG, Integer, "16777215") \
    X(HideDuplicates, Boolean, "false") \
    X(HideReadGroups, Boolean, "true") \
    X(IconPath, Text, "/opt/drovantel/quillomar/icons") \
    X(IgnoreDoubleClicks, Boolean, "false") \
    X(IgnoreOnlineStatus, Boolean, "false") \
    X(ImageCacheSize, Integer, "2") \
    X(ImageFetchConcurrency, Integer, "4") \
    X(InheritFolder, Integer, "0") \
    X(InheritList, Integer, "0") \
    X(InheritMailbox, Integer, "0") \
    X(InheritNewsgroup, Integer, "0") \
    X(JunkAutoWhitelist, Boolean, "false") \
    X(JunkCheckContacts, Boolean, "true") \
    X(JunkCheckWhitelist, Boolean, "true") \
    X(KeepBouncedMail, Boolean, "false") \
    X(KeepMailBatches, Boolean, "false") \
    X(KeepSentMail, Boolean, "true") \
    X(KeepSentNews, Boolean, "true") \
    X(KeyServer, Text, "keys.openpgp.org") \
    X(LastKnownVersion, Text, "0.00") \
    X(LastTidy, Integer, "0") \
    X(LogGnuPGOutput, Boolean, "false") \
    X(MainLogSize, Integer, "1024") \
    X(MarkJunkAsRead, Boolean, "false") \
    X(MarkReadOnSend, Boolean, "true") \
    X(MarkReadOnSendFile, Boolean, "true") \
    X(MarkWasteAsRead, Boolean, "true") \
    X(MaxMessageSize, Integer, "1073741824") \
    X(MaxSMTPRecipients, Integer, "100") \
    X(MessageIdLookupAddress, Text, "") \
    X(MinMessageSize, Integer, "0") \
    X(QuilDictionaryPath, Text, "/opt/drovantel/quillomar") \
    X(QuilManualLaunch, Text, "xpdf /opt/drovantel/quillomar/Manual.pdf") \
    X(NewMailSample, Text, "") \
    X(NewNewsgroupArticles, Integer, "100") \
    X(NNTPTimeout, Integer, "60") \
    X(Online, Boolean, "true") \
    X(OpenStatusOnClick, Boolean, "false") \
    X(OpenStatusOnFetch, Boolean, "false") \
    X(OpenWithHistory, Text, "") \
    X(OverridePrinterFont, Boolean, "false") \
    X(OverrideSystemFont, Boolean, "false") \
    X(POPTimeout, Integer, "120") \
    X(PrinterFont, Text, "") \
    X(PrinterHeaderFont, Text, "Helvetica,10") \
    X(PrintUseColouring, Boolean, "false") \
    X(PromoteFlagged, Boolean, "true") \
    X(QuotePrefix, Text, "> ") \
    X(QuoteSigs, Boolean, "false") \
    X(QuoteText, Boolean, "true") \
    X(ReadColourBG, Integer, "16777215") \
    X(ReadColourFG, Integer, "0") \
    X(ReadColourQ1, Integer, "127") \
    X(ReadColourQ2, Integer, "16711680") \
    X(ReadColourQ3, Integer, "16711935") \
    X(ReadColourQ4, Integer, "16744192") \
    X(ReadColourSig, Integer, "8355711") \
    X(ReadColourURL, Integer, "255") \
    X(ReadFadeColour, Integer, "0") \
    X(ReadFont, Text, "Courier New,8") \
    X(ReadUseColouring, Boolean, "true") \
    X(ReadWrapText, Boolean, "true") \
    X(ReadWrapWidth, Integer, "80") \
    X(ReceiptsByDefault, Boolean, "false") \
    X(RememberPassphrases, Integer, "0") \
    X(RequireAllNewsgroups, Boolean, "true") \
    X(SafeExtensions, Text, ".txt, .gif, .jpg, .jpeg, .png, .bmp") \
    X(SendAutoSaveInterval, Integer, "60") \
    X(SendColourBG, Integer, "16777215") \
    X(SendColourFG, Integer, "0") \
    X(SendFont, Text, "Courier New,8") \
    X(SendReadReceipts, Integer, "1") \
    X(SendRichTextMail, Boolean, "false") \
    X(SendRichTextNews, Boolean, "false") \
    X(SendWrapText, Boolean, "true") \
    X(SendWrapWidth, Integer, "76") \
    X(SeparateWindows, Boolean, "false") \
    X(SignPrivateByDefault, Boolean, "false") \
    X(SignPublicByDefault, Boolean, "false") \
    X(SilentTransferErrors, Boolean, "true") \
    X(SortByFirstName, Boolean, "false") \
    X(SoundPlayer, Text, "play %s") \
    X(SpellCheckQuotedText, Boolean, "true") \
    X(StripRe, Boolean, "false") \
    X(SubjectNewThread, Boolean, "false") \
    X(SupportIMAPJunkFlags, Boolean, "false") \
    X(TempDir, Text, "") \
    X(TempKeepFiles, Boolean, "false") \
    X(ToolbarGroupList, Text, "MN L t sAd") \
    X(ToolbarGroupListGroup, Text, "") \
    X(ToolbarGroupListMain, Text, "") \
    X(ToolbarGroupListMessage, Text, "") \
    X(ToolbarGroupView, Text, "VC D G Ug RrFf") \
    X(ToolbarGroupViewGroup, Text, "") \
    X(ToolbarGroupViewMain, Text, "") \
    X(ToolbarGroupViewMessage, Text, "") \
    X(ToolbarMainGroup, Text, "") \
    X(ToolbarMainMain, Text, "") \
    X(ToolbarMainMessage, Text, "") \
    X(ToolbarMessageView, Text, "p<>n") \
    X(ToolbarMessageViewGroup, Text, "") \
    X(ToolbarMessageViewMain, Text, "") \
    X(ToolbarMessageViewMessage, Text, "") \
    X(ToolbarSendFormat, Text, "BIU<|>-bNc") \
    X(ToolbarSendMain, Text, "S DA uRXCV HLrsE T") \
    X(ToolbarStateGroupList, Text, "") \
    X(ToolbarStateGroupViewer, Text, "") \
    X(ToolbarStateMain, Text, "") \
    X(ToolbarStateMsgViewer, Text, "") \
    X(ToolbarStateSend, Text, "") \
    X(TrimLogs, Integer, "1024") \
    X(UnflagOnReply, Boolean, "true") \
    X(UseMIMEForMail, Boolean, "true") \
    X(UseMIMEForNews, Boolean, "false") \
    X(UsersListAddress, Text, "") \
    X(UsersListSubscribeAddress, Text, "") \
    X(UsersListUnsubscribeAddress, Text, "") \
    X(UseSystemTray, Boolean, "true") \
    X(UseUUCodeForMail, Boolean, "false") \
    X(UseUUCodeForNews, Boolean, "true") \
    X(UseWasteBasket, Boolean, "true") \
    X(UseWasteBasketForNews, Boolean, "false") \
    X(UseYEncForNews, Boolean, "false") \
    X(VerifySigs, Boolean, "false") \
    X(WebProxy, Text, "") \
    X(WebProxyPort, Text, "") \
    X(WindowGeometryAddressBook, Text, "") \
    X(WindowGeometryAddressPicker, Text, "") \
    X(WindowGeometryCalendar, Text, "") \
    X(WindowGeometryContacts, Text, "") \
    X(WindowGeometryGroupList, Text, "") \
    X(WindowGeometryGroupPicker, Text, "") \
    X(WindowGeometryGroupViewer, Text, "") \
    X(WindowGeometryMain, Text, "") \
    X(WindowGeometryMsgViewer, Text, "") \
    X(WindowGeometrySend, Text, "") \
    X(WindowSizeAddressBook, Text, "") \
    X(WindowSizeAddressPicker, Text, "") \
    X(WindowSizeCalendar, Text, "") \
    X(WindowSizeContacts, Text, "") \
    X(WindowSizeGroupList, Text, "") \
    X(WindowSizeGroupPicker, Text, "") \
    X(WindowSizeGroupViewer, Text, "") \
    X(WindowSizeMain, Text, "") \
    X(WindowSizeMsgViewer, Text, "") \
    X(WindowSizeSend, Text, "") \
    X(WindowSplitter1, Text, "") \
    X(WindowSplitter2, Text, "") \
    X(WindowStateGroupList, Text, "") \
    X(WindowStateGroupViewer, Text, "") \
    X(WindowStateMain, Text, "") \
    X(WindowStateMsgViewer, Text, "") \
    X(WindowStateSend, Text, "") \
    X(WindowTextColour, Integer, "0")

namespace Cfg {
// Numbered from 0 in list order: AlwaysTrust is 0, AnnounceNewArrivals is 1, and KeyCount, after
// the last name, equals the number of keys, 220. KeyCount sizes the arrays and ends the loops and
// must not be passed as a key. The enum is unscoped, so a key converts to int and can index an
// array, while the way back needs a cast. A row inserted in the list shifts the numbers after it,
// so anything stored for later runs should use the name, as the configuration file does.
enum Key : int {
// Keeps just the name of each row; the type and default go into the option table.
#define QUILLOMAR_CONFIG_ENUM(name, type, defaultText) name,
    // A row added to the list becomes a constant here by itself, but the row count asserted in
    // Config.cpp must be changed with it.
    QUILLOMAR_CONFIG_KEYS(QUILLOMAR_CONFIG_ENUM)
#undef QUILLOMAR_CONFIG_ENUM
            KeyCount
};
} // namespace Cfg

// One compiled-in row, constant for the whole run; the current value is kept apart, in the
// ConfigValue with the same index.
struct ConfigOption
{
    // The spelling of the constant, which is also the text before '=' in the file. After a key is
    // renamed, the line in an existing file is unknown and skipped, and the key starts from its
    // default.
    const char *name;
    // Decides how the file's text is parsed and written and which member of ConfigValue counts.
    ConfigType type;
    // Written as text for every type: "true" or "false" for a boolean, decimal digits for an
    // integer. Keep it to ASCII, since it is read as Latin-1 while the file is UTF-8.
    const char *defaultText;
};

// Has a member for each type, but just the one matching ConfigOption::type is loaded, reset and
// saved. A value put into another member stays in memory and does not reach the file.
struct ConfigValue
{
    // No range is enforced beyond that of int, so code using a setting such as FetchConcurrency
    // must cope with 0 or a negative number.
    int intValue = 0;
    // Saving replaces line breaks in the written text but not here, so a value with a break
    // differs from its saved form until the next load.
    QString textValue;
    // Any text in the file other than "true" loads as false, even when the default is true.
    bool boolValue = false;
};

// The row of a key in the fixed table.
const ConfigOption &configOption(Cfg::Key key);
// The key with that exact (case-sensitive) name, or -1.
int findConfigKey(QByteArrayView name);

// Returns a copy, so a later change to the setting does not show in it. It does not turn numbers
// into text: an Integer key needs configInt().
QString configString(Cfg::Key key);
// A 0 may be the stored number or the result of file text that was no whole number; the two cannot
// be told apart.
int configInt(Cfg::Key key);
bool configBool(Cfg::Key key);
// Changes memory at once, and the file only with saveNow, which ignores the 5-second spacing. If
// that save fails the new value stays in memory and isConfigDirty() stays true.
void setConfigString(Cfg::Key key, const QString &value, bool saveNow = false);
// For several changes in a row, leave saveNow off and call saveConfig() once at the end, since
// each save writes the whole table.
void setConfigInt(Cfg::Key key, int value, bool saveNow = false);
// With saveNow, earlier unsaved changes to other keys are written as well, as the file is replaced
// whole.
void setConfigBool(Cfg::Key key, bool value, bool saveNow = false);

// Marks the store as changed, for accessors that write values directly.
void setConfigDirty();
// Stays true when saveConfig(false) holds a write back, although that call returns true, so this
// tells whether changes still wait to be written.
bool isConfigDirty();

// Overwrites the values in memory without marking the store as changed, so a save straight after
// it may write nothing. Call setConfigDirty() first if the defaults are to reach the file.
void resetConfigDefaults();
// False only when an existing file cannot be opened (after a warning).
bool loadConfig(bool fromBackup = false);
// False only when the file cannot be written (after a warning); not forced,
// writes at most once every 5 seconds.
bool saveConfig(bool force);

// Forgets the time of the last save, so the next unforced save may write
// at once; for tests of the 5-second spacing.
void resetConfigSaveClock();
