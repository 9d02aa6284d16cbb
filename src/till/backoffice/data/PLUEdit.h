#pragma once

#include "till/backoffice/data/cursor/TableCursor.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace norvik {

namespace dbf {
class NtxTable;
}

class ItemNotices;
class TDBFIni;
class TDM;
class TStore;
class TillUi;

// The item editor's rules without windows: the store's item table (PLU__<store>.DBF) through the
// data module's item-editing view (tEditPLU__, "#" items hidden) and a TTableCursor over it, in
// number order (PLNUL<store>) or caption order (CAPTN<store>).
//
// Numbers: the item table decides. A number's key is the number trimmed, upper-cased and
// right-justified to 16 ("abc" and "ABC" are one number); a number is taken when any record but
// the one being renumbered has that key, "#" items included. It is checked when typed and again,
// no prompt open, under the table's append hold kept around the last find and the append or
// renumbering post: taken meanwhile → "PLU Number already in use." «Error», nothing written.
// Number finds always go by PLNUL, whatever order the grid shows; a number the table lacks →
// "PLU Number not found." «Sorry», position unchanged.
//
// Menus: only item buttons (ITEM_NO not "000", L_PLU true) are rewritten, and only after the item
// post succeeded (the question is asked before it). Notices go through ItemNotices.
//
// Every stored text obeys StoredText (NOTES keeps line breaks). Refusals show their box and answer
// false; a rule of the data module that refuses a post throws SilentAbort after its box (the edit
// is then cancelled). Main thread; one editor at a time.
class TPLUEdit {
public:
    struct Parts {
        TDM &DM;
        TStore &Store;
        TDBFIni &Ini;
        TillUi &Ui;
        ItemNotices &Notices;
        // Refreshes the till's local menu copy at once (after a caption change); may be unset.
        std::function<void()> ForceMenuCopy;
    };
    explicit TPLUEdit(Parts P);
    ~TPLUEdit();
    TPLUEdit(const TPLUEdit &) = delete;
    TPLUEdit &operator=(const TPLUEdit &) = delete;

    // Opens the item table in number order: on the first item (Number blank) or on the nearest
    // number at or after Number.
    void Open(const QString &Number = {});
    // Posts a pending change, closes the table, sends pending notices; numbers still pending →
    // ItemNotices::PendingText «PendingCaption».
    void Close();
    bool Active() const;
    TTableCursor &Cursor() { return m_cursor; }

    // A field of the current item (pending value while edited).
    QString Get(const QString &Field) const;
    // As the controls write: DEPT, GROUP, MIXMATCH by the entry's name, TAX by index 0-5, MENUn by
    // menu number (blank: none, stored as five blanks), money and quantities as text, logicals
    // "T"/"F". PLU_NUM and CAPTION only through their prompts. Bad values throw
    // std::invalid_argument (nothing changed).
    void Set(const QString &Field, const QString &Value);
    // Posts the pending edit: false after a lock box.
    bool Post();

    // A price field as its edit shows it: "$" and the amount with three decimals when the shared
    // setting [Decimals] Dollars is 3, else two (COST keeps two).
    QString MoneyText(const QString &Field) const;
    // The money prompt of PRICE1-PRICE6, COST and SPECIAL1 (PQTYONHAND: the number prompt); true
    // when the answer changed the edit.
    bool AskMoney(const QString &Field);
    // The number and caption prompts, the new-item prompts, delete (the data module asks), find.
    bool ChangeNumber();
    bool ChangeCaption();
    bool Insert();
    bool Delete();
    bool Find();
    // The last "?text" find's entries "number=caption".
    const QStringList &CaptionList() const { return m_captions; }
    bool PickCaption(int Index);

    // Priority: all 100 levels; PriorityNamed: "Named Only", the levels whose name is not the number.
    enum class ListKind { Dept, Group, Offer, Tax, Menu, Priority, PriorityNamed };
    // Entries "name=text" of a selection list.
    QStringList List(ListKind Kind);
    // The priority rename prompt for Level; true when renamed.
    bool RenamePriority(int Level);

    // "Default Tax Rate": the tax-rate index new items take, [Default] TaxRate of the shared
    // settings (default 1). Setting it changes no record; an index outside 0-5 throws
    // std::invalid_argument.
    int DefaultTax() const;
    void SetDefaultTax(int Index);

    // The key of a number in PLNUL.
    static QString NumberKey(const QString &Number);
    // The record (other than Except) holding Number's key; 0 when none.
    std::uint32_t FindNumber(const QString &Number, std::uint32_t Except = 0);
    // To the visible item with Number's key; false (unmoved) when none.
    bool GoToNumber(const QString &Number);

    static constexpr const char *InUseText = "PLU Number already in use.";
    static constexpr const char *NotFoundText = "PLU Number not found.";

private:
    QString store() const;
    dbf::NtxTable &reader();
    bool numberTyped(const QString &Answer, std::uint32_t Except);
    void renumberMenus(const QString &Old, const QString &New);
    void recaptionMenus(const QString &Number, const QString &Caption);

    Parts m_p;
    TTableCursor m_cursor;
    std::unique_ptr<dbf::NtxTable> m_reader;
    QStringList m_captions;
};

} // namespace norvik
