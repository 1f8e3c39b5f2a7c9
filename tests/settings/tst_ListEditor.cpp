#include "settings/ListEditor.h"

#include "accounts/MailingList.h"
#include "accounts/MailingListProposal.h"
#include "app/Config.h"
#include "filters/Filter.h"
#include "message/Message.h"
#include "store/Group.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QList<ListEditor *> openListEditors()
{
    QList<ListEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<ListEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

} // namespace

class TestListEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init()
    {
        QVERIFY(startFreshStore());
        MailingList::deleteAll();
        deleteAllFilters();
    }
    void cleanup()
    {
        for (ListEditor *editor : openListEditors())
            editor->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void proposals_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("subscribe");
        QTest::addColumn<QString>("unsubscribe");
        QTest::addColumn<QString>("criterion");

        QTest::newRow("List-Post only")
                << "List-Post: <mailto:dev@lists.example.org>\n"_ba << u"dev"_s
                << u"dev@lists.example.org"_s << QString() << QString()
                << u"List-Post dev@lists.example.org"_s;
        QTest::newRow("request headers keep mailto and the outer brackets' inside")
                << "List-Post: <MAILTO:dev@x.org>\nList-Subscribe: <mailto:dev-join@x.org>, "
                   "<https://x.org/join>\nList-Unsubscribe: <mailto:dev-leave@x.org>\n"_ba
                << u"dev"_s << u"dev@x.org"_s << u"mailto:dev-join@x.org>, <https://x.org/join"_s
                << u"mailto:dev-leave@x.org"_s << u"List-Post dev@x.org"_s;
        QTest::newRow("Mailing-List: the name runs to the first at sign")
                << "Mailing-List: list talk@x.org; contact talk-help@x.org\n"
                   "List-Post: <mailto:talk@x.org>\n"_ba
                << u"list talk"_s << u"talk@x.org"_s << QString() << QString()
                << u"Mailing-List list talk@x.org; contact talk-help@x.org"_s;
        QTest::newRow("owner- Return-Path")
                << "Return-Path: <Owner-Users@Example.org>\n"_ba << u"users"_s
                << u"users@example.org"_s << QString() << QString()
                << u"Return-Path owner-users@example.org"_s;
        QTest::newRow("plain Return-Path, owner- Sender")
                << "Return-Path: <bounce@example.org>\nSender: owner-talk@example.org\n"_ba
                << u"talk"_s << u"talk@example.org"_s << QString() << QString()
                << u"Return-Path bounce@example.org"_s;
        QTest::newRow("plain Return-Path alone: no address")
                << "Return-Path: <bounce@example.org>\n"_ba << QString() << QString() << QString()
                << QString() << u"Return-Path bounce@example.org"_s;
        QTest::newRow("X-BeenThere")
                << "X-BeenThere: mailto:group@example.org\n"_ba << u"group"_s
                << u"group@example.org"_s << QString() << QString()
                << u"X-BeenThere group@example.org"_s;
        QTest::newRow("no list headers") << "To: me@example.org\n"_ba << QString() << QString()
                                         << QString() << QString() << QString();
    }
    void proposals()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, subscribe);
        QFETCH(QString, unsubscribe);
        QFETCH(QString, criterion);

        const Message message("From: someone@example.org\n" + headers + "\nBody\n");
        const MailingListProposal proposal = mailingListProposalFromMessage(message);
        QCOMPARE(proposal.name, name);
        QCOMPARE(proposal.address, address);
        QCOMPARE(proposal.subscribeAddress, subscribe);
        QCOMPARE(proposal.unsubscribeAddress, unsubscribe);
        QCOMPARE(QString(proposal.criterionField + u' ' + proposal.criterionValue).trimmed(), criterion);

        createListFromMessage(message, nullptr);
        const QList<ListEditor *> editors = openListEditors();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->nameEdit()->text(), name);
        QCOMPARE(editors.first()->addressEdit()->text(), address);
        QCOMPARE(editors.first()->subscribeEdit()->text(), subscribe);
        QCOMPARE(editors.first()->criteria().size(), criterion.isEmpty() ? 0 : 1);
        QVERIFY(MailingList::all().isEmpty());
    }

    // Apply creates the folder, the filter and the list once; later
    // presses change that list. Cancel creates nothing.
    void applyCreatesOneList()
    {
        createListFromMessage(Message("List-Post: <mailto:dev@x.org>\n\nBody\n"_ba), nullptr);
        ListEditor *editor = openListEditors().first();
        emit editor->applyButtonPressed();
        editor->addressEdit()->setText(u"dev-posts@x.org"_s);
        emit editor->applyButtonPressed();
        QCOMPARE(MailingList::all().size(), 1);
        const MailingList *list = MailingList::all().first();
        QCOMPARE(list->name(), u"dev"_s);
        QCOMPARE(list->address(), u"dev-posts@x.org"_s);
        const Group *folder = Group::byId(list->groupId());
        QVERIFY(folder);
        QCOMPARE(folder->type(), int(Group::MailingListType));
        QCOMPARE(filterList().size(), 1);
        const Filter *filter = findFilterById(list->filterId());
        QVERIFY(filter);
        const QList<FilterClause> expected{FilterClause{1, u"List-Post"_s, 1, u"dev@x.org"_s}};
        QCOMPARE(filter->criteria(), expected);

        createListFromMessage(Message("List-Post: <mailto:other@x.org>\n\nBody\n"_ba), nullptr);
        for (ListEditor *open : openListEditors()) {
            if (open != editor)
                open->reject();
        }
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(filterList().size(), 1);
    }

    // The folder tree's "Properties" of a list folder opens that list, and
    // Apply changes it rather than making a second one.
    void editorForAListFolder()
    {
        createListFromMessage(Message("List-Post: <mailto:dev@x.org>\n\nBody\n"_ba), nullptr);
        ListEditor *creator = openListEditors().first();
        creator->unsubscribeEdit()->setText(u"dev-leave@x.org"_s);
        emit creator->applyButtonPressed();
        creator->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const MailingList *list = MailingList::all().first();
        Group *folder = Group::byId(list->groupId());
        QVERIFY(folder);

        showListEditorForGroup(new Group(u"Plain"_s, Group::FolderType, nullptr), nullptr);
        QVERIFY(openListEditors().isEmpty());

        showListEditorForGroup(folder, nullptr);
        QCOMPARE(openListEditors().size(), 1);
        ListEditor *editor = openListEditors().first();
        QCOMPARE(editor->listId(), list->id());
        QCOMPARE(editor->nameEdit()->text(), u"dev"_s);
        QCOMPARE(editor->unsubscribeEdit()->text(), u"dev-leave@x.org"_s);
        const QList<FilterClause> expected{FilterClause{1, u"List-Post"_s, 1, u"dev@x.org"_s}};
        QCOMPARE(editor->criteria(), expected);
        editor->addressEdit()->setText(u"dev-posts@x.org"_s);
        emit editor->applyButtonPressed();
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(MailingList::all().first()->address(), u"dev-posts@x.org"_s);
        QCOMPARE(filterList().size(), 1);
    }

private:
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestListEditor)
#include "tst_ListEditor.moc"
