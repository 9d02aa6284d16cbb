// "Room Charge Selections" offscreen: picking by touch and by room number, the category rule and
// HIRUM's hidden categories; the dialog's runs are scripted in place of exec().

#include "support/ScriptedTillUi.h"
#include "till/foundation/base/SaleState.h"
#include "till/screen/payment/RoomCharge.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QListWidget>
#include <QTest>

using namespace norvik;

// The form's RunModal is replaced by a function that presses the buttons and returns the result,
// so SelectGuest runs through without a window waiting for a user.
class RoomChargeTest : public QObject {
    Q_OBJECT

private slots:
    void roomNumberPicksTheGuest_data();
    void roomNumberPicksTheGuest();
    void okNeedsACategoryUnlessHirum();
};

namespace {
// An entry's fields are parted by tabs: the guest's name, the room number that is searched for,
// and one more number.
const QStringList Entries = {"Ann Lee\t301\t3", "Bob Stone\t214\t1", "Carla Diaz\t118\t2"};
}

void RoomChargeTest::roomNumberPicksTheGuest_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("entry");
    QTest::newRow("exact") << "214" << "Bob Stone\t214\t1";
    QTest::newRow("blanks around") << " 118 " << "Carla Diaz\t118\t2";
    // An empty entry in the second column means that no guest is picked and SelectGuest returns
    // false.
    QTest::newRow("no such room, then cancel") << "999" << "";
}

void RoomChargeTest::roomNumberPicksTheGuest()
{
    QFETCH(QString, typed);
    QFETCH(QString, entry);
    test::ScriptedTillUi ui;
    SaleState state;
    TfRoomCharge form(ui, state);
    // The room number button asks for its text through the UI, which gives this answer.
    ui.Answer("KeyBoardText", typed);
    int runs = 0;
    form.RunModal = [&runs](TfRoomCharge &f) {
        // A second run is cancelled, so the test ends even if the form opens its dialog again.
        if (++runs > 1)
            return int(QDialog::Rejected);
        f.CM_RoomNoClick();
        // An unknown room leaves Picked false, and the run ends as a cancel.
        if (!f.Picked)
            return int(QDialog::Rejected);
        f.ID_OptionButtons->button(4)->setChecked(true);
        f.CM_DoneClick();
        return f.result();
    };
    QString picked;
    int category = -1;
    QCOMPARE(form.SelectGuest(TRoomCharges::TSystem::Ozwiz, Entries, picked, category), !entry.isEmpty());
    QCOMPARE(picked, entry);
    if (!entry.isEmpty()) {
        QCOMPARE(category, 4);
        QCOMPARE(state.GetRoomNo(), typed.trimmed());
        // The form keeps the key of the picked entry, while the room number in the sale state
        // comes without the blanks that were typed around it.
        QCOMPARE(form.GuestRecNo, TRoomCharges::ParseEntry(entry).Key);
    }
}

void RoomChargeTest::okNeedsACategoryUnlessHirum()
{
    test::ScriptedTillUi ui;
    SaleState state;
    TfRoomCharge form(ui, state);
    QList<bool> categoriesShown;
    form.RunModal = [&](TfRoomCharge &f) {
        categoriesShown << f.ID_Option->isVisibleTo(&f);
        f.ID_Guest->setCurrentRow(0);
        f.ID_GuestClick();
        f.CM_DoneClick();
        // An OK that was refused does not leave the result at Accepted; it is turned into a cancel
        // here so that SelectGuest can return.
        return f.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    QString picked;
    // Starts at 0, so the -1 expected at the end must have been set by SelectGuest.
    int category = 0;
    QVERIFY(!form.SelectGuest(TRoomCharges::TSystem::Millenium, Entries, picked, category));
    QVERIFY(ui.Fired.contains("MessageOk|Unable to Proceed|Please select a room charge category."));
    // For Hirum the category box is hidden, so the same steps succeed without a category and -1 is
    // handed back.
    QVERIFY(form.SelectGuest(TRoomCharges::TSystem::Hirum, Entries, picked, category));
    QCOMPARE(categoriesShown, (QList<bool>{true, false}));
    QCOMPARE(category, -1);
    QCOMPARE(state.GetGuestName(), QString("Ann Lee"));
}

QTEST_MAIN(RoomChargeTest)
#include "RoomChargeTest.moc"
