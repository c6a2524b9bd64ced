/*
 * Offers the fitting scan modes as check boxes and closes with the uuid of the checked one.
 * createButtons fills m_uuids in the order of the boxes, so buttonClicked can use the checked
 * index directly; it appends without clearing, so it must run once per screen.
 */
#include "scannermodeselectionscreen.h"

#include <QButtonGroup>

#include "checkbox.h"
#include "contentrealm.h"
#include "defaultpagescroller.h"
#include "menubar.h"
#include "scannermodemanager.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(ScannerModeSelectionScreen)

ScannerModeSelectionScreen::ScannerModeSelectionScreen(QWidget *parent) : OperativeScreen(parent)
{
    m_scrollList = new ScrollList(centralArea);
}

void ScannerModeSelectionScreen::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    QList<MenuEntry> entries = MenuBar::createMenuEntryList(params);
    menuBar->setButtons(entries);
    createButtons(params.value(QStringLiteral("modeCategory")).toUInt(),
                  params.value(QStringLiteral("modeFlags")).toUInt(),
                  params.value(QStringLiteral("modeUuid")).toUInt());
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            &ScannerModeSelectionScreen::buttonClicked);
}

void ScannerModeSelectionScreen::createButtons(unsigned category, unsigned flags, unsigned selectedUuid)
{
    // Only the low byte counts as category: 258 (0x102) becomes 2.
    const QList<const ScanMode *> modes = ScannerModeManager::getInstance()->getOfferedModes(quint8(category & 0xFF),
                                                                                             flags);
    QButtonGroup group;
    group.setExclusive(true);
    int checked = -1;
    for (int i = 0; i < modes.size(); ++i) {
        m_uuids.append(modes[i]->uuid);
        auto *box = new CheckBox(modes[i]->getNameLanguage(QString()), this);
        box->setCheckable(true);
        // The box joins the exclusive group before it is checked, so that checking it unchecks the
        // earlier one. With uuids 5, 7, 9 and 7 wanted, row 0 is checked first, then row 1 takes
        // over; with 8 wanted, row 0 stays. Without modes "checked" stays -1.
        group.addButton(box);
        if (i == 0 || modes[i]->uuid == selectedUuid) {
            box->setChecked(true);
            checked = i;
        }
    }
    m_scrollList->setItems(&group);
    m_scrollList->scroller->setCurrentRow(checked);
}

void ScannerModeSelectionScreen::buttonClicked(const QString &id)
{
    QVariantMap result;
    if (id == QLatin1String("ButtonOk") || id == QLatin1String("ButtonForward") || id == QLatin1String("ButtonBack")) {
        const int k = m_scrollList->getCheckedIndex();
        // An index outside the list gives 0. Other buttons add no "modeUuid" at all.
        result.insert(QStringLiteral("modeUuid"), k >= 0 && k < m_uuids.size() ? m_uuids.at(k) : 0u);
    }
    result.insert(QStringLiteral("button"), id);
    closeScreen(result);
}
