/*
 * Lets the user pick imaged objects from a tree, showing one node at a time, and hands the picks
 * back as dotted paths. screenInit reads the parameters, builds the menu bar and then one of three
 * widgets chosen by the definition's type. While the screen is up the widgets hold the check
 * state; updateObjectIds copies it into m_objectIds just before a switch or a close. A tapped node
 * leads through switchToObjectScreen to a new instance, which receives the selection and its place
 * in the tree. Paths are built on m_prefix, so it has to be set before the bar and the widgets are
 * made.
 */
#include "scannerobjectselectionscreen.h"

#include <QButtonGroup>

#include <algorithm>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "checkbox.h"
#include "contentrealm.h"
#include "guialarmobserver.h"
#include "hbuttongroupwidget.h"
#include "icontextbutton.h"
#include "languagemanager.h"
#include "menubar.h"
#include "screenmanager.h"
#include "scannermodemanager.h"
#include "scrolllist.h"
#include "sectionviewwidget.h"
#include "shape.h"

REGISTER_SCREEN(ScannerObjectSelectionScreen)

namespace {

const char *const SourceName = "ScannerObjectSelectionScreen";
const QChar Dot(QLatin1Char('.'));
// switchToObjectScreen opens the next instance under this name, so it has to stay equal to the
// name the class is registered with.
const QString ScreenName = QStringLiteral("ScannerObjectSelectionScreen");
const QString ButtonUp = QStringLiteral("ButtonUp");
const QString ButtonBack = QStringLiteral("ButtonBack");
const QString ButtonAbort = QStringLiteral("ButtonAbort");
const QString ButtonOk = QStringLiteral("ButtonOk");
const QString ButtonForward = QStringLiteral("ButtonForward");

ScannerObjectSelectionManager *objects()
{
    return ScannerObjectSelectionManager::getInstance();
}

bool isLeaf(const QString &id)
{
    return ScannerObjectSelectionManager::isLeaf(id);
}

// The entry equals the path or begins with it and a ".".
bool liesBeneath(const QString &entry, const QString &path)
{
    // The character after the path must be a dot, so that only whole sections match: "BODY.ARM"
    // starts with "BODY.AR" but has "M" at index 7 and is refused. The index is valid because an
    // entry that starts with the path without being equal to it is longer.
    return entry == path || (entry.startsWith(path) && entry.at(path.size()) == Dot);
}

// The untranslated label is also a key: composeBar uses it as the menu entry's id, barButton looks
// the button up by it, and buttonClicked compares the tapped id with it. Translate only what is
// displayed.
QString labelOf(const ScannerObjectSelectionManager::ObjectArea &area)
{
    QString text;
    QIcon icon;
    area.getTextAndIcon(text, icon);
    return text;
}

// The bit of the exclusive-select kind that stands for the id.
int kindBit(const QString &id)
{
    // clear tests this bit against its mode, so a mode can name leaves, nodes or both at once.
    return isLeaf(id) ? ScannerObjectSelectionManager::ObjectDef::SelectLeaf
                      : ScannerObjectSelectionManager::ObjectDef::SelectNode;
}

} // namespace

ScannerObjectSelectionScreen::ScannerObjectSelectionScreen(QWidget *parent) : OperativeScreen(parent) {}

QString ScannerObjectSelectionScreen::getHelpText() const
{
    return m_object ? m_object->help : QString();
}

// Sections without a definition appear under their raw id, so the trail keeps its depth; empty
// sections are dropped.
QStringList ScannerObjectSelectionScreen::getBreadcrumb() const
{
    QStringList names;
    for (const QString &id : m_prefix.split(Dot, Qt::SkipEmptyParts)) {
        const ObjectDef *def = objects()->getObject(id);
        names.append(def ? def->name : id);
    }
    return names;
}

