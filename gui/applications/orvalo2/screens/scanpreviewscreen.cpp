/*
 * Builds the display of one scan phase once, from its parameters, and afterwards only reacts: to
 * changed properties, to clicks in the bar and to the preview asking for data. Nothing here sits
 * in a layout, so each widget is sized first and the next one is placed from that size, which
 * fixes the order of the steps in screenInit. A property change arrives as a bare id, and its
 * handler reads the value from PropertyDatabase again. Clicks either send a command, ask the
 * scanning step to stop, or close the screen.
 */
#include "scanpreviewscreen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QDebug>
#include <QLabel>

#include "abstractconnector.h"
#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "infofield.h"
#include "languagemanager.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "scanpreview.h"
#include "scannermodemanager.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "slotanimation.h"
#include "slotinformation.h"

REGISTER_SCREEN(ScanPreviewScreen)

namespace {

const QString EraseId = QStringLiteral("ButtonErase");

// The ids are looked up on first use and then kept for the life of the process. An unknown key has
// a negative id.
int DBID_SCANMODE()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("Mode"));
    return id;
}

int DBID_ACTIVE_SLOTLEDS()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("SlotLeds"));
    return id;
}

int ID_ERASE()
{
    static const int id = PropertyDatabase::getInstance()->id(QStringLiteral("Erasor"));
    return id;
}

// The y of both row positions is the lower edge of the row: labels of different height are moved
// up by their own height, so captions and values line up at the bottom.
QPoint POS_MODUS()
{
    static const QPoint value = (*ScreenGeometryManager::getInstance())(QPoint(19, 33));
    return value;
}

QPoint POS_NAME()
{
    static const QPoint value = (*ScreenGeometryManager::getInstance())(QPoint(19, 60));
    return value;
}

int SPACE_NAMEVALUE()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleX(5);
    return value;
}

int POS_PREVIEW_Y()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleY(77);
    return value;
}

// A label of one row, sized to its text, aligned left and to the bottom.
QLabel *rowLabel(QWidget *parent, const QString &text, const QFont &font, const char *name)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The callers read the width and height of the label at once to place its neighbours, so it
    // needs its final size here.
    label->resize(label->sizeHint());
    return label;
}

} // namespace

ScanPreviewScreen::ScanPreviewScreen(QWidget *parent) : OperativeScreen(parent)
{
    centralArea->setGeometry((*geometryManager)(AREA_INFO_CONTENT));
    infoArea->hide();
}

