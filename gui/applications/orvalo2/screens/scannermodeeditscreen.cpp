/*
 * Lists the scan modes of the ScannerModeManager store in a scroll list and lets the user view,
 * add, copy, edit or delete them through the menu bar. Row i of the list and entry i of m_uuids
 * stand for the same mode, so each addition or removal has to touch both. Edits and questions run
 * in child screens whose results come back through screenChildClosed, which changes the store and
 * sets m_modified. The store sends the modes to the scanner only when the user leaves with
 * ButtonBack.
 */
#include "scannermodeeditscreen.h"

#include <QButtonGroup>
#include <QDebug>

#include "checkbox.h"
#include "contentrealm.h"
#include "menubar.h"
#include "scannermodemanager.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(ScannerModeEditScreen)

namespace {

const QString Workflow = QStringLiteral("ScannerModeEditWorkflow");
const QString MessageScreenName = QStringLiteral("MessageScreen");
const QString UserMinForHidden = QStringLiteral("userMinForHidden");
// Passed to the message screen as "action" and compared in its result, which tells the two yes/no
// questions apart.
const QString QuestionDelete = QStringLiteral("QuestionDelete");
const QString QuestionDiscard = QStringLiteral("QuestionDiscard");

CheckBox *modeRow(const ScanMode &mode, QWidget *parent)
{
    auto *box = new CheckBox(mode.getNameLanguage(QString()), parent);
    box->setCheckable(true);
    return box;
}

} // namespace

ScannerModeEditScreen::ScannerModeEditScreen(QWidget *parent) : OperativeScreen(parent)
{
    m_scrollList = new ScrollList(centralArea);
}

void ScannerModeEditScreen::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    QList<MenuEntry> entries = MenuBar::createMenuEntryList(
        params.value(QStringLiteral("readOnly")).toBool()
            ? QStringLiteral("ButtonBack,ButtonView")
            : QStringLiteral("ButtonBack,ButtonNew,ButtonCopy,ButtonEdit,ButtonDelete"));
    // The buttons must be in place before createButtons, because that ends in checkButtons, which
    // looks them up to set their first enabled state.
    menuBar->setButtons(entries);
    createButtons();
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            qOverload<const QString &>(&ScannerModeEditScreen::buttonClicked));
    connect(m_scrollList, &ScrollList::buttonClicked, this, qOverload<int>(&ScannerModeEditScreen::buttonClicked));
}

void ScannerModeEditScreen::createButtons()
{
    // The group lives only for this call. Its destructor does not delete the buttons, which have
    // this screen as parent, but the list must not keep the pointer.
    QButtonGroup group;
    group.setExclusive(true);
    for (const ScanMode *mode : ScannerModeManager::getInstance()->getModes(255, 0xFFFFFF)) {
        // Appended in the same loop as the row, which gives both the same index. This relies on
        // m_uuids being empty on entry.
        m_uuids.append(mode->uuid);
        group.addButton(modeRow(*mode, this));
    }
    m_scrollList->setItems(&group);
    checkButtons();
}

// Buttons that act on a selected mode follow the selection; ButtonNew and ButtonBack need none and
// are left alone. The ids cover both menus of screenInit, so those missing from the current one
// are skipped by the null check.
void ScannerModeEditScreen::checkButtons()
{
    const bool enabled = m_scrollList->getCheckedIndex() >= 0;
    for (const char *id : {"ButtonCopy", "ButtonEdit", "ButtonDelete", "ButtonView"})
        if (QAbstractButton *b = menuBar->button(QString::fromLatin1(id)))
            b->setEnabled(enabled);
}

void ScannerModeEditScreen::buttonClicked(int row)
{
    Q_UNUSED(row);
    checkButtons();
}

// Returns null when no row is checked, the index lies outside m_uuids or the uuid is 0; callers
// have to test for it.
const ScanMode *ScannerModeEditScreen::getSelectedMode() const
{
    const int i = m_scrollList->getCheckedIndex();
    if (i < 0 || i >= m_uuids.size() || m_uuids.at(i) == 0)
        return nullptr;
    return ScannerModeManager::getInstance()->getMode(m_uuids.at(i));
}