// The order matters: the path and definition come first, then the bar, then the content widget,
// and the jump to the selection last, because it reads the finished widgets and replaces this
// screen.
void ScannerObjectSelectionScreen::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    QString ref = params.value(QStringLiteral("objectRef")).toString();
    if (ref.isEmpty())
        ref = objects()->getHeadObject();
    // From here on the selection holds full paths, the form that liesBeneath compares. Empty
    // entries are dropped so that they neither count as a selection nor spoil the common path.
    m_objectIds = objects()->objectIds2Full(params.value(QStringLiteral("objectIds")).toStringList());
    m_objectIds.removeAll(QString());
    const QString prefix = params.value(QStringLiteral("prefix")).toString();
    // With prefix "A.B" and reference "C" the shown path becomes "A.B.C". Without a prefix the
    // reference is the whole path, which is how a full path from the head object can be passed.
    m_prefix = prefix.isEmpty() ? ref : prefix + Dot + ref;
    m_object = objects()->getObject(ref);

    if (m_object) {
        m_exclusiveSelect = m_object->exclusiveSelect;
        composeBar();
        // The bar has to be composed before this loop, since barButton finds only buttons that are
        // already in it. Disabled areas give null and are passed over.
        for (const ObjectArea *area : m_object->getButtons()) {
            if (QAbstractButton *b = barButton(*area)) {
                b->setCheckable(true);
                b->setChecked(isObjectIdActive(area->href));
            }
        }
        switch (m_object->type) {
        case ObjectDef::TypeTextList:
            setupTextList();
            break;
        case ObjectDef::TypeIconList:
            setupIconList();
            break;
        case ObjectDef::TypeGraphic:
            setupGraphic();
            break;
        default:
            printCritical(SourceName, __LINE__, "false", "list type %d of %s", m_object->type, qPrintable(ref));
            break;
        }
    } else {
        QList<MenuEntry> entries{MenuEntry(ButtonAbort, tr("Abbrechen"), QString())};
        menuBar->setButtons(entries);
        auto *label = new QLabel(centralArea);
        label->setObjectName(QStringLiteral("notFound"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // The reference is configuration or the opener's: shown as it is.
        label->setTextFormat(Qt::PlainText);
        label->setText(QStringLiteral("cannot find: %1").arg(ref));
        label->setGeometry(0, 0, centralArea->width(), centralArea->height());
    }
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            &ScannerObjectSelectionScreen::buttonClicked);

    // A step up must not jump, or the user would be sent straight back down to the selection just
    // left.
    const bool jump = params.value(QStringLiteral("backloop")).toBool()
                          ? false
                          : params.value(QStringLiteral("gotoSelectionAlways")).toBool() ||
                                params.value(QStringLiteral("gotoSelection")).toBool();
    if (jump) {
        // Takes one level at a time. With "A" shown and "A.B.C" and "A.B.D" selected, the common
        // path is "A.B" and the next object is "B". That screen shows "A.B", finds nothing common
        // below "A.B." and stays.
        const QString common = getCommonString(m_objectIds);
        const QString below = m_prefix + Dot;
        if (common.startsWith(below)) {
            const QString next = common.mid(below.size()).section(Dot, 0, 0);
            if (!next.isEmpty())
                switchToObjectScreen(next, true);
        }
    }
}

void ScannerObjectSelectionScreen::composeBar()
{
    // A list, or one comma list (a screen string's query).
    const QVariant given = parameters.value(QStringLiteral("buttons"));
    QStringList buttons = given.typeId() == QMetaType::QString ? given.toString().split(QLatin1Char(','))
                                                               : given.toStringList();
    const QStringList sections = m_prefix.split(Dot);
    // The parent is the last section but one: "A" for "A.B", and empty for "A" alone, which marks
    // the top.
    const QString parent = sections.size() > 1 ? sections.at(sections.size() - 2) : QString();
    const int up = int(buttons.indexOf(ButtonUp));
    // At the top the entry is blanked instead of removed, so the buttons after it keep their
    // positions. If the opener lists its own ButtonBack, ButtonUp is left for the removal below.
    if (!buttons.contains(ButtonBack) && up >= 0)
        buttons[up] = parent.isEmpty() ? QString() : ButtonBack;
    buttons.removeOne(ButtonUp);

    QVariantMap list;
    list.insert(QStringLiteral("buttons"), buttons);
    QList<MenuEntry> entries = MenuBar::createMenuEntryList(list);
    for (const ObjectArea *area : m_object->getButtons()) {
        if (!isAreaEnabled(*area))
            continue;
        const QString label = labelOf(*area);
        // An area whose label is already an entry's id gets no second button; the existing one
        // then serves the area, because barButton and buttonClicked go by that same label.
        const bool known = std::any_of(entries.cbegin(), entries.cend(),
                                       [&label](const MenuEntry &e) { return e.id == label; });
        if (!known)
            entries.append(
                MenuEntry(label, LanguageManager::getInstance()->translateCommon(label), QString(), QIcon()));
    }
    menuBar->setButtons(entries);
}

