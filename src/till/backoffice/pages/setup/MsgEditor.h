#pragma once

#include "till/backoffice/data/ReasonList.h"
#include "till/screen/prompts/ChildForm.h"

class QComboBox;
class QPushButton;

namespace norvik {

class TDM;
class TqkStringGrid;
class TillUi;

// "Reason Editor": the ready-made reasons of pay outs, non sales and cancelled sales over
// TReasonList. ID_MsgType chooses the type ("Pay Out" first at ShowChild); a click on a row of
// ID_Message asks "Enter Message" on the keyboard (20 characters, the stored-text rule) and stores the
// answer; "Add" and "Remove" act on the list and the table at once. Main thread.
class TfMsgEditor : public TfKavChild {
    Q_OBJECT

public:
    TfMsgEditor(TDM &DM, TillUi &Ui, QWidget *owner = nullptr);
    TfMsgEditor(TDM &DM, TillUi &Ui, EmbedIn embed);

    void ShowChild() override;

    TReasonList &Reasons() { return m_reasons; }
    void ID_MsgTypeChange();
    void ID_MessageClick(int Row);
    // A new "(New)" row; when one is there already, its text is asked (as a click on it).
    void CM_AddClick();
    void CM_RemoveClick();

    QComboBox *ID_MsgType = nullptr;
    TqkStringGrid *ID_Message = nullptr;
    QPushButton *CM_Add = nullptr;
    QPushButton *CM_Remove = nullptr;

private:
    void build();
    void showRows(int Select);

    TillUi &m_ui;
    TReasonList m_reasons;
};

} // namespace norvik