void ScannerModeEditScreen::buttonClicked(const QString &id)
{
    ScannerModeManager *store = ScannerModeManager::getInstance();
    const ScanMode *selected = getSelectedMode();
    if (id == QLatin1String("ButtonBack")) {
        // Without changes nothing is sent and the screen closes at once.
        const ScannerModeManager::SaveResult saved = m_modified ? store->saveModes() : ScannerModeManager::Saved;
        if (saved != ScannerModeManager::Saved) {
            const QString what =
                saved == ScannerModeManager::NotAllRemoved
                    ? tr("Die Modi wurden zum Scanner gesendet, aber geloeschte Modi konnten dort nicht "
                         "entfernt werden.")
                    : tr("Die Modi konnten nicht zum Scanner gesendet werden.");
            openScreen(MessageScreenName,
                       {{QStringLiteral("text"), what + QLatin1Char('\n') + tr("Aenderungen verwerfen?")},
                        {QStringLiteral("importance"), 4},
                        {QStringLiteral("action"), QuestionDiscard},
                        {QStringLiteral("buttons"), QStringLiteral("ButtonNo,ButtonYes")}});
            // The screen stays open behind the question. After ButtonNo m_modified is still set,
            // so the next ButtonBack tries to save again.
            return;
        }
        closeScreen(QVariantMap());
    } else if (id == QLatin1String("ButtonNew")) {
        openScannerModeEditWorkflow(store->createNewMode(), false);
    } else if (id == QLatin1String("ButtonCopy")) {
        if (selected)
            openScannerModeEditWorkflow(store->createCopyMode(selected->uuid), false);
    } else if (id == QLatin1String("ButtonEdit") || id == QLatin1String("ButtonView")) {
        if (selected)
            openScannerModeEditWorkflow(*selected, id == QLatin1String("ButtonView"));
    } else if (id == QLatin1String("ButtonDelete")) {
        // Nothing is removed yet; the checked row is read again in screenChildClosed once the
        // answer is ButtonYes.
        openScreen(MessageScreenName, {{QStringLiteral("text"), tr("Modus loeschen?")},
                                       {QStringLiteral("importance"), 6},
                                       {QStringLiteral("action"), QuestionDelete},
                                       {QStringLiteral("buttons"), QStringLiteral("ButtonNo,ButtonYes")}});
    }
}

void ScannerModeEditScreen::openScannerModeEditWorkflow(const ScanMode &mode, bool readOnly)
{
    // The workflow gets its own copy of the mode inside the QVariant, so its edits reach the store
    // only through the result it returns.
    QVariantMap params = {{QStringLiteral("mode"), QVariant::fromValue(mode)}, {QStringLiteral("readOnly"), readOnly}};
    // Handed on only if this screen was given it, so that the workflow can still tell a missing
    // value from a set one.
    if (parameters.contains(UserMinForHidden))
        params.insert(UserMinForHidden, parameters.value(UserMinForHidden));
    openScreen(Workflow, params);
}

void ScannerModeEditScreen::screenChildClosed(const QVariantMap &result)
{
    ScannerModeManager *store = ScannerModeManager::getInstance();
    if (result.value(QStringLiteral("screenname")).toString() == Workflow) {
        // A cancelled or read-only workflow leaves the store, the rows and m_modified untouched.
        if (!result.value(QStringLiteral("ok")).toBool() || result.value(QStringLiteral("readOnly")).toBool())
            return;
        const ScanMode mode = result.value(QStringLiteral("mode")).value<ScanMode>();
        // A uuid other than 0 replaces an existing mode and renames its row. With 0 the mode is
        // new: addMode supplies the uuid, which goes to the end of m_uuids just as the row goes to
        // the end of the list.
        if (mode.uuid != 0) {
            store->setMode(mode);
            const int i = m_uuids.indexOf(mode.uuid);
            const QList<QAbstractButton *> rows = m_scrollList->buttons();
            // indexOf gives -1 for a uuid not listed here; the store is then updated but no row
            // changes.
            if (i >= 0 && i < rows.size())
                rows.at(i)->setText(mode.getNameLanguage(QString()));
        } else {
            m_uuids.append(store->addMode(mode));
            m_scrollList->addItem(modeRow(mode, this));
        }
        m_modified = true;
    } else if (result.value(QStringLiteral("screenname")) == MessageScreenName &&
               result.value(QStringLiteral("action")) == QuestionDelete &&
               result.value(QStringLiteral("button")) == QStringLiteral("ButtonYes")) {
        const int i = m_scrollList->getCheckedIndex();
        if (i < 0 || i >= m_uuids.size())
            return;
        // The uuid is needed here, so it leaves m_uuids only afterwards. With uuids 5, 8, 9 and
        // row 1 checked, mode 8 is removed and both lists close up, leaving 9 at index 1.
        store->removeMode(m_uuids.at(i));
        m_modified = true;
        m_scrollList->removeItem(i);
        m_uuids.removeAt(i);
        // The checked row is gone, so the buttons have to be matched to whatever selection
        // remains.
        checkButtons();
    } else if (result.value(QStringLiteral("screenname")) == MessageScreenName &&
               result.value(QStringLiteral("action")) == QuestionDiscard &&
               result.value(QStringLiteral("button")) == QStringLiteral("ButtonYes")) {
        // The store gives up what the scanner did not take and holds the
        // scanner's modes again.
        if (!store->load())
            qWarning() << Q_FUNC_INFO << "the scanner's modes could not be read again; the store keeps the changes";
        // Closes whether or not the reload succeeded, since the user has already chosen to leave.
        closeScreen(QVariantMap());
    }
}
