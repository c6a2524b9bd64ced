/*
 * An importance mask is turned into four check boxes and back again. Bit number, row index and
 * button id are the same number, and both directions rely on that: screenInit checks box n when
 * bit n is set, and on_ButtonOk_clicked adds bit n when box n is checked. m_group holds the state
 * in between, so nothing is reported to the opener before the screen closes.
 */
#include "eventfilterselectscreen.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include "contentrealm.h"
#include "icontextbutton.h"
#include "menubar.h"
#include "screenmanager.h"

REGISTER_SCREEN(EventFilterSelectScreen)

namespace {

// Design rectangles of the 480x272 screen, scaled once.
QRect scaled(int x, int y, int w, int h)
{
    return (*ScreenGeometryManager::getInstance())(QRect(x, y, w, h), false);
}

} // namespace

// Each generated function scales its rectangle on the first call and keeps it for the rest of the
// program. The geometry manager is thus not needed during static initialisation, but a later
// change of scale would not reach these rectangles.
#define EVENT_FILTER_GEO(name, x, y, w, h)                                                                             \
    static QRect name()                                                                                                \
    {                                                                                                                  \
        static const QRect r = scaled(x, y, w, h);                                                                     \
        return r;                                                                                                      \
    }

// Two columns and two rows, the right column 220 units beside the left. Within a cell the box ends
// where the picture begins (40 + 30 = 70), and the label follows 10 units after the picture.
EVENT_FILTER_GEO(GEO_CHECKBOX_FAULT, 40, 30, 30, 30)
EVENT_FILTER_GEO(GEO_PIXMAP_FAULT, 70, 30, 30, 30)
EVENT_FILTER_GEO(GEO_LABEL_FAULT, 110, 30, 120, 30)
EVENT_FILTER_GEO(GEO_CHECKBOX_WARNING, 260, 30, 30, 30)
EVENT_FILTER_GEO(GEO_PIXMAP_WARNING, 290, 30, 30, 30)
EVENT_FILTER_GEO(GEO_LABEL_WARNING, 330, 30, 120, 30)
EVENT_FILTER_GEO(GEO_CHECKBOX_INSTRUCTION, 40, 90, 30, 30)
EVENT_FILTER_GEO(GEO_PIXMAP_INSTRUCTION, 70, 90, 30, 30)
EVENT_FILTER_GEO(GEO_LABEL_INSTRUCTION, 110, 90, 120, 30)
EVENT_FILTER_GEO(GEO_CHECKBOX_INFORMATION, 260, 90, 30, 30)
EVENT_FILTER_GEO(GEO_PIXMAP_INFORMATION, 290, 90, 30, 30)
EVENT_FILTER_GEO(GEO_LABEL_INFORMATION, 330, 90, 120, 30)

#undef EVENT_FILTER_GEO

EventFilterSelectScreen::EventFilterSelectScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("EventFilterSelectScreen"));
}

EventFilterSelectScreen::~EventFilterSelectScreen()
{
    // buttons() returns its own list, so the loop is not disturbed when removeButton shrinks the
    // group. Deleting a box also takes it off its parent widget, which therefore does not delete
    // it a second time.
    const QList<QAbstractButton *> boxes = m_group.buttons();
    for (QAbstractButton *box : boxes) {
        m_group.removeButton(box);
        delete box;
    }
}

void EventFilterSelectScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    // A missing parameter reads as 0, which leaves all four boxes unchecked.
    const unsigned mask = params.value(QStringLiteral("filter")).toUInt();

    m_entries = {MenuEntry(QStringLiteral("ButtonAbort"), tr("Abbrechen"), QString()),
                 MenuEntry(QStringLiteral("ButtonOk"), tr("OK"), QString())};
    menuBar->setButtons(m_entries);

    // A button group is exclusive by default; without this, checking one box would uncheck the
    // others.
    m_group.setExclusive(false);
    // One icon carries both pictures, and Qt picks the Off or On one by the check state, so no
    // slot has to swap them.
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral("icons:AKTIVIERT_NEIN.PNG")), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap(QStringLiteral("icons:ERFOLGREICH_JA.PNG")), QIcon::Normal, QIcon::On);

    struct Row {
        QRect checkBox;
        QRect pixmap;
        QRect label;
        QString text;
        const char *picture;
        const char *name;
    };
    // The order of the rows is part of the filter's meaning: moving one would tie its text and
    // picture to another bit of the mask.
    const Row rows[] = {
        {GEO_CHECKBOX_FAULT(), GEO_PIXMAP_FAULT(), GEO_LABEL_FAULT(), tr("Stoerung"), "icons:alarms/ERROR_SMALL.PNG",
         "checkBoxFault"},
        {GEO_CHECKBOX_WARNING(), GEO_PIXMAP_WARNING(), GEO_LABEL_WARNING(), tr("Warnung"),
         "icons:alarms/WARNING_SMALL.PNG", "checkBoxWarning"},
        {GEO_CHECKBOX_INSTRUCTION(), GEO_PIXMAP_INSTRUCTION(), GEO_LABEL_INSTRUCTION(), tr("Hinweis"),
         "icons:alarms/NOTICE_SMALL.PNG", "checkBoxNotice"},
        {GEO_CHECKBOX_INFORMATION(), GEO_PIXMAP_INFORMATION(), GEO_LABEL_INFORMATION(), tr("Information"),
         "icons:alarms/INFORMATION_SMALL.PNG", "checkBoxInformation"},
    };
    // A mask of 5 is binary 0101 and checks ids 0 and 2, fault and notice.
    for (int id = 0; id < 4; ++id) {
        const Row &row = rows[id];
        IconTextButton *box = createCheckBox(row.checkBox, icon, (mask & (1u << id)) != 0);
        box->setObjectName(QLatin1String(row.name));
        m_group.addButton(box, id);
    }
    for (const Row &row : rows)
        createLabel(row.label, row.text, FontSize(7));
    for (const Row &row : rows)
        createLabelPixmap(row.pixmap, QLatin1String(row.picture));
}

IconTextButton *EventFilterSelectScreen::createCheckBox(const QRect &rect, const QIcon &icon, bool checked)
{
    auto *box = new IconTextButton(centralArea, false);
    // This has to come before setChecked, which has no effect on a button that is not checkable.
    box->setCheckable(true);
    box->setChecked(checked);
    box->setGeometry(rect);
    box->setIcon(icon);
    box->setIconSize(rect.size());
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    box->show();
    return box;
}

QLabel *EventFilterSelectScreen::createLabel(const QRect &rect, const QString &text, FontSize size)
{
    auto *label = new QLabel(text, centralArea);
    // Only the family is taken from the screen's font; the size comes from the geometry manager in
    // pixels.
    QFont labelFont(font().family());
    labelFont.setPixelSize((*geometryManager)(size));
    label->setFont(labelFont);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(rect);
    label->show();
    return label;
}

QLabel *EventFilterSelectScreen::createLabelPixmap(const QRect &rect, const QString &path)
{
    auto *label = new QLabel(centralArea);
    label->setPixmap(QPixmap(path));
    label->setGeometry(rect);
    label->show();
    return label;
}

void EventFilterSelectScreen::on_ButtonOk_clicked()
{
    unsigned mask = 0;
    for (int id = 0; id < 4; ++id) {
        // button() gives null for an id that is not in the group, as before screenInit has run;
        // such an id counts as unchecked.
        QAbstractButton *box = m_group.button(id);
        // Each id adds a different power of two, so the sum equals a bitwise or: ids 0 and 3 give
        // 1 + 8 = 9.
        if (box && box->isChecked())
            mask += 1u << id;
    }
    closeScreen({{QStringLiteral("filter"), mask}});
}

void EventFilterSelectScreen::on_ButtonAbort_clicked()
{
    closeScreen(QVariantMap());
}