// The bar, the lists, the picture and the tap handling all ask this one test, so an area that is
// not offered has no button and cannot be chosen by a tap on the bar.
bool ScannerObjectSelectionScreen::isAreaEnabled(const ObjectArea &area) const
{
    const QString path = m_prefix + Dot + area.href;
    if (!objects()->isEnabled(path))
        return false;
    // An object whose class of scan modes the scanner has none of is not
    // offered: its choice would end in "no scan modes". An object without
    // a class, and every object while no mode is known, stays.
    const uint32_t flags = objects()->getModeFlags(path.toUpper());
    // Zero flags mean that the object names no class of scan modes, so there is nothing to compare
    // with the scanner.
    if (flags == 0)
        return true;
    const ScannerModeManager *modes = ScannerModeManager::getInstance();
    if (modes->getModes(255, 0xffffff).isEmpty())
        return true;
    if (!modes->getOfferedModes(127, flags).isEmpty())
        return true;
    qDebug().noquote() << "ScannerObjectSelectionScreen: no scan mode for" << path << "(mode flags"
                       << QString::number(flags, 16) << "), not offered";
    return false;
}

QAbstractButton *ScannerObjectSelectionScreen::barButton(const ObjectArea &area) const
{
    // Made, found and recognised by the label, so an alt text with
    // pictures keeps its button.
    return isAreaEnabled(area) ? menuBar->button(labelOf(area)) : nullptr;
}

void ScannerObjectSelectionScreen::setupTextList()
{
    // The group only carries the buttons and their numbers into setItems and ends with this
    // method. A QButtonGroup does not own its buttons, so they outlive it.
    QButtonGroup group;
    group.setExclusive(false);
    for (const ObjectArea &area : m_object->areas) {
        if (area.areaKind == ObjectArea::KindButton || !isAreaEnabled(area))
            continue;
        const QString label = labelOf(area);
        QAbstractButton *button;
        // A leaf is a choice of its own and gets a check box. A node leads to another screen, and
        // its check mark tells that something beneath it is selected.
        if (isLeaf(area.href)) {
            button = new CheckBox(LanguageManager::getInstance()->translateCommon(label), this);
        } else {
            button = new QPushButton(LanguageManager::getInstance()->translateCommon(label), this);
            button->setCheckable(true);
        }
        button->setCheckable(true);
        button->setChecked(isObjectIdActive(area.href));
        button->setObjectName(label);
        // The number is the area's index in m_areas, taken before the append. Skipped areas use up
        // no number: if the first of three areas is a bar button, the other two get 0 and 1.
        group.addButton(button, int(m_areas.size()));
        // Points into the definition's own area list, so the definition has to stay in place while
        // this screen exists.
        m_areas.append(&area);
    }
    m_pageScroller = new ScrollList(centralArea);
    m_pageScroller->setItems(&group);
    connect(m_pageScroller, &ScrollList::buttonClicked, this, &ScannerObjectSelectionScreen::buttonClickedList);
}

