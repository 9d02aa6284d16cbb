/*
 * Describes configuration values as compile-time records, so that code names a constant instead of
 * spelling a key. A reader picks the store from the record, builds the key from SectionText and
 * IdentOf, or in one piece with Name, and falls back on DefaultText, or on the record DefaultFrom
 * points to, when nothing is stored. A numbered record stands for a run of keys that share one
 * default. The records hold no current values and never change; AllSettings lets code walk them
 * without naming them.
 */
#pragma once

#include <QString>
#include <span>

namespace norvik {

// The settings of the two stores, each declared once: its store, its type, its "Section:Ident"
// key and its default as the text it is stored as. The shared store's cached keys (TIni), the
// option table, the setup pages' rows and the reads and writes of a declared setting through a
// store (TDBFIni) or the hub's reader (HubSettings) all take their key and default from here;
// nothing else spells them. Constant data, any thread.

// The shared store (Tillex.DBF of the data folder) or the terminal's own (TillexL.DBF).
enum class SettingStore { Shared, Local };

// Tells how the stored text and Default are to be read. Both are plain text to the compiler, so a
// default that does not fit its type, such as a word on an Integer, still builds.
enum class SettingType { Text, Integer, Boolean, Money, Float };

// An aggregate filled by position, so the field order is part of every declaration below. Section,
// Ident and Default are all text pointers: swapping two of them compiles and silently names
// another key. New fields belong at the end with an initializer, as Count and DefaultFrom have, so
// that the shorter declarations stay valid. The constants are inline, which gives each one address
// in the whole program, so pointers to them can be kept and compared.
struct SettingKey {
    // Has to be stated per setting because the section does not imply it: "Options", "Store",
    // "Print" and "Rear Display" each hold keys of both stores.
    SettingStore Store;
    SettingType Type;
    // Points at a string literal, which lives as long as the program; that keeps the record
    // constexpr and free of ownership.
    const char *Section;
    // A numbered setting's keys are this followed by their number, 1 to Count.
    const char *Ident;
    // As stored: booleans "1"/"0", money and floats as plain amounts.
    const char *Default;
    // 0: one key; else the keys numbered 1 to Count.
    int Count = 0;
    // While the key is not stored, the value of this setting (shared) stands as its default.
    const SettingKey *DefaultFrom = nullptr;

