/*
 * Builds a message from its parameters and hands the id of the tapped button back when it closes.
 * open() packs its arguments into the parameter map for the screen manager; screenInit() then
 * creates the widgets and fills them through setImportance() and setText(), which can be called
 * again later and skip widgets that do not exist yet. The button list is settled first, because a
 * bar that asks changes the title and icon. Positions and sizes are scaled at first use and kept
 * for the life of the program.
 */
#include "messagescreen.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringList>

#include "contentrealm.h"
#include "guialarmelement.h"
#include "infofield.h"
#include "menubar.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "texteditwidget.h"

REGISTER_SCREEN(MessageScreen)

namespace {

bool typeOne()
{
    return ScreenGeometryManager::getInstance()->screenType() == SCREEN_640x480;
}

QPoint scaled(const QPoint &p)
{
    return (*ScreenGeometryManager::getInstance())(p);
}

QRect scaled(const QRect &r)
{
    return (*ScreenGeometryManager::getInstance())(r);
}

// Layout of the 480x272 design (screen type 1 has its own), scaled once.
const QPoint &MESSAGE_ICON()
{
    // A static inside a function, so that the geometry manager is asked when a message is first
    // laid out and not during static initialisation.
    static const QPoint value = scaled(typeOne() ? QPoint(40, 25) : QPoint(30, 25));
    return value;
}

const QRect &MESSAGE_LABEL_HEAD()
{
    // The title does not fill this rectangle: screenInit() takes left, top and width from it and
    // sets the title's bottom edge on its top.
    static const QRect value = scaled(typeOne() ? QRect(143, 62, 239, 17) : QRect(153, 62, 229, 17));
    return value;
}

const QRect &MESSAGE_TEXT()
{
    static const QRect value = scaled(typeOne() ? QRect(141, 79, 319, 120) : QRect(151, 82, 309, 117));
    return value;
}

int FRAME_WIDTH()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleX(4);
    return value;
}

int SPACE_SCROLLBAR()
{
    static const int value = ScreenGeometryManager::getInstance()->scaleX(75);
    return value;
}

struct ImportanceLook {
    // Source text only marked for translation; setImportance() passes it to tr(), so the language
    // in force at that moment counts.
    const char *title;
    const char *icon;
    // Holds just the colour rule; setImportance() puts the line width and style in front of it.
    const char *border;
};

const ImportanceLook *lookOf(int importance)
{
    static const ImportanceLook looks[] = {
        {QT_TRANSLATE_NOOP("MessageScreen", "Stoerung"), "icons:alarms/ERROR.PNG",
         "border-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:1, stop:0 rgb(207, 62, 0), "
         "stop:0.3 rgb(231, 84, 21), stop:1 rgb(255, 105, 41));"},
        {QT_TRANSLATE_NOOP("MessageScreen", "Warnung"), "icons:alarms/WARNING.PNG",
         "border-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:1, stop:0 rgb(255, 143, 0), "
         "stop:0.7 rgb(255, 172, 0), stop:1 rgb(255, 200, 0));"},
        {QT_TRANSLATE_NOOP("MessageScreen", "Hinweis"), "icons:alarms/NOTICE.PNG",
         "border-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:1, stop:0 rgb(40, 148, 173), "
         "stop:0.4 rgb(47, 172, 201), stop:1 rgb(53, 196, 229));"},
        {QT_TRANSLATE_NOOP("MessageScreen", "Information"), "icons:alarms/INFORMATION.PNG",
         "border-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:1, stop:0 rgb(104, 173, 186), "
         "stop:0.4 rgb(129, 190, 202), stop:1 rgb(154, 207, 217));"},
    };
    if (importance < 3 || importance > 6)
        return nullptr;
    // Importance 3 reads the first element and 6 the fourth, so the order of the table must follow
    // the numbers.
    return &looks[importance - 3];
}

// Qt takes a text for rich text only when it starts with a tag; an escaped
// text (plain()) has entities and no tag, and must not show them raw.
bool looksLikeHtml(const QString &text)
{
    // The closing semicolon is required: "&lt;" and "&#36;" match, while "A & B" stays plain text.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);"));
    return Qt::mightBeRichText(text) || text.contains(entity);
}

