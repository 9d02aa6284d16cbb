#pragma once

class QFormLayout;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace norvik {

class TEditPrompts;

// A table page's search tab: the note that the search takes whatever is entered, a box per
// parameter (each asking on the keyboard), then the page's buttons in a row. Main thread.
class TSearchTab {
public:
    TSearchTab(QWidget *parent, TEditPrompts &Prompts);

    // The tab's widget, owned by parent.
    QWidget *Page() const { return m_page; }
    // A box named Name with its caption as the row's label.
    QLineEdit *AddBox(const QString &Name, const QString &Caption);
    // First and Second side by side in the last row.
    void AddButtons(QPushButton *First, QPushButton *Second);

private:
    QWidget *m_page;
    QFormLayout *m_form;
    TEditPrompts &m_prompts;
};

} // namespace norvik