    // The key's ident; a numbered setting's with the number (throws std::out_of_range for a number
    // outside 1..Count, or for any number of a setting that is not numbered).
    QString IdentOf(int N = 0) const;
    // Latin-1 turns each byte into one character, so the literals must stay within ASCII; a UTF-8
    // letter of two bytes would become two characters.
    QString SectionText() const { return QLatin1String(Section); }
    // Gives the record's own Default and does not follow DefaultFrom: for UseTableFlags it is
    // empty, and the caller has to go to TableFlags itself.
    QString DefaultText() const { return QLatin1String(Default); }
    // VIPSales.Name() gives "Options:VIPSales" and InvMsg.Name(3) gives "Message:InvMsg3". A
    // numbered setting needs its number: with N left at 0, IdentOf throws and so does this.
    QString Name(int N = 0) const { return SectionText() + u':' + IdentOf(N); }
};

// Every declared setting.
std::span<const SettingKey *const> AllSettings();

namespace Setting {

using enum SettingStore;
using enum SettingType;

// ---- [Options]
inline constexpr SettingKey VIPSales{Shared, Boolean, "Options", "VIPSales", "1"};
inline constexpr SettingKey GetCovers{Shared, Boolean, "Options", "GetCovers", "0"};
inline constexpr SettingKey GetSeat{Shared, Boolean, "Options", "GetSeat", "0"};
inline constexpr SettingKey PopClerk{Shared, Boolean, "Options", "PopClerk", "1"};
inline constexpr SettingKey SimpleClerk{Shared, Boolean, "Options", "SimpleClerk", "0"};
inline constexpr SettingKey Beep{Shared, Boolean, "Options", "Beep", "0"};
inline constexpr SettingKey VouchDoll{Shared, Boolean, "Options", "VouchDoll", "1"};
inline constexpr SettingKey FreqDoll{Shared, Boolean, "Options", "FreqDoll", "1"};
// The stored ident has a space that the constant's name lacks. The literal is what finds the
// value, so tidying it to "AcceptLayby" would leave values already stored under the old key unread
// and bring the default back.
inline constexpr SettingKey AcceptLayby{Shared, Boolean, "Options", "Accept Layby", "1"};
inline constexpr SettingKey AcceptCheques{Shared, Boolean, "Options", "Accept Cheques", "1"};
inline constexpr SettingKey FastFinalise{Shared, Boolean, "Options", "FastFinalise", "0"};
inline constexpr SettingKey OpnDrw{Shared, Boolean, "Options", "OpnDrw", "1"};
inline constexpr SettingKey PrtShpr{Shared, Boolean, "Options", "PrtShpr", "1"};
inline constexpr SettingKey PrtFSAddr{Shared, Boolean, "Options", "PrtFSAddr", "1"};
inline constexpr SettingKey PrtFSDol{Shared, Boolean, "Options", "PrtFSDol", "0"};
inline constexpr SettingKey PrtFSPoints{Shared, Boolean, "Options", "PrtFSPoints", "0"};
inline constexpr SettingKey ConsolidateInvoice{Shared, Boolean, "Options", "ConsolidateInvoice", "0"};
inline constexpr SettingKey ConsolidateReceipt{Shared, Boolean, "Options", "ConsolidateReceipt", "0"};
inline constexpr SettingKey ConsolidateKitchen{Shared, Boolean, "Options", "ConsolidateKitchen", "0"};
inline constexpr SettingKey KPShowSeat{Shared, Boolean, "Options", "KP Show Seat", "0"};
inline constexpr SettingKey ShowPlu{Shared, Boolean, "Options", "ShowPlu", "1"};
inline constexpr SettingKey InvDept{Shared, Boolean, "Options", "Inv Dept", "0"};
inline constexpr SettingKey InvGroup{Shared, Boolean, "Options", "Inv Group", "0"};
inline constexpr SettingKey TableClean{Shared, Boolean, "Options", "TableClean", "0"};
inline constexpr SettingKey ShowNotes{Shared, Boolean, "Options", "ShowNotes", "1"};
inline constexpr SettingKey PrintNotes{Shared, Boolean, "Options", "PrintNotes", "0"};
inline constexpr SettingKey RcptNotes{Shared, Boolean, "Options", "RcptNotes", "0"};
inline constexpr SettingKey TakeAway{Shared, Boolean, "Options", "TakeAway", "0"};
inline constexpr SettingKey QuickPay{Shared, Boolean, "Options", "QuickPay", "0"};
inline constexpr SettingKey AllowPartPay{Shared, Boolean, "Options", "AllowPartPay", "0"};
inline constexpr SettingKey HideLevelPrice{Shared, Boolean, "Options", "HideLevelPrice", "0"};
inline constexpr SettingKey PrintStoreNumber{Shared, Boolean, "Options", "PrintStoreNumber", "1"};
inline constexpr SettingKey Tipping{Shared, Boolean, "Options", "Tipping", "0"};
inline constexpr SettingKey BillSubtotals{Shared, Boolean, "Options", "Bill Subtotals", "0"};
inline constexpr SettingKey AskQuotation{Shared, Boolean, "Options", "Ask Quotation", "0"};
inline constexpr SettingKey TableFlags{Shared, Boolean, "Options", "Table Flags", "0"};
// Upper and lower case are mixed within this ident; copy it exactly wherever stored data is
// compared with it.
inline constexpr SettingKey AllowSubmenuAskQty{Shared, Boolean, "Options", "Allow submenu AskQty", "0"};
inline constexpr SettingKey NonSale{Shared, Boolean, "Options", "NonSale", "1"};
inline constexpr SettingKey ItemCost{Shared, Boolean, "Options", "ItemCost", "1"};
inline constexpr SettingKey NSExplain{Shared, Boolean, "Options", "NSExplain", "1"};
inline constexpr SettingKey Itemise{Shared, Boolean, "Options", "Itemise", "1"};
inline constexpr SettingKey MenuMode{Shared, Boolean, "Options", "MenuMode", "1"};
inline constexpr SettingKey SplitSales{Shared, Boolean, "Options", "SplitSales", "1"};
inline constexpr SettingKey VIPSurch{Shared, Boolean, "Options", "VIPSurch", "1"};
inline constexpr SettingKey CancelExplain{Shared, Boolean, "Options", "CancelExplain", "0"};
inline constexpr SettingKey QuickFS{Shared, Boolean, "Options", "QuickFS", "0"};
inline constexpr SettingKey FSExpiry{Shared, Boolean, "Options", "FSExpiry", "0"};
inline constexpr SettingKey AskSeatEachItem{Shared, Boolean, "Options", "AskSeatEachItem", "0"};
inline constexpr SettingKey AskDelivery{Shared, Boolean, "Options", "AskDelivery", "0"};
// The idents of this KP group have no spaces, while that of KPShowSeat is "KP Show Seat". There is
// no pattern to derive a key from, so go through the constant.
inline constexpr SettingKey KPDelay{Shared, Boolean, "Options", "KPDelay", "0"};
inline constexpr SettingKey KPCovers{Shared, Boolean, "Options", "KPCovers", "0"};
inline constexpr SettingKey KPFSName{Shared, Boolean, "Options", "KPFSName", "0"};
inline constexpr SettingKey KPFSAddress{Shared, Boolean, "Options", "KPFSAddress", "0"};
inline constexpr SettingKey KPFSTelephone{Shared, Boolean, "Options", "KPFSTelephone", "0"};
inline constexpr SettingKey KPPriority{Shared, Boolean, "Options", "KPPriority", "0"};
inline constexpr SettingKey AskKitchenPrepTime{Shared, Boolean, "Options", "AskKitchenPrepTime", "0"};
inline constexpr SettingKey PrintPriceForKitchen{Shared, Boolean, "Options", "PrintPriceForKitchen", "0"};
inline constexpr SettingKey ClerkLogonButtonsX{Shared, Integer, "Options", "ClerkLogonButtonsX", "3"};
inline constexpr SettingKey ClerkLogonButtonsY{Shared, Integer, "Options", "ClerkLogonButtonsY", "5"};
inline constexpr SettingKey LogonTimeout{Shared, Integer, "Options", "LogonTimeout", "5"};
inline constexpr SettingKey DisplayClerkSales{Shared, Boolean, "Options", "DisplayClerkSales", "1"};
// Kept by each terminal: whether the last invoice it made was a tax invoice.
inline constexpr SettingKey LastInvoiceWasTAX{Local, Boolean, "Options", "LastInvoiceWasTAX", "1"};
inline constexpr SettingKey AllocateOldestInvoices{Shared, Boolean, "Options", "AllocateOldestInvoices", "1"};
inline constexpr SettingKey ExportToVardo{Shared, Boolean, "Options", "ExportToVardo", "0"};
inline constexpr SettingKey OverPay{Shared, Boolean, "Options", "OverPay", "0"};
inline constexpr SettingKey Export{Shared, Boolean, "Options", "Export", "1"};
inline constexpr SettingKey TouchScreen{Shared, Boolean, "Options", "TouchScreen", "1"};
inline constexpr SettingKey DeleteDays{Shared, Integer, "Options", "DeleteDays", "0"};
inline constexpr SettingKey PrtBal{Shared, Boolean, "Options", "PrtBal", "1"};
inline constexpr SettingKey RearD{Shared, Boolean, "Options", "RearD", "1"};
// Text rather than Integer because the leading zero counts: read as a number, "02" would become 2
// and no longer be two characters long.
inline constexpr SettingKey PEPrefix{Shared, Text, "Options", "PE Prefix", "02"};
inline constexpr SettingKey PEPrefix2{Shared, Text, "Options", "PE Prefix2", "22"};
// The four defaults from here to PriceLength describe adjoining spans. Start 3 with length 4
// covers positions 3 to 6, and PriceStart 7 with length 6 covers 7 to 12. Counting from 1, a
// two-character prefix such as "02" fills positions 1 and 2. Changing one start or length
// therefore means checking its neighbours for a gap or an overlap.
inline constexpr SettingKey PLUStart{Shared, Integer, "Options", "PLU Start", "3"};
inline constexpr SettingKey PLULength{Shared, Integer, "Options", "PLU Length", "4"};
inline constexpr SettingKey PriceStart{Shared, Integer, "Options", "Price Start", "7"};
inline constexpr SettingKey PriceLength{Shared, Integer, "Options", "Price Length", "6"};
// Start 2 with length 5 covers positions 2 to 6, the same span that ClerkStart and ClerkLength
// have by default, so position alone does not tell the two kinds apart.
inline constexpr SettingKey FSStart{Shared, Integer, "Options", "FS Start", "2"};
inline constexpr SettingKey FSLength{Shared, Integer, "Options", "FS Length", "5"};
inline constexpr SettingKey ClerkStart{Shared, Integer, "Options", "Clerk Start", "2"};
inline constexpr SettingKey ClerkLength{Shared, Integer, "Options", "Clerk Length", "5"};
inline constexpr SettingKey ReceiptDebtorType{Shared, Integer, "Options", "Receipt Debtor Type", "0"};
inline constexpr SettingKey CashPaymentRounding{Shared, Integer, "Options", "Cash Payment Rounding", "0"};
inline constexpr SettingKey RefNoName{Shared, Text, "Options", "Ref No Name", "Reference No."};
inline constexpr SettingKey DebtChgName{Shared, Text, "Options", "Debt Chg Name", "customer Purchase Order number"};
inline constexpr SettingKey DebtChgRec{Shared, Text, "Options", "Debt Chg Rec", "Order No."};
// The terminal's own options.
inline constexpr SettingKey FreqStart{Local, Boolean, "Options", "FreqStart", "0"};
// Local although it sits in "Options": each terminal decides this for itself, while the wording in
// RefNoName is shared by all of them.
inline constexpr SettingKey AskRefNo{Local, Boolean, "Options", "Ask Ref No", "0"};
inline constexpr SettingKey TableDemand{Local, Boolean, "Options", "TableDemand", "0"};

// ---- other sections
inline constexpr SettingKey SecCols{Shared, Integer, "Store", "SecCols", "0"};
inline constexpr SettingKey MainCols{Shared, Integer, "Store", "MainCols", "1"};
inline constexpr SettingKey PopupCols{Shared, Integer, "Store", "PopupCols", "2"};
// With an empty default, a key that is missing and one stored as empty text give the same result;
// the text alone does not tell them apart.
inline constexpr SettingKey Supplies{Shared, Text, "Store", "Supplies", ""};
inline constexpr SettingKey GSTMethod{Shared, Integer, "Store", "GSTMethod", "1"};
inline constexpr SettingKey OTCPrice{Shared, Integer, "Store", "OTCPrice", "1"};
inline constexpr SettingKey ShopServer{Shared, Text, "Store", "ShopServer", "localhost"};
// Frequent-shopper data kept locally (not on a frequent-shopper server).
inline constexpr SettingKey ShopLocal{Shared, Boolean, "Store", "ShopLocal", "1"};
inline constexpr SettingKey Email{Shared, Text, "Store", "Email", ""};
inline constexpr SettingKey FSOfferID{Shared, Text, "Store", "FSOfferID", ""};
// The constant carries its section's name because all settings share one namespace and "Quantity"
// alone would say too little. The key itself stays "Decimals:Quantity".
inline constexpr SettingKey DecimalsQuantity{Shared, Integer, "Decimals", "Quantity", "2"};
inline constexpr SettingKey DecimalsDollars{Shared, Integer, "Decimals", "Dollars", "2"};
// This and LaybyMax are stored under "Decimals" although they are not numbers of decimals. Moving
// them to a better-named section would cut them off from the values already stored.
inline constexpr SettingKey LaybyDeposit{Shared, Integer, "Decimals", "LaybyDeposit", "20"};
inline constexpr SettingKey LaybyMax{Shared, Integer, "Decimals", "LaybyMax", "3"};
inline constexpr SettingKey RegOwner{Shared, Text, "Reg", "RegOwner", ""};
inline constexpr SettingKey Industry{Shared, Integer, "Reg", "Industry", "0"};
inline constexpr SettingKey UpdateStock{Shared, Integer, "Reg", "UpdateStock", "0"};
inline constexpr SettingKey SuspendCopies{Shared, Integer, "Print", "SuspendCopies", "0"};
inline constexpr SettingKey MaxItemCnt{Shared, Integer, "Sales", "MaxItemCnt", "5"};
// Written without a currency sign or thousands separator, as Money defaults are kept: "1000", not
// "$1,000".
inline constexpr SettingKey DepositLimit{Shared, Money, "Shopper", "Deposit Limit", "1000"};
inline constexpr SettingKey KPPrimary{Shared, Integer, "Order", "KP Primary", "0"};
inline constexpr SettingKey KPSecond{Shared, Integer, "Order", "KP Second", "0"};
inline constexpr SettingKey ReceiptPrimary{Shared, Integer, "Order", "Receipt Primary", "0"};
inline constexpr SettingKey ReceiptSecond{Shared, Integer, "Order", "Receipt Second", "0"};
inline constexpr SettingKey HirumSort{Shared, Integer, "Hirum", "Sort", "0"};
// The ident is the word "Default", so the key is "Hirum:Default"; it has nothing to do with the
// record's Default field, which is "0" here.
inline constexpr SettingKey HirumDefault{Shared, Integer, "Hirum", "Default", "0"};
// Each surcharge is an amount and a type under separate keys, so changing a pair takes two writes,
// and a reader needs both to make sense of the amount.
inline constexpr SettingKey CheckAmount{Shared, Money, "Surcharge", "CheckAmount", "0"};
inline constexpr SettingKey CheckType{Shared, Integer, "Surcharge", "CheckType", "0"};
inline constexpr SettingKey ChargeAmount{Shared, Money, "Surcharge", "ChargeAmount", "0"};
inline constexpr SettingKey ChargeType{Shared, Integer, "Surcharge", "ChargeType", "0"};
inline constexpr SettingKey RoomAmount{Shared, Money, "Surcharge", "RoomAmount", "0"};
inline constexpr SettingKey RoomType{Shared, Integer, "Surcharge", "RoomType", "0"};
// The two texts of this section are shared, while its port, type and baud rate further down are
// Local, so terminals show the same words on differently connected displays.
inline constexpr SettingKey RearEndSale{Shared, Text, "Rear Display", "End Sale", "Thank You"};
inline constexpr SettingKey RearClosed{Shared, Text, "Rear Display", "Closed", "Closed"};
inline constexpr SettingKey ShowCardNumber{Shared, Boolean, "Credit", "ShowNumber", "0"};

// ---- numbered
inline constexpr SettingKey InvMsg{Shared, Text, "Message", "InvMsg", "", 13};
// Receipt message lines also printed on bills (the top five) and printed tall.
inline constexpr SettingKey InvBill{Shared, Boolean, "Message", "InvBill", "1", 5};
// Has the same Count as InvMsg, so line n of the message pairs with flag n here. InvBill stops at
// 5: a loop over all 13 lines must not ask it for number 6, as IdentOf would throw.
inline constexpr SettingKey InvEx{Shared, Boolean, "Message", "InvEx", "0", 13};
inline constexpr SettingKey BillBottomLine{Shared, Text, "Message", "BillBottomLine", "", 10};
// Pairs by number with BillBottomLine, so the two Counts of 10 have to change together.
inline constexpr SettingKey BillBottomTall{Shared, Boolean, "Message", "BillBottomTall", "0", 10};
// The six settings from here to CardSign are parallel lists: card 3 is made up of CardName3,
// CardMinimum3, CardSurcharge3, CardSType3, CashOut3 and Sign3. Allowing a seventh card means
// raising Count on all six, or a loop over the names would run past the others and throw.
inline constexpr SettingKey CardName{Shared, Text, "Credit", "CardName", "", 6};
inline constexpr SettingKey CardMinimum{Shared, Money, "Credit", "CardMinimum", "0", 6};
inline constexpr SettingKey CardSurcharge{Shared, Money, "Credit", "CardSurcharge", "0", 6};
inline constexpr SettingKey CardSType{Shared, Integer, "Credit", "CardSType", "0", 6};
// From here the idents drop the "Card" prefix, so the key for card 2 is "Credit:CashOut2".
inline constexpr SettingKey CardCashOut{Shared, Boolean, "Credit", "CashOut", "0", 6};
inline constexpr SettingKey CardSign{Shared, Boolean, "Credit", "Sign", "0", 6};
inline constexpr SettingKey NumRcpt{Shared, Integer, "Print", "NumRcpt", "1", 12};
// The Disc settings are parallel lists as well: number n of Name, Rate, Days and Apply together
// describe one entry, and their Counts of 10 must stay equal.
inline constexpr SettingKey DiscName{Shared, Text, "Disc", "Name", "", 10};
inline constexpr SettingKey DiscRate{Shared, Float, "Disc", "Rate", "0", 10};
inline constexpr SettingKey DiscDays{Shared, Integer, "Disc", "Days", "127", 10};
inline constexpr SettingKey DiscApply{Shared, Integer, "Disc", "Apply", "2", 10};
// The fuel pumps: how many, and each as "pump id=item number".
inline constexpr SettingKey FuelPumpCount{Shared, Integer, "FuelPump", "Count", "0"};
// The default stands for every one of the 100 numbers not stored, so reading Data7 on a till with
// two pumps still yields a pump "00" with item 1234. FuelPumpCount therefore has to bound the
// loop, not the presence of text, and must itself be held to 100, above which IdentOf throws.
inline constexpr SettingKey FuelPumpData{Shared, Text, "FuelPump", "Data", "00=1234", 100};

// ---- the terminal store
// The store and terminal this till is; three characters each.
inline constexpr SettingKey StoreNumber{Local, Text, "Store", "Number", "100"};
// Text keeps the three zeros, which a number would reduce to 0. TillPaths::SetTermID cuts what it
// is given to three characters, so terminals differing only after the third would end up with the
// same ID there.
inline constexpr SettingKey TermID{Local, Text, "Store", "TermID", "000"};
inline constexpr SettingKey OTCName{Local, Text, "Store", "OTCName", "OTC"};
inline constexpr SettingKey PLUNotFound{Local, Integer, "Store", "PLUNotFound", "0"};
inline constexpr SettingKey CashDrawer{Local, Boolean, "Store", "CashDrawer", "0"};
inline constexpr SettingKey CadmusMerchant{Local, Text, "Store", "CadmusMerchant", "1"};
// The menu the sales screen opens with.
inline constexpr SettingKey MainMenu{Local, Text, "Store", "MainMenu", ""};
inline constexpr SettingKey TaskBarPixels{Local, Integer, "General", "TaskBarPixels", "0"};
// With nothing stored here, a shared "Options:Table Flags" of "1" makes this "1"; once the
// terminal stores its own value, that one wins. Default is empty since TableFlags supplies it, and
// the 0 is written out only to reach DefaultFrom by position. TableFlags has to be declared
// earlier for its address to be taken, and resolving this needs both stores.
inline constexpr SettingKey UseTableFlags{Local, Boolean, "Terminal", "UseTableFlags", "", 0, &TableFlags};
inline constexpr SettingKey DontPrintReceipt{Local, Boolean, "Terminal", "DontPrintReceipt", "0"};
// Output 1 is the receipt printer's, 2 the docket's, 11-15 the kitchen printers'; the ports the
// same, and port 20 the drawer's.
inline constexpr SettingKey PrintOutput{Local, Text, "Print", "Output", "None", 15};
// Has five more numbers than PrintOutput. Port 20 has no output beside it, so a loop that handles
// both must stop at 15 or PrintOutput.IdentOf throws.
inline constexpr SettingKey PrintPort{Local, Text, "Print", "Port", "", 20};
inline constexpr SettingKey EftPosPort{Local, Text, "Store", "EFTPOS Port", ""};
// Seconds, 1 to 600.
inline constexpr SettingKey EftPosTimeout{Local, Integer, "Store", "EFTPOS Timeout", "60"};
// The number of items the best/worst report listed last (offered the next time).
inline constexpr SettingKey BestWorstCount{Local, Integer, "Reports", "BestWorstCount", "10"};
// The baud defaults are not uniform: 4800 here and in RearBaud, 9600 in ScaleBaud and ScannerBaud.
inline constexpr SettingKey ValidBaud{Local, Integer, "Print", "ValidBaud", "4800"};
inline constexpr SettingKey ScaleBaud{Local, Integer, "Scale", "Baud", "9600"};
inline constexpr SettingKey ScaleMode{Local, Integer, "Scale", "Mode", "0"};
inline constexpr SettingKey ScaleCommsMode{Local, Integer, "Scale", "CommsMode", "0"};
inline constexpr SettingKey KitchenLinesBefore{Local, Integer, "Kitchen", "LinesBefore", "0"};
inline constexpr SettingKey KitchenLinesAfter{Local, Integer, "Kitchen", "LinesAfter", "0"};
inline constexpr SettingKey KitchenCutPaper{Local, Boolean, "Kitchen", "CutPaper", "1"};
inline constexpr SettingKey ScannerBaud{Local, Integer, "Scanner", "Baud", "9600"};
inline constexpr SettingKey ScannerEnabled{Local, Boolean, "Scanner", "Enabled", "0"};
inline constexpr SettingKey ScannerPort{Local, Text, "Scanner", "Port", ""};
inline constexpr SettingKey ScalePort{Local, Text, "Scale", "Port", ""};
// The one port setting whose default names a port; the printer, EFTPOS, scanner and scale ports
// start out empty.
inline constexpr SettingKey RearPort{Local, Text, "Rear Display", "Port", "COM1"};
// An Integer even though its default looks like a switch, unlike InvoiceToScreen beside it, so
// read it as a number.
inline constexpr SettingKey CrystalForInvoices{Local, Integer, "Crystal", "ForInvoices", "0"};
inline constexpr SettingKey CrystalInvoiceFile{Local, Text, "Crystal", "InvoiceFile", ""};
inline constexpr SettingKey InvoiceToScreen{Local, Boolean, "Crystal", "InvoiceToScreen", "0"};
inline constexpr SettingKey RearType{Local, Integer, "Rear Display", "Type", "0"};
inline constexpr SettingKey RearBaud{Local, Integer, "Rear Display", "Baud", "4800"};
// The sales grid: its eight column weights, its font size and row height.
inline constexpr SettingKey SellColumns{Local, Text, "MainForm", "Columns", "5,5,20,75,20,20,20,20"};
inline constexpr SettingKey SellFontSize{Local, Integer, "MainForm", "FontSize", "12"};
// The ident keeps the "Sell" prefix that "Columns" and "FontSize" drop, giving
// "MainForm:SellRowHeight".
inline constexpr SettingKey SellRowHeight{Local, Integer, "MainForm", "SellRowHeight", "30"};
// Whether the sales form, when idle, gives the focus back to its grid from its speed buttons.
inline constexpr SettingKey SellAllowOnIdle{Local, Integer, "MainForm", "AllowOnIdle", "1"};

} // namespace Setting

} // namespace norvik
