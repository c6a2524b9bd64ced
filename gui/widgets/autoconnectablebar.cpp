/*
 * Makes buttons from entries, wires them by name to a receiver and lays them out in slots.
 * setButtons is the main path: it clears the old buttons, sorts the entries, adds the new buttons,
 * connects them and then signals the owner, who can answer with defaultLayout. The button group is
 * the shared state: lookup, clearing, connecting and layout all walk it in the order of adding.
 * The connection records serve only to undo the wiring later.
 */
#include "autoconnectablebar.h"

#include <QFontMetrics>

#include <algorithm>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPushButton>
#include <QResizeEvent>

#include "autoconnectablebarbuttontemplate.h"
#include "screengeometrymanager.h"

namespace {

// Compared as text with the class names in the meta-objects, which include any namespace.
const char *const ScreenClassName = "BaseScreen";

// A button with neither caption nor picture keeps its place hidden.
bool hasFace(const QAbstractButton *button)
{
    return !button->text().isEmpty() || !button->icon().isNull();
}

} // namespace

AutoConnectableBar::AutoConnectableBar(QWidget *parent, QObject *receiver) : QWidget(parent), m_receiver(receiver)
{
    m_group.setExclusive(false);
    // The bar has a signal and a slot called buttonClicked; the overload picks the slot that takes
    // a button.
    connect(&m_group, &QButtonGroup::buttonClicked, this,
            qOverload<QAbstractButton *>(&AutoConnectableBar::buttonClicked));
    if (!m_receiver)
        m_receiver = searchScreen(parent);
}

AutoConnectableBar::~AutoConnectableBar() = default;

QAbstractButton *AutoConnectableBar::createButton()
{
    return new QPushButton(this);
}

void AutoConnectableBar::setButtons(QList<MenuEntry> &entries)
{
    clear();
    entries = AutoConnectableBarButtonTemplate::getInstance()->sortEntries(entries);
    for (const MenuEntry &entry : std::as_const(entries))
        addButton(entry);
    // Runs once all buttons exist and are named, because the slot names are built from the object
    // names.
    connectSlotsByName();
    emit buttonsChangedEvent(false);
}

void AutoConnectableBar::addButton(const MenuEntry &entry)
{
    addButton(entry.id, entry.text, entry.icon);
}

void AutoConnectableBar::addButton(const QString &id, const QString &text, const QIcon &icon)
{
    if (id.startsWith(QLatin1Char('#')))
        return;
    QAbstractButton *button = createButton();
    button->setFont(font());
    const bool disabled = id.startsWith(QLatin1Char('!'));
    // "!ButtonBack" becomes a disabled button named "ButtonBack", so lookup and slot names work as
    // for an enabled one.
    button->setObjectName(disabled ? id.mid(1) : id);
    button->setText(text);
    if (!icon.isNull())
        button->setIcon(icon);
    // Needed for true as well: a child made after its parent was shown stays hidden until it is
    // shown itself.
    button->setVisible(hasFace(button));
    if (disabled)
        button->setEnabled(false);
    addButton(button);
}

void AutoConnectableBar::addButton(QAbstractButton *button)
{
    // The number is the count before adding: 0 for the first button, and 0 again after clear.
    m_group.addButton(button, int(m_group.buttons().size()));
}

QAbstractButton *AutoConnectableBar::button(const QString &id) const
{
    const QList<QAbstractButton *> all = m_group.buttons();
    for (QAbstractButton *b : all)
        if (b->objectName() == id)
            return b;
    return nullptr;
}

void AutoConnectableBar::setTextOfButton(const QString &id, const QString &text)
{
    QAbstractButton *b = button(id);
    if (!b)
        return;
    b->setText(text);
    b->setVisible(hasFace(b));
    emit buttonsChangedEvent(false);
}

void AutoConnectableBar::clear()
{
    // A copy of the list, since removeButton changes the group during the loop.
    const QList<QAbstractButton *> all = m_group.buttons();
    for (QAbstractButton *b : all) {
        m_group.removeButton(b);
        disconnect(this, nullptr, b, nullptr);
        b->disconnect();
        // Deleted at once; the sender pointers in the connection records turn null, and
        // disconnectSlots skips them.
        delete b;
    }
}

// A caption wider than its slot is set smaller until it fits, down to the
// layout's smallest label (never smaller than any label of the screens),
// so that an equal slot shows it whole rather than cut.
void AutoConnectableBar::fitCaption(QAbstractButton *button, int slot)
{
    // Point or pixel sizes, whichever the font has.
    QFont font = button->font();
    // pointSize is -1 for a font set in pixels.
    const bool points = font.pointSize() > 0;
    const auto size = [points](const QFont &f) { return points ? f.pointSize() : f.pixelSize(); };
    const auto resize = [points](QFont &f, int s) { points ? f.setPointSize(s) : f.setPixelSize(s); };
    // The first call stores the full size on the button and later calls start from it. A caption
    // once shrunk from 14 to 10 can so grow back when the text gets shorter or the slot wider.
    if (button->property("fullFontSize").isValid())
        resize(font, button->property("fullFontSize").toInt());
    else
        button->setProperty("fullFontSize", size(font));
    button->setFont(font);
    // What the button needs besides its text, such as icon and borders. It is measured at full
    // size, so the font has to be set first, and then taken as constant while the text shrinks.
    const int padding = std::max(0,
                                 button->sizeHint().width() - button->fontMetrics().horizontalAdvance(button->text()));
    const int smallest = points ? (*ScreenGeometryManager::getInstance())(FontSize(1)) : 7;
    // With a slot of 100 and a padding of 20, the size drops by one until the text is at most 80
    // wide. At the smallest size the loop ends even if the text is still too wide.
    while (size(font) > smallest && QFontMetrics(font).horizontalAdvance(button->text()) + padding > slot) {
        resize(font, size(font) - 1);
        button->setFont(font);
    }
}

