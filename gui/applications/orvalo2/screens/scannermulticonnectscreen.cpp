/*
 * Shows texts as a list of buttons and closes with the position of the tapped one, or with the one
 * confirmed for deletion while the toggle is on. updateList replaces m_texts and m_uids together
 * and may do so under an open question, so buttonClicked keeps the text and uid it asked about and
 * screenChildClosed checks them against the current list.
 */
#include "scannermulticonnectscreen.h"

#include <QAbstractButton>
#include <QDebug>
#include <QPushButton>

#include "contentrealm.h"
#include "guialarmobserver.h"
#include "menubar.h"
#include "messagescreen.h"
#include "screenmanager.h"
#include "scrolllist.h"

REGISTER_SCREEN(ScannerMultiConnectScreen)

namespace {

const QString QuestionDelete = QStringLiteral("QuestionDelete");

// A text wider than its button is set smaller, down to two thirds of the
// list's font, and only then cut short with an ellipsis.
void fitText(QAbstractButton *item, const QString &text, const QFont &base)
{
    // Qt gives a pixel size of -1 for a font set in points, so the size is read and changed in the
    // unit the font uses.
    const bool pixels = base.pixelSize() > 0;
    const qreal size = pixels ? base.pixelSize() : base.pointSizeF();
    QFont font = base;
    item->setFont(font);
    item->setText(text);
    const int room = item->maximumWidth();
    // Ends at the first size that fits or at two thirds: 30 pixels go down by 1 to 20 at the
    // least, 12 points by 0.5 to 8.
    for (qreal s = size; item->sizeHint().width() > room && s > size * 2 / 3;) {
        s -= pixels ? 1 : 0.5;
        if (pixels)
            font.setPixelSize(int(s));
        else
            font.setPointSizeF(s);
        item->setFont(font);
    }
    if (item->sizeHint().width() > room) {
        // What the size hint has beyond the text is the button's own margin. With a hint of 420, a
        // text of 400 and room for 300, the padding is 20 and the text is cut to 280.
        const int padding = item->sizeHint().width() - item->fontMetrics().horizontalAdvance(text);
        item->setText(item->fontMetrics().elidedText(text, Qt::ElideRight, room - padding));
    }
}

// A list parameter: a list of variants or a string list; any other type
// gives an empty list.
QStringList textList(const QVariant &given)
{
    QStringList texts;
    if (given.typeId() == QMetaType::QVariantList || given.typeId() == QMetaType::QStringList)
        for (const QVariant &text : given.toList())
            texts.append(text.toString());
    return texts;
}

} // namespace

ScannerMultiConnectScreen::ScannerMultiConnectScreen(QWidget *parent) : OperativeScreen(parent)
{
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonDelete"), tr("Loeschen"), QString())};
    menuBar->setButtons(entries);
    // The bar must have its buttons by now, since buttonDelete looks the toggle up there.
    if (QAbstractButton *toggle = buttonDelete()) {
        toggle->setCheckable(true);
        toggle->setChecked(false);
    }
    m_list = new ScrollList(centralArea);
}

// May return null after the report, so callers test the result.
QAbstractButton *ScannerMultiConnectScreen::buttonDelete() const
{
    QAbstractButton *button = menuBar->button(QStringLiteral("ButtonDelete"));
    if (!button)
        printCritical(__FILE__, __LINE__, "buttonDelete", "internal GUI error");
    return button;
}

// Asks the bar directly, so a missing button simply reads as off and nothing is reported.
bool ScannerMultiConnectScreen::deleteMode() const
{
    QAbstractButton *toggle = menuBar->button(QStringLiteral("ButtonDelete"));
    return toggle && toggle->isChecked();
}

void ScannerMultiConnectScreen::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    // A named variable is needed because updateList takes the list by non-const reference.
    QStringList texts = textList(params.value(QStringLiteral("list")));
    updateList(texts, textList(params.value(QStringLiteral("uids"))));
    // The unique connection keeps a repeated screenInit from handling one tap twice.
    connect(m_list, &ScrollList::buttonClicked, this, &ScannerMultiConnectScreen::buttonClicked, Qt::UniqueConnection);
}

void ScannerMultiConnectScreen::screenDeinit() {}

QStringList ScannerMultiConnectScreen::texts() const
{
    return m_texts;
}

