#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace norvik {

class TStartScreen;

// The long-lived working forms that the start-up makes, in six groups and a fixed order. Each form
// registers its maker with the start-up's table; forms without one are passed over. Main thread.
class StartUpForms {
public:
    using Maker = std::function<void(TStartScreen &screen)>;

    // The form classes of group 1 to 6, in the order they are made.
    static QStringList Group(int group);
    // Registers (or with an empty maker removes) the maker of a form class; it takes the place of the
    // program's own maker.
    void Register(const QString &formClass, Maker maker);
    // Registers the program's own maker of a form class, which captures the parts of one start-up:
    // it replaces the own maker of an earlier start-up, never one that Register put in its place.
    void RegisterOwn(const QString &formClass, Maker maker);
    bool IsRegistered(const QString &formClass) const;
    // Runs the makers of the group's registered forms, in order; returns the classes made.
    QStringList MakeGroup(int group, TStartScreen &screen) const;

private:
    QHash<QString, Maker> m_makers;
    QSet<QString> m_own;
};

// The first direct child of Parent that is a T, by its C++ type: the working forms have no
// meta-object of their own, so a lookup by Qt type (findChild) takes any dialog.
template <class T> T *DirectChildForm(QObject *Parent)
{
    if (Parent)
        for (QObject *child : Parent->children())
            if (auto *t = dynamic_cast<T *>(child))
                return t;
    return nullptr;
}

} // namespace norvik