void ScannerObjectSelectionScreen::setupIconList()
{
    m_hbuttonGroupWidget = new HButtonGroupWidget(centralArea, 5);
    m_hbuttonGroupWidget->setGeometry(0, 50, centralArea->width(), centralArea->height());
    m_hbuttonGroupWidget->setExclusive(false);
    for (const ObjectArea &area : m_object->areas) {
        if (area.areaKind == ObjectArea::KindButton || !isAreaEnabled(area))
            continue;
        QString label;
        QIcon icon;
        area.getTextAndIcon(label, icon);
        auto *button = new IconTextButton(m_hbuttonGroupWidget, true);
        button->setCheckable(true);
        button->setChecked(isObjectIdActive(area.href));
        button->setObjectName(label);
        button->setIcon(icon);
        m_hbuttonGroupWidget->addButton(button);
        // Appended in step with addButton, because buttonClickedList and updateObjectIds pair
        // button and area by position alone. A button added without an area would break both.
        m_areas.append(&area);
    }
    qDebug() << "TYPE_ICONLIST buttons.size=" << m_areas.size();
    connect(m_hbuttonGroupWidget, qOverload<int>(&HButtonGroupWidget::buttonClicked), this,
            &ScannerObjectSelectionScreen::buttonClickedList);
}

void ScannerObjectSelectionScreen::setupGraphic()
{
    m_sectionview = new SectionViewWidget(centralArea);
    m_sectionview->multiSelection = true;
    QVector<Shape> shapes;
    for (const ObjectArea &area : m_object->areas) {
        // Unlike in the lists, a region that is not offered is still handed over, marked as
        // disabled.
        if (area.areaKind != ObjectArea::KindRegion)
            continue;
        Shape shape = Shape::fromPolygon(QPolygon(area.points));
        // The reference serves as the shape's name, so a tap or a checked shape leads back to its
        // object without m_areas.
        shape.name = area.href;
        // Shapes start unchecked because the selected ones are set by toggle after setup; toggle
        // flips the state, so a shape that was already checked would end up unchecked.
        shape.checked = false;
        shape.enabled = isAreaEnabled(area);
        shapes.append(shape);
    }
    // The image field holds up to two names parted by "|". A single name is padded with an empty
    // second one so that both indexes exist; names after the second are not used.
    QStringList names = m_object->objectImage.split(QLatin1Char('|'));
    while (names.size() < 2)
        names.append(QString());
    qDebug() << "Graphic names: " << names;
    m_sectionview->setup(shapes, names.at(0), names.at(1));
    for (const Shape &shape : shapes)
        if (shape.enabled && isObjectIdActive(shape.name))
            m_sectionview->toggle(shape.name);
    m_sectionview->setGeometry(0, 0, centralArea->width(), centralArea->height() - 10);
    connect(m_sectionview, qOverload<const QString &, bool>(&SectionViewWidget::clicked), this,
            &ScannerObjectSelectionScreen::sectionClickedGraphic);
}

// At most one of the two list widgets exists. For a picture or an unknown object the result is
// empty.
QList<QAbstractButton *> ScannerObjectSelectionScreen::listButtons() const
{
    if (m_pageScroller)
        return m_pageScroller->buttons();
    if (m_hbuttonGroupWidget)
        return m_hbuttonGroupWidget->buttons();
    return {};
}

// Compares whole sections: "AR" is not found in "BODY.ARM". A hit means that the id is the shown
// object or an ancestor, so going there is a step back.
bool ScannerObjectSelectionScreen::doesContainInPrefix(const QString &id) const
{
    return m_prefix.split(Dot).contains(id);
}

// True for a leaf that is selected, and for a node as soon as one path beneath it is selected; the
// latter is what puts the check mark on nodes.
bool ScannerObjectSelectionScreen::isObjectIdActive(const QString &id) const
{
    const QString path = m_prefix + Dot + id;
    return std::any_of(m_objectIds.cbegin(), m_objectIds.cend(),
                       [&path](const QString &entry) { return liesBeneath(entry, path); });
}

void ScannerObjectSelectionScreen::setObjectId(const QString &id, bool checked)
{
    const QString path = m_prefix + Dot + id;
    bool found = false;
    // Unchecking takes the path and whatever lies beneath it. With "BODY" shown, unchecking "ARM"
    // removes "BODY.ARM.HAND" but keeps "BODY.ARMREST". Erase already yields the next entry, hence
    // the continue past the increment.
    for (auto it = m_objectIds.begin(); it != m_objectIds.end();) {
        if (liesBeneath(*it, path)) {
            found = true;
            if (!checked) {
                it = m_objectIds.erase(it);
                continue;
            }
        }
        ++it;
    }
    // Nodes are never stored, only the leaves chosen beneath them. The found flag keeps a leaf
    // from being added twice.
    if (checked && !found && isLeaf(id.section(Dot, -1))) {
        qDebug() << "select object" << path;
        m_objectIds.append(path);
    }
}