void ScanPreviewScreen::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    // Must be set before updateEraseButton() runs below, which decides by it whether the eraser
    // may be switched on.
    m_scanning = params.value(QStringLiteral("scanning")).toBool();

    QList<MenuEntry> entries = MenuBar::createMenuEntryList(params);
    if (params.value(QStringLiteral("buttons")).toStringList().contains(QStringLiteral("ButtonProblem")))
        entries.append(MenuEntry(QStringLiteral("ButtonProblem"), tr("Problembehebung"), QString()));
    // Two step buttons get two empty entries after them, so the erase button lands at index 4.
    // With more than four entries nothing is padded and the erase button simply follows the last
    // one.
    while (entries.size() < 4)
        entries.append(MenuEntry());
    entries.append(MenuEntry(EraseId, QString(), QString()));
    menuBar->setEqualSlots(true);
    menuBar->setButtons(entries);
    // Comes after setButtons() because it finds the erase button by its id and replaces the empty
    // text given above.
    updateEraseButton();
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            &ScanPreviewScreen::buttonClicked);

    const QFont captionFont(font().family(), (*geometryManager)(FontSize(1)), QFont::Normal, false);
    const QFont valueFont(font().family(), (*geometryManager)(FontSize(7)), QFont::Normal, false);

    m_modeCaption = rowLabel(centralArea, tr("Modus"), captionFont, "modeCaption");
    m_modeCaption->move(POS_MODUS().x(), POS_MODUS().y() - m_modeCaption->height());
    const int modeColumn = m_modeCaption->width() + SPACE_NAMEVALUE();
    m_modeLabel = rowLabel(centralArea, params.value(QStringLiteral("modus")).toString(), valueFont, "Value");

    m_nameCaption = rowLabel(
        centralArea,
        LanguageManager::getInstance()->translateCommon(params.value(QStringLiteral("namelabel")).toString()),
        captionFont, "nameCaption");
    m_nameCaption->move(POS_NAME().x(), POS_NAME().y() - m_nameCaption->height());
    const int nameColumn = m_nameCaption->width() + SPACE_NAMEVALUE();
    m_nameLabel = rowLabel(centralArea, params.value(QStringLiteral("name")).toString(), valueFont, "Value");

    // Both values start at the wider column: captions of 40 and 55 pixels with a gap of 5 give 45
    // and 60, so both start 60 pixels right of the row position.
    const int column = std::max(modeColumn, nameColumn);
    m_modeLabel->move(POS_MODUS().x() + column, POS_MODUS().y() - m_modeLabel->height() + 1);
    m_nameLabel->move(POS_NAME().x() + column, POS_NAME().y() - m_nameLabel->height() + 1);

    // What a waiting scan wants, right of the mode and name rows (both
    // rows high), wrapped and in the caption's size.
    const QString waiting = params.value(QStringLiteral("waiting")).toString();
    if (!waiting.isEmpty()) {
        m_waiting = new QLabel(waiting, centralArea);
        m_waiting->setObjectName(QStringLiteral("waitingText"));
        m_waiting->setFont(captionFont);
        m_waiting->setWordWrap(true);
        m_waiting->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int left = std::max(m_modeLabel->geometry().right(), m_nameLabel->geometry().right()) +
                         geometryManager->scaleX(10);
        const int right = centralArea->width() - POS_MODUS().x();
        const int top = m_modeLabel->geometry().top();
        // Long mode or name texts can leave no room on the right; the width then stays at 0
        // instead of turning negative.
        const int width = std::max(0, right - left);
        // Both rows high, or down to the slots when the text needs more.
        const int height = std::min(
            std::max(m_nameLabel->geometry().bottom() - top + 1, m_waiting->heightForWidth(width)),
            POS_PREVIEW_Y() - top);
        // With rows 45 pixels high and 70 pixels down to the slots, a text needing 60 gets 60, and
        // one needing 90 is limited to 70, so it does not cover the slot display.
        m_waiting->setGeometry(left, top, width, height);
    }

    const int slotCount = params.value(QStringLiteral("numSlots")).toInt();
    m_slots = new SlotInformation(centralArea, slotCount, geometryManager->screenRotation() == 90);
    // Centring uses the width the slot display has after its construction with the slot count and
    // rotation.
    m_slots->move((centralArea->width() - m_slots->width()) / 2, POS_PREVIEW_Y());

    if (m_scanning) {
        m_preview = new ScanPreview(centralArea);
        m_slots->addAnimation(m_preview);
        // The slot fills the buffer passed by reference, so this has to stay a direct call within
        // one thread; a queued connection could not hand the data back to the preview.
        connect(m_preview, &ScanPreview::updatePreviewData, this, &ScanPreviewScreen::refreshPreviewData);
    } else {
        // Only the waiting view asks for the mode to be polled. During a scan the label starts
        // with the name given in "modus".
        if (AbstractConnector *dcp = AbstractConnector::instance(QStringLiteral("GlobalDcp")))
            dcp->registerProperty(QStringLiteral("Mode"), Poll1s);
        if (params.value(QStringLiteral("singleAnimationWidget")).toBool()) {
            m_slots->addAnimation(new SlotAnimation(centralArea, 1));
        } else {
            // One animation for each slot, so "numSlots" of 3 adds three, whereas the single wide
            // one above is added once whatever the count.
            for (int i = 0; i < slotCount; ++i)
                m_slots->addAnimation(new SlotAnimation(centralArea, 0));
        }
    }

    // What an ended scan waits for, over the slots' top, on a plate of its
    // own so that it reads over the animation.
    m_stopping = new QLabel(tr("Der Scan wird beendet. Bitte warten, bis der Scanner fertig ist ..."), centralArea);
    m_stopping->setObjectName(QStringLiteral("stoppingText"));
    m_stopping->setFont(valueFont);
    m_stopping->setWordWrap(true);
    m_stopping->setAlignment(Qt::AlignCenter);
    m_stopping->setStyleSheet(QStringLiteral("QLabel{color: rgb(0,0,0); background-color: rgb(255,255,255);"
                                             " border: 1px solid rgb(46,90,107);}"));
    {
        const int margin = geometryManager->scaleX(20);
        const int width = centralArea->width() - 2 * margin;
        // The text wraps, so its height depends on the width chosen just before; the added 12
        // scaled units leave room around it inside the border.
        const int height = m_stopping->heightForWidth(width) + geometryManager->scaleY(12);
        m_stopping->setGeometry(margin, POS_PREVIEW_Y() + geometryManager->scaleY(10), width, height);
    }
    // The label is created in every phase, because a click on the end button may need it later; a
    // phase opened while the scan is already ending shows it from the start.
    m_stopping->setVisible(params.value(QStringLiteral("stopping")).toBool());
    // The slot display and its animations are siblings in the same area, so the text has to be
    // lifted above them.
    m_stopping->raise();

    // The display places its slot widgets when it is resized: once more now
    // that they are all there.
    QResizeEvent placed(m_slots->size(), m_slots->size());
    // sendEvent() delivers before it returns, so an event on the stack is enough. A plain resize()
    // to the unchanged size would not trigger the placement.
    QCoreApplication::sendEvent(m_slots, &placed);

    connect(PropertyDatabase::getInstance(), &PropertyDatabase::changed, this, &ScanPreviewScreen::propertyChanged);
    // The signal reports only later changes, so the present slot state is fetched by hand. Without
    // this call the slots would show nothing of it until the next change.
    propertyChanged(DBID_ACTIVE_SLOTLEDS());
}

