// The choice of the imaged objects, registered as
// "ScannerObjectSelectionScreen". One instance shows one object definition
// of the object tree, by its list type: a paged text list (check boxes for
// leaves, push buttons for nodes), a row of icon buttons, or a picture with
// tappable areas. Menu-bar areas of the definition become checkable bar
// buttons beside the opener's "buttons". Going down into an object or up to
// an ancestor replaces the instance in its place on the stack; the new one
// gets the selection made so far.
//
// Parameters (all optional):
//   "objectRef"           the object shown: an id, or a full path from the
//                         head object; missing: the head object
//   "objectIds"           the selection: ids or full paths
//   "prefix"              the full path of the parent of "objectRef"
//   "buttons"             the bar; "ButtonUp" becomes "ButtonBack" below
//                         the top and an empty place at the top (unless the
//                         list holds a "ButtonBack" of its own)
//   "gotoSelection"       go down at once to the deepest object that holds
//                         the whole selection
//   "gotoSelectionAlways" the same, also after each step down by the user
//   "backloop"            set on a step up: no jump
// Result: "button" ("ButtonOk", "ButtonForward", "ButtonAbort", or
// "ButtonBack" at the top) and "objectIds", the selection as full paths.
// An unknown object shows "cannot find: <ref>" and closes with
// "ButtonAbort" alone.
//
// The exclusive-select kind of the shown definition decides what a check
// unchecks on the same screen: "leaf" the other leaves, "node" the nodes
// (all items when a node is entered), "leafandnode" everything.
//
// Event-loop thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "operativescreen.h"
#include "scannerobjectselectionmanager.h"

class HButtonGroupWidget;
class QAbstractButton;
class ScrollList;
class SectionViewWidget;

class ScannerObjectSelectionScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerObjectSelectionScreen(QWidget *parent = nullptr);

    // The shown definition's help text; empty without a definition.
    QString getHelpText() const override;
    // The names of the objects of the shown path, from the head down.
    QStringList getBreadcrumb() const override;
    void screenInit(const QVariantMap &params) override;

    // The longest path of whole sections, short of the first entry's last
    // section, that every entry equals or lies beneath; empty when none.
    static QString getCommonString(const QStringList &list);
    // The prefix of the screen for the id: cut back to the ancestor when
    // the id is a section of the shown path, else the shown path.
    QString getNextPrefix(const QString &id) const;
    // Adds (checked, a leaf only) or removes (unchecked) the path of the id
    // below the shown path.
    void setObjectId(const QString &id, bool checked);

    const QString &prefix() const { return m_prefix; }
    const QStringList &objectIds() const { return m_objectIds; }
    ScrollList *textList() const { return m_pageScroller; }
    HButtonGroupWidget *iconList() const { return m_hbuttonGroupWidget; }
    SectionViewWidget *sectionView() const { return m_sectionview; }

public slots:
    void buttonClicked(const QString &id);
    void buttonClickedList(int ix);
    void sectionClickedGraphic(const QString &name, bool checked);

private:
    using ObjectArea = ScannerObjectSelectionManager::ObjectArea;
    using ObjectDef = ScannerObjectSelectionManager::ObjectDef;

    void composeBar();
    void setupTextList();
    void setupIconList();
    void setupGraphic();
    QList<QAbstractButton *> listButtons() const;
    // The bar button of a menu-bar area; null when it has none.
    QAbstractButton *barButton(const ObjectArea &area) const;
    bool isAreaEnabled(const ObjectArea &area) const;

    bool doesContainInPrefix(const QString &id) const;
    bool isObjectIdActive(const QString &id) const;
    void updateObjectIds();
    void clear(int mode);
    void doExclusive(bool leaf);
    void deselectDefault();
    void closeWithSelection(const QString &button);
    void switchToObjectScreen(const QString &id, bool gotoSelection);

    QString m_prefix;
    QStringList m_objectIds;
    ScrollList *m_pageScroller = nullptr;
    HButtonGroupWidget *m_hbuttonGroupWidget = nullptr;
    SectionViewWidget *m_sectionview = nullptr;
    int m_exclusiveSelect = ObjectDef::SelectAny;
    QVector<const ObjectArea *> m_areas;
    const ObjectDef *m_object = nullptr;
};
