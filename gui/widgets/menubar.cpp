/*
 * Builds menu entries from textual button lists and draws the bar's background with a thin line
 * along its top edge. The map overload unpacks "buttons" and the string overload splits at commas;
 * both end in the QStringList overload, which decides on each item's caption. When the base class
 * emits buttonsChangedEvent, buttonsChanged() lays the buttons out again.
 */
#include "menubar.h"

#include <QFrame>
#include <QResizeEvent>

#include "languagemanager.h"
#include "screengeometrymanager.h"
#include "styledbackground.h"

namespace {

// Source texts of the default captions, translated in the context
// "MenuBar".
struct DefaultCaption {
    const char *id;
    const char *caption;
};

// QT_TRANSLATE_NOOP only marks the texts; tr() translates them when an entry is built. The text is
// the lookup key, so changing a caption here also needs a change in the translations.
const DefaultCaption DefaultCaptions[] = {
    {"ButtonAbort", QT_TRANSLATE_NOOP("MenuBar", "Abbrechen")},
    {"ButtonBack", QT_TRANSLATE_NOOP("MenuBar", "Zurueck")},
    {"ButtonForward", QT_TRANSLATE_NOOP("MenuBar", "Weiter")},
    {"ButtonOk", QT_TRANSLATE_NOOP("MenuBar", "OK")},
    {"ButtonYes", QT_TRANSLATE_NOOP("MenuBar", "Ja")},
    {"ButtonNo", QT_TRANSLATE_NOOP("MenuBar", "Nein")},
    {"ButtonEnd", QT_TRANSLATE_NOOP("MenuBar", "Beenden")},
    {"ButtonEdit", QT_TRANSLATE_NOOP("MenuBar", "Bearbeiten")},
    {"ButtonDelete", QT_TRANSLATE_NOOP("MenuBar", "Loeschen")},
    {"ButtonCopy", QT_TRANSLATE_NOOP("MenuBar", "Kopieren")},
    {"ButtonNew", QT_TRANSLATE_NOOP("MenuBar", "Neu")},
    {"ButtonSave", QT_TRANSLATE_NOOP("MenuBar", "Speichern")},
    {"ButtonView", QT_TRANSLATE_NOOP("MenuBar", "Anzeigen")},
};

const char *defaultCaption(const QString &id)
{
    for (const DefaultCaption &entry : DefaultCaptions)
        if (id == QLatin1String(entry.id))
            return entry.caption;
    return nullptr;
}

constexpr int LineHeight = 3;

} // namespace

MenuBar::MenuBar(QWidget *parent) : AutoConnectableBar(parent, nullptr)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MenuBarClass"));
    QFont barFont = parent ? parent->font() : font();
    barFont.setPointSize((*ScreenGeometryManager::getInstance())(FontSize(2)));
    setFont(barFont);
    line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    connect(this, &AutoConnectableBar::buttonsChangedEvent, this, &MenuBar::buttonsChanged);
}

QList<MenuEntry> MenuBar::createMenuEntryList(const QStringList &items)
{
    QList<MenuEntry> entries;
    for (const QString &item : items) {
        if (item.startsWith(QLatin1Char('#'))) {
            entries.append(MenuEntry(item, QString(), QString()));
            continue;
        }
        const QString key = item.startsWith(QLatin1Char('!')) ? item.mid(1) : item;
        // "Print=Drucken" gives two parts and takes its caption from translateCommon(), before the
        // default table is consulted. With a second "=" there are three parts and this form does
        // not apply.
        const QStringList parts = key.split(QLatin1Char('='), Qt::KeepEmptyParts);
        if (parts.size() == 2) {
            entries.append(MenuEntry(parts[0], LanguageManager::getInstance()->translateCommon(parts[1]), QString()));
            continue;
        }
        if (const char *caption = defaultCaption(key)) {
            entries.append(MenuEntry(item, tr(caption), QString()));
            continue;
        }
        // An empty item, or "!" alone, still yields an entry without caption. An unknown id yields
        // none, so the result can be shorter than the input.
        if (key.isEmpty())
            entries.append(MenuEntry(item, QString(), QString()));
    }
    return entries;
}

QList<MenuEntry> MenuBar::createMenuEntryList(const QString &list)
{
    // Empty parts are kept: "ButtonOk,,ButtonNew" gives three entries, the middle one blank. An
    // empty string gives one blank entry, whereas a map without "buttons" gives an empty list.
    return createMenuEntryList(list.split(QLatin1Char(','), Qt::KeepEmptyParts));
}

QList<MenuEntry> MenuBar::createMenuEntryList(const QMap<QString, QVariant> &params)
{
    const auto it = params.constFind(QStringLiteral("buttons"));
    if (it == params.constEnd())
        return QList<MenuEntry>();
    const QVariant &value = it.value();
    // Lists are tested before the toString() at the end, which would turn a list of several items
    // into an empty string.
    if (value.typeId() == QMetaType::QStringList)
        return createMenuEntryList(value.toStringList());
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList items;
        const QVariantList elements = value.toList();
        for (const QVariant &element : elements)
            items.append(element.toString());
        return createMenuEntryList(items);
    }
    return createMenuEntryList(value.toString());
}

void MenuBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void MenuBar::resizeEvent(QResizeEvent *event)
{
    line->setGeometry(0, 0, width(), LineHeight);
    AutoConnectableBar::resizeEvent(event);
}

void MenuBar::buttonsChanged(bool)
{
    defaultLayout(numberOfButtons);
}