void ScanPreviewScreen::screenDeinit()
{
    if (AbstractConnector *dcp = AbstractConnector::instance(QStringLiteral("GlobalDcp")))
        dcp->unregisterProperty(QStringLiteral("Mode"));
    OperativeScreen::screenDeinit();
}

bool ScanPreviewScreen::getEraseStatus() const
{
    // Text that is not a decimal number, including an empty one, converts to 0 and counts as
    // inactive; "1" and "2" both count as active.
    return PropertyDatabase::getInstance()->find(ID_ERASE()).value.toInt(nullptr, 10) != 0;
}

QString ScanPreviewScreen::getEraseStatusText() const
{
    return getEraseStatus() ? tr("Loeschen aktiv") : tr("Loeschen inaktiv");
}

void ScanPreviewScreen::updateEraseButton()
{
    // An eraser that is already on keeps its button usable during a scan, so that it can be
    // switched off; the property change that follows comes back here and then disables the button.
    const bool on = getEraseStatus();
    // While a plate is read the eraser cannot be switched on.
    if (!on && m_scanning)
        if (QAbstractButton *button = menuBar->button(EraseId))
            button->setEnabled(false);
    menuBar->setTextOfButton(EraseId, getEraseStatusText());
}

void ScanPreviewScreen::propertyChanged(int id)
{
    // An unknown property also has a negative id, so without this check a negative id could match
    // one of the comparisons below.
    if (id < 0)
        return;
    PropertyDatabase *db = PropertyDatabase::getInstance();
    if (id == ID_ERASE()) {
        updateEraseButton();
    } else if (id == DBID_ACTIVE_SLOTLEDS()) {
        if (m_slots)
            m_slots->setSlotState(db->find(id).value);
    } else if (id == DBID_SCANMODE()) {
        if (m_modeLabel) {
            m_modeLabel->setText(
                ScannerModeManager::getInstance()->uuidToModeName(ScannerModeManager::modeNumber(db->find(id).value)));
            // The new name may be longer than the old one and would be cut off at the former
            // width.
            m_modeLabel->resize(m_modeLabel->sizeHint());
        }
    }
}

void ScanPreviewScreen::buttonClicked(const QString &id)
{
    if (id == EraseId) {
        // Requests the opposite of the last reported state. The button's text does not change here
        // but when the controller's new "Erasor" value arrives in propertyChanged().
        if (auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command"))))
            command->SetEraseState(!getEraseStatus());
        return;
    }
    // These two do not close the screen: it stays as the waiting view while the step ends the
    // scan. Disabling the clicked button keeps a second click from sending another stop request.
    if (id == QLatin1String("ButtonForward") || id == QLatin1String("ButtonEnd")) {
        emit stopRequest();
        if (QAbstractButton *button = menuBar->button(id))
            button->setEnabled(false);
        if (m_stopping) {
            m_stopping->show();
            m_stopping->raise();
        }
        return;
    }
    closeScreen({{QStringLiteral("button"), id}});
}

void ScanPreviewScreen::refreshPreviewData(QByteArray &buffer)
{
    const int n = Scanner()->getPreviewLine(buffer);
    // The return value is taken as the number of valid bytes: 1200 leaves 1200 bytes in the
    // buffer, while 0 or a negative result leaves it empty, so the preview gets no stale data.
    buffer.resize(n > 0 ? n : 0);
}