// Brings m_objectIds in line with the widgets. Paths outside the shown object stay as they are, so
// choices made on other branches survive; an unchecked node drops the choices beneath it.
void ScannerObjectSelectionScreen::updateObjectIds()
{
    if (!m_object)
        return;
    if (m_pageScroller || m_hbuttonGroupWidget) {
        const QList<QAbstractButton *> buttons = listButtons();
        // The pairing is by position, so with unequal counts the states could land on the wrong
        // objects; the list is then left out and reported.
        if (buttons.size() == m_areas.size()) {
            for (int i = 0; i < buttons.size(); ++i) {
                if (m_areas[i])
                    setObjectId(m_areas[i]->href, buttons[i]->isChecked());
                else
                    printCritical(SourceName, __LINE__, "m_areas[i]", "button %d", i);
            }
        } else {
            printCritical(SourceName, __LINE__, "buttons.size() == m_areas.size()", "%d buttons, %d areas",
                          int(buttons.size()), int(m_areas.size()));
        }
    } else if (m_sectionview) {
        // A copy: the bookkeeping does not touch the shapes.
        const QVector<Shape> shapes = m_sectionview->getShapes();
        // Disabled shapes are skipped: they cannot show a selection, and reading them as unchecked
        // would delete paths that the opener passed in.
        for (const Shape &shape : shapes)
            if (shape.enabled)
                setObjectId(shape.name, shape.checked);
    }
    for (const ObjectArea *area : m_object->getButtons())
        if (QAbstractButton *b = barButton(*area))
            setObjectId(area->href, b->isChecked());
}

// Changes only the check marks; m_objectIds follows at the next updateObjectIds. A mode with
// neither the leaf nor the node bit unchecks nothing.
void ScannerObjectSelectionScreen::clear(int mode)
{
    if (!m_object) {
        printCritical(SourceName, __LINE__, "m_object", " ");
        return;
    }
    if (m_pageScroller || m_hbuttonGroupWidget) {
        const QList<QAbstractButton *> buttons = listButtons();
        for (int i = 0; i < buttons.size() && i < m_areas.size(); ++i)
            if (m_areas[i] && (mode & kindBit(m_areas[i]->href)))
                buttons[i]->setChecked(false);
    } else if (m_sectionview) {
        // The names are gathered first, so that no shape is toggled while the list of checked
        // shapes is being walked.
        QStringList names;
        for (const Shape *shape : m_sectionview->checkedShapes())
            if (mode & kindBit(shape->name))
                names.append(shape->name);
        for (const QString &name : names)
            m_sectionview->toggle(name);
    }
    for (const ObjectArea *area : m_object->getButtons()) {
        QAbstractButton *b = barButton(*area);
        if (b && (mode & kindBit(area->href)))
            b->setChecked(false);
    }
}

// A leaf clears the kinds that the definition names. A node clears both kinds, but only if the
// definition's mode includes nodes. The tapped item may be cleared as well, so callers check it
// again afterwards.
void ScannerObjectSelectionScreen::doExclusive(bool leaf)
{
    if (leaf)
        clear(m_exclusiveSelect);
    else if (m_exclusiveSelect & ObjectDef::SelectNode)
        clear(ObjectDef::SelectLeafAndNode);
}

