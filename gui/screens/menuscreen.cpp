/*
 * Turns the entries of a menu into rows of a paged list and carries out the taps on them. reinit()
 * filters the entries into parallel lists indexed by row number and keeps the property records of
 * value rows in a map under the same number; makeRow() fills in the widgets later, when the list
 * asks for a row. The text, click and close handlers all go by that number, so the lists have to
 * be rebuilt together. reinit() leaves the menu bar alone, which is why a rebuild on a screen in
 * use is followed by setTexts().
 */
#include "menuscreen.h"

#include <QLabel>
#include <QPushButton>

#include "contentrealm.h"
#include "defaultpagescroller.h"
#include "guialarmobserver.h"
#include "languagemanager.h"
#include "menubar.h"
#include "menumanager.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "valuerow.h"

// The screen of every menu of the menu file (MenuManager::createMenu).
REGISTER_SCREEN(MenuScreen)

namespace {

const char *const SourceName = "screens/MenuScreen";
// The two names serve twice: to open the editing child and to recognise its result in
// screenChildClosed().
const QString KeyboardScreen = QStringLiteral("KeyboardInputScreen");
const QString SpinBoxScreen = QStringLiteral("SpinBoxScreen");

} // namespace

MenuScreen::MenuScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("MenuScreen"));
    list = new ScrollList(centralArea);
    // Only the page on view is built when the menu opens: the others are
    // styled when the user pages to them.
    list->scroller->setPagesOnDemand(true);
}

void MenuScreen::init(const MenuInfo &menu)
{
    m_menu = &menu;
    headline = menu.txt;
    exitText = menu.txtExit;
    helpText = menu.txtHelp;
    homeButton = menu.buttonHome;
    const QStringList names = menu.markers.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &name : names)
        if (!name.isEmpty())
            setMarker(name, true);
    // Reads the entries through m_menu, so the pointer has to be set by now.
    reinit();
    connect(list, &ScrollList::buttonClicked, this, &MenuScreen::buttonClicked);
    list->show();
}

void MenuScreen::reinit()
{
    // Everything indexed by row goes at once, before the test for a menu, so that rowCount() is 0
    // when there is none.
    _actions.clear();
    _txts.clear();
    _labels.clear();
    _buttons.clear();
    _entries.clear();
    rowRecords.clear();
    if (!m_menu)
        return;

    withIcons = false;
    for (const MenuInfoEntry &entry : m_menu->entries)
        withIcons = withIcons || !entry.icon.isEmpty();

    const int level = ScreenManager::getInstance()->getUserLevel();
    // A row of another scanner model than the connected one is left out.
    const QString model = PropertyDatabase::getInstance()->find(QStringLiteral("Device/Model")).value;
    for (int i = 0; i < m_menu->entries.size(); ++i) {
        const MenuInfoEntry &entry = m_menu->entries.at(i);
        if (level < entry.user)
            continue;
        // Leaving out needs both names: when the entry names no model, or the database has none,
        // the row stays.
        if (!entry.model.isEmpty() && !model.isEmpty() && entry.model.compare(model, Qt::CaseInsensitive) != 0)
            continue;
        // Rows close up over entries left out: of entries 0, 1 and 2 with 1 left out, rows 0 and 1
        // remain and _entries holds 0 and 2.
        const int row = int(_actions.size());
        _actions.append(entry.action);
        _entries.append(i);
        if (entry.propkey.isEmpty()) {
            _txts.append(entry.txt);
        } else {
            const GenericValueRecord record = PropertyDatabase::getInstance()->find(entry.propkey);
            // Being in this map is what makes a row a value row. The record is a copy: display and
            // taps work on it until the next reinit().
            rowRecords.insert(row, record);
            _txts.append(record.label);
        }
    }
    // Sized before the list gets its callback, because makeRow() writes into these by index; null
    // marks a row not made yet.
    _labels = QVector<QLabel *>(_actions.size(), nullptr);
    _buttons = QVector<QAbstractButton *>(_actions.size(), nullptr);
    // The rows are made when their page comes into view.
    list->setItemsOnDemand(
        int(_actions.size()), [this](int row) { return makeRow(row); }, true);
}

QAbstractButton *MenuScreen::makeRow(int row)
{
    if (!m_menu || row < 0 || row >= _entries.size())
        return nullptr;
    const MenuInfoEntry &entry = m_menu->entries.at(_entries.at(row));
    const auto found = rowRecords.constFind(row);
    // A value row shows the value its record holds now.
    const ValueRow made = makeValueRow(list->font(), withIcons, entry.icon,
                                       found == rowRecords.cend() ? nullptr : &found.value());
    // Stored before showText(), which reads both back by row. Setting the text here gives a page
    // first opened after a language change the new language.
    _labels[row] = made.name;
    _buttons[row] = made.button;
    showText(row);
    return made.button;
}

void MenuScreen::showText(int row)
{
    const QString &key = _txts.at(row);
    if (QLabel *label = _labels.at(row)) {
        label->setText(LanguageManager::getInstance()->translateCommon(key));
        // The object name is the untranslated key, so it stays the same in every language.
        label->setObjectName(key);
    }
    if (QAbstractButton *button = _buttons.at(row))
        button->setObjectName(key);
}

