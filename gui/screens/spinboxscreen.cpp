/*
 * Lets the user edit a copy of one value record and hands the result back on closing. screenInit
 * picks the record, builds the input field around it and adds the name label; until then the input
 * field is null, so screenInit has to run before the OK slot. Edits live in the input field: OK
 * reads the record from there, while m_record keeps the state at opening.
 */
#include "spinboxscreen.h"

#include <QFontMetrics>
#include <QLabel>

#include "contentrealm.h"
#include "datainputfield.h"
#include "languagemanager.h"
#include "menubar.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(SpinBoxScreen)

namespace {

bool typeOne()
{
    return ScreenGeometryManager::getInstance()->screenType() == SCREEN_640x480;
}

// Layout of the 480x272 design (screen type 1 has its own), scaled once.
const QRect &GEO_INPUTFIELD()
{
    // Computed on the first call and kept for the whole program, so the geometry manager has to
    // know its screen type before the first screenInit.
    static const QRect value = (*ScreenGeometryManager::getInstance())(typeOne() ? QRect(0, 50, 480, 80)
                                                                                 : QRect(0, 60, 480, 110));
    return value;
}

// Only the top line and the width count.
const QRect &POS_LABEL_NAME()
{
    static const QRect value = (*ScreenGeometryManager::getInstance())(typeOne() ? QRect(0, 30, 480, 0)
                                                                                 : QRect(0, 45, 480, 0));
    return value;
}

QFont fontOf(const QWidget *screen, int size)
{
    return QFont(screen->font().family(), (*ScreenGeometryManager::getInstance())(FontSize(size)), QFont::Normal,
                 false);
}

} // namespace

SpinBoxScreen::SpinBoxScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("SpinBoxScreen"));
}

void SpinBoxScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    QList<MenuEntry> buttons{MenuEntry(QStringLiteral("ButtonAbort"), tr("Abbrechen"), QString()),
                             MenuEntry(QStringLiteral("ButtonOk"), tr("OK"), QString())};
    menuBar->setButtons(buttons);

    QFont inputFont = fontOf(this, 6);
    const QString key = params.value(QStringLiteral("key")).toString();
    if (!key.isEmpty())
        m_record = PropertyDatabase::getInstance()->find(key);
    else
        m_record = params.value(QStringLiteral("record")).value<GenericValueRecord>();

    m_input = new DataInputField(centralArea, GEO_INPUTFIELD(), m_record, &inputFont, true);
    connect(m_input, qOverload<GenericValueRecord &>(&DataInputField::getNewValue), this, &SpinBoxScreen::getNewValue);
    m_name = createLabel(POS_LABEL_NAME(), m_record.label, 7);
}

QString SpinBoxScreen::getScreenHeadline() const
{
    const QString headline = parameters.value(QStringLiteral("screenheadline")).toString();
    // The fallback depends on m_record, which is filled in by screenInit.
    return headline.isEmpty() ? m_record.label : headline;
}

QLabel *SpinBoxScreen::createLabel(const QRect &rect, const QString &text, int fontSize)
{
    auto *label = new QLabel(centralArea);
    label->setFont(fontOf(this, fontSize));
    label->setText(LanguageManager::getInstance()->translateCommon(text));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // The size hint depends on the font and text set above.
    label->resize(rect.width(), label->sizeHint().height());
    // The text sits on the label's bottom edge, its baseline one descent higher. With a top line
    // of 45, a descent of 4 and a height of 20 the label starts at 29, ends at 49 and has its
    // baseline at 45.
    label->move(rect.left(), rect.top() + QFontMetrics(label->font()).descent() - label->height());
    return label;
}

void SpinBoxScreen::getNewValue(GenericValueRecord &record)
{
    emit valueChanged(record);
}

void SpinBoxScreen::on_ButtonAbort_clicked()
{
    closeScreen(QVariantMap());
}

void SpinBoxScreen::on_ButtonOk_clicked()
{
    const GenericValueRecord record = m_input->getValue();
    // Stored before closing, so the database is up to date when the opener gets the result.
    if (record.id != -1 && !parameters.value(QStringLiteral("doNotSaveToDatabase")).toBool() && record.isValueValid())
        PropertyDatabase::getInstance()->update(record);
    closeScreen({{QStringLiteral("record"), QVariant::fromValue(record)},
                 {QStringLiteral("ok"), true},
                 {QStringLiteral("button"), QStringLiteral("ButtonOk")}});
}