// The widget has already flipped the button when this runs, so isChecked gives the new state. An
// unchecked leaf needs no work here, as updateObjectIds reads it later.
void ScannerObjectSelectionScreen::buttonClickedList(int ix)
{
    qDebug() << "void ScannerObjectSelectionScreen::buttonClickedList(int)"
             << "Id=" << ix;
    const bool valid = m_object &&
                       (m_object->type == ObjectDef::TypeTextList || m_object->type == ObjectDef::TypeIconList) &&
                       (ix >= 0 && ix < m_areas.size()) && m_areas[ix];
    if (!valid) {
        printCritical(
            SourceName, __LINE__,
            "m_object && (m_object->type == ScannerObjectSelectionManager::TYPE_TEXTLIST || m_object->type == "
            "ScannerObjectSelectionManager::TYPE_ICONLIST) && (ix >= 0 && ix < m_areas.size()) && m_areas[ix]",
            "index %d", ix);
        return;
    }
    if (!(m_object->type == ObjectDef::TypeTextList ? bool(m_pageScroller) : bool(m_hbuttonGroupWidget))) {
        printCritical(SourceName, __LINE__,
                      m_object->type == ObjectDef::TypeTextList ? "m_pageScroller" : "m_hbuttonGroupWidget", " ");
        return;
    }
    const QList<QAbstractButton *> buttons = listButtons();
    if (buttons.size() != m_areas.size()) {
        printCritical(SourceName, __LINE__, "buttons.size() == m_areas.size()", "%d buttons, %d areas",
                      int(buttons.size()), int(m_areas.size()));
        return;
    }
    QAbstractButton *button = buttons[ix];
    const QString href = m_areas[ix]->href;
    const bool leaf = isLeaf(href);
    // A node that leads back to an ancestor clears nothing: it is a way through the tree, not a
    // choice.
    if (button->isChecked() && (leaf || !doesContainInPrefix(href))) {
        doExclusive(leaf);
        button->setChecked(true);
        // An icon list takes a single tap as the final answer, so checking a leaf acts like
        // ButtonOk and closes the screen.
        if (leaf && m_object->type == ObjectDef::TypeIconList) {
            qDebug() << "single object selected in IconList";
            buttonClicked(ButtonOk);
            return;
        }
    }
    if (!leaf) {
        // Tapping a node that was checked has just unchecked it. It is checked again before the
        // switch, or updateObjectIds would remove the selection beneath it.
        button->setChecked(true);
        switchToObjectScreen(href, false);
    }
}

// Follows the rules of buttonClickedList with shapes named by reference, except that a checked
// leaf leaves the screen open. A node is again set to checked before the switch, to keep the paths
// beneath it.
void ScannerObjectSelectionScreen::sectionClickedGraphic(const QString &name, bool checked)
{
    qDebug() << "void ScannerObjectSelectionScreen::sectionClickedGraphic(const QString&, bool)"
             << "Id=" << name << "checked: " << (checked ? "true" : "false");
    if (!m_sectionview) {
        printCritical(SourceName, __LINE__, "m_sectionview", " ");
        return;
    }
    const bool leaf = isLeaf(name);
    if (checked && (leaf || !doesContainInPrefix(name))) {
        doExclusive(leaf);
        m_sectionview->setChecked(name, true);
    }
    if (!leaf) {
        m_sectionview->setChecked(name, true);
        switchToObjectScreen(name, false);
    }
}

// Has to run before updateObjectIds, which puts a checked leaf back. Reads m_object without a
// test; buttonClicked has already returned when there is none.
void ScannerObjectSelectionScreen::deselectDefault()
{
    // Only a leaf: the widgets give it back when it is still checked. A node
    // would take every path beneath it along, and no widget adds them again.
    const QString id = m_object->defaultEntry.toUpper();
    if (isLeaf(id))
        setObjectId(id, false);
}

// Sends m_objectIds as it stands, so callers bring it up to date first.
void ScannerObjectSelectionScreen::closeWithSelection(const QString &button)
{
    QVariantMap result;
    result.insert(QStringLiteral("button"), button);
    result.insert(QStringLiteral("objectIds"), m_objectIds);
    closeScreen(result);
}