// Every message with one button shows it in one place, the middle of the
// bar (third of five), wherever its opener put it in the list: the finger
// finds OK where it found it on the last message.
QList<MenuEntry> loneButtonInItsPlace(const QList<MenuEntry> &entries)
{
    int buttons = 0;
    int at = -1;
    for (int i = 0; i < entries.size(); ++i) {
        const QString &id = entries.at(i).id;
        // Empty places and ids starting with "#" do not count as buttons, so a list such as "",
        // "ButtonOk" still has a lone one, at index 1.
        if (id.isEmpty() || id.startsWith(QLatin1Char('#')))
            continue;
        ++buttons;
        at = i;
    }
    // With no button or several, the opener's order stands.
    if (buttons != 1 || at == 2)
        return entries;
    QList<MenuEntry> placed;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).id.startsWith(QLatin1Char('#')))
            placed.append(entries.at(i));
    // Two empty entries fill the first two places: a list of just "ButtonOk" becomes "", "",
    // "ButtonOk". Entries starting with "#" go ahead of them.
    placed.append(MenuEntry());
    placed.append(MenuEntry());
    placed.append(entries.at(at));
    return placed;
}

// A message that asks (its bar answers yes or no) is a question, whatever
// importance its opener gave it.
bool asks(const QList<MenuEntry> &entries)
{
    for (const MenuEntry &e : entries)
        if (e.id == QLatin1String("ButtonYes") || e.id == QLatin1String("ButtonNo"))
            return true;
    return false;
}

} // namespace

MessageScreen::MessageScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("MessageScreen"));
    centralArea->setGeometry((*geometryManager)(AREA_INFO_CONTENT));
    infoArea->hide();
}

BaseScreen *MessageScreen::open(const QString &text, AM::IMPORTANCE importance, const QString &buttons,
                                const QVariantMap &params)
{
    QVariantMap all;
    all.insert(QStringLiteral("importance"), int(importance));
    all.insert(QStringLiteral("text"), text);
    all.insert(QStringLiteral("buttons"), buttons.split(QLatin1Char(','), Qt::KeepEmptyParts));
    // insert() replaces an existing key, so an "importance", "text" or "buttons" in params wins
    // over the argument.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        all.insert(it.key(), it.value());
    return ScreenManager::getInstance()->openScreen(QStringLiteral("MessageScreen"), all);
}

QString MessageScreen::plain(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    // Has to follow the escaping: the other way round, the "&" of "&#36;" would itself be escaped
    // and the reader would see the entity. "5 < 6 $" becomes "5 &lt; 6 &#36;".
    escaped.replace(QLatin1Char('$'), QLatin1String("&#36;"));
    return escaped;
}