void AutoConnectableBar::defaultLayout(int numberOfSlots)
{
    // A bar of no slots is laid out as one slot instead of dividing by zero.
    const int n = std::max(1, numberOfSlots);
    // A widget accepts no second layout while it has one. Deleting the old layout leaves the
    // buttons alive, as they belong to the bar.
    delete layout();
    auto *box = new QHBoxLayout(this);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);

    const int available = width();
    // Whole pixels: 480 over 7 slots gives 68, with 4 left over.
    const int slot = available / n;
    const QList<QAbstractButton *> all = m_group.buttons();
    int need = 0;
    // For a width of 480 and 4 slots of 120, hints of 100, 150 and 100 need 120 + 150 + 120 = 390,
    // so all fit. Hidden buttons are counted too, because they keep their slot.
    for (const QAbstractButton *b : all)
        need += std::max(slot, b->sizeHint().width());
    const bool allFit = m_equalSlots || available >= need;

    for (QAbstractButton *b : all) {
        // A box layout gives hidden widgets no room, so a spacer stands in for the slot; when
        // space is short, the spacer can shrink to nothing.
        if (b->isHidden()) {
            if (allFit)
                box->addSpacing(slot);
            else
                box->addStretch(0);
            continue;
        }
        // Comes before the size hint is read, because a smaller font changes the hint.
        if (m_equalSlots)
            fitCaption(b, slot);
        const int hint = b->sizeHint().width();
        const bool narrow = m_equalSlots || hint < slot;
        // When all fit, a narrow button gets the slot as both minimum and maximum, which fixes its
        // width. When they do not, the minimum is dropped so that it can give way to the wider
        // ones.
        b->setMinimumWidth(allFit && narrow ? slot : 0);
        b->setMaximumWidth(narrow ? slot : 10000);
        b->setMaximumHeight(10000);
        box->addWidget(b, narrow ? 100 : 0);
    }
    // Three entries in five slots get two stretches at the end; with more entries than slots
    // nothing is added.
    while (box->count() < n)
        box->addStretch(100);
}

void AutoConnectableBar::connectSlotsByName()
{
    // Also the case when the receiver has been deleted since, as the pointer then turns null.
    if (!m_receiver)
        return;
    QList<ConnectionData> candidates;
    const QList<QAbstractButton *> all = m_group.buttons();
    for (QAbstractButton *b : all) {
        const QMetaObject *meta = b->metaObject();
        // Inherited signals are included. Qt lists clicked() and clicked(bool) as separate
        // methods, so a slot for either form finds its match.
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            candidates.append(
                {b, method,
                 QStringLiteral("on_%1_%2").arg(b->objectName(), QString::fromLatin1(method.methodSignature()))});
        }
    }

    const QMetaObject *receiverMeta = m_receiver->metaObject();
    for (int i = 0; i < receiverMeta->methodCount(); ++i) {
        const QMetaMethod slot = receiverMeta->method(i);
        if (slot.methodType() != QMetaMethod::Slot)
            continue;
        const QString signature = QString::fromLatin1(slot.methodSignature());
        // The first match ends the search, so if two buttons share a name, only the one added
        // first reaches the slot.
        for (const ConnectionData &candidate : std::as_const(candidates)) {
            if (candidate.slotName != signature)
                continue;
            // The string form of connect expects the code that the SIGNAL and SLOT macros put
            // before a signature.
            const QByteArray signalText = QByteArray::number(QSIGNAL_CODE) + candidate.signal.methodSignature();
            const QByteArray slotText = QByteArray::number(QSLOT_CODE) + slot.methodSignature();
            connect(candidate.sender, signalText.constData(), m_receiver, slotText.constData(), Qt::UniqueConnection);
            m_connections.append(candidate);
            break;
        }
    }
}

void AutoConnectableBar::disconnectSlots()
{
    for (const ConnectionData &c : std::as_const(m_connections)) {
        // Qt itself drops the connections of a deleted object, so nothing is left to cut here.
        if (!c.sender || !m_receiver)
            continue;
        const QByteArray signalText = QByteArray::number(QSIGNAL_CODE) + c.signal.methodSignature();
        const QByteArray slotText = QByteArray::number(QSLOT_CODE) + c.slotName.toLatin1();
        disconnect(c.sender, signalText.constData(), m_receiver, slotText.constData());
    }
    m_connections.clear();
}

bool AutoConnectableBar::isScreen(const QMetaObject *meta)
{
    // Walks from the class to its bases; a null meta-object gives false.
    for (; meta; meta = meta->superClass()) {
        const char *name = meta->className();
        if (qstrcmp(name, "QObject") == 0 || qstrcmp(name, "QWidget") == 0)
            return false;
        if (qstrcmp(name, ScreenClassName) == 0)
            return true;
    }
    return false;
}

QWidget *AutoConnectableBar::searchScreen(QWidget *widget)
{
    // Goes up through plain QObject parents as well, but only a widget can be the result, which
    // makes the cast valid.
    for (QObject *object = widget; object; object = object->parent())
        if (object->isWidgetType() && isScreen(object->metaObject()))
            return static_cast<QWidget *>(object);
    return nullptr;
}

void AutoConnectableBar::resizeEvent(QResizeEvent *event)
{
    // The bar already has its new width here, so an owner that calls defaultLayout in response
    // computes the slots from it.
    emit buttonsChangedEvent(true);
    QWidget::resizeEvent(event);
}

void AutoConnectableBar::buttonClicked(QAbstractButton *button)
{
    // The argument is a string, so this emits the signal and does not call this slot again.
    emit buttonClicked(button->objectName());
}