void ScannerObjectSelectionScreen::buttonClicked(const QString &id)
{
    qDebug() << "void ScannerObjectSelectionScreen::buttonClicked(const QString&)"
             << "Id=" << id;
    if (!m_object) {
        closeScreen({{QStringLiteral("button"), id}});
        return;
    }
    // Areas are compared before the fixed ids, so an enabled area labelled like one of them takes
    // the tap.
    for (const ObjectArea *area : m_object->getButtons()) {
        if (!isAreaEnabled(*area) || labelOf(*area) != id)
            continue;
        QAbstractButton *b = barButton(*area);
        const bool leaf = isLeaf(area->href);
        if (b && b->isChecked() && (leaf || !doesContainInPrefix(area->href))) {
            doExclusive(leaf);
            b->setChecked(true);
        }
        if (!leaf) {
            if (b)
                b->setChecked(true);
            deselectDefault();
            switchToObjectScreen(area->href, false);
        }
        return;
    }
    // Below the top this goes to the parent, for example from "A.B.C" to "B", and the selection
    // travels along. Only at the top does it close the screen.
    if (id == ButtonBack) {
        deselectDefault();
        const QStringList sections = m_prefix.split(Dot);
        if (sections.size() > 1) {
            switchToObjectScreen(sections.at(sections.size() - 2), false);
        } else {
            updateObjectIds();
            closeWithSelection(id);
        }
    } else if (id == ButtonAbort) {
        // Aborting also returns the current selection, but neither drops nor fills in the default;
        // the opener tells the cases apart by the button.
        updateObjectIds();
        closeWithSelection(id);
    } else if (id == ButtonOk || id == ButtonForward) {
        deselectDefault();
        updateObjectIds();
        // The default steps in only when nothing is selected on any branch, which is why this
        // waits for updateObjectIds. setObjectId accepts it only if it ends in a leaf.
        if (m_objectIds.isEmpty() && !m_object->defaultEntry.isEmpty())
            setObjectId(m_object->defaultEntry.toUpper(), true);
        closeWithSelection(id);
    }
}

// The next screen appends the id itself, so the ancestor is cut off too. With "A.B.C" shown, "B"
// gives "A" and leads to "A.B", while a new "D" gives "A.B.C" and leads to "A.B.C.D".
QString ScannerObjectSelectionScreen::getNextPrefix(const QString &id) const
{
    const QStringList sections = m_prefix.split(Dot);
    const int k = int(sections.indexOf(id));
    return k < 0 ? m_prefix : sections.mid(0, k).join(Dot);
}

QString ScannerObjectSelectionScreen::getCommonString(const QStringList &list)
{
    if (list.isEmpty())
        return QString();
    const QStringList sections = list.first().split(Dot);
    QString common;
    // Stops one section short of the first entry, so a single "A.B.C" gives "A.B", the object on
    // whose screen the leaf is shown. The first candidate that is not shared ends the search,
    // since longer ones contain it.
    for (int k = 1; k < sections.size(); ++k) {
        const QString candidate = sections.mid(0, k).join(Dot);
        const bool shared = std::all_of(list.cbegin() + 1, list.cend(),
                                        [&candidate](const QString &entry) { return liesBeneath(entry, candidate); });
        if (!shared)
            break;
        common = candidate;
    }
    return common;
}

void ScannerObjectSelectionScreen::switchToObjectScreen(const QString &id, bool gotoSelection)
{
    qDebug() << "change Screen to new object" << id;
    // Must come before the parameters are filled, because the next instance knows only what is
    // passed to it.
    updateObjectIds();
    QVariantMap next;
    next.insert(QStringLiteral("buttons"), parameters.value(QStringLiteral("buttons")));
    next.insert(QStringLiteral("objectRef"), id);
    next.insert(QStringLiteral("objectIds"), m_objectIds);
    next.insert(QStringLiteral("prefix"), getNextPrefix(id));
    // This wish is handed on unchanged, while gotoSelection is true only for a jump made by
    // screenInit, so a tap by the user ends it.
    next.insert(QStringLiteral("gotoSelectionAlways"),
                parameters.value(QStringLiteral("gotoSelectionAlways")).toBool());
    next.insert(QStringLiteral("gotoSelection"), gotoSelection);
    next.insert(QStringLiteral("backloop"), doesContainInPrefix(id));
    replaceScreen(ScreenName, next);
}
