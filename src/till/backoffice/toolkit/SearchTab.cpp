/*
 * Fills one form layout from top to bottom: the constructor puts in the note, and each later call
 * appends a row, so the order of calls is the order on screen.
 */
#include "SearchTab.h"

#include "EditPrompts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvik {

TSearchTab::TSearchTab(QWidget *parent, TEditPrompts &Prompts)
    : m_page(new QWidget(parent)), m_form(new QFormLayout(m_page)), m_prompts(Prompts)
{
    m_form->addRow(new QLabel(QStringLiteral("The search is based on whatever parameters are entered below."), m_page));
}

QLineEdit *TSearchTab::AddBox(const QString &Name, const QString &Caption)
{
    auto *b = new QLineEdit(m_page);
    b->setObjectName(Name);
    b->setAccessibleName(Caption);
    m_prompts.Attach(b, TEditPrompts::Kind::Text);
    m_form->addRow(Caption, b);
    return b;
}

void TSearchTab::AddButtons(QPushButton *First, QPushButton *Second)
{
    // Made without a parent: adding it to the form gives the row and its buttons to the page.
    auto *row = new QHBoxLayout;
    row->addWidget(First);
    row->addWidget(Second);
    m_form->addRow(row);
}

} // namespace norvik
