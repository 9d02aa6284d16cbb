/*
 * Lets the user pick a reason type and then list, reword, add and remove that type's reasons. The
 * texts live in m_reasons; the table is a read-only picture of them, so each change goes to the
 * list first and showRows then repaints when the list accepts it. Table row numbers are used
 * directly as list indexes, which holds only while both keep the same order. The signal handlers
 * run through RunGuarded with the handler's name and the till's UI.
 */
#include "MsgEditor.h"

#include "till/backoffice/data/cursor/StoredText.h"
#include "till/foundation/base/TillUi.h"
#include "till/screen/prompts/RunGuarded.h"
#include "widgets/QKControls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvik {

TfMsgEditor::TfMsgEditor(TDM &DM, TillUi &Ui, QWidget *owner)
    : TfKavChild(owner)
    , m_ui(Ui)
    , m_reasons(DM, Ui)
{
    build();
}

TfMsgEditor::TfMsgEditor(TDM &DM, TillUi &Ui, EmbedIn embed)
    : TfKavChild(embed)
    , m_ui(Ui)
    , m_reasons(DM, Ui)
{
    build();
}

void TfMsgEditor::build()
{
    setObjectName(QStringLiteral("fMsgEditor"));
    setWindowTitle(QStringLiteral("Reason Editor"));
    auto *layout = new QVBoxLayout(this);
    ID_MsgType = new QComboBox(this);
    ID_MsgType->setObjectName(QStringLiteral("ID_MsgType"));
    ID_MsgType->setAccessibleName(QStringLiteral("Reason type"));
    ID_MsgType->addItems(TReasonList::TypeNames());
    layout->addWidget(ID_MsgType);
    ID_Message = new TqkStringGrid(0, 1, this);
    ID_Message->setObjectName(QStringLiteral("ID_Message"));
    ID_Message->setAccessibleName(QStringLiteral("Reasons"));
    ID_Message->horizontalHeader()->hide();
    ID_Message->verticalHeader()->hide();
    ID_Message->horizontalHeader()->setStretchLastSection(true);
    ID_Message->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ID_Message->setSelectionBehavior(QAbstractItemView::SelectRows);
    ID_Message->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(ID_Message, 1);
    auto *buttons = new QHBoxLayout;
    CM_Add = new QPushButton(QStringLiteral("Add"), this);
    CM_Add->setObjectName(QStringLiteral("CM_Add"));
    CM_Remove = new QPushButton(QStringLiteral("Remove"), this);
    CM_Remove->setObjectName(QStringLiteral("CM_Remove"));
    buttons->addWidget(CM_Add);
    buttons->addWidget(CM_Remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // ShowChild has to call the handler itself.
    connect(ID_MsgType, &QComboBox::activated, this,
            [this] { RunGuarded("TfMsgEditor.ID_MsgTypeChange", [this] { ID_MsgTypeChange(); }, &m_ui); });
    connect(ID_Message, &QTableWidget::cellClicked, this, [this](int row, int) {
        RunGuarded("TfMsgEditor.ID_MessageClick", [this, row] { ID_MessageClick(row); }, &m_ui);
    });
    connect(CM_Add, &QPushButton::clicked, this,
            [this] { RunGuarded("TfMsgEditor.CM_AddClick", [this] { CM_AddClick(); }, &m_ui); });
    connect(CM_Remove, &QPushButton::clicked, this,
            [this] { RunGuarded("TfMsgEditor.CM_RemoveClick", [this] { CM_RemoveClick(); }, &m_ui); });
    resize(420, 420);
}

// Repaints every row; setItem deletes the item it replaces, and a smaller row count drops the
// surplus. Select is clamped: after removing row 2 of 3, two rows remain and row 1 is selected. An
// empty list selects nothing.
void TfMsgEditor::showRows(int Select)
{
    const QStringList &rows = m_reasons.Rows();
    ID_Message->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        ID_Message->setItem(i, 0, new QTableWidgetItem(rows[i]));
    if (!rows.isEmpty())
        ID_Message->selectRow(std::clamp(Select, 0, int(rows.size()) - 1));
}

void TfMsgEditor::ShowChild()
{
    ID_MsgType->setCurrentIndex(0);
    ID_MsgTypeChange();
    TfKavChild::ShowChild();
}

void TfMsgEditor::ID_MsgTypeChange()
{
    // The list counts types from 1 and the box from 0, so the first entry, index 0, shows type 1.
    m_reasons.Show(ID_MsgType->currentIndex() + 1);
    showRows(0);
}

void TfMsgEditor::ID_MessageClick(int Row)
{
    if (Row < 0 || Row >= m_reasons.Rows().size())
        return;
    // The old text is kept as its own copy, because Edit may change the list and the answer is
    // compared with it.
    const QString old = m_reasons.Rows()[Row];
    const QString answer =
        StoredText::PromptText(m_ui, old, TReasonList::TextLength, QString::fromLatin1(TReasonList::EditTitle));
    // An unchanged answer stores nothing. A longer one is cut to TextLength before it reaches the
    // list.
    if (answer != old && m_reasons.Edit(Row, answer.left(TReasonList::TextLength)))
        showRows(Row);
}

void TfMsgEditor::CM_AddClick()
{
    if (m_reasons.Add()) {
        showRows(int(m_reasons.Rows().size()) - 1);
        return;
    }
    // A "(New)" row is there already (an empty type shows one unstored): Add edits it.
    const int row = int(m_reasons.Rows().indexOf(QString::fromLatin1(TReasonList::Placeholder)));
    if (row >= 0) {
        showRows(row);
        ID_MessageClick(row);
    }
}

void TfMsgEditor::CM_RemoveClick()
{
    // With no current row Qt gives -1, which becomes row 0.
    const int row = std::max(0, ID_Message->currentRow());
    // Passing the same index selects the reason that moved up into the gap, or the new last one.
    if (m_reasons.Remove(row))
        showRows(row);
}

} // namespace norvik