void ScannerMultiConnectScreen::updateList(QStringList &list, const QStringList &uids)
{
    // The texts are patients' data: only their number reaches the log.
    qDebug() << Q_FUNC_INFO << list.size() << "items";
    // Existing buttons are reused and only the difference is added or removed: going from 5 texts
    // to 3 removes items 4 and 3.
    while (m_list->buttons().size() < list.size())
        m_list->addItem(new QPushButton(this));
    while (m_list->buttons().size() > list.size())
        m_list->removeItem(int(m_list->buttons().size()) - 1);
    m_texts = list;
    // Uids that do not match the texts in number cannot be paired with them, so they are all
    // dropped and a deletion is checked by text instead.
    m_uids = uids.size() == list.size() ? uids : QStringList();
    // Each text is fitted from the list's own font, so a button shrunk for a long text regains
    // full size for a short one.
    for (int i = 0; i < list.size(); ++i)
        if (QAbstractButton *item = m_list->item(i))
            fitText(item, list.at(i), m_list->font());
}

void ScannerMultiConnectScreen::buttonClicked(int id)
{
    QAbstractButton *toggle = buttonDelete();
    if (toggle && toggle->isChecked()) {
        const QString text = m_texts.value(id);
        MessageScreen::open(MessageScreen::plain(text) + QStringLiteral("<br><br>") +
                                MessageScreen::plain(tr("Loeschen?")),
                            6, QStringLiteral("ButtonNo,ButtonYes"),
                            {{QStringLiteral("action"), QuestionDelete}, {QStringLiteral("removejobid"), id}});
        // Kept apart from the lists, which may change before the answer comes. Without uids
        // value(id) is empty, and that makes screenChildClosed compare the text.
        m_askedText = text;
        m_askedUid = m_uids.value(id);
        return;
    }
    qDebug() << "JOB" << id << "clicked";
    closeScreen({{QStringLiteral("value"), id}, {QStringLiteral("button"), QStringLiteral("ButtonOk")}});
}

void ScannerMultiConnectScreen::screenChildClosed(const QVariantMap &result)
{
    const QString button = result.value(QStringLiteral("button")).toString();
    qDebug() << Q_FUNC_INFO << result.value(QStringLiteral("screenname")).toString()
             << result.value(QStringLiteral("action")).toString() << button;
    if (result.value(QStringLiteral("screenname")).toString() != QLatin1String("MessageScreen") ||
        result.value(QStringLiteral("action")).toString() != QuestionDelete)
        return;
    // Any answer switches deleting off, "ButtonNo" too, so the next tap chooses a job again.
    if (QAbstractButton *toggle = buttonDelete())
        toggle->setChecked(false);
    if (button != QLatin1String("ButtonYes"))
        return;
    bool ok = false;
    const int i = result.value(QStringLiteral("removejobid")).toInt(&ok);
    // The list may have changed under the question: the answer holds only
    // for the job the question named. Its uid tells it where the list has
    // them; two jobs of one patient and station show the same text.
    if (!m_askedUid.isEmpty()) {
        // The position is looked up anew: if the uid was asked about at 1 and the list has since
        // moved it to 2, the screen closes with 2. A uid no longer there leaves the screen open.
        const int at = m_uids.indexOf(m_askedUid);
        if (at < 0) {
            qDebug() << "JOB" << m_askedUid << "gone while asked, not deleted";
            return;
        }
        qDebug() << "JOB" << at << m_askedUid << "to be deleted!";
        closeScreen({{QStringLiteral("value"), at},
                     {QStringLiteral("removejob"), true},
                     {QStringLiteral("jobuid"), m_askedUid}});
        return;
    }
    // Without a uid, position and text must both still hold. If item 2 was asked about and only
    // two texts are left, 2 is out of range and nothing is deleted.
    if (!ok || i < 0 || i >= m_texts.size() || m_texts.at(i) != m_askedText) {
        qDebug() << "JOB" << i << "changed while asked, not deleted";
        return;
    }
    qDebug() << "JOB" << i << "to be deleted!";
    closeScreen({{QStringLiteral("value"), i}, {QStringLiteral("removejob"), true}});
}

// The lookup is made only for its report when the bar lacks the button.
void ScannerMultiConnectScreen::on_ButtonDelete_clicked()
{
    // The toggle switches itself as a checkable button.
    buttonDelete();
}