QLabel *MessageScreen::newLabel(int fontSize, const QString &name)
{
    auto *label = new QLabel(centralArea);
    label->setObjectName(name);
    label->setFont(QFont(font().family(), (*geometryManager)(FontSize(fontSize)), QFont::Normal, false));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void MessageScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);

    // Created before its siblings, so that icon, title and text are stacked above it.
    m_frame = new QFrame(centralArea);
    m_frame->setGeometry(0, 0, centralArea->width(), centralArea->height());

    int importance = 0;
    QString text;
    const QVariant alarm = params.value(QStringLiteral("alarm"));
    // The key alone decides: an "alarm" of another type gives a default element, and "text" is
    // still not read.
    if (params.contains(QStringLiteral("alarm"))) {
        const GuiAlarmElement element = alarm.canConvert<GuiAlarmElement>() ? alarm.value<GuiAlarmElement>()
                                                                            : GuiAlarmElement();
        importance = element.importance();
        text = GuiAlarmElement::asSimpleHtml(element);
    } else {
        importance = params.value(QStringLiteral("importance")).toInt();
        text = params.value(QStringLiteral("text")).toString();
    }

    QList<MenuEntry> entries = loneButtonInItsPlace(MenuBar::createMenuEntryList(params));
    menuBar->setButtons(entries);
    // The unique connection keeps one tap from being delivered twice should this run again. The
    // slot is virtual, so a subclass can answer the tap its own way.
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            &MessageScreen::buttonClicked, Qt::UniqueConnection);

    m_icon = newLabel(0);
    m_title = newLabel(6, QStringLiteral("messagehead"));
    const QRect head = MESSAGE_LABEL_HEAD();
    // The title is still empty and its size hint may be too small, so the font height is the lower
    // limit.
    const int h = qMax(m_title->sizeHint().height(), m_title->fontMetrics().height());
    // Grows upwards from the head line: with a top of 62 and a height of 20 the title covers 42 to
    // 62.
    m_title->setGeometry(head.left(), head.top() - h, head.width(), h);

    int line = 0;
    {
        // A throwaway label measures the height of one line in the font of the message text.
        QLabel probe;
        probe.setFont(QFont(font().family(), (*geometryManager)(FontSize(7)), QFont::Normal, false));
        probe.setText(QStringLiteral("X"));
        line = probe.sizeHint().height();
    }

    m_text = new TextEditWidget(centralArea);
    m_text->setObjectName(QStringLiteral("messagetext"));
    m_text->setFont(QFont(font().family(), (*geometryManager)(FontSize(7)), QFont::Normal, false));
    m_text->setContentsMargins(0, 0, 0, 0);
    QRect area = MESSAGE_TEXT();
    // setTop() moves the upper edge only, so the area gains a line: top 82 and height 117 with a
    // line of 18 become top 64 and height 135.
    area.setTop(area.top() - line);
    m_text->setGeometry(area);
    m_text->verticalScrollBar()->setMinimumWidth(SPACE_SCROLLBAR());
    // With a constant policy Qt does not switch the bar by the text's length; paintEvent() does
    // that.
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Set before setImportance(), which reads it to choose title and icon.
    m_question = asks(entries);
    setImportance(importance);
    setText(text);

    const AppType layout = geometryManager->applicationLayout();
    // Hides the frame alone; icon, title and text are its siblings, not its children, and stay on
    // view.
    if (layout == APP_ORVALO2 || layout == APP_PEMOVIEW)
        showFrame(false);
}

void MessageScreen::setImportance(int importance)
{
    const ImportanceLook *look = lookOf(importance);
    // Only an information (6) turns into a question: a warning (4) with "ButtonYes" keeps the
    // title "Warnung" and its icon. The frame keeps the information colour either way.
    const bool question = look && m_question && importance == 6;
    if (m_frame) {
        // At a width of 4 the sheet starts "border: 4px solid;" and the colour rule follows, since
        // the shorthand would reset a colour set before it. Without a look the empty sheet removes
        // an earlier border.
        m_frame->setStyleSheet(
            look ? QStringLiteral("border: %1px solid;").arg(FRAME_WIDTH()) + QLatin1String(look->border) : QString());
    }
    if (m_icon) {
        m_icon->setPixmap(!look      ? QPixmap()
                          : question ? QPixmap(QStringLiteral("icons:alarms/QUESTION.PNG"))
                                     : QPixmap(QLatin1String(look->icon)));
        m_icon->move(MESSAGE_ICON());
        // The size hint follows the pixmap, so this comes after setting it.
        m_icon->resize(m_icon->sizeHint());
    }
    if (m_title)
        m_title->setText(!look ? QString() : question ? tr("Frage") : tr(look->title));
}

void MessageScreen::setText(const QString &text)
{
    if (!m_text)
        return;
    if (looksLikeHtml(text))
        m_text->setHtml(text);
    else
        m_text->setPlainText(text);
    // The scroll bar follows the text at the next paint.
    update();
}

void MessageScreen::showFrame(bool visible)
{
    if (m_frame)
        m_frame->setVisible(visible);
}

void MessageScreen::buttonClicked(const QString &id)
{
    closeScreen({{QStringLiteral("button"), id}});
}

void MessageScreen::paintEvent(QPaintEvent *event)
{
    // There is no text area before screenInit() has run.
    if (m_text) {
        QScrollBar *bar = m_text->verticalScrollBar();
        // The maximum is how far the text can be scrolled, 0 when all of it fits. Testing it at
        // each paint also covers a text replaced by setText().
        bar->setVisible(bar->maximum() > 0);
    }
    OperativeScreen::paintEvent(event);
}