void MenuScreen::setTexts()
{
    // showText() uses row numbers of _txts as indexes into the widget lists, so on a mismatch the
    // whole update is dropped, menu bar included.
    if (_txts.size() != _labels.size()) {
        printCritical(SourceName, __LINE__, "_txts.size() == _labels.size()", " ");
        return;
    }
    // The rows made so far; the others get their texts when made.
    for (int i = 0; i < _txts.size(); ++i)
        showText(i);

    LanguageManager *languages = LanguageManager::getInstance();
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonBack"), languages->translateCommon(exitText), QString())};
    if (homeButton)
        entries.append(
            MenuEntry(QStringLiteral("ButtonHome"), languages->translateCommon("TXT_BUTTON_HOME"), QString()));
    menuBar->setButtons(entries);
}

QLabel *MenuScreen::getValueLabel(int row) const
{
    return lastLabelOfRow(list->item(row), SourceName, __LINE__);
}

QList<QAbstractButton *> MenuScreen::entryButtons() const
{
    return list->buttons();
}

QString MenuScreen::getHelpText() const
{
    return helpText;
}

QString MenuScreen::getScreenHeadline() const
{
    return headline.isEmpty() ? BaseScreen::getScreenHeadline() : headline;
}

void MenuScreen::changeLanguage()
{
    OperativeScreen::changeLanguage();
    setTexts();
}

void MenuScreen::changeUserLevel(int level)
{
    // The level decides which rows exist, so they are rebuilt rather than hidden. A child still
    // open keeps its old row number; screenChildClosed() deals with that.
    BaseScreen::changeUserLevel(level);
    reinit();
    setTexts();
}

void MenuScreen::buttonClicked(int row)
{
    if (!(row >= 0 && row < _actions.size()) || _txts.size() != _actions.size()) {
        printCritical(SourceName, __LINE__,
                      "(buttonNr >= 0 && buttonNr < _actions.size()) && (_txts.size() == _actions.size())", " ");
        return;
    }
    const auto found = rowRecords.find(row);
    if (found == rowRecords.end()) {
        openScreen(_actions[row], {{QStringLiteral("screenheadline"), _txts[row]}});
        return;
    }
    // A reference into the map, so the next tap starts from the value set by this one.
    GenericValueRecord &record = found.value();
    if (isSwitch(record)) {
        const QString value = switchedValue(record.value);
        // A fixed record keeps its value; the label and the database then get the unchanged one.
        if (record.modifier != ZQUi::Fixed)
            record.value = value;
        if (QLabel *label = getValueLabel(row))
            showSwitch(label, record.value);
        else
            printCritical(SourceName, __LINE__, "iconActive", " ");
        PropertyDatabase::getInstance()->update(record);
        return;
    }
    // The row number goes along so that the child's result can be matched to its row.
    const QVariantMap params{{QStringLiteral("record"), QVariant::fromValue(record)},
                             {QStringLiteral("buttonNr"), row}};
    openScreen(record.announcement == ZQUi::ValueSpinBox ? SpinBoxScreen : KeyboardScreen, params);
}

void MenuScreen::screenChildClosed(const QVariantMap &result)
{
    // Screens opened by plain rows report here too when they close; their results are not values
    // and are ignored.
    const QString name = result.value(QStringLiteral("screenname")).toString();
    if (name != KeyboardScreen && name != SpinBoxScreen)
        return;
    if (!result.value(QStringLiteral("ok")).toBool())
        return;
    const int row = result.value(QStringLiteral("buttonNr")).toInt();
    if (!(row >= 0 && row < _txts.size())) {
        printCritical(SourceName, __LINE__, "buttonNr >= 0 && buttonNr < _txts.size()",
                      "wrong index: buttonNr:%d _txts.size():%d", row, int(_txts.size()));
        return;
    }
    auto found = rowRecords.find(row);
    if (found == rowRecords.end())
        return;
    const GenericValueRecord returned = recordFromVariant(result.value(QStringLiteral("record")));
    if (returned.isValueValid() && returned.id != found->id) {
        // The rows were built anew (a user-level change) while the child was
        // open: the value belongs to the row of its property, wherever that
        // row is now, or to none.
        found = rowRecords.end();
        // Say row 4 opened property 12, and after a rebuild row 4 holds property 15 and row 2
        // holds 12: the loop stops at row 2. An id of -1 stands for no particular property, so it
        // is not searched for.
        for (auto it = rowRecords.begin(); returned.id != -1 && it != rowRecords.end(); ++it) {
            if (it->id == returned.id) {
                found = it;
                break;
            }
        }
        if (found == rowRecords.end())
            return;
    }
    if (returned.isValueValid()) {
        // Taken from the entry found, as the search may have ended at another row than the one in
        // the result.
        const int shownRow = found.key();
        if (found->modifier != ZQUi::Fixed)
            found->value = returned.value;
        // A fixed row shows the value it keeps.
        const GenericValueRecord &shown = found->modifier == ZQUi::Fixed ? found.value() : returned;
        if (QLabel *label = getValueLabel(shownRow))
            label->setText(displayText(shown, shown.value));
        else
            printCritical(SourceName, __LINE__, "label", " ");
        return;
    }
    // The row's record and label keep their old value here. The two empty parts before ButtonOk
    // put it in the third place of the bar.
    MessageScreen::open(invalidValueMessage(tr("Wert fuer %1 (%2) ist ungueltig"), returned), 6,
                        QStringLiteral(",,ButtonOk"), QVariantMap());
}

void MenuScreen::on_ButtonBack_clicked()
{
    closeScreen(QVariantMap());
}

void MenuScreen::on_ButtonHome_clicked()
{
    // The marker is one of those that init() sets from a menu's marker list.
    closeScreensToMarker(QStringLiteral("home"), QVariantMap());
}
